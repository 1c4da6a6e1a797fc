#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class DbSession;
class SourceList;
class TOrderMainNew;
class TSource;
class TUserBridge;
struct FlagSettings;

// The reads of the start-up load, each into the domain model. Rows come in key order, so that
// "first in list order" answers are the same on every database; each result is read once,
// forward only, however many rows the bridge adds meanwhile. A failed read leaves its part of the
// model empty (manager.log says why) and the load goes on.

// Adds a loaded source to the console's list (log sink, inbound index) and returns it.
using AddSourceFn = std::function<TSource *(std::unique_ptr<TSource>)>;

// "SELECT * FROM BRIDGE_SOURCE WHERE BLOCK_SOURCE = 0": every row a source with its enabled
// copier rules and, for a client source, its MT4 groups; a client source with "Aggregator" on is
// followed by an aggregator pseudo-source. The last aggregator created bundles every clearing
// source. Returns the number of sources added, -1 when the read failed.
int LoadSources(DbSession &db, const AddSourceFn &add);

// Accounts (ACTIVE_TERMINAL >= 0) of loaded sources; rows of other sources are skipped. Returns
// the number added, -1 when the read failed.
int LoadAccounts(DbSession &db, const SourceList &sources);

// A source without accounts gets one empty account.
void AddEmptyAccounts(const SourceList &sources);

// LAST_PRICE rows (TYPE_TRADE >= 0) of loaded sources become symbols; a second row of a name
// (letter case ignored) on one source is ignored. Returns the number added, -1 on failure.
int LoadLastPrices(DbSession &db, const SourceList &sources);

// Open orders (ORDER_STATUS 0, PRICE_OPEN > 0, VALUE_ORDER > 0) of loaded sources and accounts.
// A loaded order keeps the profit stored with it until its symbol has a price. `progress` gets
// the number of rows read every 2000 rows and returns false to stop reading (the orders read so
// far stay). Returns the number of orders added, -1 on failure.
int LoadOpenOrders(DbSession &db, const SourceList &sources,
                   const std::function<bool(int)> &progress = {});

// "Today" of the history windows: the local date at 00:00 as Unix seconds, no time-zone shift.
std::int64_t TodayUnix(const QDate &today = QDate::currentDate());

// Makes every account's closed orders cover the last `days` days, reading only the days not yet
// loaded (`countDayHist`, which becomes `days`); nothing when `days` is not more than it. Each
// account holds a ticket's closed order once; `added` hears each order as its account takes it.
// Returns the number added, -1 on failure.
int RestoreHistList(DbSession &db, const SourceList &sources, int days, int &countDayHist,
                    std::int64_t today,
                    const std::function<void(TOrderMainNew *)> &added = {});

// Makes one account's closed orders cover the last `days` days before `today` (-1: its whole
// history), reading only that account's rows; closed orders it holds already are kept, each
// ticket once. `added` hears each order as the account takes it. Returns the number added, -1
// on failure.
int RestoreHistListUser(DbSession &db, const SourceList &sources, TUserBridge &user, int days,
                        std::int64_t today,
                        const std::function<void(TOrderMainNew *)> &added = {});

// The scalper counts and flag of every account of every MT4 server source from the closed
// trades of the last `forLastDays` days before `today`. False when a read failed (the accounts
// a read did not reach keep their counts).
bool InitScalper(DbSession &db, const SourceList &sources, const FlagSettings &settings,
                 int forLastDays, std::int64_t today);
