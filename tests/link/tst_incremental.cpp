/*
 * Checks, with seeded random message streams, that the bridge's incremental bookkeeping ends where
 * a full recomputation ends. Model builds a SourceList of sources, each with two symbols and three
 * accounts, and wires an InboundHandlers to it in one partner mode and netting scope. It feeds
 * encoded messages to the tick or main handler and drains the change feed after each; describe and
 * describeFigures then flatten the model into text that can be compared. Two tests feed the same
 * stream to an Incremental and a Full model and compare their text after every message. A third
 * drives a PricedModel with ticks, order events and account figures, checking live prices and
 * account sums against a plain walk, and checking each drained change batch against what is still
 * in the model.
 */
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/inboundindex.h"
#include "model/changefeed.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <span>

// Partner links recomputed for the orders a message concerns must give the model that the
// recomputation of every order of every source gives, whatever the stream of messages.
namespace {

// One source to build: its key, and the kind that goes into its only setting string.
struct SourceSpec
{
    // Key of the source: its number in describe lines, the S-name suffix and the thousands part of
    // its account keys.
    int pk;
    // Appended to "SOURCE=" to make the one entry of the source's setting list.
    const char *kind;
};
// Two servers look for their covers, the terminal looks for the client orders it covers, and the
// bridge's own FIX front end nets its fills.
constexpr SourceSpec Sources[] = {
    {1, "MT4_SERVER"}, {2, "MT4_TERMINAL"}, {3, "MT4_SERVER"}, {4, "QOR_FIX"}};
// Each source gets one account per login here, so a login names one account on every source;
// orderEvent sometimes sends 999, which no source holds.
constexpr int Logins[] = {101, 102, 103};
constexpr int MaxTicket = 8; // few tickets: pairs, duplicates and re-use meet often
// Indexed by the constructor's loop, so symbol key 10 is EURUSD and 11 is GBPUSD on every source;
// the generators draw 10 or 11 to match.
const char *const SymbolNames[] = {"EURUSD", "GBPUSD"};

// One bridge model under test: sources with their symbols and accounts, a DebugLog, and the
// InboundHandlers that apply messages to them. Two Models fed the same bytes differ only in
// partner mode and netting scope, so any difference in their text comes from those two settings.
class Model
{
public:
    // Builds every source from specs, with symbols 10 and 11 and one account per login, and only
    // then creates the handlers over the finished list, so they start from a complete model.
    explicit Model(InboundHandlers::PartnerMode mode,
                   NettingScope scope = NettingScope::AccountSymbol,
                   std::span<const SourceSpec> specs = Sources)
    {
        for (const SourceSpec &spec : specs) {
            // Source names are S plus the key, e.g. S3 for key 3.
            TSource *source = list.AddSource(
                std::make_unique<TSource>(spec.pk, QStringLiteral("S%1").arg(spec.pk),
                                          QStringList{QStringLiteral("SOURCE=") + spec.kind}));
            for (int s = 0; s < 2; ++s) {
                auto symbol = std::make_unique<TSymbolSource>();
                symbol->PK_SymbolSource = 10 + s;
                symbol->Name_many = SymbolNames[s];
                symbol->SetDigits(5);
                source->AddSymbol(std::move(symbol));
            }
            for (const int login : Logins) {
                auto user = std::make_unique<TUserBridge>();
                // Account key is source key times 1000 plus login, e.g. 3102 for login 102 on
                // source 3; with logins below 1000 no two accounts share a key.
                user->PK_USER = spec.pk * 1000 + login;
                user->Login = login;
                source->AddUser(std::move(user));
            }
        }
        // handlers is given list and the address of log, and it is declared after both, so it is
        // destroyed before them.
        handlers = std::make_unique<InboundHandlers>(list, &log);
        handlers->setPartnerMode(mode);
        handlers->setNettingScope(scope);
        // Every Model gets the same viewer, so partner mode and netting scope are the only
        // settings that differ between the two models in a test.
        InboundViewer viewer;
        viewer.manager.ShowAdmin = true;
        viewer.mainAdmin = true;
        handlers->setViewer(viewer);
        // A fixed clock makes any time the handlers read the same in both models and in every run,
        // so describeFigures can compare times exactly.
        handlers->setClock([] { return std::int64_t(1700000000); });
    }

    // Decodes only the header to route the message: tick-link bytes go to handleTick, all others
    // to handleMain, and the full bytes are passed along. The two models of a test must get the
    // same bytes in the same order for their text to be comparable.
    void feed(bool tickLink, const QByteArray &bytes)
    {
        ByteReader reader(bytes);
        const TcommandSend head = TcommandSend::decode(reader);
        const LinkMessage message{head.kod_command, head.length_command, head.PK_Source, bytes};
        if (tickLink)
            handlers->handleTick(message);
        else
            handlers->handleMain(message);
        // The refresh cycle drains the feed; a mark must never outlive an order anyway.
        list.changes().drain();
    }

