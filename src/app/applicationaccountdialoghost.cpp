/*
 * Opens the account dialogs modally over the parent widget and reports whether each was accepted.
 * Each method builds its dialog on the stack from the session's rights, database, sources or link,
 * runs it and returns its outcome, so the session and the parent must outlive the host. newAccount
 * and changeDeposit first check for a database and report its absence through tell instead of
 * opening anything.
 */
#include "app/applicationaccountdialoghost.h"

#include "views/accounts/accounttradeswindow.h"
#include "views/accounts/copysettings.h"
#include "views/accounts/depositchange.h"
#include "views/accounts/specialsettings.h"
#include "views/accounts/starttypechoice.h"
#include "database/sourcestore.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/user.h"
#include "session/consolesession.h"

#include <QColorDialog>
#include <QMessageBox>

#include <memory>

ApplicationAccountDialogHost::ApplicationAccountDialogHost(ConsoleSession &session, QWidget *parent)
    : m_session(session), m_parent(parent)
{
}

bool ApplicationAccountDialogHost::specialSettings()
{
    TFormSpecialSettings dialog(m_session.rights(), m_session.database(), m_session.sources(),
                                m_parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ApplicationAccountDialogHost::accountTrades(TUserBridge &user)
{
    // The window opens on its default page; editAccount below builds the same window but turns to
    // the setup page first.
    TFormTradesAcc window(m_session, user, m_parent);
    return window.Execute();
}

bool ApplicationAccountDialogHost::editAccount(TUserBridge &user)
{
    TFormTradesAcc window(m_session, user, m_parent);
    // Must come before Execute, which runs the window modally from whatever page is current.
    window.showPage(AccountPage::Setup);
    return window.Execute();
}

bool ApplicationAccountDialogHost::newAccount(TSource &source)
{
    DbSession *db = m_session.database();
    if (!db) {
        tell(QStringLiteral("The database is not connected"));
        return false;
    }
    // The empty account is made on this source and its ownership passes to the window, which
    // stores it only if accepted.
    std::unique_ptr<TUserBridge> fresh = TUserBridge::CreateEmpty(&source);
    // The login shown now; the insert takes the next free one again when it stores the account.
    fresh->Login = GetNewIdentUser(*db, source);
    // Numbered from the source's current account count: with 3 accounts the name is "new_login_4".
    fresh->name_user =
        QStringLiteral("new_login_") + QString::number(source.ListUser().size() + 1);
    TFormTradesAcc window(m_session, std::move(fresh), m_parent);
    return window.Execute();
}

bool ApplicationAccountDialogHost::copySettings(const TUserBridge &user, int &delay,
                                                double &scaling)
{
    TFormEditDelayUser dialog(user.GetDelayB(), user.Getscaling(), m_parent);
    // On rejection `delay` and `scaling` keep the values the caller passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    delay = dialog.edit().delay();
    scaling = dialog.edit().scaling();
    return true;
}

ActionResult ApplicationAccountDialogHost::changeDeposit(TUserBridge &user)
{
    DbSession *db = m_session.database();
    if (!db) {
        tell(QStringLiteral("The database is not connected"));
        return ActionResult::NotSaved;
    }
    BridgeLink *link = m_session.link();
    // Both stay null when there is no link, so the deposit dialog gets a null command pointer; the
    // sender must outlive the commands built on it, and both live until Execute returns.
    std::unique_ptr<BridgeLinkSender> sender;
    std::unique_ptr<BridgeCommands> commands;
    if (link) {
        sender = std::make_unique<BridgeLinkSender>(*link);
        commands = std::make_unique<BridgeCommands>(*sender);
    }
    return TFormDepositeChange::Execute(m_session.rights(), *db, commands.get(),
                                        m_session.sources(), user.PK_SOURCE, user.PK_USER,
                                        m_parent);
}

bool ApplicationAccountDialogHost::startType(const TUserBridge &user, int &startType)
{
    // AB_Copyer equal to 1 gives a caption like "UnBlock 1001"; any other value gives "Block
    // 1001".
    const QString caption = (user.AB_Copyer == 1 ? QStringLiteral("UnBlock ")
                                                 : QStringLiteral("Block ")) +
                            QString::number(user.Login);
    return TFormStartType::Choose(caption, startType, m_parent);
}

QColor ApplicationAccountDialogHost::chooseColor(const QColor &initial)
{
    return QColorDialog::getColor(initial, m_parent);
}

bool ApplicationAccountDialogHost::confirm(const QString &question)
{
    // Only Yes counts; No or closing the box gives false.
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ApplicationAccountDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Information"), message);
}
