/*
 * Gives the copier view a widget whose calls do nothing: there is no source, there are no unsaved
 * edits, and leaving is always confirmed.
 */
#include "views/copierview.h"
TCopierView::TCopierView(ConsoleSession &, QWidget *parent) : QWidget(parent) {}
void TCopierView::setDialogHost(CopierDialogHost *) {}
void TCopierView::reloadSources() {}
TSource *TCopierView::source() const { return nullptr; }
void TCopierView::rebuild() {}
bool TCopierView::hasUnsavedEdits() const { return false; }
bool TCopierView::confirmLeave() { return true; }
