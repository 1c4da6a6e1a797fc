/*
 * Builds MT4 server groups from their rows, answers the console's per-group settings from two
 * parameter lists, and keeps one source's groups in an owning list found by key and by name.
 * ApplyParams derives the slots, margin levels and getShow from the lists, so it runs after every
 * change to them, including construction. Lookups give the first match in list order, so any
 * change of key or name goes through unindex, edit, then index.
 */
#include "model/groupserver.h"

#include "foundation/paramlist.h"
#include "model/user.h"

#include <algorithm>

// The slot number is appended to each key, so slot 7 reads "min_lot7". Lot fields fall back to a
// fresh slot's values and the rest fall back to 0.
TGroupSymbolMT4 TGroupSymbolMT4::FromParams(const QStringList &serverParams, int index)
{
    const QString n = QString::number(index);
    TGroupSymbolMT4 slot;
    slot.index_group = index;
    slot.min_lot = GetParamIntDef(serverParams, QStringLiteral("min_lot") + n, slot.min_lot);
    slot.max_lot = GetParamIntDef(serverParams, QStringLiteral("max_lot") + n, slot.max_lot);
    slot.step_lot = GetParamIntDef(serverParams, QStringLiteral("step_lot") + n, slot.step_lot);
    slot.execution = GetParamIntDef(serverParams, QStringLiteral("execution") + n, 0);
    slot.trade = GetParamIntDef(serverParams, QStringLiteral("trade") + n, 0);
    slot.show = GetParamIntDef(serverParams, QStringLiteral("show") + n, 0);
    slot.spread_diff = GetParamIntDef(serverParams, QStringLiteral("spread_diff") + n, 0);
    return slot;
}

TGroupServer::TGroupServer()
{
    ApplyParams();
}

void TGroupServer::readRow(int pk, int pkSource, const QString &name, const QString &serverParams,
                           const QString &userParams)
{
    PK_GROUP_MT4 = pk;
    PK_SOURCE = pkSource;
    name_group = name;
    ParamTextToList(serverParams, ListParamGroupServer);
    ParamTextToList(userParams, ListParamGroupUser);
    // Runs only after both lists are replaced, so the derived fields match the row just read.
    ApplyParams();
}

void TGroupServer::ApplyParams()
{
    for (int i = 0; i < SymbolGroupCount; ++i)
        ListSymbolGroup[i] = TGroupSymbolMT4::FromParams(ListParamGroupServer, i);
    margin_stopout = GetParamInt(ListParamGroupServer, QStringLiteral("margin_stopout"));
    margin_call = GetParamInt(ListParamGroupServer, QStringLiteral("margin_call"));
    // The comparison is exact and case-sensitive: only the value "on" sets the flag.
    getShow = GetParamValue(ListParamGroupUser, QStringLiteral("key_show")) == QLatin1String("on");
}

bool TGroupServer::GetCopy(int pkSource) const
{
    return GetParamValue(ListParamGroupUser, QStringLiteral("copy_") + QString::number(pkSource)) ==
           QLatin1String("on");
}

bool TGroupServer::GetUseForManager(const QString &managerName, bool mainAdministrator) const
{
    // The main administrator skips the list; any other manager needs "manager_view_<name>=on".
    if (mainAdministrator)
        return true;
    return GetParamValue(ListParamGroupUser, QStringLiteral("manager_view_") + managerName) ==
           QLatin1String("on");
}

int TGroupServer::GetControlLogin() const
{
    return GetParamInt(ListParamGroupUser, QStringLiteral("Control_login"));
}

bool TGroupServer::GetAggregator() const
{
    return GetParamValue(ListParamGroupUser, QStringLiteral("Aggregator")) == QLatin1String("on");
}

bool TGroupServer::GetIgnoreClose() const
{
    return GetParamOnOff(ListParamGroupUser, QStringLiteral("IgnoreClose"), false);
}

