/*
 * Wraps two copier stores behind the Copy edit right. Each function first asks
 * ActionRights::Refusal and returns that refusal unchanged; otherwise it calls the global store
 * function of the same name or job and maps its boolean to Saved or NotSaved.
 */
#include "session/copieractions.h"

#include "database/groupserverstore.h"
#include "database/sourcestore.h"
#include "session/actionrights.h"

namespace CopierActions {

ActionResult SaveCopierDefaults(const ManagerRights &rights, DbSession &session, TSource &source,
                                const QStringList &edits)
{
    // A refusal skips the store entirely, so nothing is written without the Copy right.
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    return ::SaveSourceParams(session, source, edits) ? ActionResult::Saved
                                                      : ActionResult::NotSaved;
}

ActionResult SaveSymbolMapping(const ManagerRights &rights, DbSession &session,
                               TGroupServer &masterGroup, int pkSlaveSource,
                               const QString &slaveGroup, const std::vector<SymbolPair> &pairs)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::Copy))
        return *refused;
    return ::SaveSymbolMapping(session, masterGroup, pkSlaveSource, slaveGroup, pairs)
               ? ActionResult::Saved
               : ActionResult::NotSaved;
}

} // namespace CopierActions
