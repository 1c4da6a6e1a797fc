#pragma once

#include "foundation/managerpassword.h"
#include "model/managerrights.h"

#include <QString>
#include <QStringList>

#include <functional>

class DbSession;
class SecretStore;

enum class LoginStatus
{
    LoggedIn,
    NoCredentials, // neither name nor password given
    Refused,       // no row with this name and password
    Blocked,       // the matching row has BLOCK_MANAGER not 0
    NotConnected,  // the session is down or the statement failed: nothing was checked
};

// Where the login was asked for: the messages differ.
enum class LoginPlace
{
    StartUp,      // remembered credentials at start
    SettingsPage, // the settings page's login button
};

struct LoginResult
{
    LoginStatus status = LoginStatus::Refused;
    QString message; // for the user; empty when logged in
    LoggedInManager manager;
};

// Reads the USER_MANAGER rows with this name (a bound value) and verifies the password against
// each, in key order; logs in to the first whose password matches. A matching plain-text row is
// rewritten as its hash by key. On success the session learns the manager's key (for "UBM").
LoginResult LoginManager(DbSession &session, const QString &name, const QString &password,
                         LoginPlace place = LoginPlace::StartUp);

// Sets the key "email" of the rights the manager's row holds now (by the manager's key); the
// manager then holds the stored rights, including what others changed since the login. False
// (and manager unchanged) when the write failed or the text is neither empty (no address) nor
// one plain address (IsMailAddress).
bool SaveManagerEmail(DbSession &session, LoggedInManager &manager, const QString &email);

// Names under which the remembered login of one database server is kept: the name in the
// settings store, the password in the secret store (never in the settings).
QString RememberedNameSetting(const QString &serverAddress);
QString RememberedPasswordSecret(const QString &serverAddress);

// Remembers a successful login for this database server: the name in the settings store, the
// password in the secret store. done (optional) learns whether the password was kept; where no
// credential store exists it is not, and the next start asks for it.
void RememberManagerLogin(SecretStore &secrets, const QString &serverAddress, const QString &name,
                          const QString &password, std::function<void(bool)> done = {});
// Removes the password that older installations kept in the settings store, in a reversible
// hidden form, under RememberedPasswordSecret(serverAddress). Called at each successful login;
// nothing reads that value any more.
void ForgetOldHiddenPassword(const QString &serverAddress);
// Reads the remembered login of this server; a password that is not stored reads as empty.
// done may run before this returns (stores that answer at once) or later from the event loop.
void ReadRememberedLogin(SecretStore &secrets, const QString &serverAddress,
                         std::function<void(const QString &name, const QString &password)> done);
