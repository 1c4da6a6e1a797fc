/*
 * Tests the feed alarm rules in three parts. The first is AlarmMinuteOfDay, which reads "H:MM" as
 * a minute of the day, accepts 24:00 as 1440 and refuses anything else out of range. The second is
 * EvaluateFeedAlarm, which gives Off, Fresh or Stale from the alarm's SecAlert, the last price
 * time, the current time and the local second of the day. Its time window applies only when
 * SelectTimeAlert is 1. The third is FeedAlarmEpisodes, which keeps a stale episode per symbol and
 * returns true from update only at the step where an episode begins.
 */
#include "model/feedalarm.h"

#include <QTest>

namespace {

// Builds an alarm that by default has SelectTimeAlert 0 and a window of 00:00 to 24:00. The rows
// show that From and To are read only when the selection is 1.
SymbolAlarm alarmOf(int secAlert, int select = 0, const QString &from = QStringLiteral("00:00"),
                    const QString &to = QStringLiteral("24:00"))
{
    SymbolAlarm alarm;
    alarm.SecAlert = secAlert;
    alarm.SelectTimeAlert = select;
    alarm.FromAlarm = from;
    alarm.ToAlarm = to;
    return alarm;
}

// Seconds since midnight; at(7, 59, 59) is 28799.
int at(int hours, int minutes, int seconds = 0)
{
    return hours * 3600 + minutes * 60 + seconds;
}

} // namespace

class TestFeedAlarm final : public QObject
{
    Q_OBJECT
private slots:
    void minuteOfDay_data();
    void minuteOfDay();
    void stateOverTheDay_data();
    void stateOverTheDay();
    void oneSoundPerEpisode();
};

void TestFeedAlarm::minuteOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minute"); // -1: refused
    QTest::newRow("start") << "00:00" << 0;
    // 8 * 60 + 30 gives 510, and the one-digit hour "8:05" gives 485. 24:00 is the only value past
    // 23:59 that is accepted.
    QTest::newRow("morning") << "08:30" << 510;
    QTest::newRow("one digit hour") << "8:05" << 485;
    QTest::newRow("last minute") << "23:59" << 1439;
    QTest::newRow("end of day") << "24:00" << 1440;
    QTest::newRow("past the end") << "24:01" << -1;
    QTest::newRow("hour 25") << "25:00" << -1;
    QTest::newRow("minute 60") << "10:60" << -1;
    // A blank "H:MM" field such as " : " is refused.
    QTest::newRow("empty mask") << " : " << -1;
    QTest::newRow("words") << "noon" << -1;
}

void TestFeedAlarm::minuteOfDay()
{
    QFETCH(QString, text);
    QFETCH(int, minute);
    QCOMPARE(AlarmMinuteOfDay(text).value_or(-1), minute);
}

// The state of a symbol whose last price is `age` seconds old at the local time `time`.
void TestFeedAlarm::stateOverTheDay_data()
{
    QTest::addColumn<SymbolAlarm>("alarm");
    QTest::addColumn<qint64>("lastModif");
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("state");

    const int off = int(FeedAlarmState::Off);
    const int fresh = int(FeedAlarmState::Fresh);
    const int stale = int(FeedAlarmState::Stale);
    const SymbolAlarm allDay = alarmOf(30);
    const SymbolAlarm office = alarmOf(30, 1, "08:00", "17:30");
    const SymbolAlarm night = alarmOf(30, 1, "22:00", "06:00");
    const SymbolAlarm evening = alarmOf(30, 1, "18:00", "24:00");
    // Any nonzero last-price time. A lastModif of 0 means the symbol never ticked, and such a
    // symbol is Off.
    const qint64 ticked = 1700000000;

    // An age equal to SecAlert (30) is still fresh and 31 is stale, so a symbol goes stale only
    // when its age is above SecAlert.
    QTest::newRow("24 hrs, fresh") << allDay << ticked << 30 << at(3, 0) << fresh;
    QTest::newRow("24 hrs, one second over") << allDay << ticked << 31 << at(3, 0) << stale;
    QTest::newRow("24 hrs, midnight") << allDay << ticked << 500 << at(0, 0) << stale;
    // A SecAlert of 0 switches the alarm off whatever the age.
    QTest::newRow("SecAlert 0 is off") << alarmOf(0) << ticked << 5000 << at(12, 0) << off;
    QTest::newRow("never ticked") << allDay << qint64(0) << 5000 << at(12, 0) << off;
    QTest::newRow("Custom times read only for Custom")
        << alarmOf(30, 0, "08:00", "09:00") << ticked << 100 << at(20, 0) << stale;

    // The window includes From and excludes To: 08:00 is inside and 17:30 is not.
    QTest::newRow("office, before") << office << ticked << 100 << at(7, 59, 59) << off;
    QTest::newRow("office, from is inside") << office << ticked << 100 << at(8, 0) << stale;
    QTest::newRow("office, fresh inside") << office << ticked << 10 << at(12, 0) << fresh;
    QTest::newRow("office, last second") << office << ticked << 100 << at(17, 29, 59) << stale;
    QTest::newRow("office, to is outside") << office << ticked << 100 << at(17, 30) << off;

    // When From is later than To the window wraps past midnight. Here it runs from 22:00 to
    // 05:59:59.
    QTest::newRow("night, evening") << night << ticked << 100 << at(23, 0) << stale;
    QTest::newRow("night, midnight") << night << ticked << 100 << at(0, 0) << stale;
    QTest::newRow("night, early morning") << night << ticked << 100 << at(5, 59, 59) << stale;
    QTest::newRow("night, to is outside") << night << ticked << 100 << at(6, 0) << off;
    QTest::newRow("night, noon") << night << ticked << 100 << at(12, 0) << off;
    QTest::newRow("night, before from") << night << ticked << 100 << at(21, 59, 59) << off;

    // A To of 24:00 covers up to 23:59:59; 00:00:01 falls before From and is outside.
    QTest::newRow("24:00 end, late evening") << evening << ticked << 100 << at(23, 59, 59) << stale;
    QTest::newRow("24:00 end, after midnight") << evening << ticked << 100 << at(0, 0, 1) << off;
    QTest::newRow("24:00 end, before") << evening << ticked << 100 << at(17, 59) << off;

    // Equal bounds cover the whole day, and an unreadable To is read as 24:00.
    QTest::newRow("equal bounds: whole day")
        << alarmOf(30, 1, "09:00", "09:00") << ticked << 100 << at(3, 0) << stale;
    QTest::newRow("unreadable to reads as 24:00")
        << alarmOf(30, 1, "20:00", "xx") << ticked << 100 << at(23, 0) << stale;
}

