/*
 * Checks the tick chart's helpers and its view widget. A Window spans the moment minus and plus
 * the period in seconds, one point per second. ZoomRange narrows a remembered index range by a
 * slider value, XOfIndex and IndexOfX convert between point indices and plot pixels, RowAtIndex
 * finds the tick row behind a point, and ThinnedSeries reduces one side of the points to a few per
 * plot column while keeping the extremes. The widget tests feed setPoints or clearPoints first,
 * then check that zoom, step and marker agree with those same helpers.
 */
#include "views/prices/tickchart.h"

#include <QLineSeries>
#include <QTest>

#include <algorithm>

using namespace TickChart;

// Lets Range travel through QTest::addColumn and QFETCH in the data-driven rows.
Q_DECLARE_METATYPE(TickChart::Range)

namespace {

// 43200 seconds after the epoch, so window times below stay small and easy to check.
constexpr qint64 Noon = 12 * 3600; // 1 January 1970, 12:00:00

// `count` defined points of a flat 1.1 / 1.2 with a bid spike and a bid dip.
QList<TickChartPoint> flatWithSpikes(int count, int spikeAt, int dipAt)
{
    // Every point starts defined with ask 1.2 and bid 1.1; only the bid side gets the spike and
    // the dip, so the ask side stays flat.
    QList<TickChartPoint> points(count, TickChartPoint{true, 1.2, 1.1});
    points[spikeAt].bid = 1.5;
    points[dipAt].bid = 0.7;
    return points;
}

} // namespace

class TestTickChart final : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void axisLabel_data();
    void axisLabel();
    void zoom_data();
    void zoom();
    void xAndIndex_data();
    void xAndIndex();
    void rowAtIndex_data();
    void rowAtIndex();
    void thinningKeepsExtremes();
    void thinningKeepsSmallSeriesWhole();
    void widgetDrawsALargeReplyThinned();
    void widgetZoomsOnlyAfterAReply();
};

void TestTickChart::window()
{
    // A period of 1 minute at 12:00:00: 11:59:00 to 12:01:00, points 0 … 120.
    const Window window{Noon, 60};
    // The bounds are the moment minus and plus the period, so a 60 second period holds 121 points,
    // both ends counted.
    QCOMPARE(window.first(), Noon - 60);
    QCOMPARE(window.last(), Noon + 60);
    QCOMPARE(window.pointCount(), 121);
    QCOMPARE(window.timeOfIndex(0), Noon - 60);
    QCOMPARE(window.timeOfIndex(120), Noon + 60);
    QCOMPARE(window.indexOfTime(Noon), 60);
}

void TestTickChart::axisLabel_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("label");
    // Index 0 is the window start, shown as minutes and seconds; labels appear only on multiples
    // of the step, and a step of 0 labels nothing.
    QTest::newRow("first point") << 0 << 6 << "59:00";
    QTest::newRow("the moment") << 60 << 6 << "00:00";
    QTest::newRow("last point") << 120 << 6 << "01:00";
    QTest::newRow("a multiple of the step") << 66 << 6 << "00:06";
    QTest::newRow("between steps") << 61 << 6 << "";
    QTest::newRow("no step") << 60 << 0 << "";
}

void TestTickChart::axisLabel()
{
    QFETCH(int, index);
    QFETCH(int, step);
    QFETCH(QString, label);
    QCOMPARE(AxisLabel(Window{Noon, 60}, index, step), label);
}

void TestTickChart::zoom_data()
{
    QTest::addColumn<Range>("remembered");
    QTest::addColumn<int>("slider");
    QTest::addColumn<Range>("visible");
    QTest::newRow("at 0 the remembered range") << Range{0, 120} << 0 << Range{0, 120};
    // Slider 100 trims a third of the width from each side: 120 / 3 = 40, giving 40 … 80; at 50 a
    // sixth is trimmed: 120 / 6 = 20, giving 20 … 100.
    QTest::newRow("at 100 the middle third") << Range{0, 120} << 100 << Range{40, 80};
    QTest::newRow("at 50") << Range{0, 120} << 50 << Range{20, 100};
    // A width of 3 at 50 trims 3 / 6 = 0.5, which rounds to 0; a width of 9 trims 1.5, which
    // rounds to 2, giving 2 … 7.
    QTest::newRow("a half rounds to even 0") << Range{0, 3} << 50 << Range{0, 3};
    QTest::newRow("a half rounds to even 2") << Range{0, 9} << 50 << Range{2, 7};
    // The trim works on the remembered range's own width: 120 / 3 = 40 from each end of 10 … 130.
    QTest::newRow("zoomed pane") << Range{10, 130} << 100 << Range{50, 90};
}

