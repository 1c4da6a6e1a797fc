/*
 * Plays alarm sound files through QSoundEffect and calls the signal callback instead when the file
 * is missing or unreadable, no audio output exists, or decoding fails. Effects are cached by
 * absolute path. A play asked for before decoding ends is marked pending and carried out by the
 * statusChanged handler attached when the effect is made. A failed effect is dropped from the
 * cache so the next alarm loads the file anew.
 */
#include "app/alarmsound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

struct ApplicationFeedAlarmSound::Effect
{
    QSoundEffect sound;
    // A play asked for while the file was still being decoded: played (or signalled, when the
    // decoding fails) once it is done.
    bool pending = false;
};

ApplicationFeedAlarmSound::ApplicationFeedAlarmSound(std::function<void()> signal,
                                                     std::function<bool()> hasOutput)
    : m_signal(std::move(signal)), m_hasOutput(std::move(hasOutput))
{
    // Empty callbacks get defaults: a system beep, and a check that Qt lists at least one audio
    // output.
    if (!m_signal)
        m_signal = [] { QApplication::beep(); };
    if (!m_hasOutput)
        m_hasOutput = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
}

ApplicationFeedAlarmSound::~ApplicationFeedAlarmSound() = default;

void ApplicationFeedAlarmSound::play(const QString &file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable() || !m_hasOutput()) {
        m_signal();
        return;
    }
    Effect &e = effect(info.absoluteFilePath());
    switch (e.sound.status()) {
    case QSoundEffect::Ready:
        e.sound.play();
        break;
    case QSoundEffect::Error:
        // Decoded once and failed: the next alarm tries the file again (it may be mended).
        m_effects.remove(info.absoluteFilePath());
        m_signal();
        break;
    case QSoundEffect::Null:
    case QSoundEffect::Loading:
        e.pending = true;
        break;
    }
}

QSoundEffect *ApplicationFeedAlarmSound::effectFor(const QString &file) const
{
    const auto it = m_effects.constFind(QFileInfo(file).absoluteFilePath());
    return it == m_effects.constEnd() ? nullptr : &(*it)->sound;
}

ApplicationFeedAlarmSound::Effect &ApplicationFeedAlarmSound::effect(const QString &path)
{
    // operator[] inserts an empty slot for a new path. The Effect lives behind a shared_ptr, so
    // the raw pointer the handler captures stays valid when the hash grows.
    std::shared_ptr<Effect> &slot = m_effects[path];
    if (slot)
        return *slot;
    slot = std::make_shared<Effect>();
    Effect *e = slot.get();
    // The sound itself is the connection context, so the handler goes away with its Effect.
    QObject::connect(&e->sound, &QSoundEffect::statusChanged, &e->sound, [this, e] {
        if (!e->pending)
            return;
        if (e->sound.status() == QSoundEffect::Ready) {
            e->pending = false;
            e->sound.play();
        } else if (e->sound.status() == QSoundEffect::Error) {
            e->pending = false;
            m_signal();
        }
    });
    // The source is set only after connecting, so a status change raised by loading cannot be
    // missed.
    e->sound.setSource(QUrl::fromLocalFile(path));
    return *e;
}
