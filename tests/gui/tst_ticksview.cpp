/*
 * Checks the ticks view against a seeded demo session. Source, symbol and time selection come from
 * settings that each test clears first. A query goes out through a recording sender, and the reply
 * arrives as the session's tickHistoryReceived signal, which fills the grid model and the chart's
 * 121 points. Further tests cover ignoring stale replies, the links between chart clicks, grid
 * rows and the marker, when the time button is enabled, the removal of a source while a request
 * waits, and a run against the bridge simulator.
 */
#include "views/prices/ticksview.h"

#include "database/dbsession.h"
#include "views/prices/selecttime.h"
#include "foundation/bytestream.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/grid/consolegrid.h"
#include "views/prices/tickchart.h"
#include "views/prices/ticksmodel.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeZone>

using TestSupport::SeededSession;

namespace {

// 43200 seconds; every window here runs from 43140 to 43260, points 0 … 120.
constexpr qint64 Noon = 12 * 3600; // the stored selection below: 01.01.1970 12:00:00, 1 min

// Run before each test so choices stored by one test are not picked up by the next.
void clearTickSettings()
{
    for (const char *name :
         {SettingName::SourceTick, SettingName::SourceSymbolTick, SettingName::SelectDateTick,
          SettingName::SelectTimeTick, SettingName::SelectIntervalTick})
        RemoveSetting(QLatin1String(name));
}

void storeSelection(const QString &date, const QString &time, int minutes)
{
    WriteSetting(QLatin1String(SettingName::SelectDateTick), date);
    WriteSetting(QLatin1String(SettingName::SelectTimeTick), time);
    WriteSettingInt(QLatin1String(SettingName::SelectIntervalTick), minutes);
}

// The first source of the demo with at least `symbols` symbols.
TSource *sourceWithSymbols(ConsoleSession &session, int symbols, TSource *besides = nullptr)
{
    // Aggregator sources and `besides` are skipped, so two calls can give two different real
    // sources; nullptr means none has enough symbols.
    for (const auto &source : session.ListSource()) {
        if (source.get() != besides && !source->IsAggregator() &&
            int(source->ListSymbol().size()) >= symbols)
            return source.get();
    }
    return nullptr;
}

QList<qint32> ints(const QByteArray &message)
{
    QList<qint32> values;
    // Reads 32-bit values while four bytes remain, so a shorter tail is dropped.
    ByteReader reader(message);
    while (reader.remaining() >= 4)
        values.append(reader.readInt32());
    return values;
}

// The view on the demo with a recording sender and both links taken as up.
struct DemoView
{
    explicit DemoView(ConsoleSession &session) : view(session)
    {
        // The view keeps a pointer to `sender`, which is declared before `view`, so the sender is
        // built first and destroyed last.
        view.setLinkSender(&sender);
        // Both links are reported up, so queries depend only on source, symbol and stored time.
        view.setLinkStateForTests([] { return TickLinkState{true, true}; });
        view.resize(1100, 600);
    }
    RecordingSender sender;
    TTicksView view;
};

} // namespace

class TestTicksView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init() { clearTickSettings(); }

    void gridCells_data();
    void gridCells();
    void gridModelUnderTester();
    void timeSelectionDefaults();
    void startsWithStoredChoices();
    void aggregatorLeavesSymbolsEmpty();
    void changingSourceClearsItsSymbol();
    void queryFillsGridAndChartFromTheReply();
    void staleRepliesAreIgnored();
    void chartAndGridSelectEachOther();
    void timeButtonFollowsLampAndRequests();
    void removedSourceLeavesTheLists();
    void bridgeSimAnswersARequest();
};

void TestTicksView::gridCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("object column") << int(TicksModel::Column::Object) << "";
    QTest::newRow("bid with the symbol's digits") << int(TicksModel::Column::Bid) << "1.10001";
    QTest::newRow("ask rounded") << int(TicksModel::Column::Ask) << "1.10013";
    QTest::newRow("time of day") << int(TicksModel::Column::Time) << "11:59:10";
}

