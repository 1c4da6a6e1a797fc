// The profit chart's buckets, running totals, shown range and axis labels: a pure function of
// the closed trades and the period.

#include "foundation/texts.h"
#include "reports/core/profitchart.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

// Seconds since the epoch for a UTC time on the given day; the minute defaults to 0.
std::int64_t at(const QDate &date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch();
}

// The fixed reference day; each period below is given as days back from it.
const QDate Day(2024, 3, 5);

} // namespace

class TestProfitChart final : public QObject
{
    Q_OBJECT
private slots:
    void bucketKind_data();
    void bucketKind();
    void tradesInBuckets();
    void spanIsHalfOpen();
    void reversedDates();
    void emptyPeriod();
    void labels_data();
    void labels();
    void labelStep_data();
    void labelStep();
    void periods();
};

void TestProfitChart::bucketKind_data()
{
    // A period spans daysBack + 1 days, both ends included. Up to four days it uses 24 hour
    // buckets per day, so 3 days back gives 4 × 24 = 96. From five days it uses one bucket per
    // day, so 7 back gives 8.
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<bool>("hours");
    QTest::addColumn<int>("buckets");
    QTest::newRow("today") << 0 << true << 24;
    QTest::newRow("last 3 days: 4 days of hours") << 3 << true << 96;
    QTest::newRow("5 days: days") << 4 << false << 5;
    QTest::newRow("last week: 8 days") << 7 << false << 8;
}

void TestProfitChart::bucketKind()
{
    QFETCH(int, daysBack);
    // No trades, so only the period decides the bucket kind and count.
    const ProfitChart chart = BuildProfitChart({}, Day.addDays(-daysBack), Day);
    QTEST(chart.hourBuckets, "hours");
    QTEST(chart.bucketCount(), "buckets");
    // Running totals and per-bucket profits always have the same length.
    QCOMPARE(chart.total.size(), chart.profit.size());
    QCOMPARE(chart.axisTitle, chart.hourBuckets ? QStringLiteral("date time (dd hh)")
                                                : QStringLiteral("date (dd:mm)"));
}

void TestProfitChart::tradesInBuckets()
{
    // One day of hours: a trade in the first hour counts in bucket 0 and in every total.
    const std::vector<ProfitTrade> trades = {{at(Day, 0, 10), 50},
                                             {at(Day, 3, 0), -20},
                                             {at(Day, 3, 59), 5},
                                             {at(Day, 7, 30), 15}};
    const ProfitChart chart = BuildProfitChart(trades, Day, Day);
    QCOMPARE(chart.profit.at(0), 50.0);
    // Bucket 3 holds -20 and +5, giving -15. The running totals are 50, 50, 50, 35, … and end at
    // 50 - 15 + 15 = 50, so none falls below 35.
    QCOMPARE(chart.profit.at(3), -15.0);
    QCOMPARE(chart.profit.at(7), 15.0);
    for (int k = 0; k < chart.bucketCount(); ++k)
        QVERIFY(chart.total.at(k) >= 35.0);
    QCOMPARE(chart.total.last(), 50.0);
    QCOMPARE(chart.first, 0); // no empty bucket before bucket 0
    // `last` is the last bucket with non-zero profit, bucket 7 here.
    QCOMPARE(chart.last, 7);
    // 50 is both the largest bucket magnitude and the largest running total.
    QCOMPARE(chart.profitScale, 50.0);
    QCOMPARE(chart.totalScale, 50.0);

    // Later first profit: the chart begins one bucket before it.
    const ProfitChart later = BuildProfitChart({{at(Day, 5), -8}}, Day, Day);
    // The only profit is in bucket 5, so the shown range is 4..5 and shownCount is 5 - 4 + 1 = 2.
    QCOMPARE(later.first, 4);
    QCOMPARE(later.last, 5);
    QCOMPARE(later.shownCount(), 2);
    // The scale is the loss's magnitude, 8, not its signed value.
    QCOMPARE(later.profitScale, 8.0);
}

