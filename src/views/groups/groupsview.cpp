/*
 * Builds and drives the Groups tab: a groups grid above two account grids (available and selected)
 * that share one DealingWorkingCopy. Group edits arrive as GroupsModel signals and are carried out
 * through DealingActions against the database and bridge commands. The groups grid is then redrawn
 * from what was stored. Account moves build up in the working copy until save() plans and stores
 * them or cancel() drops them, and mayLeave asks the dialog host first when moves would otherwise
 * be lost. Session and source-list notices keep the models, the source combo and the selected
 * group in step.
 */
#include "views/groups/groupsview.h"

#include "dialogs/filterpanel.h"
#include "database/dbsession.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "views/grid/consolegrid.h"
#include "views/groups/groupsdialoghost.h"
#include "views/groups/groupsmodels.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int windowsColorOf(const QColor &color)
{
    // Red goes in the low byte, green in the next and blue in the third. For example, (10, 20, 30)
    // gives 10 + 5120 + 1966080 = 1971210.
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

// The Template column's editor: a drop-down of the model's choices, handing the chosen index
// back to the model.
class TemplateChoiceDelegate final : public ConsoleGridDelegate
{
public:
    using ConsoleGridDelegate::ConsoleGridDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        // The items come from the model's ChoicesRole, so the order matches the indices that
        // setData checks.
        box->addItems(index.data(GroupsModel::ChoicesRole).toStringList());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        const int current = box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly);
        // A current text that is not among the choices falls back to the first choice.
        box->setCurrentIndex(current < 0 ? 0 : current);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // The index is sent as an int, so the model takes its int branch instead of matching the
        // text.
        model->setData(index, static_cast<QComboBox *>(editor)->currentIndex(), Qt::EditRole);
    }
};

bool hasAccounts(const TSource &source)
{
    // Sources without accounts are never offered in the combo.
    return !source.ListUser().empty();
}

} // namespace

