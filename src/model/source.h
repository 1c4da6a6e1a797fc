#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// How a source's link indicator looks: lit while its venue connection is up; dark with a red
// off-colour when down, with a blue one when the bridge reports state 2.
enum class LampState : std::uint8_t { Dark, Lit, DarkBlue };

// One venue or trading-server connection of the bridge.
class TSource final
{
public:
    TSource(int pkSource, const QString &name, const QStringList &params = {});

    int PK_SOURCE = 0;
    QString NameSource;
    QStringList ListParamSource;

    // Rounds of the five-second lamp cadence since the last status message.
    int interval_control = 0;
    LampState lamp = LampState::Dark;
    // Time correction the bridge reports with the source status, in seconds.
    int correct_time = 0;

    // The parameter SOURCE: "MT4_SERVER", "QOR_FIX", a venue name …
    QString SourceKind() const;
};
