// The "Last  price" tab: cell texts and ages over time, the age column sorted by value, the
// symbol filter rule, the incremental refresh, the feed-delay alarm (colour and one sound per
// episode, on every source, shown or not), the row actions, a source leaving the lists before
// it is freed, and a stale symbol against bridge-sim.
#include "database/dbsession.h"
#include "model/feedalarm.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "views/grid/consolegrid.h"
#include "views/prices/lastpricemodel.h"
#include "views/prices/lastpriceview.h"
#include "views/prices/pricesdialoghost.h"
#include "views/window/refreshdriver.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 T0 = 1700000000;

TSymbolSource *addSymbol(TSource *source, int pk, const QString &name, int exeMode = 2,
                         const QStringList &params = {})
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = pk;
    symbol->PK_SOURCE = source->PK_SOURCE;
    symbol->Name_many = name;
    symbol->SetDigits(5);
    symbol->Exe_mode = exeMode;
    symbol->List_param_control = params;
    return source->AddSymbol(std::move(symbol));
}

TSource *addSource(ConsoleSession &session, int pk, const QString &name)
{
    return session.addSource(
        std::make_unique<TSource>(pk, name, QStringList{QStringLiteral("SOURCE=LMAX")}));
}

struct RecordingHost final : PricesDialogHost
{
    bool saveSettings = true;
    QList<TSymbolSource *> settings;
    QList<TSymbolSource *> histories;
    QStringList told;
    bool feedAlarmSettings(TSymbolSource &symbol) override
    {
        settings << &symbol;
        if (saveSettings)
            symbol.List_param_control = {QStringLiteral("SecAlert=45")};
        return saveSettings;
    }
    void priceHistory(TSource &, TSymbolSource &symbol) override { histories << &symbol; }
    bool editSource(TSource &) override { return false; }
    bool confirm(const QString &) override { return true; }
    void tell(const QString &message) override { told << message; }
};

struct RecordingSound final : FeedAlarmSound
{
    QStringList played;
    void play(const QString &file) override { played << file; }
};

struct FixedFilter final : LastPriceFilter
{
    std::optional<PriceFilterChoice> choice;
    std::optional<PriceFilterChoice> chosenPriceFilter() const override { return choice; }
};

QStringList columnTexts(const LastPriceModel &model, LastPriceModel::Column column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, int(column)).data().toString();
    return texts;
}

// Two sources with symbols and one without; the view on a fixed clock.
struct ViewBench
{
    ViewBench()
    {
        venue = addSource(session, 1, "Venue");
        eurusd = addSymbol(venue, 11, "EURUSD", 0,
                           {"SecAlert=10", "ColorAlert=16711680", "SoundAlert=C:/bell.wav"});
        gbpusd = addSymbol(venue, 12, "GBPUSD", 1);
        usdjpy = addSymbol(venue, 13, "USDJPY", 3);
        empty = addSource(session, 2, "No symbols");
        other = addSource(session, 3, "Other");
        xauusd = addSymbol(other, 31, "XAUUSD", 2, {"SecAlert=5"});
        venue->ApplyTick(11, 1.1, 1.1002, T0);
        venue->ApplyTick(12, 1.25, 1.2502, T0);
        other->ApplyTick(31, 1900, 1900.5, T0);
        view.setClock([this] { return QDateTime::fromSecsSinceEpoch(now); });
        view.setDialogHost(&host);
        view.setSound(&sound);
        QObject::connect(&view, &TLastPriceView::captionChanged,
                         [this](const QString &c) { captions << c; });
        view.reloadSources();
    }

    ConsoleSession session;
    TSource *venue = nullptr;
    TSource *empty = nullptr;
    TSource *other = nullptr;
    TSymbolSource *eurusd = nullptr;
    TSymbolSource *gbpusd = nullptr;
    TSymbolSource *usdjpy = nullptr;
    TSymbolSource *xauusd = nullptr;
    qint64 now = T0;
    RecordingHost host;
    RecordingSound sound;
    QStringList captions;
    TLastPriceView view{session};
};

} // namespace

