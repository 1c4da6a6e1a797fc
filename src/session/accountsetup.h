#pragma once

#include "session/actionresult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TSource;
class TUserBridge;

// What the "Setup user" page of the account window stores for an account of the bridge's own
// FIX front end (a QOR_FIX source).
struct AccountSetup
{
    QString login;    // name_user
    QString password; // "password"; empty removes the key
    QString senderCompId;
    QString targetCompId;
    // "manager_view_" + name, "on" or "off", for every manager the page lists; empty when the
    // list is not shown (a manager who is not a main administrator).
    QList<std::pair<QString, bool>> managerViews;
    // "Internal control": "Comission", the leverage and the currency.
    bool internalControl = false;
    QString commission;
    int leverage = 100;
    QString currency = QStringLiteral("USD");
    // "MT4 control": the controlling source chosen (-1 none) and the login of the control entry
    // chosen there (-1 none, which removes "Control_login").
    bool mt4Control = false;
    int controlSource = -1;
    int controlLogin = -1;
};

// "Save" is offered: login, password, SenderCompID and TargetCompID are not blank.
bool AccountSetupComplete(const AccountSetup &setup);
// The number after "1:" of a leverage entry; 1 when it is not a number above 0.
int LeverageFromText(const QString &text);

// The account of `source` other than `self` (compared by address: a new account is in no list
// yet) that already has this SenderCompID and TargetCompID, blanks around them ignored and
// letter case ignored: the bridge must never find two accounts answering one FIX session. Every
// account of the source counts, stored or not. None when the pair is free or either is blank.
const TUserBridge *RepeatedCompIds(const TSource &source, const TUserBridge *self,
                                   const QString &senderCompId, const QString &targetCompId);

// Why the page may not be stored as it stands, as the manager is told it; empty when it may.
// Refused: a field that is not complete; a quote or a control character in the login, the
// password or an identifier (the stored parameter form turns quotes into blanks, and other
// programs read that form); a repeated SenderCompID/TargetCompID pair ("options are repeated");
// a control entry already linked to another account.
QString AccountSetupProblem(const TSource &source, const TUserBridge &user,
                            const AccountSetup &setup);

// The account's parameter list with the page's keys set on `params` (the list as the window read
// it); keys the page does not edit are left as they are.
QStringList AccountSetupParams(const QStringList &params, const AccountSetup &setup);

namespace AccountActions {

// "Save" of the page on `user`, an account of `source` (the bridge's own FIX front end). For a
// stored account only the keys the page changed against `loadedParams` (the list as the window
// read it) are merged into the list the row holds now, so keys another console set meanwhile
// (a delay, a scaling) stay; name, leverage and currency are written with them. A new account
// (key -1, not listed) is inserted and, only when the insert succeeded, appended to `source`
// (`created` hands it over, and keeps it when not saved). Then the control link: the account
// linked until now lets go when another one (or none) was chosen, and the chosen one is linked
// both ways, so it no longer reads "Free". The update notice goes after the write.
//
// Needs EditAccount and the sight of the account. NotSaved, with nothing changed in memory, when
// AccountSetupProblem answers something or the write failed.
ActionResult SaveAccountSetup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                              TSource &source, TUserBridge &user,
                              const QStringList &loadedParams, const AccountSetup &setup,
                              std::unique_ptr<TUserBridge> *created = nullptr);

// "Clr link": "Control_login" and "Control_source" removed from the stored list (merged into the
// row as it stands), then the link between the account and its controlling account cleared on
// both sides. Needs EditAccount and the sight of the account. NotSaved, with the links kept,
// when the write failed; Saved without a write for an account not stored yet (only the links
// in memory go).
ActionResult ClearControlLink(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                              TUserBridge &user);

} // namespace AccountActions