void TestTickChart::zoom()
{
    QFETCH(Range, remembered);
    QFETCH(int, slider);
    QFETCH(Range, visible);
    QCOMPARE(ZoomRange(remembered, slider), visible);
}

void TestTickChart::xAndIndex_data()
{
    QTest::addColumn<Range>("visible");
    QTest::addColumn<double>("index");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("clickX");
    QTest::addColumn<int>("clickedIndex");
    // The plot spans x 50 … 650.
    QTest::newRow("left edge") << Range{0, 120} << 0.0 << 50.0 << 50.0 << 0;
    // With 0 … 120 over 600 pixels each index is 5 pixels wide, so 61 lies at 355; a click at
    // 352.5 is index 60.5 and rounds to even 60, and 357.5 is 61.5 and rounds to 62.
    QTest::newRow("right edge") << Range{0, 120} << 120.0 << 650.0 << 650.0 << 120;
    QTest::newRow("middle") << Range{0, 120} << 60.0 << 350.0 << 351.0 << 60;
    QTest::newRow("half a point rounds to even") << Range{0, 120} << 61.0 << 355.0 << 352.5 << 60;
    QTest::newRow("one and a half rounds to even") << Range{0, 120} << 62.0 << 360.0 << 357.5 << 62;
    // Zoomed to 40 … 80, each index is 15 pixels wide: 60 lies at 50 + 20 × 15 = 350 and the right
    // edge maps to 80.
    QTest::newRow("zoomed") << Range{40, 80} << 60.0 << 350.0 << 650.0 << 80;
}

void TestTickChart::xAndIndex()
{
    QFETCH(Range, visible);
    QFETCH(double, index);
    QFETCH(double, x);
    QFETCH(double, clickX);
    QFETCH(int, clickedIndex);
    const QRectF plot(50, 10, 600, 300);
    QCOMPARE(XOfIndex(plot, visible, index), x);
    QCOMPARE(IndexOfX(plot, visible, clickX), clickedIndex);
    // An integer index mapped to x and back must return itself.
    QCOMPARE(IndexOfX(plot, visible, XOfIndex(plot, visible, index)), int(index));
}

void TestTickChart::rowAtIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("row");
    // Ticks at 11:59:10, 12:00:00, 12:00:30 in a window of 11:59:00 … 12:01:00.
    QTest::newRow("before the first tick") << 0 << 0;
    // The ticks fall on indices 10, 60 and 90; a point maps to the first tick at or after it, so 0
    // and 10 give row 0, 11 gives row 1, and anything after 90 gives -1.
    QTest::newRow("on the first tick") << 10 << 0;
    QTest::newRow("just after the first tick") << 11 << 1;
    QTest::newRow("on the last tick") << 90 << 2;
    QTest::newRow("right of the last tick") << 91 << -1;
    QTest::newRow("at the window's end") << 120 << -1;
}

void TestTickChart::rowAtIndex()
{
    QFETCH(int, index);
    QFETCH(int, row);
    const QList<TTickSaveRec> rows = {
        {1, 1.1, 1.2, int(Noon - 50)}, {1, 1.1, 1.3, int(Noon)}, {1, 1.2, 1.3, int(Noon + 30)}};
    QCOMPARE(RowAtIndex(rows, Window{Noon, 60}, index), row);
    // Without rows no index maps to a tick.
    QCOMPARE(RowAtIndex({}, Window{Noon, 60}, index), -1);
}

