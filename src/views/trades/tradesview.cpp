/*
 * Shows the positions and pending orders of one chosen source in two sorted grids under page tabs,
 * with a toolbar for choosing the source, a new order, checking all orders, sending to clearing,
 * the A and B copy boxes, the link switch and a ticket search. rebuild hands the current rules and
 * source to both models and refills them; for a source with GetMainQOR and FIX view type 0, the
 * positions grid shows per-account netted copies instead of the source's orders. refreshTick and
 * the SourceList about-to-remove signals keep rows in step with the orders, dropping rows before
 * the objects are freed, and m_rowsMoving keeps row churn from emitting positionChosen. Menu
 * actions hold order keys and look the order up again before sending a command, and check-all
 * walks a queue of source keys and tickets, one per timer tick.
 */
#include "views/trades/tradesview.h"

#include "dialogs/filterpanel.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/heldobjects.h"
#include "session/orderactions.h"
#include "session/viewfilter.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"
#include "views/trades/tradesmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/grid/consolegrid.h"

namespace {

// The trading grids draw their selected row themselves (the selection colour, and the stop-loss
// and take-profit cells keeping theirs), so the view's own highlight stays off.
class TradeGridDelegate final : public ConsoleGridDelegate
{
public:
    using ConsoleGridDelegate::ConsoleGridDelegate;
    // The base class fills the option first and the selected state is cleared afterwards, so the
    // view never paints its own highlight. The model draws the selected order instead, using the
    // order given through setSelectedOrder.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        ConsoleGridDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_Selected;
    }
};

// Period of the check-all timer: after the first check, one check command is sent per second.
constexpr int CheckIntervalMs = 1000;

QString positionTitle(int count)
{
    // For example, a count of 3 gives "Position (3)". updateTitles compares against this exact
    // text before it sets a tab title.
    return QStringLiteral("Position (") + QString::number(count) + u')';
}

QString ordersTitle(int count)
{
    return QStringLiteral("Orders (") + QString::number(count) + u')';
}

// The login a new order of a clearing source trades: the terminal's login, else its first
// account's.
int tradingLogin(const TSource &source)
{
    // Only a positive terminal login is used. Zero or a negative value falls back to the Login of
    // the first account in ListUser, and a source with no accounts gives 0.
    const int login = source.GetLoginInt();
    if (login > 0)
        return login;
    return source.ListUser().empty() ? 0 : source.ListUser().front()->Login;
}

} // namespace

TTradesView::TTradesView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(filter)
{
    setObjectName(QStringLiteral("TabSheetTrade"));
    // A missing setting reads as 0, the type under which rebuild shows netted copies for a
    // GetMainQOR source.
    m_fixView = ReadSettingInt(QLatin1String(SettingName::TypeFIXView), 0);
    m_positions = new PositionsModel(this);
    m_pending = new PendingOrdersModel(this);
    // Both models share one lookup. It captures this, so it resolves groups through the session
    // for as long as the view lives.
    const auto dealingGroup = [this](const TUserBridge &user) {
        return m_session.GetGroup_dealing(user);
    };
    m_positions->setDealingGroupLookup(dealingGroup);
    m_pending->setDealingGroupLookup(dealingGroup);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(createTopBar());
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControlTrade"));
    // The models exist before the grids because createGrid applies the stored sort to the model
    // before the view is attached to it.
    m_positionsGrid = createGrid(QStringLiteral("AdvStringGridMainPosition"), m_positions,
                                 SettingName::AdvStringGridMainPosition_sort_index,
                                 SettingName::AdvStringGridMainPosition_sort_direct);
    m_pendingGrid = createGrid(QStringLiteral("AdvStringGridTradeOrders"), m_pending,
                               SettingName::AdvStringGridTradeOrders_sort_index,
                               SettingName::AdvStringGridTradeOrders_sort_direct);
    m_pages->addTab(m_positionsGrid, positionTitle(0));
    m_pages->addTab(m_pendingGrid, ordersTitle(0));
    layout->addWidget(m_pages, 1);

    // A change of current row only records the selected order in the model and updates the
    // buttons. Selecting rows from code passes through these same handlers.
    connect(m_positionsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TTradesView::onPositionRowChanged);
    connect(m_pendingGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TTradesView::onPendingRowChanged);
    connect(m_positionsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The builder returns null when no menu applies. The unique_ptr frees the menu once exec
        // returns.
        if (std::unique_ptr<QMenu> menu = positionsMenu())
            menu->exec(m_positionsGrid->viewport()->mapToGlobal(at));
    });
    connect(m_pendingGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (std::unique_ptr<QMenu> menu = pendingMenu())
            menu->exec(m_pendingGrid->viewport()->mapToGlobal(at));
    });
    // Scrolling brings other rows into view: their prices are brought up to date.
    connect(m_positionsGrid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { refreshVisiblePrices(nullptr); });
    connect(m_positions, &TradeGridModel::countChanged, this, &TTradesView::updateTitles);
    connect(m_pending, &TradeGridModel::countChanged, this, &TTradesView::updateTitles);
    // Switching pages refills both grids, because refreshVisiblePrices skips a grid that is not
    // visible and leaves it stale.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { rebuild(); });

    // The timer is only configured here; checkAllOrders starts it, and finishCheckAll stops it.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(CheckIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, &TTradesView::sendNextCheck);

    SourceList &sources = m_session.sources();
    // The about-to-remove signals arrive while the objects still exist, so rows and netted copies
    // can let go of them in time.
    connect(&sources, &SourceList::aboutToRemoveSource, this, &TTradesView::onSourceAboutToGo);
    connect(&sources, &SourceList::aboutToRemoveUser, this, &TTradesView::onUserAboutToGo);
    connect(&sources, &SourceList::aboutToRemoveOrder, this, &TTradesView::onOrderAboutToGo);
    connect(&m_session, &ConsoleSession::sourceAdded, this, &TTradesView::onSourceAdded);
    connect(&m_session, &ConsoleSession::modelUnloaded, this, &TTradesView::onModelUnloaded);

    // Kept as a callable so that linkUp reads the link's state at the moment of the call. Only a
    // connect status of exactly 1 counts as up.
    m_linkUp = [this] { return m_session.link() && m_session.link()->StatusConnectServer() == 1; };
    // applyRules reads the A and B copy boxes, so it must run after createTopBar has made them.
    // m_source is still null here, so the models receive no source yet.
    applyRules();
    updateButtons();
}

