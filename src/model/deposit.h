#pragma once

#include <QString>

class BridgeCommands;
class DbSession;
class SourceList;
class TUserBridge;

// Deposits, withdrawals and credit of the accounts (ACC_DEPOSIT).

// Sums every account's entries afresh: deposit (type 10) into deposite and its positive and
// negative parts, credit (type 11) into credit. The sums are set, not added to, so a reload
// counts each entry once. On a QOR_FIX source an internally controlled account counts only
// manual entries (IDENT_ORDER -1), any other only entries tied to an order. False (sums kept)
// when the read failed.
bool LoadDeposite(DbSession &db, const SourceList &sources);

// The entry's comment: the text without quotes, or "Withdrawal" / "Deposite" when empty.
QString DepositComment(const QString &comment, double change);

// Changes the account's deposit by `change`: in one transaction the account's DEPOSIT,
// BALANCE, EQUITY and FREEMRG grow by it in the database (relative to what the row holds, so
// figures the bridge wrote meanwhile stay) and the ACC_DEPOSIT row is written; then the
// in-memory figures and sums follow and the update notice goes. False, changing nothing, when
// either statement failed.
bool ChangeDeposite(DbSession &db, BridgeCommands *bridge, TUserBridge &user, double change,
                    const QString &comment);
