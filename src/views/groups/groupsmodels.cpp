/*
 * Grid models for the Groups tab. GroupsModel keeps a vector of raw pointers into the session's
 * group list, rebuilt by reload, and keys each row by the group's address. Edits to the Def, Name
 * and Template cells do not change the group: they become signals, and the row is redrawn from
 * whatever the receiver stored. GroupAccountsModel shows one side of a DealingWorkingCopy, reading
 * the entry for each row on demand and writing ticks straight into the copy. m_shown records how
 * many accounts the grid was told about at its last reload.
 */
#include "views/groups/groupsmodels.h"

#include "model/groupbridge.h"
#include "model/shablon.h"
#include "session/dealingactions.h"

// --- GroupsModel

GroupsModel::GroupsModel(const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                         const std::vector<std::unique_ptr<TShablonBridge>> &templates,
                         QObject *parent)
    : ConsoleGridModel(parent), m_groups(groups), m_templates(templates)
{
    reload();
}

void GroupsModel::reload()
{
    // The rows borrow pointers owned by m_groups, so they are rebuilt inside rebuildGrid's
    // callback whenever that list changes.
    rebuildGrid([this] {
        m_rows.clear();
        for (const auto &group : m_groups)
            m_rows.push_back(group.get());
    });
}

void GroupsModel::groupRemoved(const TGroupBridge *group)
{
    const int row = rowOf(group);
    // A group that has no row, or has already lost it, is ignored.
    if (row < 0)
        return;
    removeGridRows(row, 1, [this, row] { m_rows.erase(m_rows.begin() + row); });
}

void GroupsModel::setEditable(bool on)
{
    if (m_editable == on)
        return;
    m_editable = on;
    // Flags and check boxes depend on m_editable, so every cell is announced as changed. An empty
    // grid is skipped because index(-1, …) would be invalid.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, gridColumnCount() - 1));
}

TGroupBridge *GroupsModel::group(int row) const
{
    // Out-of-range rows, including the -1 from rowOf, give null.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int GroupsModel::rowOf(const TGroupBridge *group) const
{
    // This is a linear search by address, returning -1 when the group has no row.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (m_rows[size_t(row)] == group)
            return row;
    }
    return -1;
}

QString GroupsModel::columnTitle(int column) const
{
    return GroupColumnTitle(GroupColumn(column));
}

GridCell GroupsModel::cell(int row, int column) const
{
    const TGroupBridge *shown = group(row);
    if (!shown)
        return GridCell{};
    // Only the Template column looks the group's template name up in m_templates. Every other
    // column gets an empty string.
    return GroupCell(*shown, GroupColumn(column),
                     column == int(GroupColumn::Template) ? GroupTemplateName(*shown, m_templates)
                                                          : QString());
}

quintptr GroupsModel::rowKey(int row) const
{
    // The group's address is the row key. An out-of-range row gives 0.
    return reinterpret_cast<quintptr>(group(row));
}

bool GroupsModel::toggleCell(int row, int column, bool checked)
{
    TGroupBridge *toggled = group(row);
    // Only the Default column of a valid row, while editable, reports a toggle.
    if (!toggled || column != int(GroupColumn::Default) || !m_editable)
        return false;
    // The view stores the flag and refreshes the rows with what was stored.
    emit defaultToggled(toggled, checked);
    return false;
}

QVariant GroupsModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::EditRole && index.isValid()) {
        // Only Name and Template give their text to an editor. Every other column gives an empty
        // QVariant for EditRole.
        if (index.column() == int(GroupColumn::Name) ||
            index.column() == int(GroupColumn::Template))
            return cell(index.row(), index.column()).text;
        return {};
    }
    if (role == ChoicesRole && index.isValid() && index.column() == int(GroupColumn::Template))
        return GroupTemplateChoices(m_templates);
    return ConsoleGridModel::data(index, role);
}

