/*
 * Checks the free functions that turn kept tick records into chart data: reducing records to
 * visible price changes, the price range, per-second chart points, the axis step, and converting a
 * server day count to a date and time. Each test calls one function directly with hand-built
 * TTickSaveRec lists of symbol key, bid, ask and time.
 */
#include "session/inbound.h"
#include "link/tickhistory.h"
#include "model/symbol.h"

#include <QTest>

class TestTickHistory final : public QObject
{
    Q_OBJECT
private slots:
    void keepsOnlyShownChanges();
    void chartRange();
    void chartPointsHoldAndStartUndefined();
    void chartStep_data();
    void chartStep();
    void serverLogTime_data();
    void serverLogTime();
};

void TestTickHistory::keepsOnlyShownChanges()
{
    TSymbolSource symbol;
    symbol.SetDigits(3);
    // At three digits, 1.0001 and 1.0004 both show as 1.000, so the second record is dropped,
    // while 1.0006 shows as 1.001 and is kept. The ask side works the same way with 2.0004 and
    // 2.0006.
    const QList<TTickSaveRec> records = {{1, 1.0001, 2.0, 10},
                                         {1, 1.0004, 2.0, 11},
                                         {1, 1.0006, 2.0, 12},
                                         {1, 1.0006, 2.0004, 13},
                                         {1, 1.0006, 2.0006, 14}};
    const QList<TTickSaveRec> kept = KeepTickRecords(records, symbol);
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept.at(0).timeTick, 10);
    QCOMPARE(kept.at(1).timeTick, 12); // bid "1.001"
    QCOMPARE(kept.at(2).timeTick, 14); // ask "2.001"
    QVERIFY(KeepTickRecords({}, symbol).isEmpty());
    // A price that comes back after another is a change again.
    const QList<TTickSaveRec> back = {{1, 1.0, 2.0, 20}, {1, 1.1, 2.0, 21}, {1, 1.0, 2.0, 22},
                                      {1, 1.0, 2.0, 23}};
    // Of 1.0, 1.1, 1.0 and 1.0, only the last one repeats the record before it, so three remain.
    QCOMPARE(KeepTickRecords(back, symbol).size(), 3);
}

void TestTickHistory::chartRange()
{
    const TickChartRange none = TickChartRangeOf({});
    // With no records the range keeps its starting values: the int maximum as the minimum and zero
    // as the maximum.
    QCOMPARE(none.minimum, 2147483647.0);
    QCOMPARE(none.maximum, 0.0);
    // Both bid and ask feed the range: the minimum 1.1 is the first record's ask, and the maximum
    // 1.35 is the second record's ask.
    const TickChartRange range = TickChartRangeOf({{1, 1.2, 1.1, 1}, {1, 1.3, 1.35, 2}});
    QCOMPARE(range.minimum, 1.1);
    QCOMPARE(range.maximum, 1.35);
}

void TestTickHistory::chartPointsHoldAndStartUndefined()
{
    // Window 100 ± 3: seconds 97 to 103; the first record lies at 99.
    const QList<TTickSaveRec> kept = {{1, 1.1, 1.2, 99}, {1, 1.15, 1.25, 101}, {1, 9, 9, 101}};
    const QList<TickChartPoint> points = TickChartPoints(kept, 100, 3);
    // One point per second, and a centre of 100 ± 3 covers seven seconds.
    QCOMPARE(points.size(), 7);
    QVERIFY(!points.at(0).defined);
    QVERIFY(!points.at(1).defined);
    QVERIFY(points.at(2).defined);
    QCOMPARE(points.at(2).ask, 1.2);
    QCOMPARE(points.at(3).bid, 1.1);  // held
    QCOMPARE(points.at(4).bid, 1.15); // first record of second 101
    QCOMPARE(points.at(6).ask, 1.25);
}

void TestTickHistory::chartStep_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("step");
    QTest::newRow("60 s on 600 px") << 60 << 660 << 60 << 6; // 4.8 → 5, + 1
    QTest::newRow("half rounds to even, down") << 25 << 560 << 80 << 3; // 2.5 → 2, + 1
    QTest::newRow("half rounds to even, up") << 35 << 560 << 80 << 5;   // 3.5 → 4, + 1
    // When the width is below the axis, the step is 1.
    QTest::newRow("no width") << 60 << 50 << 60 << 1;
}

void TestTickHistory::chartStep()
{
    QFETCH(int, interval);
    QFETCH(int, width);
    QFETCH(int, axis);
    QFETCH(int, step);
    QCOMPARE(TickChartStep(interval, width, axis), step);
}

void TestTickHistory::serverLogTime_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    // Days count from 1899-12-30, and the fraction of a day gives the clock time, so 0.75 is
    // 18:00.
    QTest::newRow("epoch") << 0.0 << "1899-12-30T00:00:00";
    QTest::newRow("1 January 1900") << 2.0 << "1900-01-01T00:00:00";
    QTest::newRow("afternoon") << 45000.75 << "2023-03-15T18:00:00";
    // One second less a billionth of a day still shows as 00:00:01, so the conversion rounds to
    // the nearest second rather than truncating.
    QTest::newRow("second rounded") << 45000.0 + 1.0 / 86400 - 1e-9 << "2023-03-15T00:00:01";
}

void TestTickHistory::serverLogTime()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    // left(19) keeps the date and time and drops any time-zone suffix that ISODate may add.
    QCOMPARE(ServerLogDateTime(days).toString(Qt::ISODate).left(19), text);
}

QTEST_GUILESS_MAIN(TestTickHistory)
#include "tst_tickhistory.moc"
