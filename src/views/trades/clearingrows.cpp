/*
 * Builds what the clearing panel's pages show: the column titles, each cell's text and colour, and
 * the row lists for the Orders, Exposure, FIX summary, FIX orders and history pages.
 * DuplicateMarks and ClearingExposure keep running state keyed by object pointer. Each update
 * first takes back the object's earlier contribution, then adds the new one, and returns what has
 * to be repainted. The cell functions switch on a column enum and return an empty GridCell for the
 * Object column and for values outside the enum. FIX order rows are built from copies of the
 * account's orders, so netting in the clearing view never touches the real orders.
 */
#include "views/trades/clearingrows.h"

#include "foundation/texts.h"
#include "model/fillnetting.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/viewfilter.h"

#include <QStringList>

#include <algorithm>

namespace {

// Columns are 1-based. Column 1 takes the first name, and 0 or anything past the list gives an
// empty title, so ClearingOrderTitle(2) is "Symbol" and ClearingOrderTitle(10) is empty.
QString titleAt(std::initializer_list<const char *> names, int column)
{
    if (column < 1 || column > int(names.size()))
        return QString();
    return QString::fromLatin1(*(names.begin() + column - 1));
}

// The default QColor() is invalid; cells built without a colour carry that invalid colour.
GridCell textCell(const QString &text, const QColor &foreground = QColor())
{
    GridCell cell;
    cell.text = text;
    cell.foreground = foreground;
    return cell;
}

QString typeText(int type)
{
    return TypeOrderText(type).trimmed();
}

// Only the bridge buy and sell types count as market orders; other types are left out of exposure,
// the FIX summary and the live close price.
bool isMarket(const TOrderMainNew &order)
{
    return order.TypeOrder == ORDER_BUY_BRIDGE || order.TypeOrder == ORDER_SELL_BRIDGE;
}

// Prefers ParentOrder, falls back to ParentOrderbridge, and may still be null.
const TSource *owningSource(const TOrderMainNew &order)
{
    return order.ParentOrder ? order.ParentOrder : order.ParentOrderbridge;
}

// The key is "<source PK>:<ident>", with 0 when there is no source, so order 1234 of source 7
// gives "7:1234". It is the duplicate key for the Source column.
QString orderKey(const TOrderMainNew &order)
{
    const TSource *source = owningSource(order);
    return QStringLiteral("%1:%2").arg(source ? source->PK_SOURCE : 0).arg(order.IdentOrder);
}

} // namespace

QString ClearingOrderTitle(int column)
{
    return titleAt({"Order", "Symbol", "Time", "Type", "Size", "Open", "Close", "Profit", "Source"},
                   column);
}

QString ExposureTitle(int column)
{
    return titleAt({"Symbol", "Type", "Volume", "Price"}, column);
}

QString FixSummaryTitle(int column)
{
    return titleAt({"Symbol", "Type", "Size", "Close", "Profit"}, column);
}

QString FixOrderTitle(int column)
{
    return titleAt(
        {"Orders", "Symbol", "Type", "Values", "Time", "Open", "Close", "Profit", "Source"},
        column);
}

QString ClearingHistoryTitle(int column)
{
    return titleAt({"Order", "Time open", "Type", "Size", "Symbol", "Price open", "Price close",
                    "Time close", "Profit"},
                   column);
}

// Looks the row's ident up in its account, open orders first and then history, so the row shows
// the account's current object. Gives null when there is no account or neither list has the ident.
const TOrderMainNew *ClearingShownOrder(const TOrderMainNew &rowOrder)
{
    const TUserBridge *user = rowOrder.user_order;
    if (!user)
        return nullptr;
    if (const TOrderMainNew *open = user->GetOrderIdent(rowOrder.IdentOrder))
        return open;
    return user->GetOrderIdentHist(rowOrder.IdentOrder);
}

// Takes the first match in source order, checking each source's open orders before its history.
const TOrderMainNew *GetOrderFromIdentBridgeMain(const SourceList &sources, int ticket)
{
    for (const auto &source : sources.Sources()) {
        if (const TOrderMainNew *open = source->GetOrderFromIdentBridge(ticket))
            return open;
        if (const TOrderMainNew *closed = source->GetOrderFromIdentBridgeHist(ticket))
            return closed;
    }
    return nullptr;
}

