#include "session/accountactions.h"

#include "database/depositstore.h"
#include "database/userstore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/user.h"

namespace AccountActions {

namespace {

// The write's answer, with the update notice after a successful one.
bool noticeAfter(bool written, BridgeCommands *bridge, const TUserBridge &user)
{
    if (written)
        SendUpdateUser(bridge, user);
    return written;
}

} // namespace

bool SendUpdateUser(BridgeCommands *bridge, const TUserBridge &user, int code)
{
    return bridge && bridge->SendUpdateUser(user, code);
}

bool SaveInfo(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::SaveInfo(db, user), bridge, user);
}

bool UpdateBaza(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::UpdateBaza(db, user), bridge, user);
}

bool DeleteSQL(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::DeleteSQL(db, user), bridge, user);
}

bool SaveGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user)
{
    return noticeAfter(::SaveGroup(db, user), bridge, user);
}

bool SaveColorGlobal(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int color)
{
    return noticeAfter(::SaveColorGlobal(db, user, color), bridge, user);
}

bool SetDelayB(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int delay)
{
    if (GetParamValue(user.Listparam, QStringLiteral("delayB")) == QString::number(delay))
        return true;
    return noticeAfter(::SetDelayB(db, user, delay), bridge, user);
}

bool SetUserParamFromGroup(DbSession &db, BridgeCommands *bridge, TUserBridge &user, int groupRegim,
                           int deltaRegim)
{
    if (user.PK_USER == -1)
        return false;
    user.AB_Copyer = groupRegim;
    if (bridge)
        bridge->SendDeltaAB(user, deltaRegim);
    return noticeAfter(::SetUserParamFromGroup(db, user), bridge, user);
}

bool ChangeDeposite(DbSession &db, BridgeCommands *bridge, TUserBridge &user, double change,
                    const QString &comment)
{
    return noticeAfter(::ChangeDeposite(db, user, change, comment), bridge, user);
}

} // namespace AccountActions
