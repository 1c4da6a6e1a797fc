/*
 * Runs the setup dialog of one MT4 group. The constructor builds six tab pages once, in the order
 * of the Page enum, so each tab index equals its Page value. Each fill() points the dialog at a
 * server and group, makes a fresh GroupSetupCopy and refills every page. The Symbol map controls
 * edit that copy, and result() joins the copy's result with the manager views and the control link
 * for the save callback. The four raw source and group pointers are shared by all actions; they
 * are cleared after the modal run and whenever one of their sources is about to be removed.
 */
#include "views/groups/groupsetup.h"

#include "views/groups/extendedmap.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/mt4groupactions.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Settings key for the last tab shown, restored by fill() on the next opening.
const QString ActivePageSetting = QStringLiteral("SelectActivePagegroupSetup");
// Settings key for the PK_SOURCE of the last clearing source chosen.
const QString ClearingSetting = QStringLiteral("GroupSourceClearing");

// Every grid built here is read-only, hides its row header, selects single whole rows and
// stretches its last column; the column count comes from the number of titles.
QTableWidget *makeGrid(const QStringList &titles, const QString &name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Writes at most as many cells as both the texts and the grid's columns allow; surplus texts are
// dropped, and any existing item in those cells is replaced.
void setRow(QTableWidget *grid, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size() && column < grid->columnCount(); ++column)
        grid->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

// The symbol's G_type indexes the group's symbol-group array; a negative or too large G_type gives
// null, so callers show empty texts or skip the symbol.
const TGroupSymbolMT4 *slotOf(const TSymbolSource &symbol, const TGroupServer &group)
{
    if (symbol.G_type < 0 || symbol.G_type >= TGroupServer::SymbolGroupCount)
        return nullptr;
    return &group.ListSymbolGroup[size_t(symbol.G_type)];
}

// Any execution value other than 0, 1 or 2 gives an empty text.
QString executionText(int execution)
{
    switch (execution) {
    case 0:
        return QStringLiteral("Manual only, without any automation");
    case 1:
        return QStringLiteral("Automatic only");
    case 2:
        return QStringLiteral(" Manual, but automatic if no dealers online");
    default:
        return QString();
    }
}

// The manager identity used with GetUserInManagerControl to filter the accounts this manager may
// see.
ViewingManager viewer(const ConsoleSession &session)
{
    return ViewingManager{session.rights().managerName(), session.rights().isMainAdmin()};
}

} // namespace

// Always returns eight texts, one per Info column, even when the symbol has no slot.
QStringList GroupSetupInfoRow(const TSymbolSource &symbol, const TGroupServer &group)
{
    QStringList row{symbol.Name_many, symbol.Name_Group};
    const TGroupSymbolMT4 *slot = slotOf(symbol, group);
    if (!slot)
        return row << QString() << QString() << QString() << QString() << QString() << QString();
    // Lots are stored in hundredths, so a min_lot of 10 is passed to FloatText2 as 0.1; a trade
    // value of 0 or below shows as Disable.
    row << (slot->trade < 1 ? QStringLiteral("Disable") : QStringLiteral("Enable"))
        << executionText(slot->execution) << FloatText2(slot->min_lot / 100.0)
        << FloatText2(slot->max_lot / 100.0) << FloatText2(slot->step_lot / 100.0)
        << QString::number(slot->spread_diff);
    return row;
}

// Symbols whose G_type has no slot are skipped, as are slots with trade of 0 or below.
QStringList GroupTradedSymbols(const TSource &server, const TGroupServer &group)
{
    QStringList names;
    for (const auto &symbol : server.ListSymbol()) {
        const TGroupSymbolMT4 *slot = slotOf(*symbol, group);
        if (slot && slot->trade > 0)
            names.append(symbol->Name_many);
    }
    return names;
}