    // Every order with its place, ticket, prices and partner (by place).
    QStringList describe() const
    {
        // Maps each order's address to its position text, so a partner pointer prints as the place
        // of the order it points at and compares across two models whose addresses differ.
        QHash<const TOrderMainNew *, QString> place;
        // Visits open orders, then closed ones, account by account in list order, labelling each
        // source/login/openN or closedN. N restarts for each list, so the labels depend on the
        // order within each list, which both models must keep alike.
        const auto each = [&](auto visit) {
            for (const auto &source : list.Sources()) {
                for (const auto &user : source->ListUser()) {
                    int i = 0;
                    for (const auto &order : user->ListOrderUser())
                        visit(order.get(), QStringLiteral("%1/%2/open%3")
                                               .arg(source->PK_SOURCE)
                                               .arg(user->Login)
                                               .arg(i++));
                    i = 0;
                    for (const auto &order : user->ListOrderHyst())
                        visit(order.get(), QStringLiteral("%1/%2/closed%3")
                                               .arg(source->PK_SOURCE)
                                               .arg(user->Login)
                                               .arg(i++));
                }
            }
        };
        // First pass: learn every order's place before any partner is printed.
        each([&](const TOrderMainNew *order, const QString &at) { place.insert(order, at); });
        QStringList lines;
        each([&](const TOrderMainNew *order, const QString &at) {
            // A partner pointer that matches no order of the model prints freed! instead of a
            // place, so a dangling link shows up as a difference; no partner prints "-", which the
            // tests count as unlinked.
            const QString partner =
                order->Order_CL ? place.value(order->Order_CL, "freed!") : QStringLiteral("-");
            // Prices and profit are printed to 12 significant digits, so the two models must agree
            // to that precision.
            lines.append(QStringLiteral("%1 #%2 %3 %4 %5 %6 %7 -> %8")
                             .arg(at)
                             .arg(order->IdentOrder)
                             .arg(order->InfoMany)
                             .arg(int(order->TypeOrder))
                             .arg(order->PriceOpen, 0, 'g', 12)
                             .arg(order->ClosePrice(), 0, 'g', 12)
                             .arg(order->Profit(), 0, 'g', 12)
                             .arg(partner));
        });
        return lines;
    }

    // What netting and partner links change beyond describe(): each order's volume, netting
    // mark, times and operation, and each account's figures, partner sums included.
    QStringList describeFigures() const
    {
        QStringList lines;
        for (const auto &source : list.Sources()) {
            for (const auto &user : source->ListUser()) {
                // Summed straight from the open orders and printed beside the account's own
                // FloatingProfit, so a stale account sum shows even when the orders agree.
                double floating = 0;
                for (const auto &order : user->ListOrderUser())
                    floating += order->Profit() + order->Comission + order->storage;
                // key_delta_PL is printed as an int, so a pending mark in one model and not the
                // other shows as a difference.
                lines.append(QString::asprintf(
                    "%d/%d floating %.10g sums %.8g balance %.10g equity %.10g covered %.10g "
                    "cover profit %.10g closed %zu trades %d changed %d",
                    source->PK_SOURCE, user->Login, floating, user->FloatingProfit(),
                    user->balance, user->equity,
                    user->Get_CLHLot(), user->Get_CLHProf(), user->ListOrderHyst().size(),
                    user->Count_hyst_order, int(user->key_delta_PL)));
                // Open orders first, then closed, in the same order as describe.
                for (const auto *orders : {&user->ListOrderUser(), &user->ListOrderHyst()}) {
                    for (const auto &order : *orders) {
                        // The crc field is what fillsAndClosesEqualFullRecomputation counts (" crc
                        // 1 ") as a closed trade.
                        lines.append(QString::asprintf(
                            "  #%d vol %d crc %d open %d close %d op %d closes #%d",
                            order->IdentOrder, order->ValueOrder, int(order->crc),
                            order->TimeOrderCreate, order->TimeOrderClose,
                            int(order->typeOperation), order->IdentOrder_Close));
                    }
                }
            }
        }
        return lines;
    }

