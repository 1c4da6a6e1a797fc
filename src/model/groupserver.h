#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// One of the 32 symbol-group slots of an MT4 group, as the MT4 server defines it. Lots are in
// the server's units (hundredths of a lot).
class TGroupSymbolMT4 final
{
public:
    int index_group = 0; // the slot number, 0 to 31
    int min_lot = 1;
    int max_lot = 100000;
    int step_lot = 1;
    int execution = 0;
    int trade = 0;
    int show = 0;
    int spread_diff = 0;
    int comm_base = 0; // reserved
    int comm_type = 0; // reserved
    int comm_lots = 0; // reserved

    // Slot `index` of a PARAM_GROUP_SERVER list: each key with the slot number appended
    // ("min_lot7"); a missing or non-integer value keeps the default.
    static TGroupSymbolMT4 FromParams(const QStringList &serverParams, int index);
};

// A group of an MT4 server source (GROUP_MT4 row). Accounts name it by name (group_mt4).
class TGroupServer final
{
public:
    static constexpr int SymbolGroupCount = 32;

    QString name_group;
    int PK_GROUP_MT4 = 0;
    int PK_SOURCE = 0; // the MT4 server source that owns the group
    QString valuta;    // reserved
    std::array<TGroupSymbolMT4, SymbolGroupCount> ListSymbolGroup;
    QStringList ListParamGroupServer; // written by the bridge, only read here
    QStringList ListParamGroupUser;   // the console's settings for the group
    bool getShow = false;             // "key_show" is "on": the group's accounts are shown
    int margin_stopout = 0;           // reserved
    int margin_call = 0;              // reserved

    TGroupServer();

    template <FieldRow Row> static std::unique_ptr<TGroupServer> CreateSQL(const Row &row);
    // Re-reads the row in place, so that pointers to the group stay valid.
    template <FieldRow Row> void UpdateSQL(const Row &row);
    // Rebuilds the slots, the margin levels and getShow from the two lists.
    void ApplyParams();

    // Whether the group's trades are copied to the source of that key ("copy_<key>" is "on").
    bool GetCopy(int pkSource) const;
    // The main administrator sees every group; another manager when "manager_view_<name>" is
    // "on".
    bool GetUseForManager(const QString &managerName, bool mainAdministrator) const;
    // Login of the account on the controlling source that controls the whole group; 0 for none.
    int GetControlLogin() const;
    bool GetAggregator() const;  // "Aggregator" is "on"
    bool GetIgnoreClose() const; // "IgnoreClose" is "on"

private:
    void readRow(int pk, int pkSource, const QString &name, const QString &serverParams,
                 const QString &userParams);
};

// The MT4 groups of one source (the source's ListGroupMT4): owned, in list order, found by key
// and by exact name with the answer a walk of the list in order gives (the first match).
class GroupMT4List final : public GroupMT4Directory
{
public:
    GroupMT4List() = default;
    Q_DISABLE_COPY_MOVE(GroupMT4List)

    // What the accounts of the source ask of their groups.
    int GroupKey(const QString &name) const override;
    QString GroupName(int pkGroupMT4) const override;
    std::optional<bool> UseForManager(int pkGroupMT4, const ViewingManager &manager) const override;
    std::optional<bool> Show(int pkGroupMT4) const override;
    std::optional<QStringList> UserParams(int pkGroupMT4) const override;

    const std::vector<std::unique_ptr<TGroupServer>> &items() const { return m_groups; }
    qsizetype size() const { return qsizetype(m_groups.size()); }
    TGroupServer *add(std::unique_ptr<TGroupServer> group);
    // Removes a listed group and hands it back; none when it is not listed.
    std::unique_ptr<TGroupServer> take(TGroupServer *group);
    void clear();
    // Replaces the list, as a load does.
    void assign(std::vector<std::unique_ptr<TGroupServer>> groups);

    TGroupServer *GetGroupMT4(int pkGroup) const;
    TGroupServer *GetGroupMT4(const QString &name) const; // letter case counts
    // Re-reads a listed group's row in place (pointers to it stay valid) and keeps the lookups
    // in step with a new key or name.
    template <FieldRow Row> void update(TGroupServer *group, const Row &row);
    // The server's side of a listed group changed (name and PARAM_GROUP_SERVER); the console's
    // own settings of the group stay.
    void updateServerSide(TGroupServer *group, const QString &name, const QString &serverParams);

private:
    qsizetype position(const TGroupServer *group) const;
    void index(TGroupServer *group);
    void unindex(TGroupServer *group);

    std::vector<std::unique_ptr<TGroupServer>> m_groups;
    ListIndex<int, TGroupServer> m_byKey;
    ListIndex<QString, TGroupServer> m_byName;
};

template <FieldRow Row> std::unique_ptr<TGroupServer> TGroupServer::CreateSQL(const Row &row)
{
    auto group = std::make_unique<TGroupServer>();
    group->UpdateSQL(row);
    return group;
}

template <FieldRow Row> void TGroupServer::UpdateSQL(const Row &row)
{
    readRow(row.fieldInt(QStringLiteral("PK_GROUP_MT4"), 0),
            row.fieldInt(QStringLiteral("PK_SOURCE"), 0),
            row.fieldText(QStringLiteral("NAME_GROUP_MT4")),
            row.fieldText(QStringLiteral("PARAM_GROUP_SERVER")),
            row.fieldText(QStringLiteral("PARAM_GROUP_USER")));
}

template <FieldRow Row> void GroupMT4List::update(TGroupServer *group, const Row &row)
{
    unindex(group);
    group->UpdateSQL(row);
    index(group);
}
