#pragma once

#include <QWidget>

class ConsoleSession;

// The "Log" tab: server log lines of the bridge, live and searched.
class TLogView : public QWidget
{
    Q_OBJECT
public:
    explicit TLogView(ConsoleSession &session, QWidget *parent = nullptr);
    // The refresh cycle's server-log step (every second tick): takes the lines the session
    // queued (unless "Refresh stop" is ticked: then they wait, bounded) and inserts them on top.
    void InsertLogMainList();
    // The tab change to "Log": applies the fast filter and remembers it as the last applied.
    void applyFastFilter();
    // After a login or a reload of the model: restores the kind toggles and other settings,
    // reloads recent lines. Also when the rights changed ("UBM").
    void reloadForLogin();
};
