#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class DbSession;
class TRULES;

// The statements of copier rules (SOCIAL_RULES). Each answers false when its statement failed
// (manager.log says why). None of them tells the bridge: the rule actions of the session send
// the copier rule notice after a successful write.

// Inserts a rule not yet stored (false for a stored one) with its ENABLED as it is; its key
// comes back from the insert. A failed insert leaves the key at -1.
bool InsertRule(DbSession &session, TRULES &rule, int pkSourceMaster);
// Writes the settings of a stored rule and clears key_delta. A rule not yet stored, one whose row
// is gone, or one whose stored text was not read whole (TRULES::ReadWhole) is not saved.
bool SaveRuleData(DbSession &session, TRULES &rule);
// Stores `settings` as the rule's RULE_DATA and enables the rule (ENABLED 0) in one statement;
// only then do the rule's list and ENABLED take them and key_delta clear. A rule not yet stored,
// one whose row is gone, or one not read whole is not saved and keeps its values.
bool SaveRuleSettings(DbSession &session, TRULES &rule, const QStringList &settings);
// Deletes a stored rule. A rule never stored has nothing to delete: true without a statement.
bool DeleteRule(DbSession &session, const TRULES &rule);

// The enabled rules of a source (ENABLED 0), by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TRULES>>> LoadListRules(DbSession &session, int pkSource);
