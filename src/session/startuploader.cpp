/*
 * Fills the source, account, symbol and order model from the database at start-up and restores
 * closed-order history on demand. Each row reader opens one statement and walks it through
 * loadRowsOfSources, which drops rows whose PK_SOURCE is not a loaded, non-aggregator source and
 * counts what the per-row callback reports as added. LoadSources has to run before the others,
 * since they look sources up in the list it builds, and accounts have to be in place before
 * orders, which are attached to them by PK_USER_BRIDGE. TodayUnix gives the anchor the history and
 * scalper readers count days back from.
 */
#include "session/startuploader.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/groupserverstore.h"
#include "database/rulestore.h"
#include "foundation/paramlist.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

// Seconds in one day, the step used to turn day counts into TIME_CLOSE bounds.
constexpr std::int64_t SecondsPerDay = 86400;
constexpr int ProgressEveryRows = 2000;

// The source a row names, never the aggregator pseudo-source (its key 0 is no stored source).
TSource *loadedSource(const SourceList &sources, int pkSource)
{
    TSource *source = sources.GetSourcePK(pkSource);
    return source && !source->IsAggregator() ? source : nullptr;
}

// Reads every row of an opened statement that names a loaded source (PK_SOURCE) and hands it to
// `take`, which tells whether it added something. The number added, -1 when the read failed.
// Reading ends early once `*stop` is set.
template <class Take>
int loadRowsOfSources(DbQuery &query, const SourceList &sources, Take take,
                      const bool *stop = nullptr)
{
    // -1 here tells a failed open apart from a read that added 0 rows.
    if (!OpenQuery(query))
        return -1;
    static const QString pkSourceColumn = QStringLiteral("PK_SOURCE");
    int added = 0;
    // The stop flag is checked before each next(), so a stop set by the callback on a row ends the
    // read after that row has been taken and counted.
    while (!(stop && *stop) && query.next()) {
        TSource *source = loadedSource(sources, query.fieldInt(pkSourceColumn, 0));
        if (source && take(*source))
            ++added;
    }
    return added;
}

bool hasPrice(const TOrderMainNew &order)
{
    const TSymbolSource *symbol = order.SymbolSource;
    return symbol && symbol->HasPrice();
}

} // namespace

int LoadSources(DbSession &db, const AddSourceFn &add)
{
    DbQuery query(db, QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE BLOCK_SOURCE = 0 "
                                     "ORDER BY PK_SOURCE"));
    if (!OpenQuery(query))
        return -1;
    // All rows are read and the statement closed before add and the per-source rule and group
    // reads run, so those reads open their statements with this one no longer open.
    std::vector<std::unique_ptr<TSource>> rows;
    while (query.next())
        rows.push_back(TSource::CreateSQL(query));
    query.close();

    int added = 0;
    TSource *aggregator = nullptr;
    for (auto &row : rows) {
        TSource *source = add(std::move(row));
        // The count includes sources whose later rules or group reads fail.
        ++added;
        if (auto rules = LoadListRules(db, source->PK_SOURCE))
            source->SetRules(std::move(*rules));
        // A clearing source gets its rules but no groups and no aggregator.
        if (source->GetClearing())
            continue;
        const bool withAggregator =
            GetParamValue(source->ListParamSource, QStringLiteral("Aggregator")) ==
            QLatin1String("on");
        if (auto groups = LoadListGroupServer(db, source->PK_SOURCE))
            source->ListGroupMT4().assign(std::move(*groups));
        if (withAggregator) {
            // Each client source with Aggregator on adds another pseudo-source; only the last one,
            // kept in aggregator, gets the clearing sources below.
            aggregator = add(TSource::CreateAgg());
            ++added;
        }
    }
    if (aggregator) {
        // Walks the list the aggregator belongs to, so it sees every source added so far, and
        // appends the clearing ones.
        for (const auto &source : aggregator->List()->Sources()) {
            if (source->GetClearing())
                aggregator->ListAgregator.append(source.get());
        }
    }
    return added;
}

int LoadAccounts(DbSession &db, const SourceList &sources)
{
    DbQuery query(db, QStringLiteral("SELECT * FROM USER_BRIDGE WHERE ACTIVE_TERMINAL >= 0 "
                                     "ORDER BY PK_USER"));
    return loadRowsOfSources(query, sources, [&query](TSource &source) {
        // Every account row counts as added; its MT4 group key is synchronised right after it
        // joins the source.
        source.AddUser(TUserBridge::CreateSQL(query, &source))->Synh_PK_GROUP_MT4();
        return true;
    });
}

