/*
 * Every TAccountsView member here has an empty body: nothing is shown or stored, and source()
 * always returns null.
 */
#include "views/accountsview.h"
TAccountsView::TAccountsView(ConsoleSession &, const ViewFilter &, QWidget *parent) : QWidget(parent) {}
void TAccountsView::setDialogHost(AccountDialogHost *) {}
void TAccountsView::reloadSources() {}
TSource *TAccountsView::source() const { return nullptr; }
void TAccountsView::rebuild() {}
void TAccountsView::refreshAccounts(TSource *, const std::vector<TUserBridge *> &) {}