void TestTicksView::gridCells()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    TInfoParaChar format;
    format.SetDigits(5);
    const TTickSaveRec record{1, 1.100011, 1.1001251, int(Noon - 50)};
    // The bid of 1.100011 with 5 digits gives 1.10001 and the ask of 1.1001251 rounds to 1.10013;
    // the time Noon − 50 is shown as a time of day.
    QCOMPARE(TicksModel::TickCell(record, TicksModel::Column(column), format).text, text);
}

void TestTicksView::gridModelUnderTester()
{
    TicksModel model;
    // The tester checks the model's consistency on every change below and fails the test through
    // QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TInfoParaChar format;
    format.SetDigits(3);
    QCOMPARE(model.rowCount(), 0);
    model.setTicks({{1, 1.1, 1.2, 10}, {1, 1.15, 1.25, 12}}, format);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "Bid");
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), "Time");
    QCOMPARE(model.index(1, 2).data().toString(), "1.250");
    // Times are shown as time of day, so 12 seconds after the epoch reads 00:00:12.
    QCOMPARE(model.index(1, 3).data().toString(), "00:00:12");
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestTicksView::timeSelectionDefaults()
{
    const QDateTime now(QDate(2026, 3, 10), QTime(8, 15, 30), QTimeZone::utc());
    // With nothing stored, the selection defaults to the day before `now`, the same time of day
    // and 2 minutes.
    TimeSelection shown = TimeSelection::stored(now);
    QCOMPARE(shown.date, QDate(2026, 3, 9));
    QCOMPARE(shown.time, QTime(8, 15, 30));
    QCOMPARE(shown.minutes, 2);
    QVERIFY(!TimeSelection::hasStoredDate());
    QCOMPARE(TimeSelection::buttonCaption(), "Select time");

    TFormselectTime dialog(shown);
    dialog.setSelection({QDate(1970, 1, 1), QTime(12, 0, 0), 1});
    // Saving writes date, time and minutes to the settings, which the button caption then reads
    // back.
    dialog.save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadSetting(QLatin1String(SettingName::SelectDateTick)), "01.01.1970");
    QCOMPARE(ReadSetting(QLatin1String(SettingName::SelectTimeTick)), "12:00:00");
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::SelectIntervalTick)), 1);
    QCOMPARE(TimeSelection::buttonCaption(), "Select time 01.01.1970/12:00:00/1");
    shown = TimeSelection::stored(now);
    // The stored midday selection gives timeStart = Noon and interval = 60 seconds for 1 minute.
    QCOMPARE(shown.timeStart(), Noon);
    QCOMPARE(shown.interval(), 60);
    // The period's bounds hold in the dialog.
    dialog.setSelection({QDate(1970, 1, 1), QTime(12, 0, 0), 5000});
    // 5000 minutes are held to 1000.
    QCOMPARE(dialog.selection().minutes, 1000);
}

void TestTicksView::startsWithStoredChoices()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *first = sourceWithSymbols(seeded.session, 2);
    TSource *second = sourceWithSymbols(seeded.session, 2, first);
    QVERIFY(first && second);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;

    // Nothing stored: the first source, its first symbol; no date, so no query.
    view.reloadSources();
    QCOMPARE(view.timeButton()->text(), "Select time");
    // No stored date, so the button stays disabled and query() refuses without sending anything.
    QVERIFY(!view.timeButton()->isEnabled());
    QVERIFY(view.chosenSource() != nullptr);
    QVERIFY(!view.query());
    QVERIFY(demo.sender.tick.isEmpty());

    // The stored source and symbol are chosen again.
    const QString secondName = second->ListSymbol().at(1)->Name_many;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), second->PK_SOURCE);
    WriteSetting(QLatin1String(SettingName::SourceSymbolTick), secondName);
    view.reloadSources();
    QCOMPARE(view.chosenSource(), second);
    QCOMPARE(view.chosenSymbol()->Name_many, secondName);
    // The symbol list is refilled from the chosen source, one entry per symbol.
    QCOMPARE(view.symbolList()->count(), int(second->ListSymbol().size()));

    // A stored name the source does not have: its first symbol.
    WriteSetting(QLatin1String(SettingName::SourceSymbolTick), QStringLiteral("NO SUCH"));
    view.reloadSources();
    // An unknown stored name falls back to the source's first symbol, and that name is written
    // back to the setting.
    QCOMPARE(view.chosenSymbol(), second->ListSymbol().front().get());
    QCOMPARE(ReadSetting(QLatin1String(SettingName::SourceSymbolTick)),
             second->ListSymbol().front()->Name_many);
}

