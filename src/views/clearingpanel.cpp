/*
 * Each TClearingPanel member here has an empty body. Setters and refreshes change nothing,
 * source() returns null, and selectOrder and canFollowLink always return false, so no order is
 * ever reported selected.
 */
#include "views/clearingpanel.h"
TClearingPanel::TClearingPanel(ConsoleSession &, const ViewFilter &, const ViewFilter &, QWidget *parent) : QWidget(parent) {}
void TClearingPanel::setDialogHost(OrderDialogHost *) {}
void TClearingPanel::reloadSources() {}
TSource *TClearingPanel::source() const { return nullptr; }
void TClearingPanel::setSource(TSource *) {}
void TClearingPanel::setTradesSource(TSource *) {}
void TClearingPanel::rebuild() {}
void TClearingPanel::refreshTick(const SourceChanges &) {}
void TClearingPanel::showAccountFigures(const TUserBridge &) {}
bool TClearingPanel::selectOrder(const TOrderMainNew *) { return false; }
bool TClearingPanel::canFollowLink() const { return false; }
