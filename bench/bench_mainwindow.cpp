// The main window's whole refresh tick: the session's refresh cycle drains the change feed and
// the window carries the batch into its views (the Connect tab active and visible, the side
// panel shown, the summary strip every third tick). Per tick 50 symbols tick and 1,000 orders
// spread over the book change. With 100,000 and with 1,000 open orders in the model; the tick
// runs every 200 ms, so it should stay within a tenth of that (20 ms) at any book size. The ratio
// of the two is printed at the end. Beside it, the window's share alone (the feed drained
// outside the timing): the rest of a tick is the feed's drain, measured by bench_ingest.
//
// The window is logged in on a throw-away SQLite database (the minimal seed), and the large
// MT4 server source is added to the loaded model by hand.

#include "benchsession.h"
#include "benchsupport.h"
#include "benchwidgets.h"
#include "model/changefeed.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "views/window/mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <map>

namespace {

constexpr int TickSymbols = 50;
constexpr int OrdersPerAccount = 20;

// A logged-in window over a model with one MT4 server of `openOrders` open orders.
struct LoadedWindow
{
    explicit LoadedWindow(int openOrders)
    {
        BenchSupport::OpenSeededSession(session, folder);
        window = std::make_unique<TFormZovaruzIdezid>(&session);
        window->resize(1200, 800);
        window->show();
        window->loginNameEdit()->setText(QStringLiteral("admin"));
        window->loginPasswordEdit()->setText(QStringLiteral("bench"));
        window->BitBtnLoginClick();
        if (!session.isLoaded())
            BenchSupport::Fail(QStringLiteral("the window did not log in"));
        addBook(openOrders);
        // The views see the model as after a load.
        emit session.modelLoaded();
        window->InitTableVisible();
        window->pages()->setCurrentIndex(window->tabIndex(MainTab::Connect));
        if (window->activeTab() != MainTab::Connect)
            BenchSupport::Fail(QStringLiteral("the Connect tab is not shown"));
        session.sources().changes().drain();
    }

    void addBook(int openOrders)
    {
        auto owned = std::make_unique<TSource>(9001, QStringLiteral("MT4 big"),
                                               QStringList{QStringLiteral("SOURCE=MT4_SERVER")});
        source = session.addSource(std::move(owned));
        BenchSupport::FillBook(
            *source, openOrders, TickSymbols, OrdersPerAccount, 50000,
            [](int s) { return QStringLiteral("X%1USD").arg(s, 2, 10, QLatin1Char('0')); }, orders);
    }

    QTemporaryDir folder;
    ConsoleSession session;
    std::unique_ptr<TFormZovaruzIdezid> window;
    TSource *source = nullptr;
    std::vector<TOrderMainNew *> orders;
};

// Marks what a tick of the bridge changes: 50 symbols ticked, `changedOrders` orders spread over
// the book.
void changeBook(LoadedWindow &loaded, int changedOrders, double &bid, std::size_t &next)
{
    bid += 0.00001;
    for (int s = 0; s < TickSymbols; ++s)
        loaded.source->ApplyTick(100 + s, bid, bid + 0.00008, 1700000000);
    for (int i = 0; i < changedOrders; ++i) {
        TOrderMainNew *order = loaded.orders[next];
        next = (next + 7919) % loaded.orders.size();
        order->ValueSL = bid;
        markChanged(order);
    }
}

void BM_WindowRefreshTick(benchmark::State &state)
{
    LoadedWindow loaded(int(state.range(0)));
    const int changedOrders = int(state.range(1));
    double bid = 1.08500;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changeBook(loaded, changedOrders, bid, next);
        state.ResumeTiming();
        if (!loaded.session.refreshCycle().runOnce())
            BenchSupport::Fail(QStringLiteral("a tick was refused"));
    }
    state.counters["open_orders"] = double(state.range(0));
    state.counters["rebuilds_last_tick"] = double(loaded.window->refreshDriver().lastRebuilds());
    loaded.session.shutdown();
}
BENCHMARK(BM_WindowRefreshTick)
    ->Args({100000, 1000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

// The window's share alone: the feed is drained outside the timing and the batch handed to the
// window as the refresh cycle hands it.
void BM_WindowViewsOnly(benchmark::State &state)
{
    LoadedWindow loaded(int(state.range(0)));
    const int changedOrders = int(state.range(1));
    double bid = 1.08500;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changeBook(loaded, changedOrders, bid, next);
        const ChangeBatch batch = loaded.session.sources().changes().drain();
        state.ResumeTiming();
        emit loaded.session.refreshCycle().refreshed(batch);
    }
    state.counters["open_orders"] = double(state.range(0));
    loaded.session.shutdown();
}
BENCHMARK(BM_WindowViewsOnly)
    ->Args({100000, 1000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

// Prints the per-tick times and the ratio of the large book to the small one.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto large = m_ms.find("BM_WindowRefreshTick/100000/1000");
        const auto small = m_ms.find("BM_WindowRefreshTick/1000/1000");
        if (large != m_ms.end() && small != m_ms.end() && small->second > 0) {
            std::printf("whole tick: %.3f ms with 100,000 open orders, %.3f ms with 1,000; "
                        "ratio %.2f (budget 20 ms of the 200 ms period)\n",
                        large->second, small->second, large->second / small->second);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    return BenchSupport::RunWidgetBenchmarks(argc, argv, reporter);
}
