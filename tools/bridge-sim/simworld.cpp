/*
 * Builds and queries the simulator's picture of the bridge: sources, their symbols, accounts and
 * open orders, either made up at fixed price levels or read from the database by load. load works
 * in a fixed order (sources, symbols, accounts, tickets, open orders, then order pairs) because
 * each later step attaches rows to a source already read and drops rows whose source, account or
 * symbol is unknown. SimSource keeps symbols and accounts in deques with pointer hashes beside
 * them; appending to a deque leaves earlier elements in place, so those pointers stay valid. The
 * pricing helpers turn volumes in hundredths of a lot into base units and derive profit and margin
 * in US dollars, converting crosses through the same source's USD symbols.
 */
#include "simworld.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"

#include <cmath>

namespace {

// A seed for madeUp: a mid price, digit count, contract size and spread in points; defaultMid also
// uses the mid as a fallback price when load finds none.
struct MadeUpSymbol
{
    const char *name;
    double mid;
    int digits;
    double contract;
    int spreadPoints;
};

// Levels of a quiet trading day; the walk wanders from there.
constexpr MadeUpSymbol MadeUp[] = {
    {"EURUSD", 1.08500, 5, 100000, 8},
    {"GBPUSD", 1.27000, 5, 100000, 12},
    {"USDJPY", 151.500, 3, 100000, 10},
    {"XAUUSD", 2350.00, 2, 100, 35},
};

// Kinds of FIX clearing venue, matched in any case by isFixClearingKind; coverSource prefers these
// over other clearing sources.
const char *const ClearingKinds[] = {"ADS SECURITIES", "SWISSQUOTE", "SMART_TRADE", "PRIMEXM",
                                     "LMAX",           "FXPIG",      "INTEGRAL",    "CFH",
                                     "FORTEX",         "CURENEX",    "FXCM"};

bool isFixClearingKind(const QString &kind)
{
    const QString upper = kind.toUpper();
    for (const char *name : ClearingKinds) {
        if (upper == QLatin1String(name))
            return true;
    }
    return false;
}

// A price for a symbol whose row carries none: the made-up level, else 1.
double defaultMid(const QString &name)
{
    for (const MadeUpSymbol &symbol : MadeUp) {
        // Case-insensitive, so "eurusd" also gets 1.085.
        if (name.compare(QLatin1String(symbol.name), Qt::CaseInsensitive) == 0)
            return symbol.mid;
    }
    return 1.0;
}

// Snaps a price to the nearest multiple of point, e.g. 1.084963 with point 0.00001 gives 1.08496.
double onGrid(double price, double point)
{
    return std::round(price / point) * point;
}

} // namespace

bool SimSource::isClientServer() const
{
    // Exact, case-sensitive match, unlike the FIX clearing names.
    return kind == QLatin1String("MT4_SERVER") || kind == QLatin1String("QOR_FIX");
}

bool SimSource::isClearing() const
{
    // MT4_TERMINAL is matched exactly, the FIX venue names in any case.
    return kind == QLatin1String("MT4_TERMINAL") || isFixClearingKind(kind);
}

SimSymbol *SimSource::symbolNamed(const QString &name)
{
    // The first symbol whose name matches regardless of case; null when none does.
    for (SimSymbol &symbol : symbols) {
        if (symbol.name.compare(name, Qt::CaseInsensitive) == 0)
            return &symbol;
    }
    return nullptr;
}

SimAccount &SimSource::addAccount(const SimAccount &account)
{
    // The deque keeps earlier accounts in place on emplace_back, so the pointers stored in the
    // hashes stay valid as accounts are added.
    SimAccount &added = accounts.emplace_back(account);
    accountByLogin.insert(added.login, &added);
    // Accounts without a database key (-1) are reachable by login only.
    if (added.pkUser >= 0)
        accountByPk.insert(added.pkUser, &added);
    // Keeps nextLogin above every login seen, e.g. adding login 1500 to a source at 1001 raises it
    // to 1501.
    nextLogin = qMax(nextLogin, added.login + 1);
    return added;
}

SimSymbol &SimSource::addSymbol(const SimSymbol &symbol)
{
    SimSymbol &added = symbols.emplace_back(symbol);
    // A repeated pk points the hash at the newer symbol.
    symbolByPk.insert(added.pk, &added);
    return added;
}