class TestLastPriceView final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void cellTexts();
    void agesOverTime_data();
    void agesOverTime();
    void ageColumnSortsByValue();
    void filterRule_data();
    void filterRule();
    void sourcesAndFilter();
    void incrementalRefresh();
    void alarmColourAndOneSoundPerEpisode();
    void rowActions();
    void blockedSourceLeavesFirst();
    void staleSymbolOnBridgeSim();
};

void TestLastPriceView::cellTexts()
{
    ViewBench bench;
    LastPriceModel *model = bench.view.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(bench.view.source(), bench.venue);
    QCOMPARE(bench.captions, QStringList{"Last price (3)"});
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"", "Symbol", "Type", "Bid", "Ask", "Delay", "Set", "Contract",
                                  "Execution"}));
    using C = LastPriceModel::Column;
    QCOMPARE(columnTexts(*model, C::Symbol), (QStringList{"EURUSD", "GBPUSD", "USDJPY"}));
    QCOMPARE(columnTexts(*model, C::Bid), (QStringList{"1.10000", "1.25000", "0.00000"}));
    QCOMPARE(columnTexts(*model, C::Ask), (QStringList{"1.10020", "1.25020", "0.00000"}));
    QCOMPARE(columnTexts(*model, C::Set), (QStringList{"24/10 sec", "24/0 sec", "24/0 sec"}));
    QCOMPARE(columnTexts(*model, C::Contract), (QStringList{"100000", "100000", "100000"}));
    QCOMPARE(columnTexts(*model, C::Execution), (QStringList{"Request", "Instant", ""}));
    QCOMPARE(ExecutionText(2), QString("Market"));
    QCOMPARE(ContractText(1250.6), QString("1251"));
    // No symbol has a group: the "Type" column shrinks to a pixel.
    QCOMPARE(bench.view.grid()->columnWidth(int(C::Type)), 1);
}

void TestLastPriceView::agesOverTime_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("text");
    QTest::newRow("just now") << 0 << "0  sec";
    QTest::newRow("5 seconds") << 5 << "5  sec";
    QTest::newRow("9 seconds") << 9 << "9  sec";
    QTest::newRow("10 seconds") << 10 << "10 sec";
    QTest::newRow("42 seconds") << 42 << "42 sec";
    QTest::newRow("99 seconds") << 99 << "99 sec";
    QTest::newRow("100 seconds") << 100 << "******";
    QTest::newRow("clock behind") << -1 << "******";
}

// Each second only the "Delay" cells whose text changed are announced: the never-ticked row
// and the rows of ages past 100 seconds stay silent.
void TestLastPriceView::agesOverTime()
{
    QFETCH(int, age);
    QFETCH(QString, text);
    ViewBench bench;
    bench.view.show();
    LastPriceModel *model = bench.view.model();
    using C = LastPriceModel::Column;
    // GBPUSD ticked 200 seconds before.
    bench.gbpusd->time_last_modif = std::int32_t(T0 - 200);
    bench.now = T0 + age - 1;
    bench.view.timerStep();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    bench.now = T0 + age;
    bench.view.timerStep();
    QCOMPARE(model->index(0, int(C::Delay)).data().toString(), text);
    QCOMPARE(model->index(1, int(C::Delay)).data().toString(), QString("******"));
    QCOMPARE(model->index(2, int(C::Delay)).data().toString(), QString("******"));
    const bool eurusdChanged = age >= 0 && age <= 100;
    QCOMPARE(changed.count(), eurusdChanged ? 1 : 0);
    if (eurusdChanged) {
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
    }
}

