#include "session/ruleactions.h"

#include "database/rulestore.h"
#include "link/outbound.h"
#include "model/rules.h"
#include "session/actionrights.h"

namespace RuleActions {

ActionResult InsertRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        TRULES &rule, int pkSourceMaster)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    if (!::InsertRule(session, rule, pkSourceMaster))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false));
}

ActionResult SaveRuleData(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                          TRULES &rule, int pkSourceMaster)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    if (!::SaveRuleData(session, rule))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false));
}

ActionResult SaveRuleSettings(const ManagerRights &rights, DbSession &session,
                              BridgeCommands &commands, TRULES &rule,
                              const QStringList &settings, int pkSourceMaster)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    if (rule.PK_RULES == TRULES::NotStored || !::SaveRuleSettings(session, rule, settings))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false));
}

ActionResult DeleteRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        const TRULES &rule, int pkSourceMaster)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    if (rule.PK_RULES == TRULES::NotStored)
        return ActionResult::Saved;
    if (!::DeleteRule(session, rule))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, true));
}

} // namespace RuleActions
