/*
 * Runs the Copier tab: a master and a slave server chosen in combo boxes, an account grid for each
 * side, and the grid of rules between accounts shown on both sides. Rule edits go into the working
 * copy m_copy, which is tied to the master and reaches the database only through its save. When
 * there are unsaved edits, changing the master first asks Yes, No or Cancel. The rules model
 * points into the working copy, so each path that can free rules clears that model first and
 * refills it through RefreshUserMainResult. Dialogs and messages go through a CopierDialogHost.
 */
#include "views/copier/copierview.h"

#include "dialogs/filterpanel.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/groupserver.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/heldobjects.h"
#include "session/copieractions.h"
#include "session/ruleactions.h"
#include "views/copier/copierdialoghost.h"
#include "views/copier/copiermodels.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString LeaveQuestion = QStringLiteral("Save copyer param?");

TSource *comboSource(const QComboBox *combo, int index)
{
    // Combo items carry the TSource pointer as void* data, as fillServerList and onSourceAdded add
    // them. A negative index, as from an empty combo, gives null.
    return index < 0 ? nullptr : static_cast<TSource *>(combo->itemData(index).value<void *>());
}

int comboIndexOf(const QComboBox *combo, const TSource *source)
{
    // Returns -1 when the source is not listed, and setCurrentIndex treats -1 as no selection.
    for (int i = 0; i < combo->count(); ++i) {
        if (comboSource(combo, i) == source)
            return i;
    }
    return -1;
}

} // namespace

