/*
 * Pure text and value functions behind the account window's pages, with no state beyond
 * function-local constant tables. Each column title comes from a static table indexed by the enum
 * value, and any index outside the table gives an empty string. Each cell builder switches on the
 * column and formats the order's fields. The sort functions return raw numbers for numeric columns
 * and fall back to the cell text for the rest. The sum structs accumulate the header totals. The
 * remaining helpers decide which closed orders the history shows, build the header strip texts and
 * the caption, and map leverage and currency values to the entries of the setup page's lists, with
 * defaults.
 */
#include "views/accounts/accounttradesrows.h"

#include "foundation/texts.h"
#include "model/deposit.h"
#include "model/groupbridge.h"
#include "model/order.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "views/trades/traderows.h"

#include <QStringList>

#include <cmath>

namespace {

// The number of seconds in a day, used to turn HistoryShown's day count into a cutoff time.
constexpr std::int64_t SecondsPerDay = 86400;

// A plain cell that carries only text, with every other field left at its default.
GridCell text(const QString &value)
{
    GridCell cell;
    cell.text = value;
    return cell;
}

// The Number column's cell is marked by kind and carries no text of its own.
GridCell rowNumber()
{
    GridCell cell;
    cell.kind = GridCell::Kind::RowNumber;
    return cell;
}

// The lot text with surrounding blanks trimmed.
QString lotText(const TOrderMainNew &order)
{
    return order.GetValueView().trimmed();
}

// Positive profit gets the ProfitAbove colour, negative gets ProfitBelow, and exactly zero gets
// White.
QColor profitColor(double profit)
{
    if (profit > 0)
        return WindowsColor(TradeColors::ProfitAbove);
    if (profit < 0)
        return WindowsColor(TradeColors::ProfitBelow);
    return WindowsColor(TradeColors::White);
}

} // namespace

QString AccountPageTitle(AccountPage page)
{
    // The table is indexed by the AccountPage value, so its six entries must stay in enum order;
    // Count or any other value outside the table gives an empty string.
    static const char *const titles[] = {"Setup user", "Position",    "Orders",
                                         "History",    "Deposite",    "Performance"};
    const int index = int(page);
    return index >= 0 && index < int(AccountPage::Count) ? QLatin1String(titles[index]) : QString();
}

QString AccountPositionTitle(AccountPositionColumn column)
{
    // Fifteen titles, one per AccountPositionColumn up to ColumnCount and in the same order. The
    // Number column has an empty title.
    static const char *const titles[] = {"",           "Order", "Time",       "Type",
                                         "Lot",        "Symbol", "Open price", "S\\L",
                                         "T\\P",       "Close price", "Swap",  "Profit",
                                         "CL order",   "CL price",    "Profit CL"};
    const int index = int(column);
    return index >= 0 && index < int(AccountPositionColumn::ColumnCount)
               ? QLatin1String(titles[index])
               : QString();
}

QString AccountPendingTitle(AccountPendingColumn column)
{
    // Eleven titles, in AccountPendingColumn order.
    static const char *const titles[] = {"",    "Acc",        "Order", "Symbol", "Time", "B\\S",
                                         "Lot", "Open price", "Price", "S\\L",   "T\\P"};
    const int index = int(column);
    return index >= 0 && index < int(AccountPendingColumn::ColumnCount)
               ? QLatin1String(titles[index])
               : QString();
}

QString AccountHistoryTitle(AccountHistoryColumn column)
{
    // Sixteen titles, in AccountHistoryColumn order.
    static const char *const titles[] = {
        "",     "Order", "Open time",  "Type",   "Lot",       "Symbol",   "Open price", "S\\L",
        "T\\P", "Close price", "Close time", "Profit", "Comission", "Swap", "Comment",  "CL Profit"};
    const int index = int(column);
    return index >= 0 && index < int(AccountHistoryColumn::ColumnCount)
               ? QLatin1String(titles[index])
               : QString();
}

QString AccountDepositTitle(AccountDepositColumn column)
{
    // Six titles, in AccountDepositColumn order. The Amount title gets its sum appended by the
    // deposits model.
    static const char *const titles[] = {"", "Order", "Time", "Type", "Values", "Comment"};
    const int index = int(column);
    return index >= 0 && index < int(AccountDepositColumn::ColumnCount)
               ? QLatin1String(titles[index])
               : QString();
}