TGroupsView::TGroupsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(filter)
{
    setObjectName(QStringLiteral("TabSheetGroup"));

    // The model holds references to the session's lists, so the session must outlive this view.
    m_groupsModel = new GroupsModel(session.ListGroupBridge(), session.ListShablonBridge(), this);
    // The lookup captures the session by reference. An unknown key gives an empty name.
    const auto groupName = [&session](int pk) {
        const TGroupBridge *group = session.GetGroupBridge(pk);
        return group ? group->name_group : QString();
    };
    // Both account models read the same working copy, m_copy.
    m_availableModel =
        new GroupAccountsModel(m_copy, GroupAccountsModel::Side::Available, groupName, this);
    m_selectedModel =
        new GroupAccountsModel(m_copy, GroupAccountsModel::Side::Selected, groupName, this);

    m_new = new QPushButton(QStringLiteral("New"), this);
    m_new->setObjectName(QStringLiteral("LinkNewGroupDealing"));
    connect(m_new, &QPushButton::clicked, this, [this] { newGroup(); });
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("LinkDeleteGroupDealing"));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteGroup(); });

    m_groupsGrid = new ConsoleGridView(QStringLiteral("AdvStringGridGroupDealing"), this);
    m_groupsGrid->setGridModel(m_groupsModel);
    m_groupsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupsGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    m_groupsGrid->setItemDelegateForColumn(int(GroupColumn::Template),
                                           new TemplateChoiceDelegate(m_groupsGrid));
    m_groupsGrid->setFitColumns(false);
    m_groupsGrid->setInitialColumnWidth(int(GroupColumn::Name), QStringLiteral("Group name wide"));
    m_groupsGrid->setInitialColumnWidth(int(GroupColumn::Template),
                                        QStringLiteral("Template name wide"));
    connect(m_groupsGrid, &QAbstractItemView::clicked, this, &TGroupsView::onGroupClicked);
    // Keyboard moves change the current row. A group is re-selected only when it differs from
    // m_group, which avoids rebuilding the accounts for the same group.
    connect(m_groupsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                TGroupBridge *group = m_groupsModel->group(current.row());
                if (group && group != m_group)
                    selectGroup(group);
            });
    connect(m_groupsModel, &GroupsModel::defaultToggled, this, &TGroupsView::onDefaultToggled);
    connect(m_groupsModel, &GroupsModel::nameEdited, this, &TGroupsView::onNameEdited);
    connect(m_groupsModel, &GroupsModel::templateChosen, this, &TGroupsView::onTemplateChosen);

    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("ComboBoxGroupSourceDealing"));
    m_sources->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on a user choice, not on setCurrentIndex, so showSourceInBox does not
    // loop back here. Each item's data is the TSource pointer stored as void*.
    connect(m_sources, &QComboBox::activated, this, [this](int index) {
        auto *chosen = static_cast<TSource *>(m_sources->itemData(index).value<void *>());
        if (chosen != m_copy.source())
            setSource(chosen);
    });

    m_availableGrid = new ConsoleGridView(QStringLiteral("AdvStringGridCommonAccDealing"), this);
    m_availableGrid->setGridModel(m_availableModel);
    m_availableGrid->setFitColumns(true);
    m_selectedGrid = new ConsoleGridView(QStringLiteral("AdvStringGridGroupAccDealing"), this);
    m_selectedGrid->setGridModel(m_selectedModel);
    m_selectedGrid->setFitColumns(true);

    // Each button ticks or unticks a whole side, then redraws only that side's grid.
    const auto tickButton = [this](const QString &caption, GroupAccountsModel *model, bool on) {
        auto *button = new QPushButton(caption, this);
        connect(button, &QPushButton::clicked, this, [this, model, on] {
            if (model == m_availableModel)
                m_copy.tickAllAvailable(on);
            else
                m_copy.tickAllSelected(on);
            model->refreshRows();
        });
        m_tickButtons.append(button);
        return button;
    };
    m_moveIn = new QPushButton(QStringLiteral(">>"), this);
    m_moveIn->setObjectName(QStringLiteral("SpeedButtonInGroupDealing"));
    m_moveIn->setToolTip(QStringLiteral("Into the group"));
    connect(m_moveIn, &QPushButton::clicked, this, &TGroupsView::moveIn);
    m_moveOut = new QPushButton(QStringLiteral("<<"), this);
    m_moveOut->setObjectName(QStringLiteral("SpeedButtonDelGroupDealing"));
    m_moveOut->setToolTip(QStringLiteral("Out of the group"));
    connect(m_moveOut, &QPushButton::clicked, this, &TGroupsView::moveOut);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("BitBtnSaveGroupAccDealing"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtnCancelGroupAccDealing"));
    connect(m_cancel, &QPushButton::clicked, this, &TGroupsView::cancel);

    // The layout is kept so setFilterPanel can insert the panel into it later.
    auto *groupTools = new QHBoxLayout;
    m_groupTools = groupTools;
    groupTools->addWidget(m_new);
    groupTools->addWidget(m_delete);
    groupTools->addStretch(1);
    groupTools->addWidget(new QLabel(QStringLiteral("Source"), this));
    groupTools->addWidget(m_sources);

    auto *availableBox = new QVBoxLayout;
    availableBox->addWidget(new QLabel(QStringLiteral("Avaliable accounts."), this));
    availableBox->addWidget(m_availableGrid, 1);
    auto *availableTicks = new QHBoxLayout;
    availableTicks->addWidget(tickButton(QStringLiteral("On all"), m_availableModel, true));
    availableTicks->addWidget(tickButton(QStringLiteral("off all"), m_availableModel, false));
    availableTicks->addStretch(1);
    availableBox->addLayout(availableTicks);

    auto *moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(m_moveIn);
    moves->addWidget(m_moveOut);
    moves->addStretch(1);

    auto *selectedBox = new QVBoxLayout;
    selectedBox->addWidget(new QLabel(QStringLiteral("Selected accounts."), this));
    selectedBox->addWidget(m_selectedGrid, 1);
    auto *selectedTicks = new QHBoxLayout;
    selectedTicks->addWidget(tickButton(QStringLiteral("On all"), m_selectedModel, true));
    selectedTicks->addWidget(tickButton(QStringLiteral("Off all"), m_selectedModel, false));
    selectedTicks->addStretch(1);
    selectedTicks->addWidget(m_save);
    selectedTicks->addWidget(m_cancel);
    selectedBox->addLayout(selectedTicks);

    auto *accounts = new QHBoxLayout;
    accounts->addLayout(availableBox, 1);
    accounts->addLayout(moves);
    accounts->addLayout(selectedBox, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(groupTools);
    layout->addWidget(m_groupsGrid, 2);
    layout->addLayout(accounts, 3);

    // Group and template notices of the bridge, and the lists' removals.
    connect(&session, &ConsoleSession::dealingGroupChanged, this, [this](TGroupBridge *group) {
        // An unknown group means one was added, so the rows are rebuilt. Otherwise the existing
        // rows are redrawn.
        if (m_groupsModel->rowOf(group) < 0)
            m_groupsModel->reload();
        else
            m_groupsModel->refreshAll();
        // The available grid shows group names in its GroupBridge column, so it is redrawn too.
        m_availableModel->refreshRows();
        updateEnabled();
    });
    connect(&session, &ConsoleSession::shablonChanged, this,
            [this](TShablonBridge *, bool) { templatesChanged(); });
    connect(&session, &ConsoleSession::aboutToRemoveShablon, this, [this](TShablonBridge *) {
        // The names are read again once the template is gone.
        QTimer::singleShot(0, this, &TGroupsView::templatesChanged);
    });
    // The row goes before the group is freed. If it was the selected group, the accounts are
    // rebound to no group (-1).
    connect(&session, &ConsoleSession::aboutToRemoveGroupBridge, this, [this](TGroupBridge *group) {
        m_groupsModel->groupRemoved(group);
        if (group == m_group) {
            m_group = nullptr;
            m_copy.setGroup(-1);
            refreshAccountModels();
        }
        // The redraw is deferred until after the removal, so group names are read once the group
        // is gone.
        QTimer::singleShot(0, m_availableModel, [this] { m_availableModel->refreshRows(); });
        updateEnabled();
    });
    SourceList &list = session.sources();
    connect(&list, &SourceList::aboutToRemoveUser, this, [this](TUserBridge *user) {
        // The user leaves the working copy before it is freed.
        m_copy.removeUser(user);
        refreshAccountModels();
    });
    connect(&list, &SourceList::aboutToRemoveSource, this, [this](TSource *source) {
        // Only the shown source empties the copy. Its combo entry goes either way.
        if (source == m_copy.source()) {
            m_copy.clear();
            refreshAccountModels();
        }
        removeSourceEntry(source);
    });
    connect(&session, &ConsoleSession::dealingGroupAccountsChanged, this, [this](int pkUser) {
        // The models are rebuilt only when the copy reports that the listed account was reloaded.
        if (m_copy.accountReloaded(m_copy.listedUser(pkUser)))
            refreshAccountModels();
    });
    connect(&session, &ConsoleSession::sourceAdded, this, &TGroupsView::addSourceEntry);
    connect(&session, &ConsoleSession::modelUnloaded, this, [this] {
        // m_group is cleared first because the group pointers are about to go.
        m_group = nullptr;
        m_copy.clear();
        m_copy.setGroup(-1);
        m_sources->clear();
        m_groupsModel->reload();
        refreshAccountModels();
        updateEnabled();
    });
    connect(&session, &ConsoleSession::managerRightsChanged, this, [this] {
        // A fresh snapshot is taken only when there are no unsaved moves. The group binding is
        // renewed either way.
        rebuildAccounts(!m_copy.hasChanges());
        updateEnabled();
    });
    updateEnabled();
}

TGroupsView::~TGroupsView() = default;

void TGroupsView::setDialogHost(GroupsDialogHost *host)
{
    m_host = host;
}

void TGroupsView::setLinkSender(LinkSender *sender)
{
    m_commands.setSender(sender);
}

BridgeCommands *TGroupsView::commands()
{
    return m_commands.get();
}

bool TGroupsView::mayEdit() const
{
    // A null refusal means the right is granted.
    return !ActionRights::Refusal(m_session.rights(), EditRight::GroupBridge);
}

void TGroupsView::report(ActionResult result)
{
    // Results with no text, or no host, show nothing.
    const QString text = resultText(result);
    if (m_host && !text.isEmpty())
        m_host->tell(text);
}

void TGroupsView::addSourceEntry(TSource *source)
{
    if (!source || !hasAccounts(*source))
        return;
    const QVariant data = QVariant::fromValue(static_cast<void *>(source));
    // findData keeps a source from being listed twice.
    if (m_sources->findData(data) < 0)
        m_sources->addItem(source->NameSource, data);
}

void TGroupsView::removeSourceEntry(TSource *source)
{
    const int index = m_sources->findData(QVariant::fromValue(static_cast<void *>(source)));
    if (index >= 0)
        m_sources->removeItem(index);
}

void TGroupsView::showSourceInBox()
{
    // The name is remembered for reloadSources. A null or unlisted source gives index -1, which
    // leaves the combo blank.
    if (m_copy.source())
        m_sourceName = m_copy.source()->NameSource;
    m_sources->setCurrentIndex(
        m_sources->findData(QVariant::fromValue(static_cast<void *>(m_copy.source()))));
}

void TGroupsView::reloadSources()
{
    // Both names are read first, because showSourceInBox and selectGroup below overwrite them.
    const QString shown = m_sourceName;
    const QString selectedName = m_groupName;
    m_sources->clear();
    for (const auto &source : m_session.ListSource())
        addSourceEntry(source.get());
    int index = shown.isEmpty() ? -1 : m_sources->findText(shown, Qt::MatchExactly);
    // A remembered name that is no longer listed falls back to the first source, or to none when
    // the combo is empty.
    if (index < 0)
        index = m_sources->count() > 0 ? 0 : -1;
    m_sources->setCurrentIndex(index);
    TSource *chosen =
        index >= 0 ? static_cast<TSource *>(m_sources->itemData(index).value<void *>()) : nullptr;
    // The group pointer is cleared before the rows are rebuilt and the snapshot is loaded with no
    // group bound.
    m_group = nullptr;
    m_groupsModel->reload();
    m_copy.load(chosen, m_session.rights(), m_filter);
    m_copy.setGroup(-1);
    showSourceInBox();
    refreshAccountModels();
    // Row 1 (or the group shown before, by name) is selected as by a click.
    int row = 0;
    // The last group with the remembered name wins. group(r) is non-null for every r below
    // objectCount.
    for (int r = 0; r < m_groupsModel->objectCount(); ++r) {
        if (!selectedName.isEmpty() && m_groupsModel->group(r)->name_group == selectedName)
            row = r;
    }
    // With no groups, row 0 gives a null group, which clears the selection.
    selectRow(row);
    updateEnabled();
    emit captionChanged(QStringLiteral("Groups"));
}

void TGroupsView::setFilterPanel(TPanelFilter *panel)
{
    // Before "Source": the filter decides which of the source's accounts are listed.
    m_groupTools->insertWidget(m_groupTools->count() - 2, panel);
    // The panel asks for the source on each call, so it follows setSource without being told.
    panel->setSourceProvider([this] { return m_copy.source(); });
    connect(panel, &TPanelFilter::filterChanged, this, [this] {
        // Unsaved moves are kept: the new filter applies from the next snapshot (after Save or
        // Cancel, another source, the tab shown again).
        rebuildAccounts(!m_copy.hasChanges());
    });
}

void TGroupsView::activate()
{
    // A new snapshot: the stored groups of the shown source's accounts. Moves the manager was
    // not asked about (the tab was left without mayLeave) are kept rather than dropped.
    rebuildAccounts(!m_copy.hasChanges());
}

void TGroupsView::rebuildAccounts(bool snapshot)
{
    // Without a snapshot the copy's moves are kept, and only the bound group (-1 for none) is
    // renewed.
    if (snapshot)
        m_copy.load(m_copy.source(), m_session.rights(), m_filter);
    m_copy.setGroup(m_group ? m_group->PK_GROUP : -1);
    refreshAccountModels();
}

void TGroupsView::refreshAccountModels()
{
    m_availableModel->reload();
    m_selectedModel->reload();
}

// Delete and the move buttons need both the right and a selected group. Cancel is always enabled.
void TGroupsView::updateEnabled()
{
    const bool any = m_groupsModel->objectCount() > 0;
    const bool edit = mayEdit();
    m_groupsModel->setEditable(edit);
    m_groupsGrid->setEnabled(any);
    m_availableGrid->setEnabled(any);
    m_selectedGrid->setEnabled(any);
    m_new->setEnabled(edit);
    m_delete->setEnabled(edit && m_group);
    m_moveIn->setEnabled(any && edit && m_group);
    m_moveOut->setEnabled(any && edit && m_group);
    m_save->setEnabled(edit);
    m_cancel->setEnabled(true);
}

bool TGroupsView::mayLeave()
{
    if (!m_copy.hasChanges())
        return true;
    // Without a host nobody can be asked, so leaving is refused.
    if (!m_host)
        return false;
    // For example, 1 change reads "1 account" and 3 changes read "3 accounts".
    const int count = int(m_copy.changes().size());
    const QString question = QStringLiteral("Account moves not saved: %1 on %2. Save them?")
                                 .arg(count == 1 ? QStringLiteral("1 account")
                                                 : QStringLiteral("%1 accounts").arg(count),
                                      m_copy.source() ? m_copy.source()->NameSource : QString());
    switch (m_host->askUnsaved(question)) {
    case GroupsDialogHost::Unsaved::Save:
        save();
        // A move that could not be stored stays: the manager sees it and decides again.
        return !m_copy.hasChanges();
    case GroupsDialogHost::Unsaved::Discard:
        cancel();
        return true;
    case GroupsDialogHost::Unsaved::Stay:
        break;
    }
    return false;
}

void TGroupsView::templatesChanged()
{
    m_groupsModel->refreshAll();
}

// An invalid row leaves the grid's selection alone but still clears m_group through
// selectGroup(nullptr).
void TGroupsView::selectRow(int row)
{
    TGroupBridge *group = m_groupsModel->group(row);
    if (group) {
        const QModelIndex index = m_groupsModel->index(row, int(GroupColumn::Name));
        m_groupsGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    }
    selectGroup(group);
}

void TGroupsView::selectGroup(TGroupBridge *group)
{
    m_group = group;
    // A null group keeps the last name, so reloadSources can find that group again.
    if (group)
        m_groupName = group->name_group;
    // The account grids are rebound to the new group without a fresh snapshot, so unsaved moves
    // survive the change.
    rebuildAccounts(false);
    updateEnabled();
}

void TGroupsView::onGroupClicked(const QModelIndex &index)
{
    TGroupBridge *group = m_groupsModel->group(index.row());
    if (!group)
        return;
    if (group != m_group)
        selectGroup(group);
    // The group is selected first, so the colour applies to the clicked group.
    if (index.column() == int(GroupColumn::Color))
        chooseColor();
}

bool TGroupsView::setSource(TSource *source)
{
    if (source == m_copy.source())
        return true;
    // If the manager stays, the combo is reset to the source still loaded.
    if (!mayLeave()) {
        showSourceInBox();
        return false;
    }
    m_copy.load(source, m_session.rights(), m_filter);
    showSourceInBox();
    // load has already taken the snapshot, so only the group binding is renewed here.
    rebuildAccounts(false);
    return true;
}

void TGroupsView::moveIn()
{
    // The grids are rebuilt only when at least one account moved.
    if (m_copy.moveIn() > 0)
        refreshAccountModels();
}

void TGroupsView::moveOut()
{
    if (m_copy.moveOut() > 0)
        refreshAccountModels();
}

ActionResult TGroupsView::save()
{
    const ManagerRights &rights = m_session.rights();
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        report(*refused);
        return *refused;
    }
    const DealingSavePlan plan = DealingActions::PlanSave(
        m_copy, rights, m_session.ListGroupBridge(), m_session.ListShablonBridge());
    // Nothing to store counts as saved and asks nothing.
    if (plan.empty())
        return ActionResult::Saved;
    const QString question = plan.question();
    // A question that cannot be asked, because there is no host, stops the save.
    if (!question.isEmpty() && (!m_host || !m_host->confirm(question)))
        return ActionResult::NotSaved;
    DbSession *db = m_session.database();
    if (!db) {
        report(ActionResult::NotSaved);
        return ActionResult::NotSaved;
    }
    const DealingSaveOutcome outcome =
        DealingActions::Save(rights, *db, commands(), m_session.ListSource(), plan, m_copy);
    const QString text = outcome.report();
    if (m_host && !text.isEmpty())
        m_host->tell(text);
    // The copy is rebound without a fresh snapshot. Moves that were not stored stay visible.
    rebuildAccounts(false);
    // The signal is emitted only when at least one account was stored.
    if (outcome.saved > 0)
        emit accountsRegrouped();
    return outcome.result;
}