TCopierView::TCopierView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TabSheetCopyer"));
    m_masterModel = new CopierAccountsModel(this);
    m_slaveModel = new CopierAccountsModel(this);
    // The rules model reads the session's source list directly to name each rule's sources and
    // accounts.
    m_rulesModel = new CopierRulesModel(session.ListSource(), this);

    // Builds one side: a head row with the caption, the server combo and an optional extra button,
    // then an empty row for the filter panel, then the account grid. The combo, the grid and that
    // row are handed back through the reference parameters.
    const auto sidePanel = [this](const QString &caption, QComboBox *&combo, const char *comboName,
                                  ConsoleGridView *&grid, const char *gridName,
                                  CopierAccountsModel *model, QPushButton *extra,
                                  QHBoxLayout *&headRow) {
        auto *panel = new QWidget(this);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *head = new QHBoxLayout;
        head->addWidget(new QLabel(caption, panel));
        combo = new QComboBox(panel);
        combo->setObjectName(QLatin1String(comboName));
        combo->setMinimumWidth(150);
        head->addWidget(combo);
        if (extra) {
            // The mapping button is created without a parent and is adopted here by the master
            // panel.
            extra->setParent(panel);
            head->addWidget(extra);
        }
        head->addStretch(1);
        layout->addLayout(head);
        // The side's account filter panel comes here (setFilterPanels), on a row of its own so
        // that both sides fit the tab beside the side panel.
        headRow = new QHBoxLayout;
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->addStretch(1);
        layout->addLayout(headRow);
        grid = new ConsoleGridView(QLatin1String(gridName), panel);
        grid->setGridModel(model);
        grid->setFitColumns(false);
        // The initial widths are sized to sample texts: four digits for the row number and eight
        // for the login.
        grid->setInitialColumnWidth(int(CopierAccountsModel::Column::Number),
                                    QStringLiteral("9999"));
        grid->setInitialColumnWidth(int(CopierAccountsModel::Column::Login),
                                    QStringLiteral("99999999"));
        layout->addWidget(grid, 1);
        return panel;
    };

    m_setupMapping = new QPushButton(QStringLiteral("Setup maping"));
    m_setupMapping->setObjectName(QStringLiteral("BitBtnSetupMaping"));
    QWidget *master = sidePanel(QStringLiteral("Master login"), m_masterCombo,
                                "ComboBoxSourceCopyMaster", m_masterGrid, "AdvStringGridCopyMaster",
                                m_masterModel, m_setupMapping, m_masterHead);
    QWidget *slave =
        sidePanel(QStringLiteral("Slave login"), m_slaveCombo, "ComboBoxSourceCopySlave",
                  m_slaveGrid, "AdvStringGridCopySlave", m_slaveModel, nullptr, m_slaveHead);

    auto *middle = new QVBoxLayout;
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("SpeedButtonAddCopy"));
    m_addButton->setArrowType(Qt::DownArrow);
    m_addButton->setToolTip(QStringLiteral("Add a copier rule from the master to the slave"));
    m_delButton = new QToolButton(this);
    m_delButton->setObjectName(QStringLiteral("SpeedButtonDelCopy"));
    m_delButton->setArrowType(Qt::UpArrow);
    m_delButton->setToolTip(QStringLiteral("Remove the selected copier rule"));
    middle->addStretch(1);
    middle->addWidget(m_addButton);
    middle->addWidget(m_delButton);
    middle->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addWidget(master, 1);
    top->addLayout(middle);
    top->addWidget(slave, 1);

    m_rulesGrid = new ConsoleGridView(QStringLiteral("AdvStringGridCopyResult"), this);
    m_rulesGrid->setGridModel(m_rulesModel);
    m_rulesGrid->setFitColumns(false);
    m_rulesGrid->setInitialColumnWidth(int(CopierRulesModel::Column::Number),
                                       QStringLiteral("9999"));
    m_rulesGrid->setFixedColumnWidth(int(CopierRulesModel::Column::Setup), 50);

    auto *bottom = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("BitBtnSaveRules"));
    m_setupButton = new QPushButton(QStringLiteral("Setup"), this);
    m_setupButton->setObjectName(QStringLiteral("BitBtnSetupCopy"));
    bottom->addStretch(1);
    bottom->addWidget(m_saveButton);
    bottom->addWidget(m_setupButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(m_rulesGrid, 2);
    layout->addLayout(bottom);

    // activated fires only on a manager's choice, not on setCurrentIndex, so the resets done in
    // chooseMaster and chooseSlave do not come back here.
    connect(m_masterCombo, &QComboBox::activated, this,
            [this](int index) { chooseMaster(comboSource(m_masterCombo, index)); });
    connect(m_slaveCombo, &QComboBox::activated, this,
            [this](int index) { chooseSlave(comboSource(m_slaveCombo, index)); });
    connect(m_addButton, &QToolButton::clicked, this, &TCopierView::SpeedButtonAddCopyClick);
    connect(m_delButton, &QToolButton::clicked, this, &TCopierView::SpeedButtonDelCopyClick);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { BitBtnSaveRulesClick(); });
    connect(m_setupButton, &QPushButton::clicked, this, &TCopierView::BitBtnSetupCopyClick);
    connect(m_setupMapping, &QPushButton::clicked, this, &TCopierView::BitBtnSetupMapingClick);
    // Only Setup cells are buttons, so the column argument is ignored.
    connect(m_rulesModel, &ConsoleGridModel::buttonClicked, this,
            [this](int row, int) { AdvStringGridCopyResultButtonClick(row); });

    SourceList &sources = session.sources();
    // The removal signals are handled while the source or account still exists: the handlers still
    // read its name and parent.
    connect(&sources, &SourceList::aboutToRemoveSource, this, &TCopierView::onSourceAboutToGo);
    connect(&sources, &SourceList::aboutToRemoveUser, this, &TCopierView::onAccountAboutToGo);
    connect(&session, &ConsoleSession::sourceAdded, this, &TCopierView::onSourceAdded);
    connect(&session, &ConsoleSession::managerRightsChanged, this, &TCopierView::updateButtons);
    // Sets the buttons from the current rights before any rights change arrives.
    updateButtons();
}

TCopierView::~TCopierView()
{
    // The rules model holds rules of the working copy; it lets go first.
    m_rulesModel->clear();
}

void TCopierView::setDialogHost(CopierDialogHost *host)
{
    m_host = host;
}

void TCopierView::setAccountFilters(const ViewFilter *master, const ViewFilter *slave)
{
    // A null filter falls back to m_noFilter, so the grids always have a filter to dereference.
    m_masterFilter = master ? master : &m_noFilter;
    m_slaveFilter = slave ? slave : &m_noFilter;
    rebuildMasterGrid();
    rebuildSlaveGrid();
    RefreshUserMainResult();
}

