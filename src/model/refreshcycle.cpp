/*
 * A timer connected to runOnce fires every PeriodMs, and m_running keeps one round from starting
 * inside another.
 */
#include "model/refreshcycle.h"

#include "model/source.h"

#include <QScopedValueRollback>

RefreshCycle::RefreshCycle(SourceList &sources, QObject *parent)
    : QObject(parent), m_sources(sources)
{
    m_timer.setInterval(PeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &RefreshCycle::runOnce);
}

void RefreshCycle::start()
{
    m_timer.start();
}

void RefreshCycle::stop()
{
    m_timer.stop();
}

bool RefreshCycle::runOnce()
{
    if (m_running)
        return false;
    // Resets to false on any exit, even if a listener throws.
    const QScopedValueRollback<bool> running(m_running, true);
    const ChangeBatch batch = m_sources.changes().drain();
    emit refreshed(batch);
    return true;
}
