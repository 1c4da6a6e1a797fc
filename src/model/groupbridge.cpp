#include "model/groupbridge.h"

#include "database/dbquery.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"

#include <QSet>

namespace {

const QString kColor = QStringLiteral("Color");
const QString kDefault = QStringLiteral("Default");

// An update counts as saved only when it reached the row: a group deleted meanwhile by another
// console must not look saved.
bool execUpdate(DbQuery &query)
{
    return ExecQuery(query) && query.numRowsAffected() > 0;
}

} // namespace

void TGroupBridge::readRow(int pk, const QString &name, const QString &params, int pkShablon)
{
    PK_GROUP = pk;
    name_group = name;
    ParamTextToList(params, ListParamGroup);
    Color_group = ColorFromParams(ListParamGroup);
    PK_Shablon = pkShablon;
}

int TGroupBridge::ColorFromParams(const QStringList &params)
{
    return GetParamIntDef(params, kColor, DefaultColor);
}

QString TGroupBridge::NewGroupName(const QStringList &names)
{
    const QSet<QString> taken(names.cbegin(), names.cend());
    for (int number = 1;; ++number) {
        const QString name = QStringLiteral("Group") + QString::number(number);
        if (!taken.contains(name))
            return name;
    }
}

std::unique_ptr<TGroupBridge> TGroupBridge::CreateNull(DbSession &session, const QStringList &names,
                                                       int pkShablon)
{
    const QString name = NewGroupName(names);
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE,ENABLE_GROUP,"
                                  "PK_SHABLON) VALUES (:NAME_GROUP_BRIDGE,0,:PK_SHABLON)"));
    insert.bind(QStringLiteral(":NAME_GROUP_BRIDGE"), name);
    insert.bind(QStringLiteral(":PK_SHABLON"), pkShablon);
    const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_GROUP_BRIDGE"));
    if (key < 0)
        return nullptr;
    auto group = std::make_unique<TGroupBridge>();
    group->PK_GROUP = key;
    group->name_group = name;
    group->PK_Shablon = pkShablon;
    group->Color_group = DefaultColor;
    return group;
}

std::unique_ptr<TGroupBridge>
TGroupBridge::CreateNull(DbSession &session,
                         const std::vector<std::unique_ptr<TGroupBridge>> &loaded, int pkShablon)
{
    QStringList names;
    names.reserve(qsizetype(loaded.size()));
    for (const auto &group : loaded)
        names.append(group->name_group);
    return CreateNull(session, names, pkShablon);
}

bool TGroupBridge::GetDefault() const
{
    return GetParamOnOff(ListParamGroup, kDefault, false);
}

bool TGroupBridge::SaveDefGroup(DbSession &session, BridgeCommands &commands, bool isDefault)
{
    QStringList params = ListParamGroup;
    SetParamOnOff(params, kDefault, isDefault);
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET PARAM_GROUP_BRIDGE = "
                                           ":PARAM_GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":PARAM_GROUP_BRIDGE"), ParamListToText(params));
    update.bind(QStringLiteral(":PK"), PK_GROUP);
    if (!execUpdate(update))
        return false;
    ListParamGroup = params;
    commands.SendGroupChanged(PK_GROUP);
    return true;
}

bool TGroupBridge::SaveShablon(DbSession &session, BridgeCommands &commands, int pkShablon)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET PK_SHABLON = :PK_SHABLON "
                                           "WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":PK_SHABLON"), pkShablon);
    update.bind(QStringLiteral(":PK"), PK_GROUP);
    if (!execUpdate(update))
        return false;
    PK_Shablon = pkShablon;
    commands.SendGroupShablon(PK_Shablon, PK_GROUP);
    return true;
}

bool TGroupBridge::SaveGroup(DbSession &session, BridgeCommands &commands)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET NAME_GROUP_BRIDGE = "
                                           ":NAME_GROUP_BRIDGE, PARAM_GROUP_BRIDGE = "
                                           ":PARAM_GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":NAME_GROUP_BRIDGE"), name_group);
    update.bind(QStringLiteral(":PARAM_GROUP_BRIDGE"), ParamListToText(ListParamGroup));
    update.bind(QStringLiteral(":PK"), PK_GROUP);
    if (!execUpdate(update))
        return false;
    commands.SendGroupChanged(PK_GROUP);
    return true;
}

bool TGroupBridge::DeleteGroup(DbSession &session)
{
    DbQuery update(session, QStringLiteral("UPDATE GROUP_BRIDGE SET ENABLE_GROUP = 1 "
                                           "WHERE PK_GROUP_BRIDGE = :PK"));
    update.bind(QStringLiteral(":PK"), PK_GROUP);
    return execUpdate(update);
}

std::optional<std::vector<std::unique_ptr<TGroupBridge>>> LoadListGroupBridge(DbSession &session)
{
    DbQuery query(session, QStringLiteral("SELECT * FROM GROUP_BRIDGE WHERE ENABLE_GROUP = 0 "
                                          "ORDER BY PK_GROUP_BRIDGE"));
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
    if (!query.next())
        return std::unique_ptr<TGroupBridge>();
    return TGroupBridge::CreateSQL(query);
}
