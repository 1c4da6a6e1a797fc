/*
 * Guards and carries out the copier view's rule changes. A shared refusal helper asks for the edit
 * right on both accounts of the rule: the master on the master source, and the slave searched
 * through the source list. Only when nothing is refused does the matching rule statement run. A
 * copier notice is sent only after that statement succeeded, with deletion flagged for DeleteRule.
 */
#include "session/ruleactions.h"

#include "database/rulestore.h"
#include "link/outbound.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"

namespace RuleActions {

namespace {

const TUserBridge *slaveAccount(const TRULES &rule, const TSource &master)
{
    // When the master source belongs to a list, each source of the list is searched in turn and
    // the first match wins; otherwise only the master source is searched. A null result goes to
    // the rights check as a missing account.
    if (const SourceList *list = master.List()) {
        for (const auto &source : list->Sources()) {
            if (const TUserBridge *user = source->GetUserPK(rule.PK_SLAVE))
                return user;
        }
        return nullptr;
    }
    return master.GetUserPK(rule.PK_SLAVE);
}

// A rule copies one account's trades to another: the manager acts on both, so he must see both.
std::optional<ActionResult> refusal(const ManagerRights &rights, const TRULES &rule,
                                    const TSource &master)
{
    // The master is checked first, so when both accounts would be refused, the master's refusal is
    // the one reported.
    if (auto refused =
            ActionRights::Refusal(rights, EditRight::Copy, master.GetUserPK(rule.PK_MASTER)))
        return refused;
    return ActionRights::Refusal(rights, EditRight::Copy, slaveAccount(rule, master));
}

} // namespace

ActionResult InsertRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        TRULES &rule, const TSource &master)
{
    if (auto refused = refusal(rights, rule, master))
        return *refused;
    // The insert fills rule.PK_RULES, which the notice then carries.
    if (!::InsertRule(session, rule, master.PK_SOURCE))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(master.PK_SOURCE, rule.PK_RULES, false));
}

ActionResult SaveRuleData(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                          TRULES &rule, const TSource &master)
{
    if (auto refused = refusal(rights, rule, master))
        return *refused;
    if (!::SaveRuleData(session, rule))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(master.PK_SOURCE, rule.PK_RULES, false));
}

ActionResult SaveRuleSettings(const ManagerRights &rights, DbSession &session,
                              BridgeCommands &commands, TRULES &rule, const QStringList &settings,
                              const TSource &master)
{
    if (auto refused = refusal(rights, rule, master))
        return *refused;
    // The key check comes before the statement, so a rule that was never stored gets neither a
    // write nor a notice.
    if (rule.PK_RULES == TRULES::NotStored || !::SaveRuleSettings(session, rule, settings))
        return ActionResult::NotSaved;
    return savedAndSent(commands.SendRuleChanged(master.PK_SOURCE, rule.PK_RULES, false));
}

ActionResult DeleteRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        const TRULES &rule, const TSource &master)
{
    if (auto refused = refusal(rights, rule, master))
        return *refused;
    // A rule never stored has no row to delete, so it answers Saved without a statement or a
    // notice.
    if (rule.PK_RULES == TRULES::NotStored)
        return ActionResult::Saved;
    if (!::DeleteRule(session, rule))
        return ActionResult::NotSaved;
    // true marks the notice as a deletion.
    return savedAndSent(commands.SendRuleChanged(master.PK_SOURCE, rule.PK_RULES, true));
}

} // namespace RuleActions
