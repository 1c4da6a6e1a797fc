// What the console does with the link's busiest messages.
//
// Tick ingest over loopback: a stream of price messages over 50 symbols written by a local
// server and received by the bridge link (framing, decode, symbol update and mark), with 0,
// 1,000 and 100,000 open orders in the model, next to a plain socket reading the same bytes from
// the same kind of server. Open orders price themselves when read, so the rate should not fall
// with the book; the ratio to the raw read is the cost of the console's work per byte.
//
// The refresh cycle's drain: 100,000 open orders, every symbol ticked and 1,000 orders changed
// since the last drain; the accounts' sums are brought up to date and the batch handed out. It
// runs every 200 ms, so it should stay well below a tenth of that.
//
// Order messages: one create and one close of a position (code 3) with 1,000 and with 100,000
// open orders in the model. Partner links are recomputed only where the message can change them,
// so the cost should hardly grow with the model; the full recomputation is shown beside it.

#include "benchsupport.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/changefeed.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>

namespace {

constexpr int SymbolCount = 20;     // of the order message benches
constexpr int TickSymbolCount = 50; // of the tick and drain benches
// Majors quoted in dollars, dollar bases and crosses: profits convert as they do live. Beyond
// these, dollar-quoted symbols of made-up names.
const char *const SymbolNames[SymbolCount] = {"EURUSD", "GBPUSD", "AUDUSD", "NZDUSD", "USDJPY",
                                              "USDCHF", "USDCAD", "EURGBP", "EURJPY", "GBPJPY",
                                              "EURCHF", "AUDJPY", "XAUUSD", "XAGUSD", "EURAUD",
                                              "GBPCHF", "CADJPY", "AUDNZD", "EURCAD", "CHFJPY"};
constexpr int OrdersPerAccount = 20;

QString symbolName(int s)
{
    return s < SymbolCount ? QString::fromLatin1(SymbolNames[s])
                           : QStringLiteral("X%1USD").arg(s, 2, 10, QLatin1Char('0'));
}

// One MT4 server with `symbols` symbols, accounts of OrdersPerAccount open orders each.
struct Model
{
    explicit Model(int openOrders, InboundHandlers::PartnerMode mode, int symbols = SymbolCount)
        : symbolCount(symbols)
    {
        source = list.AddSource(std::make_unique<TSource>(1, QStringLiteral("MT4 one"),
                                                          QStringList{"SOURCE=MT4_SERVER"}));
        const int accounts = BenchSupport::FillBook(*source, openOrders, symbolCount,
                                                    OrdersPerAccount, 1, symbolName, orders);
        log.setEchoToStderr(false);
        handlers = std::make_unique<InboundHandlers>(list, &log);
        handlers->setPartnerMode(mode);
        nextTicket = openOrders + 1;
        accountCount = accounts;
    }

    int symbolCount;
    SourceList list;
    DebugLog log;
    TSource *source = nullptr;
    std::unique_ptr<InboundHandlers> handlers;
    std::vector<TOrderMainNew *> orders;
    int nextTicket = 0;
    int accountCount = 0;
};

QByteArray orderMessage(TOperationOrder op, int ticket, int login, int pkSymbol)
{
    TcommandSendOrder record;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), 1};
    record.ident_oper = op;
    record.ident_order = ticket;
    record.login_user = login;
    record.pk_symbol = pkSymbol;
    record.type_order = ORDER_BUY_BRIDGE;
    record.value_order = 100000;
    record.Price_open = 1.1;
    record.Price_close = 1.1005;
    return record.encoded();
}

void handle(InboundHandlers &handlers, const QByteArray &bytes)
{
    handlers.handleMain(LinkMessage{LinkCode::OrderEvent, qint32(bytes.size()), 1, bytes});
}