// The cases, in order: no ParentOrder or no owning source gives "******"; a linked partner gives
// its info and key, or "*****" when the partner has no account; a comment not starting with "Br_"
// gives "Manual"; a reverse ticket of 0 gives "Not found"; a ticket with no order found gives "Clr
// <ticket>" keyed "?:<ticket>"; otherwise "Clr " plus the client's info. Placeholder results have
// empty keys, so they never count as duplicates.
ClearingSourceText ClearingSourceCell(const TOrderMainNew &order)
{
    const TSource *source = owningSource(order);
    if (!order.ParentOrder || !source)
        return {QStringLiteral("******"), {}};
    if (const TOrderMainNew *partner = order.Order_CL) {
        // The partner as its account holds it now, when the account still lists it.
        if (const TOrderMainNew *fresh = ClearingShownOrder(*partner))
            partner = fresh;
        if (!partner->user_order)
            return {QStringLiteral("*****"), {}};
        return {partner->GetInfoMin(), orderKey(*partner)};
    }
    if (!order.Comment.startsWith(QLatin1String("Br_")))
        return {QStringLiteral("Manual"), {}};
    const int ticket = source->GetOrder_CL_Revers_Error(&order);
    if (ticket == 0)
        return {QStringLiteral("Not found"), {}};
    const SourceList *list = source->List();
    const TOrderMainNew *client = list ? GetOrderFromIdentBridgeMain(*list, ticket) : nullptr;
    if (!client)
        return {QStringLiteral("Clr ") + QString::number(ticket),
                QStringLiteral("?:%1").arg(ticket)};
    return {QStringLiteral("Clr ") + client->GetInfoMin(), orderKey(*client)};
}

// Every column except Source takes the link colour, which is LinkError while Key_error_CL is set.
// Source is coloured Duplicate when the caller says its key is shared.
GridCell ClearingOrderCell(const TOrderMainNew &order, int column, bool duplicate)
{
    const QColor linkColour =
        order.Key_error_CL ? ClearingColours::LinkError : ClearingColours::Plain;
    switch (ClearingOrderColumn(column)) {
    case ClearingOrderColumn::Object:
        return {};
    case ClearingOrderColumn::Order:
        // The ident is masked when the parent source reports GetClearingFIX.
        return textCell(order.ParentOrder && order.ParentOrder->GetClearingFIX()
                            ? QStringLiteral("******")
                            : QString::number(order.IdentOrder),
                        linkColour);
    case ClearingOrderColumn::Symbol:
        return textCell(order.InfoMany, linkColour);
    case ClearingOrderColumn::Time:
        return textCell(UnixToDateTimeText(order.TimeOrderCreate), linkColour);
    case ClearingOrderColumn::Type:
        return textCell(typeText(order.TypeOrder), linkColour);
    case ClearingOrderColumn::Size:
        return textCell(order.GetValueView().trimmed(), linkColour);
    case ClearingOrderColumn::Open:
        return textCell(order.GetPrice(order.PriceOpen), linkColour);
    case ClearingOrderColumn::Close: {
        // The second line repeats the close price: nothing else is settled for it.
        const QString close = order.GetPrice(order.ClosePrice());
        return textCell(close + u'\n' + close, linkColour);
    }
    case ClearingOrderColumn::Profit: {
        // A profit of exactly 0 takes the ProfitDown colour.
        const double profit = order.Profit();
        // The second line is the re-open profit, which nothing sets: it stays 0.
        return textCell(order.GetPrice(profit) + u'\n' + order.GetPrice(0.0),
                        profit > 0 ? ClearingColours::ProfitUp : ClearingColours::ProfitDown);
    }
    case ClearingOrderColumn::Source:
        return textCell(ClearingSourceCell(order).text,
                        duplicate ? ClearingColours::Duplicate : ClearingColours::Plain);
    case ClearingOrderColumn::ColumnCount:
        break;
    }
    return {};
}

