/*
 * Carries out a manager's edits to an account and reports each outcome as an ActionResult. Most
 * actions first ask ActionRights whether the rights allow this account, then write through the
 * database function of the same name, and only after a successful write tell the bridge. A failed
 * write gives NotSaved with nothing sent, while a stored change goes through savedAndSent with the
 * result of its bridge sends. Several actions set fields of the in-memory TUserBridge to match
 * what was stored. SpecialSettingsValues carries the scalper and equity settings, and
 * SaveSpecialSettings writes them locally and rebuilds only what the changed values affect.
 */
#include "session/accountactions.h"

#include "database/depositstore.h"
#include "database/userstore.h"
#include "model/source.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "link/outbound.h"
#include "model/managerrights.h"
#include "model/shablon.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/startuploader.h"

#include <cmath>

// Read afresh on each call, so SaveSpecialSettings can compare what the store holds before and
// after its writes.
SpecialSettingsValues SpecialSettingsValues::FromLocalSettings()
{
    namespace N = SettingName;
    SpecialSettingsValues values;
    values.timeOrderScalper = ReadSettingInt(QLatin1String(N::TimeOrderScalper), 10);
    values.ratioOrderScalper = ReadSettingInt(QLatin1String(N::RatioOrderScalper), 30);
    values.forLastDayScalper = ReadSettingInt(QLatin1String(N::ForLastDayScalper), 10);
    values.countOrdersScalper = ReadSettingInt(QLatin1String(N::CountOrdersScalper), 200);
    values.ratioEqDep = ReadSettingInt(QLatin1String(N::RatioEqDep), 25);
    return values;
}

// Only the four scalper fields count; ratioEqDep is left out because SaveSpecialSettings applies
// it separately through InitEquty.
bool SpecialSettingsValues::scalperDiffers(const SpecialSettingsValues &other) const
{
    return timeOrderScalper != other.timeOrderScalper ||
           ratioOrderScalper != other.ratioOrderScalper ||
           forLastDayScalper != other.forLastDayScalper ||
           countOrdersScalper != other.countOrdersScalper;
}

namespace AccountActions {

namespace {

// A null bridge counts as a failed send. The default code serves the write actions here;
// SendUpdateUser and UnblockStopOut pass their own.
bool sendNotice(BridgeCommands *bridge, const TUserBridge &user, int code = 24)
{
    return bridge && bridge->SendUpdateUser(user, code);
}

// The write's answer, with the update notice after a successful one.
ActionResult noticeAfter(bool written, BridgeCommands *bridge, const TUserBridge &user)
{
    if (!written)
        return ActionResult::NotSaved;
    return savedAndSent(sendNotice(bridge, user));
}

// An empty optional means the rights allow editing this account and the action may go on.
std::optional<ActionResult> refusal(const ManagerRights &rights, const TUserBridge &user)
{
    return ActionRights::Refusal(rights, EditRight::Account, &user);
}

} // namespace

ActionResult SendUpdateUser(const ManagerRights &rights, BridgeCommands *bridge,
                            const TUserBridge &user, int code)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // There is no stored change here, so a failed send is NotSaved rather than a
    // saved-but-unannounced result.
    return sendNotice(bridge, user, code) ? ActionResult::Saved : ActionResult::NotSaved;
}

ActionResult SaveInfo(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                      TUserBridge &user, const QStringList &loadedParams)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::SaveInfo(db, user, loadedParams), bridge, user);
}

ActionResult UpdateBaza(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::UpdateBaza(db, user), bridge, user);
}

ActionResult DeleteSQL(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::DeleteSQL(db, user), bridge, user);
}

ActionResult SaveGroup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::SaveGroup(db, user), bridge, user);
}

ActionResult SaveColorGlobal(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int color)
{
    // A colour needs only that the account be visible to the manager, not the edit right.
    if (!ActionRights::SeesAccount(rights, &user))
        return ActionResult::RefusedNotVisible;
    return noticeAfter(::SaveColorGlobal(db, user, color), bridge, user);
}

ActionResult SetDelayB(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user, int delay)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // The stored value is compared as text, so a delay already in the parameter list counts as
    // Saved with no write and no notice.
    if (GetParamValue(user.Listparam, QStringLiteral("delayB")) == QString::number(delay))
        return ActionResult::Saved;
    return noticeAfter(::SetDelayB(db, user, delay), bridge, user);
}

