/*
 * Runs the simulated bridge's order, account, margin and log activity on a SimWorld, storing each
 * change through SimStore before sending it to the consoles. The random steps (tradeStep,
 * accountStep, marginStep, logStep, figuresStep) and the console commands (execute*) all go
 * through the same order operations: openMarket, placePending, fillPending, closeOrder,
 * deletePending, modifyStops and cover. Each of these writes the store first, then changes the
 * in-memory order, then sends a wire record through m_sendMain and a log line. When a store write
 * fails, the in-memory order is left or put back as it was and no order message goes out. A-book
 * orders on a client server get a cover order on the world's cover source, linked through
 * partnerSource and partnerTicket, and closing a client order closes its cover.
 */
#include "simbridge.h"

#include "foundation/vocabulary.h"
#include "link/wirerecords.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

qint32 nowSeconds()
{
    // Cut to 32 bits to fit the qint32 time fields of orders and wire records.
    return qint32(QDateTime::currentSecsSinceEpoch());
}

double onGrid(double price, int digits)
{
    // Rounds to the symbol's decimal places: 1.234567 with 5 digits gives 1.23457.
    const double scale = std::pow(10.0, digits);
    return std::round(price * scale) / scale;
}

QString lotsText(qint32 lots)
{
    // Lots are counted in hundredths: 150 prints as "1.50".
    return QString::number(lots / 100.0, 'f', 2);
}

QString sideText(qint32 type)
{
    static const char *const names[] = {"sell",       "buy",      "buy limit",
                                        "sell limit", "buy stop", "sell stop"};
    // Type codes 0 to 5 index the names; any other code prints as e.g. "type 7".
    return type >= 0 && type <= 5 ? QLatin1String(names[type])
                                  : QStringLiteral("type %1").arg(type);
}

const char *const FirstNames[] = {"Liam", "Emma", "Noah", "Mia", "Ethan", "Lea", "Omar", "Ida",
                                  "Hugo", "Eva",  "Ivan", "Ana", "Kai",   "Zoe", "Leon", "Mila"};
const char *const LastNames[] = {"Fischer", "Moreau", "Bianchi", "Novak", "Lindqvist", "Costa",
                                 "Nagy",    "Ortega", "Kaya",    "Weiss", "Popescu",   "Young"};

} // namespace

// Keeps references to world and store, so both must outlive the bridge; sendMain is the channel
// for every main-link message.
SimBridge::SimBridge(SimWorld &world, SimStore &store, Send sendMain, quint32 seed)
    : m_world(world), m_store(store), m_sendMain(std::move(sendMain)), m_random(seed)
{
}

SimOrder *SimBridge::openOrder(SimSource &source, qint32 ticket)
{
    const auto found = source.open.find(ticket);
    // Returns null when the ticket is not open on this source, including pending orders already
    // deleted.
    return found == source.open.end() ? nullptr : &found->second;
}

bool SimBridge::storeChange(const SimSource &source, SimOrder &order, const SimOrder &before,
                            bool closed)
{
    // The store is written first; the closed flag tells updateOrder whether the order has ended.
    if (m_store.updateOrder(order, closed))
        return true;
    // Not stored, so not done: the order stays as it was and nobody is told otherwise.
    order = before;
    log(3, source.pk, QStringLiteral("Order #%1 could not be stored; unchanged").arg(order.ticket));
    return false;
}

void SimBridge::announce(const SimSource &source, const SimOrder &order, qint32 operation)
{
    // The symbol may be missing, in which case the volume is sent as raw lots.
    const SimSymbol *symbol = source.symbol(order.pkSymbol);
    TcommandSendOrder record;
    record.head = TcommandSend{LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), source.pk};
    record.pk_order = order.pkOrder;
    record.ident_oper = operation;
    record.ident_order = order.ticket;
    record.pk_symbol = order.pkSymbol;
    // The wire volume is in units via SimWorld::units, not the hundredth-lots kept in memory.
    record.value_order = symbol ? SimWorld::units(*symbol, order.lots) : order.lots;
    record.Price_open = order.priceOpen;
    record.Price_close = order.priceClose;
    record.time_open = order.timeOpen;
    record.time_close = order.timeClose;
    record.value_sl = order.sl;
    record.value_tp = order.tp;
    record.type_order = order.type;
    record.login_user = order.login;
    record.pk_group = order.pkGroupBridge;
    record.AB_Copyer = order.book;
    record.profit = order.profit;
    record.storage = order.swap;
    record.comission = order.commission;
    // The encoded comment is cut so that one byte of the CommentSize field stays free.
    record.Comment = encodeWireText(order.comment).left(TcommandSendOrder::CommentSize - 1);
    m_sendMain(record.encoded());
    // Counts every order message sent, whether for a new, closed, deleted or modified order.
    ++m_orderMessages;
}

void SimBridge::log(qint32 kind, qint32 pkSource, const QString &text, qint32 pkSourceSrc)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The log line goes to the consoles first, with pkSourceSrc as its own field. In the database
    // the second source key is appended to the text: "Heartbeat" with source 7 is stored as
    // "Heartbeat%%%7". A negative pkSourceSrc means there is none.
    m_sendMain(buildServerLogLine(kind, wireDaysFromUnix(now), pkSource, pkSourceSrc, text));
    m_store.insertLog(kind, now,
                      pkSourceSrc >= 0 ? text + QStringLiteral("%%%") + QString::number(pkSourceSrc)
                                       : text,
                      pkSource);
}

// ---------------------------------------------------------------------------------------------
// Orders

