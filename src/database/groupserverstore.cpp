#include "database/groupserverstore.h"

#include "database/dbquery.h"
#include "foundation/paramlist.h"
#include "model/groupserver.h"

bool Save_PARAM_GROUP_USER(DbSession &session, TGroupServer &group)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_MT4 SET PARAM_GROUP_USER = "
                                           ":P_PARAM_GROUP_USER WHERE PK_GROUP_MT4 = :PK"));
    update.bind(QStringLiteral(":P_PARAM_GROUP_USER"), ParamListToText(group.ListParamGroupUser));
    update.bind(QStringLiteral(":PK"), group.PK_GROUP_MT4);
    group.getShow =
        GetParamValue(group.ListParamGroupUser, QStringLiteral("key_show")) == QLatin1String("on");
    return ExecQuery(update) && update.numRowsAffected() > 0;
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
    if (!query.next())
        return std::unique_ptr<TGroupServer>();
    return TGroupServer::CreateSQL(query);
}
