#pragma once

#include <QString>

#include <vector>

class SourceList;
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

// The entry's comment: the text without quotes, or "Withdrawal" / "Deposite" when empty.
QString DepositComment(const QString &comment, double change);

// The in-memory side of a stored deposit change: balance, equity, free margin and the deposit
// sums grow by `change`, and the account is marked changed.
void ApplyDepositChange(TUserBridge &user, double change);
