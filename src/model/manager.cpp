/*
 * Builds TZovaruzIdezid manager records, either empty or from row values, and derives the texts of
 * the administration list from the rights list and status fields. It also replaces passwords by
 * their hashed form, creates new random passwords and builds the registration mail that carries
 * one. fromRow parses the PERMISSION text into ListPERMISSION and keeps a copy in
 * StoredPERMISSION.
 */
#include "model/manager.h"

#include "foundation/managerpassword.h"
#include "foundation/paramlist.h"

#include <sodium.h>

std::unique_ptr<TZovaruzIdezid> TZovaruzIdezid::CreateEmpty()
{
    return std::make_unique<TZovaruzIdezid>();
}

std::unique_ptr<TZovaruzIdezid> TZovaruzIdezid::fromRow(int pk, const QString &name,
                                                        const QString &password, int block,
                                                        const QString &permission)
{
    auto manager = std::make_unique<TZovaruzIdezid>();
    manager->PK_USER_MANAGER = pk;
    manager->USER_MANAGER = name;
    manager->PASSWORD_MANAGER = password;
    manager->key_block = block;
    ParamTextToList(permission, manager->ListPERMISSION);
    manager->StoredPERMISSION = manager->ListPERMISSION;
    // GetStatus returns -1, so a freshly read manager shows "Undef".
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
    // The hash is checked before anything changes, so a failed hash leaves both the stored
    // password and the changed flag as they were.
    const QString hashed = HashManagerPassword(password);
    if (hashed.isEmpty())
        return false;
    PASSWORD_MANAGER = hashed;
    m_passwordChanged = true;
    return true;
}

QString GenerateManagerPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // The size excludes the literal's terminating null.
    constexpr uint32_t alphabetSize = sizeof(alphabet) - 1;
    constexpr int length = 14;
    // randombytes_uniform needs libsodium initialised; sodium_init returns a negative value only
    // on failure and may be called again.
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

bool TZovaruzIdezid::IsValidName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        // Ordinary spaces inside a name stay allowed; a name of spaces only already failed the
        // trimmed test above.
        if (c == u'=' || category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}
