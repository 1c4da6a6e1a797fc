/*
 * Writes and reads GROUP_MT4 rows of an MT4 server's groups. Both writers go through
 * MergeParamText on the one column that paramGroupUser names: a callback edits the lines the row
 * holds now, and only after the merge succeeds does the TGroupServer take the stored lines, so a
 * failed write leaves the group as it was. The loaders open a bound SELECT and build each group
 * with TGroupServer::CreateSQL.
 */
#include "database/groupserverstore.h"

#include "database/dbquery.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/copiermapping.h"
#include "model/groupserver.h"

namespace {

// PARAM_GROUP_USER of GROUP_MT4, found by PK_GROUP_MT4: the column both writers merge into.
const ParamColumn paramGroupUser{QLatin1String("GROUP_MT4"), QLatin1String("PARAM_GROUP_USER"),
                                 QLatin1String("PK_GROUP_MT4")};

} // namespace

bool Save_PARAM_GROUP_USER(DbSession &session, TGroupServer &group, const QStringList &edits)
{
    QStringList merged;
    if (!MergeParamText(
            session, paramGroupUser, group.PK_GROUP_MT4,
            [&](QStringList &params) {
                for (const QString &line : edits) {
                    // Only the first "=" splits, so "a=b=c" sets key "a" to "b=c".
                    const qsizetype equals = line.indexOf(u'=');
                    // A line without "=" or starting with "=" (index 0) is skipped, so no empty
                    // key is ever set.
                    if (equals > 0)
                        SetParamValue(params, line.left(equals), line.mid(equals + 1));
                }
            },
            &merged))
        return false;
    group.ListParamGroupUser = merged;
    // getShow is taken from the stored lines, not from edits: it is true only when key_show reads
    // exactly "on", and a missing key gives false.
    group.getShow = GetParamValue(merged, QStringLiteral("key_show")) == QLatin1String("on");
    return true;
}

bool SaveSymbolMapping(DbSession &session, TGroupServer &group, int pkSlaveSource,
                       const QString &slaveGroup, const std::vector<SymbolPair> &pairs)
{
    QStringList merged;
    if (!MergeParamText(
            session, paramGroupUser, group.PK_GROUP_MT4,
            [&](QStringList &params) {
                // The callback runs on the row's current lines, so mapping lines that another
                // console wrote for other slave pairs are kept.
                params = ReplaceMappingLines(params, pkSlaveSource, slaveGroup, pairs);
            },
            &merged))
        return false;
    group.ListParamGroupUser = merged;
    return true;
}

std::optional<std::vector<std::unique_ptr<TGroupServer>>> LoadListGroupServer(DbSession &session,
                                                                              int pkSource)
{
    DbQuery query(session, QStringLiteral("SELECT * FROM GROUP_MT4 WHERE PK_SOURCE = :PK_SOURCE "
                                          "ORDER BY PK_GROUP_MT4"));
    query.bind(QStringLiteral(":PK_SOURCE"), pkSource);
    if (!OpenQuery(query))
        return std::nullopt;
    std::vector<std::unique_ptr<TGroupServer>> groups;
    // One group per row, in PK_GROUP_MT4 order.
    while (query.next())
        groups.push_back(TGroupServer::CreateSQL(query));
    return groups;
}

std::optional<std::unique_ptr<TGroupServer>> LoadGroupServer(DbSession &session, int pkGroup)
{
    DbQuery query(session, QStringLiteral("SELECT * FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK"));
    query.bind(QStringLiteral(":PK"), pkGroup);
    if (!OpenQuery(query))
        return std::nullopt;
    // A query that opens but finds no row gives an engaged optional holding a null pointer, which
    // callers test apart from nullopt.
    if (!query.next())
        return std::unique_ptr<TGroupServer>();
    return TGroupServer::CreateSQL(query);
}
