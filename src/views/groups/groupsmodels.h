#pragma once

#include "views/grid/consolegrid.h"
#include "views/groups/grouprows.h"

#include <functional>
#include <memory>
#include <vector>

class DealingWorkingCopy;
class TGroupBridge;
class TShablonBridge;

// The dealing groups grid: one row per group of the session's list, in load order. "Def",
// "Name" and "Template" are edited here but stored by the view through the session's actions:
// the model only reports what the manager did (defaultToggled, nameEdited, templateChosen) and
// shows the group as it is afterwards.
class GroupsModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupsModel)

public:
    // The choices of the Template column's editor (a QStringList) on Qt::EditRole's neighbour.
    static constexpr int ChoicesRole = Qt::UserRole + 10;

    GroupsModel(const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                const std::vector<std::unique_ptr<TShablonBridge>> &templates,
                QObject *parent = nullptr);

    // The rows again from the list (groups added or dropped, a reload).
    void reload();
    // Every row compared and rewritten where a cell changed (a group or template changed).
    void refreshAll() { refreshRows(); }
    // Before the group is freed: its row goes.
    void groupRemoved(const TGroupBridge *group);
    // Editing off: a manager who may only look.
    void setEditable(bool on);
    bool editable() const { return m_editable; }

    TGroupBridge *group(int row) const;
    int rowOf(const TGroupBridge *group) const;

    // ConsoleGridModel
    int gridColumnCount() const override { return int(GroupColumn::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override;
    bool toggleCell(int row, int column, bool checked) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void defaultToggled(TGroupBridge *group, bool on);
    void nameEdited(TGroupBridge *group, const QString &name);
    // `pkShablon` -1 for "Empty".
    void templateChosen(TGroupBridge *group, int pkShablon);

private:
    const std::vector<std::unique_ptr<TGroupBridge>> &m_groups;
    const std::vector<std::unique_ptr<TShablonBridge>> &m_templates;
    std::vector<TGroupBridge *> m_rows;
    bool m_editable = true;
};

// One of the two account grids of the Groups tab, over the working copy: "Avaliable accounts."
// (with the "Group bridge" column) or "Selected accounts.". The grid keeps one empty row when it
// has no account. The check boxes are the working copy's ticks.
class GroupAccountsModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupAccountsModel)

public:
    enum class Side
    {
        Available,
        Selected
    };
    // `groupName` names a dealing group key (empty for none).
    GroupAccountsModel(DealingWorkingCopy &copy, Side side, std::function<QString(int)> groupName,
                       QObject *parent = nullptr);

    // The rows again from the working copy (it was rebuilt, accounts moved).
    void reload();
    Side side() const { return m_side; }
    int accountCount() const;

    // ConsoleGridModel
    int gridColumnCount() const override;
    int objectCount() const override;
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override;
    bool toggleCell(int row, int column, bool checked) override;

private:
    DealingWorkingCopy &m_copy;
    Side m_side;
    std::function<QString(int)> m_groupName;
    int m_shown = 0; // accounts the grid announced since its last reload
};
