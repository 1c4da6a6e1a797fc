#pragma once

#include "foundation/mail.h"

#include <QObject>
#include <QString>

#include <functional>

class DbSession;
class ManagerRights;
class TZovaruzIdezid;

// The actions of the administration list, for a main administrator only (checked here, not only
// where the buttons are). Writes run at once on the session; the registration mail goes out on a
// worker thread and its result comes back through mailDone on this object's thread.
class ManagerAdministration final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManagerAdministration)

public:
    // Result of a mail: whether it was sent and the text to show ("Send  mail" or
    // "Error Send  mail " + address).
    using MailDone = std::function<void(bool sent, const QString &text)>;
    // How a message is sent; the default is SendMailMessageAsync with the configuration given.
    using MailSendFunction = std::function<void(const MailMessage &message, QObject *context,
                                                std::function<void(bool sent)> done)>;

    struct Result
    {
        bool saved = false;
        bool mailStarted = false; // mailDone will be called once
        QString message;          // for the user when nothing was saved or no mail was started
    };

    // session and actor (the logged-in manager's rights) must outlive this object.
    ManagerAdministration(DbSession &session, const ManagerRights &actor, const MailConfig &mail,
                          QObject *parent = nullptr);
    ~ManagerAdministration() override;

    void setMailSender(MailSendFunction send) { m_send = std::move(send); }

    // NewUser and SaveEdit refuse, writing nothing, a name that is blank, holds "=" or a control
    // character, or equals another manager's ignoring letter case; message says why.
    // "New user" confirmed in the editor: a fresh password is generated, its hash stored with
    // the manager (insert), and the password mailed to the manager's address.
    Result NewUser(TZovaruzIdezid &manager, MailDone mailDone);
    // "Edit" confirmed: the manager is stored; a password typed in the editor replaces the
    // stored one and is mailed, an empty field keeps the stored hash and mails nothing.
    Result SaveEdit(TZovaruzIdezid &manager, const QString &typedPassword, MailDone mailDone);
    // "Reset password": a fresh password replaces the stored one and is mailed. A manager
    // without an address is left unchanged (nobody could learn the new password).
    Result ResetPassword(TZovaruzIdezid &manager, MailDone mailDone);
    // "Block" / "UnBlock".
    Result ToggleBlock(TZovaruzIdezid &manager);

    static QString notAllowedText();
    static QString notSavedText();
    // Refusals of a name (see TZovaruzIdezid::IsValidName and CheckManagerName).
    static QString invalidNameText();
    static QString nameTakenText();

private:
    bool allowed(Result &result) const;
    bool nameAccepted(const TZovaruzIdezid &manager, Result &result) const;
    Result saveWithPassword(TZovaruzIdezid &manager, const QString &password, MailDone mailDone);

    DbSession &m_session;
    const ManagerRights &m_actor;
    MailSendFunction m_send;
};
