// The Ticks tab with a reply of 120,001 points (a period of 1000 minutes, one tick a second, every
// price different so that every record is kept).
//
// Reply to view: what the view does when the reply arrives — the grid's rows (its own copy of
// the records), the chart's 120,001 points, the thinning of both lines to the plot's pixel
// columns and their replacement — with the view hidden, and shown offscreen with the layout and
// paint that follow. Beside it, the thinning alone and the session's keeping of the records (the
// step before the view), for scale.

#include "foundation/settings.h"
#include "link/outbound.h"
#include "link/tickhistory.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "views/prices/tickchart.h"
#include "views/prices/ticksmodel.h"
#include "views/prices/ticksview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace {

constexpr int Minutes = 1000;
constexpr int Interval = Minutes * 60;
constexpr qint64 TimeStart = 1'700'000'000;

struct NullSender final : LinkSender
{
    bool MoveClientStream(const QByteArray &) override { return true; }
    bool MoveClientStreamTick(const QByteArray &) override { return true; }
};

QList<TTickSaveRec> replyRecords(int pkSymbol)
{
    QList<TTickSaveRec> records;
    records.reserve(2 * Interval + 1);
    for (int i = 0; i <= 2 * Interval; ++i) {
        const double bid = 1.08 + 0.0001 * ((i * 7919) % 997) + (i % 50000 == 0 ? 0.01 : 0.0);
        records.append({pkSymbol, bid, bid + 0.00012, int(TimeStart - Interval + i)});
    }
    return records;
}

struct Fixture
{
    QTemporaryDir settings;
    ConsoleSession session;
    NullSender sender;
    TSource *source = nullptr;
    TSymbolSource *symbol = nullptr;
    std::unique_ptr<TTicksView> view;
    QList<TTickSaveRec> kept;

    Fixture()
    {
        SetSettingsFolderForTests(settings.path());
        auto owned = std::make_unique<TSource>(5, QStringLiteral("LP"), QStringList{"SOURCE=LMAX"});
        auto eurusd = std::make_unique<TSymbolSource>();
        eurusd->PK_SymbolSource = 50;
        eurusd->Name_many = QStringLiteral("EURUSD");
        eurusd->SetDigits(5);
        symbol = owned->AddSymbol(std::move(eurusd));
        source = session.addSource(std::move(owned));
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(TimeStart, QTimeZone::utc());
        WriteSetting(QStringLiteral("SelectDateTick"), moment.date().toString("dd.MM.yyyy"));
        WriteSetting(QStringLiteral("SelectTimeTick"), moment.time().toString("hh:mm:ss"));
        WriteSettingInt(QStringLiteral("SelectIntervalTick"), Minutes);
        WriteSettingInt(QStringLiteral("SourceTick"), source->PK_SOURCE);
        view = std::make_unique<TTicksView>(session);
        view->setLinkSender(&sender);
        view->setLinkStateForTests([] { return TickLinkState{true, true}; });
        view->resize(1280, 720);
        view->reloadSources();
        kept = KeepTickRecords(replyRecords(symbol->PK_SymbolSource), *symbol);
    }
};

void BM_ReplyToView(benchmark::State &state)
{
    Fixture fixture;
    const bool shown = state.range(0) != 0;
    if (shown) {
        fixture.view->show();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        fixture.view->query();
        fixture.symbol->ListTick = fixture.kept;
        state.ResumeTiming();
        emit fixture.session.tickHistoryReceived(fixture.source, fixture.symbol);
        if (shown)
            fixture.view->repaint(); // layout and paint of grid and chart, synchronously
    }
    state.counters["rows"] = double(fixture.view->model()->rowCount());
    state.counters["points"] = double(fixture.view->chart()->points().size());
    state.counters["drawn_per_line"] = double(fixture.view->chart()->drawnCount());
}

void BM_Thinning(benchmark::State &state)
{
    const QList<TTickSaveRec> kept = replyRecords(50);
    const QList<TickChartPoint> points = TickChartPoints(kept, int(TimeStart), Interval);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TickChart::ThinnedSeries(points, TickChart::Side::Bid, {0, 2 * Interval}, 1000));
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}

void BM_KeepRecords(benchmark::State &state)
{
    TSymbolSource symbol;
    symbol.SetDigits(5);
    const QList<TTickSaveRec> records = replyRecords(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(KeepTickRecords(records, symbol));
    state.SetItemsProcessed(state.iterations() * records.size());
}

} // namespace

BENCHMARK(BM_ReplyToView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thinning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepRecords)->Unit(benchmark::kMillisecond);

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
