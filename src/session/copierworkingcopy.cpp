/*
 * Keeps an editable list of a master source's rules. reload() borrows the source's rule pointers
 * into m_rules, add() appends new rules whose ownership sits in m_owned, and remove() only takes
 * pointers out of m_rules. plan() and save() compare m_rules with the source's current list: kept
 * rules with key_delta are updates, rules missing from m_rules are deletes, and rules still
 * NotStored are inserts. save() hands inserted rules to the source with AddRule and takes deleted
 * ones out with TakeRule.
 */
#include "session/copierworkingcopy.h"

#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/ruleactions.h"

#include <algorithm>

CopierWorkingCopy::CopierWorkingCopy() = default;
CopierWorkingCopy::~CopierWorkingCopy() = default;

void CopierWorkingCopy::reload(TSource *master)
{
    m_master = master;
    m_rules.clear();
    m_owned.clear();
    m_unsaved = false;
    if (!master)
        return;
    for (const auto &rule : master->ListRules())
        m_rules.push_back(rule.get());
}

bool CopierWorkingCopy::drop()
{
    // Read before reload clears them: a pending edit mark or any new rule still owned means edits
    // are lost.
    const bool lost = m_unsaved || !m_owned.empty();
    reload(nullptr);
    return lost;
}

bool CopierWorkingCopy::contains(const TRULES *rule) const
{
    return std::find(m_rules.begin(), m_rules.end(), rule) != m_rules.end();
}

CopierWorkingCopy::AddResult CopierWorkingCopy::add(const TUserBridge *master,
                                                    const TUserBridge *slave, TRULES **added)
{
    m_unsaved = true;
    if (added)
        *added = nullptr;
    if (!m_master)
        return AddResult::NoMaster;
    if (!master || !slave)
        return AddResult::NoAccount;
    // One login may be an account on two servers: a pair is refused only when it is one account.
    if (master == slave || (master->Parent == slave->Parent && master->Login == slave->Login))
        return AddResult::SameAccount;
    // The duplicate check compares account keys, not pointers, so a stored rule and a new rule of
    // the same pair both block a second add.
    const bool there = std::any_of(m_rules.begin(), m_rules.end(), [&](const TRULES *rule) {
        return rule->PK_MASTER == master->PK_USER && rule->PK_SLAVE == slave->PK_USER;
    });
    if (there)
        return AddResult::AlreadyThere;
    auto rule = TRULES::CreateNull(master->PK_USER, slave->PK_USER);
    rule->ENABLED = 1;
    // The raw pointer goes into m_rules before ownership moves into m_owned; get() stays valid
    // across the move, so both lists refer to the same rule.
    m_rules.push_back(rule.get());
    if (added)
        *added = rule.get();
    m_owned.push_back(std::move(rule));
    return AddResult::Added;
}

bool CopierWorkingCopy::remove(const TRULES *rule)
{
    m_unsaved = true;
    const auto it = std::find(m_rules.begin(), m_rules.end(), rule);
    if (!m_master || it == m_rules.end())
        return false;
    m_rules.erase(it);
    takeOwned(rule); // a new rule dies here; a stored one waits for the save
    return true;
}

std::unique_ptr<TRULES> CopierWorkingCopy::takeOwned(const TRULES *rule)
{
    // Only rules made by add() are found here; a stored rule gives null, so remove() leaves it
    // with the source until save() deletes it.
    const auto it = std::find_if(m_owned.begin(), m_owned.end(),
                                 [rule](const auto &owned) { return owned.get() == rule; });
    if (it == m_owned.end())
        return nullptr;
    std::unique_ptr<TRULES> taken = std::move(*it);
    m_owned.erase(it);
    return taken;
}

CopierWorkingCopy::SavePlan CopierWorkingCopy::plan() const
{
    SavePlan plan;
    if (!m_master)
        return plan;
    const auto &listed = m_master->ListRules();
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        TRULES *rule = it->get();
        if (!contains(rule))
            plan.deletes.push_back(rule);
        else if (rule->key_delta)
            plan.updates.push_back(rule);
    }
    for (TRULES *rule : m_rules) {
        if (rule->PK_RULES == TRULES::NotStored)
            plan.inserts.push_back(rule);
    }
    return plan;
}

CopierWorkingCopy::SaveReport CopierWorkingCopy::save(const ManagerRights &rights,
                                                      DbSession &session, BridgeCommands &commands)
{
    SaveReport report;
    if (!m_master)
        return report;
    // Answers false when the save must stop (a refusal).
    const auto account = [&](ActionResult result, SaveProblem::Kind kind, const TRULES &rule) {
        if (isRefused(result)) {
            report.refusal = result;
            return false;
        }
        // NotSaved records the rule's keys and the loop goes on; SavedNotAnnounced is only
        // counted.
        if (result == ActionResult::NotSaved)
            report.failed.push_back({kind, rule.PK_MASTER, rule.PK_SLAVE, rule.PK_RULES});
        else if (result == ActionResult::SavedNotAnnounced)
            ++report.notAnnounced;
        return true;
    };

    // Updates and deletes walk the source's list from its last rule to its first; a plan taken
    // first keeps the walk valid while deleted rules leave the list.
    std::vector<TRULES *> walk;
    for (const auto &rule : m_master->ListRules())
        walk.push_back(rule.get());
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        TRULES *rule = *it;
        if (contains(rule)) {
            // A kept rule without key_delta has no pending settings, so nothing is written for it.
            if (!rule->key_delta)
                continue;
            if (!account(RuleActions::SaveRuleData(rights, session, commands, *rule, *m_master),
                         SaveProblem::Kind::Update, *rule))
                return report;
            continue;
        }
        const ActionResult result =
            RuleActions::DeleteRule(rights, session, commands, *rule, *m_master);
        if (!account(result, SaveProblem::Kind::Delete, *rule))
            return report;
        // A rule whose delete did not save stays in the source's list; being absent from m_rules,
        // it is planned for deletion again next time.
        if (isSaved(result))
            m_master->TakeRule(rule); // freed: nothing else holds it
    }

    for (TRULES *rule : m_rules) {
        if (rule->PK_RULES != TRULES::NotStored)
            continue;
        const ActionResult result =
            RuleActions::InsertRule(rights, session, commands, *rule, *m_master);
        if (!account(result, SaveProblem::Kind::Insert, *rule))
            return report;
        // After a saved insert the source owns the rule and the working copy only borrows it; a
        // failed insert stays owned and NotStored for a retry.
        if (isSaved(result))
            m_master->AddRule(takeOwned(rule));
    }
    // A refusal returns earlier, so it also leaves the mark set.
    if (report.complete())
        m_unsaved = false;
    return report;
}
