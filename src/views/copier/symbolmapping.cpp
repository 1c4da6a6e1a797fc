/*
 * Pairs master symbols with slave symbols for one copier mapping, and shows that pairing in a
 * dialog. SymbolMappingModel holds the two lists of unpaired symbols, the chosen pairs, a
 * selection in each and the Add/Delete states; add moves the two selected symbols into a new pair
 * and remove moves a pair's symbols back. TFormSetupMapping fills the model from two sources in
 * load, rebuilds the pairs from the stored group parameters whenever either group combo is
 * activated, and redraws every list from the model after each change. Execure runs the dialog
 * modally and returns the chosen groups and pairs only when it was accepted with both groups set.
 */
#include "views/copier/symbolmapping.h"

#include "model/groupserver.h"
#include "model/source.h"
#include "model/symbol.h"
#include "views/copier/copierdialoghost.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// After a removal at `index`: the entry now there, or the last one; -1 for an empty list.
int selectionAfterRemoval(int index, qsizetype size)
{
    // Example: removing index 2 from a list of three leaves size 2, so the selection becomes 1,
    // the new last entry.
    if (size == 0)
        return -1;
    return index < size ? index : int(size - 1);
}

} // namespace

// ---- SymbolMappingModel ----------------------------------------------------------------------

void SymbolMappingModel::open(const QStringList &masterSymbols, const QStringList &slaveSymbols)
{
    // Every symbol starts unpaired, with the first of each list selected, or -1 when that list is
    // empty.
    m_master = masterSymbols;
    m_slave = slaveSymbols;
    m_pairs.clear();
    m_masterSel = m_master.isEmpty() ? -1 : 0;
    m_slaveSel = m_slave.isEmpty() ? -1 : 0;
    m_pairSel = -1;
    m_addEnabled = true;
    m_deleteEnabled = false;
}

void SymbolMappingModel::loadStored(const QStringList &groupParams, int pkSlaveSource,
                                    const QString &slaveGroup)
{
    // Each pair goes back to the lists first, so the stored pairs are matched against the full
    // lists and not against what the last group left.
    while (!m_pairs.empty()) {
        m_pairSel = 0;
        remove();
    }
    // A stored pair whose symbol is not in a list, or was already taken by an earlier stored pair,
    // is skipped.
    for (const SymbolPair &pair : MappingPairs(groupParams, pkSlaveSource, slaveGroup)) {
        const qsizetype master = m_master.indexOf(pair.master);
        const qsizetype slave = m_slave.indexOf(pair.slave);
        if (master < 0 || slave < 0)
            continue;
        m_masterSel = int(master);
        m_slaveSel = int(slave);
        // add refuses while Add is disabled; here the range checks in add still refuse once a list
        // is empty.
        m_addEnabled = true;
        add();
    }
}

// The master selection changes even when no slave symbol is suggested; false then tells the dialog
// to beep, and the slave selection stays where it was.
bool SymbolMappingModel::selectMaster(int index)
{
    if (index < 0 || index >= m_master.size())
        return false;
    m_masterSel = index;
    const int slave = SuggestSlaveSymbol(m_master.at(index), m_slave);
    if (slave < 0)
        return false;
    m_slaveSel = slave;
    return true;
}

void SymbolMappingModel::selectSlave(int index)
{
    if (index >= 0 && index < m_slave.size())
        m_slaveSel = index;
}

void SymbolMappingModel::selectPair(int index)
{
    if (index >= 0 && index < qsizetype(m_pairs.size()))
        m_pairSel = index;
}

// Example: master list A, B, C with C selected: C goes into the new pair, the list becomes A, B
// and the selection moves to B.
bool SymbolMappingModel::add()
{
    if (!m_addEnabled || m_masterSel < 0 || m_masterSel >= m_master.size() || m_slaveSel < 0 ||
        m_slaveSel >= m_slave.size())
        return false;
    m_pairs.push_back({m_master.at(m_masterSel), m_slave.at(m_slaveSel)});
    m_pairSel = int(m_pairs.size() - 1);
    m_deleteEnabled = true;
    m_master.removeAt(m_masterSel);
    m_slave.removeAt(m_slaveSel);
    m_masterSel = selectionAfterRemoval(m_masterSel, m_master.size());
    m_slaveSel = selectionAfterRemoval(m_slaveSel, m_slave.size());
    // Add stays off until remove returns a symbol to both lists.
    if (m_master.isEmpty() || m_slave.isEmpty())
        m_addEnabled = false;
    return true;
}

