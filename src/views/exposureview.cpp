/*
 * Gives TExposureView empty bodies: the constructor only passes the parent to QWidget, the other
 * methods do nothing, and source() returns null.
 */
#include "views/exposureview.h"
TExposureView::TExposureView(ConsoleSession &, const ViewFilter &, QWidget *parent) : QWidget(parent) {}
void TExposureView::setDialogHost(OrderDialogHost *) {}
void TExposureView::reloadSources() {}
TSource *TExposureView::source() const { return nullptr; }
void TExposureView::rebuild() {}
void TExposureView::refreshTick(TSource *, const SourceChanges &) {}
