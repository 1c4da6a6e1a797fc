#pragma once

#include <QWidget>

class ConsoleSession;

// The "Debug" tab: the console's own debug lines.
class TDebugView : public QWidget
{
    Q_OBJECT
public:
    explicit TDebugView(ConsoleSession &session, QWidget *parent = nullptr);
    // The refresh cycle's debug step (every third tick): moves the queued lines to the text
    // unless "Refresh stop" is ticked (then they wait, bounded, oldest dropped with a count).
    void flushQueued();
    // At shutdown: saves the text into the "Debug" folder; false when writing failed.
    bool saveAtShutdown();
};
