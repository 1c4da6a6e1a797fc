#include "model/manager.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"
#include "model/managerrights.h"

#include <sodium.h>

std::unique_ptr<TZovaruzIdezid> TZovaruzIdezid::CreateEmpty()
{
    return std::make_unique<TZovaruzIdezid>();
}

std::unique_ptr<TZovaruzIdezid> TZovaruzIdezid::CreateSQL(const DbQuery &query)
{
    auto manager = std::make_unique<TZovaruzIdezid>();
    manager->PK_USER_MANAGER = query.fieldInt(QStringLiteral("PK_USER_MANAGER"), -1);
    manager->USER_MANAGER = query.fieldText(QStringLiteral("USER_MANAGER"));
    manager->PASSWORD_MANAGER = query.fieldText(QStringLiteral("PASSWORD_MANAGER"));
    manager->key_block = query.fieldInt(QStringLiteral("BLOCK_MANAGER"), 0);
    ParamTextToList(query.fieldText(QStringLiteral("PERMISSION")), manager->ListPERMISSION);
    manager->key_status = manager->GetStatus();
    return manager;
}

QString TZovaruzIdezid::email() const
{
    return GetParamValue(ListPERMISSION, QStringLiteral("email"));
}

bool TZovaruzIdezid::isMainAdmin() const
{
    return GetParamOnOff(ListPERMISSION, QStringLiteral("ShowAdmin"), false);
}

QString TZovaruzIdezid::accessText() const
{
    return isMainAdmin() ? QStringLiteral("Super Admin") : QStringLiteral("User");
}

QString TZovaruzIdezid::statusText() const
{
    switch (key_status) {
    case 0:
        return QStringLiteral("Connect");
    case 1:
        return QStringLiteral("Disconnect");
    default:
        return QStringLiteral("Undef");
    }
}

QString TZovaruzIdezid::blockActionText() const
{
    return key_block != 0 ? QStringLiteral("UnBlock") : QStringLiteral("Block");
}

bool TZovaruzIdezid::SetPassword(const QString &password)
{
    if (password.isEmpty())
        return false;
    const QString hashed = HashManagerPassword(password);
    if (hashed.isEmpty())
        return false;
    PASSWORD_MANAGER = hashed;
    m_passwordChanged = true;
    return true;
}

bool TZovaruzIdezid::SaveAdmin(DbSession &session)
{
    const QString rights = ParamListToText(ListPERMISSION);
    if (PK_USER_MANAGER < 0) {
        if (PASSWORD_MANAGER.isEmpty())
            return false;
        DbQuery insert(session, QStringLiteral("INSERT INTO USER_MANAGER "
                                               "(USER_MANAGER, PASSWORD_MANAGER, PERMISSION, "
                                               "BLOCK_MANAGER) "
                                               "VALUES (:NAME, :PASSWORD, :PERMISSION, :BLOCK)"));
        insert.bind(QStringLiteral(":NAME"), USER_MANAGER);
        insert.bind(QStringLiteral(":PASSWORD"), PASSWORD_MANAGER);
        insert.bind(QStringLiteral(":PERMISSION"), rights);
        insert.bind(QStringLiteral(":BLOCK"), key_block);
        const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_USER_MANAGER"));
        if (key < 0)
            return false;
        PK_USER_MANAGER = key;
    } else {
        // The password column is written only when it was replaced here, so that a hash written
        // meanwhile by a login (the upgrade of a plain-text row) is not overwritten.
        DbQuery update(session,
                       m_passwordChanged
                           ? QStringLiteral("UPDATE USER_MANAGER SET USER_MANAGER = :NAME, "
                                            "PASSWORD_MANAGER = :PASSWORD, BLOCK_MANAGER = :BLOCK, "
                                            "PERMISSION = :PERMISSION WHERE PK_USER_MANAGER = :PK")
                           : QStringLiteral("UPDATE USER_MANAGER SET USER_MANAGER = :NAME, "
                                            "BLOCK_MANAGER = :BLOCK, PERMISSION = :PERMISSION "
                                            "WHERE PK_USER_MANAGER = :PK"));
        update.bind(QStringLiteral(":NAME"), USER_MANAGER);
        if (m_passwordChanged)
            update.bind(QStringLiteral(":PASSWORD"), PASSWORD_MANAGER);
        update.bind(QStringLiteral(":BLOCK"), key_block);
        update.bind(QStringLiteral(":PERMISSION"), rights);
        update.bind(QStringLiteral(":PK"), PK_USER_MANAGER);
        if (!ExecQuery(update) || update.numRowsAffected() == 0)
            return false;
    }
    m_passwordChanged = false;
    ParamTextToList(rights, ListPERMISSION);
    return true;
}

bool TZovaruzIdezid::ClickBlock(DbSession &session)
{
    const int before = key_block;
    key_block = before != 0 ? 0 : 1;
    if (SaveAdmin(session))
        return true;
    key_block = before;
    return false;
}

std::vector<std::unique_ptr<TZovaruzIdezid>> LoadManagers(DbSession &session, bool *ok)
{
    std::vector<std::unique_ptr<TZovaruzIdezid>> managers;
    DbQuery query(session, QStringLiteral("SELECT * FROM USER_MANAGER ORDER BY PK_USER_MANAGER"));
    const bool opened = OpenQuery(query);
    while (opened && query.next())
        managers.push_back(TZovaruzIdezid::CreateSQL(query));
    if (ok)
        *ok = opened;
    return managers;
}

QString GenerateManagerPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr uint32_t alphabetSize = sizeof(alphabet) - 1;
    constexpr int length = 14;
    if (sodium_init() < 0)
        return QString();
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i)
        password.append(QLatin1Char(alphabet[randombytes_uniform(alphabetSize)]));
    return password;
}

MailMessage RegistrationMail(const TZovaruzIdezid &manager, const QString &password)
{
    MailMessage message;
    message.subject = QStringLiteral("User registration");
    message.recipients = manager.email();
    message.body.append(QStringLiteral("User registration ") + manager.USER_MANAGER);
    message.body.append(QStringLiteral("Password User     ") + password);
    message.body.append(manager.ListPERMISSION);
    return message;
}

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

bool ManagerAdministration::allowed(Result &result) const
{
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
    if (!candidate.SetPassword(password) || !candidate.SaveAdmin(m_session)) {
        result.message = notSavedText();
        return result;
    }
    manager = candidate;
    result.saved = true;
    // What the mail says is taken now: the manager object may be freed before the relay answers.
    const MailMessage message = RegistrationMail(manager, password);
    const QString address = message.recipients;
    result.mailStarted = true;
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
    if (manager.PK_USER_MANAGER >= 0 || manager.USER_MANAGER.isEmpty()) {
        result.message = notSavedText();
        return result;
    }
    return saveWithPassword(manager, GenerateManagerPassword(), std::move(mailDone));
}

ManagerAdministration::Result ManagerAdministration::SaveEdit(TZovaruzIdezid &manager,
                                                              const QString &typedPassword,
                                                              MailDone mailDone)
{
    Result result;
    if (!allowed(result))
        return result;
    if (manager.USER_MANAGER.isEmpty() || manager.PK_USER_MANAGER < 0) {
        result.message = notSavedText();
        return result;
    }
    if (!typedPassword.isEmpty())
        return saveWithPassword(manager, typedPassword, std::move(mailDone));
    result.saved = manager.SaveAdmin(m_session);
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
    result.saved = manager.PK_USER_MANAGER >= 0 && manager.ClickBlock(m_session);
    if (!result.saved)
        result.message = notSavedText();
    return result;
}