    SourceList list;
    DebugLog log;
    // Declared last so it is destroyed first, while list and log still exist.
    std::unique_ptr<InboundHandlers> handlers;
};

// Encodes one random order event for the Sources stream. Tickets run from 1 to MaxTicket so the
// same ticket recurs, the symbol is 10 or 11, and the volume is 10000, 20000 or 30000.
QByteArray orderEvent(QRandomGenerator &random)
{
    // Creates fill three of nine slots, so orders are made faster than they are closed, deleted or
    // changed.
    static const TOperationOrder ops[] = {ORDER_CREATE, ORDER_CREATE, ORDER_CREATE,
                                          ORDER_CLOSE,  ORDER_DELETE, ORDER_MODIFY,
                                          FILLED_ORDER, ORDER_ACTIVE, ORDER_MODIFY_AB};
    TcommandSendOrder record;
    // Any of the four sources, drawn evenly.
    const int pk = Sources[random.bounded(4)].pk;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pk};
    record.ident_oper = ops[random.bounded(int(std::size(ops)))];
    record.ident_order = 1 + random.bounded(MaxTicket);
    record.pk_symbol = 10 + random.bounded(2);
    record.value_order = 10000 * (1 + random.bounded(3));
    // One event in four carries an open price of 0; the others fall between 1.1 and 1.1099.
    record.Price_open = random.bounded(4) == 0 ? 0 : 1.1 + random.bounded(100) * 1e-4;
    record.Price_close = 1.1 + random.bounded(100) * 1e-4;
    // Types 0 to 5.
    record.type_order = random.bounded(6);
    // Now and then an account the source does not have.
    record.login_user = random.bounded(10) == 0 ? 999 : Logins[random.bounded(3)];
    // Profit from -500 to 499.
    record.profit = random.bounded(1000) - 500;
    record.time_open = 1700000000 + random.bounded(100);
    return record.encoded();
}

// Draws 0 to 99 to pick the kind: below 55 an order event, then 20 pairs, 10 removals, 5 account
// events and 10 ticks. Only ticks set *tickLink, which makes feed use handleTick.
QByteArray randomMessage(QRandomGenerator &random, bool *tickLink)
{
    *tickLink = false;
    const int pick = random.bounded(100);
    if (pick < 55)
        return orderEvent(random);
    if (pick < 75) {
        // A pair, mostly announced by its originating source.
        const int src = Sources[random.bounded(4)].pk;
        const int dst = Sources[random.bounded(4)].pk;
        // The header names src four times in five; otherwise it names a random source, which may
        // be another one.
        const int header = random.bounded(5) == 0 ? Sources[random.bounded(4)].pk : src;
        ByteWriter writer;
        TcommandSend{LinkCode::ClearingCopy, 28, header}.encode(writer);
        // Body: source, destination and two tickets, each ticket from 1 to MaxTicket, so pairs
        // often name orders that exist.
        writer.writeInt32(src);
        writer.writeInt32(dst);
        writer.writeInt32(1 + random.bounded(MaxTicket));
        writer.writeInt32(1 + random.bounded(MaxTicket));
        return writer.take();
    }
    if (pick < 85) {
        ByteWriter writer;
        // A removal names one ticket against a random source.
        TcommandSend{LinkCode::ClearingOrderRemoved, 16, Sources[random.bounded(4)].pk}.encode(
            writer);
        writer.writeInt32(1 + random.bounded(MaxTicket));
        return writer.take();
    }
    if (pick < 90) {
        // An account goes, or comes (back).
        ByteWriter writer;
        const int pk = Sources[random.bounded(4)].pk;
        TcommandSend{LinkCode::AccountEvent, 1140, pk}.encode(writer);
        // Sub-code 0 or 1, drawn evenly.
        const int subCode = random.bounded(2);
        writer.writeInt32(subCode);
        // Account key pk*1000 + 500..599, a range the constructor's keys (pk*1000 + 101..103) do
        // not use, while the login is an existing one.
        writer.writeInt32(pk * 1000 + 500 + random.bounded(100));
        TUserRecord record;
        record.login = Logins[random.bounded(3)];
        record.encode(writer);
        return writer.take();
    }
    *tickLink = true;
    // Bid from 1.1 to 1.1099 and ask from 1.1002 to 1.1101, drawn independently.
    return buildTickPrice(Sources[random.bounded(4)].pk, 10 + random.bounded(2),
                          1.1 + random.bounded(100) * 1e-4, 1.1002 + random.bounded(100) * 1e-4);
}

// Fills land on a FIX clearing venue and on the bridge's own FIX front end; the two servers'
// orders are covered there, so closes and fills move partner links across sources.
constexpr SourceSpec FillSources[] = {
    {1, "MT4_SERVER"}, {3, "MT4_SERVER"}, {4, "QOR_FIX"}, {5, "LMAX"}};
// Twice MaxTicket, so tickets in the fill stream recur less often.
constexpr int FillTickets = 16;

