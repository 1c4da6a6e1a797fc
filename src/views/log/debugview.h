#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

class ConsoleSession;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The file name of a Debug save at `when`: the date and time as "dd.MM.yyyy hh:mm:ss" with
// every "." and ":" replaced by "_" (11_12_2017 10_15_30), no extension.
QString DebugSaveFileName(const QDateTime &when);

// The "Debug" tab: the console's own debug lines.
class TDebugView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDebugView)

public:
    static constexpr int MaxTextLines = 20000; // lines the text keeps, oldest dropped
    // Lines waiting while "Refresh stop" is ticked; fewer than the text keeps, so that the
    // count of dropped lines stays in the text with them.
    static constexpr qsizetype MaxWaiting = 10000;

    explicit TDebugView(ConsoleSession &session, QWidget *parent = nullptr);

    // The refresh cycle's debug step (every third tick): moves the queued lines to the text
    // unless "Refresh stop" is ticked (then they wait, bounded, oldest dropped with a count).
    void flushQueued();
    // At shutdown: saves the text into the "Debug" folder; false when writing failed.
    bool saveAtShutdown();

    // --- for tests
    // "Save": writes the text into the folder and empties it; on failure keeps the text and
    // shows why. Two saves within one second write two files (" (2)", " (3)" … added).
    bool save();
    // The folder of the saves; by default "Debug" beside the program.
    void setSaveFolder(const QString &folder) { m_folder = folder; }
    QString saveFolder() const { return m_folder; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QPlainTextEdit *text() const { return m_text; }
    QString statusText() const;
    QString lastSavedFile() const { return m_lastSaved; }
    void setRefreshStop(bool on);
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }
    qsizetype droppedCount() const { return m_dropped; }

private:
    void showWaiting();

    ConsoleSession &m_session;
    QPlainTextEdit *m_text;
    QCheckBox *m_refreshStop;
    QLabel *m_status;
    QString m_folder;
    QString m_lastSaved;
    std::function<QDateTime()> m_clock;
    std::deque<QString> m_waiting;
    qsizetype m_dropped = 0;
};
