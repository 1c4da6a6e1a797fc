/*
 * Runs the "MT4" tab: a combo of the servers that have MT4 groups, a Setup button, and a grid of
 * the chosen server's groups that the manager may see. Choosing a server remembers its name in the
 * settings and rebuilds the grid. Rights changes, group changes, source removal and model unload
 * rebuild or refresh it. Grid edits arrive through the model's handlers, while Setup and double
 * clicks open the host's group setup. Every store goes through Mt4GroupActions with the session's
 * rights and database, and refusals and failures are reported through the host. Across modal
 * dialogs the server and group are found again by key.
 */
#include "views/groups/mt4groupsview.h"

#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "session/consolesession.h"
#include "session/heldobjects.h"
#include "session/mt4groupactions.h"
#include "views/grid/consolegrid.h"
#include "views/groups/mt4groupsdialoghost.h"
#include "views/groups/mt4groupsmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMT4GroupsView::TMT4GroupsView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_combo(new QComboBox(this)),
      m_setup(new QPushButton(QStringLiteral("Setup"), this)),
      m_model(new Mt4GroupsModel(session.ListSource(), this)),
      m_grid(new ConsoleGridView(QStringLiteral("AdvStringGridGroupMT4"), this))
{
    m_combo->setObjectName(QStringLiteral("ComboBoxGroupMT4"));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_setup->setObjectName(QStringLiteral("BitBtnSetupGroupMT4"));
    m_grid->setGridModel(m_model);
    // Only the Clearing default column uses the drop-down delegate.
    m_grid->setItemDelegateForColumn(int(Mt4GroupsModel::Column::ClearingDefault),
                                     new Mt4ClearingDelegate(m_grid));
    // A double click never starts editing; on any column but Show it opens Setup instead.
    m_grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_grid->setFixedColumnWidth(int(Mt4GroupsModel::Column::Number), 40);
    m_grid->setInitialColumnWidth(int(Mt4GroupsModel::Column::Group),
                                  QStringLiteral("real\\standard-group"));
    m_grid->setInitialColumnWidth(int(Mt4GroupsModel::Column::ClearingDefault),
                                  QStringLiteral("Clearing source name"));
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Server"), this));
    top->addWidget(m_combo);
    top->addWidget(m_setup);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    // Show clicks are stored at once through setShow, which reports any refusal or failure itself.
    m_model->setShowHandler([this](TGroupServer *group, bool show) {
        setShow(group, show);
        return false; // setShow refreshed the row itself
    });
    m_model->setClearingHandler([this](TGroupServer *group, const QString &choice) {
        // Out of the editor's commit: the aggregator choice is a modal dialog.
        QMetaObject::invokeMethod(
            this,
            [this, key = group->PK_GROUP_MT4, choice] {
                // The queued call runs after the editor has closed. The group is found again by
                // key in the server shown at that moment, and a missing group makes
                // chooseClearingDefault return at once.
                if (m_server)
                    chooseClearingDefault(m_server->ListGroupMT4().GetGroupMT4(key), choice);
            },
            Qt::QueuedConnection);
    });

    // activated is emitted only for the manager's own choice, so setCurrentIndex in reloadSources
    // does not come back here.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        chooseServer(m_session.GetSourcePK(m_combo->itemData(index).toInt()));
    });
    connect(m_setup, &QPushButton::clicked, this, &TMT4GroupsView::setupGroup);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (Mt4GroupsModel::Column(index.column()) != Mt4GroupsModel::Column::Show)
            setupGroup();
    });
    connect(&m_session, &ConsoleSession::groupMT4Changed, this, &TMT4GroupsView::onGroupChanged);
    // A rights change can alter which groups are visible and whether they are editable, so the
    // whole grid is rebuilt.
    connect(&m_session, &ConsoleSession::managerRightsChanged, this, &TMT4GroupsView::rebuild);
    connect(&m_session, &ConsoleSession::modelUnloaded, this, &TMT4GroupsView::clear);
    // The rows must be cleared before a source goes, because the model holds the addresses of its
    // groups.
    connect(&m_session.sources(), &SourceList::aboutToRemoveSource, this,
            &TMT4GroupsView::onSourceAboutToGo);
    connect(&m_session, &ConsoleSession::sourceAdded, this, [this](TSource *source) {
        // A new source matters here only when it has MT4 groups; the reload keeps the remembered
        // server where it is still listed.
        if (source->ListGroupMT4().size() > 0)
            reloadSources();
    });
}

TMT4GroupsView::~TMT4GroupsView() = default;

