#pragma once

#include "session/actionresult.h"

#include <QList>
#include <QString>

#include <utility>

class BridgeCommands;
class DbSession;
class ManagerRights;
class SourceList;
class TShablonBridge;
class TUserBridge;

// The thresholds of the scalper and equity flags as the special settings show them (local
// settings; the equity ratio reads 25 here where the flag's own computation reads 30).
struct SpecialSettingsValues
{
    int timeOrderScalper = 10;    // seconds, 1..999
    int ratioOrderScalper = 30;   // percent, 0..100
    int forLastDayScalper = 10;   // days, 1..999
    int countOrdersScalper = 200; // 0..100000
    int ratioEqDep = 25;          // percent, 0..100
    static SpecialSettingsValues FromLocalSettings();
    bool scalperDiffers(const SpecialSettingsValues &other) const;
    friend bool operator==(const SpecialSettingsValues &, const SpecialSettingsValues &) = default;
};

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

// `loadedParams`: the parameter list as the account dialog read it (see ::SaveInfo).
ActionResult SaveInfo(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                      TUserBridge &user, const QStringList &loadedParams = {});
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
// The deposit dialog's change (ChangeDeposite of the statements), then the update notice. A
// change of 0 writes nothing (NotSaved); a withdrawal the stored deposit no longer covers (another
// console withdrew meanwhile) writes nothing and answers InsufficientDeposit.
ActionResult ChangeDeposite(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            TUserBridge &user, double change, const QString &comment);

// The account's book switched between A and B (on a QOR_FIX source: blocked and free): the row
// is written first (an MT4 server account also gets delta type 0), then the account takes the
// new book, then the A/B change (code 1) goes with `startType`. NotSaved, with nothing changed
// or sent, when the write failed.
ActionResult SwitchBook(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user, int startType);
// The account's dealing group (-1 for none) stored, then the update notice; after that, when
// `shablon` (the group's template) has SetRegim on and the account is not on its book already,
// its book settings as SetUserParamFromGroup.
// The account keeps its group in memory only after a successful write.
ActionResult SetDealingGroup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int pkGroup, const TShablonBridge *shablon);
// The copy settings dialog: "delayB" and "scaling" stored where they differ from the
// account's values (GetDelayB, Getscaling), then the A/B change with start type -1. Nothing
// changed: nothing is written or sent (Saved).
ActionResult SetCopySettings(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int delay, double scaling);
// The row colour kept in this computer's settings only: nothing is sent. Needs the sight of
// the account.
ActionResult SaveColorLocal(const ManagerRights &rights, TUserBridge &user, int color);
// The account marked deleted (DeleteSQL with its notice), then taken out of its source's list
// and freed (announced first): `user` is gone when the answer is saved.
ActionResult DeleteUser(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user);
// The clearing parameters of an account: the names of `values` set on its parameter list, then
// code 9 with the key of `pkPanelSource` (the source the clearing settings show).
ActionResult UpdateUserParam(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             int pkPanelSource, TUserBridge &user,
                             const QList<std::pair<QString, QString>> &values);
// Lifts a stop-out (code 26): for an account in margin state 2 only, else NotSaved.
ActionResult UnblockStopOut(const ManagerRights &rights, BridgeCommands *bridge,
                            const TUserBridge &user);
// The special settings stored (the Accounts page right "ShowAccount" is needed); then the
// scalper flags are recomputed from the database when a scalper value changed (`db` none: not
// recomputed) and the equity flags when the ratio changed. Saved also when nothing changed;
// NotSaved, with no flag recomputed, when the settings store does not read back what was written.
ActionResult SaveSpecialSettings(const ManagerRights &rights, DbSession *db, SourceList &sources,
                                 const SpecialSettingsValues &values);

} // namespace AccountActions