void TestTicksView::aggregatorLeavesSymbolsEmpty()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    // Source key 0 is the aggregator; one is added if the demo lacks it.
    if (!seeded.session.GetSourcePK(0))
        seeded.session.addSource(TSource::CreateAgg());
    TSource *aggregator = seeded.session.GetSourcePK(0);
    QVERIFY(aggregator && aggregator->IsAggregator());
    TSource *source = sourceWithSymbols(seeded.session, 1);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    view.reloadSources();
    const QString storedSymbol = ReadSetting(QLatin1String(SettingName::SourceSymbolTick));
    QVERIFY(!storedSymbol.isEmpty());

    // Choosing the aggregator empties the symbol list but leaves both stored settings as they
    // were.
    view.chooseSource(view.sourceList()->findData(0));
    QCOMPARE(view.chosenSource(), aggregator);
    QCOMPARE(view.symbolList()->count(), 0);
    QVERIFY(view.chosenSymbol() == nullptr);
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::SourceTick)), source->PK_SOURCE);
    QCOMPARE(ReadSetting(QLatin1String(SettingName::SourceSymbolTick)), storedSymbol);
    storeSelection("01.01.1970", "12:00:00", 1);
    // Even with a stored selection, no symbol means no request.
    QVERIFY(!view.query());
    QVERIFY(demo.sender.tick.isEmpty());
}

void TestTicksView::changingSourceClearsItsSymbol()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *first = sourceWithSymbols(seeded.session, 1);
    // A source with no symbols, added only to be chosen below.
    auto empty =
        std::make_unique<TSource>(990, QStringLiteral("No symbols"), QStringList{"SOURCE=LMAX"});
    TSource *bare = seeded.session.addSource(std::move(empty));
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), first->PK_SOURCE);
    view.reloadSources();
    QVERIFY(view.chosenSymbol() != nullptr);

    view.chooseSource(view.sourceList()->findData(bare->PK_SOURCE));
    QCOMPARE(view.chosenSource(), bare);
    // The old source's symbol is not kept across the change.
    QVERIFY(view.chosenSymbol() == nullptr);
    storeSelection("01.01.1970", "12:00:00", 1);
    QVERIFY(!view.query());
    QVERIFY(demo.sender.tick.isEmpty());
}

void TestTicksView::queryFillsGridAndChartFromTheReply()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *source = sourceWithSymbols(seeded.session, 1);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    view.show();
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    storeSelection("01.01.1970", "12:00:00", 1);
    view.reloadSources();
    QCOMPARE(view.timeButton()->text(), "Select time 01.01.1970/12:00:00/1");
    TSymbolSource *symbol = view.chosenSymbol();
    QVERIFY(symbol);

    // Zooming and clicking before the first reply do nothing.
    view.zoomSlider()->setValue(100);
    // Before any reply the slider and a click leave the range and the marker untouched.
    QCOMPARE(view.chart()->visibleRange(), (TickChart::Range{0, 120}));
    view.chartClicked(60);
    QCOMPARE(view.chart()->marker(), -1);
    view.zoomSlider()->setValue(0);

    QVERIFY(view.query());
    QCOMPARE(demo.sender.tick.size(), 1);
    QCOMPARE(ints(demo.sender.tick.first()),
             (QList<qint32>{12, 24, source->PK_SOURCE, symbol->PK_SymbolSource, 43140, 43260}));
    // The button stays disabled while the request waits for its reply.
    QVERIFY(!view.timeButton()->isEnabled());

    // The reply: its first record at 11:59:30, two more; the session kept them.
    symbol->ListTick = {{symbol->PK_SymbolSource, 1.1, 1.2, int(Noon - 30)},
                        {symbol->PK_SymbolSource, 1.3, 1.4, int(Noon)},
                        {symbol->PK_SymbolSource, 1.0, 1.05, int(Noon + 10)}};
    // The view reads the records the session stored on the symbol when the signal arrives.
    emit seeded.session.tickHistoryReceived(source, symbol);
    QCOMPARE(view.model()->rowCount(), 3);
    QCOMPARE(view.model()->index(1, 3).data().toString(), "12:00:00");
    const QList<TickChartPoint> &points = view.chart()->points();
    QCOMPARE(points.size(), 121);
    // Noon − 30 is index 30, so the points before it are undefined; each tick's prices hold until
    // the next tick, so index 59 still has the first bid and index 60 has the second tick's ask.
    QVERIFY(!points.at(29).defined);
    QVERIFY(points.at(30).defined);
    QCOMPARE(points.at(30).bid, 1.1);
    QCOMPARE(points.at(59).bid, 1.1); // held
    QCOMPARE(points.at(60).ask, 1.4);
    QCOMPARE(points.at(120).bid, 1.0);
    QVERIFY(view.chart()->drawnCount() > 0);
    QVERIFY(view.timeButton()->isEnabled());
    // A reply resets the slider, and the remembered range becomes the whole window.
    QCOMPARE(view.zoomSlider()->value(), 0);

    // The zoom works about the range the reply left.
    view.zoomSlider()->setValue(100);
    // A third of 120 is trimmed from each side, giving 40 … 80.
    QCOMPARE(view.chart()->visibleRange(), (TickChart::Range{40, 80}));

    // The cross-hair read-outs.
    emit view.chart()->pointHovered(60);
    // Point 60 is the tick at 12:00:00, so the read-outs show its time and its prices with the
    // symbol's 5 digits.
    QCOMPARE(view.timeReadout()->text(), "01.01.1970 12:00:00");
    QCOMPARE(view.bidReadout()->text(), "1.30000");
    QCOMPARE(view.askReadout()->text(), "1.40000");
}