// Draws 0 to 99: below 60 an order event, then 20 covers, 5 removals, 3 account events, 4 account
// figures and 8 ticks. Account figures and ticks both go to the tick link.
QByteArray fillStreamMessage(QRandomGenerator &random, bool *tickLink)
{
    *tickLink = false;
    // Any of the four fill sources, drawn evenly.
    const auto anySource = [&] { return FillSources[random.bounded(4)].pk; };
    const int pick = random.bounded(100);
    if (pick < 60) {
        // Mostly fills and closes, on the netting sources three times in four.
        static const TOperationOrder ops[] = {ORDER_CREATE, ORDER_CREATE, ORDER_CREATE,
                                              ORDER_CREATE, ORDER_CLOSE,  ORDER_CLOSE,
                                              ORDER_DELETE, FILLED_ORDER, ORDER_MODIFY,
                                              ORDER_ACTIVE};
        TcommandSendOrder record;
        // Indexes 0 and 1 are the two servers, 2 and 3 are QOR_FIX and LMAX.
        const int pk = random.bounded(4) == 0 ? FillSources[random.bounded(2)].pk
                                              : FillSources[2 + random.bounded(2)].pk;
        record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pk};
        record.ident_oper = ops[random.bounded(int(std::size(ops)))];
        record.ident_order = 1 + random.bounded(FillTickets);
        record.pk_symbol = 10 + random.bounded(2);
        // Volumes 10000 to 40000 in steps of 10000.
        record.value_order = 10000 * (1 + random.bounded(4));
        record.Price_open = random.bounded(6) == 0 ? 0 : 1.1 + random.bounded(100) * 1e-4;
        record.Price_close = 1.1 + random.bounded(100) * 1e-4;
        // Market fills mostly; now and then a pending order that a later message fills.
        record.type_order = random.bounded(6) == 0 ? 2 + random.bounded(4) : random.bounded(2);
        record.login_user = Logins[random.bounded(3)];
        record.profit = random.bounded(1000) - 500;
        // Commission from 0 to -9; storage from -2 to 2.
        record.comission = -random.bounded(10);
        record.storage = random.bounded(5) - 2;
        record.time_open = 1700000000 + random.bounded(300);
        // Close times 1700000300 to 1700000599 always come after open times 1700000000 to
        // 1700000299.
        record.time_close = 1700000300 + random.bounded(300);
        return record.encoded();
    }
    if (pick < 80) {
        // A cover: a server's ticket paired with a ticket of a netting source, mostly.
        const int src = FillSources[random.bounded(4) == 0 ? 2 + random.bounded(2)
                                                           : random.bounded(2)].pk;
        const int dst = FillSources[2 + random.bounded(2)].pk;
        ByteWriter writer;
        // The header always names src in this stream.
        TcommandSend{LinkCode::ClearingCopy, 28, src}.encode(writer);
        writer.writeInt32(src);
        writer.writeInt32(dst);
        writer.writeInt32(1 + random.bounded(FillTickets));
        writer.writeInt32(1 + random.bounded(FillTickets));
        return writer.take();
    }
    if (pick < 85) {
        ByteWriter writer;
        TcommandSend{LinkCode::ClearingOrderRemoved, 16, anySource()}.encode(writer);
        writer.writeInt32(1 + random.bounded(FillTickets));
        return writer.take();
    }
    if (pick < 88) {
        ByteWriter writer;
        const int pk = anySource();
        TcommandSend{LinkCode::AccountEvent, 1140, pk}.encode(writer);
        writer.writeInt32(random.bounded(2));
        writer.writeInt32(pk * 1000 + 500 + random.bounded(100));
        TUserRecord record;
        record.login = Logins[random.bounded(3)];
        record.encode(writer);
        return writer.take();
    }
    *tickLink = true;
    if (pick < 92) {
        // Figures for a random source and login: two values from 1000 to 1099, then fixed 10 and
        // 990.
        return buildAccountFigures(anySource(), Logins[random.bounded(3)],
                                   1000 + random.bounded(100), 1000 + random.bounded(100), 10, 990);
    }
    return buildTickPrice(anySource(), 10 + random.bounded(2), 1.1 + random.bounded(100) * 1e-4,
                          1.1002 + random.bounded(100) * 1e-4);
}

} // namespace

// The index-driven re-pricing against a plain walk of the model: after a price, every open
// order of that symbol on that source stands at the new price.
// `before` is the symbol's (bid, ask) before the message.
void verifyRepricedByScan(const Model &model, const QByteArray &bytes,
                          std::pair<double, double> before)
{
    // Re-reads the tick body in the order it follows the header: symbol key, bid, ask.
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    const int pkSymbol = reader.readInt32();
    const double bid = reader.readDouble();
    const double ask = reader.readDouble();
    const TSource *source = model.list.GetSourcePK(head.PK_Source);
    const TSymbolSource *symbol = source->GetSymbol(pkSymbol);
    // If the tick left bid and ask as they were, there is nothing to check.
    if (before == std::pair(bid, ask))
        return;
    for (const auto &user : source->ListUser()) {
        for (const auto &order : user->ListOrderUser()) {
            // Matches orders by symbol name and checks only types up to 5.
            if (order->InfoMany != symbol->Name_many || order->TypeOrder > 5)
                continue;
            // Sells and buy limit/stop orders close at ask, all others at bid; e.g. after bid
            // 1.105 and ask 1.1052, a sell stands at 1.1052 and a buy at 1.105.
            const bool atAsk = order->TypeOrder == ORDER_SELL_BRIDGE ||
                               order->TypeOrder == ORDER_BUY_LIMIT_BRIDGE ||
                               order->TypeOrder == ORDER_BUY_STOP_BRIDGE;
            // On a mismatch QCOMPARE records the failure and returns from this helper.
            QCOMPARE(order->ClosePrice(), atAsk ? ask : bid);
        }
    }
}

