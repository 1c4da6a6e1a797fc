#include "session/accountactions.h"

#include "database/depositstore.h"
#include "database/userstore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/user.h"
#include "session/actionrights.h"

namespace AccountActions {

namespace {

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
    return sendNotice(bridge, user, code) ? ActionResult::Saved : ActionResult::NotSaved;
}

ActionResult SaveInfo(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                      TUserBridge &user)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::SaveInfo(db, user), bridge, user);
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
    if (!ActionRights::SeesAccount(rights, &user))
        return ActionResult::RefusedNotVisible;
    return noticeAfter(::SaveColorGlobal(db, user, color), bridge, user);
}

ActionResult SetDelayB(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                       TUserBridge &user, int delay)
{
    if (auto refused = refusal(rights, user))
        return *refused;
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
    if (user.PK_USER == -1 || !::SetUserParamFromGroup(db, user, groupRegim))
        return ActionResult::NotSaved;
    user.AB_Copyer = groupRegim;
    user.TYPE_DELTA_GROUP = groupRegim;
    // Both notices go even when the first fails: each is a separate chance to reach the bridge.
    const bool deltaSent = bridge && bridge->SendDeltaAB(user, deltaRegim);
    const ActionResult notice = noticeAfter(true, bridge, user);
    return deltaSent ? notice : ActionResult::SavedNotAnnounced;
}

ActionResult ChangeDeposite(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            TUserBridge &user, double change, const QString &comment)
{
    if (auto refused = refusal(rights, user))
        return *refused;
    return noticeAfter(::ChangeDeposite(db, user, change, comment), bridge, user);
}

} // namespace AccountActions