void TestTicksView::staleRepliesAreIgnored()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *source = sourceWithSymbols(seeded.session, 2);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    WriteSetting(QLatin1String(SettingName::SourceSymbolTick),
                 source->ListSymbol().front()->Name_many);
    storeSelection("01.01.1970", "12:00:00", 1);
    view.reloadSources();
    TSymbolSource *asked = view.chosenSymbol();
    TSymbolSource *other = source->ListSymbol().at(1).get();
    QVERIFY(asked && other != asked);

    // A reply nobody asked for.
    asked->ListTick = {{asked->PK_SymbolSource, 1.1, 1.2, int(Noon)}};
    emit seeded.session.tickHistoryReceived(source, asked);
    // Without an outstanding request the reply is dropped and the grid stays empty.
    QCOMPARE(view.model()->rowCount(), 0);

    QVERIFY(view.query());
    // Another symbol's reply does not answer it.
    other->ListTick = {{other->PK_SymbolSource, 1.5, 1.6, int(Noon)}};
    emit seeded.session.tickHistoryReceived(source, other);
    QCOMPARE(view.model()->rowCount(), 0);
    // A reply for another symbol leaves the request outstanding.
    QVERIFY(view.tickQuery().outstanding());
    // The asked symbol's reply does.
    asked->ListTick = {{asked->PK_SymbolSource, 1.1, 1.2, int(Noon)},
                       {asked->PK_SymbolSource, 1.2, 1.3, int(Noon + 1)}};
    emit seeded.session.tickHistoryReceived(source, asked);
    QCOMPARE(view.model()->rowCount(), 2);

    // A new window: the late reply of the old one is told apart by its times. The grid keeps
    // its own copy of the records the new request let go of.
    storeSelection("01.01.1970", "13:00:00", 1);
    QVERIFY(view.query());
    // The new request clears the symbol's stored records, so the grid's rows are its own copy.
    QVERIFY(asked->ListTick.isEmpty());
    QCOMPARE(view.model()->rowCount(), 2);
    QCOMPARE(view.model()->index(1, 1).data().toString(), "1.20000");
    asked->ListTick = {{asked->PK_SymbolSource, 1.7, 1.8, int(Noon + 5)}};
    emit seeded.session.tickHistoryReceived(source, asked);
    // The late record at Noon + 5 lies outside the new window, so it is ignored and the request
    // for the new window stays outstanding.
    QCOMPARE(view.model()->rowCount(), 2);
    QCOMPARE(view.model()->index(0, 1).data().toString(), "1.10000");
    QVERIFY(view.tickQuery().outstanding());
}

