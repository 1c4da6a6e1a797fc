/*
 * Logs a manager in against USER_MANAGER, saves the manager's e-mail, and keeps the remembered
 * login of each database server. LoginManager checks the inputs first, then reads every row with
 * the name, closes the query and walks the rows for the first password match. messageFor turns the
 * status into the text for the place that asked. The three remembered-login functions build their
 * store names only through RememberedNameSetting and RememberedPasswordSecret, so writing, reading
 * and forgetting address the same entries.
 */
#include "database/managerlogin.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/paramtextstore.h"
#include "foundation/mail.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"

#include <QByteArray>

namespace {

// Only NoCredentials and Refused depend on the place. From the settings page both give the same
// text, so an empty field and a wrong password read alike.
QString messageFor(LoginStatus status, LoginPlace place)
{
    switch (status) {
    case LoginStatus::LoggedIn:
        return QString();
    case LoginStatus::NoCredentials:
        return place == LoginPlace::StartUp ? QStringLiteral("Enter your username and password")
                                            : QStringLiteral("Invalid password or username");
    case LoginStatus::Refused:
        return place == LoginPlace::StartUp ? QStringLiteral("Username or password incorrect")
                                            : QStringLiteral("Invalid password or username");
    case LoginStatus::Blocked:
        return QStringLiteral("User  blocked Super Admin");
    case LoginStatus::NotConnected:
        return QStringLiteral("Error connecting to server");
    }
    return QString();
}

LoginResult result(LoginStatus status, LoginPlace place)
{
    LoginResult r;
    r.status = status;
    r.message = messageFor(status, place);
    return r;
}

// Values copied out of one USER_MANAGER row, so that the reading query is closed before the loop,
// which may run an UPDATE on the same session.
struct ManagerRow
{
    // Stays -1 when PK_USER_MANAGER is not a number; the loop skips such rows.
    int key = -1;
    QString password;
    QString permission;
    int block = 0;
};

} // namespace

LoginResult LoginManager(DbSession &session, const QString &name, const QString &password,
                         LoginPlace place)
{
    // Both fields empty gives NoCredentials, and one empty gives Refused; neither touches the
    // database.
    if (name.isEmpty() && password.isEmpty())
        return result(LoginStatus::NoCredentials, place);
    if (name.isEmpty() || password.isEmpty())
        return result(LoginStatus::Refused, place);
    if (!session.isConnected())
        return result(LoginStatus::NotConnected, place);

    DbQuery query(session, QStringLiteral("SELECT * FROM USER_MANAGER WHERE USER_MANAGER = :NAME "
                                          "ORDER BY PK_USER_MANAGER"));
    query.bind(QStringLiteral(":NAME"), name);
    // A failed SELECT is reported as NotConnected, not Refused, since no password was checked.
    if (!OpenQuery(query))
        return result(LoginStatus::NotConnected, place);
    QList<ManagerRow> rows;
    while (query.next()) {
        ManagerRow row;
        row.key = query.fieldInt(QStringLiteral("PK_USER_MANAGER"), -1);
        row.password = query.fieldText(QStringLiteral("PASSWORD_MANAGER"));
        row.permission = query.fieldText(QStringLiteral("PERMISSION"));
        row.block = query.fieldInt(QStringLiteral("BLOCK_MANAGER"), 0);
        rows.append(row);
    }
    query.close();

    // Rows come in key order and several may share the name. The first password match decides: if
    // that row is blocked, the login ends as Blocked even when a later row would match too.
    for (const ManagerRow &row : rows) {
        if (row.key < 0 || !VerifyManagerPassword(row.password, password))
            continue;
        if (row.block != 0)
            return result(LoginStatus::Blocked, place);
        // A plain-text password that matched is replaced by its hash. An empty hash skips the
        // write.
        if (!IsManagerPasswordHash(row.password)) {
            // Failing to upgrade does not refuse the login; the next login tries again.
            const QString hashed = HashManagerPassword(password);
            if (!hashed.isEmpty()) {
                DbQuery upgrade(session,
                                QStringLiteral("UPDATE USER_MANAGER SET PASSWORD_MANAGER = :HASH "
                                               "WHERE PK_USER_MANAGER = :PK"));
                upgrade.bind(QStringLiteral(":HASH"), hashed);
                upgrade.bind(QStringLiteral(":PK"), row.key);
                ExecQuery(upgrade);
            }
        }
        LoginResult r = result(LoginStatus::LoggedIn, place);
        r.manager.Main_PK_MANAGER = row.key;
        r.manager.Manager_name = name;
        // ShowAdmin counts as off when the key is absent.
        ParamTextToList(row.permission, r.manager.ListParamManager);
        r.manager.KeyMainAdmin =
            GetParamOnOff(r.manager.ListParamManager, QStringLiteral("ShowAdmin"), false);
        r.manager.EMail_text = GetParamValue(r.manager.ListParamManager, QStringLiteral("email"));
        // The session keeps the key only on success; refused or blocked attempts leave it as it
        // was.
        session.setMainPkManager(row.key);
        return r;
    }
    return result(LoginStatus::Refused, place);
}

