/*
 * Shows the clearing side panel: a combo of clearing sources and the aggregator, five grid pages
 * fed by their models, account figures and the order commands. Choosing a source (reloadSources,
 * setSource) leads to rebuild(), which first shows the pages of the source's kind and then
 * rebuilds every model, emptying those of the other kind. refreshTick() then applies each tick's
 * changes, and the SourceList removal signals reach dropOrder, dropUser and dropSource, so that
 * models and m_orderForDelete let go of objects before they are freed. m_building marks changes
 * the code makes itself to the combo or the tabs, so that their handlers neither act on them nor
 * store them. Commands keep keys of the source and order before any question, look them up again
 * afterwards, and send through OrderActions with m_commands; report() shows any refusal.
 */
#include "views/trades/clearingpanel.h"

#include "dialogs/filterpanel.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/startconfig.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/actionresult.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/heldobjects.h"
#include "session/orderactions.h"
#include "session/viewfilter.h"
#include "views/trades/clearingmodels.h"
#include "views/grid/consolegrid.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Move codes of the 144-byte order command (OrderMove).
constexpr qint32 MoveNewOrder = 3;
constexpr qint32 MoveCloseFix = 14;
constexpr qint32 MoveCloseClearing = 25;

// Fixed notation with two decimals, rounded: 1234.5 gives "1234.50" and -3.456 gives "-3.46".
QString moneyText(double value)
{
    return QString::number(value, 'f', 2);
}

// Skips setText when the text is unchanged, so a tick that moves no figure does not update the
// label.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// `grid` is the grid's object name and also the base of its sort setting keys; `title` is the tab
// caption.
struct PageInfo
{
    const char *grid;
    const char *title;
};
// Indexed by the Page value in buildWidgets, restoreSort and the sort handlers, so the entries
// must stay in Page order, one for each of the Page::Count pages.
constexpr PageInfo PageInfos[] = {
    {"AdvStringGridTradeMain", "Orders"},     {"AdvStringGridExposureClearing", "Exposure"},
    {"AdvStringGridFIXTrade", "FIX"},         {"AdvStringGridFIXOrders", "FIX orders"},
    {"AdvStringGridHystClearing", "History"},
};

// The clearing sources and the aggregator: what the combo lists.
bool listedInPanel(const TSource &source)
{
    return source.GetClearing() || source.IsAggregator();
}

} // namespace

TClearingPanel::TClearingPanel(ConsoleSession &session, const ViewFilter &clearingFilter,
                               const ViewFilter &fixOrdersFilter, QWidget *parent)
    : QWidget(parent), m_session(session), m_clearingFilter(clearingFilter),
      m_fixOrdersFilter(fixOrdersFilter)
{
    setObjectName(QStringLiteral("PanelTradeMain"));
    // The panel owns this sender; setCommandSender builds m_commands over it, and it can be called
    // again later to send through another sender.
    m_linkSender = std::make_unique<BridgeLinkSender>(*session.link());
    setCommandSender(m_linkSender.get());
    // Any stored value other than 1 becomes 0, the FIX clearing view.
    m_fixView = ReadSettingInt(QLatin1String(SettingName::TypeFIXView), 0) == 1 ? 1 : 0;
    // Defaults to 3 days; a stored value below 1 is raised to 1.
    m_historyDaysValue = qMax(1, ReadSettingInt(QLatin1String(SettingName::HistoryDayCL), 3));
    // Needs m_fixView and m_historyDaysValue first, since it checks the matching FIX button and
    // fills the days spin box from them.
    buildWidgets();

    SourceList &sources = session.sources();
    // These arrive before the list frees the object, so each handler clears the panel's pointers
    // to it while it is still valid.
    connect(&sources, &SourceList::aboutToRemoveOrder, this, &TClearingPanel::dropOrder);
    connect(&sources, &SourceList::aboutToRemoveUser, this, &TClearingPanel::dropUser);
    connect(&sources, &SourceList::aboutToRemoveSource, this, &TClearingPanel::dropSource);
    // Only the shown source's lamp matters, because the New and Edit buttons follow that lamp
    // alone.
    connect(&sources, &SourceList::lampChanged, this, [this](TSource *source) {
        if (source == m_source)
            updateButtons();
    });
    // Adding or removing any source lists the combo again, keeping the current source by name
    // where it is still listed.
    connect(&session, &ConsoleSession::sourceAdded, this, [this](TSource *) { reloadSources(); });
    connect(&session, &ConsoleSession::sourceRemoved, this, [this](int) { reloadSources(); });
}

TClearingPanel::~TClearingPanel() = default;