void TCopierView::setFilterPanels(TPanelFilter *master, TPanelFilter *slave)
{
    // Index 0 puts each panel to the left of the stretch that sidePanel added.
    m_masterHead->insertWidget(0, master);
    m_slaveHead->insertWidget(0, slave);
    master->setSourceProvider([this] { return source(); });
    slave->setSourceProvider([this] { return slaveSource(); });
    // RefreshUserMainMaster / RefreshUserMainSlave: the grid again, then the rules of the
    // accounts in sight.
    connect(master, &TPanelFilter::filterChanged, this, [this] {
        rebuildMasterGrid();
        RefreshUserMainResult();
    });
    connect(slave, &TPanelFilter::filterChanged, this, [this] {
        rebuildSlaveGrid();
        RefreshUserMainResult();
    });
    // Called last, so the grids are rebuilt with the panels' own filters once the panels are
    // wired.
    setAccountFilters(&master->filter(), &slave->filter());
}

TSource *TCopierView::source() const
{
    return m_copy.master();
}

TSource *TCopierView::slaveSource() const
{
    return m_slave;
}

bool TCopierView::hasUnsavedEdits() const
{
    return m_copy.hasUnsavedEdits();
}

void TCopierView::fillServerList(QComboBox *combo, const char *settingName, TSource *keep)
{
    // Lists only sources that have an MT4 server. The selection is the kept source if it is still
    // listed, else the entry whose text matches the saved setting, else the first entry, else
    // none. For example, with no kept source and a saved name that is not listed, index 0 is
    // chosen.
    combo->clear();
    for (const auto &source : m_session.ListSource()) {
        if (source->GetServerMT4())
            combo->addItem(source->NameSource, QVariant::fromValue<void *>(source.get()));
    }
    int index = keep ? comboIndexOf(combo, keep) : -1;
    if (index < 0)
        index = combo->findText(ReadSetting(QLatin1String(settingName)));
    if (index < 0 && combo->count() > 0)
        index = 0;
    combo->setCurrentIndex(index);
}

void TCopierView::reloadSources()
{
    m_rulesModel->clear();
    fillServerList(m_masterCombo, SettingName::SourceCopyMaster, nullptr);
    fillServerList(m_slaveCombo, SettingName::SourceCopySlave, nullptr);
    m_slave = comboSource(m_slaveCombo, m_slaveCombo->currentIndex());
    // Reloads the working copy for this master without asking, so any unsaved edits are discarded.
    setMaster(comboSource(m_masterCombo, m_masterCombo->currentIndex()));
    rebuildSlaveGrid();
    RefreshUserMainResult();
    // The master may be null when no MT4 server is listed.
    emit sourceChosen(m_copy.master());
}

void TCopierView::rebuild()
{
    // The rows are dropped even when the copy is kept, because they are refilled below from
    // whatever rules it now holds.
    m_rulesModel->clear();
    // Unsaved edits survive a return to the tab that skipped the leave question (a change of
    // rights, a load): they are dropped only by the manager's "No".
    if (!m_copy.hasUnsavedEdits())
        m_copy.reload(m_copy.master());
    rebuildMasterGrid();
    rebuildSlaveGrid();
    RefreshUserMainResult();
    updateButtons();
}

void TCopierView::setMaster(TSource *source)
{
    // The rows go first, because reload replaces the working copy's rules and the rows point at
    // them.
    m_rulesModel->clear();
    m_copy.reload(source);
    rebuildMasterGrid();
}

void TCopierView::setSlave(TSource *source)
{
    m_slave = source;
    rebuildSlaveGrid();
}

