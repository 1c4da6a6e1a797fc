/*
 * Declares the accounts view's interface. It is built from a console session and a view filter,
 * takes a dialog host, is reloaded, rebuilt and refreshed per source, and signals a chosen source.
 */
#pragma once
// STUB: replaced at merge by the accounts view.
#include <QWidget>
#include <vector>
class AccountDialogHost; class ConsoleSession; class TSource; class TUserBridge; class ViewFilter;
class TAccountsView : public QWidget
{
    Q_OBJECT
public:
    TAccountsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    void setDialogHost(AccountDialogHost *host);
    void reloadSources();
    TSource *source() const;
    void rebuild();
    void refreshAccounts(TSource *source, const std::vector<TUserBridge *> &accounts);
signals:
    void sourceChosen(TSource *source);
};