SimOrder SimBridge::newOrder(SimSource &source, const SimAccount &account, const SimSymbol &symbol,
                             qint32 type, qint32 lots, double priceOpen, double sl, double tp,
                             const QString &comment)
{
    SimOrder order;
    // The ticket is taken from the source's counter at once, so an insert that fails later still
    // uses up that number.
    order.ticket = source.nextTicket++;
    order.pkSource = source.pk;
    order.login = account.login;
    order.pkSymbol = symbol.pk;
    order.type = type;
    order.lots = lots;
    order.priceOpen = priceOpen;
    // The close price starts at the current closing price for the type, so profit can be priced
    // right away.
    order.priceClose = SimWorld::closePrice(symbol, type);
    order.sl = sl;
    order.tp = tp;
    order.timeOpen = nowSeconds();
    order.book = account.book;
    order.pkGroupBridge = account.pkGroupBridge;
    order.comment = comment;
    return order;
}

bool SimBridge::openMarket(SimSource &source, SimAccount &account, SimSymbol &symbol, qint32 type,
                           qint32 lots, double sl, double tp, const QString &comment)
{
    // A market buy (type 1) opens at the ask and a sell at the bid.
    SimOrder order = newOrder(source, account, symbol, type, lots,
                              type == 1 ? symbol.ask : symbol.bid, sl, tp, comment);
    // Commission is 3.50 per lot and side with lots in hundredths: 150 gives -round(525)/100 =
    // -5.25.
    order.commission = -std::round(3.5 * lots) / 100.0; // 3.50 per lot and side
    order.profit = m_world.profitNow(source, order);
    // Nothing is kept in memory or announced unless the database took the order.
    if (!m_store.insertOrder(order, account.pkUser, account.balance)) {
        log(3, source.pk, QStringLiteral("Order of %1 not stored").arg(account.login));
        return false;
    }
    // The map holds its own copy; stored is used from here on so later changes reach that copy.
    SimOrder &stored = source.open.emplace(order.ticket, order).first->second;
    announce(source, stored, ORDER_CREATE);
    log(0, source.pk,
        QStringLiteral("Order #%1 opened: %2 %3 %4 at %5, login %6")
            .arg(stored.ticket)
            .arg(sideText(type), lotsText(lots), symbol.name)
            .arg(stored.priceOpen, 0, 'f', symbol.digits)
            .arg(account.login));
    // A-book orders on the client server are covered at once.
    if (account.book == A_TYPE && source.isClientServer())
        cover(source, stored);
    return true;
}

bool SimBridge::placePending(SimSource &source, SimAccount &account, SimSymbol &symbol, qint32 type,
                             qint32 lots, double price, double sl, double tp,
                             const QString &comment)
{
    // A non-positive price is refused without a log line; executeOrderCommand logs that case
    // itself.
    if (price <= 0)
        return false;
    // The requested price is snapped to the symbol's grid before storing.
    SimOrder order = newOrder(source, account, symbol, type, lots, onGrid(price, symbol.digits), sl,
                              tp, comment);
    if (!m_store.insertOrder(order, account.pkUser, account.balance))
        return false;
    SimOrder &stored = source.open.emplace(order.ticket, order).first->second;
    announce(source, stored, ORDER_CREATE);
    log(0, source.pk,
        QStringLiteral("Pending order #%1 placed: %2 %3 %4 at %5, login %6")
            .arg(stored.ticket)
            .arg(sideText(type), lotsText(lots), symbol.name)
            .arg(stored.priceOpen, 0, 'f', symbol.digits)
            .arg(account.login));
    return true;
}

void SimBridge::cover(SimSource &client, SimOrder &order)
{
    SimSource *clearing = m_world.coverSource();
    const SimSymbol *clientSymbol = client.symbol(order.pkSymbol);
    // Nothing is done without a cover source or a known client symbol, or when the order is
    // covered already.
    if (!clearing || !clientSymbol || order.partnerTicket != 0)
        return;
    // The symbol is matched by name, because each source has its own symbol keys.
    SimSymbol *symbol = clearing->symbolNamed(clientSymbol->name);
    if (!symbol || clearing->accounts.empty()) {
        log(4, client.pk,
            QStringLiteral("Order #%1 not covered: %2 has no %3")
                .arg(order.ticket)
                .arg(clearing->name, clientSymbol->name),
            clearing->pk);
        return;
    }
    // Every cover is booked on the first account of the clearing source.
    SimAccount &account = clearing->accounts.front();
    SimOrder coverOrder;
    coverOrder.ticket = clearing->nextTicket++;
    coverOrder.pkSource = clearing->pk;
    coverOrder.login = account.login;
    coverOrder.pkSymbol = symbol->pk;
    coverOrder.type = order.type;
    coverOrder.lots = order.lots;
    // The cover copies type and lots and opens at the clearing source's own current price.
    coverOrder.priceOpen = order.type == 1 ? symbol->ask : symbol->bid;
    coverOrder.priceClose = SimWorld::closePrice(*symbol, order.type);
    coverOrder.timeOpen = nowSeconds();
    coverOrder.book = A_TYPE;
    coverOrder.comment = QStringLiteral("cover %1").arg(order.ticket);
    coverOrder.partnerSource = client.pk;
    coverOrder.partnerTicket = order.ticket;
    if (!m_store.insertOrder(coverOrder, account.pkUser, account.balance)) {
        log(3, clearing->pk, QStringLiteral("Cover of #%1 not stored").arg(order.ticket));
        return;
    }
    // The pair row links client and cover tickets in the database; the cover order is already
    // stored at this point.
    const bool paired = m_store.insertPair(client.pk, clearing->pk, order.ticket, coverOrder.ticket,
                                           coverOrder.timeOpen);
    if (!paired) {
        // The cover stands on its own, as the database says; the client order stays uncovered.
        coverOrder.partnerSource = coverOrder.partnerTicket = 0;
        log(3, clearing->pk, QStringLiteral("Pair of #%1 not stored").arg(order.ticket));
    }
    // The cover stays in memory even without a pair, because the database holds it.
    SimOrder &stored = clearing->open.emplace(coverOrder.ticket, coverOrder).first->second;
    announce(*clearing, stored, ORDER_CREATE);
    if (!paired)
        return;
    // The client order is linked in memory only when the pair was stored.
    order.partnerSource = clearing->pk;
    order.partnerTicket = coverOrder.ticket;
    // Tells the consoles which client ticket the clearing ticket copies.
    m_sendMain(buildClearingCopy(client.pk, clearing->pk, order.ticket, stored.ticket));
    log(2, client.pk,
        QStringLiteral("Order #%1 covered on %2 by #%3 at %4")
            .arg(order.ticket)
            .arg(clearing->name)
            .arg(stored.ticket)
            .arg(stored.priceOpen, 0, 'f', symbol->digits),
        clearing->pk);
}

