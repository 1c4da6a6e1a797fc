/*
 * Turns one server's MT4 groups into grid rows and lets the manager edit the "Clearing default"
 * and "Show" cells. The Mt4GroupTexts functions derive a group's copy-target text and the list of
 * choices from the group's flags and the shared source list. The model shows that text in its
 * cells and offers the list through ChoicesRole. The delegate builds a combo box from that role,
 * preselects the shown text, and writes the chosen text back with EditRole, which setData hands to
 * the clearing handler. Show clicks reach the show handler through toggleCell, and both kinds of
 * edit need setEditable(true) and a set handler.
 */
#include "views/groups/mt4groupsmodel.h"

#include "foundation/paramlist.h"
#include "model/groupserver.h"
#include "model/source.h"

#include <QComboBox>

namespace Mt4GroupTexts {

QString ClearingDefaultText(const TGroupServer &group,
                            const std::vector<std::unique_ptr<TSource>> &sources)
{
    // Aggregator mode wins over any copy flag, so a group that has both reads "Aggregator".
    if (group.GetAggregator())
        return QLatin1String(Aggregator);
    // Only the first source in list order that the group copies to is named: a group copying to A
    // and B shows A.
    for (const auto &source : sources)
        if (group.GetCopy(source->PK_SOURCE))
            return source->NameSource;
    return QLatin1String(DoNotCopy);
}

QStringList ClearingDefaultChoices(const TSource &server,
                                   const std::vector<std::unique_ptr<TSource>> &sources)
{
    QStringList choices{QLatin1String(DoNotCopy)};
    // Aggregator is offered only when the server's own "Aggregator" parameter is on; a missing
    // parameter counts as off.
    if (GetParamOnOff(server.ListParamSource, QLatin1String(Aggregator), false))
        choices.append(QLatin1String(Aggregator));
    for (const auto &source : sources)
        if (source.get() != &server && source->GetClearing())
            choices.append(source->NameSource);
    return choices;
}

int ClearingDefaultChoice(const TGroupServer &group, const TSource &server,
                          const std::vector<std::unique_ptr<TSource>> &sources)
{
    // The shown text can be missing from the choices, for example a target that is no longer a
    // clearing source, or Aggregator after the server's parameter was turned off; then index 0,
    // "Do not copy", is preselected.
    const qsizetype at =
        ClearingDefaultChoices(server, sources).indexOf(ClearingDefaultText(group, sources));
    return at < 0 ? 0 : int(at);
}

} // namespace Mt4GroupTexts

Mt4GroupsModel::Mt4GroupsModel(const std::vector<std::unique_ptr<TSource>> &sources,
                               QObject *parent)
    : ConsoleGridModel(parent), m_sources(sources)
{
}

void Mt4GroupsModel::setGroups(TSource *server, std::vector<TGroupServer *> groups)
{
    // The server and the rows are replaced together inside the callback given to rebuildGrid.
    rebuildGrid([&] {
        m_server = server;
        m_groups = std::move(groups);
    });
}

TGroupServer *Mt4GroupsModel::groupAt(int row) const
{
    // Any row outside 0..count-1 gives nullptr, including the -1 row of an invalid index, and
    // callers here treat that as no group.
    return row >= 0 && row < objectCount() ? m_groups[size_t(row)] : nullptr;
}

int Mt4GroupsModel::rowOf(const TGroupServer *group) const
{
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i] == group)
            return int(i);
    return -1;
}

QString Mt4GroupsModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QStringLiteral("№");
    case Column::Group:
        return QStringLiteral("Group");
    case Column::ClearingDefault:
        return QStringLiteral("Clearing default");
    case Column::Show:
        return QStringLiteral("Show");
    case Column::ColumnCount:
        break;
    }
    return QString();
}

