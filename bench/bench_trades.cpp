// The Trades tab's refresh tick with 100,000 and with 1,000 open positions on the shown source:
// a tick in which 50 symbols ticked (the rows in view re-priced, the header sums brought up to
// date), one changed order (its row rewritten), and a new position that arrives and closes
// again (a row in and out of the sorted grid). The view is shown offscreen, sorted by ticket,
// on a logged-in session over a throw-away SQLite database; the change feed's drain is not part
// of the view's share. The ratio of the large book to the small one is printed at the end (target:
// at most 2 for the tick and the changed order).

#include "benchsession.h"
#include "benchsupport.h"
#include "benchwidgets.h"
#include "model/changefeed.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "views/window/refreshdriver.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <map>

namespace {

constexpr int TickSymbols = 50;
constexpr int OrdersPerAccount = 20;

struct ShownBook
{
    explicit ShownBook(int openOrders)
    {
        BenchSupport::OpenSeededSession(session, folder);
        if (session.login(QStringLiteral("admin"), QStringLiteral("bench"), LoginPlace::StartUp)
                    .status != LoginStatus::LoggedIn ||
            !session.loadModel())
            BenchSupport::Fail(QStringLiteral("not logged in"));
        source = session.addSource(std::make_unique<TSource>(
            9001, QStringLiteral("MT4 big"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        BenchSupport::FillBook(
            *source, openOrders, TickSymbols, OrdersPerAccount, 50000,
            [](int s) { return QStringLiteral("X%1USD").arg(s, 2, 10, QLatin1Char('0')); }, orders);
        view = std::make_unique<TTradesView>(session, filter);
        view->resize(1200, 800);
        view->show();
        view->positionsModel()->sort(int(PositionColumn::Order), Qt::AscendingOrder);
        view->setSource(source);
        if (view->positionsModel()->rowCount() != openOrders)
            BenchSupport::Fail(QStringLiteral("the grid does not hold the book"));
        for (int s = 0; s < TickSymbols; ++s)
            symbols.push_back(source->GetSymbol(100 + s));
        session.sources().changes().drain();
    }

    QTemporaryDir folder;
    ConsoleSession session;
    ViewFilter filter;
    std::unique_ptr<TTradesView> view;
    TSource *source = nullptr;
    std::vector<TOrderMainNew *> orders;
    std::vector<TSymbolSource *> symbols;
};

void BM_TradesPriceTick(benchmark::State &state)
{
    ShownBook book(int(state.range(0)));
    double bid = 1.08500;
    SourceChanges changes;
    changes.symbols = book.symbols;
    for (auto _ : state) {
        state.PauseTiming();
        bid += 0.00001;
        // The symbols stay marked in the feed: its drain (every account of the book settled) is
        // the refresh cycle's share, measured by bench_ingest, and would only evict the view's
        // data from the caches here.
        for (int s = 0; s < TickSymbols; ++s)
            book.source->ApplyTick(100 + s, bid, bid + 0.00008, 1700000000);
        state.ResumeTiming();
        book.view->refreshTick(changes);
    }
    state.counters["open_positions"] = double(state.range(0));
}
BENCHMARK(BM_TradesPriceTick)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TradesChangedOrder(benchmark::State &state)
{
    ShownBook book(int(state.range(0)));
    SourceChanges changes;
    changes.orders.resize(1);
    std::size_t next = 0;
    double stop = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        TOrderMainNew *order = book.orders[next];
        next = (next + 7919) % book.orders.size();
        stop += 0.00001;
        order->ValueSL = stop;
        order->Comission -= 0.01;
        changes.orders[0] = order;
        state.ResumeTiming();
        book.view->refreshTick(changes);
    }
    state.counters["open_positions"] = double(state.range(0));
}
BENCHMARK(BM_TradesChangedOrder)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A position that arrives (its row to its sorted place) and closes (its row out again).
void BM_TradesOrderInAndOut(benchmark::State &state)
{
    ShownBook book(int(state.range(0)));
    TUserBridge *user = book.source->ListUser().front().get();
    SourceChanges changes;
    changes.orders.resize(1);
    int ticket = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto created = std::make_unique<TOrderMainNew>();
        // Tickets inside the book's range: the row lands in the middle of the grid.
        created->IdentOrder = int(state.range(0)) / 2 + (ticket++ % 100);
        created->TypeOrder = ORDER_BUY_BRIDGE;
        created->ValueOrder = 100000;
        created->PriceOpen = 1.1;
        created->SymbolSource = book.symbols.front();
        created->InfoMany = created->SymbolSource->Name_many;
        TOrderMainNew *order = user->AddOpenOrder(std::move(created));
        changes.orders[0] = order;
        state.ResumeTiming();
        book.view->refreshTick(changes);
        state.PauseTiming();
        user->MoveToHistory(order);
        state.ResumeTiming();
        book.view->refreshTick(changes);
        state.PauseTiming();
        book.session.sources().changes().drain();
        state.ResumeTiming();
    }
    state.counters["open_positions"] = double(state.range(0));
}
BENCHMARK(BM_TradesOrderInAndOut)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_us[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *name :
             {"BM_TradesPriceTick", "BM_TradesChangedOrder", "BM_TradesOrderInAndOut"}) {
            const auto large = m_us.find(std::string(name) + "/100000");
            const auto small = m_us.find(std::string(name) + "/1000");
            if (large == m_us.end() || small == m_us.end() || small->second <= 0)
                continue;
            std::printf("%s: %.1f us with 100,000 positions, %.1f us with 1,000; ratio %.2f\n",
                        name, large->second, small->second, large->second / small->second);
        }
    }

private:
    std::map<std::string, double> m_us;
};

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    return BenchSupport::RunWidgetBenchmarks(argc, argv, reporter);
}