bool SymbolMappingModel::remove()
{
    // Does nothing and returns false when no pair is selected.
    if (m_pairSel < 0 || m_pairSel >= qsizetype(m_pairs.size()))
        return false;
    const SymbolPair pair = m_pairs[size_t(m_pairSel)];
    m_addEnabled = true;
    // Freed symbols are appended, not put back at their old places, and become the selection of
    // each list.
    m_master.append(pair.master);
    m_masterSel = int(m_master.size() - 1);
    m_slave.append(pair.slave);
    m_slaveSel = int(m_slave.size() - 1);
    m_pairs.erase(m_pairs.begin() + m_pairSel);
    // The pair selection moves to the pair that took the removed one's place, else to the last,
    // else -1.
    m_pairSel = selectionAfterRemoval(m_pairSel, qsizetype(m_pairs.size()));
    if (m_pairs.empty())
        m_deleteEnabled = false;
    return true;
}

QStringList SymbolMappingModel::pairTexts() const
{
    QStringList texts;
    for (const SymbolPair &pair : m_pairs)
        texts.append(PairDisplayText(pair));
    return texts;
}

// ---- TFormSetupMapping -----------------------------------------------------------------------

TFormSetupMapping::TFormSetupMapping(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup mapping"));
    m_boxSrc = new QGroupBox(this);
    m_boxDst = new QGroupBox(this);
    m_groupSrc = new QComboBox(m_boxSrc);
    m_groupSrc->setObjectName(QStringLiteral("ComboBoxGroupSrc"));
    m_groupDst = new QComboBox(m_boxDst);
    m_groupDst->setObjectName(QStringLiteral("ComboBoxGroupDst"));
    m_listSrc = new QListWidget(m_boxSrc);
    m_listSrc->setObjectName(QStringLiteral("ListBoxSrc"));
    m_listDst = new QListWidget(m_boxDst);
    m_listDst->setObjectName(QStringLiteral("ListBoxDst"));
    m_listResult = new QListWidget(this);
    m_listResult->setObjectName(QStringLiteral("ListBoxResult"));
    m_listResult->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("SpeedButtonAddCompare"));
    m_add->setArrowType(Qt::DownArrow);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("SpeedButtonDeleteCompare"));
    m_delete->setArrowType(Qt::UpArrow);

    // Each side gets a box holding its group combo above its symbol list.
    for (auto [box, combo, list] : {std::tuple{m_boxSrc, m_groupSrc, m_listSrc},
                                    std::tuple{m_boxDst, m_groupDst, m_listDst}}) {
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(combo);
        layout->addWidget(list);
    }
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_message->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_boxSrc, 0, 0);
    grid->addWidget(m_boxDst, 0, 1);
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_add);
    middle->addWidget(m_delete);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 0, 1, 2);
    grid->addWidget(m_listResult, 2, 0, 1, 2);
    grid->addWidget(m_message, 3, 0, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 2);

    connect(m_groupSrc, &QComboBox::activated, this, &TFormSetupMapping::UpdateResult);
    connect(m_groupDst, &QComboBox::activated, this, &TFormSetupMapping::UpdateResult);
    // redraw's clear, addItems and setCurrentRow emit currentRowChanged; without the m_redrawing
    // checks these refills would overwrite the model's selections and, here, call redraw from
    // within redraw.
    connect(m_listSrc, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_redrawing)
            return;
        // After a master choice the redraw shows the suggested slave symbol as selected.
        if (!m_model.selectMaster(row))
            QApplication::beep();
        redraw();
    });
    // A double click adds the currently selected pair, the same as the down arrow.
    connect(m_listSrc, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_model.add())
            redraw();
    });
    connect(m_listDst, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_redrawing)
            m_model.selectSlave(row);
    });
    connect(m_listResult, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_redrawing)
            m_model.selectPair(row);
    });
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (m_model.add())
            redraw();
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_model.remove())
            redraw();
    });
}

