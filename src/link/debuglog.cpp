/*
 * Stamps each debug line with the local time and keeps it in a capped queue until takeLines drains
 * it. Each line is also echoed to standard error when that is switched on, and announced through
 * lineAdded.
 */
#include "link/debuglog.h"

#include <QTime>

#include <cstdio>

DebugLog::DebugLog(QObject *parent) : QObject(parent) {}

QString DebugLog::formatLine(const QString &text)
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
}

void DebugLog::CreateLog(const QString &text)
{
    const QString line = formatLine(text);
    // At the cap the oldest line goes first, so the queue never holds more than MaxPendingLines.
    if (m_pending.size() >= MaxPendingLines)
        m_pending.removeFirst();
    m_pending.append(line);
    if (m_echoToStderr) {
        const QByteArray out = line.toLocal8Bit() + '\n';
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
        std::fflush(stderr);
    }
    emit lineAdded(line);
}

QStringList DebugLog::takeLines()
{
    return std::exchange(m_pending, {});
}
