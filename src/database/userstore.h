#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <utility>

class DbSession;
class TUserBridge;

// The statements of an account (USER_BRIDGE). Each returns whether the database took the write;
// an update counts only when it reached the account's one row (another console may have removed
// it), and the account in memory follows only a write that succeeded. None of them tells the
// bridge: the account actions of the session send the notice after a successful write.

// New account (PK_USER -1): INSERT with its key returned, DataCreate now; the login is the next
// free one of the source, taken by the INSERT itself (a login shown before, from
// GetNewIdentUser, may have been taken by another console meanwhile and is replaced). The key
// and the stored login go through the source's lookups. A clash with another console's new
// account is retried once; a second one returns false. Stored account: name and the settings
// the account dialog edits, never the figures the bridge owns; the parameter lines that differ
// from `loadedParams` (the list as the dialog read it; empty: every line) are merged into the
// list the row holds now, so keys another console changed meanwhile keep their values. One
// transaction; the account takes the stored list.
bool SaveInfo(DbSession &db, TUserBridge &user, const QStringList &loadedParams = {});
// The columns the account dialog edits, without the parameter list; false for an unstored account.
bool UpdateBaza(DbSession &db, const TUserBridge &user);
// Marks the row deleted (ACTIVE_TERMINAL -1) and the account with it.
bool DeleteSQL(DbSession &db, TUserBridge &user);
// The account's dealing group (PK_GROUP_BRIDGE_Dealing).
bool SaveGroup(DbSession &db, const TUserBridge &user);
// The row colour shared by every console; the account takes it after the write.
bool SaveColorGlobal(DbSession &db, TUserBridge &user, int color);
// "scaling" and "delayB" of the parameter list, stored only when the text differs (true without
// a statement when it does not).
bool SetScaling(DbSession &db, TUserBridge &user, double scaling);
bool SetDelayB(DbSession &db, TUserBridge &user, int delay);
// The book switch of the accounts view: AB_COPYER := `book`, and with `resetDeltaType` also
// TYPE_DELTA_GROUP := 0 (an MT4 server account). The account in memory is left as it was.
bool SaveBook(DbSession &db, const TUserBridge &user, int book, bool resetDeltaType);
// Sets each name of `values` to its text on the parameter list the row holds now (other names
// as stored); the account takes the stored list after the write.
bool SetParamValues(DbSession &db, TUserBridge &user,
                    const QList<std::pair<QString, QString>> &values);
// Book and delta type (both `book`) with the account's dealing group, as a dealing group's
// template sets them. The account in memory is left as it was: the caller takes the values once
// the write succeeded.
bool SetUserParamFromGroup(DbSession &db, const TUserBridge &user, int book);

// Durations (close minus open, seconds) of the account's closed trades between `from` and `to`
// into `steps` + 1 buckets. False when the query failed or all durations are equal.
bool GetInfoTradeReport(DbSession &db, const TUserBridge &user, std::int64_t from, std::int64_t to,
                        int minimum, int maximum, int steps, QVector<int> &buckets);