QString HeaderTotal(double sum)
{
    // A sum of -3.5 gives "(" + FloatText2(-3.5) + ")".
    return u'(' + FloatText2(sum) + u')';
}

GridCell AccountPositionCell(const TOrderMainNew &order, AccountPositionColumn column)
{
    using C = AccountPositionColumn;
    // Columns that leave the switch through break get the link colour set after it. Columns that
    // return from inside the switch keep their own colour or none.
    GridCell cell;
    switch (column) {
    case C::Number:
        return rowNumber();
    case C::Order:
        cell.text = QString::number(order.IdentOrder);
        break;
    case C::Time:
        cell.text = UnixToDateTimeText(order.TimeOrderCreate);
        break;
    case C::Type:
        cell.text = order.GetTextTypeOrderShort();
        break;
    case C::Lot:
        cell.text = lotText(order);
        break;
    case C::Symbol:
        cell.text = order.InfoMany;
        break;
    case C::Open:
        cell.text = order.GetPrice(order.PriceOpen);
        break;
    case C::StopLoss:
        // Stop loss, take profit, close price and swap return plain cells, so they never turn red
        // for a clearing link error.
        return text(order.GetPrice(order.ValueSL));
    case C::TakeProfit:
        return text(order.GetPrice(order.ValueTP));
    case C::Close:
        return text(order.GetPrice(order.ClosePrice()));
    case C::Swap:
        return text(FloatText2(order.storage));
    // The current profit is coloured by its sign and returned before the link colour is applied.
    case C::Profit: {
        const double profit = order.Profit();
        cell.text = FloatText2(profit);
        cell.foreground = profitColor(profit);
        return cell;
    }
    case C::ClOrder:
    case C::ClPrice:
    case C::ClProfit: {
        // An order without ParentOrder shows stars in all three partner columns. An order with
        // ParentOrder but no Order_CL shows them empty. Otherwise the column picks the partner's
        // ticket, its open price or its current profit.
        if (!order.ParentOrder)
            return text(QStringLiteral("******"));
        const TOrderMainNew *partner = order.Order_CL;
        if (!partner)
            return {};
        if (column == C::ClOrder)
            return text(QString::number(partner->IdentOrder));
        if (column == C::ClPrice)
            return text(partner->GetPrice(partner->PriceOpen));
        return text(FloatText2(partner->Profit()));
    }
    case C::ColumnCount:
        return {};
    }
    // Ticket to open price: red while the clearing link is in error.
    cell.foreground = order.Key_error_CL ? WindowsColor(TradeColors::LinkError) : QColor(Qt::black);
    return cell;
}

GridCell AccountPendingCell(const TOrderMainNew &order, AccountPendingColumn column)
{
    using C = AccountPendingColumn;
    // Every pending column is plain text without a colour; ColumnCount and any value not listed
    // fall through to an empty cell.
    switch (column) {
    case C::Number:
        return rowNumber();
    case C::Acc:
        return text(QString::number(order.IdentUser));
    case C::Order:
        return text(QString::number(order.IdentOrder));
    case C::Symbol:
        return text(order.InfoMany);
    case C::Time:
        return text(UnixToDateTimeText(order.TimeOrderCreate));
    case C::Type:
        return text(order.GetTextTypeOrderShort());
    case C::Lot:
        return text(lotText(order));
    case C::Open:
        return text(order.GetPrice(order.PriceOpen));
    case C::Price:
        // The Price column shows the order's current ClosePrice, formatted by the order like the
        // other prices.
        return text(order.GetPrice(order.ClosePrice()));
    case C::StopLoss:
        return text(order.GetPrice(order.ValueSL));
    case C::TakeProfit:
        return text(order.GetPrice(order.ValueTP));
    case C::ColumnCount:
        break;
    }
    return {};
}

