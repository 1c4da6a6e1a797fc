#pragma once

#include "model/deposit.h"

#include <QString>

#include <vector>

class DbSession;
class SourceList;
class TUserBridge;

// The statements of deposits, withdrawals and credit (ACC_DEPOSIT).

// Reads every deposit and credit entry and sums them into the accounts (ApplyDeposits). False
// (sums kept) when the read failed.
bool LoadDeposite(DbSession &db, const SourceList &sources);

// The ACC_DEPOSIT entries of one account (every type), oldest first. False when the read failed.
bool ReadDepositEntries(DbSession &db, int pkUser, std::vector<DepositEntry> &entries);

enum class DepositWrite
{
    Written,
    NotWritten,   // no such row, the session is down or a statement failed
    Insufficient, // a withdrawal larger than the deposit the row holds now
};

// Changes the account's deposit by `change`: in one transaction the account's DEPOSIT,
// BALANCE, EQUITY and FREEMRG grow by it in the database (relative to what the row holds, so
// figures the bridge wrote meanwhile stay) and the ACC_DEPOSIT row is written; then the
// in-memory figures and sums follow. A withdrawal is guarded in the statement itself: the
// deposit the row holds must cover it, so two consoles withdrawing at once cannot take it below
// zero. Anything but Written changes nothing.
DepositWrite ChangeDeposite(DbSession &db, TUserBridge &user, double change,
                            const QString &comment);