void TMT4GroupsView::reloadSources()
{
    // The setting names the last shown server. The first server with that name is chosen, else the
    // first listed one, else none; -1 clears the combo's selection.
    const QString remembered = ReadSetting(QLatin1String(SettingName::BoxGroupMT4));
    m_combo->clear();
    int chosen = -1;
    for (const auto &source : m_session.ListSource()) {
        if (source->ListGroupMT4().size() == 0)
            continue;
        if (chosen < 0 && source->NameSource == remembered)
            chosen = m_combo->count();
        m_combo->addItem(source->NameSource, source->PK_SOURCE);
    }
    if (chosen < 0 && m_combo->count() > 0)
        chosen = 0;
    m_combo->setCurrentIndex(chosen);
    m_server = nullptr;
    // When no server has MT4 groups, showServer(nullptr) leaves the setting unchanged and the grid
    // empty.
    showServer(chosen < 0 ? nullptr : m_session.GetSourcePK(m_combo->itemData(chosen).toInt()));
}

void TMT4GroupsView::activate()
{
    // The edit right may have changed while the tab was hidden, so the rows are redrawn with the
    // current right.
    m_model->setEditable(mayEdit());
    m_model->refreshRows();
}

void TMT4GroupsView::chooseServer(TSource *source)
{
    // Choosing the shown server again does nothing, so its grid and current row stay as they are.
    if (!source || source == m_server)
        return;
    // A manager whose rights hide the tab does not browse its servers.
    if (!GetParamNotOff(m_session.rights().permission(), QStringLiteral("ShowGroupMT4")))
        return;
    // A server without MT4 groups is not in the combo and is never shown.
    const int index = m_combo->findData(source->PK_SOURCE);
    if (index < 0)
        return;
    m_combo->setCurrentIndex(index);
    showServer(source);
}

void TMT4GroupsView::showServer(TSource *source)
{
    m_server = source;
    // Only a real server is remembered, so clearing the view keeps the last name for the next
    // reload.
    if (source)
        WriteSetting(QLatin1String(SettingName::BoxGroupMT4), source->NameSource);
    rebuild();
}

void TMT4GroupsView::rebuild()
{
    std::vector<TGroupServer *> groups;
    // Only groups that GetUseForManager admits for this manager, or for the main admin, become
    // rows; without a server the grid is empty.
    if (m_server) {
        const ManagerRights &rights = m_session.rights();
        for (const auto &group : m_server->ListGroupMT4().items())
            if (group->GetUseForManager(rights.managerName(), rights.isMainAdmin()))
                groups.push_back(group.get());
    }
    ++m_rebuilds;
    m_model->setEditable(mayEdit());
    m_model->setGroups(m_server, std::move(groups));
    // The first row is made current only when no current index is valid, so Setup has a group to
    // open.
    if (m_model->objectCount() > 0 && !m_grid->currentIndex().isValid())
        m_grid->setCurrentIndex(m_model->index(0, int(Mt4GroupsModel::Column::Group)));
    m_setup->setEnabled(m_model->objectCount() > 0);
    // The caption counts the visible groups, for example "MT4 (3)" for three.
    emit captionChanged(QStringLiteral("MT4 (%1)").arg(m_model->objectCount()));
}

TGroupServer *TMT4GroupsView::currentGroup() const
{
    return m_model->groupAt(m_grid->currentIndex().row());
}

bool TMT4GroupsView::mayEdit() const
{
    return Mt4GroupActions::MayEdit(m_session.rights());
}

void TMT4GroupsView::tell(const QString &message)
{
    // Without a host, messages are dropped.
    if (m_host)
        m_host->tell(message);
}

bool TMT4GroupsView::report(ActionResult result)
{
    // True only for a saved result. A refusal shows its own reason; any other result shows a
    // general failure message.
    if (isSaved(result))
        return true;
    tell(isRefused(result) ? refusalText(result)
                           : QStringLiteral("The group settings were not saved"));
    return false;
}

void TMT4GroupsView::refreshGroup(TGroupServer *group)
{
    const int row = m_model->rowOf(group);
    if (row >= 0)
        m_model->refreshRows(row, row);
}

void TMT4GroupsView::setShow(TGroupServer *group, bool show)
{
    if (!group || !m_session.database())
        return;
    report(Mt4GroupActions::SaveShow(m_session.rights(), *m_session.database(), *group, show));
    // The row is refreshed whatever the result, so after a refusal the check box shows the stored
    // state again.
    refreshGroup(group);
}