TTradesView::~TTradesView() = default;

QWidget *TTradesView::createTopBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_sourceCombo = new QComboBox(bar);
    m_sourceCombo->setObjectName(QStringLiteral("ComboBoxTrademainSrc"));
    m_sourceCombo->setMinimumContentsLength(14);
    // activated fires only on a user's choice. setSource and reloadSources call setCurrentIndex
    // themselves, which does not trigger this slot again.
    connect(m_sourceCombo, &QComboBox::activated, this, &TTradesView::onSourceActivated);
    m_newOrder = new QPushButton(QStringLiteral("New order"), bar);
    m_newOrder->setObjectName(QStringLiteral("SpeedButtonNewOrder"));
    connect(m_newOrder, &QPushButton::clicked, this, &TTradesView::newOrder);
    m_checkAll = new QPushButton(QStringLiteral("Check all orders"), bar);
    m_checkAll->setObjectName(QStringLiteral("SpeedButtonCheckAll"));
    connect(m_checkAll, &QPushButton::clicked, this, &TTradesView::checkAllOrders);
    m_checkProgress = new QProgressBar(bar);
    m_checkProgress->setObjectName(QStringLiteral("ProgressCheckAll"));
    // Shows the sent count over the total, for example "3 / 10".
    m_checkProgress->setFormat(QStringLiteral("%v / %m"));
    m_checkProgress->setMaximumWidth(140);
    m_checkProgress->hide();
    m_checkCancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_checkCancel->setObjectName(QStringLiteral("CancelCheckAll"));
    m_checkCancel->hide();
    connect(m_checkCancel, &QPushButton::clicked, this, &TTradesView::cancelCheckAll);
    m_sendToClearing = new QPushButton(QStringLiteral("Send to clearing at Market"), bar);
    m_sendToClearing->setObjectName(QStringLiteral("BitBtnCopyerPosition"));
    connect(m_sendToClearing, &QPushButton::clicked, this, &TTradesView::sendSelectedToClearing);
    m_aCopy = new QCheckBox(QStringLiteral("A copy"), bar);
    m_aCopy->setObjectName(QStringLiteral("CheckBoxACopy"));
    // Both boxes start checked when no setting is stored.
    m_aCopy->setChecked(ReadSettingOnOff(QLatin1String(SettingName::ATypeTrade), true));
    m_bCopy = new QCheckBox(QStringLiteral("B copy"), bar);
    m_bCopy->setObjectName(QStringLiteral("CheckBoxBCopy"));
    m_bCopy->setChecked(ReadSettingOnOff(QLatin1String(SettingName::BTypeTrade), true));
    // Each toggle stores the box's state before rebuilding, and the rebuild's applyRules reads the
    // box itself.
    connect(m_aCopy, &QCheckBox::toggled, this, [this](bool on) {
        WriteSettingOnOff(QLatin1String(SettingName::ATypeTrade), on);
        onBoxesToggled();
    });
    connect(m_bCopy, &QCheckBox::toggled, this, [this](bool on) {
        WriteSettingOnOff(QLatin1String(SettingName::BTypeTrade), on);
        onBoxesToggled();
    });
    m_linkSwitch = new QToolButton(bar);
    m_linkSwitch->setObjectName(QStringLiteral("SpeedButtonLink"));
    m_linkSwitch->setText(QStringLiteral("Link"));
    m_linkSwitch->setToolTip(QStringLiteral("Select the clearing copy with the position"));
    m_linkSwitch->setCheckable(true);
    // The switch starts on only when the stored text is exactly "on"; any other or missing value
    // leaves it off.
    m_linkSwitch->setChecked(ReadSetting(QLatin1String(SettingName::LinkOnOff)) ==
                             QLatin1String("on"));
    connect(m_linkSwitch, &QToolButton::toggled, this, [](bool on) {
        WriteSetting(QLatin1String(SettingName::LinkOnOff),
                     on ? QStringLiteral("on") : QStringLiteral("off"));
    });
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("EditSearchOrder"));
    m_search->setPlaceholderText(QStringLiteral("Order"));
    m_search->setMaximumWidth(110);
    connect(m_search, &QLineEdit::returnPressed, this, &TTradesView::searchOrder);

    row->addWidget(m_sourceCombo);
    row->addWidget(m_newOrder);
    row->addWidget(m_checkAll);
    row->addWidget(m_checkProgress);
    row->addWidget(m_checkCancel);
    row->addWidget(m_sendToClearing);
    row->addWidget(m_aCopy);
    row->addWidget(m_bCopy);
    row->addWidget(m_linkSwitch);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Search"), bar));
    row->addWidget(m_search);
    return bar;
}