void orderMessages(benchmark::State &state, InboundHandlers::PartnerMode mode)
{
    Model model(int(state.range(0)), mode);
    for (auto _ : state) {
        const int ticket = model.nextTicket++;
        const int login = 10000 + ticket % model.accountCount;
        const int symbol = 100 + ticket % SymbolCount;
        handle(*model.handlers, orderMessage(ORDER_CREATE, ticket, login, symbol));
        handle(*model.handlers, orderMessage(ORDER_CLOSE, ticket, login, symbol));
        // The refresh cycle drains the marks every 200 ms.
        model.list.changes().drain();
        model.log.takeLines();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["open_orders"] = double(state.range(0));
}

void BM_OrderCreateClose(benchmark::State &state)
{
    orderMessages(state, InboundHandlers::PartnerMode::Incremental);
}
BENCHMARK(BM_OrderCreateClose)->Arg(1000)->Arg(100000);

void BM_OrderCreateCloseFullPartnerRecompute(benchmark::State &state)
{
    orderMessages(state, InboundHandlers::PartnerMode::Full);
}
BENCHMARK(BM_OrderCreateCloseFullPartnerRecompute)->Arg(1000)->Arg(100000)->Iterations(50);

// ---- tick ingest over loopback --------------------------------------------------------------

constexpr qsizetype TickCount = 200000;

const QByteArray &tickStream()
{
    static const QByteArray stream = [] {
        QByteArray bytes;
        bytes.reserve(TickCount * 32);
        double bid = 1.08500;
        for (qsizetype i = 0; i < TickCount; ++i) {
            bid += (i % 7 - 3) * 0.00001;
            bytes += buildTickPrice(1, 100 + qint32(i % TickSymbolCount), bid, bid + 0.00008);
        }
        return bytes;
    }();
    return stream;
}

// Writes the whole stream to the first client of `server` and runs the event loop until `done`.
template <class Done> double serveStream(QTcpServer &server, Done done)
{
    if (!server.waitForNewConnection(5000))
        return -1;
    QTcpSocket *peer = server.nextPendingConnection();
    QElapsedTimer timer;
    timer.start();
    peer->write(tickStream());
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = timer.nsecsElapsed() / 1e9;
    peer->deleteLater();
    return seconds;
}

void BM_TickRawSocketRead(benchmark::State &state)
{
    for (auto _ : state) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        qint64 received = 0;
        QObject::connect(&client, &QTcpSocket::readyRead,
                         [&] { received += client.readAll().size(); });
        const double seconds = serveStream(server, [&] { return received >= tickStream().size(); });
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * TickCount);
    state.SetBytesProcessed(state.iterations() * tickStream().size());
}
BENCHMARK(BM_TickRawSocketRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TickIngest(benchmark::State &state)
{
    // The open orders are spread over the symbols: 2,000 of each symbol at 100,000.
    Model model(int(state.range(0)), InboundHandlers::PartnerMode::Incremental, TickSymbolCount);
    for (auto _ : state) {
        QTcpServer mainServer;
        QTcpServer tickServer;
        mainServer.listen(QHostAddress::LocalHost);
        tickServer.listen(QHostAddress::LocalHost);
        BridgeLink link(&model.log);
        link.setAddress(QStringLiteral("127.0.0.1"));
        link.setPorts(mainServer.serverPort(), tickServer.serverPort());
        qint64 handled = 0;
        link.setTickHandler([&](const LinkMessage &message) {
            ++handled;
            model.handlers->handleTick(message);
            return false;
        });
        link.start();
        const double seconds = serveStream(tickServer, [&] { return handled >= TickCount; });
        link.shutdown();
        state.SetIterationTime(seconds);
        model.log.takeLines();
        // What the refresh cycle would have done meanwhile; not timed.
        model.list.changes().drain();
    }
    state.SetItemsProcessed(state.iterations() * TickCount);
    state.SetBytesProcessed(state.iterations() * tickStream().size());
    state.counters["open_orders"] = double(state.range(0));
}
BENCHMARK(BM_TickIngest)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// ---- the refresh cycle's drain --------------------------------------------------------------

void BM_RefreshDrain(benchmark::State &state)
{
    Model model(int(state.range(0)), InboundHandlers::PartnerMode::Incremental, TickSymbolCount);
    const int changedOrders = int(state.range(1));
    ChangeFeed &feed = model.list.changes();
    feed.drain();
    double bid = 1.08500;
    std::size_t next = 0;
    std::size_t handed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bid += 0.00001;
        for (int s = 0; s < TickSymbolCount; ++s)
            model.source->ApplyTick(100 + s, bid, bid + 0.00008, 1700000000);
        for (int i = 0; i < changedOrders; ++i) {
            // Spread over the book, as modifications of many accounts would be.
            TOrderMainNew *order = model.orders[next];
            next = (next + 7919) % model.orders.size();
            order->ValueSL = bid;
            markChanged(order);
        }
        state.ResumeTiming();
        const ChangeBatch batch = feed.drain();
        handed += batch.accounts.size() + batch.orders.size();
    }
    benchmark::DoNotOptimize(handed);
    state.counters["open_orders"] = double(state.range(0));
    state.counters["handed_out"] =
        benchmark::Counter(double(handed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshDrain)->Args({100000, 1000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