void TClearingPanel::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *header = new QHBoxLayout;
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ComboBoxTradeMain"));
    header->addWidget(m_combo, 1);
    layout->addLayout(header);
    m_filterRow = new QHBoxLayout;
    m_filterRow->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_filterRow);
    // `activated` fires only on a choice made by the user; changes made by code go through
    // setSource or reloadSources instead.
    connect(m_combo, &QComboBox::activated, this, &TClearingPanel::chooseFromCombo);

    m_figures = new QWidget(this);
    m_figures->setObjectName(QStringLiteral("PanelClearingFigures"));
    auto *figures = new QFormLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    // Each figure label is a child of m_figures and gets its own row, captioned, in the form
    // layout.
    auto figure = [this, figures](const char *name, const QString &caption) {
        auto *label = new QLabel(m_figures);
        label->setObjectName(QLatin1String(name));
        figures->addRow(caption, label);
        return label;
    };
    m_balance = figure("LabelBalance", QStringLiteral("Balance"));
    m_equity = figure("LabelEquity", QStringLiteral("Equity"));
    m_margin = figure("LabelMargin", QStringLiteral("Margin"));
    layout->addWidget(m_figures);

    auto *tools = new QHBoxLayout;
    m_newOrder = new QPushButton(QStringLiteral("New order"), this);
    m_newOrder->setObjectName(QStringLiteral("SpeedButtonNewOrderClearing"));
    m_editOrder = new QPushButton(QStringLiteral("Edit order"), this);
    m_editOrder->setObjectName(QStringLiteral("SpeedButtonEditOrderClearing"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("EditSearchClearing"));
    m_search->setPlaceholderText(QStringLiteral("Order"));
    m_fixClearing = new QToolButton(this);
    m_fixClearing->setObjectName(QStringLiteral("SpeedButtonFIXClearing"));
    m_fixClearing->setText(QStringLiteral("FIX clearing"));
    m_fixServer = new QToolButton(this);
    m_fixServer->setObjectName(QStringLiteral("SpeedButtonFIXServer"));
    m_fixServer->setText(QStringLiteral("FIX server"));
    auto *fixGroup = new QButtonGroup(this);
    for (QToolButton *button : {m_fixClearing, m_fixServer}) {
        button->setCheckable(true);
        fixGroup->addButton(button);
    }
    (m_fixView == 1 ? m_fixServer : m_fixClearing)->setChecked(true);
    m_historyDays = new QSpinBox(this);
    m_historyDays->setObjectName(QStringLiteral("JvSpinEditHistoryDay"));
    m_historyDays->setRange(1, 3650);
    m_historyDays->setValue(m_historyDaysValue);
    m_historyDays->setToolTip(QStringLiteral("Days of history"));
    // Two rows, so that every caption stays whole in a narrow panel: the order buttons and the
    // search, then the FIX view and the history days.
    tools->addWidget(m_newOrder);
    tools->addWidget(m_editOrder);
    tools->addWidget(m_search, 1);
    layout->addLayout(tools);
    auto *views = new QHBoxLayout;
    views->addWidget(m_fixClearing);
    views->addWidget(m_fixServer);
    views->addStretch(1);
    views->addWidget(new QLabel(QStringLiteral("History days"), this));
    views->addWidget(m_historyDays);
    layout->addLayout(views);
    connect(m_newOrder, &QPushButton::clicked, this, &TClearingPanel::newOrder);
    connect(m_editOrder, &QPushButton::clicked, this, &TClearingPanel::editOrder);
    connect(m_search, &QLineEdit::returnPressed, this, &TClearingPanel::searchClearing);
    connect(m_fixClearing, &QToolButton::clicked, this, [this] { setFixView(0); });
    connect(m_fixServer, &QToolButton::clicked, this, [this] { setFixView(1); });
    connect(m_historyDays, &QSpinBox::editingFinished, this, &TClearingPanel::historyDaysEdited);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControlClearing"));
    layout->addWidget(m_pages, 1);

    m_orders = new ClearingOrdersModel(m_clearingFilter, this);
    m_exposure = new ClearingExposureModel(this);
    m_fixSummary = new FixSummaryModel(m_noFilter, this);
    m_fixOrders = new FixOrdersModel(m_fixOrdersFilter, this);
    m_history = new ClearingHistoryModel(this);
    // Must be in Page order: the loop below gives models[page] to the grid of that page.
    ConsoleGridModel *const models[] = {m_orders, m_exposure, m_fixSummary, m_fixOrders, m_history};
    // The stored sort is applied to the models before any view is attached to them.
    restoreSort(Page::Orders, QStringLiteral("AdvStringGridTradeMain"));
    restoreSort(Page::FixOrders, QStringLiteral("AdvStringGridFIXOrders"));
    for (int page = 0; page < int(Page::Count); ++page) {
        auto *view = new ConsoleGridView(QLatin1String(PageInfos[page].grid), m_pages);
        view->setObjectName(QLatin1String(PageInfos[page].grid));
        view->setGridModel(models[page]);
        view->setFixedColumnWidth(0, 6);
        m_grids[page] = view;
        m_pages->addTab(view, QLatin1String(PageInfos[page].title));
    }
    // The view is the delegate's parent and so owns it.
    m_grids[int(Page::Orders)]->setItemDelegate(
        new ClearingOrdersDelegate(*m_orders, m_grids[int(Page::Orders)]));
    // Sort keys are stored whenever a header is clicked.
    for (const Page page : {Page::Orders, Page::FixOrders}) {
        const QString base = QLatin1String(PageInfos[int(page)].grid);
        connect(m_grids[int(page)]->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
                [base](int column, Qt::SortOrder order) {
                    // The same keys restoreSort reads: the column, and the direction as 0 for
                    // ascending or 1 for descending.
                    WriteSettingInt(base + QLatin1String("_sort_index"), column);
                    WriteSettingInt(base + QLatin1String("_sort_direct"),
                                    order == Qt::AscendingOrder ? 0 : 1);
                });
    }
    // Row changes on the two order grids become the chosen order (rowChosen); -1 is passed when
    // there is no current index.
    for (const Page page : {Page::Orders, Page::FixOrders}) {
        ConsoleGridView *view = m_grids[int(page)];
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, page](const QModelIndex &current) {
                    rowChosen(page, current.isValid() ? current.row() : -1);
                });
        // A double click edits only on the Orders page; on FIX orders it does nothing.
        connect(view, &QAbstractItemView::doubleClicked, this, [this, page](const QModelIndex &) {
            if (page == Page::Orders)
                editOrder();
        });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, page, view](QPoint at) {
            // The menu is about the row under the mouse.
            if (const QModelIndex index = view->indexAt(at); index.isValid())
                view->selectRow(index.row());
            // The menu lives only while exec() runs, since the unique_ptr frees it when the lambda
            // ends; a null menu means nothing is offered.
            std::unique_ptr<QMenu> menu = page == Page::Orders ? ordersMenu() : fixOrdersMenu();
            if (menu)
                menu->exec(QCursor::pos());
        });
    }
    // Lets eventFilter catch the D key on the FIX orders grid.
    m_grids[int(Page::FixOrders)]->installEventFilter(this);
    connect(m_pages, &QTabWidget::currentChanged, this, &TClearingPanel::pageChanged);
    // With no source yet, fixKind() is false, so the Orders, Exposure and History tabs are the
    // ones shown.
    applyPagesForKind();
    updateButtons();
}