void TFormSetupMapping::load(const TSource &master, const TSource &slave)
{
    // The slave source's key is kept because loadStored picks the stored pairs of that slave
    // source.
    m_pkSlaveSource = slave.PK_SOURCE;
    m_boxSrc->setTitle(master.NameSource);
    m_boxDst->setTitle(slave.NameSource);
    QStringList masterSymbols;
    // Each list holds the symbols' Name_many texts in the sources' own order.
    for (const auto &symbol : master.ListSymbol())
        masterSymbols.append(symbol->Name_many);
    QStringList slaveSymbols;
    for (const auto &symbol : slave.ListSymbol())
        slaveSymbols.append(symbol->Name_many);
    m_model.open(masterSymbols, slaveSymbols);

    m_masterGroups.clear();
    m_groupSrc->clear();
    for (const auto &group : master.ListGroupMT4().items()) {
        // The master groups are kept beside the combo, in the same order, so a combo index also
        // picks the group's key and stored parameters.
        m_masterGroups.push_back(
            {group->PK_GROUP_MT4, group->name_group, group->ListParamGroupUser});
        m_groupSrc->addItem(group->name_group);
    }
    m_groupDst->clear();
    for (const auto &group : slave.ListGroupMT4().items())
        m_groupDst->addItem(group->name_group);
    // The first group of each side is selected, or none when a side has no groups.
    m_groupSrc->setCurrentIndex(m_groupSrc->count() > 0 ? 0 : -1);
    m_groupDst->setCurrentIndex(m_groupDst->count() > 0 ? 0 : -1);
    // A mapping lives in a master group and names a slave group: without both nothing can be
    // stored, and the dialog says so instead of closing as if it had saved.
    m_saveRefusal.clear();
    if (m_groupSrc->count() == 0)
        m_saveRefusal = QStringLiteral("%1 has no MT4 groups: a mapping is kept in a group of the "
                                       "master server, so nothing can be saved")
                            .arg(master.NameSource);
    else if (m_groupDst->count() == 0)
        m_saveRefusal = QStringLiteral("%1 has no MT4 groups to map to: nothing can be saved")
                            .arg(slave.NameSource);
    m_message->setText(m_saveRefusal);
    // Save is off whenever a side has no groups; Cancel always stays available.
    m_save->setEnabled(m_saveRefusal.isEmpty());
    UpdateResult();
}

void TFormSetupMapping::UpdateResult()
{
    const int master = m_groupSrc->currentIndex();
    // Without a valid group on both sides an empty parameter list is loaded, which just returns
    // every pair to the lists.
    if (master >= 0 && master < int(m_masterGroups.size()) && m_groupDst->currentIndex() >= 0)
        m_model.loadStored(m_masterGroups[size_t(master)].params, m_pkSlaveSource,
                           m_groupDst->currentText());
    else
        m_model.loadStored({}, m_pkSlaveSource, QString());
    redraw();
}

void TFormSetupMapping::redraw()
{
    // Set for the whole refill so the list signals it causes are ignored by the handlers.
    m_redrawing = true;
    const auto fill = [](QListWidget *list, const QStringList &texts, int selected) {
        list->clear();
        list->addItems(texts);
        list->setCurrentRow(selected);
    };
    fill(m_listSrc, m_model.masterSymbols(), m_model.masterSelected());
    fill(m_listDst, m_model.slaveSymbols(), m_model.slaveSelected());
    fill(m_listResult, m_model.pairTexts(), m_model.pairSelected());
    // The buttons follow the model's Add and Delete states, not the list contents.
    m_add->setEnabled(m_model.addEnabled());
    m_delete->setEnabled(m_model.deleteEnabled());
    m_redrawing = false;
}

MappingChoice TFormSetupMapping::choice() const
{
    MappingChoice choice;
    // pkMasterGroup keeps its default value when no master group is selected.
    const int master = m_groupSrc->currentIndex();
    if (master >= 0 && master < int(m_masterGroups.size()))
        choice.pkMasterGroup = m_masterGroups[size_t(master)].pk;
    choice.slaveGroup = m_groupDst->currentText();
    choice.pairs = m_model.pairs();
    return choice;
}

std::optional<MappingChoice> TFormSetupMapping::Execure(const TSource &master, const TSource &slave)
{
    load(master, slave);
    // Cancel, closing the dialog or a missing group on either side yields no choice.
    if (exec() != QDialog::Accepted || m_groupSrc->currentIndex() < 0 ||
        m_groupDst->currentIndex() < 0)
        return std::nullopt;
    return choice();
}
