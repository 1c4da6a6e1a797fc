// The refresh tick's order and cadence with a recording fake of the views: every third tick the
// debug lines and the summary, every second tick the server log, per changed source the eleven
// steps in list order, and changed orders rebuilding each stale view once per tick.

#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "views/window/refreshdriver.h"

#include <QTest>

#include <stdexcept>

namespace {

// Three sources (S1, S2, S3) in list order, each with one symbol and one account of `orders`
// open orders.
struct Model
{
    // Keys follow the source number s: symbol 10s, account 100s with login 1000s and PK_SOURCE s,
    // orders 10000s + o, so source 2's first order is 20000.
    explicit Model(int orders = 2)
    {
        for (int s = 1; s <= 3; ++s) {
            TSource *source = list.AddSource(std::make_unique<TSource>(
                s, QStringLiteral("S%1").arg(s), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
            auto symbol = std::make_unique<TSymbolSource>();
            symbol->PK_SymbolSource = 10 * s;
            symbol->Name_many = QStringLiteral("EURUSD");
            TSymbolSource *eurusd = source->AddSymbol(std::move(symbol));
            auto user = std::make_unique<TUserBridge>();
            user->PK_USER = 100 * s;
            user->Login = 1000 * s;
            user->PK_SOURCE = s;
            TUserBridge *account = source->AddUser(std::move(user));
            for (int o = 0; o < orders; ++o) {
                auto order = std::make_unique<TOrderMainNew>();
                order->IdentOrder = 10000 * s + o;
                order->TypeOrder = ORDER_BUY_BRIDGE;
                order->ValueOrder = 100000;
                order->PriceOpen = 1.1;
                order->SymbolSource = eurusd;
                order->InfoMany = eurusd->Name_many;
                account->AddOpenOrder(std::move(order));
            }
        }
    }
    // s counts from 1 in list order, so source(1) is S1.
    TSource *source(int s) const { return list.Sources()[size_t(s - 1)].get(); }
    TUserBridge *account(int s) const { return source(s)->ListUser().front().get(); }
    TOrderMainNew *order(int s, int o) const
    {
        return account(s)->ListOrderUser()[size_t(o)].get();
    }
    TSymbolSource *symbol(int s) const { return source(s)->ListSymbol().front().get(); }

    SourceList list;
};

// Fake views that record each hook call as text in calls, so tests can compare the exact order the
// driver uses.
class RecordingHooks final : public RefreshHooks
{
public:
    explicit RecordingHooks(const SourceList &list) : m_list(list) {}

    // The answer modelReady gives; false makes the driver read nothing.
    bool ready = true;
    // Returned by orderViewState; it decides which views a changed order makes stale.
    OrderViewState state;
    // Makes rebuildOrderViews throw after recording its call, to show that the driver catches the
    // exception.
    bool throwOnRebuild = false;
    RefreshDriver *reenter = nullptr; // insertLogLines ticks this driver from inside a tick
    bool reenterRefused = false;
    // refreshClearingLabels takes the accounts of this source out of the list.
    const TSource *labelSource = nullptr;
    QStringList calls;
    QStringList lines;
    // Counts refreshAccountTradesPage calls, one per changed order.
    int accountPages = 0;

    bool modelReady() const override { return ready; }
    const std::vector<std::unique_ptr<TSource>> &refreshSources() const override
    {
        return m_list.Sources();
    }
    void flushDebugLines() override { calls << "debug"; }
    void insertLogLines() override
    {
        calls << "log";
        if (reenter)
            reenterRefused = !reenter->tick(ChangeBatch{});
    }
    void RefreshInfoSourcePrice(TSource *s, const SourceChanges &c) override
    {
        // Records how many changed symbols the driver passed for this source.
        calls << step("1 price", s) + QStringLiteral(" symbols %1").arg(c.symbols.size());
    }
    void RefreshInfoSource(TSource *s) override { calls << step("2 info", s); }
    void RefreshLastPrice(TSource *s, const SourceChanges &) override
    {
        calls << step("3 last price", s);
    }
    void RefreshUserInfo(TSource *s, const SourceChanges &c) override
    {
        calls << step("4 accounts", s) + QStringLiteral(" %1").arg(c.accounts.size());
    }
    void RefreshExposureShort(TSource *s) override { calls << step("5 exposure", s); }
    void refreshOrderTickets(TSource *s, const SourceChanges &) override
    {
        calls << step("6 tickets", s);
    }
    void refreshClearingProfit(TSource *s) override { calls << step("7 clearing profit", s); }
    void refreshClearingLabels(TSource *s, std::vector<TUserBridge *> &accounts) override
    {
        calls << step("8 clearing labels", s);
        // Accounts removed here are not passed on to refreshAccountsView, which records how many
        // are left.
        if (s == labelSource)
            std::erase_if(accounts, [s](TUserBridge *u) { return u->PK_SOURCE == s->PK_SOURCE; });
    }
    void refreshAccountsView(TSource *s, const std::vector<TUserBridge *> &accounts) override
    {
        calls << step("9 accounts view", s) + QStringLiteral(" %1").arg(accounts.size());
    }
    void refreshAccountTradesWindow(TSource *s, const SourceChanges &) override
    {
        calls << step("10 trades window", s);
    }
    void refreshAccountTradesPage(TSource *, TOrderMainNew *) override { ++accountPages; }
    OrderViewState orderViewState() const override { return state; }
    void rebuildOrderViews(unsigned views) override
    {
        calls << QStringLiteral("rebuild %1").arg(views);
        if (throwOnRebuild)
            throw std::runtime_error("grid gone");
    }
    void refreshSummary() override { calls << "summary"; }
    void debugLine(const QString &text) override { lines << text; }

private:
    // Formats a step as its name, a space and the source's name, for example "3 last price S1".
    static QString step(const char *name, const TSource *s)
    {
        return QLatin1String(name) + QLatin1Char(' ') + s->NameSource;
    }
    const SourceList &m_list;
};

// The ten recorded steps for one changed source, in the order the driver must call them. symbols
// and accounts are the change counts passed in, and accountsLeft is what reaches step 9 after step
// 8.
QStringList perSourceSteps(const QString &name, int symbols, int accounts, int accountsLeft)
{
    return {QStringLiteral("1 price %1 symbols %2").arg(name).arg(symbols),
            QStringLiteral("2 info ") + name,
            QStringLiteral("3 last price ") + name,
            QStringLiteral("4 accounts %1 %2").arg(name).arg(accounts),
            QStringLiteral("5 exposure ") + name,
            QStringLiteral("6 tickets ") + name,
            QStringLiteral("7 clearing profit ") + name,
            QStringLiteral("8 clearing labels ") + name,
            QStringLiteral("9 accounts view %1 %2").arg(name).arg(accountsLeft),
            QStringLiteral("10 trades window ") + name};
}

} // namespace

// Lets MainTab be used as a test data column.
Q_DECLARE_METATYPE(MainTab)

class TestRefreshDriver final : public QObject
{
    Q_OBJECT
private slots:
    void cadence_data();
    void cadence();
    void changedSourcesInListOrder();
    void manyOrdersRebuildOnce();
    void viewsForChangedOrder_data();
    void viewsForChangedOrder();
    void failingRebuildIsLoggedAndTheTickGoesOn();
    void nothingReadBeforeTheModelIsReady();
    void ticksNeverOverlap();
};

void TestRefreshDriver::cadence_data()
{
    QTest::addColumn<int>("tick");
    QTest::addColumn<QStringList>("expected");
    // Tick n flushes the debug lines and the summary when n is a multiple of 3 and inserts log
    // lines when n is even, in that order, so ticks 6 and 12 run all three.
    QTest::newRow("1") << 1 << QStringList{};
    QTest::newRow("2") << 2 << QStringList{"log"};
    QTest::newRow("3") << 3 << QStringList{"debug", "summary"};
    QTest::newRow("4") << 4 << QStringList{"log"};
    QTest::newRow("5") << 5 << QStringList{};
    QTest::newRow("6") << 6 << QStringList{"debug", "log", "summary"};
    QTest::newRow("12") << 12 << QStringList{"debug", "log", "summary"};
}

void TestRefreshDriver::cadence()
{
    QFETCH(int, tick);
    QFETCH(QStringList, expected);
    Model model;
    RecordingHooks hooks(model.list);
    RefreshDriver driver(hooks);
    // Runs the earlier ticks first, so only the calls of tick number tick are compared.
    for (int i = 1; i < tick; ++i)
        QVERIFY(driver.tick(model.list.changes().drain()));
    hooks.calls.clear();
    QVERIFY(driver.tick(model.list.changes().drain()));
    // Count_skeep counts every tick, so after tick n it equals n.
    QCOMPARE(driver.Count_skeep(), tick);
    QCOMPARE(hooks.calls, expected);
}

void TestRefreshDriver::changedSourcesInListOrder()
{
    Model model;
    RecordingHooks hooks(model.list);
    // S1's account is taken by the labels step.
    hooks.labelSource = model.source(1);
    RefreshDriver driver(hooks);
    // S3 changes first, then S1; S2 stays untouched and is not visited.
    markChanged(model.source(3), model.symbol(3));
    markChanged(model.account(3));
    markChanged(model.source(1));
    markChanged(model.account(1));
    QVERIFY(driver.tick(model.list.changes().drain())); // tick 1: no cadence step
    // S1's account went to the side panel's labels; S3's is left for the Accounts view.
    const QStringList expected =
        perSourceSteps("S1", 0, 1, 0) + perSourceSteps("S3", 1, 1, 1);
    // S1 was marked without a symbol, so its price step sees 0 symbols while S3's sees 1. Each
    // source has its one account, and S1's is gone before step 9.
    QCOMPARE(hooks.calls, expected);
    // The drain cleared every flag: the next tick visits nothing.
    hooks.calls.clear();
    QVERIFY(driver.tick(model.list.changes().drain()));
    // Tick 2 runs only the cadence's log step.
    QCOMPARE(hooks.calls, QStringList{"log"});
}

void TestRefreshDriver::manyOrdersRebuildOnce()
{
    // 500 orders per source, 1500 in all; only S1's and S2's are marked below.
    Model model(500);
    RecordingHooks hooks(model.list);
    hooks.state.activeTab = MainTab::Connect;
    hooks.state.tradesSource = model.source(2);
    RefreshDriver driver(hooks);
    for (int s : {1, 2})
        for (int o = 0; o < 500; ++o)
            markChanged(model.order(s, o));
    QVERIFY(driver.tick(model.list.changes().drain()));
    // Each changed order gets its own trades page refresh: 2 × 500.
    QCOMPARE(hooks.accountPages, 1000);
    // With Connect active and S2 as the trades source, the stale views combine into a single
    // rebuild carrying both bits.
    QCOMPARE(hooks.calls.filter("rebuild"),
             QStringList{QStringLiteral("rebuild %1").arg(RebuildConnect | RebuildTradeCaptions)});
    QCOMPARE(driver.lastRebuilds(), unsigned(RebuildConnect | RebuildTradeCaptions));
    // The rebuild comes after every source's steps.
    QCOMPARE(hooks.calls.last(), hooks.calls.filter("rebuild").first());
}

void TestRefreshDriver::viewsForChangedOrder_data()
{
    QTest::addColumn<MainTab>("active");
    QTest::addColumn<bool>("tradesSource");
    QTest::addColumn<bool>("sidePanelSource");
    QTest::addColumn<bool>("sidePanelShown");
    QTest::addColumn<unsigned>("expected");
    // The active tab adds its own view only for Trades, Exposure or Connect. Captions are added
    // when the order's source is the trades source, and the side panel only when it is shown with
    // that source.
    QTest::newRow("Log active, other sources") << MainTab::Log << false << false << true
                                               << unsigned(RebuildNone);
    QTest::newRow("Trades source") << MainTab::Log << true << false << false
                                   << unsigned(RebuildTradeCaptions);
    QTest::newRow("side panel shown") << MainTab::Log << false << true << true
                                      << unsigned(RebuildSidePanel);
    QTest::newRow("side panel hidden") << MainTab::Log << false << true << false
                                       << unsigned(RebuildNone);
    QTest::newRow("Exposure active") << MainTab::Exposure << false << false << false
                                     << unsigned(RebuildExposure);
    QTest::newRow("Trades active") << MainTab::Trades << true << false << false
                                   << unsigned(RebuildTrades | RebuildTradeCaptions);
    QTest::newRow("Connect active") << MainTab::Connect << false << false << false
                                    << unsigned(RebuildConnect);
}

void TestRefreshDriver::viewsForChangedOrder()
{
    QFETCH(MainTab, active);
    QFETCH(bool, tradesSource);
    QFETCH(bool, sidePanelSource);
    QFETCH(bool, sidePanelShown);
    QFETCH(unsigned, expected);
    Model model;
    OrderViewState state;
    state.activeTab = active;
    // The changed order is on S1, so each flag puts S1 in that view or points the view at another
    // source.
    state.tradesSource = tradesSource ? model.source(1) : model.source(2);
    state.sidePanelSource = sidePanelSource ? model.source(1) : model.source(3);
    state.sidePanelShown = sidePanelShown;
    QCOMPARE(ViewsForChangedOrder(state, model.source(1), model.order(1, 0)), expected);
    // Without a source or an order nothing is stale.
    QCOMPARE(ViewsForChangedOrder(state, nullptr, model.order(1, 0)), unsigned(RebuildNone));
    QCOMPARE(ViewsForChangedOrder(state, model.source(1), nullptr), unsigned(RebuildNone));
}

void TestRefreshDriver::failingRebuildIsLoggedAndTheTickGoesOn()
{
    Model model;
    RecordingHooks hooks(model.list);
    hooks.state.activeTab = MainTab::Exposure;
    hooks.throwOnRebuild = true;
    RefreshDriver driver(hooks);
    // Two empty ticks, so the next one is tick 3, where debug and summary also run.
    QVERIFY(driver.tick({}));
    QVERIFY(driver.tick({}));
    // With Exposure active, this change asks for a rebuild, which throws.
    markChanged(model.order(2, 0));
    hooks.calls.clear();
    QVERIFY(driver.tick(model.list.changes().drain())); // tick 3: debug and summary too
    // The exception text is logged after a fixed prefix and two spaces, and the tick still ends
    // with the summary.
    QCOMPARE(hooks.lines, QStringList{"PageControlMainChange_Order  grid gone"});
    QCOMPARE(hooks.calls.first(), QString("debug"));
    QCOMPARE(hooks.calls.last(), QString("summary"));
    // The next tick runs as usual.
    QVERIFY(driver.tick({}));
    // Four ticks counted, the failing one included.
    QCOMPARE(driver.Count_skeep(), 4);
}

void TestRefreshDriver::nothingReadBeforeTheModelIsReady()
{
    Model model;
    RecordingHooks hooks(model.list);
    hooks.ready = false;
    RefreshDriver driver(hooks);
    // This change is drained and dropped while the model is not ready.
    markChanged(model.source(1));
    for (int i = 0; i < 6; ++i)
        QVERIFY(driver.tick(model.list.changes().drain()));
    QVERIFY(hooks.calls.isEmpty());
    // The counter runs on meanwhile, so the cadence stays the same once the model is there.
    QCOMPARE(driver.Count_skeep(), 6);
    hooks.ready = true;
    QVERIFY(driver.tick({}));
    // Tick 7 is neither even nor a multiple of 3, and the change from before is not replayed, so
    // nothing runs.
    QCOMPARE(hooks.calls, QStringList{});
    QVERIFY(driver.tick({}));
    // Tick 8 is even, so only the log step runs.
    QCOMPARE(hooks.calls, QStringList{"log"});
}

void TestRefreshDriver::ticksNeverOverlap()
{
    Model model;
    RecordingHooks hooks(model.list);
    RefreshDriver driver(hooks);
    // Tick 1 has no log step, so the re-entry first happens in tick 2.
    hooks.reenter = &driver;
    QVERIFY(driver.tick({}));
    QVERIFY(driver.tick({})); // the log step asks for a tick inside this one
    // The nested tick returned false.
    QVERIFY(hooks.reenterRefused);
    // The refused tick is not counted: only the two outer ticks are.
    QCOMPARE(driver.Count_skeep(), 2);
    // One log call only: the refused tick ran no steps.
    QCOMPARE(hooks.calls, QStringList{"log"});
}

QTEST_GUILESS_MAIN(TestRefreshDriver)
#include "tst_refreshdriver.moc"