TFormSetupGroup::TFormSetupGroup(ConsoleSession &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_pages(new QTabWidget(this)),
      m_marginCall(new QLabel(this)), m_stopOut(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("Save"), this))
{
    m_pages->setObjectName(QStringLiteral("PageControlSetup"));
    // Tabs are added in Page enum order; pageShown() and setTabVisible(Page...) depend on the
    // index matching the enum value.
    m_pages->addTab(buildAdminPage(), QStringLiteral("Admin"));
    m_pages->addTab(buildUserPage(), QStringLiteral("User"));
    m_pages->addTab(buildSymbolMapPage(), QStringLiteral("Symbol map order"));
    m_pages->addTab(buildInfoPage(), QStringLiteral("Info"));
    m_pages->addTab(buildControlPage(), QStringLiteral("MT4 control"));
    m_pages->addTab(buildInternalPage(), QStringLiteral("Internal control"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_marginCall);
    bottom->addSpacing(20);
    bottom->addWidget(m_stopOut);
    bottom->addStretch(1);
    bottom->addWidget(m_save);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);
    resize(760, 520);

    connect(m_save, &QPushButton::clicked, this, &TFormSetupGroup::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Each tab change is remembered; index -1 (no tab) is ignored. fill() blocks this signal while
    // it sets its own tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [](int index) {
        if (index >= 0)
            WriteSettingInt(ActivePageSetting, index);
    });
    // Removing a source would leave the dialog's pointers dangling, so the removal is caught
    // before it happens.
    connect(&m_session.sources(), &SourceList::aboutToRemoveSource, this,
            &TFormSetupGroup::onSourceAboutToGo);
}

TFormSetupGroup::~TFormSetupGroup() = default;

QWidget *TFormSetupGroup::buildAdminPage()
{
    auto *page = new QWidget(this);
    // Checkable manager names, filled by fillAdmin() and read back by result() as manager views.
    m_managers = new QListWidget(page);
    m_managers->setObjectName(QStringLiteral("CheckListBoxManager"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("For manager"), page));
    layout->addWidget(m_managers, 1);
    return page;
}

QWidget *TFormSetupGroup::buildUserPage()
{
    auto *page = new QWidget(this);
    m_users = makeGrid({QStringLiteral("№"), QStringLiteral("Login"), QStringLiteral("Name user")},
                       QStringLiteral("AdvStringGridUser"), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_users);
    return page;
}

QWidget *TFormSetupGroup::buildSymbolMapPage()
{
    auto *page = new QWidget(this);
    m_clearing = new QComboBox(page);
    m_clearing->setObjectName(QStringLiteral("ComboBoxClearing"));
    m_groupSymbols = makeGrid({QStringLiteral("Symbol"), QStringLiteral("Type")},
                              QStringLiteral("AdvStringGridSymbolGroup"), page);
    m_clearingSymbols = new QListWidget(page);
    m_clearingSymbols->setObjectName(QStringLiteral("ListBoxSymbolClearing"));
    m_result = makeGrid({QStringLiteral("Source symbol"), QStringLiteral("Clearing symbol"),
                         QStringLiteral("Clearing")},
                        QStringLiteral("AdvStringGridResult"), page);
    m_add = new QPushButton(QStringLiteral("add"), page);
    m_delete = new QPushButton(QStringLiteral("delete"), page);
    auto *copy = new QPushButton(QStringLiteral("Copy"), page);
    auto *paste = new QPushButton(QStringLiteral("Paste"), page);
    auto *extended = new QPushButton(QStringLiteral("Extended"), page);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Clearing"), page));
    top->addWidget(m_clearing, 1);
    top->addWidget(extended);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_groupSymbols, 2);
    lists->addWidget(m_clearingSymbols, 1);
    lists->addLayout(buttons);
    lists->addWidget(m_result, 3);
    auto *clipboard = new QHBoxLayout;
    clipboard->addStretch(1);
    clipboard->addWidget(copy);
    clipboard->addWidget(paste);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(clipboard);

    // activated fires only for user choices, so the setCurrentIndex calls in fill() and
    // chooseClearing() do not re-enter chooseClearing(); the item data is the source's PK_SOURCE.
    connect(m_clearing, &QComboBox::activated, this,
            [this](int index) { chooseClearing(m_clearing->itemData(index).toInt()); });
    // A click moves the clearing list to the matching symbol, beeping when there is none.
    connect(m_groupSymbols, &QTableWidget::cellClicked, this,
            [this](int row, int) { selectGroupSymbol(row, true); });
    // A double click adds only when the add button is enabled, which already covers read-only and
    // empty lists.
    connect(m_groupSymbols, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (m_add->isEnabled())
            addMapping();
    });
    connect(m_add, &QPushButton::clicked, this, &TFormSetupGroup::addMapping);
    connect(m_delete, &QPushButton::clicked, this, &TFormSetupGroup::deleteMapping);
    connect(copy, &QPushButton::clicked, this, &TFormSetupGroup::copyMappings);
    connect(paste, &QPushButton::clicked, this, &TFormSetupGroup::pasteMappings);
    connect(extended, &QPushButton::clicked, this, &TFormSetupGroup::editExtended);
    return page;
}

