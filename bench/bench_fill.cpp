// What one order message costs as the book grows: a fill on a FIX clearing venue (netted first in
// first out against the account's fills of its symbol) and a close on an MT4 server, each with
// 1,000 and with 100,000 open orders in the model. The open orders are spread over accounts of
// OrdersPerAccount orders, one per symbol, as a server's book is; a venue's book may instead sit
// in a few accounts, where each account and symbol holds more fills as the book grows.
//
// Netting where the fill lands touches the message's account and symbol, the index in place and
// the partner links of the tickets that moved, so the cost should not grow with the book; the
// netting of every account of the source with the index rebuilt and every partner link
// recomputed is shown beside it.

#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/order.h"
#include "model/orderlifecycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int SymbolCount = 20;
constexpr int OrdersPerAccount = SymbolCount;
constexpr int FirstLogin = 10000;
constexpr std::int32_t Start = 1700000000;

struct Book
{
    // `accountCount` 0: one account per OrdersPerAccount orders.
    Book(const char *kind, int openOrders, InboundHandlers::PartnerMode mode, NettingScope scope,
         int accountCount = 0)
    {
        source = list.AddSource(std::make_unique<TSource>(
            1, QStringLiteral("book"), QStringList{QStringLiteral("SOURCE=") + kind}));
        for (int s = 0; s < SymbolCount; ++s) {
            auto symbol = std::make_unique<TSymbolSource>();
            symbol->PK_SymbolSource = 100 + s;
            symbol->Name_many = QStringLiteral("SYM%1").arg(s);
            symbol->SetDigits(5);
            symbol->value_1 = 1.1;
            symbol->value_2 = 1.1002;
            source->AddSymbol(std::move(symbol));
        }
        accounts = accountCount > 0 ? accountCount : std::max(1, openOrders / OrdersPerAccount);
        const int perAccount = (openOrders + accounts - 1) / accounts;
        int ticket = 1;
        for (int a = 0; a < accounts; ++a) {
            auto user = std::make_unique<TUserBridge>();
            user->PK_USER = a + 1;
            user->Login = FirstLogin + a;
            TUserBridge *added = source->AddUser(std::move(user));
            for (int o = 0; o < perAccount && ticket <= openOrders; ++o, ++ticket) {
                const int s = o % SymbolCount;
                auto order = std::make_unique<TOrderMainNew>();
                order->IdentOrder = ticket;
                // Every account is long in even symbols and short in odd ones: nothing pairs.
                order->TypeOrder = s % 2 ? ORDER_SELL_BRIDGE : ORDER_BUY_BRIDGE;
                order->ValueOrder = 100000;
                order->PriceOpen = 1.1;
                order->TimeOrderCreate = Start;
                order->SymbolSource = source->GetSymbol(100 + s);
                order->InfoMany = order->SymbolSource->Name_many;
                added->AddOpenOrder(std::move(order));
            }
        }
        log.setEchoToStderr(false);
        handlers = std::make_unique<InboundHandlers>(list, &log);
        handlers->setPartnerMode(mode);
        handlers->setNettingScope(scope);
        nextTicket = openOrders + 1;
    }

    void send(TOperationOrder op, int ticket, int login, int symbol, TTypeOrderBridge type)
    {
        TcommandSendOrder record;
        record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), 1};
        record.ident_oper = op;
        record.ident_order = ticket;
        record.login_user = login;
        record.pk_symbol = 100 + symbol;
        record.type_order = type;
        record.value_order = 100000;
        record.Price_open = 1.1005;
        record.Price_close = 1.1005;
        record.time_open = ++clock;
        record.time_close = clock;
        const QByteArray bytes = record.encoded();
        handlers->handleMain(LinkMessage{LinkCode::OrderEvent, qint32(bytes.size()), 1, bytes});
    }

    // What the refresh cycle drains every 200 ms.
    void drain()
    {
        list.changes().drain();
        log.takeLines();
    }

    SourceList list;
    DebugLog log;
    TSource *source = nullptr;
    std::unique_ptr<InboundHandlers> handlers;
    int accounts = 0;
    int nextTicket = 0;
    std::int32_t clock = Start;
};

