/*
 * Computes what the positions and pending-orders grids show for one order: each cell's text,
 * background and text colour, the header titles and sort keys. It also decides which orders get a
 * row and whether an order may be sent to clearing. Both grids share their leading columns through
 * sharedCell, because the two column enums match up to TakeProfit. The positions grid adds
 * commission, swap, profit and three columns describing the clearing partner Order_CL. Cell
 * colours depend on row selection, on the order's Key_error_CL flag and, for a set stop loss or
 * take profit, on per-grid colours from TradeColors.
 */
#include "views/trades/traderows.h"

#include "foundation/texts.h"
#include "model/groupbridge.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/viewfilter.h"

#include <QStringList>

#include <cmath>

namespace {

// Shown for a price of 0 and for the partner columns of an order without a partner.
const QString Stars = QStringLiteral("*****");

QString lotsText(const TOrderMainNew &order)
{
    // Lots are held in hundredths, so 150 hundredths become 1.5 before FloatText2 formats them.
    return FloatText2(order.LotHundredths() / 100.0);
}

QString priceOrStars(const TOrderMainNew &order, double price)
{
    // Only a price of exactly 0 shows stars; any other value goes through the order's own price
    // formatting.
    return price == 0 ? Stars : order.GetPrice(price);
}

// Black at 0 (as shown, to the cent), green above, red below.
QColor profitColor(double profit)
{
    // A profit of 0.004 rounds to 0 cents and stays black, while 0.006 rounds to 1 cent and turns
    // green.
    const double cents = std::round(profit * 100);
    if (cents > 0)
        return WindowsColor(TradeColors::ProfitAbove);
    if (cents < 0)
        return WindowsColor(TradeColors::ProfitBelow);
    return QColor(Qt::black);
}

// The dealing group's name on its colour; white and empty without a group.
void dealingGroupCell(const TradeRow &row, GridCell &cell)
{
    // Without a group, the text stays empty.
    if (row.dealingGroup) {
        cell.text = row.dealingGroup->name_group;
        cell.background = WindowsColor(row.dealingGroup->Color_group);
    } else {
        cell.background = WindowsColor(TradeColors::White);
    }
    cell.foreground = QColor(Qt::black);
}

// Text colour of a cell that takes the row's colours: red when the order's clearing link is in
// error, white on the selection colour, black elsewhere.
void rowColors(const TradeRow &row, GridCell &cell)
{
    // The background follows selection, but a link error overrides the white text of a selected
    // row.
    cell.background = WindowsColor(row.selected ? TradeColors::Selection : TradeColors::White);
    if (row.order->Key_error_CL)
        cell.foreground = WindowsColor(TradeColors::LinkError);
    else
        cell.foreground = row.selected ? QColor(Qt::white) : QColor(Qt::black);
}

// A cell with its own background keeps black text (red for a link in error) in every row.
void ownColors(const TradeRow &row, GridCell &cell, int windowsColor)
{
    // Selection is ignored here, so these cells keep their colour in the selected row.
    cell.background = WindowsColor(windowsColor);
    cell.foreground =
        row.order->Key_error_CL ? WindowsColor(TradeColors::LinkError) : QColor(Qt::black);
}

bool visibleAccount(const TOrderMainNew &order)
{
    return order.user_order != nullptr;
}

} // namespace

QString PositionTitle(int column)
{
    // Indexed by column number. Index 0 is the empty title of the order column, and value() gives
    // an empty title for any number out of range.
    static const QStringList titles = {QString(),
                                       QStringLiteral("Acc"),
                                       QStringLiteral("Bridge Groups"),
                                       QStringLiteral("Group MT4"),
                                       QStringLiteral("Order"),
                                       QStringLiteral("Symbol"),
                                       QStringLiteral("Time"),
                                       QStringLiteral("B\\S"),
                                       QStringLiteral("Lot"),
                                       QStringLiteral("Open"),
                                       QStringLiteral("Close"),
                                       QStringLiteral("S\\L"),
                                       QStringLiteral("T\\P"),
                                       QStringLiteral("Commis"),
                                       QStringLiteral("Swap"),
                                       QStringLiteral("Profit"),
                                       QStringLiteral("CLH lots"),
                                       QStringLiteral("CLH Profit"),
                                       QStringLiteral("CLH order")};
    return titles.value(column);
}

