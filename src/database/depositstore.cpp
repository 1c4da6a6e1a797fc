#include "database/depositstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "model/deposit.h"
#include "model/user.h"

#include <QDateTime>

#include <vector>

bool LoadDeposite(DbSession &db, const SourceList &sources)
{
    DbQuery query(db, QStringLiteral("SELECT PK_SOURCE, PK_USER_CUSTOMER, AMOUNT, IDENT_ORDER,"
                                     " DEPOSIT_TYPE FROM ACC_DEPOSIT\n"
                                     "WHERE DEPOSIT_TYPE = 10 OR DEPOSIT_TYPE = 11"));
    if (!OpenQuery(query))
        return false;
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

bool ChangeDeposite(DbSession &db, TUserBridge &user, double change, const QString &comment)
{
    if (user.PK_USER == -1 || !db.beginTransaction())
        return false;
    DbQuery update(db,
                   QStringLiteral("UPDATE USER_BRIDGE SET DEPOSIT = COALESCE(DEPOSIT, 0) + :D1,\n"
                                  " EQUITY = COALESCE(EQUITY, 0) + :D2,"
                                  " FREEMRG = COALESCE(FREEMRG, 0) + :D3,\n"
                                  " BALANCE = COALESCE(BALANCE, 0) + :D4 WHERE PK_USER = :PK"));
    for (const char *name : {":D1", ":D2", ":D3", ":D4"})
        update.bind(QString::fromLatin1(name), change);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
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
    if (!ExecQuery(update) || update.numRowsAffected() != 1 || !ExecQuery(insert) ||
        !db.commitTransaction()) {
        db.rollbackTransaction();
        return false;
    }
    ApplyDepositChange(user, change);
    return true;
}