ActionResult SetUserParamFromGroup(const ManagerRights &rights, DbSession &db,
                                   BridgeCommands *bridge, TUserBridge &user, int groupRegim,
                                   int deltaRegim)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // A PK_USER of -1 is refused before any write is tried.
    if (user.PK_USER == -1 || !::SetUserParamFromGroup(db, user, groupRegim))
        return ActionResult::NotSaved;
    // The in-memory account takes the group's book only after the write succeeded, so SendDeltaAB
    // below carries the new value.
    user.AB_Copyer = groupRegim;
    user.TYPE_DELTA_GROUP = groupRegim;
    // Both notices go even when the first fails: each is a separate chance to reach the bridge.
    const bool deltaSent = bridge && bridge->SendDeltaAB(user, deltaRegim);
    const ActionResult notice = noticeAfter(true, bridge, user);
    // With the delta sent the result is that of the update notice; a failed delta alone gives
    // SavedNotAnnounced.
    return deltaSent ? notice : ActionResult::SavedNotAnnounced;
}

ActionResult ChangeDeposite(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            TUserBridge &user, double change, const QString &comment)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // A change of nothing would leave a zero row in the deposit history.
    if (!std::isfinite(change) || change == 0)
        return ActionResult::NotSaved;
    // Only Written sends a notice; Insufficient has its own result so the caller can tell it apart
    // from a failed write.
    switch (::ChangeDeposite(db, user, change, comment)) {
    case DepositWrite::Written:
        return noticeAfter(true, bridge, user);
    case DepositWrite::Insufficient:
        return ActionResult::InsufficientDeposit;
    case DepositWrite::NotWritten:
        break;
    }
    return ActionResult::NotSaved;
}

ActionResult SwitchBook(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user, int startType)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // Toggles the book: 0 becomes 1 and any other value becomes 0.
    const int book = user.AB_Copyer == 0 ? 1 : 0;
    const bool serverMT4 = user.Parent && user.Parent->GetServerMT4();
    // The in-memory fields change only after the store took the new book.
    if (!::SaveBook(db, user, book, serverMT4))
        return ActionResult::NotSaved;
    user.AB_Copyer = book;
    if (serverMT4)
        user.TYPE_DELTA_GROUP = 0;
    // Only the A/B change is sent here, not the update notice.
    return savedAndSent(bridge && bridge->SendDeltaAB(user, startType));
}

ActionResult SetDealingGroup(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int pkGroup, const TShablonBridge *shablon)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    const int before = user.PK_GROUP_BRIDGE_Dealing;
    // Set before the write because SaveGroup writes from user; on failure the old group is put
    // back so memory matches the store.
    user.PK_GROUP_BRIDGE_Dealing = pkGroup;
    if (!::SaveGroup(db, user)) {
        user.PK_GROUP_BRIDGE_Dealing = before;
        return ActionResult::NotSaved;
    }
    const ActionResult saved = noticeAfter(true, bridge, user);
    // The template's regime applies only when its SetRegim parameter is "on".
    if (!shablon ||
        GetParamValue(shablon->ListParamShablon, QStringLiteral("SetRegim")) != QLatin1String("on"))
        return saved;
    const int groupRegim =
        GetParamIntDef(shablon->ListParamShablon, QStringLiteral("SetGroupRegim"), 0);
    // Already on the template's book: no book move, no A/B change for the bridge.
    if (user.AB_Copyer == groupRegim)
        return saved;
    // Goes through the same rights check again; any result other than Saved, a refusal included,
    // ends as SavedNotAnnounced.
    const ActionResult fromGroup = SetUserParamFromGroup(
        rights, db, bridge, user, groupRegim,
        GetParamIntDef(shablon->ListParamShablon, QStringLiteral("SetDeltaRegim"), 0));
    // The group itself is stored; the template's book may still have failed or gone unheard.
    if (fromGroup == ActionResult::Saved)
        return saved;
    return ActionResult::SavedNotAnnounced;
}