void TClearingPanel::restoreSort(Page page, const QString &settingBase)
{
    // -1 means no sort was ever stored, and the model is then left unsorted.
    const int column = ReadSettingInt(settingBase + QLatin1String("_sort_index"), -1);
    const int direction = ReadSettingInt(settingBase + QLatin1String("_sort_direct"), 0);
    // Any page other than Orders selects the FIX orders model; only these two pages are sortable.
    ConsoleGridModel *model = page == Page::Orders ? static_cast<ConsoleGridModel *>(m_orders)
                                                   : static_cast<ConsoleGridModel *>(m_fixOrders);
    if (column >= 0)
        model->sort(column, direction == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TClearingPanel::setFilterPanels(TPanelFilter *clearing, TPanelFilter *fixOrders)
{
    m_clearingPanel = clearing;
    m_fixOrdersPanel = fixOrders;
    // Both panels must be non-null, since each one is added to the layout and connected; any
    // filter change rebuilds every page.
    for (TPanelFilter *panel : {clearing, fixOrders}) {
        m_filterRow->addWidget(panel);
        // The provider reads m_source when it is called, so the panels always see the panel's
        // current source.
        panel->setSourceProvider([this] { return m_source; });
        connect(panel, &TPanelFilter::filterChanged, this, &TClearingPanel::rebuild);
    }
    m_filterRow->addStretch(1);
    // Shows only the filter panel of the current kind: the clearing one for other sources, the FIX
    // orders one for FIX.
    applyPagesForKind();
}

void TClearingPanel::setDialogHost(OrderDialogHost *host)
{
    m_host = host;
}

void TClearingPanel::setCommandSender(LinkSender *sender)
{
    m_sender = sender;
    // Replaces the previous BridgeCommands, so every command from here on goes through the new
    // sender.
    m_commands = std::make_unique<BridgeCommands>(*sender);
}

BridgeCommands *TClearingPanel::commands() const
{
    return m_commands.get();
}

ViewingManager TClearingPanel::viewer() const
{
    const ManagerRights &rights = m_session.rights();
    // The manager's name and main-admin flag, passed to the FIX and history rebuilds that use
    // them.
    return ViewingManager{rights.managerName(), rights.isMainAdmin()};
}

bool TClearingPanel::fixKind() const
{
    // False with no source chosen, so the page switching and rebuild then treat the panel as the
    // non-FIX kind.
    return m_source && (m_source->GetClearingFIX() || m_source->IsAggregator());
}

QList<TSource *> TClearingPanel::venues() const
{
    // No source means no venues; the aggregator stands for its member list, and any other source
    // stands for itself alone.
    if (!m_source)
        return {};
    if (m_source->IsAggregator())
        return m_source->ListAgregator;
    return {m_source};
}

ConsoleGridView *TClearingPanel::gridOf(Page page) const
{
    return m_grids[int(page)];
}

bool TClearingPanel::pageShown(Page page) const
{
    // Whether the tab is visible for the current kind, not whether it is the current page.
    return m_pages->isTabVisible(int(page));
}

void TClearingPanel::showPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

// --- sources

void TClearingPanel::reloadSources()
{
    // Guards the combo changes below, so the handlers do not act while the combo is refilled.
    m_building = true;
    const QString stored = ReadSetting(QLatin1String(SettingName::SetupTradeOrder));
    // The current source is kept by name; with none, the name stored in the settings is looked
    // for.
    const QString current = m_source ? m_source->NameSource : stored;
    m_combo->clear();
    int chosen = -1;
    for (const auto &source : m_session.ListSource()) {
        if (!listedInPanel(*source))
            continue;
        // With the stored name "A" and no current source, the entry named "A" is chosen; if there
        // is no such entry, the first entry is used; with an empty combo, chosen stays -1 and the
        // source becomes null.
        if (source->NameSource == current)
            chosen = m_combo->count();
        // The item data holds the source's address as quintptr, read back with reinterpret_cast in
        // chooseFromCombo and below.
        m_combo->addItem(source->NameSource, QVariant::fromValue<quintptr>(quintptr(source.get())));
    }
    // No entry chosen: the first.
    if (chosen < 0 && m_combo->count() > 0)
        chosen = 0;
    m_combo->setCurrentIndex(chosen);
    m_building = false;
    TSource *source = chosen >= 0
                          ? reinterpret_cast<TSource *>(m_combo->itemData(chosen).value<quintptr>())
                          : nullptr;
    // The chosen order is dropped only when the source really changes.
    if (source != m_source) {
        m_source = source;
        m_orderForDelete = nullptr;
    }
    // The stored page, once, as the start does.
    const int page = ReadSettingInt(QLatin1String(SettingName::SelectActivePageClearing), -1);
    rebuild();
    // The stored page is shown only if it is valid and visible for the source's kind.
    if (page >= 0 && page < int(Page::Count) && m_pages->isTabVisible(page)) {
        m_building = true;
        // setCurrentIndex emits currentChanged only when the index moves, so pageChanged is called
        // directly afterwards to refresh History and announce the link state either way.
        m_pages->setCurrentIndex(page);
        m_building = false;
        pageChanged(page);
    }
}

void TClearingPanel::chooseFromCombo(int index)
{
    // Ignores combo changes made under m_building, and index -1 (nothing chosen).
    if (m_building || index < 0)
        return;
    setSource(reinterpret_cast<TSource *>(m_combo->itemData(index).value<quintptr>()));
}

void TClearingPanel::setSource(TSource *source)
{
    // A source the combo would not list is ignored; null is accepted and clears the panel.
    if (source && !listedInPanel(*source))
        return;
    m_source = source;
    m_orderForDelete = nullptr;
    const int index =
        source ? m_combo->findData(QVariant::fromValue<quintptr>(quintptr(source))) : -1;
    // The combo is synced under m_building so that chooseFromCombo does not call setSource again.
    if (m_combo->currentIndex() != index) {
        m_building = true;
        m_combo->setCurrentIndex(index);
        m_building = false;
    }
    // Only a real source is stored as the remembered choice; choosing none keeps the previous
    // name.
    if (source)
        WriteSetting(QLatin1String(SettingName::SetupTradeOrder), source->NameSource);
    rebuild();
    // Emitted on every call, also when the source was already the current one.
    emit sourceChosen(source);
}

void TClearingPanel::setTradesSource(TSource *source)
{
    // The target of PopupDeleteOrderClearingClick's command; dropSource clears it when that source
    // goes.
    m_tradesSource = source;
}

// --- building

void TClearingPanel::applyPagesForKind()
{
    // Taken before any change so that linkFollowChanged is emitted only when the answer changes.
    const bool canFollowBefore = canFollowLink();
    const bool fix = fixKind();
    const int current = m_pages->currentIndex();
    // History exists for both kinds; any other page stays only if it belongs to the new kind. From
    // Exposure to a FIX source, for example, first becomes Fix.
    const bool currentStays =
        current == int(Page::History) ||
        (fix ? current == int(Page::Fix) || current == int(Page::FixOrders)
             : current == int(Page::Orders) || current == int(Page::Exposure));
    m_building = true;
    // The page shown first, so that hiding the others never wanders to a page of the kind.
    const Page first = currentStays ? Page(current) : fix ? Page::Fix : Page::Orders;
    m_pages->setTabVisible(int(first), true);
    // Made visible and current before the others are hidden, so that hiding the current tab never
    // lets the widget move to a tab of the wrong kind.
    m_pages->setCurrentIndex(int(first));
    m_pages->setTabVisible(int(Page::Fix), fix);
    m_pages->setTabVisible(int(Page::FixOrders), fix);
    m_pages->setTabVisible(int(Page::Orders), !fix);
    m_pages->setTabVisible(int(Page::Exposure), !fix);
    m_pages->setTabVisible(int(Page::History), true);
    // Tab text changes trigger no page handling, so they can follow outside the guard.
    m_building = false;
    m_pages->setTabText(int(Page::History),
                        fix ? QStringLiteral("FIX history") : QStringLiteral("History"));
    m_fixClearing->setVisible(fix);
    m_fixServer->setVisible(fix);
    // The filter panels exist only after setFilterPanels, so they may still be null here.
    if (m_clearingPanel)
        m_clearingPanel->setVisible(!fix);
    if (m_fixOrdersPanel)
        m_fixOrdersPanel->setVisible(fix);
    // Balance, equity and margin belong to the Exposure page.
    m_figures->setVisible(!fix && m_source);
    if (canFollowLink() != canFollowBefore)
        emit linkFollowChanged(canFollowLink());
}

void TClearingPanel::rebuild()
{
    applyPagesForKind();
    const ViewingManager who = viewer();
    if (fixKind()) {
        // The models of the other kind are rebuilt empty, so they hold no rows of this source.
        m_orders->rebuild(nullptr);
        m_exposure->rebuild(nullptr);
        const bool aggregator = m_source->IsAggregator();
        // m_fixView 0 is the FIX clearing view, 1 the FIX server view.
        m_fixOrders->rebuild(venues(), aggregator, m_fixView == 0, who);
        m_fixSummary->rebuild(venues(), aggregator, who);
    } else {
        m_orders->rebuild(m_source);
        m_exposure->rebuild(m_source);
        m_fixOrders->rebuild({}, false, m_fixView == 0, who);
        m_fixSummary->rebuild({}, false, who);
    }
    // The chosen order survives a rebuild only if it still has a row on the Orders or the FIX
    // orders grid.
    if (m_orderForDelete && m_orders->rowOf(m_orderForDelete) < 0 &&
        m_fixOrders->rowOfOriginal(m_orderForDelete) < 0)
        m_orderForDelete = nullptr;
    // History is read only while its page is shown; otherwise it is emptied so that no rows are
    // kept.
    if (m_pages->currentIndex() == int(Page::History))
        refreshHistory();
    else
        m_history->clearRows();
    updateTitles();
    updateButtons();
}

void TClearingPanel::refreshHistory()
{
    // RefreshHystClearing: only for a source with exactly one account.
    if (!m_source || m_source->ListUser().size() != 1) {
        m_history->clearRows();
        return;
    }
    // Midnight of today in UTC, in seconds since the epoch; the cutoff is worked out from it and
    // the days in the spin box.
    const std::int64_t today =
        QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    m_history->rebuild(m_source, ClearingHistoryCutoff(today, m_historyDays->value()), viewer());
    // Shows the row count, as updateTitles does on later ticks.
    m_pages->setTabText(int(Page::History),
                        QStringLiteral("History(%1)").arg(m_history->objectCount()));
}

void TClearingPanel::updateTitles()
{
    // A title is set only when its text changes.
    const auto setTitle = [this](Page page, const QString &text) {
        if (m_pages->tabText(int(page)) != text)
            m_pages->setTabText(int(page), text);
    };
    setTitle(Page::Orders, QStringLiteral("Orders (%1)").arg(m_orders->objectCount()));
    setTitle(Page::FixOrders, QStringLiteral("FIX order(%1)").arg(m_fixOrders->objectCount()));
    // Same condition as refreshHistory, so the count shown always matches the rows that were
    // built.
    if (m_pages->currentIndex() == int(Page::History) && m_source &&
        m_source->ListUser().size() == 1)
        setTitle(Page::History, QStringLiteral("History(%1)").arg(m_history->objectCount()));
    // Sum_profitClearing: for a FIX clearing source the summary lines' profits.
    m_orders->refreshHeader();
    m_fixSummary->refreshHeader();
}

void TClearingPanel::updateButtons()
{
    // The aggregator has no lamp: nothing can be traded through it.
    const bool lit = m_source && m_source->GetStatus_JvLED();
    m_newOrder->setEnabled(lit);
    // Editing also needs a chosen order.
    m_editOrder->setEnabled(lit && m_orderForDelete);
}

void TClearingPanel::pageChanged(int index)
{
    // History is rebuilt each time its page becomes the current one, since it is kept only while
    // shown.
    if (index == int(Page::History))
        refreshHistory();
    // Only page changes that are not under m_building are stored; -1 means no page.
    if (!m_building && index >= 0)
        WriteSettingInt(QLatin1String(SettingName::SelectActivePageClearing), index);
    emit linkFollowChanged(canFollowLink());
}

bool TClearingPanel::canFollowLink() const
{
    const int page = m_pages->currentIndex();
    // Link following works only on the two order pages, and only while the page is visible for the
    // kind.
    return (page == int(Page::Orders) || page == int(Page::FixOrders)) &&
           m_pages->isTabVisible(page);
}

void TClearingPanel::setFixView(int type)
{
    // Choosing the view already shown does nothing; otherwise the view is stored and all pages
    // rebuilt, since FixOrdersModel takes the view at rebuild.
    if (type == m_fixView)
        return;
    m_fixView = type;
    WriteSettingInt(QLatin1String(SettingName::TypeFIXView), type);
    rebuild();
}

// --- the refresh cycle

void TClearingPanel::refreshTick(const SourceChanges &changes)
{
    // Nothing is shown without a source, so there is nothing to update.
    if (!m_source)
        return;
    bool rowsChanged = false;
    if (fixKind()) {
        // FIX orders follow only the accounts of changed orders; the summary also follows the
        // accounts whose figures moved.
        m_fixOrders->updateAccounts(ChangedAccounts::of(changes.orders, {}).accounts);
        m_fixSummary->updateAccounts(
            ChangedAccounts::of(changes.orders, changes.accounts).accounts);
        // updateAccounts reports nothing back, so the titles are always counted again for FIX.
        rowsChanged = true;
    } else {
        rowsChanged = m_orders->applyOrders(changes.orders);
        m_exposure->applyOrders(changes.orders);
    }
    // History takes orders that closed on the tick, for either kind.
    if (m_history->applyOrders(changes.orders))
        rowsChanged = true;
    // The chosen order lost its row (closed, or netted away): nothing is chosen any more.
    if (m_orderForDelete &&
        std::find(changes.orders.cbegin(), changes.orders.cend(), m_orderForDelete) !=
            changes.orders.cend() &&
        m_orders->rowOf(m_orderForDelete) < 0 && m_fixOrders->rowOfOriginal(m_orderForDelete) < 0) {
        m_orderForDelete = nullptr;
        updateButtons();
    }
    if (rowsChanged)
        updateTitles();
    // Prices: only the rows in view are drawn again; the totals follow.
    if (!changes.symbols.empty() || !changes.orders.empty()) {
        // Only the grid of the current kind has rows to draw.
        refreshVisibleRows(fixKind() ? Page::FixOrders : Page::Orders);
        m_orders->refreshHeader();
        m_fixSummary->refreshHeader();
    }
}

void TClearingPanel::refreshVisibleRows(Page page)
{
    // A grid out of sight draws every row afresh when it is shown: nothing to announce now.
    ConsoleGridView *view = m_grids[int(page)];
    ConsoleGridModel *model = view->gridModel();
    const int rows = model->objectCount();
    const int height = view->viewport()->height();
    if (rows == 0 || !view->isVisible() || height <= 0)
        return;
    // rowAt gives -1 for a point below the last row: at the top this means the first row, at the
    // bottom the last.
    const int first = qMax(view->rowAt(0), 0);
    const int last = view->rowAt(height - 1);
    // With 10 rows and rows 3 to 7 in view, rows 3..7 are drawn; with 4 rows filling half the
    // viewport, rowAt(height-1) is -1 and rows 0..3 are drawn.
    model->refreshRows(first, last < 0 ? rows - 1 : last);
}

void TClearingPanel::showAccountFigures(const TUserBridge &account)
{
    // Figures of accounts of other sources are ignored.
    if (!m_source || account.Parent != m_source)
        return;
    setTextIfChanged(m_balance, moneyText(account.balance));
    setTextIfChanged(m_equity, moneyText(account.equity));
    setTextIfChanged(m_margin, moneyText(account.margin));
}

// --- selection and the link switch

const TOrderMainNew *TClearingPanel::fixRowOrder(int row) const
{
    if (row < 0 || row >= m_fixOrders->objectCount())
        return nullptr;
    // May be null: a FIX orders row need not have an original order.
    return m_fixOrders->rowAt(row).original;
}

void TClearingPanel::rowChosen(Page page, int row)
{
    // Only with the trading right and a panel source; the Orders grid not for a FIX source.
    if (!m_source || !m_session.rights().GetParamEdit(EditRight::Trade))
        return;
    TOrderMainNew *order = page == Page::Orders ? m_orders->orderAt(row)
                                                : const_cast<TOrderMainNew *>(fixRowOrder(row));
    m_orderForDelete = order;
    updateButtons();
    // m_echoing is set while selectOrder moves the selection, so a selection that came from
    // outside is not sent back out as a new choice.
    if (order && !m_echoing)
        emit orderChosen(order);
}

bool TClearingPanel::selectOrder(const TOrderMainNew *order)
{
    if (!order || !canFollowLink())
        return false;
    // Only the current page is searched, and canFollowLink has already made sure it is one of the
    // two order pages.
    const Page page = Page(m_pages->currentIndex());
    const int row =
        page == Page::Orders ? m_orders->rowOf(order) : m_fixOrders->rowOfOriginal(order);
    if (row < 0)
        return false;
    ConsoleGridView *view = m_grids[int(page)];
    m_echoing = true;
    view->selectRow(row);
    // Column 1 is used for the current index and for scrolling.
    view->setCurrentIndex(view->model()->index(row, 1));
    view->scrollTo(view->model()->index(row, 1));
    m_echoing = false;
    return true;
}

void TClearingPanel::searchClearing()
{
    bool ok = false;
    // The text must be a whole number: " 00123 " parses as 123 and matches a cell whose trimmed
    // text is "123"; anything else does nothing.
    const int ticket = m_search->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    // Only the Orders grid is searched, whatever the current page, and the first match wins.
    ConsoleGridView *view = m_grids[int(Page::Orders)];
    for (int row = 0; row < m_orders->objectCount(); ++row) {
        if (m_orders->cell(row, int(ClearingOrderColumn::Order)).text.trimmed() ==
            QString::number(ticket)) {
            view->selectRow(row);
            view->scrollTo(view->model()->index(row, 1));
            return;
        }
    }
}

// --- removals: rows and the chosen order let go first

void TClearingPanel::dropOrder(TOrderMainNew *order)
{
    // The chosen order is cleared before the models forget it, so no button or command keeps
    // pointing at it.
    if (m_orderForDelete == order) {
        m_orderForDelete = nullptr;
        updateButtons();
    }
    m_orders->forgetOrder(order);
    m_exposure->forgetOrder(order);
    m_fixOrders->forgetOrder(order);
    m_history->forgetOrder(order);
}

void TClearingPanel::dropUser(TUserBridge *user)
{
    if (m_orderForDelete && m_orderForDelete->user_order == user) {
        m_orderForDelete = nullptr;
        updateButtons();
    }
    // The exposure model has no forgetUser, so it is told order by order.
    for (const auto &order : user->ListOrderUser())
        m_exposure->forgetOrder(order.get());
    m_orders->forgetUser(user);
    m_fixOrders->forgetUser(user);
    m_fixSummary->forgetUser(user);
    m_history->forgetUser(user);
}

void TClearingPanel::dropSource(TSource *source)
{
    if (m_tradesSource == source)
        m_tradesSource = nullptr;
    // The combo holds the source's address: its entry goes now, not when the list is reloaded.
    if (const int entry = m_combo->findData(QVariant::fromValue<quintptr>(quintptr(source)));
        entry >= 0) {
        m_building = true;
        m_combo->removeItem(entry);
        m_building = false;
    }
    // Only the shown source, or a member of the shown aggregator, touches the pages.
    const bool shown = source == m_source || venues().contains(source);
    if (!shown)
        return;
    if (source == m_source) {
        m_source = nullptr;
        m_orderForDelete = nullptr;
    }
    // Rows made of the source's objects go now; the aggregator keeps its other members.
    m_orders->forgetSource(source);
    m_exposure->forgetSource(source);
    // The FIX models are emptied first; if the aggregator is still shown, they are rebuilt from
    // its remaining members.
    m_fixOrders->rebuild({}, false, m_fixView == 0, viewer());
    m_fixSummary->rebuild({}, false, viewer());
    m_history->clearRows();
    if (m_source) {
        // Reached only when the removed source was a member: venues() still lists it, so it is
        // taken out here.
        QList<TSource *> others = venues();
        others.removeAll(source);
        m_fixOrders->rebuild(others, true, m_fixView == 0, viewer());
        m_fixSummary->rebuild(others, true, viewer());
    }
    updateTitles();
    updateButtons();
}

// --- commands

void TClearingPanel::tell(const QString &message) const
{
    // Without a dialog host the message is dropped.
    if (m_host)
        m_host->tell(message);
}

bool TClearingPanel::report(ActionResult result, const QString &what) const
{
    // A refusal shows its own text; NotSaved means the link is down; any other result counts as
    // sent.
    if (isRefused(result)) {
        tell(refusalText(result));
        return false;
    }
    if (result == ActionResult::NotSaved) {
        tell(what + QStringLiteral(": not sent, the link to the bridge is down"));
        return false;
    }
    return true;
}

bool TClearingPanel::menusOffered() const
{
    // The trading edit right ("EditTrade" on) opens the menus, as it opens every other command.
    return m_source && m_source->GetStatus_JvLED() &&
           m_session.rights().GetParamEdit(EditRight::Trade);
}

void TClearingPanel::newOrder()
{
    if (!m_source || !m_host)
        return;
    TSource *source = m_source;
    // A local order that only describes the ticket; the command is sent from it after the dialog.
    TOrderMainNew order;
    order.ParentOrder = source;
    order.ParentOrderbridge = source;
    order.typeOperation = ORDER_CREATE;
    order.ValueSL = 0;
    order.ValueTP = 0;
    // The order goes on the source's clearing account: a terminal's own login, else the one
    // account a venue source holds.
    if (const int login = source->GetLoginInt(); login > 0)
        order.IdentUser = login;
    else if (source->ListUser().size() == 1)
        order.IdentUser = source->ListUser().front()->Login;
    // Taken before the modal ticket so the source can be checked again by key afterwards.
    const HeldSource held = HeldSource::of(source);
    if (!m_host->newOrderTicket(order))
        return;
    // The ticket is modal: the source may have gone meanwhile (found by key, never by address).
    if (!held.is(m_session.sources(), m_source)) {
        tell(QStringLiteral("The clearing source changed: the order was not sent"));
        return;
    }
    // The parents are set again from the source found again, not from the address held before the
    // dialog.
    source = m_source;
    order.ParentOrder = source;
    order.ParentOrderbridge = source;
    report(OrderActions::SendOrder(m_session.rights(), commands(), *source, order, MoveNewOrder),
           QStringLiteral("New order"));
}

void TClearingPanel::editOrder()
{
    if (!m_source || !m_host || !m_orderForDelete)
        return;
    // The message tells why nothing opens when the source's lamp is off.
    if (!m_source->GetStatus_JvLED()) {
        tell(QStringLiteral("The source is not connected"));
        return;
    }
    m_host->existingOrder(*m_source, *m_orderForDelete);
}

std::unique_ptr<QMenu> TClearingPanel::ordersMenu()
{
    // Offered only when the chosen order still has a row on the Orders grid.
    if (!menusOffered() || !m_orderForDelete || m_orders->rowOf(m_orderForDelete) < 0)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("Close order"), this, &TClearingPanel::closeClearingOrder);
    menu->addAction(QStringLiteral("Edit order"), this, &TClearingPanel::editOrder);
    return menu;
}

std::unique_ptr<QMenu> TClearingPanel::fixOrdersMenu()
{
    // The menu is about the current row, which the context menu handler has just selected.
    const int row = m_grids[int(Page::FixOrders)]->currentIndex().row();
    if (!menusOffered() || row < 0 || row >= m_fixOrders->objectCount())
        return nullptr;
    const TOrderMainNew &order = *m_fixOrders->rowAt(row).copy;
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("D-Delete from list"), this,
                    &TClearingPanel::deleteFixOrderFromList);
    // Pending orders get Cancel and Edit as disabled entries; other orders get Close.
    if (order.IsPending()) {
        // Nothing is sent for these two yet.
        menu->addAction(QStringLiteral("Cancel order"))->setEnabled(false);
        menu->addAction(QStringLiteral("Edit order"))->setEnabled(false);
    } else {
        menu->addAction(QStringLiteral("Close order"), this, &TClearingPanel::closeFixOrder);
    }
    return menu;
}