void TestLastPriceView::ageColumnSortsByValue()
{
    ConsoleSession session;
    TSource *venue = addSource(session, 1, "Venue");
    // Ages 42, 5, never, 100, 9: as text "42 sec" would sort before "5  sec" and "******" first.
    const QList<std::pair<QString, int>> ages{
        {"A42", 42}, {"B5", 5}, {"CNever", -1}, {"D100", 100}, {"E9", 9}};
    int pk = 1;
    for (const auto &[name, age] : ages) {
        TSymbolSource *symbol = addSymbol(venue, pk++, name);
        if (age >= 0)
            symbol->time_last_modif = std::int32_t(T0 - age);
    }
    LastPriceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setNow(T0);
    model.fill(venue, std::nullopt);
    using C = LastPriceModel::Column;
    model.sort(int(C::Delay), Qt::AscendingOrder);
    QCOMPARE(columnTexts(model, C::Symbol), (QStringList{"B5", "E9", "A42", "D100", "CNever"}));
    model.sort(int(C::Delay), Qt::DescendingOrder);
    QCOMPARE(columnTexts(model, C::Symbol), (QStringList{"CNever", "D100", "A42", "E9", "B5"}));
    // The index follows the sort: a refresh of one symbol finds its new row.
    QCOMPARE(model.rowOf(venue->GetSymbol("E9")), 3);
    QCOMPARE(model.symbolAt(3)->Name_many, QString("E9"));
    // A rebuild keeps the remembered sort.
    model.fill(venue, std::nullopt);
    QCOMPARE(columnTexts(model, C::Symbol).first(), QString("CNever"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestLastPriceView::filterRule_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("onlyReal");
    QTest::addColumn<QString>("suff");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no filter, priced") << false << true << ""
                                       << "EURUSD" << true << true;
    QTest::newRow("no filter, no price") << false << true << ""
                                         << "EURUSD" << false << true;
    QTest::newRow("suffix matches") << true << true << ".r"
                                    << "EURUSD.r" << true << true;
    QTest::newRow("suffix, letter case") << true << true << ".R"
                                         << "EURUSD.r" << true << true;
    QTest::newRow("suffix differs") << true << true << ".r"
                                    << "EURUSD" << true << false;
    QTest::newRow("empty suffix hides priced") << true << false << ""
                                               << "EURUSD" << true << false;
    QTest::newRow("only real hides unpriced") << true << true << ".r"
                                              << "EURUSD.r" << false << false;
    QTest::newRow("unpriced shown without only real") << true << false << ".r"
                                                      << "GBPUSD" << false << true;
}

void TestLastPriceView::filterRule()
{
    QFETCH(bool, chosen);
    QFETCH(bool, onlyReal);
    QFETCH(QString, suff);
    QFETCH(QString, name);
    QFETCH(bool, priced);
    QFETCH(bool, shown);
    std::optional<PriceFilterChoice> filter;
    if (chosen)
        filter = PriceFilterChoice{onlyReal, suff};
    QCOMPARE(LastPriceShows(filter, name, priced), shown);
}

void TestLastPriceView::sourcesAndFilter()
{
    ViewBench bench;
    QComboBox *box = bench.view.sourceBox();
    // Only sources with symbols, in list order.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QString("Venue"));
    QCOMPARE(box->itemText(1), QString("Other"));

    // A filter chosen on the panel: only the priced symbols with the suffix.
    FixedFilter filter;
    filter.choice = PriceFilterChoice{true, "USD"};
    bench.view.setFilter(&filter);
    using C = LastPriceModel::Column;
    QCOMPARE(columnTexts(*bench.view.model(), C::Symbol), (QStringList{"EURUSD", "GBPUSD"}));
    QCOMPARE(bench.captions.last(), QString("Last price (2)"));
    filter.choice.reset();
    bench.view.filterChanged();
    QCOMPARE(bench.view.model()->rowCount(), 3);

    bench.view.setSource(bench.other);
    QCOMPARE(columnTexts(*bench.view.model(), C::Symbol), QStringList{"XAUUSD"});
    QCOMPARE(bench.captions.last(), QString("Last price (1)"));
    // The choice survives a reload of the lists.
    bench.view.reloadSources();
    QCOMPARE(bench.view.source(), bench.other);
    QCOMPARE(box->currentText(), QString("Other"));
}

void TestLastPriceView::incrementalRefresh()
{
    ViewBench bench;
    LastPriceModel *model = bench.view.model();
    using C = LastPriceModel::Column;
    bench.venue->ApplyTick(12, 1.26, 1.2602, T0 + 3);
    SourceChanges changes;
    changes.symbols = {bench.gbpusd};
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Hidden: nothing is written; the tab catches up when activated.
    bench.view.refreshSource(bench.venue, changes);
    QCOMPARE(changed.count(), 0);
    bench.view.show();
    bench.view.refreshSource(bench.other, changes); // not its source
    QCOMPARE(changed.count(), 0);
    bench.now = T0 + 3;
    bench.view.refreshSource(bench.venue, changes);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(model->index(1, int(C::Bid)).data().toString(), QString("1.26000"));
    QCOMPARE(model->index(1, int(C::Delay)).data().toString(), QString("0  sec"));
    // The same changes again write nothing.
    bench.view.refreshSource(bench.venue, changes);
    QCOMPARE(changed.count(), 1);
    // A longer bid and ask widen their columns.
    const int bidWidth = bench.view.grid()->columnWidth(int(C::Bid));
    const int askWidth = bench.view.grid()->columnWidth(int(C::Ask));
    bench.venue->ApplyTick(12, 1234.5, 1234.6, T0 + 4);
    bench.view.refreshSource(bench.venue, changes);
    QCOMPARE(model->index(1, int(C::Bid)).data().toString(), QString("1234.50000"));
    QVERIFY(bench.view.grid()->columnWidth(int(C::Bid)) > bidWidth);
    QVERIFY(bench.view.grid()->columnWidth(int(C::Ask)) > askWidth);
}

// The alarm runs on every source whether the tab shows or not; a stale row takes the stored
// colour converted from its Windows value; the sound plays when a symbol turns stale and not
// again until its price was fresh.
void TestLastPriceView::alarmColourAndOneSoundPerEpisode()
{
    ViewBench bench;
    LastPriceModel *model = bench.view.model();
    // Hidden: XAUUSD (other source, 5 s) and EURUSD (10 s) are evaluated anyway.
    bench.now = T0 + 6;
    bench.view.timerStep();
    QCOMPARE(bench.sound.played, QStringList{""});
    QVERIFY(bench.view.alarms().isStale(bench.xauusd));
    QVERIFY(!bench.view.alarms().isStale(bench.eurusd));

    bench.view.show();
    bench.now = T0 + 11;
    bench.view.timerStep();
    QCOMPARE(bench.sound.played, (QStringList{"", "C:/bell.wav"}));
    const QColor blue(0, 0, 255);
    for (int column = 1; column < model->columnCount(); ++column)
        QCOMPARE(model->index(0, column).data(Qt::BackgroundRole).value<QColor>(), blue);
    QVERIFY(!model->index(1, 1).data(Qt::BackgroundRole).value<QColor>().isValid());

    // Still stale: no second sound. Fresh again: the colour goes. Stale again: one more sound.
    bench.now = T0 + 30;
    bench.view.timerStep();
    QCOMPARE(bench.sound.played.size(), 2);
    bench.venue->ApplyTick(11, 1.2, 1.2002, T0 + 30);
    bench.other->ApplyTick(31, 1901, 1901.5, T0 + 30);
    bench.view.timerStep();
    QVERIFY(!model->index(0, 1).data(Qt::BackgroundRole).value<QColor>().isValid());
    bench.now = T0 + 41;
    bench.view.timerStep();
    // Sources in list order: EURUSD's sound, then XAUUSD's.
    QCOMPARE(bench.sound.played, (QStringList{"", "C:/bell.wav", "C:/bell.wav", ""}));
    QCOMPARE(model->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), blue);
}

void TestLastPriceView::rowActions()
{
    ViewBench bench;
    bench.view.resize(800, 400);
    bench.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench.view));
    LastPriceModel *model = bench.view.model();
    using C = LastPriceModel::Column;
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    bench.view.setupRow(1);
    QCOMPARE(bench.host.settings, QList<TSymbolSource *>{bench.gbpusd});
    QCOMPARE(model->index(1, int(C::Set)).data().toString(), QString("24/45 sec"));
    QCOMPARE(changed.count(), 1);
    // Cancelled: nothing rewritten.
    bench.host.saveSettings = false;
    bench.view.setupRow(0);
    QCOMPARE(changed.count(), 1);
    // A double click opens the settings too.
    const QPoint cell = bench.view.grid()->visualRect(model->index(2, int(C::Symbol))).center();
    QTest::mouseClick(bench.view.grid()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(bench.view.grid()->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(bench.host.settings.last(), bench.usdjpy);
    bench.view.historyRow(0);
    QCOMPARE(bench.host.histories, QList<TSymbolSource *>{bench.eurusd});
    bench.view.setupRow(7); // no such row
    QCOMPARE(bench.host.settings.size(), 3);
}

// A source blocked by "SOU" is announced before it is freed: the list and grid drop it and the
// alarm forgets its symbols, so nothing points into freed memory afterwards.
void TestLastPriceView::blockedSourceLeavesFirst()
{
    ViewBench bench;
    bench.view.show();
    bench.now = T0 + 20;
    bench.view.timerStep();
    QVERIFY(bench.view.alarms().isStale(bench.eurusd));
    QAbstractItemModelTester tester(bench.view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    bool emptiedFirst = false;
    // Tied to the view, so the session freeing its model at the end does not call into a view
    // that is already gone.
    connect(&bench.session.sources(), &SourceList::aboutToRemoveSource, &bench.view,
            [&] { emptiedFirst = bench.view.model()->rowOf(bench.eurusd) < 0; });
    std::unique_ptr<TSource> gone = bench.session.sources().TakeSource(bench.venue);
    QVERIFY(gone);
    gone.reset();
    // The view's own slot ran first (it connected first); the list moved on to "Other".
    QCOMPARE(bench.view.sourceBox()->count(), 1);
    QCOMPARE(bench.view.source(), bench.other);
    QCOMPARE(bench.view.model()->rowCount(), 1);
    QVERIFY(emptiedFirst);
    QCOMPARE(bench.captions.last(), QString("Last price (1)"));
    QVERIFY(!bench.view.alarms().isStale(bench.eurusd));
    bench.now = T0 + 25;
    bench.view.timerStep();
}

// Against bridge-sim: a symbol that ticks gets an alarm of one second; with the view's clock a
// minute ahead its row turns to its alarm colour and the sound plays once.
void TestLastPriceView::staleSymbolOnBridgeSim()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    TestSupport::SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--seed", "3"}, &error), qPrintable(error));
    const LoginResult login =
        session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp);
    QVERIFY2(session.isLoggedIn(), qPrintable(login.message));
    QVERIFY(session.loadModel());
    session.startAfterLogin();

    TLastPriceView view(session);
    RecordingSound sound;
    view.setSound(&sound);
    qint64 ahead = 0;
    view.setClock([&ahead] { return QDateTime::currentDateTime().addSecs(ahead); });
    view.reloadSources();
    view.resize(900, 500);
    view.show();
    QVERIFY(view.source());

    // The first symbol of the shown source that ticks.
    TSymbolSource *ticking = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &symbol : view.source()->ListSymbol()) {
                if (symbol->time_last_modif > 0) {
                    ticking = symbol.get();
                    return true;
                }
            }
            return false;
        }(),
        30000);
    ticking->List_param_control << "SecAlert=1"
                                << "ColorAlert=65280"; // green
    view.activate();
    const int row = view.model()->rowOf(ticking);
    QVERIFY(row >= 0);
    ahead = 60;
    QTRY_COMPARE_WITH_TIMEOUT(view.model()->index(row, 1).data(Qt::BackgroundRole).value<QColor>(),
                              QColor(0, 255, 0), 10000);
    QCOMPARE(sound.played, QStringList{""});
    QCOMPARE(view.model()->index(row, int(LastPriceModel::Column::Set)).data().toString(),
             QString("24/1 sec"));
    session.shutdown();
}

QTEST_MAIN(TestLastPriceView)
#include "tst_lastpriceview.moc"
