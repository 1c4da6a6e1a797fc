/*
 * Each declared method gets a body that does nothing: the constructor only hands the parent to
 * QWidget, queries answer nullptr or false, and setters ignore their argument.
 */
#include "views/tradesview.h"
// The session and filter are unnamed, so the view keeps no reference to either.
TTradesView::TTradesView(ConsoleSession &, const ViewFilter &, QWidget *parent) : QWidget(parent) {}
void TTradesView::setDialogHost(OrderDialogHost *) {}
void TTradesView::reloadSources() {}
TSource *TTradesView::source() const { return nullptr; }
void TTradesView::setSource(TSource *) {}
void TTradesView::setClearingSource(TSource *) {}
void TTradesView::rebuild() {}
void TTradesView::refreshTick(const SourceChanges &) {}
// Returning false reports that the order has no row.
bool TTradesView::selectPosition(const TOrderMainNew *) { return false; }
bool TTradesView::linkSwitchOn() const { return false; }
void TTradesView::setLinkSwitchEnabled(bool) {}
TOrderMainNew *TTradesView::selectedPosition() const { return nullptr; }
