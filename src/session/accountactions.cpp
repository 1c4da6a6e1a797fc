#include "session/accountactions.h"

#include "database/depositstore.h"
#include "database/userstore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/user.h"

namespace AccountActions {

namespace {

// The write's answer, with the update notice after a successful one.
ActionResult noticeAfter(bool written, BridgeCommands *bridge, const TUserBridge &user)
{
    if (!written)
        return ActionResult::NotSaved;
    return savedAndSent(SendUpdateUser(bridge, user));
}

} // namespace

bool SendUpdateUser(BridgeCommands *bridge, const TUserBridge &user, int code)
{
    return bridge && bridge->SendUpdateUser(user, code);
}

ActionResult SaveInfo(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::SaveInfo(db, user), bridge, user);
}

ActionResult UpdateBaza(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::UpdateBaza(db, user), bridge, user);
}

ActionResult DeleteSQL(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::DeleteSQL(db, user), bridge, user);
}

ActionResult SaveGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::SaveGroup(db, user), bridge, user);
}

ActionResult SaveColorGlobal(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int color)
{
    return noticeAfter(::SaveColorGlobal(db, user, color), bridge, user);
}

ActionResult SetDelayB(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int delay)
{
    if (GetParamValue(user.Listparam, QStringLiteral("delayB")) == QString::number(delay))
        return ActionResult::Saved;
    return noticeAfter(::SetDelayB(db, user, delay), bridge, user);
}

ActionResult SetUserParamFromGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user,
                                   int groupRegim, int deltaRegim)
{
    if (user.PK_USER == -1 || !::SetUserParamFromGroup(db, user, groupRegim))
        return ActionResult::NotSaved;
    user.AB_Copyer = groupRegim;
    user.TYPE_DELTA_GROUP = groupRegim;
    // Both notices go even when the first fails: each is a separate chance to reach the bridge.
    const bool deltaSent = bridge && bridge->SendDeltaAB(user, deltaRegim);
    const ActionResult notice = noticeAfter(true, bridge, user);
    return deltaSent ? notice : ActionResult::SavedNotAnnounced;
}

ActionResult ChangeDeposite(DbSession &db, BridgeCommands *bridge, TUserBridge &user, double change,
                            const QString &comment)
{
    return noticeAfter(::ChangeDeposite(db, user, change, comment), bridge, user);
}

} // namespace AccountActions