void TClearingPanel::closeClearingOrder()
{
    if (!m_source || !m_host || !m_orderForDelete)
        return;
    // Both keys are taken before the question, since the grid may change while the box is open.
    const HeldSource heldSource = HeldSource::of(m_source);
    const HeldOrder held = HeldOrder::of(*m_orderForDelete);
    if (!m_host->confirm(QStringLiteral("Close orders?")))
        return;
    // Found again after the question: the bridge may have closed it, or blocked its source,
    // meanwhile.
    TSource *source = heldSource.is(m_session.sources(), m_source) ? m_source : nullptr;
    // The order is looked up through the sources by its key; a null result means it closed or its
    // source went.
    const TOrderMainNew *order = source ? held.find(m_session.sources()) : nullptr;
    if (!order) {
        tell(held.goneText());
        return;
    }
    // The command carries the closing operation and the panel's trading login; the order
    // itself changes only when the bridge confirms.
    std::unique_ptr<TOrderMainNew> command = TOrderMainNew::CreateCopy(*order);
    // The copy is cut from its clearing link, and the login sent is the source's own.
    command->Order_CL = nullptr;
    command->typeOperation = ORDER_CLOSE;
    command->IdentUser = source->GetLoginInt();
    report(OrderActions::SendOrder(m_session.rights(), commands(), *source, *command,
                                   MoveCloseClearing),
           QStringLiteral("Close order"));
}