// On a trading server with a nonzero contract size, units become lots through FloatText2, so
// 250000 units with a contract of 100000 give 2.5 lots. Otherwise the units are cut to a whole
// number. The zero check keeps the division away from a zero contract size.
QString ClearingVolumeText(const TSource *source, const TSymbolSource *symbol, double units)
{
    if (source && source->IsTradingServer() && symbol && symbol->val_contract != 0)
        return FloatText2(units / symbol->val_contract);
    return QString::number(qint64(units));
}

// --- duplicate marks

QList<const void *> DuplicateMarks::set(const void *object, const QString &key)
{
    // Always unregisters the object's previous key first, so setting the same key again leaves the
    // counts unchanged. An empty key only unregisters. The result lists every object whose mark
    // may have changed.
    QList<const void *> touched = remove(object);
    if (key.isEmpty())
        return touched;
    m_keyOf.insert(object, key);
    QList<const void *> &holders = m_holders[key];
    holders.append(object);
    // Going from one holder to two marks the first one too.
    if (holders.size() == 2)
        touched.append(holders.first());
    // The object itself is always reported. A third or later holder adds only itself, because the
    // earlier holders were already marked.
    touched.append(object);
    return touched;
}

QList<const void *> DuplicateMarks::remove(const void *object)
{
    // The object is reported even when it had no key.
    QList<const void *> touched{object};
    const auto it = m_keyOf.constFind(object);
    if (it == m_keyOf.cend())
        return touched;
    const QString key = *it;
    m_keyOf.erase(it);
    QList<const void *> &holders = m_holders[key];
    holders.removeOne(object);
    if (holders.size() == 1)
        touched.append(holders.first()); // the one left is no duplicate any more
    // An emptied key is dropped so the hash keeps no stale entries.
    if (holders.isEmpty())
        m_holders.remove(key);
    return touched;
}

bool DuplicateMarks::marked(const void *object) const
{
    const auto it = m_keyOf.constFind(object);
    // An object is marked only while its key has more than one holder.
    return it != m_keyOf.cend() && m_holders.value(*it).size() > 1;
}

void DuplicateMarks::clear()
{
    m_keyOf.clear();
    m_holders.clear();
}

// --- exposure

QStringList ClearingExposure::update(const TOrderMainNew &order)
{
    // Removing first means a changed order that is sent again moves between symbols or sides
    // without being counted twice. The result holds the old and the new symbol, each once.
    QStringList changed = remove(&order);
    // Only open, account-held market orders with positive volume are counted. Any other order just
    // leaves the sums.
    if (!order.IsOpen() || !order.user_order || !isMarket(order) || order.ValueOrder <= 0)
        return changed;
    Counted counted;
    counted.symbol = order.InfoMany;
    counted.buy = order.TypeOrder == ORDER_BUY_BRIDGE;
    counted.volume = order.ValueOrder;
    // Cost is volume times open price, so a side's price in line() is its volume-weighted average
    // open price.
    counted.cost = double(order.ValueOrder) * order.PriceOpen;
    Sums &sums = m_sums[counted.symbol];
    (counted.buy ? sums.buyVolume : sums.sellVolume) += counted.volume;
    (counted.buy ? sums.buyCost : sums.sellCost) += counted.cost;
    ++sums.orders;
    m_counted.insert(&order, counted);
    if (!changed.contains(counted.symbol))
        changed.append(counted.symbol);
    return changed;
}

QStringList ClearingExposure::remove(const TOrderMainNew *order)
{
    const auto it = m_counted.constFind(order);
    // An order that was never counted changes nothing and reports no symbol.
    if (it == m_counted.cend())
        return {};
    const Counted counted = *it;
    m_counted.erase(it);
    Sums &sums = m_sums[counted.symbol];
    (counted.buy ? sums.buyVolume : sums.sellVolume) -= counted.volume;
    (counted.buy ? sums.buyCost : sums.sellCost) -= counted.cost;
    // The symbol's sums go when their last counted order leaves.
    if (--sums.orders <= 0)
        m_sums.remove(counted.symbol);
    return {counted.symbol};
}

void ClearingExposure::clear()
{
    m_sums.clear();
    m_counted.clear();
}

