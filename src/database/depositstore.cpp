/*
 * Reads and writes ACC_DEPOSIT entries and the deposit figures of USER_BRIDGE accounts.
 * LoadDeposite gathers rows of types 10 and 11 and hands them to ApplyDeposits in one call;
 * ReadDepositEntries lists one account's entries. ChangeDeposite updates the account row and
 * inserts its type-10 entry in one transaction, rolls back on any failure, and only after the
 * commit changes the account in memory.
 */
#include "database/depositstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "model/deposit.h"
#include "model/user.h"

#include <QDateTime>

#include <cmath>
#include <vector>

bool LoadDeposite(DbSession &db, const SourceList &sources)
{
    DbQuery query(db, QStringLiteral("SELECT PK_SOURCE, PK_USER_CUSTOMER, AMOUNT, IDENT_ORDER,"
                                     " DEPOSIT_TYPE FROM ACC_DEPOSIT\n"
                                     "WHERE DEPOSIT_TYPE = 10 OR DEPOSIT_TYPE = 11"));
    // On a failed read ApplyDeposits is not called, so the sums from earlier remain.
    if (!OpenQuery(query))
        return false;
    // All rows are collected first and applied together.
    std::vector<DepositRow> rows;
    while (query.next()) {
        rows.push_back({query.fieldInt(QStringLiteral("PK_SOURCE"), 0),
                        query.fieldInt(QStringLiteral("PK_USER_CUSTOMER"), 0),
                        query.fieldFloat(QStringLiteral("AMOUNT"), 0.0),
                        query.fieldInt(QStringLiteral("IDENT_ORDER"), -1),
                        query.fieldInt(QStringLiteral("DEPOSIT_TYPE"), 0)});
    }
    ApplyDeposits(sources, rows);
    return true;
}

bool ReadDepositEntries(DbSession &db, int pkUser, std::vector<DepositEntry> &entries)
{
    DbQuery query(db, QStringLiteral("SELECT IDENT_ORDER, DEPOSIT_DATETIME, DEPOSIT_TYPE, AMOUNT,"
                                     " DEPOSIT_COMMENT FROM ACC_DEPOSIT\n"
                                     "WHERE PK_USER_CUSTOMER = :PK ORDER BY DEPOSIT_DATETIME"));
    query.bind(QStringLiteral(":PK"), pkUser);
    if (!OpenQuery(query))
        return false;
    while (query.next()) {
        DepositEntry entry;
        entry.identOrder = query.fieldInt(QStringLiteral("IDENT_ORDER"), -1);
        // DEPOSIT_DATETIME holds Unix seconds, the form ChangeDeposite writes.
        entry.time = query.fieldInt(QStringLiteral("DEPOSIT_DATETIME"), 0);
        entry.type = query.fieldInt(QStringLiteral("DEPOSIT_TYPE"), 0);
        entry.amount = query.fieldFloat(QStringLiteral("AMOUNT"), 0.0);
        entry.comment = query.fieldText(QStringLiteral("DEPOSIT_COMMENT"));
        // Entries are appended; whatever the vector held before is kept.
        entries.push_back(entry);
    }
    return true;
}

namespace {

// Whether the account's row is there: tells a refused withdrawal from a missing account.
bool rowExists(DbSession &db, int pkUser)
{
    DbQuery query(db, QStringLiteral("SELECT PK_USER FROM USER_BRIDGE WHERE PK_USER = :PK"));
    query.bind(QStringLiteral(":PK"), pkUser);
    return OpenQuery(query) && query.next();
}

} // namespace

DepositWrite ChangeDeposite(DbSession &db, TUserBridge &user, double change, const QString &comment)
{
    // An unsaved account, a NaN or infinite change, or a failed begin (session down) writes
    // nothing and needs no rollback.
    if (user.PK_USER == -1 || !std::isfinite(change) || !db.beginTransaction())
        return DepositWrite::NotWritten;
    // The guard sits in the statement, not in a read before it: the row's deposit at the moment
    // of the write must cover a withdrawal.
    const QString guard =
        change < 0 ? QStringLiteral(" AND COALESCE(DEPOSIT, 0) + :D5 >= 0") : QString();
    // The guard makes the update match no row when the deposit would go negative. Example: DEPOSIT
    // 50 and change -80 give 50 - 80 = -30, so zero rows change.
    DbQuery update(db,
                   QStringLiteral("UPDATE USER_BRIDGE SET DEPOSIT = COALESCE(DEPOSIT, 0) + :D1,\n"
                                  " EQUITY = COALESCE(EQUITY, 0) + :D2,"
                                  " FREEMRG = COALESCE(FREEMRG, 0) + :D3,\n"
                                  " BALANCE = COALESCE(BALANCE, 0) + :D4 WHERE PK_USER = :PK%1")
                       .arg(guard));
    // All four figures move by the same amount, relative to what the row holds.
    for (const char *name : {":D1", ":D2", ":D3", ":D4"})
        update.bind(QString::fromLatin1(name), change);
    // :D5 is bound only when the guard, and with it the placeholder, is in the statement.
    if (change < 0)
        update.bind(QStringLiteral(":D5"), change);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
    // The insert is prepared now but runs only after the update changed exactly one row.
    DbQuery insert(
        db, QStringLiteral("INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER, DEPOSIT_TYPE,"
                           " AMOUNT, DEPOSIT_DATETIME, DEPOSIT_COMMENT, IDENT_STATUS,"
                           " IDENT_ORDER)\n"
                           "VALUES (:SOURCE, :USER, 10, :AMOUNT, :TIME, :COMMENT, 0, -1)"));
    insert.bind(QStringLiteral(":SOURCE"), user.PK_SOURCE);
    insert.bind(QStringLiteral(":USER"), user.PK_USER);
    insert.bind(QStringLiteral(":AMOUNT"), change);
    insert.bind(QStringLiteral(":TIME"), qint64(QDateTime::currentSecsSinceEpoch()));
    insert.bind(QStringLiteral(":COMMENT"), DepositComment(comment, change));
    if (!ExecQuery(update)) {
        db.rollbackTransaction();
        return DepositWrite::NotWritten;
    }
    // For a withdrawal zero rows means either the guard or a missing row; rowExists tells them
    // apart before the rollback. Example: row with DEPOSIT 50 and change -80 gives Insufficient; a
    // deleted row gives NotWritten.
    if (update.numRowsAffected() != 1) {
        const bool refused =
            change < 0 && update.numRowsAffected() == 0 && rowExists(db, user.PK_USER);
        db.rollbackTransaction();
        return refused ? DepositWrite::Insufficient : DepositWrite::NotWritten;
    }
    // A failed insert or commit both roll back, so the row's figures stay as they were.
    if (!ExecQuery(insert) || !db.commitTransaction()) {
        db.rollbackTransaction();
        return DepositWrite::NotWritten;
    }
    // In-memory figures change only after the commit, so every failure leaves user untouched.
    ApplyDepositChange(user, change);
    return DepositWrite::Written;
}