void TestTickChart::thinningKeepsExtremes()
{
    // 120001 points with the spike at 5000 and the dip at 70001, thinned for 600 columns.
    const QList<TickChartPoint> points = flatWithSpikes(120001, 5000, 70001);
    const QList<QPointF> bid = ThinnedSeries(points, Side::Bid, {0, 120000}, 600);
    // At most two kept points per column plus one, and at least one per column.
    QVERIFY(bid.size() <= 2 * 600 + 1);
    QVERIFY(bid.size() >= 600);
    const auto [low, high] = std::minmax_element(
        bid.cbegin(), bid.cend(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    QCOMPARE(high->y(), 1.5);
    QCOMPARE(high->x(), 5000.0);
    QCOMPARE(low->y(), 0.7);
    QCOMPARE(low->x(), 70001.0);
    // The output stays in x order so the line series draws left to right.
    QVERIFY(std::is_sorted(bid.cbegin(), bid.cend(),
                           [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
    // The line runs from the first point to the last.
    QCOMPARE(bid.first().x(), 0.0);
    QCOMPARE(bid.last().x(), 120000.0);
    // The ask side has no spike.
    for (const QPointF &point : ThinnedSeries(points, Side::Ask, {0, 120000}, 600))
        QCOMPARE(point.y(), 1.2);

    // Zoomed about the spike, the thinning works on what shows.
    const QList<QPointF> zoomed = ThinnedSeries(points, Side::Bid, {4000, 6000}, 600);
    // Only the 2001 visible points are thinned; the result stays within a point of the range and
    // still holds the spike.
    QVERIFY(zoomed.size() <= 2 * 600 + 1);
    QVERIFY(zoomed.first().x() >= 3999);
    QVERIFY(zoomed.last().x() <= 6001);
    QVERIFY(
        std::any_of(zoomed.cbegin(), zoomed.cend(), [](const QPointF &p) { return p.y() == 1.5; }));
}

void TestTickChart::thinningKeepsSmallSeriesWhole()
{
    // Undefined points (before the first tick) are left out; the rest all stay.
    QList<TickChartPoint> points(121);
    // Points 0 … 29 keep their default value, which the thinning treats as undefined.
    for (int i = 30; i < 121; ++i)
        points[i] = {true, 1.2 + i * 1e-5, 1.1 + i * 1e-5};
    const QList<QPointF> bid = ThinnedSeries(points, Side::Bid, {0, 120}, 600);
    // 121 − 30 = 91 defined points, all kept because they are fewer than the columns to fill.
    QCOMPARE(bid.size(), 91);
    QCOMPARE(bid.first(), QPointF(30, 1.1 + 30 * 1e-5));
    QCOMPARE(bid.last().x(), 120.0);
    QVERIFY(ThinnedSeries({}, Side::Bid, {0, 120}, 600).isEmpty());
    // All-undefined input gives an empty series, like empty input.
    QVERIFY(ThinnedSeries(QList<TickChartPoint>(121), Side::Ask, {0, 120}, 600).isEmpty());
}

void TestTickChart::widgetDrawsALargeReplyThinned()
{
    TickChartView chart;
    chart.resize(900, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // A period of 60000 seconds gives 2 × 60000 + 1 = 120001 points.
    const Window window{Noon + 100000, 60000};
    chart.setPoints(flatWithSpikes(window.pointCount(), 5000, 70001), window, 0.7, 1.5);
    QCOMPARE(chart.points().size(), 120001);
    QCOMPARE(chart.visibleRange(), (Range{0, 120000}));
    QCOMPARE(chart.rememberedRange(), (Range{0, 120000}));
    const int plotWidth = int(chart.plotRect().width());
    QVERIFY(plotWidth > 100);
    // Each drawn series stays at about two points per pixel, with a little slack for the ends.
    QVERIFY(chart.drawnCount() <= 2 * plotWidth + 3);
    QVERIFY(chart.askSeries()->count() <= 2 * plotWidth + 3);
    // The step labels every 48 pixels or so.
    QCOMPARE(chart.step(), TickChartStep(60000, chart.width(), int(chart.plotRect().left())));
    QVERIFY(chart.step() > 1);
    // The marker lands where the index maps to.
    chart.setMarker(60000);
    QCOMPARE(chart.indexOfX(chart.xOfIndex(60000)), 60000);
}

void TestTickChart::widgetZoomsOnlyAfterAReply()
{
    TickChartView chart;
    chart.resize(700, 400);
    // The window is set without points, so the zoom below has nothing to act on and the full range
    // stays.
    chart.clearPoints(Window{Noon, 60});
    chart.zoom(100);
    QCOMPARE(chart.visibleRange(), (Range{0, 120}));
    QVERIFY(!chart.hasPoints());

    chart.setPoints(flatWithSpikes(121, 10, 20), Window{Noon, 60}, 0.7, 1.5);
    // Once points have arrived, the same slider values give the ranges ZoomRange gives.
    chart.zoom(100);
    QCOMPARE(chart.visibleRange(), (Range{40, 80}));
    chart.zoom(0);
    QCOMPARE(chart.visibleRange(), (Range{0, 120}));
}

QTEST_MAIN(TestTickChart)
#include "tst_tickchart.moc"
