#pragma once

#include "session/actionresult.h"

#include <QString>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TUserBridge;

// The manager's actions on an account. Each first asks `rights` (read at each call): the account
// edit right and the manager's sight of the account (see ActionRights::SeesAccount); a refused
// action writes and sends nothing and answers Refused or RefusedNotVisible. An allowed one writes
// through the account's statements and, only after the write succeeded, sends the update notice
// (code 24) to the bridge. `bridge` may be none (no link): the write still happens, and the
// answer says the bridge was not told.
namespace AccountActions {

// The account notice alone: code 24 (account changed) by default, 26 lifts a stop-out. Nothing
// is written: Saved when the link took it, NotSaved without a link or when the link is down.
ActionResult SendUpdateUser(const ManagerRights &rights, BridgeCommands *bridge,
                            const TUserBridge &user, int code = 24);

ActionResult SaveInfo(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                      TUserBridge &user);
ActionResult UpdateBaza(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user);
ActionResult DeleteSQL(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user);
ActionResult SaveGroup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user);
// The grid colour is the one account item a manager without the edit right keeps: it needs only
// the sight of the account.
ActionResult SaveColorGlobal(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int color);
// Nothing is written or sent when the held value already is `delay` (Saved).
ActionResult SetDelayB(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user, int delay);
// The dealing group's template drives the book: the columns are written with `groupRegim` as
// book and delta type, then the account takes them in memory, then the A/B change goes with
// `deltaRegim` as start type, followed by the update notice. NotSaved, with nothing changed or
// sent, for an unstored account or a failed write. The caller checks the template's SetRegim.
ActionResult SetUserParamFromGroup(const ManagerRights &rights, DbSession &db,
                                   BridgeCommands *bridge, TUserBridge &user, int groupRegim,
                                   int deltaRegim);
// The deposit dialog's change (ChangeDeposite of the statements), then the update notice.
ActionResult ChangeDeposite(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            TUserBridge &user, double change, const QString &comment);

} // namespace AccountActions