ActionResult SetCopySettings(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             TUserBridge &user, int delay, double scaling)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // Compared with what the dialog showed (the source's delay stands in for a missing one,
    // scaling with two decimals), so unchanged values are not copied into the account's list.
    const bool delayChanged = user.GetDelayB() != delay;
    // Worked: a stored scaling of 1.001 and a new 1.0 give the same two-decimal text, so scaling
    // counts as unchanged.
    const bool scalingChanged = FloatText2(user.Getscaling()) != FloatText2(scaling);
    if (!delayChanged && !scalingChanged)
        return ActionResult::Saved;
    QList<std::pair<QString, QString>> values;
    if (delayChanged)
        values.append({QStringLiteral("delayB"), QString::number(delay)});
    if (scalingChanged)
        values.append({QStringLiteral("scaling"), FloatText2(scaling)});
    if (!values.isEmpty() && !::SetParamValues(db, user, values))
        return ActionResult::NotSaved;
    bool sent = true;
    // The update notice goes only when the delay changed, the A/B delta with -1 in either case;
    // both must succeed for a plain Saved.
    if (delayChanged)
        sent = sendNotice(bridge, user);
    const bool deltaSent = bridge && bridge->SendDeltaAB(user, -1);
    return savedAndSent(sent && deltaSent);
}

ActionResult SaveColorLocal(const ManagerRights &rights, TUserBridge &user, int color)
{
    if (!ActionRights::SeesAccount(rights, &user))
        return ActionResult::RefusedNotVisible;
    // Kept only on the account object, not in the database, so no bridge notice follows.
    user.SaveColorLocal(color);
    return ActionResult::Saved;
}

ActionResult DeleteUser(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TUserBridge &user)
{
    // The rights check, the write and the notice all come from DeleteSQL; the account leaves its
    // source only after a saved delete.
    const ActionResult result = DeleteSQL(rights, db, bridge, user);
    if (!isSaved(result))
        return result;
    if (TSource *source = user.Parent)
        source->TakeUser(&user).reset();
    return result;
}

ActionResult UpdateUserParam(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                             int pkPanelSource, TUserBridge &user,
                             const QList<std::pair<QString, QString>> &values)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    if (!::SetParamValues(db, user, values))
        return ActionResult::NotSaved;
    // The bridge is asked to clear the parameters for this panel source and user instead of
    // receiving an update notice.
    return savedAndSent(bridge && bridge->SendClearingParams(pkPanelSource, user.PK_USER));
}

ActionResult UnblockStopOut(const ManagerRights &rights, BridgeCommands *bridge,
                            const TUserBridge &user)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    // Any status_margin other than 2 gives NotSaved with nothing sent.
    if (user.status_margin != 2)
        return ActionResult::NotSaved;
    // SendUpdateUser checks the rights again before sending LiftStopOut.
    return SendUpdateUser(rights, bridge, user, OutboundCode::LiftStopOut);
}

ActionResult SaveSpecialSettings(const ManagerRights &rights, DbSession *db, SourceList &sources,
                                 const SpecialSettingsValues &values)
{
    // Needs a logged-in manager with the Account view right; there is no per-account check.
    if (!rights.isLoggedIn() || !rights.GetParamView(QStringLiteral("Account")))
        return ActionResult::Refused;
    namespace N = SettingName;
    // Read before writing, so the comparisons below see the previous values.
    const SpecialSettingsValues stored = SpecialSettingsValues::FromLocalSettings();
    WriteSettingInt(QLatin1String(N::TimeOrderScalper), values.timeOrderScalper);
    WriteSettingInt(QLatin1String(N::RatioOrderScalper), values.ratioOrderScalper);
    WriteSettingInt(QLatin1String(N::ForLastDayScalper), values.forLastDayScalper);
    WriteSettingInt(QLatin1String(N::CountOrdersScalper), values.countOrdersScalper);
    WriteSettingInt(QLatin1String(N::RatioEqDep), values.ratioEqDep);
    // The store loses a write it cannot take without a word: what it reads back now is what
    // the flags would be computed from on the next start.
    if (SpecialSettingsValues::FromLocalSettings() != values)
        return ActionResult::NotSaved;
    // The scalper flags are rebuilt only when a scalper value changed and a database is at hand.
    if (values.scalperDiffers(stored) && db)
        InitScalper(*db, sources, FlagSettings::FromLocalSettings(), values.forLastDayScalper,
                    TodayUnix());
    // The equity ratio is passed to the sources only when it differs from the stored one.
    if (values.ratioEqDep != stored.ratioEqDep)
        sources.InitEquty(values.ratioEqDep);
    return ActionResult::Saved;
}

} // namespace AccountActions
