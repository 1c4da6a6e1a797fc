#pragma once

#include "views/grid/consolegrid.h"

#include <QString>
#include <QVariant>

#include <cstdint>

class TGroupBridge;
class TOrderMainNew;
class TShablonBridge;
class TUserBridge;
struct DepositEntry;

// The pages of the account window, in tab order.
enum class AccountPage
{
    Setup, // "Setup user", only for accounts of the bridge's own FIX front end
    Positions,
    Orders,
    History,
    Deposits,
    Performance,
    Count
};
QString AccountPageTitle(AccountPage page);

// The positions page: one row per open market order of the account.
enum class AccountPositionColumn
{
    Number,
    Order,
    Time,
    Type,
    Lot,
    Symbol,
    Open,
    StopLoss,
    TakeProfit,
    Close, // the current close price
    Swap,
    Profit,
    ClOrder, // the clearing partner: its ticket, its open price and its current profit
    ClPrice,
    ClProfit,
    ColumnCount
};

// The orders page: one row per pending order. The columns are the ones its headers name; the
// current price of the market the order waits for follows the open price.
enum class AccountPendingColumn
{
    Number,
    Acc,
    Order,
    Symbol,
    Time,
    Type,
    Lot,
    Open,
    Price,
    StopLoss,
    TakeProfit,
    ColumnCount
};

// The history page: one row per closed order shown.
enum class AccountHistoryColumn
{
    Number,
    Order,
    OpenTime,
    Type,
    Lot,
    Symbol,
    Open,
    StopLoss,
    TakeProfit,
    Close,
    CloseTime,
    Profit,
    Commission,
    Swap,
    Comment,
    ClProfit, // the closed partner's profit, empty without one
    ColumnCount
};

// The deposits page: one row per ACC_DEPOSIT entry that counts for the account.
enum class AccountDepositColumn
{
    Number,
    Order, // "Manager" for a manager's entry, else the order's number
    Time,
    Type, // "balance", "credit"
    Amount,
    Comment,
    ColumnCount
};

QString AccountPositionTitle(AccountPositionColumn column);
QString AccountPendingTitle(AccountPendingColumn column);
QString AccountHistoryTitle(AccountHistoryColumn column);
QString AccountDepositTitle(AccountDepositColumn column);

// A total as a header's second line: "(" + FloatText2 + ")".
QString HeaderTotal(double sum);

// The cells of the pages, pure functions of their order (or entry). Column 0 is the row's place.
GridCell AccountPositionCell(const TOrderMainNew &order, AccountPositionColumn column);
GridCell AccountPendingCell(const TOrderMainNew &order, AccountPendingColumn column);
// `partner`: the closed order on the other side of the trade (none: the column stays empty).
GridCell AccountHistoryCell(const TOrderMainNew &order, const TOrderMainNew *partner,
                            AccountHistoryColumn column);
GridCell AccountDepositCell(const DepositEntry &entry, AccountDepositColumn column);
QVariant AccountPositionSortValue(const TOrderMainNew &order, AccountPositionColumn column);
QVariant AccountHistorySortValue(const TOrderMainNew &order, const TOrderMainNew *partner,
                                 AccountHistoryColumn column);

// The sums of the positions page's headers, over every position of the account (whatever rows
// are scrolled out of sight): swap; swap + commission + profit; the partners' profits.
struct PositionSums
{
    double commission = 0;
    double swap = 0;
    double profit = 0;
    double partnerProfit = 0;
    double profitWithCharges() const { return swap + commission + profit; }
    void add(const TOrderMainNew &order);
};

// The sums of the history page's headers over the rows shown.
struct HistorySums
{
    double profit = 0;
    double commission = 0;
    double swap = 0;
    double partnerProfit = 0;
    void add(const TOrderMainNew &order, const TOrderMainNew *partner);
};

// Whether a closed order is shown on the history page: every one with "All history", else those
// closed not earlier than `days` days before `now` (Unix seconds, no time-zone shift).
bool HistoryShown(const TOrderMainNew &order, int days, bool allHistory, std::int64_t now);

// The header strip of the window.
struct AccountHeadTexts
{
    QString deposit;    // "Deposit " + deposits
    QString withdrawal; // "Withdrawal " + withdrawals
    QString balance;    // "Balanse " + balance
    QString equity;     // "Equity " + equity
    QString closedPL;   // "Closed P/L " + balance minus deposits
    QString leverage;   // "Leverage 1:" + leverage, MT4 server accounts only
    QString groupMT4;   // "Group MT4 " + MT4 group
    QString dealingGroup; // "Group Bridge " + name, or "Group Bridge Empty"
    QString shablon;      // "Template " + name, or "Template Empty"
};
// The figures are the account's as held (the bridge's); the window never recomputes them.
AccountHeadTexts AccountHead(const TUserBridge &user, const TGroupBridge *group,
                             const TShablonBridge *shablon);
// "Details " + login + " " + name.
QString AccountWindowCaption(const TUserBridge &user);

// The leverage entries of "Internal control" and the entry an account's leverage selects
// ("1:100" when it has none of them); the currencies likewise ("USD" by default).
const QStringList &LeverageEntries();
QString LeverageEntry(int leverage);
const QStringList &CurrencyEntries();
QString CurrencyEntry(const QString &currency);
