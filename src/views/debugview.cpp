/*
 * Builds the Debug tab widget; flushing does nothing and saving at shutdown reports success.
 */
#include "views/debugview.h"

TDebugView::TDebugView(ConsoleSession &session, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(session);
}

void TDebugView::flushQueued() {}

bool TDebugView::saveAtShutdown()
{
    return true;
}
