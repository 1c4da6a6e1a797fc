#include "model/deposit.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "model/source.h"
#include "model/user.h"

#include <QDateTime>

#include <vector>

namespace {

struct DepositRow
{
    int pkSource = 0;
    int pkUser = 0;
    double amount = 0;
    int identOrder = -1;
    int type = 0;
};

} // namespace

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
    for (const auto &source : sources.Sources()) {
        for (const auto &user : source->ListUser()) {
            user->deposite = 0;
            user->deposite_add = 0;
            user->deposite_sub = 0;
            user->credit = 0;
        }
    }
    for (const DepositRow &row : rows) {
        const TSource *source = sources.GetSourcePK(row.pkSource);
        if (!source)
            continue;
        if (source->GetMainQOR()) {
            const bool internal =
                GetParamValue(source->ListParamSource, QStringLiteral("control_margin")) ==
                QLatin1String("Internal control");
            if (internal != (row.identOrder == -1))
                continue;
        }
        TUserBridge *user = source->GetUserPK(row.pkUser);
        if (!user)
            continue;
        if (row.type == 10) {
            user->deposite += row.amount;
            if (row.amount > 0)
                user->deposite_add += row.amount;
            else if (row.amount < 0)
                user->deposite_sub += row.amount;
        } else if (row.type == 11) {
            user->credit += row.amount;
        }
        markChanged(user);
    }
    return true;
}

QString DepositComment(const QString &comment, double change)
{
    QString text = comment;
    text.replace(u'\'', u' ');
    text.replace(u'"', u' ');
    if (!text.isEmpty())
        return text;
    return change <= 0 ? QStringLiteral("Withdrawal") : QStringLiteral("Deposite");
}

bool ChangeDeposite(DbSession &db, BridgeCommands *bridge, TUserBridge &user, double change,
                    const QString &comment)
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
    user.balance += change;
    user.equity += change;
    user.freemargin += change;
    user.deposite += change;
    if (change > 0)
        user.deposite_add += change;
    else if (change < 0)
        user.deposite_sub += change;
    markChanged(&user);
    user.SendUpdateUser(bridge);
    return true;
}