qsizetype GroupMT4List::position(const TGroupServer *group) const
{
    const auto it = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                 [group](const auto &g) { return g.get() == group; });
    // Gives size() for a group that is not listed, which take() tests for; the cost is linear in
    // the list length.
    return it - m_groups.cbegin();
}

void GroupMT4List::index(TGroupServer *group)
{
    // Orders the groups that share a key or name by list position, so first() gives the earliest
    // listed. add() pushes the group before indexing so that position() can find it.
    const auto before = [this](const TGroupServer *a, const TGroupServer *b) {
        return position(a) < position(b);
    };
    m_byKey.insert(group->PK_GROUP_MT4, group, before);
    m_byName.insert(group->name_group, group, before);
}

void GroupMT4List::unindex(TGroupServer *group)
{
    m_byKey.remove(group->PK_GROUP_MT4, group);
    m_byName.remove(group->name_group, group);
}

void GroupMT4List::updateServerSide(TGroupServer *group, const QString &name,
                                    const QString &serverParams)
{
    // Unindexes under the old name before changing it, so the lookup entry is found by the name it
    // was filed under.
    unindex(group);
    group->name_group = name;
    ParamTextToList(serverParams, group->ListParamGroupServer);
    group->ApplyParams();
    index(group);
}

TGroupServer *GroupMT4List::add(std::unique_ptr<TGroupServer> group)
{
    if (!group)
        return nullptr;
    TGroupServer *added = group.get();
    m_groups.push_back(std::move(group));
    index(added);
    return added;
}

std::unique_ptr<TGroupServer> GroupMT4List::take(TGroupServer *group)
{
    // A null group is never listed, because add() refuses null, so it also yields size() and is
    // refused.
    const qsizetype at = position(group);
    if (group == nullptr || at == size())
        return nullptr;
    // Taken out of both lookups before the list gives up its slot, so no lookup keeps the pointer
    // the caller now owns.
    unindex(group);
    std::unique_ptr<TGroupServer> taken = std::move(m_groups[at]);
    m_groups.erase(m_groups.begin() + at);
    return taken;
}

void GroupMT4List::clear()
{
    m_byKey.clear();
    m_byName.clear();
    m_groups.clear();
}

void GroupMT4List::assign(std::vector<std::unique_ptr<TGroupServer>> groups)
{
    // Goes through add(), so null entries are skipped and the lookups are rebuilt in order.
    clear();
    for (auto &group : groups)
        add(std::move(group));
}

int GroupMT4List::GroupKey(const QString &name) const
{
    const TGroupServer *group = GetGroupMT4(name);
    return group ? group->PK_GROUP_MT4 : -1;
}

QString GroupMT4List::GroupName(int pkGroupMT4) const
{
    const TGroupServer *group = GetGroupMT4(pkGroupMT4);
    return group ? group->name_group : QString();
}

std::optional<bool> GroupMT4List::UseForManager(int pkGroupMT4, const ViewingManager &manager) const
{
    const TGroupServer *group = GetGroupMT4(pkGroupMT4);
    // Returning none tells an unknown group apart from a group the manager may not see.
    if (!group)
        return std::nullopt;
    return group->GetUseForManager(manager.name, manager.ShowAdmin);
}

std::optional<bool> GroupMT4List::Show(int pkGroupMT4) const
{
    const TGroupServer *group = GetGroupMT4(pkGroupMT4);
    if (!group)
        return std::nullopt;
    return group->getShow;
}

std::optional<QStringList> GroupMT4List::UserParams(int pkGroupMT4) const
{
    const TGroupServer *group = GetGroupMT4(pkGroupMT4);
    if (!group)
        return std::nullopt;
    return group->ListParamGroupUser;
}

TGroupServer *GroupMT4List::GetGroupMT4(int pkGroup) const
{
    return m_byKey.first(pkGroup);
}

TGroupServer *GroupMT4List::GetGroupMT4(const QString &name) const
{
    return m_byName.first(name);
}
