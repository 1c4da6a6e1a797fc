// The Exposure grid over a large book: the full rebuild (a user's choice, the tab shown) against
// the refresh tick that follows one symbol's price change, and one with changed orders.

#include "benchsupport.h"
#include "model/managerrights.h"
#include "views/exposure/exposuremodel.h"
#include "views/window/refreshdriver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// Builds the admin rights once, on first call, and returns that same object, so the rules of every
// bench model point at a value that lives until the program ends.
const LoggedInRights &AdminRights()
{
    static const LoggedInRights rights = [] {
        LoggedInManager manager;
        manager.Main_PK_MANAGER = 1;
        manager.Manager_name = QStringLiteral("admin");
        manager.ListParamManager = {QStringLiteral("ShowAdmin=on"),
                                    QStringLiteral("ShowExposure=on"),
                                    QStringLiteral("EditExposure=on")};
        return LoggedInRights(manager);
    }();
    return rights;
}

struct ExposureBench
{
    explicit ExposureBench(int openOrders)
    {
        auto owned = std::make_unique<TSource>(1, QStringLiteral("MT4"),
                                               QStringList{QStringLiteral("SOURCE=MT4_SERVER")});
        source = list.AddSource(std::move(owned));
        // Fills the book with 50 symbols named with a two-digit index (symbol 7 gives S07USD), 20
        // orders per account, and collects the created orders into `orders`.
        BenchSupport::FillBook(
            *source, openOrders, 50, 20, 1,
            [](int s) { return QStringLiteral("S%1USD").arg(s, 2, 10, QChar('0')); }, orders);
        model.setRules(ExposureRules{&AdminRights(), nullptr, true, true, nullptr});
        model.setSource(source);
        model.rebuild();
        // Discards the marks left by filling and the first rebuild, so each measured refresh sees
        // only the changes its own loop makes.
        list.changes().drain();
    }
    SourceList list;
    TSource *source = nullptr;
    std::vector<TOrderMainNew *> orders;
    // Declared after `list` so it is constructed with a list that already exists, and destroyed
    // before it.
    ExposureModel model{list};
};

void BM_ExposureRebuild(benchmark::State &state)
{
    ExposureBench bench(int(state.range(0)));
    for (auto _ : state)
        bench.model.rebuild();
    // Reports how many lines the grid holds after the last rebuild.
    state.counters["lines"] = bench.model.rowCount();
}

// One symbol ticks: its two lines are recomputed from their orders.
void BM_ExposureTick(benchmark::State &state)
{
    ExposureBench bench(int(state.range(0)));
    TSymbolSource *symbol = bench.source->ListSymbol().front().get();
    SourceChanges changes;
    changes.symbols.push_back(symbol);
    double step = 0;
    for (auto _ : state) {
        // Alternates the offset 0.0001, 0, 0.0001, and so on, so every tick moves the price and
        // the refresh has something to recompute.
        step = step > 0 ? 0 : 0.0001;
        bench.source->ApplyTick(symbol->PK_SymbolSource, 1.1 + step, 1.1002 + step, 1);
        bench.model.refreshTick(bench.source, changes);
    }
}

// Ten orders changed (volumes) in one tick, spread over the symbols.
void BM_ExposureChangedOrders(benchmark::State &state)
{
    ExposureBench bench(int(state.range(0)));
    SourceChanges changes;
    for (std::size_t i = 0; i < 10; ++i)
        changes.orders.push_back(bench.orders[i * bench.orders.size() / 10]);
    int volume = 100000;
    for (auto _ : state) {
        // Toggles between two volumes so that each refresh sees a real change on every listed
        // order.
        volume = volume == 100000 ? 200000 : 100000;
        for (TOrderMainNew *order : changes.orders)
            order->ValueOrder = volume;
        bench.model.refreshTick(bench.source, changes);
    }
}

BENCHMARK(BM_ExposureRebuild)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposureTick)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExposureChangedOrders)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before any benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
