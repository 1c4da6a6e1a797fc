/*
 * Applies changes to an MT4 group's console settings. Show, clearing default and aggregator build
 * "key=value" edit lines and pass them to GroupActions::SaveGroupMT4, which does the rights check
 * and the write. The group setup save checks rights itself and merges its result into the group's
 * stored parameter lines through MergeParamText. After a successful merge the in-memory group
 * takes the merged lines and its show flag is computed again from them.
 */
#include "session/mt4groupactions.h"

#include "database/managerstore.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/groupserver.h"
#include "model/manager.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "session/actionrights.h"
#include "session/groupactions.h"

namespace Mt4GroupActions {

namespace {

// Where the group's parameter lines are read and written for MergeParamText, keyed by
// group.PK_GROUP_MT4.
const ParamColumn groupUserParams{QLatin1String("GROUP_MT4"), QLatin1String("PARAM_GROUP_USER"),
                                  QLatin1String("PK_GROUP_MT4")};

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

bool MayEdit(const ManagerRights &rights)
{
    // No group is passed, so only the edit right is judged here, not the sight of a particular
    // group.
    return !ActionRights::Refusal(rights, EditRight::GroupMT4).has_value();
}

ActionResult SaveShow(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                      bool show)
{
    return GroupActions::SaveGroupMT4(rights, session, group,
                                      {QStringLiteral("key_show=") + onOff(show)});
}

ActionResult SaveClearingDefault(const ManagerRights &rights, DbSession &session,
                                 TGroupServer &group,
                                 const std::vector<std::unique_ptr<TSource>> &sources,
                                 int pkClearing)
{
    // Example: sources with keys 3, 5 and 7 and pkClearing 5 give "Aggregator=off", "copy_3=off",
    // "copy_7=off", "copy_5=on". With pkClearing -1 every copy line is off and no on line is
    // added.
    QStringList edits{QStringLiteral("Aggregator=off")};
    for (const auto &source : sources)
        if (source->PK_SOURCE != pkClearing)
            edits.append(QStringLiteral("copy_%1=off").arg(source->PK_SOURCE));
    if (pkClearing >= 0)
        edits.append(QStringLiteral("copy_%1=on").arg(pkClearing));
    return GroupActions::SaveGroupMT4(rights, session, group, edits);
}

ActionResult SaveAggregator(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                            const QStringList &edits)
{
    return GroupActions::SaveGroupMT4(rights, session, group, edits);
}

ActionResult SaveGroupSetup(const ManagerRights &rights, DbSession &session, TGroupServer &group,
                            const GroupSymbolMap::GroupSetupResult &result)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupMT4, group))
        return *refused;
    // Checked after the general refusal, so a missing right or sight is reported first. A setup
    // that carries manager views from someone who is not a main administrator is refused whole.
    if (result.managerViews && !rights.isMainAdmin())
        return ActionResult::Refused;
    QStringList merged;
    // The callback gets the lines stored now and replaces them with the merged form, so lines
    // others changed meanwhile are kept. On failure the group object keeps its old lines.
    if (!MergeParamText(
            session, groupUserParams, group.PK_GROUP_MT4,
            [&](QStringList &params) { params = GroupSymbolMap::mergeGroupSetup(params, result); },
            &merged))
        return ActionResult::NotSaved;
    group.ListParamGroupUser = merged;
    // getShow must follow the stored lines: only the value "on" sets it.
    group.getShow = GetParamValue(merged, QStringLiteral("key_show")) == QLatin1String("on");
    return ActionResult::Saved;
}

QStringList GroupManagers(DbSession &session)
{
    QStringList names;
    // Main administrators are left out, and the rest keep the order LoadManagers gives.
    for (const auto &manager : LoadManagers(session))
        if (!manager->isMainAdmin())
            names.append(manager->USER_MANAGER);
    return names;
}

} // namespace Mt4GroupActions