void TestFeedAlarm::stateOverTheDay()
{
    QFETCH(SymbolAlarm, alarm);
    QFETCH(qint64, lastModif);
    QFETCH(int, age);
    QFETCH(int, time);
    QFETCH(int, state);
    // `now` is the last price time plus `age`. A never-ticked row adds the age to the same base
    // instead of 0. `time` is passed apart from `now` as the local second of the day.
    const qint64 now = (lastModif ? lastModif : 1700000000) + age;
    QCOMPARE(int(EvaluateFeedAlarm(alarm, lastModif, now, time)), state);
}

// A symbol goes stale, stays stale, is fresh again, goes stale again; leaving the time range
// ends an episode too. The sound is due exactly when an episode begins.
void TestFeedAlarm::oneSoundPerEpisode()
{
    // Episodes are kept per symbol object, so two separate TSymbolSource instances stand for two
    // symbols.
    TSymbolSource eurusd;
    TSymbolSource gbpusd;
    FeedAlarmEpisodes episodes;
    const SymbolAlarm office = alarmOf(10, 1, "08:00", "17:00");
    const qint64 ticked = 1700000000;
    QList<int> soundsAt;
    // One evaluation a minute from 07:00 to 18:00; the price stops at 09:00 (stale from 09:01),
    // comes back at 10:00 for one minute, then stops until the end.
    for (int minute = 7 * 60; minute <= 18 * 60; ++minute) {
        // Each step is one minute. From 07:00 to 08:00 the window keeps the state Off; through
        // 09:00 the price is fresh because `last` equals `now`.
        const qint64 now = ticked + minute * 60;
        // From 09:01 to 09:59 the last price stays at 07:00. At 09:01 that is 121 minutes old,
        // well past SecAlert 10, so the symbol is stale.
        qint64 last = ticked + 7 * 60 * 60;
        // From 10:00 the last price stays at 10:00. It is fresh at 10:00 (age 0) and stale from
        // 10:01 (age 60).
        if (minute <= 9 * 60)
            last = now;
        else if (minute >= 10 * 60)
            last = ticked + 10 * 60 * 60;
        // minute * 60 turns the minute of the loop into the local second of the day.
        const FeedAlarmState state = EvaluateFeedAlarm(office, last, now, minute * 60);
        if (episodes.update(&eurusd, state))
            soundsAt << minute;
        // Another symbol's state does not touch this one's episode.
        QVERIFY(!episodes.update(&gbpusd, FeedAlarmState::Fresh));
    }
    // 09:01 turns stale; 10:00 is fresh again; 10:01 starts the second episode, which lasts
    // until 17:00 leaves the range.
    QCOMPARE(soundsAt, (QList<int>{9 * 60 + 1, 10 * 60 + 1}));
    // The last step, 18:00, is outside the window, so the second episode has ended.
    QVERIFY(!episodes.isStale(&eurusd));

    // A Stale update after an ended episode starts a new one. forget removes the symbol, after
    // which no symbol is counted stale.
    QVERIFY(episodes.update(&eurusd, FeedAlarmState::Stale));
    QVERIFY(episodes.isStale(&eurusd));
    episodes.forget(&eurusd);
    QVERIFY(!episodes.isStale(&eurusd));
    QCOMPARE(episodes.staleCount(), 0);
}

QTEST_GUILESS_MAIN(TestFeedAlarm)
#include "tst_feedalarm.moc"
