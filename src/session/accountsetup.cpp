/*
 * Checks and stores the account setup page of a QOR_FIX source's account, and keeps the two-way
 * control link between an account and an account of its controlling source. AccountSetupProblem
 * gates every save: the four fields are filled, no field holds a quote or control character, the
 * SenderCompID/TargetCompID pair is free, and the chosen control account is not linked elsewhere.
 * SaveAccountSetup builds the list with AccountSetupParams, puts the page's values into memory,
 * writes them through ::SaveInfo and restores them when the write fails. Only after a successful
 * write does it add a new account to its source, relink the control account and send code 24;
 * ClearControlLink removes the control keys and both sides of the link.
 */
#include "session/accountsetup.h"

#include "database/userstore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"

namespace {

const QString Password = QStringLiteral("password");
const QString Sender = QStringLiteral("SenderCompID");
const QString Target = QStringLiteral("TargetCompID");
const QString ControlLogin = QStringLiteral("Control_login");
const QString ControlSource = QStringLiteral("Control_source");
// A prefix only: the manager's name is appended to it to form that manager's visibility key.
const QString ManagerView = QStringLiteral("manager_view_");

bool hasQuote(const QString &text)
{
    return text.contains(u'\'') || text.contains(u'"');
}

// The account of `source`'s controlling source that the page chose, none when none was chosen
// or it is not there.
TUserBridge *chosenControl(const TSource &source, const AccountSetup &setup)
{
    // Every condition must hold: MT4 control ticked, a source and a login both chosen, and
    // `source` in a list; otherwise none is answered before any lookup.
    if (!setup.mt4Control || setup.controlSource < 0 || setup.controlLogin < 0 || !source.List())
        return nullptr;
    const TSource *control = source.List()->GetSourcePK(setup.controlSource);
    // A chosen source that getControlMarga does not accept for `source` gives none, even when the
    // source exists.
    if (!control || !source.getControlMarga(*control))
        return nullptr;
    return control->GetUserLogin(setup.controlLogin);
}

// Sets both sides of the link; with no control only `user`'s side is cleared. The account linked
// before is not released here, which is why the save calls unlink first when the choice changed.
void linkBothWays(TUserBridge &user, TUserBridge *control)
{
    user.SetUserBridgeQOR(control);
    if (control)
        control->SetUserBridgeQOR(&user);
}

// Drops the link between `user` and the account it names as controlling, on both sides.
void unlink(TUserBridge &user)
{
    TUserBridge *control = user.UserBridgeQOR();
    user.SetUserBridgeQOR(nullptr);
    // The other side is cleared only while it still points at `user`, so an account that was
    // linked to another one since then keeps that link.
    if (control && control->UserBridgeQOR() == &user)
        control->SetUserBridgeQOR(nullptr);
}

bool sendNotice(BridgeCommands *bridge, const TUserBridge &user)
{
    // Without a link this is false, which savedAndSent turns into SavedNotAnnounced.
    return bridge && bridge->SendUpdateUser(user, 24);
}

} // namespace

bool AccountSetupComplete(const AccountSetup &setup)
{
    // Each of the four must hold more than blanks; the commission and the control fields are not
    // required.
    for (const QString *field :
         {&setup.login, &setup.password, &setup.senderCompId, &setup.targetCompId}) {
        if (field->trimmed().isEmpty())
            return false;
    }
    return true;
}

int LeverageFromText(const QString &text)
{
    // Without a colon indexOf gives -1, so mid(0) reads the whole text: "1:200" and "200" both
    // give 200, while "1:x" or "1:0" give 1.
    const qsizetype colon = text.indexOf(u':');
    bool isNumber = false;
    const int leverage = text.mid(colon + 1).trimmed().toInt(&isNumber);
    return isNumber && leverage > 0 ? leverage : 1;
}

const TUserBridge *RepeatedCompIds(const TSource &source, const TUserBridge *self,
                                   const QString &senderCompId, const QString &targetCompId)
{
    const QString sender = senderCompId.trimmed();
    const QString target = targetCompId.trimmed();
    if (sender.isEmpty() || target.isEmpty())
        return nullptr;
    // Every account of the source counts, stored or not; `self` is skipped by address and the
    // first match is returned.
    for (const auto &other : source.ListUser()) {
        if (other.get() == self)
            continue;
        // Both sides are trimmed and compared ignoring case, so " ABC" and "abc" count as the same
        // identifier.
        if (GetParamValue(other->Listparam, Sender).trimmed().compare(sender, Qt::CaseInsensitive) ==
                0 &&
            GetParamValue(other->Listparam, Target).trimmed().compare(target, Qt::CaseInsensitive) ==
                0)
            return other.get();
    }
    return nullptr;
}

QString AccountSetupProblem(const TSource &source, const TUserBridge &user,
                            const AccountSetup &setup)
{
    // The checks run in order and answer only the first problem, so a blank field hides a quote in
    // another field.
    if (!AccountSetupComplete(setup))
        return QStringLiteral("Login, password, SenderCompID and TargetCompID are needed");
    // The commission is checked whatever internalControl says, although it is stored only with
    // internal control.
    const std::pair<const QString *, const char *> fields[] = {
        {&setup.login, "The login"},
        {&setup.password, "The password"},
        {&setup.senderCompId, "SenderCompID"},
        {&setup.targetCompId, "TargetCompID"},
        {&setup.commission, "Comission"}};
    for (const auto &[text, name] : fields) {
        if (hasQuote(*text) || HasParamControl(*text))
            return QLatin1String(name) +
                   QStringLiteral(" may not hold a quote or a control character");
    }
    if (RepeatedCompIds(source, &user, setup.senderCompId, setup.targetCompId))
        return QStringLiteral("options are repeated");
    // The control account is checked only when a login was chosen; MT4 control with login -1,
    // which removes the link, passes.
    if (setup.mt4Control && setup.controlLogin >= 0) {
        const TUserBridge *control = chosenControl(source, setup);
        if (!control)
            return QStringLiteral("Control user not found");
        const TUserBridge *linked = control->UserBridgeQOR();
        // A control account linked back to `user` itself passes, so saving an already linked
        // account again is allowed.
        if (linked && linked != &user)
            return QStringLiteral("Account %1 is already linked to account %2")
                .arg(control->Login)
                .arg(linked->Login);
    }
    return {};
}