void TCopierView::chooseMaster(TSource *source)
{
    if (!source)
        return;
    // Asks only when the master really changes and something is unsaved; the same master, or a
    // copy with no edits, goes straight on.
    if (source != m_copy.master() && m_copy.hasUnsavedEdits()) {
        // Held by key before the question, because the source may be removed while the question is
        // open.
        const HeldSource chosen = HeldSource::of(source);
        if (!confirmLeave()) {
            // Cancel, or a save that did not complete: the master stays.
            m_masterCombo->setCurrentIndex(comboIndexOf(m_masterCombo, m_copy.master()));
            return;
        }
        // The question ran the event loop: the chosen source is found again by key.
        source = chosen.find(m_session.sources());
        if (!source || comboIndexOf(m_masterCombo, source) < 0) {
            tell(QStringLiteral("The chosen master server was removed meanwhile"));
            return;
        }
    }
    const int index = comboIndexOf(m_masterCombo, source);
    m_masterCombo->setCurrentIndex(index);
    // The chosen server is remembered by its name text, and fillServerList matches it again on the
    // next load.
    WriteSetting(QLatin1String(SettingName::SourceCopyMaster), m_masterCombo->itemText(index));
    // A different master always goes to setMaster; only choosing the current master again with
    // edits keeps them.
    if (source == m_copy.master() && m_copy.hasUnsavedEdits())
        rebuildMasterGrid(); // the same master again: the edits stay
    else
        setMaster(source);
    RefreshUserMainResult();
    emit sourceChosen(source);
}

void TCopierView::chooseSlave(TSource *source)
{
    if (!source)
        return;
    // The slave has no working copy, so choosing it never asks a question.
    const int index = comboIndexOf(m_slaveCombo, source);
    m_slaveCombo->setCurrentIndex(index);
    WriteSetting(QLatin1String(SettingName::SourceCopySlave), m_slaveCombo->itemText(index));
    setSlave(source);
    RefreshUserMainResult();
}

void TCopierView::rebuildMasterGrid()
{
    // The viewer is built from the current rights at each rebuild, so a rights change shows at the
    // next rebuild.
    const ViewingManager viewer{m_session.rights().managerName(), m_session.rights().isMainAdmin()};
    m_masterModel->rebuild(m_copy.master(), viewer, *m_masterFilter);
}

void TCopierView::rebuildSlaveGrid()
{
    const ViewingManager viewer{m_session.rights().managerName(), m_session.rights().isMainAdmin()};
    m_slaveModel->rebuild(m_slave, viewer, *m_slaveFilter);
}

void TCopierView::RefreshUserMainResult()
{
    // Without a master there is no working copy to show, so the grid is emptied.
    if (!m_copy.master()) {
        m_rulesModel->clear();
        return;
    }
    // Only rules whose master and slave accounts are both in sight are shown, so changing either
    // side's filter or server changes this grid too.
    m_rulesModel->rebuild(m_copy.rules(), m_masterModel->shownKeys(), m_slaveModel->shownKeys());
}

void TCopierView::updateButtons()
{
    // The single "Copy" right enables or disables all five edit buttons together.
    const bool edit = m_session.rights().GetParamEdit(QStringLiteral("Copy"));
    for (QWidget *button : std::initializer_list<QWidget *>{m_addButton, m_delButton, m_saveButton,
                                                            m_setupButton, m_setupMapping})
        button->setEnabled(edit);
}

bool TCopierView::mayEdit()
{
    // The right is checked again at each action, since the buttons follow the rights only as of
    // the last rights signal. A refusal is told and the action is skipped.
    if (auto refused = ActionRights::Refusal(m_session.rights(), EditRight::Copy)) {
        tell(refusalText(*refused));
        return false;
    }
    return true;
}

void TCopierView::tell(const QString &message)
{
    // Empty messages are dropped, which lets saveWorkingCopy tell its joined problem list even
    // when it is empty.
    if (m_host && !message.isEmpty())
        m_host->tell(message);
}

QString TCopierView::ruleText(int pkMaster, int pkSlave) const
{
    // Uses the first source that has an account of that key. An unknown key shows as "#" and the
    // key: key 17 unknown and slave login 2001 give "#17 -> 2001".
    const auto login = [this](int pk) {
        for (const auto &source : m_session.ListSource()) {
            if (const TUserBridge *user = source->GetUserPK(pk))
                return QString::number(user->Login);
        }
        return QStringLiteral("#") + QString::number(pk);
    };
    return login(pkMaster) + QStringLiteral(" -> ") + login(pkSlave);
}

