/*
 * Runs the writes and one report query for accounts kept in USER_BRIDGE, each over the DbSession
 * the caller passes. A PK_USER of -1 marks an account that is not stored yet: SaveInfo inserts
 * such an account, and the update functions refuse it without running a statement. Single-column
 * writes go through updateOneColumn. Parameter-list writes go through the shared merge helpers
 * with the column described by paramUser, and only then copy the merged list into the account.
 * GetInfoTradeReport is read-only: it turns closed-trade durations into bucket counts.
 */
#include "database/userstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "model/source.h"
#include "model/user.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Each quote is replaced by a space, so the length stays the same ("it's" becomes "it s"). Only
// the comment column goes through this.
QString withoutQuotes(QString text)
{
    text.replace(u'\'', u' ');
    text.replace(u'"', u' ');
    return text;
}

// A function-local static built on the first call. It names the table, the text column and the key
// column that every parameter merge in this file works on.
const ParamColumn &paramUser()
{
    static const ParamColumn column{QLatin1String("USER_BRIDGE"), QLatin1String("PARAM_USER"),
                                    QLatin1String("PK_USER")};
    return column;
}

// Only the columns an account dialog edits; balance and connection state are the bridge's.
bool updateEditedColumns(DbSession &db, const TUserBridge &user)
{
    // The statement writes only the columns bound below; other columns of the row keep their
    // stored values. ExecUpdateOneRow decides whether the write counts.
    DbQuery update(db, QStringLiteral("UPDATE USER_BRIDGE SET NAME_USER = :NAME,"
                                      " COMMENT_USER = :COMMENT, TYPE_DELTA_GROUP = :DELTA,"
                                      " AB_COPYER = :BOOK, LEVERAGE = :LEV, ACCT_CCY = :CCY,\n"
                                      " PK_GROUP_MT4 = :GMT4, PK_GROUP_BRIDGE_DEALING = :GDEAL\n"
                                      "WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":NAME"), user.name_user);
    update.bind(QStringLiteral(":COMMENT"), withoutQuotes(user.Comment));
    update.bind(QStringLiteral(":DELTA"), user.TYPE_DELTA_GROUP);
    update.bind(QStringLiteral(":BOOK"), user.AB_Copyer);
    update.bind(QStringLiteral(":LEV"), user.leverage);
    update.bind(QStringLiteral(":CCY"), user.Valuta);
    update.bind(QStringLiteral(":GMT4"), user.PK_GROUP_MT4);
    update.bind(QStringLiteral(":GDEAL"), user.PK_GROUP_BRIDGE_Dealing);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
    return ExecUpdateOneRow(update);
}

// The edited columns and the parameter edits (against `loaded`) merged into the list the row
// holds now, in one transaction; the account takes the stored list.
bool updateEditedColumnsAndParams(DbSession &db, TUserBridge &user, const QStringList &loaded)
{
    // If the transaction cannot begin, the function returns false with nothing written and no
    // rollback needed.
    if (!db.beginTransaction())
        return false;
    QStringList merged;
    // The && short-circuits, so the merge runs only after the column update succeeded. The lambda
    // applies only the lines of user.Listparam that differ from `loaded` onto the list read from
    // the row.
    const bool written =
        updateEditedColumns(db, user) &&
        MergeParamTextInTransaction(
            db, paramUser(), user.PK_USER,
            [&](QStringList &params) { MergeParamEdits(params, loaded, user.Listparam); }, &merged);
    // A failed step or a failed commit rolls everything back, so the columns and the list are
    // never stored apart. In that case user.Listparam keeps the dialog's version.
    if (!written || !db.commitTransaction()) {
        db.rollbackTransaction();
        return false;
    }
    // The stored list is adopted only after the commit, so memory never shows a list the database
    // rejected.
    user.Listparam = merged;
    return true;
}

bool updateOneColumn(DbSession &db, const QString &statement, const QVariant &value, int pkUser)
{
    // The statement must use the placeholders :VALUE and :PK. An unstored account (-1) returns
    // false before any query is built.
    if (pkUser == -1)
        return false;
    DbQuery update(db, statement);
    update.bind(QStringLiteral(":VALUE"), value);
    update.bind(QStringLiteral(":PK"), pkUser);
    return ExecUpdateOneRow(update);
}

// Sets `name` to `text` on the parameter list the row holds now; the account takes the stored
// list after the write.
bool setParam(DbSession &db, TUserBridge &user, const QString &name, const QString &text)
{
    if (user.PK_USER == -1)
        return false;
    QStringList merged;
    if (!MergeParamText(
            db, paramUser(), user.PK_USER,
            [&](QStringList &params) { SetParamValue(params, name, text); }, &merged))
        return false;
    // The account takes the list produced by the merge against the row's current text, not its own
    // earlier list.
    user.Listparam = merged;
    return true;
}

} // namespace

namespace {

// The login is the source's largest (at least 1000) plus one, taken inside the INSERT so that no
// other session's account can come between reading it and storing it; the unique key on
// (PK_SOURCE, CUSTACC_ID) refuses a second row with the same login. The new row's key, -1 when
// the insert failed; *duplicate tells whether it failed on that key.
int insertNewAccount(DbSession &db, const TUserBridge &user, std::int64_t created, bool *duplicate)
{
    // The new login is the larger of the source's maximum and 1000, plus one. With logins 1005 and
    // 1200 the result is 1201. With only 999, or with no rows (MAX is NULL, so the CASE takes
    // ELSE), the result is 1001. :SOURCE2 is the same key bound a second time for the subquery.
    DbQuery insert(db, QStringLiteral(
                           "INSERT INTO USER_BRIDGE (NAME_USER, PARAM_USER, PK_SOURCE, "
                           "DATE_CREATED, CUSTACC_ID, ACCT_CCY, LEVERAGE)\n"
                           "VALUES (:NAME, :PARAM, :SOURCE, :CREATED, (SELECT CASE WHEN "
                           "MAX(CUSTACC_ID) > 1000 THEN MAX(CUSTACC_ID) ELSE 1000 END + 1 "
                           "FROM USER_BRIDGE WHERE PK_SOURCE = :SOURCE2), :CCY, :LEV)"));
    insert.bind(QStringLiteral(":NAME"), user.name_user);
    // The parameter list is stored as one text through ParamListToText.
    insert.bind(QStringLiteral(":PARAM"), ParamListToText(user.Listparam));
    insert.bind(QStringLiteral(":SOURCE"), user.PK_SOURCE);
    insert.bind(QStringLiteral(":CREATED"), qint64(created));
    insert.bind(QStringLiteral(":SOURCE2"), user.PK_SOURCE);
    insert.bind(QStringLiteral(":CCY"), user.Valuta);
    insert.bind(QStringLiteral(":LEV"), user.leverage);
    // -1 is returned when the insert failed. *duplicate is set only for a failure the query
    // reports as a unique-key clash, so other errors are never retried.
    const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
    *duplicate = key == -1 && insert.failedOnUniqueKey();
    return key;
}

} // namespace

bool SaveInfo(DbSession &db, TUserBridge &user, const QStringList &loadedParams)
{
    if (user.PK_USER != -1)
        return updateEditedColumnsAndParams(db, user, loadedParams);
    // The time is taken once, so a retried insert stores the same DataCreate as the account in
    // memory.
    const std::int64_t created = QDateTime::currentSecsSinceEpoch();
    bool duplicate = false;
    int key = insertNewAccount(db, user, created, &duplicate);
    // Another console stored the same login between our reading and our writing: the next
    // attempt reads its row. A second clash is reported like any failed write.
    if (duplicate)
        key = insertNewAccount(db, user, created, &duplicate);
    // A second clash, or any other failure, ends here with the account still at -1.
    if (key == -1)
        return false;
    // The login was computed inside the INSERT, so it is read back by the new key. The row is
    // already stored at this point; if this read fails, the account in memory keeps its -1 key.
    DbQuery stored(db, QStringLiteral("SELECT CUSTACC_ID FROM USER_BRIDGE WHERE PK_USER = :PK"));
    stored.bind(QStringLiteral(":PK"), key);
    if (!OpenQuery(stored) || !stored.next())
        return false;
    // -1 is used when CUSTACC_ID is missing or unreadable.
    const int login = stored.fieldInt(QStringLiteral("CUSTACC_ID"), -1);
    stored.close();
    user.DataCreate = created;
    // An account with a Parent and a nonzero ListSeq gets its key and login through the parent's
    // SetUserKeys. Otherwise both are set on the account directly.
    if (user.Parent && user.ListSeq != 0) {
        user.Parent->SetUserKeys(&user, key, login);
    } else {
        user.PK_USER = key;
        user.Login = login;
    }
    return true;
}

bool UpdateBaza(DbSession &db, const TUserBridge &user)
{
    // The && keeps an unstored account from reaching the UPDATE.
    return user.PK_USER != -1 && updateEditedColumns(db, user);
}

bool DeleteSQL(DbSession &db, TUserBridge &user)
{
    // -1 in ACTIVE_TERMINAL marks the row deleted. ActiveConnect follows only after the write
    // counted.
    if (!updateOneColumn(db,
                         QStringLiteral("UPDATE USER_BRIDGE SET ACTIVE_TERMINAL = :VALUE\n"
                                        "WHERE PK_USER = :PK"),
                         -1, user.PK_USER))
        return false;
    user.ActiveConnect = -1;
    return true;
}

bool SaveGroup(DbSession &db, const TUserBridge &user)
{
    // The value comes from the account itself, so memory already matches and nothing is copied
    // back.
    return updateOneColumn(
        db,
        QStringLiteral("UPDATE USER_BRIDGE SET PK_GROUP_BRIDGE_DEALING = :VALUE\n"
                       "WHERE PK_USER = :PK"),
        user.PK_GROUP_BRIDGE_Dealing, user.PK_USER);
}

bool SaveColorGlobal(DbSession &db, TUserBridge &user, int color)
{
    if (!updateOneColumn(db,
                         QStringLiteral("UPDATE USER_BRIDGE SET COLOR_GRID = :VALUE\n"
                                        "WHERE PK_USER = :PK"),
                         color, user.PK_USER))
        return false;
    // Color_Grid changes only after a successful write.
    user.Color_Grid = color;
    return true;
}

bool SetScaling(DbSession &db, TUserBridge &user, double scaling)
{
    return setParam(db, user, QStringLiteral("scaling"), FloatText2(scaling));
}

bool SetDelayB(DbSession &db, TUserBridge &user, int delay)
{
    return setParam(db, user, QStringLiteral("delayB"), QString::number(delay));
}

bool SaveBook(DbSession &db, const TUserBridge &user, int book, bool resetDeltaType)
{
    // Without the reset, only AB_COPYER goes through updateOneColumn. With the reset, both columns
    // change in one statement, so they can never be stored apart.
    if (!resetDeltaType)
        return updateOneColumn(
            db, QStringLiteral("UPDATE USER_BRIDGE SET AB_COPYER = :VALUE\nWHERE PK_USER = :PK"),
            book, user.PK_USER);
    if (user.PK_USER == -1)
        return false;
    DbQuery update(db, QStringLiteral("UPDATE USER_BRIDGE SET TYPE_DELTA_GROUP = 0,"
                                      " AB_COPYER = :BOOK\nWHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":BOOK"), book);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
    return ExecUpdateOneRow(update);
}

bool SetParamValues(DbSession &db, TUserBridge &user,
                    const QList<std::pair<QString, QString>> &values)
{
    // An unstored account is refused here, before the merge reads anything.
    if (user.PK_USER == -1)
        return false;
    QStringList merged;
    if (!MergeParamText(
            db, paramUser(), user.PK_USER,
            [&](QStringList &params) {
                for (const auto &[name, text] : values)
                    SetParamValue(params, name, text);
            },
            &merged))
        return false;
    user.Listparam = merged;
    return true;
}

bool SetUserParamFromGroup(DbSession &db, const TUserBridge &user, int book)
{
    if (user.PK_USER == -1)
        return false;
    // The same `book` value is bound to both :BOOK and :DELTA. The dealing group comes from the
    // account.
    DbQuery update(db, QStringLiteral("UPDATE USER_BRIDGE SET AB_COPYER = :BOOK,"
                                      " TYPE_DELTA_GROUP = :DELTA,\n"
                                      " PK_GROUP_BRIDGE_DEALING = :GDEAL WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":BOOK"), book);
    update.bind(QStringLiteral(":DELTA"), book);
    update.bind(QStringLiteral(":GDEAL"), user.PK_GROUP_BRIDGE_Dealing);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
    return ExecUpdateOneRow(update);
}

bool GetInfoTradeReport(DbSession &db, const TUserBridge &user, std::int64_t from, std::int64_t to,
                        int minimum, int maximum, int steps, QVector<int> &buckets)
{
    // A trade is counted when its open is after `from`, its close lies strictly between `from` and
    // `to`, and its duration lies strictly between `minimum` and `maximum`. :FROM1 and :FROM2 are
    // both bound to `from`.
    DbQuery query(
        db,
        QStringLiteral("SELECT (TIME_CLOSE - TIME_OPEN) AS REZ FROM ORDERS_MT4\n"
                       "WHERE PK_SOURCE = :SOURCE AND PK_USER_BRIDGE = :USER AND ORDER_STATUS = 1"
                       " AND TIME_OPEN > :FROM1\n AND TIME_CLOSE - TIME_OPEN > :MIN"
                       " AND TIME_CLOSE - TIME_OPEN < :MAX\n"
                       " AND TIME_CLOSE < :TO AND TIME_CLOSE > :FROM2"));
    query.bind(QStringLiteral(":SOURCE"), user.PK_SOURCE);
    query.bind(QStringLiteral(":USER"), user.PK_USER);
    query.bind(QStringLiteral(":FROM1"), qint64(from));
    query.bind(QStringLiteral(":MIN"), minimum);
    query.bind(QStringLiteral(":MAX"), maximum);
    query.bind(QStringLiteral(":TO"), qint64(to));
    query.bind(QStringLiteral(":FROM2"), qint64(from));
    if (!OpenQuery(query))
        return false;
    QVector<int> durations;
    while (query.next())
        durations.append(query.fieldInt(QStringLiteral("REZ"), 0));
    // With no rows, or fewer than one step, false is returned and `buckets` is left untouched.
    if (durations.isEmpty() || steps < 1)
        return false;
    const auto [low, high] = std::minmax_element(durations.cbegin(), durations.cend());
    const int lowest = *low;
    const int highest = *high;
    // Equal extremes would divide by zero below, so this case returns false.
    if (lowest == highest)
        return false;
    // `buckets` is resized to steps + 1 and every count is set to zero.
    buckets.fill(0, steps + 1);
    for (const int d : durations) {
        // Durations of zero or less are skipped, though they still shaped `lowest` above.
        if (d <= 0)
            continue;
        // The index is truncated. With lowest 10, highest 110 and steps 5: d 60 gives 50*4/100 =
        // 2, and d 110 gives 4. So the highest duration lands at steps - 1.
        const qsizetype at =
            qsizetype(std::trunc(double(d - lowest) * (steps - 1) / double(highest - lowest)));
        // This guards against an index outside the vector; none is written out of range.
        if (at >= 0 && at < buckets.size())
            ++buckets[at];
    }
    return true;
}
