#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The console's debug lines: "hh:mm:ss text" in local time. Lines are kept until the Debug tab
// drains them; without a reader the oldest are dropped beyond `MaxPendingLines`.
class DebugLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DebugLog)

public:
    static constexpr qsizetype MaxPendingLines = 100000;

    explicit DebugLog(QObject *parent = nullptr);

    void CreateLog(const QString &text);

    // Hands over the lines written since the last call, oldest first.
    QStringList takeLines();
    qsizetype pendingCount() const { return m_pending.size(); }

    // Copies every line to standard error as well (the --verbose switch).
    void setEchoToStderr(bool on) { m_echoToStderr = on; }
    bool echoToStderr() const { return m_echoToStderr; }

    static QString formatLine(const QString &text);

signals:
    void lineAdded(const QString &line);

private:
    QStringList m_pending;
    bool m_echoToStderr = false;
};