void TCopierView::SpeedButtonAddCopyClick()
{
    if (!mayEdit())
        return;
    TRULES *added = nullptr;
    // A row of -1, meaning no current cell, gives a null account. `added` stays null when nothing
    // was added, and then nothing is redrawn.
    const auto masterRow = m_masterGrid->currentIndex().row();
    const auto slaveRow = m_slaveGrid->currentIndex().row();
    m_copy.add(m_masterModel->accountAt(masterRow), m_slaveModel->accountAt(slaveRow), &added);
    if (!added)
        return;
    RefreshUserMainResult();
    // rowOf gives -1 when the new rule is not among the shown rows, and then nothing is selected.
    // Column 1 puts the selection on the first data column rather than the row number.
    const int row = m_rulesModel->rowOf(added);
    if (row >= 0)
        m_rulesGrid->setCurrentIndex(m_rulesModel->index(row, 1));
}

void TCopierView::SpeedButtonDelCopyClick()
{
    if (!mayEdit())
        return;
    const int row = m_rulesGrid->currentIndex().row();
    TRULES *rule = m_rulesModel->ruleAt(row);
    if (!rule) {
        m_copy.remove(nullptr); // asked: marks the working copy, as an add that adds nothing
        return;
    }
    // The rows are cleared before remove, because removing may free the rule they point at.
    m_rulesModel->clear();
    m_copy.remove(rule);
    RefreshUserMainResult();
}

bool TCopierView::saveWorkingCopy()
{
    DbSession *db = m_session.database();
    if (!m_copy.master() || !db)
        return false;
    // When m_sender is set, it is used for the save's commands instead of the session link.
    BridgeLinkSender linkSender(*m_session.link());
    BridgeCommands commands(m_sender ? *m_sender : static_cast<LinkSender &>(linkSender));
    m_rulesModel->clear(); // deleted rules are freed by the save
    const CopierWorkingCopy::SaveReport report = m_copy.save(m_session.rights(), *db, commands);
    // The grid is refilled right after the save and before any message, so it never shows freed
    // rules while a message is open.
    RefreshUserMainResult();
    // A refusal ends here, and no per-rule problems are reported with it.
    if (isRefused(report.refusal)) {
        tell(refusalText(report.refusal));
        return false;
    }
    QStringList problems;
    for (const auto &problem : report.failed) {
        const QString rule = ruleText(problem.pkMaster, problem.pkSlave);
        switch (problem.kind) {
        case CopierWorkingCopy::SaveProblem::Kind::Update:
            problems << QStringLiteral("The settings of copier rule %1 were not saved").arg(rule);
            break;
        case CopierWorkingCopy::SaveProblem::Kind::Delete:
            problems << QStringLiteral("Copier rule %1 was not deleted").arg(rule);
            break;
        case CopierWorkingCopy::SaveProblem::Kind::Insert:
            problems << QStringLiteral("Copier rule %1 was not stored").arg(rule);
            break;
        }
    }
    // Rules that were saved but not announced are summed up in one line, whatever their number.
    if (report.notAnnounced > 0)
        problems << resultText(ActionResult::SavedNotAnnounced);
    tell(problems.join(u'\n'));
    // True only when the report says the save completed; confirmLeave passes this on as leave to
    // go.
    return report.complete();
}

bool TCopierView::BitBtnSaveRulesClick()
{
    // With no master there is nothing to save, and no message is shown.
    if (!m_copy.master())
        return false;
    if (!mayEdit())
        return false;
    return saveWorkingCopy();
}

bool TCopierView::confirmLeave()
{
    if (!m_copy.hasUnsavedEdits())
        return true;
    const CopierDialogHost::Answer answer =
        m_host ? m_host->ask(LeaveQuestion) : CopierDialogHost::Answer::Cancel;
    switch (answer) {
    case CopierDialogHost::Answer::Yes:
        // Yes leaves only when the save completes, so a refused or partial save keeps the current
        // master.
        return BitBtnSaveRulesClick();
    case CopierDialogHost::Answer::No:
        // The rows are cleared before the reload drops the edits and the rules behind them.
        m_rulesModel->clear();
        m_copy.reload(m_copy.master());
        RefreshUserMainResult();
        return true;
    case CopierDialogHost::Answer::Cancel:
        break;
    }
    return false;
}