void TMT4GroupsView::chooseClearingDefault(TGroupServer *group, const QString &choice)
{
    if (!group || !m_server || !m_session.database())
        return;
    // The choice arrives queued, so the edit right is checked again at the moment of storing.
    if (!mayEdit()) {
        tell(refusalText(ActionResult::Refused));
        return;
    }
    // Groups whose accounts are not shown get no copy target; this matches the editable flag in
    // the model.
    if (!group->getShow)
        return;
    DbSession &db = *m_session.database();
    const ManagerRights &rights = m_session.rights();
    if (choice == QLatin1String(Mt4GroupTexts::Aggregator)) {
        if (!m_host)
            return;
        const int key = group->PK_GROUP_MT4;
        // The server is held before the dialog opens, so afterwards the code can check that the
        // shown server is still the same one.
        const HeldSource server = HeldSource::of(m_server);
        const std::optional<QStringList> edits =
            m_host->aggregatorChoice(m_session.ListSource(), *group);
        if (!edits)
            return;
        // The dialog was modal: the server (by key, never by address) or the group may have gone
        // meanwhile.
        group = server.is(m_session.sources(), m_server) ? m_server->ListGroupMT4().GetGroupMT4(key)
                                                         : nullptr;
        if (!group) {
            tell(QStringLiteral("The MT4 group was removed meanwhile: nothing was saved"));
            return;
        }
        report(Mt4GroupActions::SaveAggregator(rights, db, *group, *edits));
    } else {
        // "Do not copy" is passed as -1. Any other choice must name a known source, otherwise
        // nothing is stored.
        int pkClearing = -1;
        if (choice != QLatin1String(Mt4GroupTexts::DoNotCopy)) {
            const TSource *source = m_session.GetSourceName(choice);
            if (!source)
                return;
            pkClearing = source->PK_SOURCE;
        }
        report(Mt4GroupActions::SaveClearingDefault(rights, db, *group, m_session.ListSource(),
                                                    pkClearing));
    }
    // The row is refreshed even after a refusal, so the cell shows the stored target again.
    refreshGroup(group);
}

void TMT4GroupsView::setupGroup()
{
    TGroupServer *group = currentGroup();
    if (!group || !m_server || !m_host)
        return;
    // Keys are captured instead of pointers because the callback runs while the dialog is open,
    // when the server or group may already be gone.
    const int pkSource = m_server->PK_SOURCE;
    const int pkGroup = group->PK_GROUP_MT4;
    const Mt4GroupsDialogHost::SaveSetup save =
        [this, pkSource, pkGroup](const GroupSymbolMap::GroupSetupResult &result) {
            TSource *source = m_session.GetSourcePK(pkSource);
            TGroupServer *target = source ? source->ListGroupMT4().GetGroupMT4(pkGroup) : nullptr;
            // If the server or group has vanished, the callback returns false, which keeps the
            // dialog open as SaveSetup describes.
            if (!target) {
                tell(QStringLiteral("Not found  server"));
                return false;
            }
            if (!m_session.database() ||
                !report(Mt4GroupActions::SaveGroupSetup(m_session.rights(), *m_session.database(),
                                                        *target, result)))
                return false;
            refreshGroup(target);
            return true;
        };
    // Without the edit right the dialog opens read-only.
    m_host->groupSetup(m_session, *m_server, *group, !mayEdit(), save);
}

void TMT4GroupsView::onGroupChanged(TSource *source, TGroupServer *group)
{
    // Changes on other servers leave this grid untouched.
    if (!source || source != m_server)
        return;
    const int row = m_model->rowOf(group);
    const ManagerRights &rights = m_session.rights();
    const bool visible =
        group && group->GetUseForManager(rights.managerName(), rights.isMainAdmin());
    // A visible group that was edited refreshes one row. A group that became hidden (row found,
    // not visible) or newly visible (no row yet) rebuilds the grid. Otherwise nothing happens.
    if (row >= 0 && visible)
        m_model->refreshRows(row, row);
    else if (row >= 0 || visible)
        rebuild(); // a group came or its manager's sight changed
}

void TMT4GroupsView::onSourceAboutToGo(TSource *source)
{
    // The combo entry is removed for any server, but the grid empties only when the removed source
    // is the one shown.
    const int index = m_combo->findData(source->PK_SOURCE);
    if (index >= 0)
        m_combo->removeItem(index);
    if (source != m_server)
        return;
    m_server = nullptr;
    rebuild();
}

void TMT4GroupsView::clear()
{
    // The setting still holds the last server, so the next reloadSources can choose it again.
    m_combo->clear();
    m_server = nullptr;
    rebuild();
}
