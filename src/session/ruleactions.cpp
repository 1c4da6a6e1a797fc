#include "session/ruleactions.h"

#include "database/rulestore.h"
#include "link/outbound.h"
#include "model/rules.h"

namespace RuleActions {

ActionResult InsertRule(DbSession &session, BridgeCommands &commands, TRULES &rule,
                        int pkSourceMaster)
{
    if (!::InsertRule(session, rule, pkSourceMaster))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false));
}

ActionResult SaveRuleData(DbSession &session, BridgeCommands &commands, TRULES &rule,
                          int pkSourceMaster)
{
    if (!::SaveRuleData(session, rule))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false));
}

ActionResult DeleteRule(DbSession &session, BridgeCommands &commands, const TRULES &rule,
                        int pkSourceMaster)
{
    if (rule.PK_RULES == TRULES::NotStored)
        return ActionResult::Saved;
    if (!::DeleteRule(session, rule))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, true));
}

} // namespace RuleActions