std::optional<ClearingExposureLine> ClearingExposure::line(const QString &symbol) const
{
    const auto it = m_sums.constFind(symbol);
    if (it == m_sums.cend())
        return std::nullopt;
    ClearingExposureLine line;
    line.symbol = symbol;
    // With buys of 300 costing 330 and sells of 100, net is 200: the type is buy, the volume 200
    // and the price 330/300 = 1.10, which is the buy side's average alone. A net of zero leaves
    // type and price at the line's defaults and the volume at 0, which ExposureCell shows as
    // "*****".
    const qint64 net = it->buyVolume - it->sellVolume;
    if (net > 0) {
        line.type = ORDER_BUY_BRIDGE;
        line.price = it->buyCost / double(it->buyVolume);
    } else if (net < 0) {
        line.type = ORDER_SELL_BRIDGE;
        line.price = it->sellCost / double(it->sellVolume);
    }
    line.volume = double(net < 0 ? -net : net);
    return line;
}

GridCell ExposureCell(const ClearingExposureLine &line, const TSource *source, int column)
{
    switch (ExposureColumn(column)) {
    case ExposureColumn::Symbol:
        return textCell(line.symbol);
    case ExposureColumn::Type:
        return textCell(typeText(line.type));
    case ExposureColumn::Volume:
        // A null source also gives a null symbol, so the volume shows as whole units.
        return textCell(ClearingVolumeText(
            source, source ? source->GetSymbol(line.symbol) : nullptr, line.volume));
    case ExposureColumn::Price:
        return textCell(line.volume == 0 ? QStringLiteral("*****") : FloatText5(line.price));
    case ExposureColumn::Object:
    case ExposureColumn::ColumnCount:
        break;
    }
    return {};
}

// --- FIX summary

std::vector<FixSummaryLine> FixSummaryLines(const TUserBridge &account,
                                            const ViewingManager &viewer, const ViewFilter *filter)
{
    std::vector<FixSummaryLine> lines;
    // A hidden account gives no lines.
    if (filter && filter->hidesAccount(account))
        return lines;
    // Maps the standard symbol name to its index in lines, so orders whose venue names give the
    // same standard name merge into one line. The first such order's venue symbol is kept for the
    // price lookup.
    QHash<QString, std::size_t> at;
    for (const auto &order : account.ListOrderUser()) {
        if (!isMarket(*order) || !order->GetUserInManagerCL(viewer) ||
            (filter && filter->hidesOrder(*order)))
            continue;
        const QString symbol = StandardSymbolName(order->InfoMany);
        auto it = at.constFind(symbol);
        if (it == at.cend()) {
            FixSummaryLine line;
            line.venue = account.Parent;
            line.account = &account;
            line.symbol = symbol;
            line.venueSymbol = order->InfoMany;
            it = at.insert(symbol, lines.size());
            lines.push_back(line);
        }
        FixSummaryLine &line = lines[*it];
        // Sells add and buys subtract, so sell 5 and buy 2 give +3, a net sell.
        line.volume +=
            order->TypeOrder == ORDER_SELL_BRIDGE ? order->ValueOrder : -order->ValueOrder;
        line.profit += order->Profit();
    }
    // Symbols that net to zero are dropped even when their profit is not zero.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const FixSummaryLine &line) { return line.volume == 0; }),
                lines.end());
    return lines;
}

GridCell FixSummaryCell(const FixSummaryLine &line, int column)
{
    const TSymbolSource *symbol = line.venue ? line.venue->GetSymbol(line.venueSymbol) : nullptr;
    switch (FixSummaryColumn(column)) {
    case FixSummaryColumn::Symbol:
        // A label replaces the symbol when one is set; lines built here leave it empty.
        return textCell(line.label.isEmpty() ? line.symbol : line.label);
    case FixSummaryColumn::Type:
        return textCell(typeText(line.volume > 0 ? ORDER_SELL_BRIDGE : ORDER_BUY_BRIDGE));
    case FixSummaryColumn::Size:
        return textCell(ClearingVolumeText(line.venue, symbol, double(qAbs(line.volume))));
    case FixSummaryColumn::Close: {
        // A net sell is closed by buying, at the ask; a net buy by selling, at the bid.
        const double price = !symbol ? 0 : line.volume > 0 ? symbol->value_2 : symbol->value_1;
        // Without a symbol record the price is 0, written by FloatText5.
        return textCell(symbol ? symbol->GetValue(price) : FloatText5(price));
    }
    case FixSummaryColumn::Profit:
        return textCell(FloatText2(line.profit),
                        line.profit > 0 ? ClearingColours::ProfitUp : ClearingColours::ProfitDown);
    case FixSummaryColumn::Object:
    case FixSummaryColumn::ColumnCount:
        break;
    }
    return {};
}