namespace {

// Prices read when an order is read, account sums brought up to date by the refresh cycle:
// after any stream of ticks and order events they must equal what a plain walk of the model
// computes from the rules at that moment.
struct PricedSymbol
{
    // Symbol key, the same on both sources.
    int pk;
    const char *name;
    double level; // around which its ticks move
};
// Dollar-quoted, dollar-based and a cross that converts through USDJPY.
constexpr PricedSymbol PricedSymbols[] = {
    {10, "EURUSD", 1.1}, {11, "USDJPY", 150}, {12, "EURJPY", 160}, {13, "GBPUSD", 1.27}};
constexpr int PricedServer = 1; // an MT4 server
constexpr int PricedQor = 4;    // the bridge's FIX front end: fills are netted
// Four logins, each an account on both sources.
constexpr int PricedLogins[] = {201, 202, 203, 204};

// Two sources, PricedServer and PricedQor, each with all four PricedSymbols and four accounts. The
// handlers stay in their default partner mode and netting scope, since neither setter is called.
class PricedModel
{
public:
    PricedModel()
    {
        for (const auto &[pk, kind] :
             {std::pair{PricedServer, "MT4_SERVER"}, std::pair{PricedQor, "QOR_FIX"}}) {
            TSource *source = list.AddSource(std::make_unique<TSource>(
                pk, QStringLiteral("P%1").arg(pk), QStringList{QStringLiteral("SOURCE=") + kind}));
            for (const PricedSymbol &priced : PricedSymbols) {
                auto symbol = std::make_unique<TSymbolSource>();
                symbol->PK_SymbolSource = priced.pk;
                symbol->Name_many = priced.name;
                symbol->SetDigits(5);
                source->AddSymbol(std::move(symbol));
            }
            for (const int login : PricedLogins) {
                auto user = std::make_unique<TUserBridge>();
                // Account key pk*1000 + login, e.g. 4201 for login 201 on PricedQor.
                user->PK_USER = pk * 1000 + login;
                user->Login = login;
                source->AddUser(std::move(user));
            }
        }
        handlers = std::make_unique<InboundHandlers>(list, &log);
        InboundViewer viewer;
        viewer.manager.ShowAdmin = true;
        viewer.mainAdmin = true;
        handlers->setViewer(viewer);
        // Same fixed clock as Model, so runs repeat exactly.
        handlers->setClock([] { return std::int64_t(1700000000); });
    }

    SourceList list;
    DebugLog log;
    std::unique_ptr<InboundHandlers> handlers;
};

// Uniform over the four priced symbols.
const PricedSymbol &pickSymbol(QRandomGenerator &random)
{
    return PricedSymbols[random.bounded(int(std::size(PricedSymbols)))];
}

// Order event on a random priced symbol: PricedQor one time in three, tickets 1 to 30, volumes
// 1000 to 200000 in steps of 1000. Open and close prices lie within about ±1% of the level; e.g.
// EURJPY at 160 gives 158.4 to 161.584.
QByteArray pricedOrderEvent(QRandomGenerator &random)
{
    static const TOperationOrder ops[] = {ORDER_CREATE, ORDER_CREATE, ORDER_CREATE, ORDER_CLOSE,
                                          ORDER_DELETE, ORDER_MODIFY, FILLED_ORDER, ORDER_ACTIVE};
    const PricedSymbol &symbol = pickSymbol(random);
    TcommandSendOrder record;
    const int pk = random.bounded(3) == 0 ? PricedQor : PricedServer;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pk};
    record.ident_oper = ops[random.bounded(int(std::size(ops)))];
    record.ident_order = 1 + random.bounded(30);
    record.pk_symbol = symbol.pk;
    record.value_order = 1000 * (1 + random.bounded(200));
    record.Price_open = symbol.level * (1 + (random.bounded(200) - 100) * 1e-4);
    record.Price_close = symbol.level * (1 + (random.bounded(200) - 100) * 1e-4);
    // Mostly market orders, some pending, now and then a type that has no price.
    record.type_order = random.bounded(10) == 0 ? 6 + random.bounded(4) : random.bounded(6);
    record.login_user = PricedLogins[random.bounded(int(std::size(PricedLogins)))];
    record.profit = random.bounded(2000) - 1000;
    record.comission = -random.bounded(10);
    // Storage from -5.0 to 4.9 in tenths.
    record.storage = (random.bounded(100) - 50) * 0.1;
    record.time_open = 1700000000 + random.bounded(1000);
    return record.encoded();
}