GridCell AccountHistoryCell(const TOrderMainNew &order, const TOrderMainNew *partner,
                            AccountHistoryColumn column)
{
    using C = AccountHistoryColumn;
    switch (column) {
    case C::Number:
        return rowNumber();
    case C::Order:
        return text(QString::number(order.IdentOrder));
    case C::OpenTime:
        return text(UnixToText(order.TimeOrderCreate));
    case C::Type:
        return text(order.GetTextTypeOrderShort());
    case C::Lot:
        return text(lotText(order));
    case C::Symbol:
        return text(order.InfoMany);
    case C::Open:
        return text(order.GetPrice(order.PriceOpen));
    case C::StopLoss:
        return text(order.GetPrice(order.ValueSL));
    case C::TakeProfit:
        return text(order.GetPrice(order.ValueTP));
    case C::Close:
        return text(order.GetPrice(order.PriceClose));
    case C::CloseTime:
        return text(UnixToText(order.TimeOrderClose));
    case C::Profit:
        // Profit, commission and swap use the order's own static formatters here, while the
        // partner's profit below uses FloatText2.
        return text(TOrderMainNew::GetValue(order.profit));
    case C::Commission:
        return text(TOrderMainNew::GetComission(order.Comission));
    case C::Swap:
        return text(TOrderMainNew::GetValue(order.storage));
    case C::Comment:
        return text(order.Comment);
    case C::ClProfit:
        // With no partner the column stays empty.
        return partner ? text(FloatText2(partner->profit)) : GridCell{};
    case C::ColumnCount:
        break;
    }
    return {};
}

GridCell AccountDepositCell(const DepositEntry &entry, AccountDepositColumn column)
{
    using C = AccountDepositColumn;
    switch (column) {
    case C::Number:
        return rowNumber();
    case C::Order:
        // identOrder -1 reads "Manager"; any other value is shown as its number.
        return text(entry.identOrder == -1 ? QStringLiteral("Manager")
                                           : QString::number(entry.identOrder));
    case C::Time:
        return text(UnixToDateTimeText(entry.time));
    case C::Type:
        // Type 10 reads "balance", 11 reads "credit", and every other value leaves the cell empty.
        return text(entry.type == 10   ? QStringLiteral("balance")
                    : entry.type == 11 ? QStringLiteral("credit")
                                       : QString());
    case C::Amount:
        return text(FloatText2(entry.amount));
    case C::Comment:
        return text(entry.comment);
    case C::ColumnCount:
        break;
    }
    return {};
}

// Numeric columns sort on their raw values rather than on the formatted text. Number, Type,
// Symbol, ClOrder, ClPrice and ColumnCount fall to the default branch and sort on the text their
// cell shows.
QVariant AccountPositionSortValue(const TOrderMainNew &order, AccountPositionColumn column)
{
    using C = AccountPositionColumn;
    switch (column) {
    case C::Order:
        return order.IdentOrder;
    case C::Time:
        return order.TimeOrderCreate;
    case C::Lot:
        // The lot sorts as a whole number of hundredths rather than as the trimmed lot text.
        return order.LotHundredths();
    case C::Open:
        return order.PriceOpen;
    case C::StopLoss:
        return order.ValueSL;
    case C::TakeProfit:
        return order.ValueTP;
    case C::Close:
        return order.ClosePrice();
    case C::Swap:
        return order.storage;
    case C::Profit:
        return order.Profit();
    case C::ClProfit:
        // The partner's profit sorts as Order_CL's current profit when there is one, and as 0.0
        // when there is none.
        return order.Order_CL ? order.Order_CL->Profit() : 0.0;
    default:
        return AccountPositionCell(order, column).text;
    }
}

QVariant AccountHistorySortValue(const TOrderMainNew &order, const TOrderMainNew *partner,
                                 AccountHistoryColumn column)
{
    using C = AccountHistoryColumn;
    switch (column) {
    case C::Order:
        return order.IdentOrder;
    case C::OpenTime:
        return order.TimeOrderCreate;
    case C::CloseTime:
        return order.TimeOrderClose;
    case C::Lot:
        return order.LotHundredths();
    case C::Open:
        return order.PriceOpen;
    case C::Close:
        return order.PriceClose;
    case C::Profit:
        return order.profit;
    case C::Commission:
        return order.Comission;
    case C::Swap:
        return order.storage;
    case C::ClProfit:
        // A missing partner sorts as 0.0, although its cell is empty.
        return partner ? partner->profit : 0.0;
    default:
        return AccountHistoryCell(order, partner, column).text;
    }
}

