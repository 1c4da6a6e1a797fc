#pragma once

class DbSession;
class TUserBridge;

// The Groups tab's statement of an account: its dealing group. It counts as stored only when it
// reached the row, so an account deleted meanwhile by another console never looks moved. It
// does not tell the bridge: the dealing actions of the session send code 6 after it succeeded.
bool SaveDealingGroup(DbSession &db, const TUserBridge &user, int pkGroup);