void SimBridge::closeOrder(SimSource &source, qint32 ticket, bool removed)
{
    SimOrder *order = openOrder(source, ticket);
    if (!order)
        return;
    // Pending orders have no close price or profit, so they go to deletePending instead.
    if (order->isPending()) {
        deletePending(source, ticket);
        return;
    }
    const SimSymbol *symbol = source.symbol(order->pkSymbol);
    SimAccount *account = source.account(order->login);
    const SimOrder before = *order;
    // Without a known symbol, the order closes at its open price.
    order->priceClose = symbol ? SimWorld::closePrice(*symbol, order->type) : order->priceOpen;
    // qMax keeps the close time from falling before the open time.
    order->timeClose = qMax(nowSeconds(), order->timeOpen);
    order->profit = m_world.profitAt(source, *order, order->priceClose);
    // The open-side commission is doubled for both sides: -5.25 becomes -10.50.
    order->commission *= 2; // both sides
    if (!storeChange(source, *order, before, true))
        return;
    if (account) {
        // The balance changes only after the closed order is stored, by profit plus commission
        // plus swap.
        account->balance += order->profit + order->commission + order->swap;
        m_store.updateBalance(*account);
        // Clearing accounts also add to their closed result and send account event 4.
        if (source.isClearing()) {
            account->closedResult += order->profit;
            m_store.updateClosedResult(*account);
            sendAccountEvent(source, 4, *account);
        }
    }
    // removed sends the clearing "order removed" notice instead of an ORDER_CLOSE record.
    if (removed)
        m_sendMain(buildClearingOrderRemoved(source.pk, order->ticket));
    else
        announce(source, *order, ORDER_CLOSE);
    log(0, source.pk,
        QStringLiteral("Order #%1 %2: %3 %4 %5 at %6, profit %7")
            .arg(order->ticket)
            .arg(removed ? QStringLiteral("removed") : QStringLiteral("closed"))
            .arg(sideText(order->type), lotsText(order->lots),
                 symbol ? symbol->name : QStringLiteral("?"))
            .arg(order->priceClose, 0, 'f', symbol ? symbol->digits : 5)
            .arg(order->profit, 0, 'f', 2));
    // Partner fields are copied before the erase, because order points into source.open.
    const qint32 partnerSource = order->partnerSource;
    const qint32 partnerTicket = order->partnerTicket;
    source.open.erase(ticket);
    // A client order takes its cover with it; a cover closed by hand leaves its client open and
    // uncovered.
    SimSource *partner = m_world.source(partnerSource);
    if (!partner || partnerTicket == 0)
        return;
    // Closing a cover only unlinks its client. Closing a client closes its cover, and in that
    // nested call the client is already erased, so the recursion stops there.
    if (source.isClearing()) {
        if (SimOrder *client = openOrder(*partner, partnerTicket))
            client->partnerSource = client->partnerTicket = 0;
    } else if (partner->isClearing()) {
        closeOrder(*partner, partnerTicket, false);
    }
}

void SimBridge::deletePending(SimSource &source, qint32 ticket)
{
    SimOrder *order = openOrder(source, ticket);
    // Only a pending order is deleted here; a market order with this ticket is left alone.
    if (!order || !order->isPending())
        return;
    const SimSymbol *symbol = source.symbol(order->pkSymbol);
    const SimOrder before = *order;
    // Without a known symbol, the close price of a deleted pending order is 0.
    order->priceClose = symbol ? SimWorld::closePrice(*symbol, order->type) : 0;
    order->timeClose = qMax(nowSeconds(), order->timeOpen);
    if (!storeChange(source, *order, before, true))
        return;
    announce(source, *order, ORDER_DELETE);
    log(0, source.pk, QStringLiteral("Pending order #%1 deleted").arg(ticket));
    source.open.erase(ticket);
}

void SimBridge::fillPending(SimSource &source, qint32 ticket)
{
    SimOrder *order = openOrder(source, ticket);
    SimSymbol *symbol = order ? source.symbol(order->pkSymbol) : nullptr;
    if (!order || !order->isPending() || !symbol)
        return;
    const SimOrder before = *order;
    // A pending order becomes a market order of the same side (buy limit or buy stop becomes buy)
    // and opens at the current price, not at its pending price.
    order->type = order->isBuySide() ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE;
    order->priceOpen = order->type == ORDER_BUY_BRIDGE ? symbol->ask : symbol->bid;
    order->priceClose = SimWorld::closePrice(*symbol, order->type);
    order->timeOpen = nowSeconds();
    // Commission is charged at fill time as in openMarket, e.g. -5.25 for 150.
    order->commission = -std::round(3.5 * order->lots) / 100.0;
    order->profit = m_world.profitNow(source, *order);
    if (!storeChange(source, *order, before, false))
        return;
    announce(source, *order, FILLED_ORDER);
    log(0, source.pk,
        QStringLiteral("Pending order #%1 filled: %2 %3 at %4")
            .arg(ticket)
            .arg(sideText(order->type), symbol->name)
            .arg(order->priceOpen, 0, 'f', symbol->digits));
    // Filled A-book orders on the client server are covered like new market orders.
    if (order->book == A_TYPE && source.isClientServer())
        cover(source, *order);
}

