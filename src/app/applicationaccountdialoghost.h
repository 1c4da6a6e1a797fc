#pragma once

#include "session/actionresult.h"
#include "views/accounts/accountdialoghost.h"

class ConsoleSession;
class QWidget;

// The application's account dialogs: the special settings, the copy settings, the colour choice
// and the questions are real; the dialogs not built yet (account trades window, account window,
// start type) say so and answer as cancelled.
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
    // confirmed; for the account trades window's "Change".
    ActionResult changeDeposit(TUserBridge &user);

private:
    bool notAvailable(const QString &what);

    ConsoleSession &m_session;
    QWidget *m_parent;
};