QStringList AccountSetupParams(const QStringList &params, const AccountSetup &setup)
{
    // Works on a copy; keys the page does not touch keep their values from `params`.
    QStringList list = params;
    SetParamValue(list, Sender, setup.senderCompId.trimmed());
    SetParamValue(list, Target, setup.targetCompId.trimmed());
    SetParamValue(list, Password, setup.password);
    for (const auto &[name, on] : setup.managerViews)
        SetParamOnOff(list, ManagerView + name, on);
    if (setup.internalControl)
        SetParamValue(list, QStringLiteral("Comission"), setup.commission.trimmed());
    if (setup.mt4Control) {
        // With no login chosen, Control_login is set empty; Control_source is written only for a
        // chosen source, so an earlier value stays otherwise.
        SetParamValue(list, ControlLogin,
                      setup.controlLogin >= 0 ? QString::number(setup.controlLogin) : QString());
        if (setup.controlSource >= 0)
            SetParamInt(list, ControlSource, setup.controlSource);
    }
    return list;
}

namespace AccountActions {

ActionResult SaveAccountSetup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                              TSource &source, TUserBridge &user,
                              const QStringList &loadedParams, const AccountSetup &setup,
                              std::unique_ptr<TUserBridge> *created)
{
    // New means no key (-1) and a ListSeq of 0. A new account has no viewers yet, so only the edit
    // right is checked for it.
    const bool isNew = user.PK_USER == -1 && user.ListSeq == 0;
    if (isNew) {
        if (auto refused = ActionRights::Refusal(rights, EditRight::Account))
            return *refused;
    } else if (auto refused = ActionRights::Refusal(rights, EditRight::Account, &user)) {
        return *refused;
    }
    // Who sees an account is the main administrators' choice.
    if (!setup.managerViews.isEmpty() && !rights.isMainAdmin())
        return ActionResult::Refused;
    // A source without GetMainQOR, a stored account of another source, or any answer from
    // AccountSetupProblem stops here, before memory is touched.
    if (!source.GetMainQOR() || (!isNew && user.Parent != &source) ||
        !AccountSetupProblem(source, user, setup).isEmpty())
        return ActionResult::NotSaved;

    // A copy: the caller may hand the account's own list, which changes below.
    const QStringList loaded = loadedParams;
    // Memory takes the page's values for the write and gets them back when it fails.
    const QString nameBefore = user.name_user;
    const int leverageBefore = user.leverage;
    const QString currencyBefore = user.Valuta;
    const QStringList paramsBefore = user.Listparam;
    const int pkSourceBefore = user.PK_SOURCE;
    user.name_user = setup.login.trimmed();
    // Leverage and currency change only with internal control; otherwise the values already held
    // are written unchanged.
    if (setup.internalControl) {
        user.leverage = setup.leverage;
        user.Valuta = setup.currency;
    }
    user.Listparam = AccountSetupParams(loaded, setup);
    // Whoever makes an account keeps the sight of it.
    if (isNew && !rights.isMainAdmin())
        SetParamOnOff(user.Listparam, ManagerView + rights.managerName(), true);
    // The account is tied to `source` before the write, so an insert stores the source key with
    // it.
    user.PK_SOURCE = source.PK_SOURCE;
    // A new account goes with no loaded list; a stored one passes `loaded`, so ::SaveInfo can
    // compare the page's keys against the list as it was read.
    if (!::SaveInfo(db, user, isNew ? QStringList() : loaded)) {
        user.name_user = nameBefore;
        user.leverage = leverageBefore;
        user.Valuta = currencyBefore;
        user.Listparam = paramsBefore;
        user.PK_SOURCE = pkSourceBefore;
        return ActionResult::NotSaved;
    }
    // The created account passes to the source only after the insert succeeded; on a failed write
    // `created` still holds it.
    if (isNew && created && *created)
        source.AddUser(std::move(*created));

    if (setup.mt4Control) {
        // The account linked until now lets go when another one (or none) was chosen; the
        // chosen one no longer reads "Free", so no second account can take it.
        TUserBridge *control = chosenControl(source, setup);
        // The old link is dropped only when it differs from the chosen account; saving again with
        // the same control account leaves the link alone.
        if (user.UserBridgeQOR() != control)
            unlink(user);
        if (control)
            linkBothWays(user, control);
    }
    markChanged(&user);
    return savedAndSent(sendNotice(bridge, user));
}

ActionResult ClearControlLink(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                              TUserBridge &user)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Account, &user))
        return *refused;
    // An account with no row gets the keys removed in memory and its link cleared, with no write
    // and no notice.
    if (user.PK_USER == -1) {
        SetParamValue(user.Listparam, ControlLogin, QString());
        SetParamValue(user.Listparam, ControlSource, QString());
        unlink(user);
        return ActionResult::Saved;
    }
    // Both keys go in one write; when it fails, memory and the links stay as they were.
    if (!::SetParamValues(db, user, {{ControlLogin, QString()}, {ControlSource, QString()}}))
        return ActionResult::NotSaved;
    unlink(user);
    markChanged(&user);
    return savedAndSent(sendNotice(bridge, user));
}

} // namespace AccountActions