void TestTicksView::chartAndGridSelectEachOther()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *source = sourceWithSymbols(seeded.session, 1);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    view.show();
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    storeSelection("01.01.1970", "12:00:00", 1);
    view.reloadSources();
    TSymbolSource *symbol = view.chosenSymbol();
    QVERIFY(view.query());
    symbol->ListTick = {{symbol->PK_SymbolSource, 1.1, 1.2, int(Noon - 50)},
                        {symbol->PK_SymbolSource, 1.1, 1.3, int(Noon)},
                        {symbol->PK_SymbolSource, 1.2, 1.3, int(Noon + 30)}};
    // The ticks fall on indices 10, 60 and 90 of the window.
    emit seeded.session.tickHistoryReceived(source, symbol);

    // A click at 11:59:11 selects the tick of 12:00:00 and sets the marker at the click.
    view.chartClicked(11);
    // Index 11 maps to the first tick at or after it, row 1, and the marker stays at the clicked
    // index rather than moving to the tick.
    QCOMPARE(view.grid()->selectedGridRows(), QList<int>{1});
    QCOMPARE(view.chart()->marker(), 11);
    // Right of the last tick: nothing changes.
    view.chartClicked(100);
    QCOMPARE(view.grid()->selectedGridRows(), QList<int>{1});
    // Index 100 is past the last tick, so selection and marker are left as they were.
    QCOMPARE(view.chart()->marker(), 11);
    // A grid row puts the marker on its tick's point.
    view.grid()->setCurrentIndex(view.model()->index(2, 1));
    // Row 2's tick at Noon + 30 is index 90.
    QCOMPARE(view.chart()->marker(), 90);
    // A new request takes the marker away.
    QVERIFY(view.query());
    // query() clears the marker before the reply arrives.
    QCOMPARE(view.chart()->marker(), -1);

    // The real mouse: a click on the plot's left edge is point 0, the first row.
    view.zoomSlider()->setValue(0);
    symbol->ListTick = {{symbol->PK_SymbolSource, 1.1, 1.2, int(Noon - 50)}};
    emit seeded.session.tickHistoryReceived(source, symbol);
    const QRectF plot = view.chart()->plotRect();
    // A real press on the chart's viewport one pixel inside the left edge maps to index 0, which
    // selects row 0, the only tick.
    QTest::mouseClick(view.chart()->viewport(), Qt::LeftButton, {},
                      QPoint(int(plot.left()) + 1, int(plot.center().y())));
    QCOMPARE(view.grid()->selectedGridRows(), QList<int>{0});
    QVERIFY(view.chart()->marker() >= 0);
}

void TestTicksView::timeButtonFollowsLampAndRequests()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *source = sourceWithSymbols(seeded.session, 1);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    view.reloadSources();
    QVERIFY(!view.timeButton()->isEnabled());
    seeded.session.sources().SetLamp(source, LampState::Lit);
    // Lighting the source's lamp with a stored source enables the button and allows queries.
    QVERIFY(view.timeButton()->isEnabled());
    QVERIFY(view.queryAllowed());

    // Save in the dialog: the caption, then the request; the button waits for the reply.
    int dialogs = 0;
    // The dialog hook stands in for the time dialog: it stores a selection and reports Save.
    view.setTimeDialog([&](QWidget *) {
        ++dialogs;
        TimeSelection{QDate(1970, 1, 1), QTime(12, 0, 0), 1}.store();
        return true;
    });
    view.timeButtonClicked();
    QCOMPARE(dialogs, 1);
    QCOMPARE(view.timeButton()->text(), "Select time 01.01.1970/12:00:00/1");
    QCOMPARE(demo.sender.tick.size(), 1);
    // Save sends exactly one request and disables the button until a reply or a failure.
    QVERIFY(!view.timeButton()->isEnabled());
    // A reply for a symbol the source does not know only gives the button back.
    emit seeded.session.tickHistoryFailed(source);
    // tickHistoryFailed for the source re-enables the button without filling anything.
    QVERIFY(view.timeButton()->isEnabled());

    // Cancel sends nothing.
    view.setTimeDialog([](QWidget *) { return false; });
    view.timeButtonClicked();
    // A dialog that returns false sends nothing more.
    QCOMPARE(demo.sender.tick.size(), 1);

    // A request the link refuses leaves the button usable rather than waiting for nothing.
    demo.sender.linkDown = true;
    QVERIFY(!view.query());
    // When the sender fails, query() returns false and the button is enabled again.
    QVERIFY(view.timeButton()->isEnabled());
    seeded.session.sources().SetLamp(source, LampState::Dark);
    // A dark lamp disables the button and forbids queries whatever else holds.
    QVERIFY(!view.timeButton()->isEnabled());
    QVERIFY(!view.queryAllowed());
}

