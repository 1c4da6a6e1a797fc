// The Log tab with a full "Count log" of 1,000,000 lines.
//
// Memory: the resident size that 1,000,000 loaded lines add (the lines, ListLog and the rows in
// view), per line and in total.
//
// Live insertion: one batch of 100 live lines (the refresh cycle hands the queue over every
// 400 ms) going on top, with ListLog and the rows cut back to "Count log" at the other end; on
// the model alone and with the grid view attached, next to the same batch with 1,000 lines
// loaded. The cost should not grow with the lines loaded.
//
// Redisplay: the full redisplay that a kind toggle asks for, with 1,000,000 lines.

#include "benchsupport.h"
#include "model/source.h"
#include "views/grid/consolegrid.h"
#include "views/log/logmodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int MaxLines = 1'000'000;
constexpr int BatchSize = 100;

// A line of a typical length: a time, a source, 60 to 90 characters of text.
TFormLogMain makeLine(int i)
{
    TFormLogMain line;
    line.type_message = i % 6;
    line.time_string = QStringLiteral("10.02.2026 12:%1:%2")
                           .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(i % 60, 2, 10, QLatin1Char('0'));
    line.log_string = QStringLiteral("User %1 order %2 EURUSD buy 1.00 at 1.08%3 filled by LP")
                          .arg(100000 + i % 5000)
                          .arg(i)
                          .arg(i % 1000, 3, 10, QLatin1Char('0'));
    if (i % 10 == 0)
        line.log_string += QStringLiteral(" copy->MT4 live");
    line.PK_Source = 1 + i % 3;
    return line;
}

struct Fixture
{
    SourceList sources;
    ServerLogModel model{[this](int pk) -> const TSource * { return sources.GetSourcePK(pk); }};
    int next = 0;

    explicit Fixture(int lines)
    {
        sources.AddSource(std::make_unique<TSource>(1, QStringLiteral("MT4 live"),
                                                    QStringList{"SOURCE=MT4_SERVER"}));
        sources.AddSource(
            std::make_unique<TSource>(2, QStringLiteral("LP one"), QStringList{"SOURCE=LMAX"}));
        sources.AddSource(
            std::make_unique<TSource>(3, QStringLiteral("QOR"), QStringList{"SOURCE=QOR_FIX"}));
        model.setCountLog(lines);
        std::vector<TFormLogMain> loaded;
        loaded.reserve(std::size_t(lines));
        for (int i = 0; i < lines; ++i)
            loaded.push_back(makeLine(i));
        next = lines;
        model.setListLog(std::move(loaded));
    }

    QList<TFormLogMain> batch()
    {
        QList<TFormLogMain> lines;
        lines.reserve(BatchSize);
        for (int i = 0; i < BatchSize; ++i)
            lines.append(makeLine(next++));
        return lines;
    }
};

void BM_MemoryOfLoadedLines(benchmark::State &state)
{
    for (auto _ : state) {
        malloc_trim(0);
        const long before = BenchSupport::ResidentBytes();
        auto fixture = std::make_unique<Fixture>(MaxLines);
        const long loaded = BenchSupport::ResidentBytes();
        benchmark::DoNotOptimize(fixture->model.rowCount());
        state.counters["lines"] = double(fixture->model.rowCount());
        state.counters["bytes_per_line"] = double(loaded - before) / MaxLines;
        state.counters["MiB"] = double(loaded - before) / (1024.0 * 1024.0);
    }
}

// Arguments: lines loaded, grid view attached (1) or the model alone (0).
void BM_InsertLiveBatch(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    std::unique_ptr<ConsoleGridView> view;
    if (state.range(1) != 0) {
        view = std::make_unique<ConsoleGridView>(QStringLiteral("BenchLog"));
        view->setGridModel(&fixture.model);
        view->resize(1000, 600);
        view->show();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        QList<TFormLogMain> lines = fixture.batch();
        state.ResumeTiming();
        fixture.model.insertLive(std::move(lines));
        if (view)
            QApplication::processEvents(); // the view's layout and paint of the new rows
    }
    state.counters["rows"] = double(fixture.model.rowCount());
    state.SetItemsProcessed(state.iterations() * BatchSize);
}

// A full redisplay of 1,000,000 lines (a kind toggle clicked): the filter over ListLog and the
// model reset; with the view, also the row heights of the two-line rows.
void BM_Redisplay(benchmark::State &state)
{
    Fixture fixture(MaxLines);
    std::unique_ptr<ConsoleGridView> view;
    if (state.range(0) != 0) {
        view = std::make_unique<ConsoleGridView>(QStringLiteral("BenchLog"));
        view->setGridModel(&fixture.model);
        view->resize(1000, 600);
        view->show();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        fixture.model.redisplay();
        if (view)
            QApplication::processEvents();
    }
    state.counters["rows"] = double(fixture.model.rowCount());
}

} // namespace

// First, while the heap holds nothing freed that the lines could reuse.
BENCHMARK(BM_MemoryOfLoadedLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertLiveBatch)
    ->ArgsProduct({{1'000, MaxLines}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
// Argument: grid view attached (1) or the model alone (0).
BENCHMARK(BM_Redisplay)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
