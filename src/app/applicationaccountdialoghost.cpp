#include "app/applicationaccountdialoghost.h"

#include "views/accounts/copysettings.h"
#include "views/accounts/depositchange.h"
#include "views/accounts/specialsettings.h"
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

bool ApplicationAccountDialogHost::notAvailable(const QString &what)
{
    tell(what + QStringLiteral(": not available yet"));
    return false;
}

bool ApplicationAccountDialogHost::specialSettings()
{
    TFormSpecialSettings dialog(m_session.rights(), m_session.database(), m_session.sources(),
                                m_parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ApplicationAccountDialogHost::accountTrades(TUserBridge &)
{
    return notAvailable(QStringLiteral("The account trades window"));
}

bool ApplicationAccountDialogHost::editAccount(TUserBridge &)
{
    return notAvailable(QStringLiteral("The account window"));
}

bool ApplicationAccountDialogHost::newAccount(TSource &)
{
    return notAvailable(QStringLiteral("The account window"));
}

bool ApplicationAccountDialogHost::copySettings(const TUserBridge &user, int &delay,
                                                double &scaling)
{
    TFormEditDelayUser dialog(user.GetDelayB(), user.Getscaling(), m_parent);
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

bool ApplicationAccountDialogHost::startType(const TUserBridge &, int &)
{
    return notAvailable(QStringLiteral("The start type choice"));
}

QColor ApplicationAccountDialogHost::chooseColor(const QColor &initial)
{
    return QColorDialog::getColor(initial, m_parent);
}

bool ApplicationAccountDialogHost::confirm(const QString &question)
{
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ApplicationAccountDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Information"), message);
}