SimWorld SimWorld::madeUp(const QList<qint32> &sourceKeys)
{
    SimWorld world;
    for (const qint32 key : sourceKeys) {
        SimSource &source = world.sources.emplace_back();
        source.pk = key;
        source.name = QStringLiteral("Source %1").arg(key);
        source.kind = QStringLiteral("MT4_SERVER");
        // Keys restart at 1 for every source, so each source gets symbols 1 to 4.
        qint32 pkSymbol = 1;
        for (const MadeUpSymbol &seed : MadeUp) {
            SimSymbol symbol;
            symbol.pk = pkSymbol++;
            symbol.name = QLatin1String(seed.name);
            symbol.digits = seed.digits;
            symbol.contract = seed.contract;
            symbol.point = std::pow(10.0, -seed.digits);
            symbol.spreadPoints = seed.spreadPoints;
            // The seed mid is centred inside the spread: EURUSD with mid 1.08500 and 8 points
            // gives bid 1.08496 and ask 1.08504.
            symbol.bid = onGrid(seed.mid - seed.spreadPoints * symbol.point / 2, symbol.point);
            symbol.ask = symbol.bid + seed.spreadPoints * symbol.point;
            source.addSymbol(symbol);
        }
    }
    return world;
}

bool SimWorld::load(DbSession &session, QString *error)
{
    // Stores the message when the caller gave a place for it and yields false for an early return.
    auto fail = [error](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    // A reload starts from nothing; symbols, accounts and orders all hang off the sources.
    sources.clear();

    // Blocked sources are left out, and every later row belonging to one is dropped because
    // source() then finds no owner.
    DbQuery sourceRows(session, QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE BLOCK_SOURCE = 0 "
                                               "ORDER BY PK_SOURCE"));
    if (!OpenQuery(sourceRows))
        return fail(QStringLiteral("BRIDGE_SOURCE cannot be read"));
    while (sourceRows.next()) {
        SimSource &source = sources.emplace_back();
        source.pk = sourceRows.fieldInt(QStringLiteral("PK_SOURCE"), 0);
        source.name = sourceRows.fieldText(QStringLiteral("NAME_SOURCE"));
        // kind is the SOURCE entry of the PARAM_PRICE parameter text; it decides the source's role
        // through isClientServer and isClearing.
        source.kind =
            GetParamValue(ParamTextToList(sourceRows.fieldText(QStringLiteral("PARAM_PRICE"))),
                          QStringLiteral("SOURCE"));
    }
    sourceRows.close();

    DbQuery symbolRows(session, QStringLiteral("SELECT * FROM LAST_PRICE WHERE TYPE_TRADE >= 0 "
                                               "ORDER BY PK_SYMBOL"));
    if (!OpenQuery(symbolRows))
        return fail(QStringLiteral("LAST_PRICE cannot be read"));
    while (symbolRows.next()) {
        hasPriceColumns = symbolRows.hasField(QStringLiteral("PRICE_BID"));
        SimSource *owner = source(symbolRows.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        if (!owner)
            continue;
        SimSymbol symbol;
        symbol.pk = symbolRows.fieldInt(QStringLiteral("PK_SYMBOL"), 0);
        symbol.name = symbolRows.fieldText(QStringLiteral("PRODUCT_ID"));
        // Digits default to 4 and are bounded to 0..10, so point lies between 1 and 1e-10.
        symbol.digits = qBound(0, symbolRows.fieldInt(QStringLiteral("DIGITS"), 4), 10);
        symbol.contract = symbolRows.fieldFloat(QStringLiteral("VALUE_CONTRACT"), 100000);
        // A missing, zero or negative contract falls back to 100000, which also keeps
        // lotsFromUnits from dividing by zero.
        if (symbol.contract <= 0)
            symbol.contract = 100000;
        symbol.point = std::pow(10.0, -symbol.digits);
        double bid = symbolRows.fieldFloat(QStringLiteral("PRICE_BID"), 0);
        double ask = symbolRows.fieldFloat(QStringLiteral("PRICE_ASK"), 0);
        // No price or a crossed quote: the made-up level (else 1) with a 10-point spread, e.g.
        // GBPUSD at 5 digits becomes 1.26995 / 1.27005.
        if (bid <= 0 || ask < bid) {
            const double mid = defaultMid(symbol.name);
            symbol.spreadPoints = 10;
            bid = mid - 5 * symbol.point;
            ask = mid + 5 * symbol.point;
        } else {
            // Spread in whole points, at least 1: bid 1.08490 and ask 1.08502 at 5 digits give 12.
            symbol.spreadPoints = qMax(1, int(std::lround((ask - bid) / symbol.point)));
        }
        symbol.bid = onGrid(bid, symbol.point);
        symbol.ask = onGrid(ask, symbol.point);
        owner->addSymbol(symbol);
    }
    symbolRows.close();

    // Group names are optional: when GROUP_MT4 cannot be read, loading goes on and accounts get an
    // empty group.
    QHash<qint32, QString> groupNames;
    {
        DbQuery groups(session,
                       QStringLiteral("SELECT PK_GROUP_MT4, NAME_GROUP_MT4 FROM GROUP_MT4"));
        if (OpenQuery(groups)) {
            while (groups.next())
                groupNames.insert(groups.fieldInt(QStringLiteral("PK_GROUP_MT4"), 0),
                                  groups.fieldText(QStringLiteral("NAME_GROUP_MT4")));
        }
    }
    DbQuery accountRows(session,
                        QStringLiteral("SELECT * FROM USER_BRIDGE WHERE ACTIVE_TERMINAL >= 0 "
                                       "ORDER BY PK_USER"));
    if (!OpenQuery(accountRows))
        return fail(QStringLiteral("USER_BRIDGE cannot be read"));
    while (accountRows.next()) {
        SimSource *owner = source(accountRows.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        if (!owner)
            continue;
        SimAccount account;
        account.pkUser = accountRows.fieldInt(QStringLiteral("PK_USER"), -1);
        account.login = accountRows.fieldInt(QStringLiteral("CUSTACC_ID"), 0);
        account.name = accountRows.fieldText(QStringLiteral("NAME_USER"));
        // An unknown group key gives an empty name.
        account.group = groupNames.value(accountRows.fieldInt(QStringLiteral("PK_GROUP_MT4"), 0));
        account.book = accountRows.fieldInt(QStringLiteral("AB_COPYER"), 0);
        account.pkGroupBridge = accountRows.fieldInt(QStringLiteral("PK_GROUP_BRIDGE_DEALING"), -1);
        // Leverage below 1 is raised to 1.
        account.leverage = qMax(1, accountRows.fieldInt(QStringLiteral("LEVERAGE"), 100));
        account.balance = accountRows.fieldFloat(QStringLiteral("BALANCE"), 0);
        account.closedResult = accountRows.fieldFloat(QStringLiteral("PL_CLH_CLOSE"), 0);
        account.marginState = accountRows.fieldInt(QStringLiteral("BLOCK_FOR_MARGIN"), 0);
        // About one client in seven has a terminal connected at start.
        account.connected = owner->isClientServer() && account.login % 7 == 0 ? 1 : 0;
        // Rows come ordered by PK_USER, so for a repeated login the account with the lowest key is
        // kept.
        if (owner->accountByLogin.contains(account.login))
            continue;
        owner->addAccount(account);
    }
    accountRows.close();

    // Ticket numbers go on from the highest a source has used.
    DbQuery tickets(session, QStringLiteral("SELECT PK_SOURCE, MAX(IDENT_ORDER) AS TOP FROM "
                                            "ORDERS_MT4 GROUP BY PK_SOURCE"));
    if (!OpenQuery(tickets))
        return fail(QStringLiteral("ORDERS_MT4 cannot be read"));
    while (tickets.next()) {
        // TOP + 1, so new tickets start past the highest one already in ORDERS_MT4 for that
        // source.
        if (SimSource *owner = source(tickets.fieldInt(QStringLiteral("PK_SOURCE"), 0)))
            owner->nextTicket =
                qMax(owner->nextTicket, tickets.fieldInt(QStringLiteral("TOP"), 0) + 1);
    }
    tickets.close();
    for (SimSource &owner : sources) {
        // A source with no orders gets a start derived from its key: pk 3 starts at 400001, and
        // keys 20 apart share a start.
        if (owner.nextTicket <= 1)
            owner.nextTicket = 100000 * (owner.pk % 20 + 1) + 1;
    }

    // Only open orders with an opening price are read; they need the accounts read above to map
    // PK_USER_BRIDGE to a login.
    DbQuery orderRows(session, QStringLiteral("SELECT * FROM ORDERS_MT4 WHERE ORDER_STATUS = 0 AND "
                                              "PRICE_OPEN > 0 ORDER BY PK_ORDERS_MT4"));
    if (!OpenQuery(orderRows))
        return fail(QStringLiteral("ORDERS_MT4 cannot be read"));
    while (orderRows.next()) {
        SimSource *owner = source(orderRows.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        if (!owner)
            continue;
        const SimAccount *account =
            owner->accountByPk.value(orderRows.fieldInt(QStringLiteral("PK_USER_BRIDGE"), -1));
        const qint32 pkSymbol = orderRows.fieldInt(QStringLiteral("PK_SYMBOL"), 0);
        // Orders of unknown accounts or symbols are dropped, since profit and margin need both.
        if (!account || !owner->symbol(pkSymbol))
            continue;
        SimOrder order;
        order.pkOrder = orderRows.fieldInt(QStringLiteral("PK_ORDERS_MT4"), -1);
        order.ticket = orderRows.fieldInt(QStringLiteral("IDENT_ORDER"), 0);
        order.pkSource = owner->pk;
        order.login = account->login;
        order.pkSymbol = pkSymbol;
        order.type = orderRows.fieldInt(QStringLiteral("TYPE_ORDER"), 0);
        // VALUE_ORDER is kept as is, in hundredths of a lot.
        order.lots = orderRows.fieldInt(QStringLiteral("VALUE_ORDER"), 0);
        order.priceOpen = orderRows.fieldFloat(QStringLiteral("PRICE_OPEN"), 0);
        order.priceClose = orderRows.fieldFloat(QStringLiteral("PRICE_CLOSE"), 0);
        order.sl = orderRows.fieldFloat(QStringLiteral("VALUE_SL"), 0);
        order.tp = orderRows.fieldFloat(QStringLiteral("VALUE_TP"), 0);
        order.timeOpen = orderRows.fieldInt(QStringLiteral("TIME_OPEN"), 0);
        order.swap = orderRows.fieldFloat(QStringLiteral("SWAP"), 0);
        order.profit = orderRows.fieldFloat(QStringLiteral("PROFIT"), 0);
        order.commission = orderRows.fieldFloat(QStringLiteral("COMISSION"), 0);
        order.book = orderRows.fieldInt(QStringLiteral("AB_COPYER"), 0);
        order.pkGroupBridge = orderRows.fieldInt(QStringLiteral("PK_GROUP_BRIDGE"), -1);
        order.comment = orderRows.fieldText(QStringLiteral("COMMENT_ORDER"));
        // Zero or negative volumes are dropped; a repeated ticket keeps the first order, as map
        // emplace does not overwrite.
        if (order.lots > 0)
            owner->open.emplace(order.ticket, order);
    }
    orderRows.close();

    // Covers of the open client orders.
    DbQuery pairs(session, QStringLiteral("SELECT PK_SOURCE, PK_RECIPIENT, ORDER_SOURCE, "
                                          "ORDER_RECIPIENT FROM COMPARE_ORDER "
                                          "ORDER BY PK_COMPARE_ORDER"));
    if (!OpenQuery(pairs))
        return fail(QStringLiteral("COMPARE_ORDER cannot be read"));
    while (pairs.next()) {
        SimSource *client = source(pairs.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        SimSource *clearing = source(pairs.fieldInt(QStringLiteral("PK_RECIPIENT"), 0));
        if (!client || !clearing)
            continue;
        // Each pair links a client order and its cover in both directions; a pair is ignored
        // unless both orders were loaded as open.
        const auto origin = client->open.find(pairs.fieldInt(QStringLiteral("ORDER_SOURCE"), 0));
        const auto cover =
            clearing->open.find(pairs.fieldInt(QStringLiteral("ORDER_RECIPIENT"), 0));
        if (origin == client->open.end() || cover == clearing->open.end())
            continue;
        origin->second.partnerSource = clearing->pk;
        origin->second.partnerTicket = cover->first;
        cover->second.partnerSource = client->pk;
        cover->second.partnerTicket = origin->first;
    }
    return true;
}

SimSource *SimWorld::source(qint32 pk)
{
    // Linear search over the sources; null when no source has the key.
    for (SimSource &candidate : sources) {
        if (candidate.pk == pk)
            return &candidate;
    }
    return nullptr;
}

SimSource *SimWorld::coverSource()
{
    // Two passes, so a FIX venue wins over an MT4 terminal even when listed later; sources without
    // symbols are never chosen.
    for (SimSource &candidate : sources) {
        if (isFixClearingKind(candidate.kind) && !candidate.symbols.empty())
            return &candidate;
    }
    for (SimSource &candidate : sources) {
        if (candidate.isClearing() && !candidate.symbols.empty())
            return &candidate;
    }
    return nullptr;
}

QList<SimSource *> SimWorld::clientSources()
{
    QList<SimSource *> clients;
    for (SimSource &candidate : sources) {
        // Only client sources that have both symbols and accounts are returned.
        if (candidate.isClientServer() && !candidate.symbols.empty() && !candidate.accounts.empty())
            clients.append(&candidate);
    }
    return clients;
}

qint32 SimWorld::units(const SimSymbol &symbol, qint32 lots)
{
    // Hundredths of a lot times contract over 100: 150 (1.5 lots) of a 100000 contract gives
    // 150000 units; the result is clamped to the qint32 range.
    const double value = std::round(double(lots) * symbol.contract / 100.0);
    return qint32(qBound(-2147483647.0, value, 2147483647.0));
}

qint32 SimWorld::lotsFromUnits(const SimSymbol &symbol, qint32 units)
{
    // The reverse: 150000 units of a 100000 contract give 150, rounded to the nearest hundredth
    // and clamped like units().
    const double value = std::round(double(units) * 100.0 / symbol.contract);
    return qint32(qBound(-2147483647.0, value, 2147483647.0));
}

qint32 SimWorld::lotStep(const SimSymbol &symbol)
{
    // For contracts under 100 a hundredth of a lot is less than one unit: a contract of 50 gives a
    // step of 2 hundredths, which is 1 unit.
    return symbol.contract >= 100 ? 1 : qint32(std::ceil(100.0 / symbol.contract));
}

double SimWorld::closePrice(const SimSymbol &symbol, qint32 type)
{
    // Buys and types 3 and 5 close at the bid; sells and every other type at the ask.
    if (type == 1 || type == 3 || type == 5)
        return symbol.bid;
    return symbol.ask;
}

double SimWorld::usdPerQuote(const SimSource &source, const QString &quote, bool sellSide) const
{
    // The first match wins: a USDxxx symbol is inverted, an xxxUSD symbol is used as is, and the
    // ask is taken for the sell side. Symbols without both prices are skipped; with no match the
    // rate is 1.
    for (const SimSymbol &symbol : source.symbols) {
        if (symbol.bid <= 0 || symbol.ask <= 0)
            continue;
        if (symbol.name.compare(QStringLiteral("USD") + quote, Qt::CaseInsensitive) == 0)
            return 1.0 / (sellSide ? symbol.ask : symbol.bid);
        if (symbol.name.compare(quote + QStringLiteral("USD"), Qt::CaseInsensitive) == 0)
            return sellSide ? symbol.ask : symbol.bid;
    }
    return 1.0;
}

double SimWorld::profitAt(const SimSource &source, const SimOrder &order, double closePrice) const
{
    const SimSymbol *symbol = source.symbol(order.pkSymbol);
    if (!symbol || order.isPending() || closePrice <= 0)
        return 0;
    // Type 0 is a sell, which gains when the price falls; every other non-pending type is priced
    // as a buy.
    const double diff =
        order.type == 0 ? order.priceOpen - closePrice : closePrice - order.priceOpen;
    const double value = double(units(*symbol, order.lots)) * diff;
    const QString quote = symbol->name.mid(3, 3).toUpper();
    const QString base = symbol->name.left(3).toUpper();
    double result = value;
    // Names shorter than 6 or quoted in USD keep the quote-currency value as dollars. USD-based
    // pairs divide by the close price: a 1-lot USDJPY buy from 151.500 to 151.600 earns 10000 JPY,
    // and 10000 / 151.6 gives 65.96 dollars.
    if (symbol->name.size() >= 6 && quote != QLatin1String("USD")) {
        if (base == QLatin1String("USD"))
            result = value / closePrice;
        else
            result = value * usdPerQuote(source, quote, order.type == 0);
    }
    // Rounded to cents.
    return std::round(result * 100) / 100;
}

double SimWorld::profitNow(const SimSource &source, const SimOrder &order) const
{
    const SimSymbol *symbol = source.symbol(order.pkSymbol);
    // An unknown symbol gives 0; otherwise the order is priced at closePrice for its type.
    return symbol ? profitAt(source, order, closePrice(*symbol, order.type)) : 0;
}

double SimWorld::marginOf(const SimSource &source, const SimOrder &order, qint32 leverage) const
{
    const SimSymbol *symbol = source.symbol(order.pkSymbol);
    if (!symbol || order.isPending())
        return 0;
    const double amount = double(units(*symbol, order.lots));
    const QString base = symbol->name.left(3).toUpper();
    // For xxxUSD names the notional at the ask is already in dollars: 1 lot of EURUSD at 1.08504
    // is 108504, which gives 1085.04 at leverage 100.
    double usd = amount * symbol->ask; // in quote currency for xxxUSD
    if (base == QLatin1String("USD"))
        usd = amount;
    else if (symbol->name.size() >= 6 && symbol->name.mid(3, 3).toUpper() != QLatin1String("USD"))
        usd = amount * symbol->ask * usdPerQuote(source, symbol->name.mid(3, 3).toUpper(), false);
    // Leverage below 1 counts as 1.
    return usd / qMax(1, leverage);
}
