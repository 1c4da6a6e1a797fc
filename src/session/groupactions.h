#pragma once

#include "session/actionresult.h"

#include <QStringList>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TGroupBridge;
class TGroupServer;
class TShablonBridge;

// The manager's actions on dealing groups, MT4 groups and templates. Each first asks `rights`
// (read at each call): a refused action writes and sends nothing and answers Refused. An
// allowed one writes through the statements and, only after the write succeeded, sends its
// notice to the bridge; each answers whether the write happened and whether the bridge was told
// (NotSaved: nothing was sent, the caller tells the user).
namespace GroupActions {

// Dealing groups, with the edit right "GroupBridge".
// The group's "Default" flag, then the group notice (code 10).
ActionResult SaveDefGroup(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                          TGroupBridge &group, bool isDefault);
// The group's template, then the group-template notice (code 5).
ActionResult SaveShablon(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TGroupBridge &group, int pkShablon);
// The group's name (RenameGroup), then the group notice (code 10).
ActionResult RenameGroup(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TGroupBridge &group, const QString &name);
// The group's colour (SaveGroupColor: its key merged into the stored settings), then the group
// notice (code 10).
ActionResult SaveGroupColor(const ManagerRights &rights, DbSession &session,
                            BridgeCommands &commands, TGroupBridge &group, int color);

// An MT4 group's console settings (Save_PARAM_GROUP_USER: `edits` are "name=value" lines set on
// the stored text), with the edit right "GroupMT4" and the manager's sight of the group
// (TGroupServer::GetUseForManager). The bridge is not told of these settings: Saved or NotSaved.
ActionResult SaveGroupMT4(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                          const QStringList &edits);

// Templates, with the edit right "Shablon".
// A template inserted or updated, then the template notice (code 4).
ActionResult SaveShablon(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TShablonBridge &shablon);
// The template deleted, then the template notice with the key negated. A template never stored
// has no row and the bridge never heard of it: nothing is run or sent and the answer is Saved.
ActionResult DeleteShablon(const ManagerRights &rights, DbSession &session,
                           BridgeCommands &commands, const TShablonBridge &shablon);

} // namespace GroupActions