void TestTicksView::removedSourceLeavesTheLists()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TSource *source = sourceWithSymbols(seeded.session, 1);
    DemoView demo(seeded.session);
    TTicksView &view = demo.view;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    storeSelection("01.01.1970", "12:00:00", 1);
    view.reloadSources();
    TSymbolSource *symbol = view.chosenSymbol();
    QVERIFY(view.query());
    symbol->ListTick = {{symbol->PK_SymbolSource, 1.1, 1.2, int(Noon)}};
    emit seeded.session.tickHistoryReceived(source, symbol);
    // The second request stays outstanding, so removing the source must drop it.
    QVERIFY(view.query());

    const int entries = view.sourceList()->count();
    const int key = source->PK_SOURCE;
    std::unique_ptr<TSource> taken = seeded.session.sources().TakeSource(source);
    // Destroying the taken source is what the view must react to; afterwards its combo entry,
    // chosen source, symbol list and outstanding request are gone.
    taken.reset();
    QCOMPARE(view.sourceList()->count(), entries - 1);
    QCOMPARE(view.sourceList()->findData(key), -1);
    QVERIFY(view.chosenSource() == nullptr);
    QCOMPARE(view.symbolList()->count(), 0);
    QVERIFY(!view.tickQuery().outstanding());
    // The grid still shows its own copy.
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.model()->index(0, 1).data().toString(), "1.10000");
    // With no source chosen, no new request can be made.
    QVERIFY(!view.query());
}

void TestTicksView::bridgeSimAnswersARequest()
{
    // Without a simulator program the test is skipped, or failed in CI.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    QString error;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--log-interval", "60"}, &error), qPrintable(error));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    seeded.session.startAfterLogin();
    // Waits up to 20 seconds for both the main and the tick link.
    QTRY_VERIFY_WITH_TIMEOUT(seeded.session.link()->isMainConnected() &&
                                 seeded.session.link()->isTickConnected(),
                             20000);

    // A symbol the bridge has sent prices of since the console connected.
    TSource *source = nullptr;
    TSymbolSource *symbol = nullptr;
    const auto ticked = [&] {
        for (const auto &each : seeded.session.ListSource()) {
            for (const auto &candidate : each->ListSymbol()) {
                // The one second margin keeps symbols modified in the same second as the
                // connection.
                if (candidate->time_last_modif >= started.toSecsSinceEpoch() - 1) {
                    source = each.get();
                    symbol = candidate.get();
                    return true;
                }
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ticked(), 20000);
    QTest::qWait(1500); // a few more prices of it

    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    WriteSetting(QLatin1String(SettingName::SourceSymbolTick), symbol->Name_many);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The window is centred on now with a one minute period, so the prices just received fall
    // inside it.
    TimeSelection{now.date(), now.time(), 1}.store();

    TTicksView view(seeded.session);
    view.resize(1100, 600);
    view.show();
    view.reloadSources();
    QCOMPARE(view.chosenSymbol(), symbol);
    QVERIFY(view.query());
    QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() > 0, 20000);
    QVERIFY(view.chart()->hasPoints());
    QCOMPARE(view.chart()->points().size(), 121);
    QVERIFY(view.chart()->drawnCount() > 0);
    QVERIFY(view.timeButton()->isEnabled());
    const qint64 asked = TimeSelection::stored(now).timeStart();
    // Every returned record must lie within 60 seconds either side of the asked moment.
    for (const TTickSaveRec &record : view.model()->ticks()) {
        QVERIFY(record.timeTick >= asked - 60);
        QVERIFY(record.timeTick <= asked + 60);
    }
    // Shuts the session down while the simulator process is still running.
    seeded.session.shutdown();
}

QTEST_MAIN(TestTicksView)
#include "tst_ticksview.moc"