QString PendingTitle(int column)
{
    // Index 10 is "Price", which sits where the positions grid has "Close".
    static const QStringList titles = {QString(),
                                       QStringLiteral("Acc"),
                                       QStringLiteral("Bridge Groups"),
                                       QStringLiteral("Group MT4"),
                                       QStringLiteral("Order"),
                                       QStringLiteral("Symbol"),
                                       QStringLiteral("Time"),
                                       QStringLiteral("B\\S"),
                                       QStringLiteral("Lot"),
                                       QStringLiteral("Open"),
                                       QStringLiteral("Price"),
                                       QStringLiteral("S\\L"),
                                       QStringLiteral("T\\P")};
    return titles.value(column);
}

namespace {

// The columns both grids share, the account to the take profit (the pending grid's "Price" is
// the positions grid's "Close"); the grids differ only in the colours of a set stop.
GridCell sharedCell(const TradeRow &row, int column, int stopLossColour, int takeProfitColour)
{
    // The check fails the build if the two enums drift apart, which would break treating a pending
    // column as a PositionColumn.
    static_assert(int(PositionColumn::Close) == int(PendingColumn::Price) &&
                  int(PositionColumn::TakeProfit) == int(PendingColumn::TakeProfit));
    GridCell cell;
    const TOrderMainNew &order = *row.order;
    using C = PositionColumn;
    // Any column number not handled below, including Object, falls to default and gets an empty,
    // uncoloured cell.
    switch (C(column)) {
    case C::Acc:
        cell.text = QString::number(order.IdentUser);
        break;
    case C::BridgeGroups:
        dealingGroupCell(row, cell);
        // Returns before rowColors so the group's own colours are not overwritten.
        return cell;
    case C::GroupMT4:
        // user_order is dereferenced without a check; both callers reject orders without an
        // account first.
        cell.text = order.user_order->group_mt4;
        break;
    case C::Order:
        cell.text = QString::number(order.IdentOrder);
        break;
    case C::Symbol:
        cell.text = order.InfoMany;
        break;
    case C::Time:
        cell.text = UnixToDateTimeText(order.TimeOrderCreate);
        break;
    case C::Type:
        cell.text = order.GetTextTypeOrderShort();
        break;
    case C::Lot:
        cell.text = lotsText(order);
        break;
    case C::Open:
        cell.text = order.GetPrice(order.PriceOpen);
        break;
    case C::Close:
        cell.text = priceOrStars(order, order.ClosePrice());
        break;
    case C::StopLoss:
        cell.text = order.GetPrice(order.ValueSL);
        // A stop loss above 0 takes the page's colour, and 0 or less stays white.
        ownColors(row, cell, order.ValueSL > 0 ? stopLossColour : TradeColors::White);
        return cell;
    case C::TakeProfit:
        cell.text = order.GetPrice(order.ValueTP);
        ownColors(row, cell, order.ValueTP > 0 ? takeProfitColour : TradeColors::White);
        return cell;
    default:
        return cell;
    }
    // Only the plain text columns reach this line and get the row's colours.
    rowColors(row, cell);
    return cell;
}

} // namespace

GridCell PositionCell(const TradeRow &row, int column)
{
    if (!row.order || !visibleAccount(*row.order))
        return {};
    using C = PositionColumn;
    // Columns 0 to TakeProfit come from sharedCell with the positions grid's stop colours.
    if (column <= int(C::TakeProfit))
        return sharedCell(row, column, TradeColors::PositionStopLoss,
                          TradeColors::PositionTakeProfit);
    GridCell cell;
    const TOrderMainNew &order = *row.order;
    const TOrderMainNew *partner = order.Order_CL;
    switch (C(column)) {
    case C::Commis:
        cell.text = FloatText2(order.Comission);
        break;
    case C::Swap:
        cell.text = FloatText2(order.storage);
        break;
    // Profit keeps a white background even in the selected row, with its colour taken from the
    // rounded sign.
    case C::Profit: {
        const double profit = order.Profit();
        cell.text = FloatText2(profit);
        cell.background = WindowsColor(TradeColors::White);
        cell.foreground = profitColor(profit);
        return cell;
    }
    case C::ClhLots:
    case C::ClhProfit:
    case C::ClhOrder:
        // The three partner columns are silver with black text regardless of selection or link
        // error.
        cell.background = WindowsColor(TradeColors::Silver);
        cell.foreground = QColor(Qt::black);
        if (!partner)
            cell.text = Stars;
        else if (C(column) == C::ClhLots)
            cell.text = lotsText(*partner);
        else if (C(column) == C::ClhProfit)
            cell.text = FloatText2(partner->Profit());
        else
            cell.text = QString::number(partner->IdentOrder);
        return cell;
    default:
        return cell;
    }
    rowColors(row, cell);
    return cell;
}