bool SaveManagerEmail(DbSession &session, LoggedInManager &manager, const QString &email)
{
    // A negative key means no logged-in manager row to write to.
    if (manager.Main_PK_MANAGER < 0)
        return false;
    // One plain address or none: a pasted text with a line break or a second address would
    // become more than the one key.
    if (!email.isEmpty() && !IsMailAddress(email))
        return false;
    // Only the e-mail line is written; the rights beside it stay as an administrator last stored
    // them, even when this console still holds older ones.
    static const ParamColumn permission{QLatin1String("USER_MANAGER"), QLatin1String("PERMISSION"),
                                        QLatin1String("PK_USER_MANAGER")};
    QStringList rights;
    if (!MergeParamText(
            session, permission, manager.Main_PK_MANAGER,
            [&](QStringList &params) { SetParamValue(params, QStringLiteral("email"), email); },
            &rights))
        return false;
    manager.ListParamManager = rights;
    // Read back from the stored rights rather than taken from the argument, so the console shows
    // what the row now holds.
    manager.EMail_text = GetParamValue(rights, QStringLiteral("email"));
    return true;
}

QString RememberedNameSetting(const QString &serverAddress)
{
    // Prefix plus server address, so each database server has its own entry.
    return QLatin1String(SettingName::ManagerName) + serverAddress;
}

QString RememberedPasswordSecret(const QString &serverAddress)
{
    return QLatin1String(SettingName::ManagerPasssowrd) + serverAddress;
}

void RememberManagerLogin(SecretStore &secrets, const QString &serverAddress, const QString &name,
                          const QString &password, std::function<void(bool)> done)
{
    WriteSetting(RememberedNameSetting(serverAddress), name);
    // done is wrapped so that an empty std::function is never called.
    secrets.writeSecret(RememberedPasswordSecret(serverAddress), password,
                        [done = std::move(done)](bool ok) {
                            if (done)
                                done(ok);
                        });
}

void ForgetOldHiddenPassword(const QString &serverAddress)
{
    const QString name = RememberedPasswordSecret(serverAddress);
    // Removed only when present, so repeated logins do nothing further.
    if (SettingExists(name))
        RemoveSetting(name);
}

void ReadRememberedLogin(SecretStore &secrets, const QString &serverAddress,
                         std::function<void(const QString &, const QString &)> done)
{
    // The name is read at once and captured by value, because the secret store may answer later
    // from the event loop.
    const QString name = ReadSetting(RememberedNameSetting(serverAddress));
    secrets.readSecret(RememberedPasswordSecret(serverAddress),
                       [name, done = std::move(done)](std::optional<QString> password) {
                           // A secret that is not there gives an empty password.
                           done(name, password.value_or(QString()));
                       });
}
