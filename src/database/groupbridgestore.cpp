/*
 * Creates, loads and edits GROUP_BRIDGE rows, and copies each successful write into the
 * TGroupBridge in memory. Settings such as Default and Color live in PARAM_GROUP_BRIDGE and are
 * changed through MergeParamText with the column description from paramGroup(); plain columns are
 * updated directly through ExecUpdateOneRow. Deleting sets ENABLE_GROUP to 1 instead of removing
 * the row, and the list loader reads only rows with ENABLE_GROUP 0, ordered by key.
 */
#include "database/groupbridgestore.h"

#include "database/dbquery.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/groupbridge.h"

namespace {

const ParamColumn &paramGroup()
{
    // Built once on first use and shared by every settings write in this file.
    static const ParamColumn column{QLatin1String("GROUP_BRIDGE"),
                                    QLatin1String("PARAM_GROUP_BRIDGE"),
                                    QLatin1String("PK_GROUP_BRIDGE")};
    return column;
}

} // namespace

std::unique_ptr<TGroupBridge> CreateNullGroupBridge(DbSession &session, const QStringList &names,
                                                    int pkShablon)
{
    // The new group's name is derived from the names passed in.
    const QString name = TGroupBridge::NewGroupName(names);
    // The row starts with ENABLE_GROUP 0, so the list loader finds it.
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE,ENABLE_GROUP,"
                                  "PK_SHABLON) VALUES (:NAME_GROUP_BRIDGE,0,:PK_SHABLON)"));
    insert.bind(QStringLiteral(":NAME_GROUP_BRIDGE"), name);
    insert.bind(QStringLiteral(":PK_SHABLON"), pkShablon);
    // Without a key no object is made and nullptr is returned.
    const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_GROUP_BRIDGE"));
    if (key < 0)
        return nullptr;
    auto group = std::make_unique<TGroupBridge>();
    group->PK_GROUP = key;
    group->name_group = name;
    group->PK_Shablon = pkShablon;
    // Only key, name, template and default colour are set; every other field keeps TGroupBridge's
    // own initial value.
    group->Color_group = TGroupBridge::DefaultColor;
    return group;
}

std::unique_ptr<TGroupBridge>
CreateNullGroupBridge(DbSession &session, const std::vector<std::unique_ptr<TGroupBridge>> &loaded,
                      int pkShablon)
{
    // Collects the names of the loaded groups and delegates to the overload above.
    QStringList names;
    names.reserve(qsizetype(loaded.size()));
    for (const auto &group : loaded)
        names.append(group->name_group);
    return CreateNullGroupBridge(session, names, pkShablon);
}

bool SaveDefGroup(DbSession &session, TGroupBridge &group, bool isDefault)
{
    QStringList merged;
    // MergeParamText applies the lambda to the row's settings lines and returns the result through
    // merged; on failure the group keeps its old ListParamGroup.
    if (!MergeParamText(
            session, paramGroup(), group.PK_GROUP,
            [&](QStringList &params) {
                SetParamOnOff(params, QStringLiteral("Default"), isDefault);
            },
            &merged))
        return false;
    group.ListParamGroup = merged;
    return true;
}

bool SaveShablon(DbSession &session, TGroupBridge &group, int pkShablon)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET PK_SHABLON = :PK_SHABLON "
                                           "WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":PK_SHABLON"), pkShablon);
    update.bind(QStringLiteral(":PK"), group.PK_GROUP);
    // The template in memory changes only when the update reached the row.
    if (!ExecUpdateOneRow(update))
        return false;
    group.PK_Shablon = pkShablon;
    return true;
}

bool RenameGroup(DbSession &session, TGroupBridge &group, const QString &name)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET NAME_GROUP_BRIDGE = "
                                           ":NAME_GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":NAME_GROUP_BRIDGE"), name);
    update.bind(QStringLiteral(":PK"), group.PK_GROUP);
    if (!ExecUpdateOneRow(update))
        return false;
    group.name_group = name;
    return true;
}

bool SaveGroupColor(DbSession &session, TGroupBridge &group, int color)
{
    QStringList merged;
    if (!MergeParamText(
            session, paramGroup(), group.PK_GROUP,
            [&](QStringList &params) { SetParamInt(params, QStringLiteral("Color"), color); },
            &merged))
        return false;
    // Both the settings lines and the cached colour follow what was written.
    group.ListParamGroup = merged;
    group.Color_group = color;
    return true;
}

bool DeleteGroup(DbSession &session, const TGroupBridge &group)
{
    // A soft delete; the group in memory is left as it is.
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET ENABLE_GROUP = 1 "
                                           "WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":PK"), group.PK_GROUP);
    return ExecUpdateOneRow(update);
}

std::optional<std::vector<std::unique_ptr<TGroupBridge>>> LoadListGroupBridge(DbSession &session)
{
    DbQuery query(session, QStringLiteral("SELECT * FROM GROUP_BRIDGE WHERE ENABLE_GROUP = 0 "
                                          "ORDER BY PK_GROUP_BRIDGE"));
    // nullopt means the read failed, unlike an empty vector, which means no live groups.
    if (!OpenQuery(query))
        return std::nullopt;
    std::vector<std::unique_ptr<TGroupBridge>> groups;
    while (query.next())
        groups.push_back(TGroupBridge::CreateSQL(query));
    return groups;
}

std::optional<std::unique_ptr<TGroupBridge>> LoadGroupBridge(DbSession &session, int pkGroup)
{
    DbQuery query(session,
                  QStringLiteral("SELECT * FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK"));
    query.bind(QStringLiteral(":PK"), pkGroup);
    if (!OpenQuery(query))
        return std::nullopt;
    // Three outcomes: nullopt when the read failed, an empty pointer when no row has this key,
    // otherwise the group. ENABLE_GROUP is not filtered, so a deleted group still loads here.
    if (!query.next())
        return std::unique_ptr<TGroupBridge>();
    return TGroupBridge::CreateSQL(query);
}
