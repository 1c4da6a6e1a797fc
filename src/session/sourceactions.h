#pragma once

#include "model/symbol.h"
#include "session/actionresult.h"

#include <QLatin1String>

class DbSession;
class ManagerRights;
class TSource;

// The manager's actions on a source and its symbols. Each asks `rights` where it runs; a refused
// action writes nothing and answers Refused.
namespace SourceActions {

inline constexpr QLatin1String EditSource("Source");       // "EditSource"
inline constexpr QLatin1String EditLastPrice("LastPrice"); // "EditLastPrice"

// Which of the feed-delay keys a save writes: those whose value differs from the stored text
// (a clamped value that differs from what is stored is written back); a key that is missing
// and keeps its default stays missing. The list's other keys never change.
QStringList FeedAlarmKeysToWrite(const QStringList &stored, const SymbolAlarm &alarm);

// The feed-delay settings of a symbol ("Feed delay alert settings"): the keys that differ are
// merged into the list the row holds now (SaveParamAlert), and only after a successful write of
// the symbol's row does the symbol take the stored list. Saved also when nothing differed (nothing
// is written then). NotSaved without a database or when the write failed.
ActionResult SaveFeedAlarm(const ManagerRights &rights, DbSession *db, TSymbolSource &symbol,
                           const SymbolAlarm &alarm);

// The closed orders (ORDER_STATUS 1) of the source that ClearHistoryOrders would delete; -1
// when the count failed.
int CountHistoryOrders(DbSession &db, const TSource &source);
// Deletes the source's closed orders from ORDERS_MT4; open orders are the bridge's and stay.
// `deleted` gets the number of rows removed. Needs "EditSource".
ActionResult ClearHistoryOrders(const ManagerRights &rights, DbSession *db, const TSource &source,
                                int *deleted = nullptr);

} // namespace SourceActions