void TGroupsView::cancel()
{
    m_copy.cancel();
    refreshAccountModels();
    if (m_groupsModel->objectCount() > 0) {
        const QModelIndex index = m_groupsModel->index(0, int(GroupColumn::Color));
        // setCurrentIndex may already select the group through currentRowChanged. The explicit
        // call covers a row 0 that was already current.
        m_groupsGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        selectGroup(m_groupsModel->group(0));
    }
}

ActionResult TGroupsView::newGroup()
{
    DbSession *db = m_session.database();
    ActionResult result = ActionResult::NotSaved;
    auto group =
        db ? DealingActions::NewGroup(m_session.rights(), *db, m_session.ListGroupBridge(), &result)
           : nullptr;
    if (!group) {
        report(result);
        return result;
    }
    // The session takes ownership and returns the pointer it keeps, which rowOf then finds.
    TGroupBridge *adopted = m_session.adoptGroupBridge(std::move(group));
    m_groupsModel->reload();
    selectRow(m_groupsModel->rowOf(adopted));
    updateEnabled();
    return ActionResult::Saved;
}

ActionResult TGroupsView::deleteGroup()
{
    TGroupBridge *group = m_group;
    if (!group)
        return ActionResult::NotSaved;
    const ManagerRights &rights = m_session.rights();
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        report(*refused);
        return *refused;
    }
    // Accounts still in the group, including those in the working copy, block the delete.
    const int inUse =
        DealingActions::AccountsInGroup(m_session.ListSource(), &m_copy, group->PK_GROUP);
    if (inUse > 0) {
        if (m_host)
            m_host->tell(QStringLiteral("Group user. Delete link (%1 in the group)")
                             .arg(inUse == 1 ? QStringLiteral("1 account")
                                             : QStringLiteral("%1 accounts").arg(inUse)));
        return ActionResult::NotSaved;
    }
    const int pkGroup = group->PK_GROUP;
    if (!m_host || !m_host->confirm(QStringLiteral("Delete group %1?").arg(group->name_group)))
        return ActionResult::NotSaved;
    // Found again by key: the group may have been removed meanwhile, its address reused.
    group = chosenGroupAgain(pkGroup);
    if (!group)
        return ActionResult::NotSaved;
    DbSession *db = m_session.database();
    const ActionResult result =
        db ? DealingActions::DeleteGroup(rights, *db, m_session.ListSource(), &m_copy, *group,
                                         nullptr)
           : ActionResult::NotSaved;
    if (!isSaved(result)) {
        report(result);
        return result;
    }
    // The row is read before removal. The selection then stays at that row, clamped: deleting row
    // 2 of 3 leaves 2 groups and selects row min(2, 1) = 1.
    const int row = m_groupsModel->rowOf(group);
    m_session.removeGroupBridge(group);
    const int count = m_groupsModel->objectCount();
    selectRow(count == 0 ? -1 : std::min(row, count - 1));
    updateEnabled();
    return result;
}

