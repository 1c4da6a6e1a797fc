#pragma once

#include "session/actionresult.h"

#include <QStringList>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TRULES;
class TSource;

// The copier view's actions on rules. Each first asks `rights` (read at each call) for the edit
// right "Copy" and for the sight of both accounts of the rule (the master on `master`, the
// master account's source, the slave on any source of its list; see ActionRights::SeesAccount):
// a refused action writes and sends nothing and answers Refused or RefusedNotVisible. An allowed
// one writes through the rule statements and, only after the write succeeded, sends the copier rule
// notice (code 19, with the master source's key); each answers NotSaved when the write did not
// happen (manager.log says why) and SavedNotAnnounced when the notice could not be sent.
namespace RuleActions {

// Inserts a rule not yet stored; its key comes back from the insert.
ActionResult InsertRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        TRULES &rule, const TSource &master);
// Writes the settings of a stored rule and clears key_delta.
ActionResult SaveRuleData(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                          TRULES &rule, const TSource &master);
// The rule settings dialog's save: stores `settings` as the rule's data and enables the rule, then
// sends the notice. A rule not yet stored is NotSaved without a statement or a notice: its key -1
// in a notice would tell the bridge to delete rule 1.
ActionResult SaveRuleSettings(const ManagerRights &rights, DbSession &session,
                              BridgeCommands &commands, TRULES &rule, const QStringList &settings,
                              const TSource &master);
// Deletes a stored rule; the notice carries the key negated. A rule never stored has nothing to
// delete or announce: Saved without a statement.
ActionResult DeleteRule(const ManagerRights &rights, DbSession &session, BridgeCommands &commands,
                        const TRULES &rule, const TSource &master);

} // namespace RuleActions
