#pragma once

#include "session/actionresult.h"

class BridgeCommands;
class DbSession;
class TGroupBridge;
class TShablonBridge;

// The manager's actions on dealing groups and templates. Each writes through the statements and,
// only after the write succeeded, sends its notice to the bridge; each answers whether the write
// happened and whether the bridge was told (NotSaved: nothing was sent, the caller tells the
// user).
namespace GroupActions {

// The group's "Default" flag, then the group notice (code 10).
ActionResult SaveDefGroup(DbSession &session, BridgeCommands &commands, TGroupBridge &group,
                          bool isDefault);
// The group's template, then the group-template notice (code 5).
ActionResult SaveShablon(DbSession &session, BridgeCommands &commands, TGroupBridge &group,
                         int pkShablon);
// Name and settings (rename, colour), then the group notice (code 10).
ActionResult SaveGroup(DbSession &session, BridgeCommands &commands, const TGroupBridge &group);

// A template inserted or updated, then the template notice (code 4).
ActionResult SaveShablon(DbSession &session, BridgeCommands &commands, TShablonBridge &shablon);
// The template deleted, then the template notice with the key negated. A template never stored
// has no row and the bridge never heard of it: nothing is run or sent and the answer is Saved.
ActionResult DeleteShablon(DbSession &session, BridgeCommands &commands,
                           const TShablonBridge &shablon);

} // namespace GroupActions