QWidget *TFormSetupGroup::buildInfoPage()
{
    auto *page = new QWidget(this);
    m_info = makeGrid({QStringLiteral("Symbol"), QStringLiteral("Type"), QStringLiteral("Trade"),
                       QStringLiteral("Type execution"), QStringLiteral("Min  lot"),
                       QStringLiteral("Max lot"), QStringLiteral("Step"), QStringLiteral("Spred ")},
                      QStringLiteral("AdvStringGridInfo"), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_info);
    return page;
}

QWidget *TFormSetupGroup::buildControlPage()
{
    auto *page = new QWidget(this);
    m_controlSource = new QComboBox(page);
    m_controlSource->setObjectName(QStringLiteral("ComboBoxMT4ServerControl"));
    m_controlGroups = new QListWidget(page);
    m_controlGroups->setObjectName(QStringLiteral("ListBoxGroupMT4"));
    m_controlUsers = new QListWidget(page);
    m_controlUsers->setObjectName(QStringLiteral("ListBoxUserMT4"));
    m_controlLogin = new QLabel(page);
    auto *clear = new QPushButton(QStringLiteral("Clr link"), page);

    auto *lists = new QHBoxLayout;
    lists->addWidget(m_controlGroups);
    lists->addWidget(m_controlUsers);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_controlLogin, 1);
    bottom->addWidget(clear);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_controlSource);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    // As with the clearing list, only user choices react; the item data is the source's PK_SOURCE.
    connect(m_controlSource, &QComboBox::activated, this,
            [this](int index) { chooseControlSource(m_controlSource->itemData(index).toInt()); });
    // currentRowChanged also fires on programmatic changes; chooseControlSource() blocks it while
    // it refills the groups.
    connect(m_controlGroups, &QListWidget::currentRowChanged, this,
            &TFormSetupGroup::chooseControlGroup);
    connect(m_controlUsers, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 (after a clear or clearControlLink) blanks the login text.
        m_controlLogin->setText(row < 0 ? QString()
                                        : QStringLiteral("Control user login - ") +
                                              m_controlUsers->item(row)->text());
    });
    connect(clear, &QPushButton::clicked, this, &TFormSetupGroup::clearControlLink);
    return page;
}