void PositionSums::add(const TOrderMainNew &order)
{
    // The commission has no header of its own; it enters the Profit header through
    // profitWithCharges.
    commission += order.Comission;
    swap += order.storage;
    // Positions add the order's current Profit(); the history sums below add the stored profit
    // field instead.
    profit += order.Profit();
    if (order.Order_CL)
        partnerProfit += order.Order_CL->Profit();
}

void HistorySums::add(const TOrderMainNew &order, const TOrderMainNew *partner)
{
    // The stored profit field of the closed order, the same one the history cell shows.
    profit += order.profit;
    commission += order.Comission;
    swap += order.storage;
    if (partner)
        partnerProfit += partner->profit;
}

bool HistoryShown(const TOrderMainNew &order, int days, bool allHistory, std::int64_t now)
{
    // With "All history" every closed order is shown, whatever `days` holds.
    if (allHistory)
        return true;
    // The cutoff is `days` whole days before `now`, computed in 64 bits. With days 3 the cutoff is
    // now - 259200, and an order closed exactly at the cutoff is still shown.
    return std::int64_t(order.TimeOrderClose) >= now - std::int64_t(days) * SecondsPerDay;
}

AccountHeadTexts AccountHead(const TUserBridge &user, const TGroupBridge *group,
                             const TShablonBridge *shablon)
{
    AccountHeadTexts head;
    // Each figure is the account's own value read through its getter, formatted by FloatText2
    // after its label.
    head.deposit = QStringLiteral("Deposit ") + FloatText2(user.Getdeposite());
    head.withdrawal = QStringLiteral("Withdrawal ") + FloatText2(user.GetWithdrawal());
    head.balance = QStringLiteral("Balanse ") + FloatText2(user.balance);
    head.equity = QStringLiteral("Equity ") + FloatText2(user.Getequity());
    head.closedPL = QStringLiteral("Closed P/L ") + FloatText2(user.PL_Close());
    // The leverage text is filled only for an account with a parent source whose GetServerMT4() is
    // true; otherwise it stays empty.
    if (user.Parent && user.Parent->GetServerMT4())
        head.leverage = QStringLiteral("Leverage 1:") + QString::number(user.leverage);
    head.groupMT4 = QStringLiteral("Group MT4 ") + user.group_mt4;
    // A null group gives the fixed "Group Bridge Empty" text.
    head.dealingGroup = group ? QStringLiteral("Group Bridge ") + group->name_group
                              : QStringLiteral("Group Bridge Empty");
    // The template is named only when both the group and the shablon exist, so a shablon passed
    // without a group still reads "Template Empty".
    head.shablon = group && shablon ? QStringLiteral("Template ") + shablon->name_shablon
                                    : QStringLiteral("Template Empty");
    return head;
}

QString AccountWindowCaption(const TUserBridge &user)
{
    // The login goes into %1 and the account name into %2.
    return QStringLiteral("Details %1 %2").arg(user.Login).arg(user.name_user);
}

const QStringList &LeverageEntries()
{
    // Nine entries, from the highest ratio down to 1:1; the leverage combo box on the setup page
    // lists them in this order.
    static const QStringList entries = {"1:1000", "1:500", "1:200", "1:100", "1:50",
                                        "1:10",   "1:5",   "1:2",   "1:1"};
    return entries;
}

QString LeverageEntry(int leverage)
{
    const QString entry = QStringLiteral("1:") + QString::number(leverage);
    // Leverage 50 gives "1:50", which is listed. Leverage 300 gives "1:300", which is not, so the
    // entry falls back to "1:100".
    return LeverageEntries().contains(entry) ? entry : QStringLiteral("1:100");
}

const QStringList &CurrencyEntries()
{
    // Five currency codes for the deposit currency combo box.
    static const QStringList entries = {"USD", "EUR", "GBP", "JPY", "CHF"};
    return entries;
}

QString CurrencyEntry(const QString &currency)
{
    // Any code not among the five entries falls back to "USD".
    return CurrencyEntries().contains(currency) ? currency : QStringLiteral("USD");
}