// Per iteration, in one account and symbol after the other: a fill in the position's direction,
// then an opposite fill of the same volume, which closes the oldest fill (first in first out)
// and is consumed. The book keeps its size; each fill is one item.
void fixFills(benchmark::State &state, InboundHandlers::PartnerMode mode, NettingScope scope,
              int accountCount = 0)
{
    Book book("LMAX", int(state.range(0)), mode, scope, accountCount);
    // The first netting after a load covers the whole source; it is not what is measured.
    book.send(ORDER_ACTIVE, -1, FirstLogin, 0, ORDER_BUY_BRIDGE);
    book.drain();
    std::int64_t round = 0;
    for (auto _ : state) {
        const int account = int(round % book.accounts);
        const int symbol = int(round / book.accounts % SymbolCount);
        ++round;
        const int login = FirstLogin + account;
        const TTypeOrderBridge held = symbol % 2 ? ORDER_SELL_BRIDGE : ORDER_BUY_BRIDGE;
        const TTypeOrderBridge other = symbol % 2 ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE;
        book.send(ORDER_CREATE, book.nextTicket++, login, symbol, held);
        book.send(ORDER_CREATE, book.nextTicket++, login, symbol, other);
        book.drain();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["open_orders"] = double(state.range(0));
}

void BM_FixClearingFill(benchmark::State &state)
{
    fixFills(state, InboundHandlers::PartnerMode::Incremental, NettingScope::AccountSymbol);
}
BENCHMARK(BM_FixClearingFill)->Arg(1000)->Arg(100000);

void BM_FixClearingFillWholeSource(benchmark::State &state)
{
    fixFills(state, InboundHandlers::PartnerMode::Full, NettingScope::Source);
}
BENCHMARK(BM_FixClearingFillWholeSource)->Arg(1000)->Arg(100000)->Iterations(20);

// A venue's book held by few accounts (the bridge's accounts at the venue): the fills of one
// account and symbol grow with the book, 5 at 1,000 open orders, 500 at 100,000.
void BM_FixClearingFillFewAccounts(benchmark::State &state)
{
    fixFills(state, InboundHandlers::PartnerMode::Incremental, NettingScope::AccountSymbol, 10);
}
BENCHMARK(BM_FixClearingFillFewAccounts)->Arg(1000)->Arg(100000);

// Per iteration: the close of an open order of the book and a new order in its place, so the
// book keeps its size; each message is one item.
void BM_Mt4ServerClose(benchmark::State &state)
{
    Book book("MT4_SERVER", int(state.range(0)), InboundHandlers::PartnerMode::Incremental,
              NettingScope::AccountSymbol);
    const int openOrders = int(state.range(0));
    // The open order of each slot (account and symbol), first the loaded one.
    std::vector<int> tickets(std::size_t(openOrders), 0);
    for (int i = 0; i < openOrders; ++i)
        tickets[std::size_t(i)] = i + 1;
    std::size_t slot = 0;
    for (auto _ : state) {
        const int account = int(slot / OrdersPerAccount);
        const int symbol = int(slot % OrdersPerAccount);
        const int login = FirstLogin + account;
        const TTypeOrderBridge type = symbol % 2 ? ORDER_SELL_BRIDGE : ORDER_BUY_BRIDGE;
        book.send(ORDER_CLOSE, tickets[slot], login, symbol, type);
        tickets[slot] = book.nextTicket++;
        book.send(ORDER_CREATE, tickets[slot], login, symbol, type);
        book.drain();
        slot = (slot + 1) % tickets.size();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["open_orders"] = double(openOrders);
}
BENCHMARK(BM_Mt4ServerClose)->Arg(1000)->Arg(100000);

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
