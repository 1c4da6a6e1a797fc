#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class DbSession;
class TGroupBridge;

// The statements of dealing groups (GROUP_BRIDGE). An update counts as saved only when it reached
// the row, so a group deleted meanwhile by another console never looks saved. None of them tells
// the bridge: the group actions of the session send the notice after a successful write.

// A new group stored with the name TGroupBridge::NewGroupName gives for `names` (the loaded
// groups' names) and the template `pkShablon` (-1: none). Its key comes back from the insert;
// none when the insert failed (manager.log says why), so no unsaved group ever joins a list.
std::unique_ptr<TGroupBridge> CreateNullGroupBridge(DbSession &session, const QStringList &names,
                                                    int pkShablon);
// The same, named after the groups of `loaded` (the list of dealing groups).
std::unique_ptr<TGroupBridge>
CreateNullGroupBridge(DbSession &session, const std::vector<std::unique_ptr<TGroupBridge>> &loaded,
                      int pkShablon);

// The "Default" flag of the group; the group keeps the new value only when the row was updated.
bool SaveDefGroup(DbSession &session, TGroupBridge &group, bool isDefault);
// The group's template; the group takes the key only when the row was updated.
bool SaveShablon(DbSession &session, TGroupBridge &group, int pkShablon);
// The group's name alone; the group takes it only when the row was updated.
bool RenameGroup(DbSession &session, TGroupBridge &group, const QString &name);
// The "Color" key merged into the settings the row holds now (other keys as stored); the group
// takes the stored settings and the colour only when the row was updated.
bool SaveGroupColor(DbSession &session, TGroupBridge &group, int color);
// Marks the row deleted (ENABLE_GROUP 1); the caller then drops the group from its list.
bool DeleteGroup(DbSession &session, const TGroupBridge &group);

// Dealing groups not deleted (ENABLE_GROUP 0), by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TGroupBridge>>> LoadListGroupBridge(DbSession &session);
// One group after the bridge announced its change: none when the query failed, a null pointer
// when there is no such row.
std::optional<std::unique_ptr<TGroupBridge>> LoadGroupBridge(DbSession &session, int pkGroup);