void SimBridge::modifyStops(SimSource &source, SimOrder &order, double sl, double tp)
{
    // A copy of the order is kept so storeChange can undo both stops if the database refuses them.
    const SimOrder before = order;
    order.sl = sl;
    order.tp = tp;
    if (!storeChange(source, order, before, false))
        return;
    announce(source, order, ORDER_MODIFY);
    log(0, source.pk,
        QStringLiteral("Order #%1 modified: stop loss %2, take profit %3")
            .arg(order.ticket)
            .arg(sl)
            .arg(tp));
}

// ---------------------------------------------------------------------------------------------
// Simulated activity

SimAccount *SimBridge::randomAccount(SimSource &source)
{
    if (source.accounts.empty())
        return nullptr;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Up to 8 random draws, skipping accounts at stop-out (marginState 2) or read-only. The
        // search can return null even when eligible accounts exist.
        SimAccount &account = source.accounts[uniform(0, int(source.accounts.size()) - 1)];
        if (account.marginState < 2 && !account.readOnly)
            return &account;
    }
    return nullptr;
}

SimSymbol *SimBridge::randomSymbol(SimSource &source)
{
    if (source.symbols.empty())
        return nullptr;
    // Majors trade most.
    const int count = int(source.symbols.size());
    // 60% of the picks come from the first seven symbols (or all of them if there are fewer), the
    // rest from any symbol. A symbol without a price (bid 0) yields null.
    const int index = real() < 0.6 ? uniform(0, qMin(count, 7) - 1) : uniform(0, count - 1);
    SimSymbol &symbol = source.symbols[index];
    return symbol.bid > 0 ? &symbol : nullptr;
}

SimOrder *SimBridge::randomOrder(SimSource &source, bool pending)
{
    QList<SimOrder *> candidates;
    for (auto &[ticket, order] : source.open) {
        // Pending and market orders are kept apart: pending true picks only pending orders.
        if (order.isPending() == pending)
            candidates.append(&order);
    }
    return candidates.isEmpty() ? nullptr : candidates.at(uniform(0, int(candidates.size()) - 1));
}

qint32 SimBridge::randomLots(const SimSymbol &symbol)
{
    const qint32 step = SimWorld::lotStep(symbol);
    // The count of steps is 1 to 20 three times in four, otherwise 20 to 200.
    return step * (real() < 0.75 ? uniform(1, 20) : uniform(20, 200));
}

void SimBridge::tradeStep()
{
    QList<SimSource *> clients = m_world.clientSources();
    if (clients.isEmpty())
        return;
    // The MT4 server trades most; the FIX front end now and then.
    SimSource &source = *clients.at(real() < 0.8 ? 0 : uniform(0, int(clients.size()) - 1));
    qsizetype market = 0;
    for (const auto &[ticket, order] : source.open)
        market += order.isPending() ? 0 : 1;
    // Keep the book around 150 positions: opening wins when there are fewer, closing when more.
    const double openShare = market < 100 ? 0.6 : (market > 200 ? 0.25 : 0.42);
    const double roll = real();
    if (roll < openShare) {
        SimAccount *account = randomAccount(source);
        SimSymbol *symbol = randomSymbol(source);
        if (!account || !symbol)
            return;
        // 0 is a market sell and 1 a market buy.
        const qint32 type = uniform(0, 1);
        double sl = 0;
        double tp = 0;
        // Three in ten market orders get stops 0.3% of the ask away: ask 1.10000 on a buy gives
        // stop loss 1.09670 and take profit 1.10495.
        if (real() < 0.3) {
            const double distance = symbol->ask * 0.003;
            const double sign = type == 1 ? 1 : -1;
            sl = onGrid(symbol->ask - sign * distance, symbol->digits);
            tp = onGrid(symbol->ask + sign * distance * 1.5, symbol->digits);
        }
        openMarket(source, *account, *symbol, type, randomLots(*symbol), sl, tp, QString());
    } else if (roll < 0.74) {
        if (SimOrder *order = randomOrder(source, false))
            closeOrder(source, order->ticket, false);
    } else if (roll < 0.82) {
        SimAccount *account = randomAccount(source);
        SimSymbol *symbol = randomSymbol(source);
        if (!account || !symbol)
            return;
        const qint32 type = uniform(2, 5);
        // The pending price is 0.1% to 0.4% of the ask away from it; buy limit and sell stop go
        // below, sell limit and buy stop above.
        const double away = symbol->ask * (0.001 + 0.003 * real());
        const bool below = type == 2 || type == 5; // buy limit, sell stop
        placePending(source, *account, *symbol, type, randomLots(*symbol),
                     symbol->ask + (below ? -away : away), 0, 0, QString());
    } else if (roll < 0.87) {
        if (SimOrder *order = randomOrder(source, true))
            fillPending(source, order->ticket);
    } else if (roll < 0.91) {
        if (SimOrder *order = randomOrder(source, true))
            deletePending(source, order->ticket);
    } else {
        SimOrder *order = randomOrder(source, false);
        const SimSymbol *symbol = order ? source.symbol(order->pkSymbol) : nullptr;
        if (!order || !symbol)
            return;
        // The stop loss is 0.2% to 0.6% of the open price away, and the take profit twice that far
        // on the other side.
        const double distance = order->priceOpen * (0.002 + 0.004 * real());
        const double sign = order->type == 1 ? 1 : -1;
        modifyStops(source, *order, onGrid(order->priceOpen - sign * distance, symbol->digits),
                    onGrid(order->priceOpen + sign * distance * 2, symbol->digits));
    }
}

void SimBridge::sendAccountEvent(const SimSource &source, qint32 subCode, const SimAccount &account)
{
    // Book, closed result and dealing group travel in the record's enable_change_password,
    // interestrate and send_reports fields.
    TUserRecord record;
    record.login = account.login;
    record.group = account.group;
    record.enable_change_password = account.book;
    record.enable_read_only = account.readOnly ? 1 : 0;
    record.name = account.name;
    record.leverage = account.leverage;
    record.interestrate = account.closedResult;
    record.send_reports = account.pkGroupBridge;
    m_sendMain(buildAccountEvent(source.pk, subCode, account.pkUser, record));
}