namespace {

// The FIX orders row of an account (by key) and ticket, found again after a question.
int findFixRow(const FixOrdersModel &model, const HeldAccount &account, int ticket)
{
    for (int row = 0; row < model.objectCount(); ++row) {
        const TOrderMainNew &copy = *model.rowAt(row).copy;
        // Rows without an account are skipped; a row matches on ticket and on both keys of its
        // owner.
        if (copy.IdentOrder != ticket || !copy.user_order)
            continue;
        const HeldAccount owner = HeldAccount::of(*copy.user_order);
        if (owner.pkSource == account.pkSource && owner.pkUser == account.pkUser)
            return row;
    }
    return -1;
}

} // namespace

void TClearingPanel::deleteFixOrderFromList()
{
    const int row = m_grids[int(Page::FixOrders)]->currentIndex().row();
    if (!m_source || row < 0 || row >= m_fixOrders->objectCount())
        return;
    // Sent at once with no question; the D key reaches it through eventFilter.
    report(OrderActions::SendDeleteOrder(m_session.rights(), commands(), *m_source,
                                         *m_fixOrders->rowAt(row).copy),
           QStringLiteral("Delete from list"));
}

void TClearingPanel::closeFixOrder()
{
    const int row = m_grids[int(Page::FixOrders)]->currentIndex().row();
    if (!m_source || !m_host || row < 0 || row >= m_fixOrders->objectCount())
        return;
    // Keys and the ticket are taken before the question, since the rows are rewritten on ticks
    // while the box is open.
    const HeldSource heldSource = HeldSource::of(m_source);
    const TOrderMainNew &chosen = *m_fixOrders->rowAt(row).copy;
    const HeldAccount account =
        chosen.user_order ? HeldAccount::of(*chosen.user_order) : HeldAccount{};
    const int ticket = chosen.IdentOrder;
    const TOrderMainNew *original = m_fixOrders->rowAt(row).original;
    // The live order is the row's original when there is one, else the copy itself.
    const HeldOrder live = HeldOrder::of(original ? *original : chosen);
    if (!m_host->confirm(QStringLiteral("Close orders?")))
        return;
    TSource *source = heldSource.is(m_session.sources(), m_source) ? m_source : nullptr;
    // The row is a copy until the next refresh: the order itself must still be there too.
    const int again = source && live.find(m_session.sources())
                          ? findFixRow(*m_fixOrders, account, ticket)
                          : -1;
    if (again < 0) {
        tell(QStringLiteral("Order %1 is no longer open").arg(ticket));
        return;
    }
    // The command is built from the row found again, not from the copy chosen before the question.
    std::unique_ptr<TOrderMainNew> command =
        TOrderMainNew::CreateCopy(*m_fixOrders->rowAt(again).copy);
    command->typeOperation = ORDER_CLOSE;
    report(OrderActions::SendOrder(m_session.rights(), commands(), *source, *command, MoveCloseFix),
           QStringLiteral("Close order"));
}

