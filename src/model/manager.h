#pragma once

#include "foundation/mail.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DbQuery;
class DbSession;
class ManagerRights;

// One manager, a row of USER_MANAGER. The password is held only in its stored form (an Argon2id
// hash, or plain text in rows of older installations until their next login) and is never shown.
class TZovaruzIdezid final
{
public:
    // A new manager: key -1, empty rights, not blocked.
    static std::unique_ptr<TZovaruzIdezid> CreateEmpty();
    // From the current row of a query on USER_MANAGER; BLOCK_MANAGER missing reads as 0.
    static std::unique_ptr<TZovaruzIdezid> CreateSQL(const DbQuery &query);

    int PK_USER_MANAGER = -1;
    QString USER_MANAGER;
    QString PASSWORD_MANAGER; // stored form only
    QStringList ListPERMISSION;
    int key_block = 0;   // BLOCK_MANAGER: 0 active, 1 blocked
    int key_status = -1; // -1 "Undef", 0 "Connect", 1 "Disconnect"; the console never knows

    int GetStatus() const { return -1; }
    QString email() const;
    bool isMainAdmin() const;

    // Texts of the manager's row in the administration list.
    QString accessText() const;      // "Super Admin" or "User"
    QString statusText() const;      // "Undef", "Connect" or "Disconnect"
    QString blockActionText() const; // "UnBlock" when blocked, otherwise "Block"

    // Replaces the password by the hash of a new one; SaveAdmin then writes it. False (nothing
    // changed) when the password is empty or hashing failed.
    bool SetPassword(const QString &password);
    bool passwordChanged() const { return m_passwordChanged; }

    // Stores the manager, every value bound: a new one (key -1) is inserted and gets its key from
    // the insert; a stored one is updated by key, its password column only after SetPassword.
    // A new manager needs a password. On success ListPERMISSION holds the stored form (quotes
    // became blanks). False when the statement failed or the session is down: nothing was saved.
    bool SaveAdmin(DbSession &session);

    // Toggles key_block and saves; on failure key_block is restored and false returned.
    bool ClickBlock(DbSession &session);

private:
    bool m_passwordChanged = false;
};

// Every manager, in key order. *ok (optional) is false when the read failed; the managers read
// before the failure are returned.
std::vector<std::unique_ptr<TZovaruzIdezid>> LoadManagers(DbSession &session, bool *ok = nullptr);

// A new random password: 14 characters from letters and digits that cannot be mistaken for one
// another (no 0/O, 1/l/I), from the system's secure random source. Empty when that failed.
QString GenerateManagerPassword();

// The registration mail: subject "User registration" to the manager's e-mail; lines
// "User registration " + name, "Password User     " + password, then every rights line.
MailMessage RegistrationMail(const TZovaruzIdezid &manager, const QString &password);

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

private:
    bool allowed(Result &result) const;
    Result saveWithPassword(TZovaruzIdezid &manager, const QString &password, MailDone mailDone);

    DbSession &m_session;
    const ManagerRights &m_actor;
    MailSendFunction m_send;
};