ConsoleGridView *TTradesView::createGrid(const QString &name, TradeGridModel *model,
                                         const char *sortIndex, const char *sortDirect)
{
    // A stored column of -1, a missing one, or one out of range leaves the model unsorted.
    // Direction 1 means descending and any other value ascending.
    const int column = ReadSettingInt(QLatin1String(sortIndex), -1);
    const int direction = ReadSettingInt(QLatin1String(sortDirect), 0);
    if (column >= 0 && column < model->gridColumnCount())
        model->sort(column, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    auto *grid = new ConsoleGridView(name, this);
    // The delegate is parented to the grid, so it is freed together with the grid.
    grid->setItemDelegate(new TradeGridDelegate(grid));
    grid->setGridModel(model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFitColumns(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses on the grid pass through eventFilter first, which handles the D key.
    grid->installEventFilter(this);
    // The lambda keeps QString copies of the setting names. On any header click it stores the
    // header's sort indicator in the encoding read back above: the column, with 1 for descending
    // and 0 for ascending.
    const QString indexName = QLatin1String(sortIndex);
    const QString directName = QLatin1String(sortDirect);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [grid, indexName, directName](int) {
                const QHeaderView *header = grid->horizontalHeader();
                WriteSettingInt(indexName, header->sortIndicatorSection());
                WriteSettingInt(directName,
                                header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
            });
    return grid;
}

void TTradesView::setFilterPanel(TPanelFilter *panel)
{
    // Beside the page tabs: the filter is about the positions and orders below it, and the
    // toolbar is already as wide as the tab beside the side panel allows.
    m_pages->setCornerWidget(panel, Qt::TopRightCorner);
    panel->show();
    // The provider returns m_source at the time of each call, so it follows later source changes.
    panel->setSourceProvider([this] { return m_source; });
    connect(panel, &TPanelFilter::filterChanged, this, &TTradesView::rebuild);
}

void TTradesView::setDialogHost(OrderDialogHost *host)
{
    m_host = host;
}

void TTradesView::setCommandSender(LinkSender *sender)
{
    m_commands.setSender(sender);
}

BridgeCommands *TTradesView::commands() const
{
    return m_commands.get();
}

bool TTradesView::linkUp() const
{
    // Returns false when no callable has been set.
    return m_linkUp && m_linkUp();
}

bool TTradesView::editRight() const
{
    return m_session.rights().GetParamEdit(QStringLiteral("Trade"));
}

void TTradesView::applyRules()
{
    // A fresh set of rules on each call. rights and filter are addresses of objects owned by the
    // session and the view, so the models keep pointers rather than copies. The source reaches the
    // models' rows only at their next rebuild.
    TradeRowRules rules;
    rules.rights = &m_session.rights();
    rules.filter = &m_filter;
    rules.aCopy = m_aCopy->isChecked();
    rules.bCopy = m_bCopy->isChecked();
    for (TradeGridModel *model :
         {static_cast<TradeGridModel *>(m_positions), static_cast<TradeGridModel *>(m_pending)}) {
        model->setRules(rules);
        model->setSource(m_source);
    }
}

// ---- sources -----------------------------------------------------------------------------------

void TTradesView::reloadSources()
{
    // The choice order is the source whose name matches the stored one, else the first source with
    // GetServerMT4, else the first entry in the combo; aggregators are never listed. For example,
    // with B and C listed and C a server: a stored "B" gives B, and no stored name gives C.
    m_sourceCombo->clear();
    m_source = nullptr;
    TSource *stored = nullptr;
    TSource *firstServer = nullptr;
    const QString storedName = ReadSetting(QLatin1String(SettingName::TrademainSrc));
    for (const auto &source : m_session.ListSource()) {
        if (source->IsAggregator())
            continue;
        m_sourceCombo->addItem(source->NameSource, source->PK_SOURCE);
        if (!stored && !storedName.isEmpty() && source->NameSource == storedName)
            stored = source.get();
        if (!firstServer && source->GetServerMT4())
            firstServer = source.get();
    }
    m_source = stored ? stored : firstServer;
    // The combo's item data is the PK_SOURCE, which is turned back into a source here.
    if (!m_source && m_sourceCombo->count() > 0)
        m_source = m_session.GetSourcePK(m_sourceCombo->itemData(0).toInt());
    // An index of -1 leaves the combo blank when no source was chosen.
    m_sourceCombo->setCurrentIndex(m_source ? m_sourceCombo->findData(m_source->PK_SOURCE) : -1);
    rebuild();
}

TSource *TTradesView::source() const
{
    return m_source;
}

void TTradesView::setSource(TSource *source)
{
    // An aggregator is refused outright: nothing changes, and no signal is emitted.
    if (source && source->IsAggregator())
        return;
    m_source = source;
    m_sourceCombo->setCurrentIndex(source ? m_sourceCombo->findData(source->PK_SOURCE) : -1);
    rebuild();
    // Only a real source is stored, so choosing none keeps the last stored name for the next
    // reloadSources.
    if (source)
        WriteSetting(QLatin1String(SettingName::TrademainSrc), source->NameSource);
    emit sourceChosen(source);
}

void TTradesView::setClearingSource(TSource *source)
{
    m_clearingSource = source;
    updateButtons();
}

void TTradesView::onSourceActivated(int index)
{
    setSource(index < 0 ? nullptr : m_session.GetSourcePK(m_sourceCombo->itemData(index).toInt()));
}

void TTradesView::onSourceAdded(TSource *source)
{
    // Aggregators are skipped, and a PK already listed is not added a second time.
    if (source && !source->IsAggregator() && m_sourceCombo->findData(source->PK_SOURCE) < 0)
        m_sourceCombo->addItem(source->NameSource, source->PK_SOURCE);
}

void TTradesView::onSourceAboutToGo(TSource *source)
{
    if (!source)
        return;
    if (source == m_clearingSource)
        m_clearingSource = nullptr;
    // Netted copies may point at the leaving source's orders as their clearing partners. Those
    // pointers are cleared now, and the copies are made again in a queued rebuild that runs once
    // the removal has finished. When the shown source itself leaves, the immediate rebuild below
    // frees the copies instead.
    if (m_netted && source != m_source) {
        // Netted copies may show its orders as counterparts: they let go now and are made
        // again once it is gone.
        for (TOrderMainNew *copy : m_netted->all()) {
            if (copy->Order_CL && copy->Order_CL->ParentOrder == source)
                copy->Order_CL = nullptr;
        }
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    const int entry = m_sourceCombo->findData(source->PK_SOURCE);
    if (entry >= 0)
        m_sourceCombo->removeItem(entry);
    if (source == m_source) {
        m_source = nullptr;
        m_sourceCombo->setCurrentIndex(-1);
        rebuild();
        emit sourceChosen(nullptr);
    }
    updateButtons();
}

void TTradesView::onOrderAboutToGo(TOrderMainNew *order)
{
    // A current row that moves because rows come and go is no choice of the user's.
    const QScopedValueRollback moving(m_rowsMoving, true);
    // A set, so that each account is netted again only once even when the order and its partners
    // share an account. Passing the order as leaving makes the new copies without it.
    if (m_netted) {
        // The account's copies are made again without it; so are those of the accounts whose
        // orders it covers.
        QSet<const TUserBridge *> accounts;
        if (order->ParentOrder == m_source && order->user_order)
            accounts.insert(order->user_order);
        for (TOrderMainNew *client : m_session.sources().PartnersOf(order)) {
            if (client->ParentOrder == m_source && client->user_order)
                accounts.insert(client->user_order);
        }
        for (const TUserBridge *account : accounts)
            renetAccount(account, order);
    }
    // The rows go in both grids while the order is still valid, before it is freed.
    m_positions->orderRemoved(order);
    m_pending->orderRemoved(order);
    // Rows showing it as their counterpart are drawn again (without it, once it is gone).
    for (TOrderMainNew *client : m_session.sources().PartnersOf(order)) {
        const int row = m_positions->rowOf(client);
        if (row >= 0)
            m_positions->refreshRows(row, row);
    }
    updateButtons();
}

void TTradesView::onUserAboutToGo(TUserBridge *user)
{
    // A current row that moves because rows come and go is no choice of the user's.
    const QScopedValueRollback moving(m_rowsMoving, true);
    if (m_netted) {
        // The returned copies stay alive in copies until this method ends, so their rows are
        // removed before the copies are freed.
        const FixNettedPositions::Copies copies = m_netted->forget(user);
        for (const auto &copy : copies)
            m_positions->orderRemoved(copy.get());
    }
    m_positions->accountRemoved(user);
    m_pending->accountRemoved(user);
    updateButtons();
}

void TTradesView::onModelUnloaded()
{
    // Any running check walk is stopped, and both grids are refilled empty since the source is
    // cleared.
    cancelCheckAll();
    m_source = nullptr;
    m_clearingSource = nullptr;
    m_sourceCombo->clear();
    rebuild();
}

// ---- rows --------------------------------------------------------------------------------------

void TTradesView::rebuild()
{
    // A current row that moves because rows come and go is no choice of the user's.
    const QScopedValueRollback moving(m_rowsMoving, true);
    // Applied first, so both models refill with the current boxes, filter and source.
    applyRules();
    // The copies the rows show are freed only after the rows let go of them.
    std::unique_ptr<FixNettedPositions> previous = std::move(m_netted);
    // Netted copies are used only for a GetMainQOR source under FIX view type 0. Any other case
    // shows the source's own orders.
    if (m_source && m_source->GetMainQOR() && m_fixView == 0) {
        m_netted = std::make_unique<FixNettedPositions>();
        std::vector<TOrderMainNew *> copies;
        for (const auto &user : m_source->ListUser()) {
            // The set is new, so each previous set that renet returns is empty and is dropped.
            m_netted->renet(*user);
            for (TOrderMainNew *copy : m_netted->copiesOf(user.get()))
                copies.push_back(copy);
        }
        m_positions->rebuildFrom(copies);
    } else {
        m_positions->rebuild();
    }
    previous.reset();
    // The pending grid always shows the source's own orders.
    m_pending->rebuild();
    // Run after both refills, so the header sums cover the new rows.
    m_positions->refreshTotals();
    updateTitles();
    updateButtons();
}

void TTradesView::refreshTick(const SourceChanges &changes)
{
    // A current row that moves because rows come and go is no choice of the user's.
    const QScopedValueRollback moving(m_rowsMoving, true);
    // Collects the accounts whose copies must be remade, so that many changed orders of one
    // account cost a single renet per tick.
    QSet<const TUserBridge *> renet;
    for (TOrderMainNew *order : changes.orders) {
        if (!order)
            continue;
        // An order of the netted source goes only to the pending grid. Its position row comes from
        // renetting its account after the loop.
        if (m_netted && order->ParentOrder == m_source) {
            // The account's fills are netted again as a whole, once per tick.
            if (order->user_order)
                renet.insert(order->user_order);
            m_pending->orderChanged(order);
            continue;
        }
        m_positions->orderChanged(order);
        m_pending->orderChanged(order);
        // A closing fill names the order it closed: that one's row is looked at again too.
        if (!order->IsOpen() && order->IdentOrder_Close != 0 && m_source) {
            if (TOrderMainNew *closed = m_source->GetOrderFromIdentBridge(order->IdentOrder_Close))
                m_positions->orderChanged(closed);
        }
    }
    for (const TUserBridge *account : renet)
        renetAccount(account, nullptr);
    m_positions->refreshTotals();
    refreshVisiblePrices(&changes.symbols);
    updateButtons();
}

void TTradesView::refreshVisiblePrices(const std::vector<TSymbolSource *> *symbols)
{
    // A null symbols pointer means every row in view is refreshed. Otherwise only rows of the
    // symbols in the set are refreshed.
    QSet<const TSymbolSource *> ticked;
    if (symbols) {
        for (const TSymbolSource *symbol : *symbols)
            ticked.insert(symbol);
    }
    for (ConsoleGridView *grid : {m_positionsGrid, m_pendingGrid}) {
        auto *model = static_cast<TradeGridModel *>(grid->gridModel());
        // A page not shown has no rows in view: it is drawn afresh when shown.
        if (model->objectCount() == 0 || !grid->isVisible())
            continue;
        // rowAt gives -1 above the first row, so the top is clamped to 0.
        const int top = std::max(grid->rowAt(0), 0);
        int bottom = grid->rowAt(grid->viewport()->height() - 1);
        // When no row lies at the bottom edge, the last row is estimated from the row height and
        // capped at the last row. For example, a 300 px viewport with 20 px rows and top 5 gives
        // min(count - 1, 21). The height is kept at least 1, so it is never used as a zero
        // divisor.
        if (bottom < 0) {
            // The rows end above the viewport's bottom edge.
            const int rowHeight = std::max(grid->verticalHeader()->defaultSectionSize(), 1);
            bottom = std::min(model->objectCount() - 1,
                              top + grid->viewport()->height() / rowHeight + 1);
        }
        model->refreshPrices(top, bottom, symbols ? &ticked : nullptr);
    }
}

void TTradesView::updateTitles()
{
    const QString positions = positionTitle(m_positions->objectCount());
    const QString orders = ordersTitle(m_pending->objectCount());
    // A tab title is set only when its text differs.
    if (m_pages->tabText(0) != positions)
        m_pages->setTabText(0, positions);
    if (m_pages->tabText(1) != orders)
        m_pages->setTabText(1, orders);
}

// ---- selection ---------------------------------------------------------------------------------

TOrderMainNew *TTradesView::selectedPosition() const
{
    const TOrderMainNew *row = m_positions->selectedOrder();
    // Netted rows are copies, so callers are given the source's own order that the copy was made
    // from.
    if (m_netted && row)
        return m_netted->originalOf(row);
    // The model hands out a const pointer, but the selected row is a mutable order taken from its
    // rows.
    return const_cast<TOrderMainNew *>(row);
}

int TTradesView::positionRowOf(const TOrderMainNew *order) const
{
    // An order with a netted copy is found through that copy's row. Otherwise the order's own row
    // is used, or -1 when it has none.
    if (m_netted) {
        if (const TOrderMainNew *copy = m_netted->copyOf(order))
            return m_positions->rowOf(copy);
    }
    return m_positions->rowOf(order);
}

void TTradesView::setFixView(int type)
{
    // A repeated type does nothing. Otherwise the grids refill only for a GetMainQOR source, the
    // only case in which the type changes what is shown.
    if (type == m_fixView)
        return;
    m_fixView = type;
    if (m_source && m_source->GetMainQOR())
        rebuild();
}

void TTradesView::renetAccount(const TUserBridge *account, const TOrderMainNew *leaving)
{
    if (!m_netted || !account)
        return;
    // The selection is read as the original order before renetting, because the copy it points at
    // is about to be freed.
    const TOrderMainNew *selected = selectedPosition();
    // The old copies stay alive in previous until this method returns, after their rows have been
    // removed.
    const FixNettedPositions::Copies previous = m_netted->renet(*account, leaving);
    for (const auto &copy : previous)
        m_positions->orderRemoved(copy.get());
    // Each new copy is offered as a changed order, which gives it a row if the rules allow one.
    for (TOrderMainNew *copy : m_netted->copiesOf(account))
        m_positions->orderChanged(copy);
    // The selection follows the order to its new copy.
    if (selected && selected != leaving && selected->user_order == account) {
        if (TOrderMainNew *copy = m_netted->copyOf(selected)) {
            const int row = m_positions->rowOf(copy);
            if (row >= 0)
                m_positionsGrid->selectionModel()->setCurrentIndex(
                    m_positions->index(row, 1),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
}

TOrderMainNew *TTradesView::selectedPending() const
{
    return const_cast<TOrderMainNew *>(m_pending->selectedOrder());
}

void TTradesView::onPositionRowChanged()
{
    const QModelIndex current = m_positionsGrid->currentIndex();
    // Null when there is no current row. It is compared with the previous selection before being
    // stored.
    TOrderMainNew *order = current.isValid() ? m_positions->orderAt(current.row()) : nullptr;
    const bool same = order == m_positions->selectedOrder();
    m_positions->setSelectedOrder(order);
    updateButtons();
    // Emitted only when the user picks a different order. Selection from the link or from moving
    // rows stays silent, and the original order is emitted, never the copy.
    if (order && !same && !m_selectingFromLink && !m_rowsMoving)
        emit positionChosen(selectedPosition());
}

void TTradesView::onPendingRowChanged()
{
    const QModelIndex current = m_pendingGrid->currentIndex();
    m_pending->setSelectedOrder(current.isValid() ? m_pending->orderAt(current.row()) : nullptr);
}

bool TTradesView::selectPosition(const TOrderMainNew *order)
{
    const int row = positionRowOf(order);
    if (row < 0)
        return false;
    // Set by hand around the change of selection, so that the row-changed handler does not echo
    // positionChosen back to the link.
    m_selectingFromLink = true;
    const QModelIndex index = m_positions->index(row, 1);
    m_positionsGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    m_positionsGrid->scrollTo(index);
    m_selectingFromLink = false;
    return true;
}

bool TTradesView::linkSwitchOn() const
{
    return m_linkSwitch->isChecked();
}

void TTradesView::setLinkSwitchEnabled(bool enabled)
{
    m_linkSwitch->setEnabled(enabled);
}

void TTradesView::updateButtons()
{
    const TOrderMainNew *position = selectedPosition();
    // Sending to clearing needs a selected position, the Trade edit right and CanSendToClearing. A
    // new order needs a clearing source that is not an aggregator. Check all needs no walk running
    // and a shown source.
    m_sendToClearing->setEnabled(position && editRight() && CanSendToClearing(*position));
    m_newOrder->setEnabled(m_clearingSource && !m_clearingSource->IsAggregator() && editRight());
    m_checkAll->setEnabled(!checkAllRunning() && m_source && editRight());
}

// ---- search ------------------------------------------------------------------------------------

void TTradesView::searchOrder()
{
    bool ok = false;
    // Text that is not an integer does nothing. The search scans the current page's rows and
    // selects the first order whose IdentOrder matches.
    const int ticket = m_search->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    // Tab index 1 is the pending page; any other index searches positions.
    ConsoleGridView *grid = m_pages->currentIndex() == 1 ? m_pendingGrid : m_positionsGrid;
    auto *model = static_cast<TradeGridModel *>(grid->gridModel());
    for (int row = 0; row < model->objectCount(); ++row) {
        if (model->orderAt(row)->IdentOrder != ticket)
            continue;
        const QModelIndex index = model->index(row, 1);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
        return;
    }
}

// ---- commands ----------------------------------------------------------------------------------

void TTradesView::report(ActionResult result)
{
    // Without a dialog host, results are dropped silently.
    if (!m_host)
        return;
    // The tab's actions are commands: one not sent was lost to the link, not to the database.
    if (result == ActionResult::NotSaved)
        m_host->tell(QStringLiteral("The command was not sent: the bridge link is down"));
    else if (const QString text = resultText(result); !text.isEmpty())
        m_host->tell(text);
}

void TTradesView::sendOrderCopy(const TOrderMainNew &order, int operation, int moveCode)
{
    // The order's own source is used, else the shown one; with neither, nothing is sent.
    TSource *source = order.ParentOrder ? order.ParentOrder : m_source;
    if (!source)
        return;
    // The command carries the operation; the order itself keeps what the bridge last said.
    std::unique_ptr<TOrderMainNew> command = TOrderMainNew::CreateCopy(order);
    command->typeOperation = TOperationOrder(operation);
    report(OrderActions::SendOrder(m_session.rights(), commands(), *source, *command, moveCode));
}

void TTradesView::sendSelectedToClearing()
{
    TOrderMainNew *order = selectedPosition();
    if (!order || !CanSendToClearing(*order))
        return;
    sendOrderCopy(*order, ORDER_CREATE, OrderMove::Copy);
}

TOrderMainNew *TTradesView::findHeld(const HeldOrder &held)
{
    TOrderMainNew *order = held.find(m_session.sources());
    if (!order && m_host)
        m_host->tell(held.goneText());
    return order;
}

void TTradesView::closePosition(const HeldOrder &held)
{
    // The order is checked before the question, so the user is not asked about an order already
    // gone. Since confirm runs the event loop, it is looked up again afterwards.
    if (!findHeld(held) || (m_host && !m_host->confirm(QStringLiteral("Close orders?"))))
        return;
    // The question may have taken a while: the order is found again and must still be listed.
    TOrderMainNew *order = findHeld(held);
    if (!order)
        return;
    // The order must still have a position row, either its own or its netted copy's.
    if (positionRowOf(order) < 0) {
        if (m_host)
            m_host->tell(held.goneText());
        return;
    }
    sendOrderCopy(*order, ORDER_CLOSE, OrderMove::Close);
}

void TTradesView::checkPosition(const HeldOrder &held)
{
    TOrderMainNew *order = findHeld(held);
    // An order without a ParentOrder has no source to address the check to.
    if (!order || !order->ParentOrder)
        return;
    report(
        OrderActions::SendCheckOrder(m_session.rights(), commands(), *order->ParentOrder, *order));
}

void TTradesView::sendHeldToClearing(const HeldOrder &held)
{
    TOrderMainNew *order = findHeld(held);
    // Offered for an A-book order without a clearing copy; it may have got one meanwhile.
    if (!order || order->AB_COPYER != A_TYPE || order->Order_CL)
        return;
    sendOrderCopy(*order, ORDER_CREATE, OrderMove::Copy);
}

void TTradesView::setBCopyer(const HeldOrder &held)
{
    DbSession *db = m_session.database();
    // Without a database, findHeld is not called, so the order's "gone" text is not shown either.
    TOrderMainNew *order = db ? findHeld(held) : nullptr;
    if (!order)
        return;
    const ActionResult result =
        OrderActions::SetBCopyer(m_session.rights(), *db, commands(), *order);
    // Here NotSaved means the order could not be stored, so it gets its own message rather than
    // report's text about a link that is down.
    if (result == ActionResult::NotSaved) {
        if (m_host)
            m_host->tell(QStringLiteral("The order could not be saved"));
        return;
    }
    report(result);
}

bool TTradesView::deleteFromListAllowed(const TOrderMainNew *order) const
{
    // Deleting from the list needs an order, a shown GetMainQOR source, the Trade edit right and a
    // connected link.
    return order && m_source && m_source->GetMainQOR() && editRight() && linkUp();
}

void TTradesView::deleteFromList(TOrderMainNew *order)
{
    if (!deleteFromListAllowed(order))
        return;
    report(OrderActions::SendDeleteOrder(m_session.rights(), commands(), *m_source, *order));
}

void TTradesView::deleteHeldFromList(const HeldOrder &held, bool pending)
{
    TOrderMainNew *order = findHeld(held);
    // The menu was offered for the source shown then; the order must still belong to it.
    if (!order || !m_source || order->ParentOrder != m_source)
        return;
    if (pending)
        deletePendingFromList(order);
    else
        deleteFromList(order);
}

void TTradesView::deletePending(const HeldOrder &held)
{
    if (!findHeld(held) || (m_host && !m_host->confirm(QStringLiteral("Delete orders?"))))
        return;
    TOrderMainNew *order = findHeld(held);
    if (!order)
        return;
    // A pending order that has lost its row is reported gone, and no command is sent.
    if (m_pending->rowOf(order) < 0) {
        if (m_host)
            m_host->tell(held.goneText());
        return;
    }
    sendOrderCopy(*order, ORDER_DELETE, OrderMove::Copy);
}

void TTradesView::deletePendingFromList(TOrderMainNew *order)
{
    if (!deleteFromListAllowed(order))
        return;
    report(OrderActions::SendDeletePending(m_session.rights(), commands(), *m_source, *order));
}

std::unique_ptr<QMenu> TTradesView::positionsMenu()
{
    TOrderMainNew *order = selectedPosition();
    if (!order || !m_source || !linkUp() || !editRight())
        return nullptr;
    // An order that cannot be copied is still given a menu for a main admin.
    const bool copyable = CanSendToClearing(*order) && order->AB_COPYER != B_TYPE;
    if (!copyable && !m_session.rights().isMainAdmin())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // Both clearing actions are enabled only for an A-type order that has no clearing partner.
    const bool offerCopy = order->AB_COPYER == A_TYPE && !order->Order_CL;
    // The menu runs the event loop: its actions hold the order's keys, never its address.
    const HeldOrder held = HeldOrder::of(*order);
    QAction *toClearing = menu->addAction(QStringLiteral("Send to clearing at Market"), this,
                                          [this, held] { sendHeldToClearing(held); });
    toClearing->setEnabled(offerCopy);
    QAction *bCopyer =
        menu->addAction(QStringLiteral("Set B copyer"), this, [this, held] { setBCopyer(held); });
    bCopyer->setEnabled(offerCopy);
    menu->addAction(QStringLiteral("Close order"), this, [this, held] { closePosition(held); });
    menu->addAction(QStringLiteral("Check order"), this, [this, held] { checkPosition(held); });
    QAction *fromList = menu->addAction(QStringLiteral("D - Delete order from list"), this,
                                        [this, held] { deleteHeldFromList(held, false); });
    // Enabled only for a GetMainQOR source; deleteFromList checks this again when the action runs.
    fromList->setEnabled(m_source->GetMainQOR());
    return menu;
}

std::unique_ptr<QMenu> TTradesView::pendingMenu()
{
    TOrderMainNew *order = selectedPending();
    // The pending menu is offered only to a main admin.
    if (!order || !m_source || !linkUp() || !editRight() || !m_session.rights().isMainAdmin())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const HeldOrder held = HeldOrder::of(*order);
    menu->addAction(QStringLiteral("Delete order"), this, [this, held] { deletePending(held); });
    QAction *fromList = menu->addAction(QStringLiteral("D - Delete order from list"), this,
                                        [this, held] { deleteHeldFromList(held, true); });
    fromList->setEnabled(m_source->GetMainQOR());
    return menu;
}

bool TTradesView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == m_positionsGrid || watched == m_pendingGrid)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The D key without Ctrl is consumed even when it leads to no deletion, so it never
        // reaches the grid's own key handling. On the pending grid, deletion also needs a main
        // admin.
        if (key->key() == Qt::Key_D && !(key->modifiers() & Qt::ControlModifier)) {
            if (watched == m_positionsGrid)
                deleteFromList(selectedPosition());
            else if (m_session.rights().isMainAdmin())
                deletePendingFromList(selectedPending());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- buttons -----------------------------------------------------------------------------------

void TTradesView::onBoxesToggled()
{
    rebuild();
}

void TTradesView::newOrder()
{
    TSource *clearing = m_clearingSource;
    if (!clearing || clearing->IsAggregator() || !m_host)
        return;
    // A blank order addressed to the clearing source, with no stop loss or take profit, trading
    // the login that tradingLogin chose.
    auto order = std::make_unique<TOrderMainNew>();
    order->ParentOrder = clearing;
    order->ParentOrderbridge = clearing;
    order->typeOperation = ORDER_CREATE;
    order->ValueSL = 0;
    order->ValueTP = 0;
    order->IdentUser = tradingLogin(*clearing);
    // The source's key is taken before the ticket dialog, which may stay open a long time.
    const HeldSource held = HeldSource::of(clearing);
    if (!m_host->newOrderTicket(*order))
        return;
    // The ticket may have been open a while: the panel's source must still be the one it was
    // opened for (found by key: a source blocked meanwhile is freed, its address maybe reused).
    if (!held.is(m_session.sources(), m_clearingSource)) {
        m_host->tell(QStringLiteral("The clearing source changed: the order was not sent"));
        return;
    }
    // The pointers are taken again from m_clearingSource, the source just confirmed by key.
    clearing = m_clearingSource;
    order->ParentOrder = clearing;
    order->ParentOrderbridge = clearing;
    report(
        OrderActions::SendOrder(m_session.rights(), commands(), *clearing, *order, OrderMove::New));
}

bool TTradesView::checkAllRunning() const
{
    // A walk is running while the timer is active or unsent entries remain in the queue.
    return m_checkTimer->isActive() || m_checkNext < m_checkQueue.size();
}

void TTradesView::checkAllOrders()
{
    if (checkAllRunning() || !m_source)
        return;
    if (m_host && !m_host->confirm(QStringLiteral("Check all orders?")))
        return;
    // The queue holds source keys and tickets rather than pointers, taken in the current row order
    // of the positions grid. Each entry uses the order's own source, or the shown one.
    m_checkQueue.clear();
    m_checkNext = 0;
    for (int row = 0; row < m_positions->objectCount(); ++row) {
        const TOrderMainNew *order = m_positions->orderAt(row);
        const TSource *own = order->ParentOrder ? order->ParentOrder : m_source;
        m_checkQueue.emplace_back(own->PK_SOURCE, order->IdentOrder);
    }
    if (m_checkQueue.empty())
        return;
    m_checkProgress->setRange(0, int(m_checkQueue.size()));
    m_checkProgress->setValue(0);
    m_checkProgress->show();
    m_checkCancel->show();
    m_checkAll->setEnabled(false);
    // The first check is sent at once, and the timer runs only if more remain. With 3 rows, the
    // first goes now, the second after 1 s and the third after 2 s, and that call ends the walk.
    sendNextCheck();
    if (m_checkNext < m_checkQueue.size())
        m_checkTimer->start();
}

void TTradesView::sendNextCheck()
{
    if (m_checkNext >= m_checkQueue.size()) {
        finishCheckAll();
        return;
    }
    // The index advances before the send, so the progress bar counts an order skipped below as
    // done.
    const auto [pkSource, ticket] = m_checkQueue[m_checkNext++];
    // Looked up again: the order may have closed since the walk began.
    TSource *own = m_session.GetSourcePK(pkSource);
    // A source or order that is no longer found is skipped silently.
    TOrderMainNew *order = own ? own->GetOrderFromIdentBridge(ticket) : nullptr;
    if (order) {
        const ActionResult result =
            OrderActions::SendCheckOrder(m_session.rights(), commands(), *own, *order);
        // A refused command is reported, and it ends the whole walk.
        if (isRefused(result)) {
            report(result);
            finishCheckAll();
            return;
        }
    }
    m_checkProgress->setValue(int(m_checkNext));
    if (m_checkNext >= m_checkQueue.size())
        finishCheckAll();
}

void TTradesView::cancelCheckAll()
{
    finishCheckAll();
}

void TTradesView::finishCheckAll()
{
    // Returns the walk to idle. updateButtons then sees no walk running and enables Check all
    // again when the source and right allow it.
    m_checkTimer->stop();
    m_checkQueue.clear();
    m_checkNext = 0;
    m_checkProgress->hide();
    m_checkCancel->hide();
    updateButtons();
}
