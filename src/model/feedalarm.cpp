/*
 * Decides whether a symbol's feed is stale inside its alarm time window and tracks stale episodes
 * per symbol. EvaluateFeedAlarm checks SecAlert, the first tick and InAlarmRange, which reads its
 * bounds through AlarmMinuteOfDay. FeedAlarmEpisodes::update reports only the entry into Stale.
 */
#include "model/feedalarm.h"

#include <QRegularExpression>

namespace {

constexpr int MinutesPerDay = 24 * 60;

} // namespace

std::optional<int> AlarmMinuteOfDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // For example, "24:00" gives 1440, while "24:01" and "9:60" give none.
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return std::nullopt;
    return hours * 60 + minutes;
}

bool InAlarmRange(const SymbolAlarm &alarm, int secondOfDay)
{
    if (alarm.SelectTimeAlert == 0)
        return true;
    const int from = AlarmMinuteOfDay(alarm.FromAlarm).value_or(0) * 60;
    const int to = AlarmMinuteOfDay(alarm.ToAlarm).value_or(MinutesPerDay) * 60;
    if (from == to || (from == 0 && to == MinutesPerDay * 60))
        return true;
    if (from < to)
        return secondOfDay >= from && secondOfDay < to;
    // A range crossing midnight, such as 22:00 to 06:00, includes 23:00 (82800 >= 79200) and 05:00
    // (18000 < 21600).
    return secondOfDay >= from || secondOfDay < to;
}

FeedAlarmState EvaluateFeedAlarm(const SymbolAlarm &alarm, std::int64_t timeLastModif,
                                 std::int64_t now, int secondOfDay)
{
    if (alarm.SecAlert <= 0 || timeLastModif == 0 || !InAlarmRange(alarm, secondOfDay))
        return FeedAlarmState::Off;
    // A price exactly SecAlert seconds old is still Fresh.
    return now - timeLastModif > alarm.SecAlert ? FeedAlarmState::Stale : FeedAlarmState::Fresh;
}

bool FeedAlarmEpisodes::update(const TSymbolSource *symbol, FeedAlarmState state)
{
    if (state != FeedAlarmState::Stale) {
        m_stale.remove(symbol);
        return false;
    }
    if (m_stale.contains(symbol))
        return false;
    // Only the first Stale of an episode returns true; a later non-Stale state removes the entry,
    // so the next Stale returns true again.
    m_stale.insert(symbol, true);
    return true;
}
