/*
 * Gives the console's account windows one host to open their dialogs through. Special settings
 * opens TFormSpecialSettings, built from the session's rights, database and sources, on the parent
 * widget. Colour choice and yes/no questions use Qt's standard dialogs. Account trades, account
 * editing, new accounts, copy settings and start type only show a notice and return false, leaving
 * their out-parameters untouched.
 */
#include "app/accountdialoghost.h"

#include "dialogs/specialsettings.h"
#include "session/consolesession.h"

#include <QColorDialog>
#include <QMessageBox>

ApplicationAccountDialogHost::ApplicationAccountDialogHost(ConsoleSession &session, QWidget *parent)
    : m_session(session), m_parent(parent)
{
}

bool ApplicationAccountDialogHost::notAvailable(const QString &what)
{
    // The window's name is joined to a fixed notice and shown in an information box. The result is
    // false, the same value a declined dialog gives.
    tell(what + QStringLiteral(": not available yet"));
    return false;
}

bool ApplicationAccountDialogHost::specialSettings()
{
    TFormSpecialSettings dialog(m_session.rights(), m_session.database(), m_session.sources(),
                                m_parent);
    // True only on Accepted, so closing or cancelling the dialog reads as false.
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

bool ApplicationAccountDialogHost::copySettings(const TUserBridge &, int &, double &)
{
    return notAvailable(QStringLiteral("The copy settings"));
}

bool ApplicationAccountDialogHost::startType(const TUserBridge &, int &)
{
    return notAvailable(QStringLiteral("The start type choice"));
}

QColor ApplicationAccountDialogHost::chooseColor(const QColor &initial)
{
    // An invalid QColor comes back when the user cancels.
    return QColorDialog::getColor(initial, m_parent);
}

bool ApplicationAccountDialogHost::confirm(const QString &question)
{
    // Any answer but Yes counts as a refusal, including closing the box.
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ApplicationAccountDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Information"), message);
}