void SimBridge::accountStep()
{
    QList<SimSource *> clients = m_world.clientSources();
    if (clients.isEmpty())
        return;
    SimSource &source = *clients.first();
    // Turns alternate: even turns create an account, odd turns change a leverage.
    if (m_accountTurn++ % 2 == 0) {
        SimAccount account;
        account.login = source.nextLogin;
        // The index ranges 0 to 15 and 0 to 11 match the sizes of the two name tables.
        account.name = QLatin1String(FirstNames[uniform(0, 15)]) + u' ' +
                       QLatin1String(LastNames[uniform(0, 11)]);
        // Borrow the MT4 group, book and dealing group of an existing account.
        if (SimAccount *model = randomAccount(source)) {
            account.group = model->group;
            account.book = model->book;
            account.pkGroupBridge = model->pkGroupBridge;
        }
        account.leverage = 100;
        // The starting balance is 1000 to 10000 in steps of 500.
        account.balance = 1000 + 500 * uniform(0, 18);
        if (!m_store.insertAccount(account, source.pk, QDateTime::currentSecsSinceEpoch())) {
            log(3, source.pk, QStringLiteral("Account %1 not stored").arg(account.login));
            return;
        }
        SimAccount &added = source.addAccount(account);
        sendAccountEvent(source, 0, added);
        log(0, source.pk,
            QStringLiteral("Account %1 created: %2, group %3, balance %4")
                .arg(added.login)
                .arg(added.name, added.group)
                .arg(added.balance, 0, 'f', 2));
    } else if (SimAccount *account = randomAccount(source)) {
        static const qint32 leverages[] = {50, 100, 200, 300, 500};
        account->leverage = leverages[uniform(0, 4)];
        m_store.updateAccountSettings(*account);
        sendAccountEvent(source, 2, *account);
        log(0, source.pk,
            QStringLiteral("Account %1 changed: leverage 1:%2")
                .arg(account->login)
                .arg(account->leverage));
    }
    // Each step that gets this far also flips the connection state of one random eligible account.
    if (SimAccount *account = randomAccount(source)) {
        account->connected = account->connected ? 0 : 1;
        m_sendMain(buildAccountConnection(source.pk, account->pkUser, account->connected));
    }
}

void SimBridge::setMarginState(SimSource &source, SimAccount &account, qint32 state)
{
    account.marginState = state;
    m_store.updateMarginState(account);
    // Sub-codes 25, 26 and 27 stand for states 0, 1 and 2; the same state indexes the texts.
    sendAccountEvent(source, 25 + state, account);
    static const char *const texts[] = {"margin level back to normal", "margin call", "stop out"};
    log(5, source.pk,
        QStringLiteral("Account %1: %2").arg(account.login).arg(QLatin1String(texts[state])));
}

void SimBridge::marginStep()
{
    QList<SimSource *> clients = m_world.clientSources();
    if (clients.isEmpty())
        return;
    SimSource &source = *clients.first();
    // Accounts already in trouble move first: out again, or on to stop-out.
    for (SimAccount &account : source.accounts) {
        if (account.marginState == 2) {
            setMarginState(source, account, 0);
            return;
        }
        if (account.marginState == 1) {
            setMarginState(source, account, real() < 0.3 ? 2 : 0);
            return;
        }
    }
    // With nobody in trouble, a random eligible account gets a margin call.
    if (SimAccount *account = randomAccount(source))
        setMarginState(source, *account, 1);
}

void SimBridge::logStep()
{
    QList<SimSource *> clients = m_world.clientSources();
    SimSource *clearing = m_world.coverSource();
    // The client key is the first client source, else the first source, else 0; the venue is the
    // cover source when there is one.
    const qint32 client = clients.isEmpty()
                              ? (m_world.sources.empty() ? 0 : m_world.sources.front().pk)
                              : clients.first()->pk;
    const qint32 venue = clearing ? clearing->pk : client;
    // 10% rejections, 20% feed delays, 10% exposure warnings, 10% copier lines naming a second
    // source, and 50% heartbeats.
    switch (uniform(0, 9)) {
    case 0:
        log(3, venue,
            QStringLiteral("Order rejected by venue: no liquidity at the requested price"));
        break;
    case 1:
    case 2:
        log(4, venue, QStringLiteral("Price feed delay above 2 seconds"));
        break;
    case 3:
        log(5, client, QStringLiteral("Net exposure above the limit on XAUUSD"));
        break;
    case 4:
        log(2, client, QStringLiteral("Copier: master order copied to 2 slave accounts"), venue);
        break;
    default:
        log(0, venue, QStringLiteral("Heartbeat from venue"));
        break;
    }
}

double SimBridge::equityOf(const SimSource &source, const SimAccount &account, double *margin) const
{
    double equity = account.balance;
    double used = 0;
    for (const auto &[ticket, order] : source.open) {
        if (order.login != account.login)
            continue;
        // Equity adds floating profit, commission and swap of every open order of the login,
        // pending ones included, and margin sums marginOf at the account's leverage. Both are
        // rounded to cents.
        equity += m_world.profitNow(source, order) + order.commission + order.swap;
        used += m_world.marginOf(source, order, account.leverage);
    }
    if (margin)
        *margin = std::round(used * 100) / 100;
    return std::round(equity * 100) / 100;
}