// Every open order's figures exactly as the rules give them now, every closed order's stored
// ones, every account's floating profit and equity against the sum over its orders. The sums
// are grouped by symbol and side, so they may differ from the plain sum in the last bits only.
QString pricedMismatch(const SourceList &list, int *liveOrders)
{
    // Relative tolerance 1e-7, absolute when the wanted value is below 1: want 2000 allows 0.0002,
    // want 0.5 allows 1e-7.
    const auto close = [](double got, double want) {
        return std::abs(got - want) <= 1e-7 * std::max(1.0, std::abs(want));
    };
    for (const auto &source : list.Sources()) {
        for (const auto &user : source->ListUser()) {
            double floating = 0;
            double charges = 0;
            for (const auto &order : user->ListOrderUser()) {
                const TSymbolSource *symbol = order->SymbolSource;
                // A symbol is live only once its bid (value_1) and ask (value_2) are both nonzero;
                // until then the order's stored profit is the expected one.
                const bool live = symbol && symbol->value_1 != 0 && symbol->value_2 != 0;
                const double profit =
                    live ? order->ProfitAt(symbol->value_1, symbol->value_2) : order->profit;
                double closePrice = order->PriceClose;
                // Only types up to ORDER_SELL_STOP_BRIDGE take the live close price; the others
                // keep PriceClose.
                if (live && order->TypeOrder <= ORDER_SELL_STOP_BRIDGE) {
                    const bool atAsk = order->TypeOrder == ORDER_SELL_BRIDGE ||
                                       order->TypeOrder == ORDER_BUY_LIMIT_BRIDGE ||
                                       order->TypeOrder == ORDER_BUY_STOP_BRIDGE;
                    closePrice = atAsk ? symbol->value_2 : symbol->value_1;
                }
                *liveOrders += live && profit != 0 ? 1 : 0;
                // Single orders are compared exactly: Profit() and ClosePrice() must equal, bit
                // for bit, what ProfitAt and the side rule give.
                if (order->Profit() != profit || order->ClosePrice() != closePrice)
                    return QStringLiteral(
                               "open order %1 of %2: profit %3 want %4, close %5 want %6")
                        .arg(order->IdentOrder)
                        .arg(user->Login)
                        .arg(order->Profit(), 0, 'g', 17)
                        .arg(profit, 0, 'g', 17)
                        .arg(order->ClosePrice(), 0, 'g', 17)
                        .arg(closePrice, 0, 'g', 17);
                floating += profit;
                charges += order->Comission + order->storage;
            }
            // Closed orders must return their stored profit and close price whatever ticks came
            // since.
            for (const auto &order : user->ListOrderHyst()) {
                if (order->Profit() != order->profit || order->ClosePrice() != order->PriceClose)
                    return QStringLiteral("closed order %1 does not keep its figures")
                        .arg(order->IdentOrder);
            }
            // Account sums only need to match within tolerance, since they are grouped by symbol
            // and side.
            if (!close(user->FloatingProfit(), floating))
                return QStringLiteral("account %1 of %2: floating %3 want %4")
                    .arg(user->Login)
                    .arg(source->PK_SOURCE)
                    .arg(user->FloatingProfit(), 0, 'g', 17)
                    .arg(floating, 0, 'g', 17);
            // Equity is recomputed here, so the check is on KalkEquity's result against balance
            // plus floating plus commissions and storage.
            user->KalkEquity();
            if (!close(user->equity, user->balance + floating + charges))
                return QStringLiteral("account %1: equity %2 want %3")
                    .arg(user->Login)
                    .arg(user->equity, 0, 'g', 17)
                    .arg(user->balance + floating + charges, 0, 'g', 17);
        }
    }
    // An empty string means every account passed.
    return {};
}

} // namespace

// Three data-driven tests; each row is a seed, so a failing stream replays exactly from its seed.
class TestIncremental final : public QObject
{
    Q_OBJECT
private slots:
    void incrementalEqualsFullRecomputation_data();
    void incrementalEqualsFullRecomputation();
    void fillsAndClosesEqualFullRecomputation_data();
    void fillsAndClosesEqualFullRecomputation();
    void pricesAndSumsEqualFullRecomputation_data();
    void pricesAndSumsEqualFullRecomputation();
};