void AddEmptyAccounts(const SourceList &sources)
{
    for (const auto &source : sources.Sources()) {
        if (source->ListUser().empty())
            source->AddUser(TUserBridge::CreateEmpty(source.get()));
    }
}

int LoadLastPrices(DbSession &db, const SourceList &sources)
{
    DbQuery query(db, QStringLiteral("SELECT * FROM LAST_PRICE WHERE TYPE_TRADE >= 0 "
                                     "ORDER BY PK_SYMBOL"));
    const QString nameColumn = QStringLiteral("PRODUCT_ID");
    return loadRowsOfSources(query, sources, [&](TSource &source) {
        // A name the source already has returns false, so a duplicate row is skipped and not
        // counted.
        if (source.GetSymbol(query.fieldText(nameColumn)))
            return false;
        source.AddSymbol(TSymbolSource::CreateSQLLast(query));
        return true;
    });
}

int LoadOpenOrders(DbSession &db, const SourceList &sources,
                   const std::function<bool(int)> &progress)
{
    bool stop = false;
    DbQuery query(db, QStringLiteral("SELECT * FROM ORDERS_MT4 WHERE (ORDER_STATUS = 0) "
                                     "AND (PRICE_OPEN > 0) AND (VALUE_ORDER > 0) "
                                     "ORDER BY PK_ORDERS_MT4"));
    const QString pkUserColumn = QStringLiteral("PK_USER_BRIDGE");
    int read = 0;
    return loadRowsOfSources(query, sources, [&](TSource &source) {
        // read counts rows of loaded sources, not only added orders, so progress sees 2000, 4000
        // and so on; a false answer sets stop, which ends the loop after this row.
        if (++read % ProgressEveryRows == 0 && progress)
            stop = !progress(read);
        TUserBridge *user = source.GetUserPK(query.fieldInt(pkUserColumn, 0));
        if (!user)
            return false;
        auto order = TOrderMainNew::CreateSQLMT4(query, &source);
        // An order with empty InfoMany is dropped and not counted.
        if (order->InfoMany.isEmpty())
            return false;
        // An order built with a status other than 0 goes to closed history instead, once per
        // ticket.
        if (order->Status_order != 0) {
            if (user->GetOrderIdentHist(order->IdentOrder))
                return false;
            user->AddClosedOrder(std::move(order));
            return true;
        }
        // Every price is still 0 at load: the profit the bridge stored stands until a price
        // of the symbol is known.
        if (hasPrice(*order))
            order->KalkProfit();
        return user->ListOrder_Add(std::move(order)) != nullptr;
    }, &stop);
}

