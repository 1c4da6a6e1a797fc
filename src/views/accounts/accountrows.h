#pragma once

#include "views/grid/consolegrid.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class ManagerRights;
class TGroupBridge;
class TSource;
class TUserBridge;
class ViewFilter;

// The columns of the accounts grid.
enum class AccountColumn
{
    Number,      // the row's place; the row's account hangs on it
    MarginState, // "Margin" / "Stop"
    EquityFlag,  // "E"
    Login,
    Name,
    Currency,
    Book, // "A-B", "Block/Link" or "Block" by the source's kind
    DealingGroup,
    GroupMT4,
    Balance,
    ClosedResult, // balance minus deposits
    OpenResult,   // equity minus balance
    Equity,
    FreeMargin,
    ClearingLots, // lots of the clearing counterparts of the open positions
    ColumnCount
};

// What a row needs beyond its account: the dealing group of a key (none when unknown).
struct AccountRowContext
{
    std::function<const TGroupBridge *(int pkGroup)> dealingGroup;
};


// The header of a column; column 6 by the kind of the shown source (none: "A-B").
QString AccountColumnTitle(AccountColumn column, const TSource *source);

// The account whose currency, MT4 group, balance, deposits, equity and dealing group a row
// shows: for a QOR_FIX account with a controlling account that one, else the account itself.
// Only shown, never copied into the account.
const TUserBridge &AccountShownFigures(const TUserBridge &user);

// The row's colour as a Windows colour value: the colour a manager chose for the account
// (Color_Grid above 0), else its dealing group's (as shown), else white.
int AccountRowColor(const TUserBridge &user, const AccountRowContext &context);

// Lots of the clearing counterparts of the account's open, not pending orders (each in its own
// symbol's contract size).
double AccountClearingLots(const TUserBridge &user);

// One cell of an account's row (the number column is a RowNumber cell).
GridCell AccountCell(const TUserBridge &user, AccountColumn column,
                     const AccountRowContext &context);
// The value sorted by: numbers for the login and money columns, else the text.
QVariant AccountSortValue(const TUserBridge &user, AccountColumn column,
                          const AccountRowContext &context);

// Whether the grid lists the account: the manager may see it (the same sight as the trading
// views, ActionRights::SeesAccount) and the filter does not hide it.
bool AccountRowShown(const TUserBridge &user, const ManagerRights &rights,
                     const ViewFilter &filter);
// Whether the page lists anything at all ("ShowAccount").
bool AccountsPageShown(const ManagerRights &rights);
// The sources the source selector offers: MT4 servers and QOR_FIX sources.
bool AccountsPageSource(const TSource &source);

// The account menu for one account. Items a right governs are offered only with the right;
// the actions check it again where they run.
struct AccountMenuItems
{
    bool switchBook = false;
    QString switchCaption;    // "Switch to B book", "Switch to A book", "Block", "UnBlock"
    QString switchQuestion;   // asked before an MT4 server switch; empty: none
    bool colorGlobal = false; // the sight of the account is enough for the colours
    bool colorLocal = false;
    bool dealingGroup = false;
    bool clearingCopy = false; // "Clearing": to which clearing source the trades are copied
    bool editCopy = false;
    bool trades = false;
    bool editUser = false; // QOR_FIX source, database up
    bool deleteUser = false;
    bool unblockStopOut = false;        // margin state 2
    bool unblockStopOutEnabled = false; // ... and the link is up
    // The menu opens at all (one of the book switch or the colours is offered).
    bool opens() const { return switchBook || colorGlobal || colorLocal; }
};
AccountMenuItems AccountMenuFor(const TUserBridge &user, const ManagerRights &rights,
                                bool databaseOk, bool linkUp);

// The clearing parameters of an account: "copy_" + the key of `chosenPk` becomes "on" and
// every other "copy_" key, of the clearing sources given and of any other source the account
// copies to now, "off"; `chosenPk` -1 ("Do not copy") turns them all off. Keys already holding
// the value are left out; an empty answer means nothing to store.
QList<std::pair<QString, QString>> ClearingCopyValues(const TUserBridge &user,
                                                      const std::vector<int> &clearingKeys,
                                                      int chosenPk);
// The question before the clearing parameters are stored: "Copy the trades of account 1001 to
// LMAX?" or, with no target name, "Do not copy the trades of account 1001?".
QString ClearingCopyQuestion(const TUserBridge &user, const QString &targetName);
// Asked before a dealing group whose template sets the book (SetRegim on, `groupRegim` its
// SetGroupRegim) moves the account; empty when the account already is on that book. On an MT4
// server: "Move account 1001 to the B book?"; on a QOR_FIX source the book reads "Block" or
// "Copy".
QString DealingGroupBookQuestion(const TUserBridge &user, int groupRegim);