GridCell PendingCell(const TradeRow &row, int column)
{
    // Columns beyond TakeProfit do not exist in the pending grid and come back empty.
    if (!row.order || !visibleAccount(*row.order) || column > int(PendingColumn::TakeProfit))
        return {};
    return sharedCell(row, column, TradeColors::PendingStopLoss, TradeColors::PendingTakeProfit);
}

QVariant PositionSortValue(const TradeRow &row, int column)
{
    // Unlike PositionCell, this does not require an account, so numeric columns still sort for an
    // order without one.
    if (!row.order)
        return {};
    const TOrderMainNew &order = *row.order;
    using C = PositionColumn;
    switch (C(column)) {
    case C::Acc:
        return order.IdentUser;
    case C::Order:
        return order.IdentOrder;
    case C::Time:
        return order.TimeOrderCreate;
    case C::Lot:
        return order.LotHundredths();
    case C::Open:
        return order.PriceOpen;
    case C::Close:
        return order.ClosePrice();
    case C::StopLoss:
        return order.ValueSL;
    case C::TakeProfit:
        return order.ValueTP;
    case C::Commis:
        return order.Comission;
    case C::Swap:
        return order.storage;
    case C::Profit:
        return order.Profit();
    case C::ClhLots:
        // Without a partner, lots and order number sort as -1, ahead of every partner in ascending
        // order, while partner profit sorts as 0.0 among zero profits.
        return order.Order_CL ? order.Order_CL->LotHundredths() : -1;
    case C::ClhProfit:
        return order.Order_CL ? order.Order_CL->Profit() : 0.0;
    case C::ClhOrder:
        return order.Order_CL ? order.Order_CL->IdentOrder : -1;
    default:
        // Text columns (order column, groups, MT4 group, symbol, type) sort by their shown text.
        return PositionCell(row, column).text;
    }
}

QVariant PendingSortValue(const TradeRow &row, int column)
{
    // The pending grid's columns are the positions grid's first ones (its "Price" is "Close").
    if (column > int(PendingColumn::TakeProfit))
        return PendingCell(row, column).text;
    // The column numbers match, so the pending "Price" column sorts by ClosePrice like "Close".
    return PositionSortValue(row, column);
}

bool ShowsTradeOrder(const TOrderMainNew &order, const TradeRowRules &rules, TradePage page)
{
    // A closed order, or one without an account, never gets a row on either page.
    if (!order.IsOpen() || !order.user_order)
        return false;
    const bool market = IsMarketType(order.TypeOrder);
    // The Positions page wants market types; the Pending page wants IsPending.
    if (page == TradePage::Positions ? !market : !order.IsPending())
        return false;
    // Open price 0 is never shown; a hidden order (status 4) only when the filter lists them.
    if (order.PriceOpen == 0 ||
        (order.Status_order == 4 && !(rules.filter && rules.filter->showsHiddenOrders())))
        return false;
    // Each book flag hides only its own book; orders of other books pass this check.
    if ((order.AB_COPYER == A_TYPE && !rules.aCopy) || (order.AB_COPYER == B_TYPE && !rules.bCopy))
        return false;
    // Without manager rights, no order is shown.
    if (!rules.rights || !ActionRights::SeesAccount(*rules.rights, order.user_order))
        return false;
    // With no filter, this check hides nothing.
    if (rules.filter &&
        (rules.filter->hidesAccount(*order.user_order) || rules.filter->hidesOrder(order)))
        return false;
    return true;
}

bool IsCopyable(const TOrderMainNew &order)
{
    // An order without an account, or an account without a parent source, is never copyable.
    const TUserBridge *user = order.user_order;
    const TSource *source = user ? user->Parent : nullptr;
    if (!source)
        return false;
    std::optional<QStringList> params;
    // When the source has no MT4 group directory, params stays empty and a null pointer is passed
    // on.
    if (const GroupMT4Directory *groups = source->GroupsMT4())
        params = groups->UserParams(user->PK_GROUP_MT4);
    std::vector<TSource *> sources;
    // The sources list stays empty when the source belongs to no list.
    if (const SourceList *list = source->List()) {
        sources.reserve(list->Sources().size());
        for (const auto &listed : list->Sources())
            sources.push_back(listed.get());
    }
    return order.GetTrueCopyer(params ? &*params : nullptr, sources);
}

bool CanSendToClearing(const TOrderMainNew &order)
{
    // An order that already has a clearing partner cannot be sent again.
    return !order.Order_CL && IsCopyable(order);
}