QWidget *TFormSetupGroup::buildInternalPage()
{
    // Shown for sources controlled inside the bridge; its settings have no effect yet.
    auto *page = new QWidget(this);
    // These widgets are kept in no member, so result() reads none of them; the leverage defaults
    // to 1:100.
    auto *leverage = new QComboBox(page);
    for (const int value : {1000, 500, 400, 300, 200, 100, 50, 33, 25, 20, 15, 10, 5, 3, 2, 1})
        leverage->addItem(QStringLiteral("1:%1").arg(value));
    leverage->setCurrentText(QStringLiteral("1:100"));
    auto *deposit = new QLineEdit(QStringLiteral("0.0"), page);
    deposit->setReadOnly(true);
    auto *currency = new QComboBox(page);
    currency->addItems({"USD", "EUR", "GBP", "JPY", "CHF"});
    auto *commission = new QLineEdit(QStringLiteral("0.0"), page);
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Leverage"), page), 0, 0);
    layout->addWidget(leverage, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Deposit"), page), 1, 0);
    layout->addWidget(deposit, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Currency"), page), 2, 0);
    layout->addWidget(currency, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Commission"), page), 3, 0);
    layout->addWidget(commission, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("$/lot"), page), 3, 2);
    layout->addWidget(new QPushButton(QStringLiteral("Change"), page), 4, 1);
    layout->setRowStretch(5, 1);
    return page;
}

bool TFormSetupGroup::pageShown(Page page) const
{
    // Relies on the tab index being the Page value; visibility is decided in fill() and
    // fillControl().
    return m_pages->isTabVisible(page);
}

bool TFormSetupGroup::fill(TSource &server, TGroupServer &group, bool readOnly, SaveSetup save)
{
    // Everything from the previous opening is reset first, so a failed fill leaves null server and
    // group pointers behind.
    m_clearing->clear();
    m_result->setRowCount(0);
    m_controlSource->clear();
    m_controlGroups->clear();
    m_controlUsers->clear();
    m_server = nullptr;
    m_group = nullptr;
    m_clearingSource = nullptr;
    m_controlSourceObj = nullptr;
    m_marginCall->setText(QStringLiteral("Margin Call %1%").arg(group.margin_call));
    m_stopOut->setText(QStringLiteral("Stop Out %1%").arg(group.margin_stopout));

    const auto &sources = m_session.ListSource();
    // The server must be one of the session's loaded sources; otherwise nothing else is filled.
    if (std::none_of(sources.cbegin(), sources.cend(),
                     [&](const auto &s) { return s.get() == &server; }))
        return false;
    m_server = &server;
    m_group = &group;
    m_readOnly = readOnly;
    m_saveSetup = std::move(save);
    // The traded symbols are worked out before the copy is made, since the copy is built from
    // them.
    m_shownSymbols = GroupTradedSymbols(server, group);
    m_copy = std::make_unique<GroupSymbolMap::GroupSetupCopy>(group.ListParamGroupUser,
                                                              group.name_group, m_shownSymbols);

    // Admin is set visible before fillAdmin(), which fills the list only when the tab is shown.
    m_pages->setTabVisible(PageAdmin, m_session.rights().isMainAdmin());
    fillAdmin();
    fillUsers();

    // A stored PK that matches no candidate leaves the first candidate chosen. With sources A (the
    // server), B and C, and C stored, A is skipped, B gets index 0 and C gets index 1, so chosen
    // is 1.
    const int storedClearing = ReadSettingInt(ClearingSetting, -1);
    int chosen = 0;
    for (const auto &source : sources) {
        // The aggregator pseudo-source has no symbols of its own to map to.
        if (source.get() == &server || source->IsAggregator())
            continue;
        if (source->PK_SOURCE == storedClearing)
            chosen = m_clearing->count();
        m_clearing->addItem(source->NameSource, source->PK_SOURCE);
    }
    // With no other non-aggregator source there is nothing to map to, so the page is hidden.
    m_pages->setTabVisible(PageSymbolMap, m_clearing->count() > 0);
    if (m_clearing->count() > 0) {
        m_clearing->setCurrentIndex(chosen);
        // setCurrentIndex does not emit activated, so the choice is applied directly.
        chooseClearing(m_clearing->itemData(chosen).toInt());
    }
    setWindowTitle(QStringLiteral("Symbols mapping for ") + group.name_group +
                   QStringLiteral(" Clearing Account"));
    fillInfo();
    fillControl();

    // The stored tab is used only when it is in range and visible; otherwise the first visible tab
    // is used. For example, a stored 0 (Admin) for a manager who is not the main admin falls back
    // to 1 (User).
    const int page = ReadSettingInt(ActivePageSetting, -1);
    int first = 0;
    while (first < PageCount && !m_pages->isTabVisible(first))
        ++first;
    {
        // Blocked so that a fallback tab is not written over the stored choice.
        const QSignalBlocker block(m_pages);
        m_pages->setCurrentIndex(
            page >= 0 && page < PageCount && m_pages->isTabVisible(page) ? page : first);
    }
    updateSaveButton();
    return true;
}

void TFormSetupGroup::Execute(TSource &server, TGroupServer &group, bool readOnly,
                              const SaveSetup &save)
{
    if (!fill(server, group, readOnly, save)) {
        QMessageBox::information(parentWidget(), windowTitle(),
                                 QStringLiteral("Not found  server"));
        return;
    }
    exec();
    // Once the modal run ends, the pointers are cleared so later source removals and stray actions
    // do nothing; the working copy stays, so workingCopy() remains valid.
    m_server = nullptr;
    m_group = nullptr;
    m_clearingSource = nullptr;
    m_controlSourceObj = nullptr;
}

void TFormSetupGroup::fillAdmin()
{
    m_managers->clear();
    if (!pageShown(PageAdmin))
        return;
    DbSession *db = m_session.database();
    // Without a database session the list stays empty.
    const QStringList names = db ? Mt4GroupActions::GroupManagers(*db) : QStringList();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, m_managers);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A manager is ticked when the group's parameter named by managerViewName is exactly "on";
        // a missing parameter leaves the box unticked.
        const bool on = GetParamValue(m_group->ListParamGroupUser,
                                      GroupSymbolMap::managerViewName(name)) == QLatin1String("on");
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormSetupGroup::fillUsers()
{
    QList<const TUserBridge *> users;
    const ViewingManager manager = viewer(m_session);
    for (const auto &user : m_server->ListUser())
        if (user->group_mt4 == m_group->name_group && user->GetUserInManagerControl(manager))
            users.append(user.get());
    // The grid keeps at least one row when there are no accounts; clearContents removes texts left
    // from a previous opening.
    m_users->setRowCount(std::max(1, int(users.size())));
    m_users->clearContents();
    for (int i = 0; i < users.size(); ++i)
        setRow(
            m_users, i,
            {QString::number(i + 1), QString::number(users.at(i)->Login), users.at(i)->name_user});
    // The number column widens when the account numbers reach three digits.
    m_users->setColumnWidth(0, users.size() >= 100 ? 80 : 40);
    m_users->setColumnWidth(1, 280);
}

void TFormSetupGroup::fillInfo()
{
    const auto &symbols = m_server->ListSymbol();
    // One row per server symbol in the server's order, including symbols the group does not trade.
    m_info->setRowCount(int(symbols.size()));
    for (int i = 0; i < int(symbols.size()); ++i)
        setRow(m_info, i, GroupSetupInfoRow(*symbols[size_t(i)], *m_group));
}

void TFormSetupGroup::fillControl()
{
    const QString control =
        GetParamValue(m_server->ListParamSource, QStringLiteral("control_margin"));
    // An empty or "Without control" setting hides both control tabs; "Internal control" shows the
    // internal page; any other value shows the MT4 control page.
    const bool none = control.isEmpty() || control == QLatin1String("Without control");
    const bool internal = control == QLatin1String("Internal control");
    m_pages->setTabVisible(PageInternalControl, !none && internal);
    m_pages->setTabVisible(PageMT4Control, !none && !internal);
    m_controlLogin->clear();
    // The stored link and the cleared flag are reset on each opening, so a "Clr link" from an
    // earlier opening has no effect.
    m_storedControl = {};
    m_controlCleared = false;
    if (none || internal)
        return;
    // The stored link is kept as read, even when its source is not offered below.
    const int storedSource =
        GetParamInt(m_group->ListParamGroupUser, QLatin1String(GroupSymbolMap::ControlSource));
    m_storedControl.login =
        GetParamInt(m_group->ListParamGroupUser, QLatin1String(GroupSymbolMap::ControlLogin));
    m_storedControl.pkSource = storedSource;
    int chosen = 0;
    for (const auto &source : m_session.ListSource()) {
        // Only sources that the server's getControlMarga accepts are offered.
        if (!m_server->getControlMarga(*source))
            continue;
        if (source->PK_SOURCE == storedSource)
            chosen = m_controlSource->count();
        m_controlSource->addItem(source->NameSource, source->PK_SOURCE);
    }
    if (m_controlSource->count() > 0) {
        m_controlSource->setCurrentIndex(chosen);
        chooseControlSource(m_controlSource->itemData(chosen).toInt());
    }
    // A stored login with no visible account selected is kept, and the label tells so.
    if (m_storedControl.login != 0 && !m_controlUsers->currentItem())
        m_controlLogin->setText(QStringLiteral("Control user login - %1 (an account you cannot "
                                               "see: kept unless you clear the link)")
                                    .arg(m_storedControl.login));
}

void TFormSetupGroup::chooseClearing(int pkClearing)
{
    // Does nothing before fill(), after a removal, or for an unknown PK, the server itself or the
    // aggregator.
    if (!m_server || !m_copy)
        return;
    TSource *source = m_session.GetSourcePK(pkClearing);
    if (!source || source == m_server || source->IsAggregator())
        return;
    m_clearingSource = source;
    WriteSettingInt(ClearingSetting, pkClearing);
    QStringList names;
    for (const auto &symbol : source->ListSymbol())
        names.append(symbol->Name_many);
    // Clearing names are sorted alphabetically before the copy and the list receive them.
    names.sort();
    m_copy->chooseClearing(pkClearing, names);

    m_clearingSymbols->clear();
    m_clearingSymbols->addItems(names);
    m_groupSymbols->setRowCount(0);
    // The group-symbol grid is rebuilt from the traded symbols, in the server's order.
    for (const auto &symbol : m_server->ListSymbol()) {
        if (!m_shownSymbols.contains(symbol->Name_many))
            continue;
        const int row = m_groupSymbols->rowCount();
        m_groupSymbols->insertRow(row);
        setRow(m_groupSymbols, row, {symbol->Name_many, symbol->Name_Group});
    }
    // Keeps the combo box in step when the choice comes from code rather than from the box.
    const int index = m_clearing->findData(pkClearing);
    if (index >= 0)
        m_clearing->setCurrentIndex(index);
    refreshResultGrid();
    if (m_clearingSymbols->count() > 0)
        m_clearingSymbols->setCurrentRow(0);
    if (m_groupSymbols->rowCount() > 0) {
        m_groupSymbols->selectRow(0);
        // byUser is false, so no beep is made when the first symbol has no match.
        selectGroupSymbol(0, false);
    }
}

void TFormSetupGroup::selectGroupSymbol(int row, bool byUser)
{
    if (row < 0 || row >= m_groupSymbols->rowCount())
        return;
    // Symbols are compared by StandardSymbolName; the search runs from the end, so the last
    // matching clearing symbol wins.
    const QString standard = StandardSymbolName(m_groupSymbols->item(row, 0)->text());
    for (int i = m_clearingSymbols->count() - 1; i >= 0; --i) {
        if (StandardSymbolName(m_clearingSymbols->item(i)->text()) == standard) {
            m_clearingSymbols->setCurrentRow(i);
            return;
        }
    }
    if (byUser)
        QApplication::beep();
}

void TFormSetupGroup::refreshResultGrid()
{
    const QList<GroupSymbolMap::MapEntry> &entries = m_copy->entries();
    // One row per map entry, with at least one row; every row's third column shows the current
    // clearing source's name.
    m_result->setRowCount(std::max(1, int(entries.size())));
    m_result->clearContents();
    const QString clearingName = m_clearingSource ? m_clearingSource->NameSource : QString();
    for (int i = 0; i < entries.size(); ++i)
        setRow(m_result, i,
               {entries.at(i).groupSymbol, entries.at(i).clearingSymbol, clearingName});
    // The button states are recomputed here, on each refresh, from read-only and the lists'
    // contents.
    m_add->setEnabled(!m_readOnly && m_groupSymbols->rowCount() > 0 &&
                      m_clearingSymbols->count() > 0);
    m_delete->setEnabled(!m_readOnly && !entries.isEmpty());
}

void TFormSetupGroup::addMapping()
{
    if (m_readOnly || !m_copy)
        return;
    const int row = m_groupSymbols->currentRow();
    QListWidgetItem *clearing = m_clearingSymbols->currentItem();
    // A selected group-symbol row and a current clearing symbol are both needed.
    if (row < 0 || !clearing)
        return;
    // Any result other than Added leaves the grid and the selection untouched.
    if (m_copy->add(m_groupSymbols->item(row, 0)->text(), clearing->text()) !=
        GroupSymbolMap::GroupSetupCopy::AddResult::Added)
        return;
    refreshResultGrid();
    // Selects the grid's last row, then moves the clearing list back to the group symbol's match.
    m_result->selectRow(int(m_copy->entries().size()) - 1);
    selectGroupSymbol(row, false);
}

void TFormSetupGroup::deleteMapping()
{
    // The entry removed is the one at the result grid's current row; when remove() refuses, the
    // grid is left unchanged.
    if (m_readOnly || !m_copy || !m_copy->remove(m_result->currentRow()))
        return;
    refreshResultGrid();
}

void TFormSetupGroup::copyMappings()
{
    // The pairs go into the dialog's own buffer, which outlives each opening, so they can be
    // pasted into another group; copying is allowed even when read-only.
    if (m_copy)
        m_clipboard = m_copy->copyPairs();
}

void TFormSetupGroup::pasteMappings()
{
    if (m_readOnly || !m_copy)
        return;
    m_copy->paste(m_clipboard);
    refreshResultGrid();
}

void TFormSetupGroup::editExtended()
{
    // Needs a clearing source to have been chosen.
    if (!m_copy || !m_clearingSource)
        return;
    TFormExtended dialog(this);
    const std::optional<QStringList> patterns = dialog.Execute(m_copy->patterns());
    // The dialog is shown even when read-only, but its patterns are kept only when editing is
    // allowed. m_copy is checked again because a source removal during the modal run resets it.
    if (patterns && !m_readOnly && m_copy)
        m_copy->setPatterns(*patterns);
}

void TFormSetupGroup::chooseControlSource(int pkSource)
{
    m_controlGroups->clear();
    m_controlUsers->clear();
    m_controlSourceObj = m_session.GetSourcePK(pkSource);
    if (!m_controlSourceObj || !m_group)
        return;
    const int login =
        GetParamInt(m_group->ListParamGroupUser, QLatin1String(GroupSymbolMap::ControlLogin));
    // The stored login is looked up in the newly chosen source, and its MT4 group is preselected;
    // login 0 means no link.
    const TUserBridge *controller = login != 0 ? m_controlSourceObj->GetUserLogin(login) : nullptr;
    int chosen = 0;
    // Blocks currentRowChanged so that the users are filled once, by the explicit call below.
    const QSignalBlocker block(m_controlGroups);
    for (const auto &group : m_controlSourceObj->ListGroupMT4().items()) {
        // The group being set up is not offered as its own controller.
        if (group.get() == m_group)
            continue;
        if (controller && controller->group_mt4 == group->name_group)
            chosen = m_controlGroups->count();
        m_controlGroups->addItem(group->name_group);
    }
    if (m_controlGroups->count() > 0) {
        m_controlGroups->setCurrentRow(chosen);
        chooseControlGroup(chosen);
    }
}

void TFormSetupGroup::chooseControlGroup(int row)
{
    m_controlUsers->clear();
    if (!m_controlSourceObj || row < 0 || row >= m_controlGroups->count())
        return;
    const QString name = m_controlGroups->item(row)->text();
    const ViewingManager manager = viewer(m_session);
    QList<int> logins;
    // Visible accounts of the chosen group, sorted by login number, then the stored login is
    // reselected.
    for (const auto &user : m_controlSourceObj->ListUser())
        if (user->group_mt4 == name && user->GetUserInManagerControl(manager))
            logins.append(user->Login);
    std::sort(logins.begin(), logins.end());
    for (const int login : std::as_const(logins))
        m_controlUsers->addItem(QString::number(login));
    selectControlUser();
}

void TFormSetupGroup::selectControlUser()
{
    if (!m_group)
        return;
    const QString login = QString::number(
        GetParamInt(m_group->ListParamGroupUser, QLatin1String(GroupSymbolMap::ControlLogin)));
    // Matches the stored login's text exactly against the listed logins.
    const QList<QListWidgetItem *> found = m_controlUsers->findItems(login, Qt::MatchExactly);
    if (!found.isEmpty())
        m_controlUsers->setCurrentItem(found.first());
}

void TFormSetupGroup::clearControlLink()
{
    // The flag makes result() drop the stored link. Picking an account afterwards still wins,
    // because result() checks the selection first.
    m_controlCleared = true;
    m_controlUsers->setCurrentRow(-1);
    m_controlUsers->clearSelection();
    m_controlLogin->clear();
}

GroupSymbolMap::GroupSetupResult TFormSetupGroup::result() const
{
    GroupSymbolMap::GroupSetupResult result;
    // Before fill() or after a source removal, an empty default result is returned.
    if (!m_copy || !m_group || !m_server)
        return result;
    result = m_copy->result();
    result.pkSource = m_server->PK_SOURCE;
    result.pkGroup = m_group->PK_GROUP_MT4;
    // Manager views are set only when the Admin tab is shown.
    if (pageShown(PageAdmin)) {
        QMap<QString, bool> views;
        for (int i = 0; i < m_managers->count(); ++i)
            views.insert(m_managers->item(i)->text(),
                         m_managers->item(i)->checkState() == Qt::Checked);
        result.managerViews = views;
    }
    // The control link is set only when the MT4 control tab is shown; otherwise it stays as the
    // copy's result gave it.
    if (pageShown(PageMT4Control)) {
        GroupSymbolMap::GroupSetupResult::Control control;
        const QListWidgetItem *user = m_controlUsers->currentItem();
        // isSelected is required as well as a current item, because clearControlLink clears the
        // selection.
        if (user && m_controlSourceObj && user->isSelected()) {
            control.login = user->text().toInt();
            control.pkSource = m_controlSourceObj->PK_SOURCE;
        } else if (!m_controlCleared) {
            // No account chosen here: the stored link stays (it may name an account this
            // manager cannot see); only "Clr link" removes it.
            control = m_storedControl;
        }
        result.control = control;
    }
    return result;
}

bool TFormSetupGroup::save()
{
    // Returns false without storing when read-only or when no callback was given.
    if (m_readOnly || !m_group || !m_saveSetup)
        return false;
    // When the callback refuses, the dialog stays open with its edits.
    if (!m_saveSetup(result()))
        return false;
    accept();
    return true;
}

void TFormSetupGroup::updateSaveButton()
{
    m_save->setEnabled(!m_readOnly);
    // This can only turn the add and delete buttons off; refreshResultGrid() decides when they
    // turn on.
    m_add->setEnabled(!m_readOnly && m_add->isEnabled());
    m_delete->setEnabled(!m_readOnly && m_delete->isEnabled());
    m_managers->setEnabled(!m_readOnly);
}

void TFormSetupGroup::onSourceAboutToGo(TSource *source)
{
    // Ignored once an opening has ended.
    if (!m_server)
        return;
    // What the pages show points into the source: the opening ends, its edits with it.
    if (source == m_server || source == m_clearingSource || source == m_controlSourceObj) {
        // The working copy goes too, so any later action finds no copy and does nothing.
        m_server = nullptr;
        m_group = nullptr;
        m_clearingSource = nullptr;
        m_controlSourceObj = nullptr;
        m_copy.reset();
        reject();
    }
}