// --- FIX orders

double LiveProfit(const TOrderMainNew &order)
{
    // An open order uses its own Profit. Otherwise the profit is worked out again at the symbol's
    // current prices when it has them, or the stored profit is used.
    if (order.IsOpen())
        return order.Profit();
    const TSymbolSource *symbol = order.SymbolSource;
    if (symbol && symbol->HasPrice())
        return order.ProfitAt(symbol->value_1, symbol->value_2);
    return order.profit;
}

double LiveClosePrice(const TOrderMainNew &order)
{
    if (order.IsOpen())
        return order.ClosePrice();
    const TSymbolSource *symbol = order.SymbolSource;
    // Non-market orders, or symbols without a price, keep the stored close price. Otherwise a sell
    // takes value_2 and a buy value_1, the same rule as the FIX summary's Close column.
    if (!symbol || !symbol->HasPrice() || !isMarket(order))
        return order.PriceClose;
    return order.TypeOrder == ORDER_SELL_BRIDGE ? symbol->value_2 : symbol->value_1;
}

std::vector<FixOrderRow> FixOrderRows(const TUserBridge &account, bool clearingView,
                                      const ViewingManager &viewer, const ViewFilter *filter)
{
    std::vector<FixOrderRow> rows;
    if (filter && filter->hidesAccount(account))
        return rows;
    const TSource *source = account.Parent;
    QHash<const TOrderMainNew *, const TOrderMainNew *> originalOf;
    for (const auto &order : account.ListOrderUser()) {
        // Orders with Status_order 4 are skipped unless the filter shows hidden orders. With no
        // filter they are always skipped.
        const bool hidden = order->Status_order == 4 && !(filter && filter->showsHiddenOrders());
        if (!order->GetUserInManagerCL(viewer) || hidden || (filter && filter->hidesOrder(*order)))
            continue;
        FixOrderRow row;
        // Each row owns a copy with Order_CL cleared, so netting can change the copy while the
        // account's order stays as it is. original still points at the real order.
        row.copy = TOrderMainNew::CreateCopy(*order);
        row.copy->Order_CL = nullptr;
        row.original = order.get();
        row.correctPrice = order->CorrectPrice(viewer);
        const TOrderMainNew *partner = order->Order_CL;
        // In the server view, an order without a direct link gets a partner through the source's
        // reverse lookup. That partner only adds " Open  <ident>" to the partner text.
        if (!partner && !clearingView && source)
            partner = source->GetOrder_CL_Revers(order.get(), false);
        row.partnerText = order->GetTextCLOrder();
        if (partner && !order->Order_CL)
            row.partnerText += QLatin1String(" Open  ") + QString::number(partner->IdentOrder);
        rows.push_back(std::move(row));
    }
    // The server view returns every row without netting.
    if (!clearingView)
        return rows;
    std::vector<TOrderMainNew *> copies;
    copies.reserve(rows.size());
    for (const FixOrderRow &row : rows)
        copies.push_back(row.copy.get());
    // The clearing view nets the copies FIFO, then drops rows whose copy now has a Status_order
    // above 0 or a crc of 1 or 2.
    NetFillsFifo(copies);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const FixOrderRow &row) {
                                  return row.copy->Status_order > 0 || row.copy->crc == 1 ||
                                         row.copy->crc == 2;
                              }),
               rows.end());
    return rows;
}