void TestProfitChart::spanIsHalfOpen()
{
    // The span runs from midnight of the start day to midnight after the end day. A two-day period
    // ends at the midnight of the third day.
    const auto [from, to] = ProfitChartSpan(Day, Day.addDays(1));
    QCOMPARE(from, at(Day, 0));
    QCOMPARE(to, at(Day.addDays(2), 0));
    // Exactly at the end: the next period's, counted nowhere here; one second before: the last
    // bucket. Before the start: nowhere.
    const std::vector<ProfitTrade> trades = {
        {to, 1000}, {to - 1, 7}, {from - 1, 500}, {from, 3}};
    const ProfitChart chart = BuildProfitChart(trades, Day, Day.addDays(1));
    // Two days of hour buckets give 48.
    QCOMPARE(chart.bucketCount(), 48);
    QCOMPARE(chart.profit.last(), 7.0);
    QCOMPARE(chart.profit.first(), 3.0);
    // Only the trades at `from` (3) and `to - 1` (7) fall inside the span, so the total is 10.
    QCOMPARE(chart.total.last(), 10.0);
    QCOMPARE(chart.last, 47);
    // Over days from further back the trade before `from` counts; the one at the end still not.
    const ProfitChart days = BuildProfitChart(trades, Day.addDays(-9), Day.addDays(1));
    // Nine days back to one day ahead covers 11 days, so the chart uses day buckets. The total is
    // 500 + 3 + 7 = 510.
    QCOMPARE(days.bucketCount(), 11);
    QCOMPARE(days.total.last(), 510.0);
}

void TestProfitChart::reversedDates()
{
    const std::vector<ProfitTrade> trades = {{at(Day.addDays(-1), 12), 4}};
    // A start after the finish is treated as the same period with its ends swapped: seven days
    // either way.
    const ProfitChart reversed = BuildProfitChart(trades, Day, Day.addDays(-6));
    const ProfitChart ordered = BuildProfitChart(trades, Day.addDays(-6), Day);
    QCOMPARE(reversed.bucketCount(), 7);
    QCOMPARE(reversed.profit, ordered.profit);
    QCOMPARE(reversed.first, ordered.first);
    QCOMPARE(reversed.last, ordered.last);
    // The start just one day after the finish: the two days, as hours.
    const ProfitChart dayAfter = BuildProfitChart(trades, Day, Day.addDays(-1));
    QCOMPARE(dayAfter.bucketCount(), 48);
    // The trade is at 12:00 on the earlier of the two days, which is bucket 12.
    QCOMPARE(dayAfter.profit.at(12), 4.0);
}

void TestProfitChart::emptyPeriod()
{
    // With no trades, the shown range collapses to bucket 0 and both scales are zero.
    const ProfitChart chart = BuildProfitChart({}, Day, Day);
    QCOMPARE(chart.first, 0);
    QCOMPARE(chart.last, 0);
    QCOMPARE(chart.profitScale, 0.0);
    QCOMPARE(chart.totalScale, 0.0);
    // Bucket 0 is midnight on an hour chart, whose label is the day alone. Point 1 lies past the
    // shown range, so its label is empty.
    QCOMPARE(ProfitChartLabel(chart, 0), QStringLiteral("05"));
    QVERIFY(ProfitChartLabel(chart, 1).isEmpty());
    // Trades that sum to nothing in their bucket leave it empty.
    const ProfitChart even = BuildProfitChart({{at(Day, 2), 5}, {at(Day, 2, 30), -5}}, Day, Day);
    // +5 and -5 cancel in bucket 2, so no bucket has profit and `last` stays 0.
    QCOMPARE(even.last, 0);
}