GridCell Mt4GroupsModel::cell(int row, int column) const
{
    GridCell cell;
    const TGroupServer *group = groupAt(row);
    if (!group)
        return cell;
    switch (Column(column)) {
    case Column::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case Column::Group:
        cell.text = group->name_group;
        break;
    case Column::ClearingDefault:
        cell.text = Mt4GroupTexts::ClearingDefaultText(*group, m_sources);
        break;
    case Column::Show:
        cell.kind = GridCell::Kind::CheckBox;
        cell.checked = group->getShow;
        break;
    case Column::ColumnCount:
        break;
    }
    return cell;
}

quintptr Mt4GroupsModel::rowKey(int row) const
{
    // The group's address is the row key; a row with no group gives key 0.
    return quintptr(groupAt(row));
}

bool Mt4GroupsModel::toggleCell(int row, int column, bool checked)
{
    TGroupServer *group = groupAt(row);
    if (!group || Column(column) != Column::Show || !m_editable || !m_showHandler)
        return false;
    // The handler's answer becomes the toggle result; the view's handler always answers false
    // because it refreshes the row itself.
    return m_showHandler(group, checked);
}

QVariant Mt4GroupsModel::data(const QModelIndex &index, int role) const
{
    // Choices exist only for a valid Clearing default cell while a server is set; otherwise an
    // invalid variant makes the delegate use the base editor.
    if (role == ChoicesRole) {
        if (!m_server || Column(index.column()) != Column::ClearingDefault || !groupAt(index.row()))
            return QVariant();
        return Mt4GroupTexts::ClearingDefaultChoices(*m_server, m_sources);
    }
    // The editor starts from the shown text, so no separate edit value exists.
    if (role == Qt::EditRole && Column(index.column()) == Column::ClearingDefault)
        return ConsoleGridModel::data(index, Qt::DisplayRole);
    return ConsoleGridModel::data(index, role);
}

Qt::ItemFlags Mt4GroupsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = ConsoleGridModel::flags(index);
    // Without the edit right the Show box is not checkable, and Clearing default never gains the
    // editable flag.
    if (!m_editable)
        return result & ~Qt::ItemIsUserCheckable;
    const TGroupServer *group = groupAt(index.row());
    // The copy target is chosen only for groups whose accounts are shown.
    if (group && group->getShow && Column(index.column()) == Column::ClearingDefault)
        result |= Qt::ItemIsEditable;
    return result;
}

bool Mt4GroupsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return ConsoleGridModel::setData(index, value, role);
    TGroupServer *group = groupAt(index.row());
    // The flags are checked again, so a value set by code obeys the same rule as the editor: it
    // needs the right and a shown group.
    if (!group || Column(index.column()) != Column::ClearingDefault ||
        !(flags(index) & Qt::ItemIsEditable) || !m_clearingHandler)
        return false;
    // Success is reported as soon as the handler has the value; whether anything is stored is
    // decided later, outside the model.
    m_clearingHandler(group, value.toString());
    return true;
}

QWidget *Mt4ClearingDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QVariant choices = index.data(Mt4GroupsModel::ChoicesRole);
    // Cells without choices keep the base delegate's editor.
    if (!choices.isValid())
        return ConsoleGridDelegate::createEditor(parent, option, index);
    auto *combo = new QComboBox(parent);
    combo->addItems(choices.toStringList());
    return combo;
}

void Mt4ClearingDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return ConsoleGridDelegate::setEditorData(editor, index);
    const int at = combo->findText(index.data(Qt::DisplayRole).toString());
    // If the shown text is not in the list, the first item is selected.
    combo->setCurrentIndex(at < 0 ? 0 : at);
}

void Mt4ClearingDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return ConsoleGridDelegate::setModelData(editor, model, index);
    // Choosing the current source again changes nothing; "Aggregator" again opens its choice.
    const QString chosen = combo->currentText();
    // Shown "Do not copy" and chosen "Do not copy": nothing is written. Shown "Aggregator" and
    // chosen "Aggregator": the value is written, so the member choice opens again.
    if (chosen == QLatin1String(Mt4GroupTexts::Aggregator) ||
        chosen != index.data(Qt::DisplayRole).toString())
        model->setData(index, chosen, Qt::EditRole);
}
