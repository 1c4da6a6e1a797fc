#pragma once

#include "model/symbol.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// The feed-delay alarm of a symbol: its last price is older than SecAlert seconds while the
// console's local clock is inside the alarm's time range. Pure functions of the settings, the
// time of the last price change and the clock; the views decide what to show and play.

enum class FeedAlarmState
{
    Off,   // SecAlert 0, a symbol that never ticked, or outside the time range
    Fresh, // inside the range, the price is recent enough
    Stale  // inside the range, the price is older than SecAlert seconds
};

// Minute of the day of an "HH:MM" text, 0..1440 ("24:00" is the end of the day); none for
// anything else.
std::optional<int> AlarmMinuteOfDay(const QString &text);

// Whether `secondOfDay` (local clock, 0..86399) lies in the alarm's time range: the whole day for
// "24 hrs"; for "Custom" From <= t < To, a range whose From lies after its To crosses midnight.
// Equal bounds mean the whole day; an unreadable bound reads as its default (00:00, 24:00).
bool InAlarmRange(const SymbolAlarm &alarm, int secondOfDay);

// The alarm of one symbol at `now` (Unix seconds, the clock time_last_modif was stamped with)
// and `secondOfDay` (the local time of day of `now`).
FeedAlarmState EvaluateFeedAlarm(const SymbolAlarm &alarm, std::int64_t timeLastModif,
                                 std::int64_t now, int secondOfDay);

// The episodes of the symbols' alarms: a symbol enters an episode when it turns stale and leaves
// it at the first evaluation that is not stale; its sound plays once per episode. Keyed by the
// symbol; the owner forgets a symbol before it is freed.
class FeedAlarmEpisodes final
{
public:
    // Records the state; true exactly when the symbol has just turned stale (play the sound).
    bool update(const TSymbolSource *symbol, FeedAlarmState state);
    bool isStale(const TSymbolSource *symbol) const { return m_stale.contains(symbol); }
    void forget(const TSymbolSource *symbol) { m_stale.remove(symbol); }
    void clear() { m_stale.clear(); }
    qsizetype staleCount() const { return m_stale.size(); }

private:
    QHash<const TSymbolSource *, bool> m_stale;
};