GridCell FixOrderCell(const FixOrderRow &row, int column, bool clearingView, bool withSourceName)
{
    const TOrderMainNew &order = *row.copy;
    switch (FixOrderColumn(column)) {
    case FixOrderColumn::Orders: {
        QString text = QString::number(order.IdentOrder);
        // With the source name requested, order 1234 shows as "1234/<source name>".
        if (withSourceName && order.ParentOrder)
            text += u'/' + order.ParentOrder->NameSource;
        return textCell(text);
    }
    case FixOrderColumn::Symbol:
        return textCell(order.InfoMany);
    case FixOrderColumn::Type:
        return textCell(typeText(order.TypeOrder));
    case FixOrderColumn::Values:
        return textCell(order.GetValueView().trimmed());
    case FixOrderColumn::Time:
        return textCell(UnixToDateTimeText(order.TimeOrderCreate));
    case FixOrderColumn::Open:
        // The open price is shown moved by the manager's price correction, worked out once per row
        // in FixOrderRows.
        return textCell(order.GetPrice(order.PriceOpen + row.correctPrice));
    case FixOrderColumn::Close:
        return textCell(FloatText5(LiveClosePrice(order)));
    case FixOrderColumn::Profit: {
        const double profit = LiveProfit(order);
        return textCell(FloatText2(profit),
                        profit > 0 ? ClearingColours::ProfitUp : ClearingColours::ProfitDown);
    }
    case FixOrderColumn::Source:
        // The clearing view masks the partner text.
        return textCell(clearingView ? QStringLiteral("******") : row.partnerText);
    case FixOrderColumn::Object:
    case FixOrderColumn::ColumnCount:
        break;
    }
    return {};
}

// --- history

std::int64_t ClearingHistoryCutoff(std::int64_t todayUnix, int days)
{
    // Goes back whole days of 86400 seconds, so 3 days is 259200 seconds before todayUnix, and 0
    // days gives todayUnix itself.
    return todayUnix - std::int64_t(days) * 86400;
}

bool ClearingHistoryTakes(const TOrderMainNew &order, std::int64_t cutoff,
                          const ViewingManager &viewer)
{
    // The cutoff is inclusive: an order closed exactly at it is taken.
    return order.TimeOrderClose >= cutoff && order.GetUserInManagerCL(viewer);
}

std::vector<TOrderMainNew *> ClearingHistoryOrders(const TSource &source, std::int64_t cutoff,
                                                   const ViewingManager &viewer)
{
    std::vector<TOrderMainNew *> orders;
    // A source with no account or with several accounts gives an empty history.
    if (source.ListUser().size() != 1)
        return orders;
    for (const auto &order : source.ListUser().front()->ListOrderHyst())
        if (ClearingHistoryTakes(*order, cutoff, viewer))
            orders.push_back(order.get());
    // Newest close first; the stable sort keeps list order among equal close times.
    std::stable_sort(orders.begin(), orders.end(), [](const auto *a, const auto *b) {
        return a->TimeOrderClose > b->TimeOrderClose;
    });
    return orders;
}

GridCell ClearingHistoryCell(const TOrderMainNew &order, int column)
{
    switch (ClearingHistoryColumn(column)) {
    case ClearingHistoryColumn::Order:
        return textCell(QString::number(order.IdentOrder));
    case ClearingHistoryColumn::TimeOpen:
        return textCell(UnixToDateTimeText(order.TimeOrderCreate));
    case ClearingHistoryColumn::Type:
        return textCell(typeText(order.TypeOrder));
    case ClearingHistoryColumn::Size:
        return textCell(order.GetValueView().trimmed());
    case ClearingHistoryColumn::Symbol:
        return textCell(order.InfoMany);
    case ClearingHistoryColumn::PriceOpen:
        return textCell(order.GetPrice(order.PriceOpen));
    case ClearingHistoryColumn::PriceClose:
        return textCell(order.GetPrice(order.PriceClose));
    case ClearingHistoryColumn::TimeClose:
        return textCell(UnixToDateTimeText(order.TimeOrderClose));
    case ClearingHistoryColumn::Profit:
        // History shows the stored profit, not a live one.
        return textCell(FloatText2(order.profit));
    case ClearingHistoryColumn::Object:
    case ClearingHistoryColumn::ColumnCount:
        break;
    }
    return {};
}

QColor ClearingSelectedTextColour(const TOrderMainNew &order)
{
    // Selected rows use white text unless the order has a link error, which keeps the LinkError
    // colour of the Orders cells.
    return order.Key_error_CL ? ClearingColours::LinkError : QColor(Qt::white);
}
