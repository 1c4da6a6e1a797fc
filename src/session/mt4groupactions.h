#pragma once

#include "model/groupsymbolmap.h"
#include "session/actionresult.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DbSession;
class ManagerRights;
class TGroupServer;
class TSource;

// The manager's actions on an MT4 group's console settings: the "MT4" tab's "Show" and
// "Clearing default" and the group setup's Save. Each asks the edit right "GroupMT4" and the
// manager's sight of the group where it runs; a refused action writes nothing. The bridge reads
// these settings from the database by itself, so nothing is sent: Saved or NotSaved.
namespace Mt4GroupActions {

// Whether the manager may change MT4 groups at all (the tab is read-only otherwise).
bool MayEdit(const ManagerRights &rights);

// "key_show" on or off.
ActionResult SaveShow(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                      bool show);
// "Do not copy" (pkClearing -1) or one source: "Aggregator" off, "copy_<key>" off for every
// source of `sources`, then "copy_<pkClearing>" on.
ActionResult SaveClearingDefault(const ManagerRights &rights, DbSession &session,
                                 TGroupServer &group,
                                 const std::vector<std::unique_ptr<TSource>> &sources,
                                 int pkClearing);
// The aggregator choice's lines ("Aggregator=on", "IgnoreClose=…", "copy_<key>=…").
ActionResult SaveAggregator(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                            const QStringList &edits);

// The group setup's result merged into the lines the group's row holds now
// (GroupSymbolMap::mergeGroupSetup), so lines other sessions changed meanwhile stay; the group
// then holds the stored lines. Manager checks are accepted from a main administrator only.
ActionResult SaveGroupSetup(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                            const GroupSymbolMap::GroupSetupResult &result);

// The managers a group can be given to (those who are not main administrators), by name in key
// order; empty when the list could not be read.
QStringList GroupManagers(DbSession &session);

} // namespace Mt4GroupActions
