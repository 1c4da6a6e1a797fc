#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BridgeCommands;
class DbSession;

// A dealing group (GROUP_BRIDGE row): accounts of any source that the bridge operator deals
// alike. Accounts name it by PK_GROUP_BRIDGE_Dealing.
class TGroupBridge final
{
public:
    static constexpr int DefaultColor = 16777215; // white, as a Windows colour value

    int PK_GROUP = -1;
    QString name_group;
    QStringList ListParamGroup; // PARAM_GROUP_BRIDGE: "Color", "Default"
    int Color_group = DefaultColor;
    int PK_Shablon = 0; // the group's template; 0 or -1 for none

    template <FieldRow Row> static std::unique_ptr<TGroupBridge> CreateSQL(const Row &row);
    // Re-reads the row in place, so that pointers to the group stay valid.
    template <FieldRow Row> void UpdateSQL(const Row &row);

    // A new group stored with the name NewGroupName() gives for `names` (the loaded groups'
    // names) and the template `pkShablon` (-1: none). Its key comes back from the insert; none
    // when the insert failed (manager.log says why), so no unsaved group ever joins a list.
    static std::unique_ptr<TGroupBridge> CreateNull(DbSession &session, const QStringList &names,
                                                    int pkShablon);
    // The same, named after the groups of `loaded` (the list of dealing groups).
    static std::unique_ptr<TGroupBridge>
    CreateNull(DbSession &session, const std::vector<std::unique_ptr<TGroupBridge>> &loaded,
               int pkShablon);
    // "Group" followed by the smallest number from 1 up that is not a name in `names`.
    static QString NewGroupName(const QStringList &names);

    // The "Default" flag of the group. Written first; the group keeps the new value and the
    // bridge gets the group notice (code 10) only when the row was updated. False when not saved.
    bool SaveDefGroup(DbSession &session, BridgeCommands &commands, bool isDefault);
    bool GetDefault() const;
    // The group's template, then the group-template notice (code 5); same contract as above.
    bool SaveShablon(DbSession &session, BridgeCommands &commands, int pkShablon);

    // Stores name and settings as they are in memory (rename, colour), then the group notice
    // (code 10). False when the row was not updated; the caller tells the user.
    bool SaveGroup(DbSession &session, BridgeCommands &commands);
    // Marks the row deleted (ENABLE_GROUP 1); the caller then drops the group from its list.
    bool DeleteGroup(DbSession &session);

    // The colour of the list's "Color" line; white when missing or not a number.
    static int ColorFromParams(const QStringList &params);

private:
    void readRow(int pk, const QString &name, const QString &params, int pkShablon);
};

// Dealing groups not deleted (ENABLE_GROUP 0), by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TGroupBridge>>> LoadListGroupBridge(DbSession &session);
// One group after the bridge announced its change: none when the query failed, a null pointer
// when there is no such row.
std::optional<std::unique_ptr<TGroupBridge>> LoadGroupBridge(DbSession &session, int pkGroup);

template <FieldRow Row> std::unique_ptr<TGroupBridge> TGroupBridge::CreateSQL(const Row &row)
{
    auto group = std::make_unique<TGroupBridge>();
    group->UpdateSQL(row);
    return group;
}

template <FieldRow Row> void TGroupBridge::UpdateSQL(const Row &row)
{
    readRow(row.fieldInt(QStringLiteral("PK_GROUP_BRIDGE"), -1),
            row.fieldText(QStringLiteral("NAME_GROUP_BRIDGE")),
            row.fieldText(QStringLiteral("PARAM_GROUP_BRIDGE")),
            row.fieldInt(QStringLiteral("PK_SHABLON"), 0));
}
