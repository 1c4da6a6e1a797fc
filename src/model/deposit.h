#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class SourceList;
class TSource;
class TUserBridge;

// Deposits, withdrawals and credit of the accounts (ACC_DEPOSIT).

// One ACC_DEPOSIT entry as the sums need it.
struct DepositRow
{
    int pkSource = 0;
    int pkUser = 0;
    double amount = 0;
    int identOrder = -1;
    int type = 0; // 10 deposit, 11 credit
};

// Sums every account's entries afresh: deposit (type 10) into deposite and its positive and
// negative parts, credit (type 11) into credit. The sums are set, not added to, so a reload
// counts each entry once. On a QOR_FIX source an internally controlled account counts only
// manual entries (IDENT_ORDER -1), any other only entries tied to an order.
void ApplyDeposits(const SourceList &sources, const std::vector<DepositRow> &rows);

// One ACC_DEPOSIT entry of an account as its deposit list shows it.
struct DepositEntry
{
    int identOrder = -1;    // the order it belongs to; -1 for a manager's entry
    std::int64_t time = 0;  // DEPOSIT_DATETIME, Unix seconds
    int type = 0;           // 10 deposit, 11 credit
    double amount = 0;
    QString comment;
};

// Whether an entry of an account of `source` counts for it: on a QOR_FIX source an internally
// controlled account counts only manual entries (IDENT_ORDER -1), any other only entries tied to
// an order; elsewhere every entry counts. The same rule as the sums of ApplyDeposits.
bool DepositEntryCounts(const TSource &source, int identOrder);

// The entry's comment: the text without quotes, or "Withdrawal" / "Deposite" when empty.
QString DepositComment(const QString &comment, double change);

// The in-memory side of a stored deposit change: balance, equity, free margin and the deposit
// sums grow by `change`, and the account is marked changed.
void ApplyDepositChange(TUserBridge &user, double change);
