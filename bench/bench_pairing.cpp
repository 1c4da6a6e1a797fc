// Pairing of one order with its cover (Init_CL_Order) and lookup of an order by ticket, with
// 1,000 and with 100,000 open client orders, as many closed ones, as many cover orders and as
// many comparison pairs. Indexed lookups should cost about the same at both sizes; compare the
// two figures of each benchmark. A third benchmark reports the resident memory an open order
// costs with its indexes.

#include "benchsupport.h"
#include "foundation/flatinttable.h"
#include "model/compare.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int OrdersPerAccount = 100;
constexpr int CoverTicketBase = 10'000'000;
constexpr int ClosedTicketBase = 20'000'000;

struct Model
{
    SourceList list;
    TSource *server = nullptr;
    TSource *venue = nullptr;
    std::vector<TOrderMainNew *> clientOrders;
};

std::unique_ptr<TSource> makeSource(int pk, const char *kind)
{
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk),
                                     QStringList{QStringLiteral("SOURCE=") + kind});
}

void addOrders(TSource &source, int count, int ticketBase, bool open,
               std::vector<TOrderMainNew *> *orders = nullptr)
{
    TUserBridge *user = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % OrdersPerAccount == 0) {
            auto account = std::make_unique<TUserBridge>();
            account->PK_USER = ticketBase + i;
            account->Login = ticketBase + i;
            user = source.AddUser(std::move(account));
        }
        auto order = std::make_unique<TOrderMainNew>();
        order->IdentOrder = ticketBase + i;
        order->TypeOrder = ORDER_BUY_BRIDGE;
        order->ValueOrder = 100000;
        TOrderMainNew *added =
            open ? user->AddOpenOrder(std::move(order)) : user->AddClosedOrder(std::move(order));
        if (orders)
            orders->push_back(added);
    }
}

std::unique_ptr<Model> buildModel(int count, bool withPairs = true, bool withClosed = true)
{
    auto model = std::make_unique<Model>();
    model->server = model->list.AddSource(makeSource(1, "MT4_SERVER"));
    model->venue = model->list.AddSource(makeSource(2, "LMAX"));
    addOrders(*model->server, count, 1, true, &model->clientOrders);
    if (withClosed)
        addOrders(*model->server, count, ClosedTicketBase, false);
    if (withPairs) {
        addOrders(*model->venue, count, CoverTicketBase, true);
        for (int i = 0; i < count; ++i)
            model->server->AddCompare(TCompareObject::CreateLink(1, 2, 1 + i, CoverTicketBase + i));
    }
    return model;
}

// The orders a run visits: in arrival order (as messages mostly name recent orders one after
// the other), or shuffled (every call a cache miss at the large size).
std::vector<int> visitOrder(int count, bool shuffled)
{
    std::vector<int> indexes(count);
    for (int i = 0; i < count; ++i)
        indexes[i] = i;
    if (shuffled)
        std::shuffle(indexes.begin(), indexes.end(), std::mt19937(42));
    return indexes;
}

void BM_Init_CL_Order(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto model = buildModel(count);
    const std::vector<int> order = visitOrder(count, state.range(1) != 0);
    std::size_t at = 0;
    for (auto _ : state) {
        TOrderMainNew *client = model->clientOrders[order[at]];
        client->Init_CL_Order();
        benchmark::DoNotOptimize(client->Order_CL);
        at = at + 1 == order.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LookupByTicket(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto model = buildModel(count);
    const std::vector<int> order = visitOrder(count, state.range(1) != 0);
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->server->GetOrderFromIdentBridge(1 + order[at]));
        benchmark::DoNotOptimize(
            model->venue->GetOrderFromIdentBridge(CoverTicketBase + order[at]));
        at = at + 1 == order.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// The same visits on a bare table of ticket to pointer: what one probe of a table of that size
// costs on this machine, the floor for any per-message lookup. QHash for comparison, and the flat
// table the ticket indexes use.
template <class Table> void BM_BareProbe(benchmark::State &state)
{
    const int count = int(state.range(0));
    Table table;
    std::vector<std::unique_ptr<int>> targets;
    for (int i = 0; i < count; ++i) {
        targets.push_back(std::make_unique<int>(i));
        table.insert(1 + i, targets.back().get());
    }
    const std::vector<int> order = visitOrder(count, state.range(1) != 0);
    std::size_t at = 0;
    for (auto _ : state) {
        void *target = table.value(1 + order[at]);
        benchmark::DoNotOptimize(*static_cast<int *>(target));
        at = at + 1 == order.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The pairing answer found by walking the lists as an unindexed model would: pairs of every
// source last to first, then the recipient's accounts and their orders in order.
void BM_Init_CL_Order_Scan(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto model = buildModel(count);
    const std::vector<int> order = visitOrder(count, true);
    std::size_t at = 0;
    for (auto _ : state) {
        const TOrderMainNew *client = model->clientOrders[order[at]];
        const TOrderMainNew *found = nullptr;
        for (const auto &source : model->list.Sources()) {
            const auto &pairs = source->ListCompareOrder();
            for (auto it = pairs.rbegin(); it != pairs.rend() && !found; ++it) {
                if ((*it)->pk_order_src != client->IdentOrder || (*it)->pk_source_src != 1)
                    continue;
                for (const auto &user : model->venue->ListUser()) {
                    for (const auto &cover : user->ListOrderUser()) {
                        if (cover->IdentOrder == (*it)->pk_order_dst) {
                            found = cover.get();
                            break;
                        }
                    }
                    if (found)
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        at = at + 1 == order.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Resident size grown by 100,000 open orders with their accounts and ticket indexes, and
// then by their covers, pairs and partner links.
void BM_MemoryPerOpenOrder(benchmark::State &state)
{
    constexpr int Count = 100'000;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = BenchSupport::ResidentBytes();
        auto model = buildModel(Count, false, false);
        const long orders = BenchSupport::ResidentBytes();
        addOrders(*model->venue, Count, CoverTicketBase, true);
        for (int i = 0; i < Count; ++i)
            model->server->AddCompare(TCompareObject::CreateLink(1, 2, 1 + i, CoverTicketBase + i));
        for (TOrderMainNew *client : model->clientOrders)
            client->Init_CL_Order();
        const long paired = BenchSupport::ResidentBytes();
        state.counters["bytes_per_open_order"] = double(orders - before) / Count;
        state.counters["bytes_per_paired_order"] = double(paired - before) / (2.0 * Count);
        state.counters["bytes_per_client_with_cover_and_pair"] = double(paired - before) / Count;
    }
}

} // namespace

// First, while the heap holds nothing freed that the model could reuse.
BENCHMARK(BM_MemoryPerOpenOrder)->Iterations(1);
// Arguments: open orders, shuffled visits (1) or arrival order (0).
BENCHMARK(BM_Init_CL_Order)->ArgsProduct({{1'000, 100'000}, {0, 1}});
BENCHMARK(BM_LookupByTicket)->ArgsProduct({{1'000, 100'000}, {0, 1}});
BENCHMARK(BM_BareProbe<QHash<int, void *>>)
    ->Name("BM_BareHashProbe")
    ->ArgsProduct({{1'000, 100'000}, {0, 1}});
BENCHMARK(BM_BareProbe<FlatIntTable<int, void *>>)
    ->Name("BM_BareFlatProbe")
    ->ArgsProduct({{1'000, 100'000}, {0, 1}});
BENCHMARK(BM_Init_CL_Order_Scan)->Arg(1'000)->Arg(100'000);

BENCHMARK_MAIN();