void TCopierView::AdvStringGridCopyResultButtonClick(int row)
{
    TRULES *rule = m_rulesModel->ruleAt(row);
    TSource *master = m_copy.master();
    // mayEdit comes last, so a refusal is told only when there is a rule, a master and a host.
    if (!rule || !master || !m_host || !mayEdit())
        return;
    if (rule->PK_RULES == TRULES::NotStored) {
        tell(QStringLiteral("Save the new copier rule first: its settings open once it is stored"));
        return;
    }
    if (!rule->ReadWhole) {
        tell(UnreadableRuleText(ruleText(rule->PK_MASTER, rule->PK_SLAVE)));
        return;
    }
    const HeldSource heldMaster = HeldSource::of(master);
    const int pkRule = rule->PK_RULES;
    const std::optional<QStringList> settings = m_host->ruleSettings(*rule);
    if (!settings)
        return;
    // The dialog is modal: the master or the rule may have left while it was open; both are
    // found again by key.
    master = heldMaster.is(m_session.sources(), m_copy.master()) ? m_copy.master() : nullptr;
    // The rule is searched in the working copy as it is now, so a copy reloaded while the dialog
    // was open still finds a stored rule with the same key.
    rule = master ? ruleOfKey(pkRule) : nullptr;
    if (!rule) {
        tell(QStringLiteral("Copier rule %1 was removed meanwhile: its settings were not saved")
                 .arg(pkRule));
        return;
    }
    BridgeLinkSender linkSender(*m_session.link());
    BridgeCommands commands(m_sender ? *m_sender : static_cast<LinkSender &>(linkSender));
    const ActionResult result = RuleActions::SaveRuleSettings(
        m_session.rights(), *m_session.database(), commands, *rule, *settings, *master);
    if (isRefused(result))
        tell(refusalText(result));
    else if (result == ActionResult::NotSaved)
        tell(QStringLiteral("The settings of copier rule %1 were not saved")
                 .arg(ruleText(rule->PK_MASTER, rule->PK_SLAVE)));
    else if (result == ActionResult::SavedNotAnnounced)
        tell(resultText(result));
    // The rows are redrawn whatever the result.
    m_rulesModel->refreshRows();
}

TRULES *TCopierView::ruleOfKey(int pkRule) const
{
    // Every unstored rule shares the NotStored key, so that key is never resolved to a rule.
    if (pkRule == TRULES::NotStored)
        return nullptr;
    for (TRULES *rule : m_copy.rules()) {
        if (rule->PK_RULES == pkRule)
            return rule;
    }
    return nullptr;
}

void TCopierView::BitBtnSetupCopyClick()
{
    TSource *master = m_copy.master();
    if (!master || !m_host || !mayEdit())
        return;
    const HeldSource heldMaster = HeldSource::of(master);
    const std::optional<QStringList> edits = m_host->copierDefaults(*master);
    if (!edits)
        return;
    // The edits are saved only when the held master still matches the current one; otherwise they
    // are dropped with a message.
    if (!heldMaster.is(m_session.sources(), m_copy.master())) {
        tell(QStringLiteral("The master server changed meanwhile: the copier defaults were not "
                            "saved"));
        return;
    }
    master = m_copy.master();
    const ActionResult result = CopierActions::SaveCopierDefaults(
        m_session.rights(), *m_session.database(), *master, *edits);
    if (isRefused(result))
        tell(refusalText(result));
    else if (!isSaved(result))
        tell(QStringLiteral("The copier defaults of %1 were not saved").arg(master->NameSource));
}