std::int64_t TodayUnix(const QDate &today)
{
    // The local date at 00:00 counted as if UTC: the date D becomes the Unix seconds of D 00:00
    // UTC whatever the local offset.
    return QDateTime(today, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

int RestoreHistList(DbSession &db, const SourceList &sources, int days, int &countDayHist,
                    std::int64_t today, const std::function<void(TOrderMainNew *)> &added)
{
    // Already covering days or more: nothing is read and 0 is returned.
    if (days <= countDayHist)
        return 0;
    DbQuery query(db, QStringLiteral("SELECT * FROM ORDERS_MT4 WHERE (ORDER_STATUS = 1) "
                                     "AND (PRICE_OPEN > 0) AND TIME_CLOSE > :FROM "
                                     "AND TIME_CLOSE < :TO ORDER BY PK_ORDERS_MT4 DESC"));
    // The window runs from `days` back to countDayHist − 3 days back, so three loaded days are
    // read again; e.g. countDayHist 7 and days 30 read from 30 to 4 days back, and countDayHist 0
    // puts the upper bound 3 days after today.
    query.bind(QStringLiteral(":FROM"), qint64(today - days * SecondsPerDay));
    query.bind(QStringLiteral(":TO"), qint64(today - (countDayHist - 3) * SecondsPerDay));
    const QString pkUserColumn = QStringLiteral("PK_USER_BRIDGE");
    const QString identColumn = QStringLiteral("IDENT_ORDER");
    const int count = loadRowsOfSources(query, sources, [&](TSource &source) {
        TUserBridge *user = source.GetUserPK(query.fieldInt(pkUserColumn, 0));
        if (!user)
            return false;
        // count_day_Hist is set on each account that has a row in the window, even when its order
        // turns out to be a duplicate.
        user->count_day_Hist = days;
        // A ticket already held, such as one from the overlapping days, is skipped uncounted.
        if (user->GetOrderIdentHist(query.fieldInt(identColumn, 0)))
            return false;
        TOrderMainNew *order = user->AddClosedOrder(TOrderMainNew::CreateSQLMT4(query, &source));
        if (order && added)
            added(order);
        return true;
    });
    // countDayHist moves only on success, so a failed read is retried with the same window next
    // time.
    if (count >= 0)
        countDayHist = days;
    return count;
}

int RestoreHistListUser(DbSession &db, const SourceList &sources, TUserBridge &user, int days,
                        std::int64_t today, const std::function<void(TOrderMainNew *)> &added)
{
    // An account with a negative key reads nothing and returns 0.
    if (user.PK_USER < 0)
        return 0;
    // Any negative days, not only -1, drops the TIME_CLOSE bound and reads the whole history.
    const bool all = days < 0;
    DbQuery query(db, QStringLiteral("SELECT * FROM ORDERS_MT4 WHERE ORDER_STATUS = 1 AND "
                                     "PRICE_OPEN > 0 AND VALUE_ORDER > 0 AND PK_USER_BRIDGE = :PK%1"
                                     " ORDER BY PK_ORDERS_MT4 DESC")
                          .arg(all ? QString() : QStringLiteral(" AND TIME_CLOSE > :FROM")));
    query.bind(QStringLiteral(":PK"), user.PK_USER);
    if (!all)
        query.bind(QStringLiteral(":FROM"), qint64(today - std::int64_t(days) * SecondsPerDay));
    const QString identColumn = QStringLiteral("IDENT_ORDER");
    const int count = loadRowsOfSources(query, sources, [&](TSource &source) {
        if (user.GetOrderIdentHist(query.fieldInt(identColumn, 0)))
            return false;
        TOrderMainNew *order = user.AddClosedOrder(TOrderMainNew::CreateSQLMT4(query, &source));
        if (order && added)
            added(order);
        return order != nullptr;
    });
    if (count >= 0)
        user.count_day_Hist =
            all ? std::numeric_limits<int>::max() : std::max(days, user.count_day_Hist);
    return count;
}

bool InitScalper(DbSession &db, const SourceList &sources, const FlagSettings &settings,
                 int forLastDays, std::int64_t today)
{
    // One statement text run twice per source: with %1 empty it counts each account's closed
    // orders of TYPE_ORDER 0 or 1, and with the duration condition only those held less than
    // TimeOrderScalper.
    static const QString counts =
        QStringLiteral("SELECT COUNT(*) AS COUNT_ORDER, PK_USER_BRIDGE FROM ORDERS_MT4 WHERE "
                       "(PK_SOURCE = :PK_SOURCE) AND (ORDER_STATUS = 1) AND ((TYPE_ORDER = 0) OR "
                       "(TYPE_ORDER = 1)) AND (PRICE_OPEN > 0) AND (TIME_CLOSE > :SINCE)%1 "
                       "GROUP BY PK_USER_BRIDGE");
    const qint64 since = today - qint64(forLastDays) * SecondsPerDay;
    bool ok = true;
    for (const auto &source : sources.Sources()) {
        // Only sources with GetServerMT4 are counted; the accounts of other sources keep their
        // counts and flags.
        if (!source->GetServerMT4())
            continue;
        for (const bool scalping : {false, true}) {
            DbQuery query(
                db, counts.arg(scalping ? QStringLiteral(" AND ((TIME_CLOSE - TIME_OPEN) < :TIME)")
                                        : QString()));
            query.bind(QStringLiteral(":PK_SOURCE"), source->PK_SOURCE);
            query.bind(QStringLiteral(":SINCE"), since);
            if (scalping)
                query.bind(QStringLiteral(":TIME"), settings.TimeOrderScalper);
            // A failed statement makes the result false, but the other pass and the other sources
            // still run.
            if (!OpenQuery(query)) {
                ok = false;
                continue;
            }
            while (query.next()) {
                TUserBridge *user =
                    source->GetUserPK(query.fieldInt(QStringLiteral("PK_USER_BRIDGE"), 0));
                if (!user)
                    continue;
                // Accounts absent from the result keep their previous count, since only returned
                // rows assign one.
                const int count = query.fieldInt(QStringLiteral("COUNT_ORDER"), 0);
                (scalping ? user->Count_hyst_order_scalper : user->Count_hyst_order) = count;
            }
        }
        // Flags are set from the counts after both passes, even when one of them failed.
        for (const auto &user : source->ListUser())
            user->SetScalperUser(settings);
    }
    return ok;
}