// 24 seeds, one row each.
void TestIncremental::incrementalEqualsFullRecomputation_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Feeds 400 random messages to an Incremental and a Full model and compares their describe() after
// each. On a difference it prints every differing line with its step and fails. For ticks it also
// checks the incremental model's repricing by a scan. At the end it requires some linked orders,
// and that a full Init_CL_Order over every source leaves the incremental text unchanged.
void TestIncremental::incrementalEqualsFullRecomputation()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    Model incremental(InboundHandlers::PartnerMode::Incremental);
    Model full(InboundHandlers::PartnerMode::Full);
    int linked = 0;
    for (int step = 0; step < 400; ++step) {
        bool tickLink = false;
        const QByteArray bytes = randomMessage(random, &tickLink);
        // Captured before feeding, since feeding the tick moves the symbol's prices.
        std::pair<double, double> before;
        if (tickLink) {
            // Reads the source and symbol keys from the raw bytes at offsets 8 and 12 as
            // little-endian int32s, to find the symbol before the tick lands.
            const TSymbolSource *symbol =
                incremental.list.GetSourcePK(qFromLittleEndian<qint32>(bytes.data() + 8))
                    ->GetSymbol(qFromLittleEndian<qint32>(bytes.data() + 12));
            before = {symbol->value_1, symbol->value_2};
        }
        incremental.feed(tickLink, bytes);
        full.feed(tickLink, bytes);
        const QStringList got = incremental.describe();
        const QStringList want = full.describe();
        if (got != want) {
            // value(i) yields an empty string past a list's end, so lists of unequal length still
            // print every extra line.
            for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
                const QString a = got.value(i);
                const QString b = want.value(i);
                if (a != b)
                    qWarning().noquote() << "step" << step << "\n  got " << a << "\n  want" << b;
            }
            QFAIL("incremental partner links differ from the full recomputation");
        }
        for (const QString &line : got)
            linked += line.endsWith(QLatin1String("-> -")) ? 0 : 1;
        if (tickLink)
            verifyRepricedByScan(incremental, bytes, before);
    }
    // The stream did link orders, or the comparison proves little.
    QVERIFY(linked > 0);

    // And recomputing everything once more changes nothing.
    const QStringList before = incremental.describe();
    // Recomputes the partner links of the incremental model only; its text must equal what the
    // step-by-step updates left.
    for (const auto &source : incremental.list.Sources())
        source->Init_CL_Order();
    QCOMPARE(incremental.describe(), before);
}

// 24 seeds, one row each.
void TestIncremental::fillsAndClosesEqualFullRecomputation_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Fills netted where they land, the index kept in place and partner links recomputed for the
// tickets that moved, against netting every account of the source, rebuilding the index and
// recomputing every partner link, after every message of a stream of fills, closes and covers.
void TestIncremental::fillsAndClosesEqualFullRecomputation()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The incremental side nets by account and symbol, the full side over the whole source, both
    // on FillSources. Since figures are compared too, the two scopes must give the same volumes,
    // marks and account sums on every stream here.
    Model incremental(InboundHandlers::PartnerMode::Incremental, NettingScope::AccountSymbol,
                      FillSources);
    Model full(InboundHandlers::PartnerMode::Full, NettingScope::Source, FillSources);
    int linked = 0;
    int closedTrades = 0;
    for (int step = 0; step < 400; ++step) {
        bool tickLink = false;
        const QByteArray bytes = fillStreamMessage(random, &tickLink);
        incremental.feed(tickLink, bytes);
        full.feed(tickLink, bytes);
        // Orders first, then figures, so one list comparison covers both.
        QStringList got = incremental.describe() + incremental.describeFigures();
        QStringList want = full.describe() + full.describeFigures();
        if (got != want) {
            for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
                if (got.value(i) != want.value(i))
                    qWarning().noquote() << "step" << step << "\n  got " << got.value(i)
                                         << "\n  want" << want.value(i);
            }
            QFAIL("fills netted where they land differ from the full recomputation");
        }
        // Linked orders are counted after every step, from the incremental model.
        for (const QString &line : incremental.describe())
            linked += line.endsWith(QLatin1String("-> -")) ? 0 : 1;
    }
    // Closed trades are counted once, after the last step, from lines with crc 1.
    for (const QString &line : incremental.describeFigures())
        closedTrades += line.contains(QLatin1String(" crc 1 ")) ? 1 : 0;
    // The stream netted fills into closed trades and linked orders, or it proves little.
    QVERIFY(closedTrades > 0);
    QVERIFY(linked > 0);
    // The index was kept in step, never thrown away.
    QVERIFY(incremental.handlers->index().isValid());
}

