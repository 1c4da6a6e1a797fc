/*
 * An empty TLogView: it ignores the session, and its three calls do nothing.
 */
#include "views/logview.h"

TLogView::TLogView(ConsoleSession &session, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(session);
}

void TLogView::InsertLogMainList() {}

void TLogView::applyFastFilter() {}

void TLogView::reloadForLogin() {}
