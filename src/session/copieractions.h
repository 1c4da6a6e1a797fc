#pragma once

#include "session/actionresult.h"

#include <QString>
#include <QStringList>

#include <vector>

class DbSession;
class ManagerRights;
class TGroupServer;
class TSource;
struct SymbolPair;

// The copier setup's stores beyond the rules (RuleActions), with the edit right "Copy". The
// bridge reads these settings when it needs them and is not told: Saved, NotSaved or Refused.
namespace CopierActions {

// The copier defaults of a master source: `edits` ("name=value" lines) are set on the stored
// PARAM_PRICE, the source's other keys stay.
ActionResult SaveCopierDefaults(const ManagerRights &rights, DbSession &session, TSource &source,
                                const QStringList &edits);
// The symbol pairs of one slave source and slave group, stored in the master MT4 group; the
// group's other lines stay.
ActionResult SaveSymbolMapping(const ManagerRights &rights, DbSession &session,
                               TGroupServer &masterGroup, int pkSlaveSource,
                               const QString &slaveGroup, const std::vector<SymbolPair> &pairs);

} // namespace CopierActions