void TCopierView::BitBtnSetupMapingClick()
{
    TSource *master = m_copy.master();
    TSource *slave = m_slave;
    if (!master || !slave || !m_host || !mayEdit())
        return;
    const HeldSource heldMaster = HeldSource::of(master);
    const HeldSource heldSlave = HeldSource::of(slave);
    const std::optional<MappingChoice> choice = m_host->symbolMapping(*master, *slave);
    if (!choice)
        return;
    if (!heldMaster.is(m_session.sources(), m_copy.master()) ||
        !heldSlave.is(m_session.sources(), m_slave)) {
        tell(QStringLiteral("The master or slave server changed meanwhile: the symbol mapping was "
                            "not saved"));
        return;
    }
    master = m_copy.master();
    slave = m_slave;
    // The group is looked up by key after the dialog, because MappingChoice carries a key rather
    // than a pointer; a group gone meanwhile stops the save.
    TGroupServer *group = master->ListGroupMT4().GetGroupMT4(choice->pkMasterGroup);
    if (!group) {
        tell(QStringLiteral("The MT4 group of the mapping is gone; nothing was saved"));
        return;
    }
    const ActionResult result =
        CopierActions::SaveSymbolMapping(m_session.rights(), *m_session.database(), *group,
                                         slave->PK_SOURCE, choice->slaveGroup, choice->pairs);
    if (isRefused(result))
        tell(refusalText(result));
    else if (!isSaved(result))
        tell(QStringLiteral("The symbol mapping of %1 was not saved").arg(group->name_group));
}

void TCopierView::onSourceAboutToGo(TSource *source)
{
    // The slave pointer, its grid and its combo item are all dropped before the source is freed.
    if (source == m_slave) {
        m_slave = nullptr;
        m_slaveModel->rebuild(nullptr, {}, m_noFilter);
    }
    const int slaveIndex = comboIndexOf(m_slaveCombo, source);
    if (slaveIndex >= 0)
        m_slaveCombo->removeItem(slaveIndex);
    const int masterIndex = comboIndexOf(m_masterCombo, source);
    if (masterIndex >= 0)
        m_masterCombo->removeItem(masterIndex);
    if (source == m_copy.master()) {
        // Its rules die with it: no row and no working copy may keep one.
        m_rulesModel->clear();
        // drop's result says whether unsaved edits were lost, and that decides the message.
        const bool lost = m_copy.drop();
        m_masterModel->rebuild(nullptr, {}, m_noFilter);
        if (lost) {
            // No message box inside a removal's announcement: it is shown once the removal ended.
            const QString text = QStringLiteral("The master server %1 was removed: its unsaved "
                                                "copier rules were dropped")
                                     .arg(source->NameSource);
            QTimer::singleShot(0, this, [this, text] { tell(text); });
        }
        // The next entry becomes the master once the source is gone.
        QTimer::singleShot(0, this, [this] {
            // Runs only if nothing has set a master in between, for example onSourceAdded.
            if (!m_copy.master())
                setMaster(comboSource(m_masterCombo, m_masterCombo->currentIndex()));
            RefreshUserMainResult();
        });
    } else if (slaveIndex >= 0)
        RefreshUserMainResult(); // the rules of the gone slave's accounts leave the grid
    // Deferred like the master, so the combo's current entry is read after removeItem and once the
    // removal is over. The lambda checks m_slave again in case a slave was set meanwhile.
    if (!m_slave && m_slaveCombo->count() > 0) {
        QTimer::singleShot(0, this, [this] {
            if (!m_slave) {
                setSlave(comboSource(m_slaveCombo, m_slaveCombo->currentIndex()));
                RefreshUserMainResult();
            }
        });
    }
}

void TCopierView::onAccountAboutToGo(TUserBridge *user)
{
    // Only accounts of the two shown sources matter, and one queued rebuild covers any number of
    // removals before the timer runs.
    if (!user || (user->Parent != m_copy.master() && user->Parent != m_slave) || m_rebuildQueued)
        return;
    // The account is still listed during the announcement: rebuild once it is gone. Rows keep
    // keys, so until then a row of it reads nothing freed.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuildMasterGrid();
        rebuildSlaveGrid();
        RefreshUserMainResult();
    });
}

void TCopierView::onSourceAdded(TSource *source)
{
    // Only MT4 servers enter the combos, as in fillServerList.
    if (!source || !source->GetServerMT4())
        return;
    const QVariant data = QVariant::fromValue<void *>(source);
    m_masterCombo->addItem(source->NameSource, data);
    m_slaveCombo->addItem(source->NameSource, data);
    // An empty side takes the new source at once and stores it as the remembered choice.
    if (!m_copy.master())
        chooseMaster(source);
    if (!m_slave)
        chooseSlave(source);
}