void TestProfitChart::labels_data()
{
    // Points count from the first shown bucket. Hour charts label as day and hour, with midnight
    // shown as the day alone; day charts label as day and month.
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<qint64>("trade");
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("label");
    // First profit at 13:00: shown from 12:00.
    QTest::newRow("hour") << 0 << qint64(at(Day, 13, 5)) << 0 << "05 12";
    QTest::newRow("hour after") << 0 << qint64(at(Day, 13, 5)) << 1 << "05 13";
    // Over two days of hours, 00:30 on the second day is bucket 24. The chart is shown from 23, so
    // point 0 is 23:00 of the day before.
    QTest::newRow("midnight, day alone") << 1 << qint64(at(Day, 0, 30)) << 0 << "04 23";
    QTest::newRow("midnight") << 1 << qint64(at(Day, 0, 30)) << 1 << "05";
    // Over ten days the trade falls in the last bucket, 9. The chart is shown from 8, so point 0
    // is the day before and point 1 the trade's day.
    QTest::newRow("day") << 9 << qint64(at(Day, 10)) << 1 << "05:03";
    QTest::newRow("day before") << 9 << qint64(at(Day, 10)) << 0 << "04:03";
    // Points past `last` or before `first` get an empty label.
    QTest::newRow("past the shown") << 9 << qint64(at(Day, 10)) << 2 << "";
    QTest::newRow("before the shown") << 9 << qint64(at(Day, 10)) << -1 << "";
}

void TestProfitChart::labels()
{
    QFETCH(int, daysBack);
    QFETCH(qint64, trade);
    QFETCH(int, point);
    const ProfitChart chart = BuildProfitChart({{trade, 1}}, Day.addDays(-daysBack), Day);
    QTEST(ProfitChartLabel(chart, point), "label");
}

void TestProfitChart::labelStep_data()
{
    QTest::addColumn<int>("lastHour");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("step");
    // Shown buckets 0..23 (23 intervals): 23 × 24 / width, rounded half to even, plus one.
    QTest::newRow("wide") << 23 << 552 << 2;
    // 552 / 1104 = 0.5 rounds to 0, giving a step of 1. 552 / 100 = 5.52 rounds to 6, giving 7.
    QTest::newRow("half rounds to even") << 23 << 1104 << 1;
    QTest::newRow("narrow") << 23 << 100 << 7;
    // A width of zero or below gives a step of 0.
    QTest::newRow("not laid out") << 23 << 0 << 0;
    QTest::newRow("negative width") << 23 << -40 << 0;
    // With a single bucket there are no intervals, so the step is 0 + 1.
    QTest::newRow("one bucket") << 0 << 300 << 1;
}

void TestProfitChart::labelStep()
{
    QFETCH(int, lastHour);
    QFETCH(int, width);
    // A trade at 00:00 pins `first` to 0, and a second one at lastHour sets `last`.
    std::vector<ProfitTrade> trades = {{at(Day, 0), 1}};
    if (lastHour > 0)
        trades.push_back({at(Day, lastHour), 1});
    const ProfitChart chart = BuildProfitChart(trades, Day, Day);
    QCOMPARE(chart.last, lastHour);
    QTEST(ProfitChartLabelStep(chart, width), "step");
}

void TestProfitChart::periods()
{
    QCOMPARE(ProfitChartPeriods().size(), 6);
    QCOMPARE(ProfitChartPeriods().at(2), QStringLiteral("Last week"));
    // Index 0 starts on the day itself, 1 three days back and 5 a thousand days back.
    QCOMPARE(ProfitChartPeriodStart(0, Day), Day);
    QCOMPARE(ProfitChartPeriodStart(1, Day), Day.addDays(-3));
    QCOMPARE(ProfitChartPeriodStart(5, Day), Day.addDays(-1000));
    // Out-of-range indices on either side fall back to seven days back, the start that goes with
    // "Last week".
    QCOMPARE(ProfitChartPeriodStart(-1, Day), Day.addDays(-7));
    QCOMPARE(ProfitChartPeriodStart(17, Day), Day.addDays(-7));
}

QTEST_GUILESS_MAIN(TestProfitChart)
#include "tst_profitchart.moc"
