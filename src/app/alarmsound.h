#pragma once

#include "views/prices/pricesdialoghost.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSoundEffect;

// The feed-delay alarm's sound: the symbol's .wav file through the desktop's audio output. The
// desktop's alert signal stands in when the symbol names no file, the file cannot be read or
// decoded, or there is no audio output to play it on, so an alarm is never silent.
class ApplicationFeedAlarmSound final : public FeedAlarmSound
{
public:
    // `signal` sounds the desktop's alert (QApplication::beep when empty); `hasOutput` says
    // whether an audio output exists (QMediaDevices when empty). Tests give both.
    explicit ApplicationFeedAlarmSound(std::function<void()> signal = {},
                                       std::function<bool()> hasOutput = {});
    ~ApplicationFeedAlarmSound() override;
    ApplicationFeedAlarmSound(const ApplicationFeedAlarmSound &) = delete;
    ApplicationFeedAlarmSound &operator=(const ApplicationFeedAlarmSound &) = delete;

    void play(const QString &file) override;

    // The decoded sound kept for `file`, or nullptr when none was made (for tests).
    QSoundEffect *effectFor(const QString &file) const;

private:
    struct Effect;
    Effect &effect(const QString &file);

    std::function<void()> m_signal;
    std::function<bool()> m_hasOutput;
    // One decoded sound per file: a symbol's alarm repeats, and several symbols share a file.
    QHash<QString, std::shared_ptr<Effect>> m_effects;
};
