// A filter on the Trades tab with 100,000 open orders on its source (5,000 accounts in 100 MT4
// groups): choosing the filter (read from its stored text and the positions grid re-filtered
// from memory), against choosing "Show all"; and the window's whole refresh tick (50 symbols
// ticked, 1,000 changed orders, the Trades tab shown) with no filter and with each filter
// active. Two filters name 50 groups and 500 accounts: "groups" with the picked accounts off
// (every account goes through the login, name and group tests), "picked" with them on. The
// figures and the tick's ratio to the unfiltered tick are printed at the end (targets: the
// choice within 100 ms, the filtered tick within 10 % of the unfiltered one).

#include "benchsession.h"
#include "benchsupport.h"
#include "benchwidgets.h"
#include "dialogs/filterpanel.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "model/changefeed.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/filtervalue.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"
#include "views/window/mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

constexpr int OpenOrders = 100000;
constexpr int TickSymbols = 50;
constexpr int OrdersPerAccount = 20;
constexpr int MT4Groups = 100;
constexpr int BookKey = 9001;

QString groupName(int g)
{
    return QStringLiteral("Group %1").arg(g, 3, 10, QLatin1Char('0'));
}

// The stored text of a filter naming 50 groups (every other one off) and 500 accounts.
QString filterText(bool picked)
{
    QStringList params;
    for (int g = 0; g < 50; ++g)
        SetParamOnOff(params, FilterGroupKey(QStringLiteral("GroupMT4"), groupName(g * 2)),
                      g % 2 == 1);
    QList<PickedAccount> accounts;
    for (int a = 0; a < 500; ++a)
        accounts.push_back({BookKey, 10000 + a * 7});
    WritePickedAccounts(params, accounts);
    SetParamOnOff(params, QStringLiteral("FilterOn"), picked);
    return ParamListToText(params);
}

// A logged-in window whose Trades tab shows an MT4 server of 100,000 open orders; its trades
// panel holds the two filters.
struct FilteredWindow
{
    FilteredWindow()
    {
        BenchSupport::OpenSeededSession(session, folder);
        WriteSettingInt(QStringLiteral("Count_filterTrd"), 2);
        WriteSetting(QStringLiteral("Name_filter_Trd_1"), QStringLiteral("groups"));
        WriteSetting(QStringLiteral("Param_filter_Trd_1"), filterText(false));
        WriteSetting(QStringLiteral("Name_filter_Trd_2"), QStringLiteral("picked"));
        WriteSetting(QStringLiteral("Param_filter_Trd_2"), filterText(true));
        WriteSettingInt(QStringLiteral("select_filterTrd"), 0);
        window = std::make_unique<TFormZovaruzIdezid>(&session);
        window->resize(1200, 800);
        window->show();
        window->loginNameEdit()->setText(QStringLiteral("admin"));
        window->loginPasswordEdit()->setText(QStringLiteral("bench"));
        window->BitBtnLoginClick();
        if (!session.isLoaded())
            BenchSupport::Fail(QStringLiteral("the window did not log in"));
        source = session.addSource(std::make_unique<TSource>(
            BookKey, QStringLiteral("MT4 big"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        BenchSupport::FillBook(
            *source, OpenOrders, TickSymbols, OrdersPerAccount, 50000,
            [](int s) { return QStringLiteral("X%1USD").arg(s, 2, 10, QLatin1Char('0')); }, orders);
        int at = 0;
        for (const auto &user : source->ListUser())
            user->group_mt4 = groupName(at++ % MT4Groups);
        emit session.modelLoaded();
        window->InitTableVisible();
        window->pages()->setCurrentIndex(window->tabIndex(MainTab::Trades));
        if (window->activeTab() != MainTab::Trades)
            BenchSupport::Fail(QStringLiteral("the Trades tab is not shown"));
        window->tradesView()->setSource(source);
        panel = window->filterPanel(FilterMember::Trades);
        if (!panel || panel->combo()->count() != 3)
            BenchSupport::Fail(QStringLiteral("the trades panel does not hold the two filters"));
        if (window->tradesView()->positionsModel()->rowCount() != OpenOrders)
            BenchSupport::Fail(QStringLiteral("the grid does not hold the book"));
        session.sources().changes().drain();
    }

    QTemporaryDir folder;
    ConsoleSession session;
    std::unique_ptr<TFormZovaruzIdezid> window;
    TPanelFilter *panel = nullptr;
    TSource *source = nullptr;
    std::vector<TOrderMainNew *> orders;
};

// One window for every run: building the book takes longer than the runs themselves.
std::unique_ptr<FilteredWindow> g_window;

FilteredWindow &shared()
{
    if (!g_window)
        g_window = std::make_unique<FilteredWindow>();
    return *g_window;
}

// Entry 0 "Show all", 1 "groups", 2 "picked".
void BM_FilterChoose(benchmark::State &state)
{
    FilteredWindow &loaded = shared();
    const int entry = int(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.panel->chooseEntry(entry == 0 ? 1 : 0);
        state.ResumeTiming();
        loaded.panel->chooseEntry(entry);
        state.PauseTiming();
        rows = loaded.window->tradesView()->positionsModel()->rowCount();
        state.ResumeTiming();
    }
    state.counters["rows_shown"] = rows;
}
BENCHMARK(BM_FilterChoose)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FilterRefreshTick(benchmark::State &state)
{
    FilteredWindow &loaded = shared();
    loaded.panel->chooseEntry(int(state.range(0)));
    double bid = 1.08500;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bid += 0.00001;
        for (int s = 0; s < TickSymbols; ++s)
            loaded.source->ApplyTick(100 + s, bid, bid + 0.00008, 1700000000);
        for (int i = 0; i < 1000; ++i) {
            TOrderMainNew *order = loaded.orders[next];
            next = (next + 7919) % loaded.orders.size();
            order->ValueSL = bid;
            markChanged(order);
        }
        state.ResumeTiming();
        if (!loaded.session.refreshCycle().runOnce())
            BenchSupport::Fail(QStringLiteral("a tick was refused"));
    }
    state.counters["rows_shown"] = loaded.window->tradesView()->positionsModel()->rowCount();
}
BENCHMARK(BM_FilterRefreshTick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

class FigureReporter final : public benchmark::ConsoleReporter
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
        const char *names[] = {"Show all", "groups", "picked"};
        for (int entry = 0; entry < 3; ++entry) {
            const auto choose = m_ms.find("BM_FilterChoose/" + std::to_string(entry));
            if (choose != m_ms.end())
                std::printf("choosing %s: %.1f ms (target 100 ms)\n", names[entry], choose->second);
        }
        const auto plain = m_ms.find("BM_FilterRefreshTick/0");
        for (int entry = 1; entry < 3; ++entry) {
            const auto tick = m_ms.find("BM_FilterRefreshTick/" + std::to_string(entry));
            if (plain == m_ms.end() || tick == m_ms.end() || plain->second <= 0)
                continue;
            std::printf("refresh tick with %s: %.2f ms, without a filter %.2f ms; ratio %.3f "
                        "(target at most 1.10)\n",
                        names[entry], tick->second, plain->second, tick->second / plain->second);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    FigureReporter reporter;
    return BenchSupport::RunWidgetBenchmarks(argc, argv, reporter, [] {
        if (g_window) {
            g_window->session.shutdown();
            g_window.reset();
        }
    });
}
