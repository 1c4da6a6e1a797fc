#include "session/groupactions.h"

#include "database/groupbridgestore.h"
#include "database/shablonstore.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"

namespace GroupActions {

ActionResult SaveDefGroup(DbSession &session, BridgeCommands &commands, TGroupBridge &group,
                          bool isDefault)
{
    if (!::SaveDefGroup(session, group, isDefault))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupChanged(group.PK_GROUP));
}

ActionResult SaveShablon(DbSession &session, BridgeCommands &commands, TGroupBridge &group,
                         int pkShablon)
{
    if (!::SaveShablon(session, group, pkShablon))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupShablon(group.PK_Shablon, group.PK_GROUP));
}

ActionResult SaveGroup(DbSession &session, BridgeCommands &commands, const TGroupBridge &group)
{
    if (!::SaveGroup(session, group))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupChanged(group.PK_GROUP));
}

ActionResult SaveShablon(DbSession &session, BridgeCommands &commands, TShablonBridge &shablon)
{
    if (!::SaveShablon(session, shablon))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendShablonChanged(shablon.PK_SHABLON, false));
}

ActionResult DeleteShablon(DbSession &session, BridgeCommands &commands,
                           const TShablonBridge &shablon)
{
    if (shablon.PK_SHABLON == TShablonBridge::NotStored)
        return ActionResult::Saved;
    if (!::DeleteShablon(session, shablon))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendShablonChanged(shablon.PK_SHABLON, true));
}

} // namespace GroupActions