Qt::ItemFlags GroupsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = ConsoleGridModel::flags(index);
    if (!index.isValid())
        return result;
    // When read-only, the check box is no longer checkable and no cell is editable.
    if (!m_editable)
        return result & ~Qt::ItemIsUserCheckable;
    if (index.column() == int(GroupColumn::Name) || index.column() == int(GroupColumn::Template))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GroupsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return ConsoleGridModel::setData(index, value, role);
    TGroupBridge *edited = index.isValid() ? group(index.row()) : nullptr;
    if (!edited || !m_editable)
        return false;
    if (index.column() == int(GroupColumn::Name)) {
        const QString name = value.toString();
        // An unchanged name emits nothing and does not count as an edit.
        if (name == edited->name_group)
            return false;
        emit nameEdited(edited, name);
    } else if (index.column() == int(GroupColumn::Template)) {
        const QStringList choices = GroupTemplateChoices(m_templates);
        // The combo delegate sends an int index. Text is looked up in the choices instead, so with
        // choices ["Empty", "A"] the value "A" gives 1.
        const int chosen = value.typeId() == QMetaType::Int
                               ? value.toInt()
                               : int(choices.indexOf(value.toString()));
        if (chosen < 0 || chosen >= choices.size())
            return false;
        const int pkShablon = GroupTemplateKey(m_templates, chosen);
        // Both "no template" values, -1 chosen and a stored key of 0 or less, count as no change.
        if (pkShablon == edited->PK_Shablon || (pkShablon < 0 && edited->PK_Shablon <= 0))
            return false;
        emit templateChosen(edited, pkShablon);
    } else {
        return false;
    }
    // With a direct connection the receiver has already stored the change, so this redraw shows
    // the stored value.
    refreshRows(index.row(), index.row());
    return true;
}

// --- GroupAccountsModel

GroupAccountsModel::GroupAccountsModel(DealingWorkingCopy &copy, Side side,
                                       std::function<QString(int)> groupName, QObject *parent)
    : ConsoleGridModel(parent), m_copy(copy), m_side(side), m_groupName(std::move(groupName))
{
    reload();
}

void GroupAccountsModel::reload()
{
    // The count is fixed here, and cell, rowKey and toggleCell treat rows at or past it as the
    // empty row.
    rebuildGrid([this] { m_shown = accountCount(); });
}

int GroupAccountsModel::accountCount() const
{
    return int(m_side == Side::Available ? m_copy.available().size() : m_copy.selected().size());
}

int GroupAccountsModel::gridColumnCount() const
{
    // The Selected side shows only the columns before GroupBridge.
    return m_side == Side::Available ? int(GroupAccountColumn::ColumnCount)
                                     : int(GroupAccountColumn::GroupBridge);
}

int GroupAccountsModel::objectCount() const
{
    // This keeps one row even when there are no accounts. For example, m_shown 0 gives 1 row, and
    // row 0 draws GroupAccountEmptyCell.
    return std::max(1, m_shown);
}

QString GroupAccountsModel::columnTitle(int column) const
{
    return GroupAccountColumnTitle(GroupAccountColumn(column));
}

GridCell GroupAccountsModel::cell(int row, int column) const
{
    const DealingWorkingCopy::Entry *entry =
        row < m_shown
            ? (m_side == Side::Available ? m_copy.availableAt(row) : m_copy.selectedAt(row))
            : nullptr;
    if (!entry)
        return GroupAccountEmptyCell(GroupAccountColumn(column));
    // The group name is looked up only for the GroupBridge column and only if a lookup was given.
    // entry->edited is passed as the group key.
    const QString groupName = column == int(GroupAccountColumn::GroupBridge) && m_groupName
                                  ? m_groupName(entry->edited)
                                  : QString();
    return GroupAccountCell(*entry->user, entry->ticked, GroupAccountColumn(column), groupName);
}

quintptr GroupAccountsModel::rowKey(int row) const
{
    const DealingWorkingCopy::Entry *entry =
        row < m_shown
            ? (m_side == Side::Available ? m_copy.availableAt(row) : m_copy.selectedAt(row))
            : nullptr;
    // The empty row, or a row with no entry, has key 0.
    return entry ? reinterpret_cast<quintptr>(entry->user) : 0;
}

bool GroupAccountsModel::toggleCell(int row, int column, bool checked)
{
    // The empty row past m_shown cannot be ticked. Valid ticks go straight into the working copy,
    // so the toggle is accepted.
    if (column != int(GroupAccountColumn::Tick) || row >= m_shown)
        return false;
    if (m_side == Side::Available)
        m_copy.tickAvailable(row, checked);
    else
        m_copy.tickSelected(row, checked);
    return true;
}