TGroupBridge *TGroupsView::chosenGroupAgain(int pkGroup)
{
    TGroupBridge *group = m_session.GetGroupBridge(pkGroup);
    // The group must both still exist and still be the selected one.
    if (group && group == m_group)
        return group;
    if (m_host)
        m_host->tell(QStringLiteral("The dealing group was removed or another was chosen meanwhile"));
    return nullptr;
}

ActionResult TGroupsView::chooseColor()
{
    TGroupBridge *group = m_group;
    if (!group)
        return ActionResult::NotSaved;
    const ManagerRights &rights = m_session.rights();
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        report(*refused);
        return *refused;
    }
    const int pkGroup = group->PK_GROUP;
    const QColor chosen = m_host ? m_host->chooseColor(WindowsColor(group->Color_group)) : QColor();
    // An invalid colour means no colour was chosen or there is no host.
    if (!chosen.isValid())
        return ActionResult::NotSaved;
    group = chosenGroupAgain(pkGroup);
    if (!group)
        return ActionResult::NotSaved;
    DbSession *db = m_session.database();
    BridgeCommands *bridge = commands();
    const ActionResult result =
        db && bridge
            ? DealingActions::SetColor(rights, *db, *bridge, *group, windowsColorOf(chosen))
            : ActionResult::NotSaved;
    report(result);
    // The rows are redrawn whatever the result, so they show what was actually stored.
    m_groupsModel->refreshAll();
    if (isSaved(result))
        emit accountsRegrouped();
    return result;
}

