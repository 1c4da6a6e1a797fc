#include "session/ruleactions.h"

#include "database/rulestore.h"
#include "link/outbound.h"
#include "model/rules.h"

namespace RuleActions {

bool InsertRule(DbSession &session, BridgeCommands &commands, TRULES &rule, int pkSourceMaster)
{
    if (!::InsertRule(session, rule, pkSourceMaster))
        return false;
    commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false);
    return true;
}

bool SaveRuleData(DbSession &session, BridgeCommands &commands, TRULES &rule, int pkSourceMaster)
{
    if (!::SaveRuleData(session, rule))
        return false;
    commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, false);
    return true;
}

bool DeleteRule(DbSession &session, BridgeCommands &commands, const TRULES &rule,
                int pkSourceMaster)
{
    if (rule.PK_RULES == TRULES::NotStored)
        return true;
    if (!::DeleteRule(session, rule))
        return false;
    commands.SendRuleChanged(pkSourceMaster, rule.PK_RULES, true);
    return true;
}

} // namespace RuleActions
