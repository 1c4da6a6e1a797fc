#include "session/groupactions.h"

#include "database/groupbridgestore.h"
#include "database/shablonstore.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"

namespace GroupActions {

bool SaveDefGroup(DbSession &session, BridgeCommands &commands, TGroupBridge &group, bool isDefault)
{
    if (!::SaveDefGroup(session, group, isDefault))
        return false;
    commands.SendGroupChanged(group.PK_GROUP);
    return true;
}

bool SaveShablon(DbSession &session, BridgeCommands &commands, TGroupBridge &group, int pkShablon)
{
    if (!::SaveShablon(session, group, pkShablon))
        return false;
    commands.SendGroupShablon(group.PK_Shablon, group.PK_GROUP);
    return true;
}

bool SaveGroup(DbSession &session, BridgeCommands &commands, const TGroupBridge &group)
{
    if (!::SaveGroup(session, group))
        return false;
    commands.SendGroupChanged(group.PK_GROUP);
    return true;
}

bool SaveShablon(DbSession &session, BridgeCommands &commands, TShablonBridge &shablon)
{
    if (!::SaveShablon(session, shablon))
        return false;
    commands.SendShablonChanged(shablon.PK_SHABLON, false);
    return true;
}

bool DeleteShablon(DbSession &session, BridgeCommands &commands, const TShablonBridge &shablon)
{
    if (shablon.PK_SHABLON == TShablonBridge::NotStored)
        return true;
    if (!::DeleteShablon(session, shablon))
        return false;
    commands.SendShablonChanged(shablon.PK_SHABLON, true);
    return true;
}

} // namespace GroupActions
