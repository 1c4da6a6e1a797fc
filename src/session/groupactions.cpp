/*
 * Carries out the manager's edits to dealing groups, MT4 groups and templates, each in the same
 * order: a rights check whose refusal is returned as it is, then a write through the statement
 * function of the same name, then, only when that write succeeded, a notice to the bridge whose
 * send result goes through savedAndSent. The leading "::" on each write reaches the global
 * statement function rather than the wrapper of the same name in this namespace. SaveGroupMT4
 * alone hands the group itself to the rights check and sends no notice.
 */
#include "session/groupactions.h"

#include "database/groupbridgestore.h"
#include "database/groupserverstore.h"
#include "database/shablonstore.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/shablon.h"
#include "session/actionrights.h"

namespace GroupActions {

ActionResult SaveDefGroup(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                          TGroupBridge &group, bool isDefault)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    // A failed write returns before any notice is built, so the bridge is never told of a change
    // the database does not hold.
    if (!::SaveDefGroup(session, group, isDefault))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupChanged(group.PK_GROUP));
}

ActionResult SaveShablon(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TGroupBridge &group, int pkShablon)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    if (!::SaveShablon(session, group, pkShablon))
        return ActionResult::NotSaved;
    // The notice reads the template key from the group as the write left it, not from the
    // pkShablon argument.
    return savedAndSent(commands.SendGroupShablon(group.PK_Shablon, group.PK_GROUP));
}

ActionResult RenameGroup(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TGroupBridge &group, const QString &name)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    if (!::RenameGroup(session, group, name))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupChanged(group.PK_GROUP));
}

ActionResult SaveGroupColor(const ManagerRights &rights, DbSession &session,
                            BridgeCommands &commands, TGroupBridge &group, int color)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    if (!::SaveGroupColor(session, group, color))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendGroupChanged(group.PK_GROUP));
}

ActionResult SaveGroupMT4(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                          const QStringList &edits)
{
    // Only this check is given the group, so the refusal can also depend on that particular group
    // and not on the right alone.
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupMT4, group))
        return *refused;
    return Save_PARAM_GROUP_USER(session, group, edits) ? ActionResult::Saved
                                                        : ActionResult::NotSaved;
}

ActionResult SaveShablon(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                         TShablonBridge &shablon)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Shablon))
        return *refused;
    if (!::SaveShablon(session, shablon))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendShablonChanged(shablon.PK_SHABLON, false));
}

ActionResult DeleteShablon(const ManagerRights &rights, DbSession &session,
                           BridgeCommands &commands, const TShablonBridge &shablon)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Shablon))
        return *refused;
    // Checked after the rights, so a manager without the right is refused even for a template that
    // was never stored.
    if (shablon.PK_SHABLON == TShablonBridge::NotStored)
        return ActionResult::Saved;
    if (!::DeleteShablon(session, shablon))
        return ActionResult::NotSaved;
    // The second argument is true only here, which is what sets this notice apart from the one
    // sent after SaveShablon.
    return savedAndSent(commands.SendShablonChanged(shablon.PK_SHABLON, true));
}

} // namespace GroupActions
