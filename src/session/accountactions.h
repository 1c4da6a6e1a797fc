#pragma once

#include <QString>

class BridgeCommands;
class DbSession;
class TUserBridge;

// The manager's actions on an account. Each writes through the account's statements and, only
// after the write succeeded, sends the update notice (code 24) to the bridge. `bridge` may be
// none (no link): the write still happens. Each returns whether the database took the write.
namespace AccountActions {

// The account notice: code 24 (account changed) by default, 26 lifts a stop-out. False without
// a link or when the link is down.
bool SendUpdateUser(BridgeCommands *bridge, const TUserBridge &user, int code = 24);

bool SaveInfo(DbSession &db, BridgeCommands *bridge, TUserBridge &user);
bool UpdateBaza(DbSession &db, BridgeCommands *bridge, TUserBridge &user);
bool DeleteSQL(DbSession &db, BridgeCommands *bridge, TUserBridge &user);
bool SaveGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user);
bool SaveColorGlobal(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int color);
// Nothing is sent when the stored value already was `delay`.
bool SetDelayB(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int delay);
// The dealing group's template drives the book: `groupRegim` becomes the book and the A/B change
// goes with `deltaRegim` as start type, before the columns are written; the update notice follows
// the write. False, with nothing changed or sent, for an unstored account. The caller checks the
// template's SetRegim.
bool SetUserParamFromGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int groupRegim,
                           int deltaRegim);
// The deposit dialog's change (ChangeDeposite of the statements), then the update notice.
bool ChangeDeposite(DbSession &db, BridgeCommands *bridge, TUserBridge &user, double change,
                    const QString &comment);

} // namespace AccountActions