void TestIncremental::pricesAndSumsEqualFullRecomputation_data()
{
    // 16 seeds, one row each.
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 16; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Drives one PricedModel with 1500 messages: 55% ticks, 35% order events, 5% removals and 5%
// account figures. pricedMismatch must find nothing after every message. About one step in eight
// the change feed is drained and the batch is checked against the model.
void TestIncremental::pricesAndSumsEqualFullRecomputation()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    PricedModel model;
    QSet<const TSymbolSource *> tickedSinceDrain;
    int liveOrders = 0;
    int drains = 0;
    int closedOnlyMarks = 0;
    for (int step = 0; step < 1500; ++step) {
        const int pick = random.bounded(100);
        QByteArray bytes;
        bool tickLink = false;
        if (pick < 55) {
            const PricedSymbol &priced = pickSymbol(random);
            // Ticks go to PricedQor one time in three.
            const int pk = random.bounded(3) == 0 ? PricedQor : PricedServer;
            const double bid = priced.level * (1 + (random.bounded(200) - 100) * 1e-4);
            // Ask is always bid times 1.0002, e.g. 1.1 gives 1.10022.
            bytes = buildTickPrice(pk, priced.pk, bid, bid * 1.0002);
            tickLink = true;
            const TSymbolSource *symbol = model.list.GetSourcePK(pk)->GetSymbol(priced.pk);
            // Only ticks that move the bid are recorded, so marks are required only for holders of
            // symbols whose bid changed.
            if (symbol->value_1 != bid)
                tickedSinceDrain.insert(symbol);
        } else if (pick < 90) {
            bytes = pricedOrderEvent(random);
        } else if (pick < 95) {
            ByteWriter writer;
            TcommandSend{LinkCode::ClearingOrderRemoved, 16, PricedServer}.encode(writer);
            writer.writeInt32(1 + random.bounded(30));
            bytes = writer.take();
        } else {
            const int login = PricedLogins[random.bounded(int(std::size(PricedLogins)))];
            const double balance = 1000 + random.bounded(10000);
            // Account figures always go to PricedServer, with balance in the first, second and
            // fourth figures and 0 in the third.
            bytes = buildAccountFigures(PricedServer, login, balance, balance, 0, balance);
            tickLink = true;
        }
        ByteReader reader(bytes);
        const TcommandSend head = TcommandSend::decode(reader);
        const LinkMessage message{head.kod_command, head.length_command, head.PK_Source, bytes};
        if (tickLink)
            model.handlers->handleTick(message);
        else
            model.handlers->handleMain(message);

        // Between drains the figures are read as they stand (sums stale or not).
        const QString mismatch = pricedMismatch(model.list, &liveOrders);
        if (!mismatch.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: ").arg(step) + mismatch));

        // Seven steps in eight skip the drain, so marks build up over several messages before a
        // batch is checked.
        if (random.bounded(8) != 0)
            continue;
        const ChangeBatch batch = model.list.changes().drain();
        ++drains;
        // Holds every account and order still in a list, as void pointers so both kinds share one
        // set.
        QSet<const void *> alive;
        // Accounts the batch handed out, for lookup by holder.
        QSet<const TUserBridge *> marked(batch.accounts.cbegin(), batch.accounts.cend());
        for (const auto &source : model.list.Sources()) {
            for (const auto &user : source->ListUser()) {
                alive.insert(user.get());
                bool holdsOpen = false;
                bool holdsClosed = false;
                for (const auto &order : user->ListOrderUser()) {
                    alive.insert(order.get());
                    holdsOpen |= tickedSinceDrain.contains(order->SymbolSource);
                }
                for (const auto &order : user->ListOrderHyst()) {
                    alive.insert(order.get());
                    holdsClosed |= tickedSinceDrain.contains(order->SymbolSource);
                }
                // Every holder of a symbol that ticked, open or closed, is handed out.
                QVERIFY2(!(holdsOpen || holdsClosed) || marked.contains(user.get()),
                         qPrintable(QStringLiteral("step %1: account %2 not marked")
                                        .arg(step)
                                        .arg(user->Login)));
                // Counts accounts that hold the ticked symbol only in closed orders; the test
                // requires at least one, so that path is exercised.
                closedOnlyMarks += holdsClosed && !holdsOpen ? 1 : 0;
                // After a drain no account may keep key_delta_PL set.
                QVERIFY(!user->key_delta_PL);
            }
        }
        for (const TOrderMainNew *order : batch.orders)
            QVERIFY2(alive.contains(order), "a freed order was handed out");
        for (const TUserBridge *user : batch.accounts)
            QVERIFY2(alive.contains(user), "a freed account was handed out");
        // The drain must leave no mark behind.
        QCOMPARE(model.list.changes().markCount(), 0);
        // Starts the next drain period with no ticked symbols.
        tickedSinceDrain.clear();
    }
    // The stream priced orders, drained and marked accounts by their closed orders alone.
    QVERIFY(liveOrders > 100);
    QVERIFY(drains > 50);
    QVERIFY(closedOnlyMarks > 0);
}

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestIncremental)
#include "tst_incremental.moc"