void TClearingPanel::PopupDeleteOrderClearingClick()
{
    // Works on the chosen order but sends to the trades source; without one it only tells the
    // user.
    if (!m_orderForDelete)
        return;
    if (!m_tradesSource) {
        tell(QStringLiteral("No trading source is chosen"));
        return;
    }
    std::unique_ptr<TOrderMainNew> command = TOrderMainNew::CreateCopy(*m_orderForDelete);
    command->Order_CL = nullptr;
    command->typeOperation = ORDER_CLOSE;
    if (const TSymbolSource *symbol = m_orderForDelete->SymbolSource) {
        // Sells take value_2 of the order's symbol and every other type value_1; without a symbol,
        // PriceClose keeps the copied value.
        command->PriceClose =
            command->TypeOrder == ORDER_SELL_BRIDGE ? symbol->value_2 : symbol->value_1;
        m_session.CreateLog(QStringLiteral("OrderForDelete(1) ") + command->GetString());
    }
    report(OrderActions::SendOrder(m_session.rights(), commands(), *m_tradesSource, *command,
                                   MoveNewOrder),
           QStringLiteral("Close order"));
}

void TClearingPanel::historyDaysEdited()
{
    const int days = m_historyDays->value();
    // Ignored when the number is unchanged or the session is not loaded; in the latter case the
    // new value is not stored either.
    if (days == m_historyDaysValue || !m_session.isLoaded())
        return;
    m_historyDaysValue = days;
    WriteSettingInt(QLatin1String(SettingName::HistoryDayCL), days);
    // The history is read synchronously, so the spin box is disabled and the wait cursor is shown
    // until it returns.
    m_historyDays->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = m_session.RestoreHistList(days);
    QApplication::restoreOverrideCursor();
    m_historyDays->setEnabled(true);
    if (!loaded)
        tell(QStringLiteral("The history could not be read"));
    // A shown History page is rebuilt with the new days, even if the read failed.
    if (m_pages->currentIndex() == int(Page::History))
        refreshHistory();
}

bool TClearingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grids[int(Page::FixOrders)] && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The D key deletes only where the menu would be offered, and it is consumed; every other
        // event goes on as usual.
        if (key->key() == Qt::Key_D && menusOffered()) {
            deleteFixOrderFromList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
