/*
 * Carries out a main administrator's changes to manager records. Each public action first checks
 * the actor's rights through allowed, then the record's stored state and, for inserts and edits,
 * its name; only then does it write through the session. Actions that set a password go through
 * saveWithPassword, which writes a copy, adopts it only on success and hands the registration mail
 * to m_send. The returned Result tells at once what was saved and whether a mail was started,
 * while the mail's outcome arrives later through mailDone. A refusal before a write puts a text
 * for the user in Result::message.
 */
#include "session/manageradministration.h"

#include "database/managerstore.h"
#include "model/manager.h"
#include "model/managerrights.h"

ManagerAdministration::ManagerAdministration(DbSession &session, const ManagerRights &actor,
                                             const MailConfig &mail, QObject *parent)
    : QObject(parent), m_session(session), m_actor(actor),
      m_send([mail](const MailMessage &message, QObject *context, std::function<void(bool)> done) {
          SendMailMessageAsync(mail, message, context, std::move(done));
      })
{
}

ManagerAdministration::~ManagerAdministration() = default;

QString ManagerAdministration::notAllowedText()
{
    return QStringLiteral("Only a main administrator can change managers");
}

QString ManagerAdministration::notSavedText()
{
    return QStringLiteral("The manager was not saved");
}

QString ManagerAdministration::invalidNameText()
{
    return QStringLiteral(
        "A manager name must not be blank or contain \"=\" or control characters");
}

QString ManagerAdministration::nameTakenText()
{
    return QStringLiteral("Another manager has this name (letter case is not told apart)");
}

bool ManagerAdministration::nameAccepted(const TZovaruzIdezid &manager, Result &result) const
{
    // Unknown, and any value the switch does not name, falls through to the generic not-saved
    // text, so a false answer always comes with a message.
    switch (CheckManagerName(m_session, manager)) {
    case ManagerNameCheck::Accepted:
        return true;
    case ManagerNameCheck::Invalid:
        result.message = invalidNameText();
        return false;
    case ManagerNameCheck::Taken:
        result.message = nameTakenText();
        return false;
    case ManagerNameCheck::Unknown:
        break;
    }
    result.message = notSavedText();
    return false;
}

bool ManagerAdministration::allowed(Result &result) const
{
    // Both conditions must hold. m_actor is a reference read at each call, so a change in the
    // actor's rights applies from the next action.
    if (m_actor.isLoggedIn() && m_actor.isMainAdmin())
        return true;
    result.message = notAllowedText();
    return false;
}

ManagerAdministration::Result ManagerAdministration::saveWithPassword(TZovaruzIdezid &manager,
                                                                      const QString &password,
                                                                      MailDone mailDone)
{
    Result result;
    // Saved on a copy, so that a failure leaves the manager exactly as it was.
    TZovaruzIdezid candidate = manager;
    // SetPassword runs first, and the || short-circuits, so a password it rejects never reaches
    // SaveAdmin.
    if (!candidate.SetPassword(password) || !SaveAdmin(m_session, candidate)) {
        result.message = notSavedText();
        return result;
    }
    // The caller's record takes the new state only after the write succeeded, so on failure it
    // matches what it was before.
    manager = candidate;
    result.saved = true;
    // What the mail says is taken now: the manager object may be freed before the relay answers.
    const MailMessage message = RegistrationMail(manager, password);
    const QString address = message.recipients;
    // This Result cannot change after it is returned, and m_send may answer later, so mailStarted
    // is set now and the outcome goes only to mailDone.
    result.mailStarted = true;
    // The callback owns its copies of the address and of mailDone, so it does not depend on this
    // function's locals; an empty mailDone just drops the outcome.
    m_send(message, this, [address, mailDone = std::move(mailDone)](bool sent) {
        if (mailDone)
            mailDone(sent, MailResultText(sent, address));
    });
    return result;
}

ManagerAdministration::Result ManagerAdministration::NewUser(TZovaruzIdezid &manager,
                                                             MailDone mailDone)
{
    Result result;
    if (!allowed(result))
        return result;
    // A non-negative key marks a stored record, which NewUser refuses. The rights check comes
    // first, so someone without the right gets the not-allowed text whatever the record holds.
    if (manager.PK_USER_MANAGER >= 0) {
        result.message = notSavedText();
        return result;
    }
    if (!nameAccepted(manager, result))
        return result;
    return saveWithPassword(manager, GenerateManagerPassword(), std::move(mailDone));
}

ManagerAdministration::Result ManagerAdministration::SaveEdit(TZovaruzIdezid &manager,
                                                              const QString &typedPassword,
                                                              MailDone mailDone)
{
    Result result;
    if (!allowed(result))
        return result;
    // An edit needs a stored record; a record with a negative key has to go through NewUser.
    if (manager.PK_USER_MANAGER < 0) {
        result.message = notSavedText();
        return result;
    }
    if (!nameAccepted(manager, result))
        return result;
    // A typed password takes the same path as a generated one. With an empty field the record is
    // saved directly, mailStarted stays false and mailDone is never called.
    if (!typedPassword.isEmpty())
        return saveWithPassword(manager, typedPassword, std::move(mailDone));
    result.saved = SaveAdmin(m_session, manager);
    if (!result.saved)
        result.message = notSavedText();
    return result;
}

ManagerAdministration::Result ManagerAdministration::ResetPassword(TZovaruzIdezid &manager,
                                                                   MailDone mailDone)
{
    Result result;
    if (!allowed(result))
        return result;
    if (manager.PK_USER_MANAGER < 0) {
        result.message = notSavedText();
        return result;
    }
    // Checked before a password is generated. An address of only spaces counts as empty, and then
    // nothing is stored and the message is the mail failure text for that address.
    if (manager.email().trimmed().isEmpty()) {
        result.message = MailResultText(false, manager.email());
        return result;
    }
    return saveWithPassword(manager, GenerateManagerPassword(), std::move(mailDone));
}

ManagerAdministration::Result ManagerAdministration::ToggleBlock(TZovaruzIdezid &manager)
{
    Result result;
    if (!allowed(result))
        return result;
    // The && keeps ClickBlock from running for a record whose key is negative; both failures give
    // the same not-saved message.
    result.saved = manager.PK_USER_MANAGER >= 0 && ClickBlock(m_session, manager);
    if (!result.saved)
        result.message = notSavedText();
    return result;
}
