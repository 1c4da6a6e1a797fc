#pragma once

#include "model/logline.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>

class ConsoleGridView;
class ConsoleSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class ServerLogModel;

// The "Log" tab: server log lines of the bridge, live and searched.
class TLogView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLogView)

public:
    explicit TLogView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TLogView() override;

    // The refresh cycle's server-log step (every second tick): takes the lines the session
    // queued (unless "Refresh stop" is ticked: then they wait, bounded) and inserts them on top.
    void InsertLogMainList();
    // The tab change to "Log": applies the fast filter and remembers it as the last applied.
    void applyFastFilter();
    // After a login or a reload of the model: restores the kind toggles and other settings,
    // reloads recent lines; what "Refresh stop" held back is dropped.
    void reloadForLogin();
    // After the rights changed ("UBM"): the stored lines are read again under the new rights;
    // lines held back by "Refresh stop" stay held while the manager may still see the log.
    void reloadForRights();

    // --- for tests and the export
    ServerLogModel &model() const { return *m_model; }
    ConsoleGridView *grid() const { return m_grid; }
    // The fast filter as a user leaves it (Enter, focus out, a history pick): applied only
    // when it differs from the last applied text.
    void enterFilterText(const QString &text);
    QString lastAppliedFilter() const { return m_lastApplied; }
    QStringList filterHistory() const;
    void setRefreshStop(bool on);
    // Lines waiting while "Refresh stop" is ticked, and how many were dropped meanwhile.
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }
    qsizetype droppedCount() const { return m_dropped; }
    QToolButton *kindButton(LogKind kind) const;

private:
    void buildControls();
    void restoreSettings();
    void applyFilter(const QString &text, bool userAction);
    void loadTimeWindow();
    void search(const QString &text);
    void kindClicked(LogKind kind, bool down);
    void onlyWordClicked(bool on);
    void refreshStopClicked(bool on);
    void countsEdited();
    void showWaiting();
    void fitNumberColumn();
    void setSpinsEnabled(bool on);

    ConsoleSession &m_session;
    ServerLogModel *m_model;
    ConsoleGridView *m_grid = nullptr;
    std::array<QToolButton *, LogKindSlots> m_kindButtons{};
    QSpinBox *m_countLog = nullptr;
    QSpinBox *m_lastDays = nullptr;
    QComboBox *m_filter = nullptr;
    QCheckBox *m_onlyWord = nullptr;
    QCheckBox *m_refreshStop = nullptr;
    QLabel *m_waitingLabel = nullptr;
    QString m_lastApplied; // EditFilterFastLog_Text
    QStringList m_history;
    std::deque<TFormLogMain> m_waiting;
    qsizetype m_dropped = 0;
};