void SimBridge::figuresStep(int count, const Send &sendTick)
{
    QList<SimSource *> clients = m_world.clientSources();
    // Sends up to count messages, drawing a fresh client source each time; nothing is sent without
    // client sources.
    for (int i = 0; i < count && !clients.isEmpty(); ++i) {
        SimSource &source = *clients.at(uniform(0, int(clients.size()) - 1));
        // Accounts with positions change most: pick the owner of a random open order.
        const SimAccount *account = nullptr;
        // The owner of a random market order is tried first, then any account of the source.
        if (SimOrder *order = randomOrder(source, false))
            account = source.account(order->login);
        if (!account && !source.accounts.empty())
            account = &source.accounts[uniform(0, int(source.accounts.size()) - 1)];
        if (!account)
            continue;
        double margin = 0;
        const double equity = equityOf(source, *account, &margin);
        // Free margin is sent as equity minus margin.
        sendTick(buildAccountFigures(source.pk, account->login, account->balance, equity, margin,
                                     equity - margin));
    }
}

void SimBridge::storeStep()
{
    // Without a database there is nowhere to write, so nothing is computed.
    if (!m_store.hasDatabase())
        return;
    QList<SimStore::Figures> figures;
    QSet<qint64> seen;
    for (SimSource &source : m_world.sources) {
        for (const auto &[ticket, order] : source.open) {
            const SimAccount *account = source.account(order.login);
            // The key (source << 32) | login counts each account once per source; the quint32 cast
            // keeps a negative login from filling the high bits.
            if (!account || seen.contains((qint64(source.pk) << 32) | quint32(account->login)))
                continue;
            seen.insert((qint64(source.pk) << 32) | quint32(account->login));
            double margin = 0;
            const double equity = equityOf(source, *account, &margin);
            // Only accounts with open orders get figures written.
            figures.append({account->pkUser, account->balance, equity, margin, equity - margin});
        }
    }
    m_store.updatePricesAndFigures(m_world, figures, QDateTime::currentSecsSinceEpoch());
}