void TGroupsView::onDefaultToggled(TGroupBridge *group, bool on)
{
    DbSession *db = m_session.database();
    BridgeCommands *bridge = commands();
    // The whole group list is passed to SetDefault along with the toggled group. Every row is then
    // redrawn from what was stored.
    const ActionResult result =
        db && bridge ? DealingActions::SetDefault(m_session.rights(), *db, *bridge,
                                                  m_session.ListGroupBridge(), *group, on)
                     : ActionResult::NotSaved;
    report(result);
    m_groupsModel->refreshAll();
}

void TGroupsView::onNameEdited(TGroupBridge *group, const QString &name)
{
    DbSession *db = m_session.database();
    BridgeCommands *bridge = commands();
    const ActionResult result =
        db && bridge ? DealingActions::Rename(m_session.rights(), *db, *bridge, *group, name)
                     : ActionResult::NotSaved;
    report(result);
    // The remembered name follows a rename, so reloadSources finds the group under its new name.
    if (group == m_group)
        m_groupName = group->name_group;
    // The available grid's GroupBridge column shows group names, so it is redrawn.
    m_availableModel->refreshRows();
    updateEnabled();
    if (isSaved(result))
        emit accountsRegrouped();
}

void TGroupsView::onTemplateChosen(TGroupBridge *group, int pkShablon)
{
    const ManagerRights &rights = m_session.rights();
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        report(*refused);
        return;
    }
    // A key of 0 or less means no template.
    const TShablonBridge *shablon = pkShablon > 0 ? m_session.GetShablon(pkShablon) : nullptr;
    const BookMovePlan plan =
        DealingActions::PlanTemplateChoice(rights, m_session.ListSource(), *group, shablon);
    const int pkGroup = group->PK_GROUP;
    // Only a plan that moves books needs confirming, and the group is re-checked only after that
    // question.
    if (!plan.empty()) {
        if (!m_host || !m_host->confirm(plan.question()))
            return;
        // The group is found again by key: it may have gone while the manager was asked.
        group = m_session.GetGroupBridge(pkGroup);
        if (!group || m_groupsModel->rowOf(group) < 0) {
            if (m_host)
                m_host->tell(QStringLiteral("The dealing group was removed meanwhile"));
            return;
        }
    }
    DbSession *db = m_session.database();
    BookMoveOutcome books;
    const ActionResult result =
        db ? DealingActions::ChooseTemplate(rights, *db, commands(), m_session.ListSource(), *group,
                                            pkShablon, plan, &books)
           : ActionResult::NotSaved;
    // The book-move report, when present, replaces the plain result text.
    if (m_host && !books.report().isEmpty())
        m_host->tell(books.report());
    else
        report(result);
    if (books.moved > 0)
        emit accountsRegrouped();
}
