#pragma once

#include "model/changefeed.h"

#include <QObject>
#include <QTimer>

class SourceList;

// The refresh cycle: every 200 ms, whether or not a view is open, it drains the change feed of
// one source list (which first brings the accounts' figures up to date for the symbols that
// ticked) and hands the batch to whoever listens. Views pull what they show from the batch.
class RefreshCycle final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RefreshCycle)

public:
    static constexpr int PeriodMs = 200;

    explicit RefreshCycle(SourceList &sources, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // One round now. False, and nothing drained, when called from inside a round (a listener
    // that pumps events): rounds never overlap.
    bool runOnce();

signals:
    // One round's changes; the pointers are valid until the model next changes.
    void refreshed(const ChangeBatch &batch);

private:
    SourceList &m_sources;
    QTimer m_timer;
    bool m_running = false;
};