void SimBridge::greet(const Send &send)
{
    // Sends a connection message for every account marked connected, through the given send, so a
    // new console learns the current state.
    for (const SimSource &source : m_world.sources) {
        for (const SimAccount &account : source.accounts) {
            if (account.connected)
                send(buildAccountConnection(source.pk, account.pkUser, 1));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Commands from a console

void SimBridge::executeOrderCommand(const TcommandSendOrder &command)
{
    const qint32 move = command.head.kod_command;
    SimSource *source = m_world.source(command.head.PK_Source);
    if (!source) {
        log(3, command.head.PK_Source,
            QStringLiteral("Order command %1 for an unknown source %2")
                .arg(move)
                .arg(command.head.PK_Source));
        return;
    }
    // Ticket 0 or below never matches an open order, so such a record goes to the new-order path.
    SimOrder *existing =
        command.ident_order > 0 ? openOrder(*source, command.ident_order) : nullptr;
    const qint32 operation = command.ident_oper;

    // Codes 14 and 25, and the close and delete operations, end an order.
    const bool closing =
        move == 14 || move == 25 || operation == ORDER_CLOSE || operation == ORDER_DELETE;
    // Code 3 naming an open ticket closes it with removed true; closing codes pass removed false
    // and announce ORDER_CLOSE.
    if (existing && (closing || move == 3)) {
        // Close (14, 25), delete a pending order (7 with ORDER_DELETE), or delete a clearing
        // order (3 naming an open ticket: a new order from the ticket has none yet).
        log(0, source->pk,
            QStringLiteral("Order command %1 (%2) for #%3 from a console")
                .arg(move)
                .arg(OperationLogText(operation).trimmed())
                .arg(existing->ticket));
        if (existing->isPending())
            deletePending(*source, existing->ticket);
        else
            closeOrder(*source, existing->ticket, !closing);
        return;
    }
    // A close or delete naming no open order is only logged.
    if (closing) {
        log(4, source->pk,
            QStringLiteral("Order command %1: no open order #%2 on %3")
                .arg(move)
                .arg(command.ident_order)
                .arg(source->name));
        return;
    }
    // Copy of a client position (7): cover it on the clearing source.
    if (existing && move == 7) {
        // Only uncovered market orders of the client server can be copied to clearing.
        if (!source->isClientServer() || existing->isPending() || existing->partnerTicket != 0) {
            log(4, source->pk,
                QStringLiteral("Copy of #%1 refused: %2")
                    .arg(existing->ticket)
                    .arg(existing->partnerTicket != 0 ? QStringLiteral("covered already")
                                                      : QStringLiteral("not a client position")));
            return;
        }
        log(0, source->pk,
            QStringLiteral("Copy of #%1 to clearing from a console").arg(existing->ticket));
        cover(*source, *existing);
        return;
    }
    // Everything else opens a new order with the record's values.
    SimSymbol *symbol = source->symbol(command.pk_symbol);
    SimAccount *account = source->account(command.login_user);
    // On the clearing source, an unknown login falls back to its first account.
    if (!account && source->isClearing() && !source->accounts.empty())
        account = &source->accounts.front();
    if (!symbol || !account) {
        log(3, source->pk,
            QStringLiteral("Order command %1 rejected: %2")
                .arg(move)
                .arg(!symbol ? QStringLiteral("unknown symbol %1").arg(command.pk_symbol)
                             : QStringLiteral("unknown login %1").arg(command.login_user)));
        return;
    }
    // The record's volume is in units and is turned back into hundredth-lots; a result of 0 or
    // less is refused.
    const qint32 lots = SimWorld::lotsFromUnits(*symbol, command.value_order);
    if (lots <= 0 || command.type_order < 0 || command.type_order > 5) {
        log(3, source->pk,
            QStringLiteral("Order command %1 rejected: volume %2, type %3")
                .arg(move)
                .arg(command.value_order)
                .arg(command.type_order));
        return;
    }
    const QString comment = decodeWireText(command.Comment);
    // Pending types use Price_open; market orders ignore it and open at the current price.
    if (IsPendingType(command.type_order)) {
        if (!placePending(*source, *account, *symbol, command.type_order, lots, command.Price_open,
                          command.value_sl, command.value_tp, comment))
            log(3, source->pk, QStringLiteral("Pending order rejected: no price"));
        return;
    }
    openMarket(*source, *account, *symbol, command.type_order, lots, command.value_sl,
               command.value_tp, comment);
}

void SimBridge::executeDealCommand(qint32 pkSource, qint32 ticket, qint32 action, double sl,
                                   double tp, double price)
{
    SimSource *source = m_world.source(pkSource);
    SimOrder *order = source ? openOrder(*source, ticket) : nullptr;
    if (!order) {
        log(4, pkSource,
            QStringLiteral("Deal command %1: no open order #%2").arg(action).arg(ticket));
        return;
    }
    // The login is copied first, because actions 0 and 1 may erase the order.
    const qint32 login = order->login;
    log(0, pkSource,
        QStringLiteral("Deal command %1 for #%2 from a console").arg(action).arg(ticket));
    // Action 0 removes or deletes, 1 closes, 2 sets stops, 3 opens a duplicate with a new ticket,
    // and 4 and 5 change the open price.
    switch (action) {
    case 0:
        if (order->isPending())
            deletePending(*source, ticket);
        else
            closeOrder(*source, ticket, true);
        break;
    case 1:
        closeOrder(*source, ticket, false);
        break;
    case 2:
        modifyStops(*source, *order, sl, tp);
        break;
    case 3: {
        SimAccount *account = source->account(order->login);
        SimSymbol *symbol = source->symbol(order->pkSymbol);
        if (account && symbol) {
            // The duplicate is built from this copy of the order's values.
            const SimOrder copy = *order;
            if (copy.isPending())
                placePending(*source, *account, *symbol, copy.type, copy.lots, copy.priceOpen,
                             copy.sl, copy.tp, copy.comment);
            else
                openMarket(*source, *account, *symbol, copy.type, copy.lots, copy.sl, copy.tp,
                           copy.comment);
        }
        break;
    }
    case 4:
    case 5:
        // A price of 0 or less leaves the order as it is; a stored change is announced as
        // ORDER_MODIFY.
        if (price > 0) {
            const SimOrder before = *order;
            order->priceOpen = price;
            order->profit = m_world.profitNow(*source, *order);
            if (storeChange(*source, *order, before, false))
                announce(*source, *order, ORDER_MODIFY);
        }
        break;
    default:
        log(4, pkSource, QStringLiteral("Deal command: unknown action %1").arg(action));
        return;
    }
    // On the clearing source, every known action sends the changed notice, even when the action
    // itself made no change; unknown actions return earlier.
    if (source->isClearing())
        m_sendMain(buildClearingOrderChanged(pkSource, login, ticket));
}

void SimBridge::executeDelete(qint32 pkSource, qint32 ticket)
{
    SimSource *source = m_world.source(pkSource);
    SimOrder *order = source ? openOrder(*source, ticket) : nullptr;
    if (!order) {
        log(4, pkSource, QStringLiteral("Delete: no open order #%1").arg(ticket));
        return;
    }
    // Pending orders are deleted; market orders are closed as removed.
    if (order->isPending())
        deletePending(*source, ticket);
    else
        closeOrder(*source, ticket, true);
}

void SimBridge::executeCheckOrder(qint32 pkSource, qint32 ticket)
{
    SimSource *source = m_world.source(pkSource);
    SimOrder *order = source ? openOrder(*source, ticket) : nullptr;
    if (!order) {
        log(4, pkSource, QStringLiteral("Check order #%1: not open on the server").arg(ticket));
        return;
    }
    // Profit and close price are refreshed in memory only and announced as ORDER_MODIFY without a
    // store write.
    order->profit = m_world.profitNow(*source, *order);
    if (const SimSymbol *symbol = source->symbol(order->pkSymbol))
        order->priceClose = SimWorld::closePrice(*symbol, order->type);
    announce(*source, *order, ORDER_MODIFY);
    log(0, pkSource,
        QStringLiteral("Check order #%1: open, login %2%3")
            .arg(ticket)
            .arg(order->login)
            .arg(order->partnerTicket ? QStringLiteral(", covered by #%1").arg(order->partnerTicket)
                                      : QString()));
}

void SimBridge::executeSymbolList(qint32 pkSource, QByteArrayView text)
{
    SimSource *source = m_world.source(pkSource);
    if (!source) {
        log(3, pkSource, QStringLiteral("Symbol list for an unknown source"));
        return;
    }
    int saved = 0;
    // Lines are split on any run of CR and LF; each line is "row,name,contract,digits", the format
    // precisionText writes.
    const QStringList lines = decodeWireText(text).split(
        QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(u',');
        if (fields.size() < 4 || fields.at(1).trimmed().isEmpty())
            continue;
        bool contractOk = false;
        bool digitsOk = false;
        const double contract = fields.at(2).trimmed().toDouble(&contractOk);
        const int digits = fields.at(3).trimmed().toInt(&digitsOk);
        // Lines are skipped unless the contract is above 0 and the digits are 0 to 10.
        if (!contractOk || !digitsOk || contract <= 0 || digits < 0 || digits > 10)
            continue;
        SimSymbol *symbol = source->symbolNamed(fields.at(1).trimmed());
        const bool isNew = symbol == nullptr;
        SimSymbol fresh;
        if (isNew) {
            fresh.name = fields.at(1).trimmed();
            // A new symbol gets bid 1.0 and an ask 10 points higher: 5 digits give ask 1.0001.
            fresh.bid = 1.0;
            fresh.ask = 1.0;
            symbol = &fresh;
        }
        symbol->digits = digits;
        symbol->contract = contract;
        symbol->point = std::pow(10.0, -digits);
        if (isNew)
            symbol->ask = symbol->bid + 10 * symbol->point;
        // A symbol the store refuses is skipped and not counted.
        if (!m_store.saveSymbol(*symbol, pkSource, isNew, QString()))
            continue;
        if (isNew) {
            if (!m_store.hasDatabase())
                symbol->pk = source->symbols.empty() ? 1 : source->symbols.back().pk + 1;
            // addSymbol keeps its own copy; symbol is repointed to it because fresh goes out of
            // scope.
            symbol = &source->addSymbol(fresh);
        }
        // Each saved symbol is announced by key with a last-price-changed notice.
        m_sendMain(buildLastPriceChanged(pkSource, symbol->pk));
        ++saved;
    }
    log(0, pkSource,
        QStringLiteral("Symbol list of %1 saved: %2 symbol(s); the server must be restarted")
            .arg(source->name)
            .arg(saved));
}

void SimBridge::executeNotice(qint32 code, qint32 headerSource, QByteArrayView body)
{
    ByteReader reader(body);
    // Three int32 values are read up front; which one is the key depends on the code below.
    const qint32 first = reader.readInt32();
    const qint32 second = reader.readInt32();
    const qint32 third = reader.readInt32();
    // Finds the first source holding pkUser and copies the reread name, book, dealing group and
    // leverage. It returns that account, or null after a log line.
    auto accountNotice = [&](qint32 pkUser, const QString &what) {
        for (SimSource &source : m_world.sources) {
            SimAccount *account = source.accountByPk.value(pkUser);
            if (!account)
                continue;
            SimAccount reread = *account;
            if (m_store.rereadAccount(pkUser, reread, nullptr)) {
                account->name = reread.name;
                account->book = reread.book;
                account->pkGroupBridge = reread.pkGroupBridge;
                account->leverage = reread.leverage;
            }
            log(0, source.pk,
                QStringLiteral("%1: account %2 (%3) reloaded, book %4, dealing group %5")
                    .arg(what)
                    .arg(account->login)
                    .arg(account->name)
                    .arg(account->book == 0 ? QStringLiteral("A") : QStringLiteral("B"))
                    .arg(account->pkGroupBridge));
            return account;
        }
        log(4, headerSource, QStringLiteral("%1: unknown account key %2").arg(what).arg(pkUser));
        return static_cast<SimAccount *>(nullptr);
    };
    auto rowNotice = [&](const QString &what, const QString &table, const QString &keyColumn,
                         const QString &nameColumn, qint32 key) {
        // A negative key reports a deleted row: -7 gives "… 7 deleted".
        const qint32 pk = qAbs(key);
        if (key < 0) {
            log(0, 0, QStringLiteral("%1 %2 deleted").arg(what).arg(pk));
            return;
        }
        const QString name = m_store.describeRow(table, keyColumn, nameColumn, pk);
        // A row not found is logged as kind 4 only when a database exists.
        log(name.isEmpty() && m_store.hasDatabase() ? 4 : 0, 0,
            QStringLiteral("%1 %2 reloaded%3")
                .arg(what)
                .arg(pk)
                .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name)));
    };

    // Codes 1, 9, 24 and 26 take the key from the first value, 5 and 6 from the second, and 10
    // from the header's source key.
    switch (code) {
    case 1:
        accountNotice(first, QStringLiteral("Book and group settings"));
        break;
    case 4:
        rowNotice(QStringLiteral("Template"), QStringLiteral("SHABLON_ACC"),
                  QStringLiteral("PK_SHABLON_ACC"), QStringLiteral("NAME_SHABLON_ACC"), first);
        break;
    case 5:
        rowNotice(QStringLiteral("Template of dealing group"), QStringLiteral("GROUP_BRIDGE"),
                  QStringLiteral("PK_GROUP_BRIDGE"), QStringLiteral("NAME_GROUP_BRIDGE"), second);
        break;
    case 6:
        accountNotice(second, QStringLiteral("Dealing group"));
        break;
    case 9:
        accountNotice(first, QStringLiteral("Clearing parameters"));
        break;
    case 10:
        rowNotice(QStringLiteral("Dealing group"), QStringLiteral("GROUP_BRIDGE"),
                  QStringLiteral("PK_GROUP_BRIDGE"), QStringLiteral("NAME_GROUP_BRIDGE"),
                  headerSource);
        break;
    case 19:
        rowNotice(QStringLiteral("Copier rule"), QStringLiteral("SOCIAL_RULES"),
                  QStringLiteral("PK_RULE_ID"), QStringLiteral("PK_USER_MASTER"), first);
        break;
    case 24:
        accountNotice(first, QStringLiteral("Account data"));
        break;
    case 26:
        // Code 26 also returns the account to margin state 0 on the source holding it.
        if (SimAccount *account = accountNotice(first, QStringLiteral("Stop-out lifted"))) {
            for (SimSource &source : m_world.sources) {
                if (source.accountByPk.value(first) == account) {
                    setMarginState(source, *account, 0);
                    break;
                }
            }
        }
        break;
    default:
        log(4, headerSource,
            QStringLiteral("Message %1 from a console not understood (%2 %3 %4)")
                .arg(code)
                .arg(first)
                .arg(second)
                .arg(third));
        break;
    }
}

QByteArray SimBridge::precisionText(qint32 pkSource) const
{
    QByteArray text;
    // source() is reached through a non-const world reference; only reads follow.
    const SimSource *source = const_cast<SimWorld &>(m_world).source(pkSource);
    if (!source)
        return text;
    // Rows are numbered from 1, one "row,name,contract,digits\r\n" line per symbol, with the
    // contract at up to 12 significant digits. An unknown source gives empty text.
    int row = 1;
    for (const SimSymbol &symbol : source->symbols) {
        text += QByteArray::number(row++) + ',' + encodeWireText(symbol.name) + ',' +
                QByteArray::number(symbol.contract, 'g', 12) + ',' +
                QByteArray::number(symbol.digits) + "\r\n";
    }
    return text;
}
