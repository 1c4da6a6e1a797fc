#pragma once

#include "session/actionresult.h"
#include "views/accounts/accountdialoghost.h"

class ConsoleSession;
class QWidget;

// The application's account dialogs: the special settings, the copy settings, the account window
// (on an account, or on a new account of a QOR_FIX source), the start type of a block switch, the
// colour choice and the questions.
class ApplicationAccountDialogHost final : public AccountDialogHost
{
public:
    ApplicationAccountDialogHost(ConsoleSession &session, QWidget *parent);

    bool specialSettings() override;
    bool accountTrades(TUserBridge &user) override;
    bool editAccount(TUserBridge &user) override;
    bool newAccount(TSource &source) override;
    bool copySettings(const TUserBridge &user, int &delay, double &scaling) override;
    bool startType(const TUserBridge &user, int &startType) override;
    QColor chooseColor(const QColor &initial) override;
    bool confirm(const QString &question) override;
    void tell(const QString &message) override;

    // "Deposite change" on an account, stored once through the core's deposit change when
    // confirmed (the account window's "Change" opens the same dialog).
    ActionResult changeDeposit(TUserBridge &user);

private:
    ConsoleSession &m_session;
    QWidget *m_parent;
};
