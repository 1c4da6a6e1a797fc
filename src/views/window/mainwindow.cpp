/*
 * Runs the console's main window: a summary strip, a splitter holding the clearing side panel
 * beside a tab control of views, a stacked load panel shown while the model loads, and a status
 * bar laid out by hand with one lamp per source. The session's rights, read through applyRights,
 * decide which tabs, the strip, the trader button and the side panel show. Tab changes pass
 * through onCurrentChanged, which can send the manager back to the tab he left while it still
 * holds unsaved edits. ReCreate loads the model after a login, and afterLoad then points every
 * view at the new sources. Each refresh tick reaches the Refresh* hooks, which pass changes only
 * to views that are showing.
 */
#include "views/window/mainwindow.h"

#include "dialogs/filterpanel.h"
#include "database/managerlogin.h"
#include "foundation/mail.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "version.h"
#include "views/accounts/accountsview.h"
#include "views/trades/clearingpanel.h"
#include "views/copier/copierview.h"
#include "views/log/debugview.h"
#include "views/exposure/exposureview.h"
#include "views/log/logview.h"
#include "views/trades/orderdialoghost.h"
#include "views/prices/connectview.h"
#include "views/groups/groupsview.h"
#include "views/prices/lastpriceview.h"
#include "views/groups/mt4groupsview.h"
#include "views/groups/templatesview.h"
#include "views/prices/ticksview.h"
#include "views/trades/tradesview.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// layoutStatusBar caps each widget at this height minus 4 and centres it, so there are at least 2
// pixels above and below.
constexpr int StatusBarHeight = 28;
// Side of a lamp's square in pixels; lampStyle uses half of it as the border radius, so a lamp is
// drawn as a circle.
constexpr int LampSize = 14;
// Side panel width used when no usable width is stored or remembered.
constexpr int SidePanelDefaultWidth = 400;
// Also the side panel's minimum width. Splitter sizes and stored widths below it count as unknown
// and are never remembered or saved.
constexpr int SidePanelNarrowest = 2;

// Sets the text and colours it through the palette's WindowText role, not through a style sheet.
void paintLabel(QLabel *label, const QString &text, Qt::GlobalColor color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Lit is green, DarkBlue is dark blue, and any other state is dark red. With LampSize 14 the
// radius is 7 px, which rounds the 14 px square into a circle.
QString lampStyle(LampState state)
{
    const char *fill = state == LampState::Lit        ? "#1ed41e"
                       : state == LampState::DarkBlue ? "#1a237e"
                                                      : "#7f0000";
    return QStringLiteral("background-color: %1; border: 1px solid #303030; border-radius: %2px;")
        .arg(QLatin1String(fill))
        .arg(LampSize / 2);
}

// The refresh path calls this on every tick, so the text is written only when it differs.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Creates a label with an object name, parented so the parent widget owns it.
QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// Construction order matters: filter panels first, then the layout, then the views that use the
// filters, then the signal connections, and the stored geometry last.
TFormZovaruzIdezid::TFormZovaruzIdezid(ConsoleSession *session, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_driver(*this)
{
    setObjectName(QStringLiteral("FormZovaruzIdezid"));
    // A temporary title. ReCreate replaces it with the load captions and then with the database
    // address.
    setWindowTitle(QStringLiteral("Bridge console  %1").arg(session->link()->address()));
    setMinimumSize(MinimumWidth, MinimumHeight);
    // Wide enough for all fourteen tab captions beside the side panel.
    resize(1240, 760);

    // The filter panels first: each reads its stored filters and choice, so the views built
    // below find their chosen filter in place. The views put them on their toolbars.
    for (const FilterMember member :
         {FilterMember::Trades, FilterMember::Accounts, FilterMember::Clearing,
          FilterMember::Prices, FilterMember::FixOrders, FilterMember::CopyMaster,
          FilterMember::CopySlave, FilterMember::Groups})
        m_filterPanels[int(member)] = new TPanelFilter(*session, member, this);

    // The central widget stacks the main area or the load panel above the status bar.
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    // The main area puts the summary strip above the splitter of side panel and tabs.
    auto *mainArea = new QWidget(central);
    auto *mainLayout = new QVBoxLayout(mainArea);
    mainLayout->setContentsMargins(2, 2, 2, 0);
    mainLayout->setSpacing(2);
    mainLayout->addWidget(createSummaryStrip());
    m_splitter = new QSplitter(Qt::Horizontal, mainArea);
    m_splitter->setObjectName(QStringLiteral("SplitterMain"));
    // Neither pane can be dragged down to zero width; the side panel's minimum width is
    // SidePanelNarrowest.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(createSidePanel());
    m_pages = new QTabWidget(m_splitter);
    m_pages->setObjectName(QStringLiteral("PageControlMain"));
    m_splitter->addWidget(m_pages);
    // When the window is resized, only the tab area grows or shrinks, and the side panel keeps its
    // width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    mainLayout->addWidget(m_splitter, 1);

    // Index 0 is the main area and index 1 is the load panel. ReCreate goes back with
    // setCurrentIndex(0), so this order of addWidget calls is required.
    m_center = new QStackedWidget(central);
    m_center->addWidget(mainArea);
    m_center->addWidget(createLoadPanel());
    centralLayout->addWidget(m_center, 1);
    // The status bar sits outside the stacked widget, so it and its Close button stay visible
    // while the load panel shows.
    centralLayout->addWidget(createStatusBar());
    setCentralWidget(central);

    // The Log and Debug views are created before the loop, so their cases in the loop only place
    // them.
    m_logView = new TLogView(*session, m_pages);
    m_logView->setObjectName(QStringLiteral("TabSheetLog"));
    m_debugView = new TDebugView(*session, m_pages);
    m_debugView->setObjectName(QStringLiteral("TabSheetDebug"));
    // Indexed by the MainTab value, so the order must match the enum. Each page gets its name from
    // position i.
    static const char *const sheetNames[MainTabCount] = {
        "TabSheetTrade",  "TabSheetExposure", "TabSheetUser",      "TabSheetCopyer",
        "TabSheetGroup",  "TabSheetGroupMT4", "TabSheetSymbol",    "TabSheetSource",
        "TabSheetLog",    "TabSheetLastPrice", "TabSheetDebug",    "TabSheetShablon",
        "TabSheetReport", "TabSheetSetting"};
    // Tabs are added in enum order, so a tab's index equals its MainTab value. activeTab and
    // onCurrentChanged depend on this when they cast an index straight to MainTab.
    for (int i = 0; i < MainTabCount; ++i) {
        const MainTab tab = MainTab(i);
        QWidget *page = nullptr;
        switch (tab) {
        case MainTab::Trades:
            m_tradesView =
                new TTradesView(*session, filterPanel(FilterMember::Trades)->filter(), m_pages);
            m_tradesView->setFilterPanel(filterPanel(FilterMember::Trades));
            page = m_tradesView;
            break;
        case MainTab::Exposure:
            // Exposure gets m_noFilter and no filter panel of its own.
            m_exposureView = new TExposureView(*session, m_noFilter, m_pages);
            page = m_exposureView;
            break;
        case MainTab::Copier:
            m_copierView = new TCopierView(*session, m_pages);
            m_copierView->setFilterPanels(filterPanel(FilterMember::CopyMaster),
                                          filterPanel(FilterMember::CopySlave));
            page = m_copierView;
            break;
        case MainTab::Accounts:
            m_accountsView =
                new TAccountsView(*session, filterPanel(FilterMember::Accounts)->filter(), m_pages);
            m_accountsView->setFilterPanel(filterPanel(FilterMember::Accounts));
            page = m_accountsView;
            break;
        case MainTab::Groups:
            m_groupsView =
                new TGroupsView(*session, filterPanel(FilterMember::Groups)->filter(), m_pages);
            m_groupsView->setFilterPanel(filterPanel(FilterMember::Groups));
            page = m_groupsView;
            break;
        case MainTab::MT4:
            m_mt4GroupsView = new TMT4GroupsView(*session, m_pages);
            page = m_mt4GroupsView;
            break;
        case MainTab::Ticks:
            m_ticksView = new TTicksView(*session, m_pages);
            page = m_ticksView;
            break;
        case MainTab::Connect:
            m_connectView = new TConnectView(*session, m_pages);
            page = m_connectView;
            break;
        case MainTab::LastPrice:
            m_lastPriceView = new TLastPriceView(*session, m_pages);
            m_lastPriceView->setFilterPanel(filterPanel(FilterMember::Prices));
            page = m_lastPriceView;
            break;
        case MainTab::Template:
            m_templatesView = new TTemplatesView(*session, m_pages);
            page = m_templatesView;
            break;
        case MainTab::Log: page = m_logView; break;
        case MainTab::Debug: page = m_debugView; break;
        case MainTab::Admin: page = createSettingsPage(); break;
        default:
            // The tab's view comes with later work; until then the page is empty.
            page = new QWidget(m_pages);
            break;
        }
        page->setObjectName(QLatin1String(sheetNames[i]));
        m_pages->addTab(page, mainTabCaption(tab));
    }
    // Connected only after every tab is added. The first addTab on an empty tab control makes that
    // page current and emits currentChanged, which would otherwise reach onCurrentChanged before
    // the views are wired.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFormZovaruzIdezid::onCurrentChanged);
    connectTradingViews();
    // Nobody is logged in yet, so the rights list is empty and tabConditions are all false.
    applyRights(false);

    // Both labels are painted from the link's current state here, and afterwards follow its change
    // signals.
    updateLinkLabel();
    updateDatabaseLabel();
    BridgeLink *link = session->link();
    connect(link, &BridgeLink::linkLabelChanged, this, &TFormZovaruzIdezid::updateLinkLabel);
    connect(link, &BridgeLink::databaseLabelChanged, this,
            &TFormZovaruzIdezid::updateDatabaseLabel);

    // A rights change during a load is ignored, because afterLoad applies the rights itself once
    // the load ends. Otherwise the active tab is kept if it is still allowed, and the log reloads
    // only when a model is present.
    connect(session, &ConsoleSession::managerRightsChanged, this, [this] {
        if (m_loading)
            return;
        applyRights(true);
        if (m_modelReady)
            m_logView->reloadForRights();
    });
    // The message is emitted before close(), and close() skips the unsaved-edit questions because
    // of the flag set next.
    connect(session, &ConsoleSession::managerBlocked, this, [this](const QString &message) {
        emit userMessage(message);
        // A blocked manager's edits cannot be stored any more: nothing is asked.
        m_closeWithoutQuestions = true;
        close();
    });
    // While ReCreate is loading, m_modelReady stays false. afterLoad sets it true once the views
    // have their sources.
    connect(session, &ConsoleSession::modelLoaded, this, [this] {
        m_modelReady = !m_loading;
        rebuildLamps();
    });
    connect(session, &ConsoleSession::modelUnloaded, this, [this] {
        m_modelReady = false;
        rebuildLamps();
    });
    // Only that lamp is repainted; the status bar layout is left unchanged.
    connect(session, &ConsoleSession::sourceLampChanged, this, [this](TSource *source) {
        paintLamp(source);
    });
    // Before a source goes away, its lamp and every pointer to it are dropped. After it has gone,
    // sourceRemoved lays out the bar again to close the gap.
    connect(&session->sources(), &SourceList::aboutToRemoveSource, this,
            &TFormZovaruzIdezid::onSourceAboutToGo);
    connect(session, &ConsoleSession::sourceRemoved, this, [this] {
        layoutStatusBar();
        applyRights(true);
    });
    // A new source needs a lamp. Rights are applied again because tabConditions depend on the
    // sources.
    connect(session, &ConsoleSession::sourceAdded, this, [this](TSource *) {
        rebuildLamps();
        applyRights(true);
    });
    connect(session, &ConsoleSession::serverErrorLogged, this,
            &TFormZovaruzIdezid::showErrorIndicator);
    // Each refresh batch is handed to m_driver, which was built around this window.
    connect(&session->refreshCycle(), &RefreshCycle::refreshed, this,
            [this](const ChangeBatch &batch) { m_driver.tick(batch); });

    // The wheel and double-click rules apply to every widget of the application.
    qApp->installEventFilter(this);
    // Called last because it sizes m_splitter, which must already exist.
    SetKoordForm();
}

// The filter was installed on the whole application, so it must be removed before this window is
// destroyed.
TFormZovaruzIdezid::~TFormZovaruzIdezid()
{
    qApp->removeEventFilter(this);
}

// The strip starts hidden; applyRights shows it when m_rights.summaryStrip allows.
QWidget *TFormZovaruzIdezid::createSummaryStrip()
{
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Panel12"));
    strip->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(24);
    m_countAccount = namedLabel(QStringLiteral("LabelCountAccount"), QString(), strip);
    m_valueServer = namedLabel(QStringLiteral("LabelValueServer"), QString(), strip);
    m_plHead = namedLabel(QStringLiteral("LabelValuePL_Head"), QString(), strip);
    m_plValue = namedLabel(QStringLiteral("LabelValuePL_Value"), QString(), strip);
    m_countOrder = namedLabel(QStringLiteral("LabelCountOrder"), QString(), strip);
    QFont bold = m_plValue->font();
    bold.setBold(true);
    // Only the P/L value is bold; its head keeps the normal font.
    m_plValue->setFont(bold);
    layout->addWidget(m_countAccount);
    layout->addWidget(m_valueServer);
    // The value sits 5 pixels right of its head.
    auto *pl = new QHBoxLayout;
    pl->setSpacing(5);
    pl->addWidget(m_plHead);
    pl->addWidget(m_plValue);
    layout->addLayout(pl);
    layout->addWidget(m_countOrder);
    layout->addStretch(1);
    strip->hide();
    m_summaryStrip = strip;
    return strip;
}

// The clearing panel takes both the Clearing and the FixOrders filters, so those filter panels
// must exist first. The frame stays hidden until showSidePanel finds the trader button shown,
// enabled and checked.
QWidget *TFormZovaruzIdezid::createSidePanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelTradeMain"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumWidth(SidePanelNarrowest);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_clearingPanel = new TClearingPanel(*m_session, filterPanel(FilterMember::Clearing)->filter(),
                                         filterPanel(FilterMember::FixOrders)->filter(), panel);
    m_clearingPanel->setFilterPanels(filterPanel(FilterMember::Clearing),
                                     filterPanel(FilterMember::FixOrders));
    layout->addWidget(m_clearingPanel);
    panel->hide();
    m_sidePanel = panel;
    return panel;
}

// The stretches of 1 above and 2 below place the centred box at about a third of the panel's
// height.
QWidget *TFormZovaruzIdezid::createLoadPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelLoad"));
    auto *outer = new QVBoxLayout(panel);
    auto *box = new QWidget(panel);
    box->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(box);
    // The caption, the progress and the row count are filled by ReCreate's load observer and
    // cleared at the start of each load.
    m_loadCaption = namedLabel(QStringLiteral("LabelLoadCaption"), QString(), box);
    QFont bold = m_loadCaption->font();
    bold.setBold(true);
    m_loadCaption->setFont(bold);
    m_loadProgress = new QProgressBar(box);
    m_loadProgress->setObjectName(QStringLiteral("ProgressLoad"));
    m_loadRows = namedLabel(QStringLiteral("LabelLoadRows"), QString(), box);
    layout->addWidget(m_loadCaption);
    layout->addWidget(m_loadProgress);
    layout->addWidget(m_loadRows);
    outer->addStretch(1);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    m_loadPanel = panel;
    return panel;
}

QWidget *TFormZovaruzIdezid::createStatusBar()
{
    // Laid out by hand (layoutStatusBar): the lamps sit at fixed places from the left.
    m_statusBar = new QFrame(this);
    m_statusBar->setObjectName(QStringLiteral("PanelMain"));
    m_statusBar->setFrameShape(QFrame::StyledPanel);
    m_statusBar->setFixedHeight(StatusBarHeight);

    m_traderButton = new QToolButton(m_statusBar);
    m_traderButton->setObjectName(QStringLiteral("SpeedButtonShow"));
    m_traderButton->setText(QStringLiteral("Trader"));
    m_traderButton->setToolTip(QStringLiteral("Show clearing"));
    m_traderButton->setCheckable(true);
    // Hidden until applyRights finds the trader right. Its checked state is stored as ShowTrade.
    m_traderButton->hide();
    connect(m_traderButton, &QToolButton::clicked, this, &TFormZovaruzIdezid::onTraderToggled);

    m_statusCaption = new QLabel(QStringLiteral("Status:"), m_statusBar);
    m_databaseLabel = namedLabel(QStringLiteral("LabelStatusConnectServer"), QString(), m_statusBar);
    m_databaseLabel->setToolTip(QStringLiteral("Status connect baza"));
    m_linkLabel = namedLabel(QStringLiteral("LabelStatusConnectSocket"), QString(), m_statusBar);
    m_linkLabel->setToolTip(QStringLiteral("Status connect bridge"));
    QFont bold = m_linkLabel->font();
    bold.setBold(true);
    m_linkLabel->setFont(bold);
    m_databaseLabel->setFont(bold);

    m_versionLabel = namedLabel(QStringLiteral("LabelVersion"),
                                QStringLiteral("VERSION  ") + QLatin1String(CONSOLE_VERSION_TEXT),
                                m_statusBar);

    // Hidden until showErrorIndicator. eventFilter makes its text bold on hover and opens the Log
    // tab on click.
    m_errorPanel = namedLabel(QStringLiteral("PanelErrorLog"), QStringLiteral("ERROR!!!!"),
                              m_statusBar);
    m_errorPanel->setAlignment(Qt::AlignCenter);
    m_errorPanel->setAutoFillBackground(true);
    QPalette palette = m_errorPanel->palette();
    palette.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_errorPanel->setPalette(palette);
    m_errorPanel->setCursor(Qt::PointingHandCursor);
    m_errorPanel->installEventFilter(this);
    m_errorPanel->hide();

    m_closeButton = new QPushButton(QStringLiteral("Close"), m_statusBar);
    m_closeButton->setObjectName(QStringLiteral("BitBtnClose"));
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The status bar's Resize events go to eventFilter, which calls layoutStatusBar.
    m_statusBar->installEventFilter(this);
    return m_statusBar;
}

// Positions every status bar widget from the left, except Close and the error panel, which are
// placed from the right edge.
void TFormZovaruzIdezid::layoutStatusBar()
{
    const int h = m_statusBar->height();
    // Caps a widget's hinted height at h - 4 and centres it vertically. For example, a hint of 30
    // with h 28 gives height 24 at y 2.
    const auto place = [h](QWidget *widget, int x, int width) {
        const int height = std::min(widget->sizeHint().height(), h - 4);
        widget->setGeometry(x, (h - height) / 2, width, height);
    };
    place(m_traderButton, 4, 60);
    place(m_statusCaption, 72, m_statusCaption->sizeHint().width());
    // The state labels start 6 pixels after the "Status:" caption, which itself starts at x 72.
    const int labels = 72 + m_statusCaption->sizeHint().width() + 6;
    // The database label is as wide as the word "Failure" plus 12 pixels of padding.
    const int stateWidth = m_databaseLabel->fontMetrics().horizontalAdvance(QStringLiteral("Failure")) + 12;
    place(m_databaseLabel, labels, stateWidth);
    // The link label takes the rest of the space up to 8 pixels before the first lamp.
    place(m_linkLabel, labels + stateWidth, FirstLampX - 8 - (labels + stateWidth));
    // Lamps follow the order of m_lamps, which rebuildLamps fills in the order of the source list,
    // spaced LampStep apart.
    int x = FirstLampX;
    for (const auto &[source, lamp] : m_lamps) {
        lamp->setGeometry(x, (h - LampSize) / 2, LampSize, LampSize);
        x += LampStep;
    }
    // The version sits 20 pixels right of the last lamp, where a next lamp would go.
    place(m_versionLabel, x, m_versionLabel->sizeHint().width());
    // Close is at least 75 pixels wide and sits 3 pixels from the right edge. The error panel sits
    // 3 pixels to its left.
    const int closeWidth = std::max(75, m_closeButton->sizeHint().width());
    place(m_closeButton, m_statusBar->width() - closeWidth - 3, closeWidth);
    const int errorWidth = m_errorPanel->fontMetrics().horizontalAdvance(QStringLiteral("ERROR!!!!")) + 24;
    place(m_errorPanel, m_closeButton->x() - 3 - errorWidth, errorWidth);
}

// Login fields and the console options. Both the Login button and Enter in the password field call
// BitBtnLoginClick.
QWidget *TFormZovaruzIdezid::createSettingsPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_nameEdit = new QLineEdit(page);
    m_nameEdit->setObjectName(QStringLiteral("EditManagerName"));
    m_passwordEdit = new QLineEdit(page);
    m_passwordEdit->setObjectName(QStringLiteral("EditManagerPassword"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_emailEdit = new QLineEdit(page);
    m_emailEdit->setObjectName(QStringLiteral("EditManagerEmail"));
    form->addRow(QStringLiteral("Name"), m_nameEdit);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    form->addRow(QStringLiteral("E-mail"), m_emailEdit);
    auto *login = new QPushButton(QStringLiteral("Login"), page);
    login->setObjectName(QStringLiteral("BitBtnLogin"));
    login->setDefault(true);
    connect(login, &QPushButton::clicked, this, &TFormZovaruzIdezid::BitBtnLoginClick);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &TFormZovaruzIdezid::BitBtnLoginClick);
    m_loginMessage = new QLabel(page);
    m_loginMessage->setObjectName(QStringLiteral("LabelLoginMessage"));
    QPalette palette = m_loginMessage->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_loginMessage->setPalette(palette);
    form->addRow(QString(), login);
    form->addRow(QString(), m_loginMessage);
    auto *box = new QWidget(page);
    box->setLayout(form);
    box->setMaximumWidth(420);
    outer->addWidget(box);

    auto *options = new QGroupBox(QStringLiteral("Console"), page);
    options->setMaximumWidth(420);
    auto *optionsLayout = new QVBoxLayout(options);
    m_sendMailBox = new QCheckBox(QStringLiteral("Send error mail"), options);
    m_sendMailBox->setObjectName(QStringLiteral("CheckBoxSendMail"));
    m_sendMailBox->setEnabled(false); // follows the "SendMail" right
    optionsLayout->addWidget(m_sendMailBox);
    outer->addWidget(options);
    outer->addStretch(1);
    return page;
}

// No current tab (index -1) or an index past the enum maps to MainTab::Count, which
// PageControlMainChange treats as no tab.
MainTab TFormZovaruzIdezid::activeTab() const
{
    const int index = m_pages->currentIndex();
    return index < 0 || index >= MainTabCount ? MainTab::Count : MainTab(index);
}

// All conditions stay false until the model is ready. One source with MT4 groups is enough for
// mt4Groups, and any source with an MT4 server sets the other three.
TabConditions TFormZovaruzIdezid::tabConditions() const
{
    TabConditions conditions;
    if (!m_modelReady)
        return conditions;
    for (const auto &source : m_session->ListSource()) {
        if (source->ListGroupMT4().size() > 0)
            conditions.mt4Groups = true;
        if (source->GetServerMT4()) {
            conditions.copierMasters = true;
            conditions.performanceSources = true;
            conditions.scalperSources = true;
        }
    }
    return conditions;
}

// Same as applyRights without keeping the active tab.
void TFormZovaruzIdezid::InitTableVisible()
{
    applyRights(false);
}

// Recomputes m_rights and applies it to the tabs, the strip, the trader button, the side panel and
// the settings page.
void TFormZovaruzIdezid::applyRights(bool keepActive)
{
    // Read before anything else, because selectTab at the end changes m_activeTab.
    const MainTab before = m_activeTab;
    const QStringList rights =
        m_session->isLoggedIn() ? m_session->rights().permission() : QStringList();
    m_rights = EvaluateTabs(rights, tabConditions());
    {
        // Hiding the active tab makes the tab control pick another; that is no user's choice.
        const QScopedValueRollback<bool> programmatic(m_programmaticChange, true);
        for (int i = 0; i < MainTabCount; ++i)
            m_pages->setTabVisible(i, m_rights.visible[size_t(i)]);
    }
    m_summaryStrip->setVisible(m_rights.summaryStrip);
    // isHidden reads the widget's own hidden flag, so this works before the window is shown. The
    // button shows only with the right, with the tab control not hidden, and with the button
    // enabled.
    m_traderButton->setVisible(m_rights.traderButton && !m_pages->isHidden() &&
                               m_traderButton->isEnabled());
    // Runs after the trader button's visibility is set, because showSidePanel reads it.
    showSidePanel();
    m_sendMailBox->setChecked(m_rights.sendMail);
    // When logged out, the e-mail is cleared but the name stays for the next login.
    if (!m_rights.loggedIn) {
        m_emailEdit->clear();
    } else {
        m_emailEdit->setText(m_session->manager().EMail_text);
        m_nameEdit->setText(m_session->manager().Manager_name);
    }
    // withSender is false: a choice the rights forced is neither a user choice nor stored as the
    // page to reopen.
    selectTab(ChooseActiveTab(m_rights, before, keepActive), false);
}

// With withSender true the change counts as the manager's: unsaved edits are checked and the tab
// is stored.
void TFormZovaruzIdezid::selectTab(MainTab tab, bool withSender)
{
    const int index = tabIndex(tab);
    // setCurrentIndex emits nothing when the index is already current, so the page is activated
    // directly here.
    if (m_pages->currentIndex() == index) {
        m_activeTab = tab;
        PageControlMainChange(withSender);
        return;
    }
    // The flag is true only for a change not made by the user. onCurrentChanged then asks no
    // questions and writes no setting.
    const QScopedValueRollback<bool> programmatic(m_programmaticChange, !withSender);
    m_pages->setCurrentIndex(index);
}

// Every tab change arrives here, from the user or from selectTab and setTabVisible.
void TFormZovaruzIdezid::onCurrentChanged(int index)
{
    // Ignores the currentChanged signal that comes from its own revert below.
    if (m_revertingTab || index < 0)
        return;
    const MainTab leaving = m_activeTab;
    const MainTab arriving = MainTab(index);
    if (leaving == arriving)
        return;
    // The manager stays only on his own change: when the leaving tab's edits are not settled, or
    // when leaving Copier with save rules set and the m_askLeaveCopier callback answering true.
    const bool stays =
        !m_programmaticChange &&
        (!settleUnsavedEdits({leaving}) || (leaving == MainTab::Copier && m_keySaveRules != 0 &&
                                            m_askLeaveCopier && m_askLeaveCopier()));
    if (stays) {
        // "Yes": the manager stays to save; the edits stay in the working copy.
        const QScopedValueRollback<bool> reverting(m_revertingTab, true);
        // m_activeTab is left unchanged, so the leaving tab counts as active again.
        m_pages->setCurrentIndex(tabIndex(leaving));
        return;
    }
    // Leaving the Log tab means the errors have been seen, so the indicator goes.
    if (leaving == MainTab::Log)
        m_errorPanel->hide();
    m_activeTab = arriving;
    PageControlMainChange(!m_programmaticChange);
}

// Brings the newly active tab up to date. Views are touched only while a model is ready.
void TFormZovaruzIdezid::PageControlMainChange(bool withSender)
{
    const MainTab tab = activeTab();
    if (m_modelReady) {
        switch (tab) {
        case MainTab::Log: m_logView->applyFastFilter(); break;
        case MainTab::Connect: m_connectView->activate(); break;
        case MainTab::Groups: m_groupsView->activate(); break;
        case MainTab::MT4: m_mt4GroupsView->activate(); break;
        case MainTab::Ticks: m_ticksView->activate(); break;
        case MainTab::LastPrice: m_lastPriceView->activate(); break;
        case MainTab::Template: m_templatesView->activate(); break;
        case MainTab::Trades: m_tradesView->rebuild(); break;
        case MainTab::Accounts: m_accountsView->rebuild(); break;
        case MainTab::Exposure: m_exposureView->rebuild(); break;
        case MainTab::Copier: m_copierView->rebuild(); break;
        default:
            // The other tabs' views refresh themselves here once they exist.
            break;
        }
    }
    // Only a user's choice of a real tab is stored. afterLoad reads it as SelectActivePage to
    // reopen that tab.
    if (withSender && tab != MainTab::Count)
        WriteSettingInt(QLatin1String(SettingName::SelectActivePage), m_pages->currentIndex());
}

bool TFormZovaruzIdezid::GetParamView(const QString &name) const
{
    return m_session->rights().GetParamView(name);
}

bool TFormZovaruzIdezid::GetParamEdit(const QString &name) const
{
    return m_session->rights().GetParamEdit(name);
}

// The panel shows only while the trader button is shown, enabled and checked.
void TFormZovaruzIdezid::showSidePanel()
{
    const bool allowed = !m_traderButton->isHidden() && m_traderButton->isEnabled();
    const bool show = allowed && m_traderButton->isChecked();
    const bool wasHidden = m_sidePanel->isHidden();
    // Before hiding, the current width is remembered if it is at least SidePanelNarrowest. A pane
    // already hidden reports 0, which is not remembered.
    if (!show && !wasHidden && m_splitter->sizes().value(0) >= SidePanelNarrowest)
        m_sidePanelWidth = m_splitter->sizes().value(0);
    m_sidePanel->setVisible(show);
    // Hidden, the panel took no ticks: it catches up when it shows again.
    if (show && wasHidden && m_modelReady)
        m_clearingPanel->rebuild();
    // Shown again, the splitter would give the panel its size hint (too narrow for its buttons):
    // it comes back at the width it had, or the remembered one.
    if (show && wasHidden)
        applySidePanelWidth();
}

// Restores m_sidePanelWidth, falling back to the default. For example, with sizes {0, 900} and a
// width of 400, total = max(900, 401) = 900, so the sizes become {400, 500}. The +1 keeps the tab
// area from getting zero when the splitter has no size yet.
void TFormZovaruzIdezid::applySidePanelWidth()
{
    if (m_sidePanelWidth < SidePanelNarrowest)
        m_sidePanelWidth = SidePanelDefaultWidth;
    const QList<int> sizes = m_splitter->sizes();
    const int total = std::max(sizes.value(0) + sizes.value(1), m_sidePanelWidth + 1);
    m_splitter->setSizes({m_sidePanelWidth, std::max(0, total - m_sidePanelWidth)});
}

// The stored "on" or "off" is what restoreTraderButton reads after the next load.
void TFormZovaruzIdezid::onTraderToggled(bool down)
{
    WriteSetting(QLatin1String(SettingName::ShowTrade),
                 down ? QStringLiteral("on") : QStringLiteral("off"));
    showSidePanel();
}

// A disabled button keeps whatever state it has.
void TFormZovaruzIdezid::restoreTraderButton()
{
    if (!m_traderButton->isEnabled())
        return;
    // A local setting: absent counts as down, only a stored "off" releases it.
    m_traderButton->setChecked(ReadSetting(QLatin1String(SettingName::ShowTrade)) !=
                               QLatin1String("off"));
    showSidePanel();
}

void TFormZovaruzIdezid::setLoginName(const QString &name)
{
    m_nameEdit->setText(name);
}

// Ignored during a load, because login and reload would run inside ReCreate's event processing.
void TFormZovaruzIdezid::BitBtnLoginClick()
{
    if (m_loading)
        return;
    const QString email = m_emailEdit->text().trimmed();
    // The e-mail is handled only for a logged-in manager who changed it. An empty address is
    // accepted and saved; an invalid one stops the whole click before any login.
    if (m_session->isLoggedIn() && email != m_session->manager().EMail_text) {
        if (!email.isEmpty() && !IsMailAddress(email)) {
            const QString why = QStringLiteral(
                "The e-mail address is not valid: write one address, such as name@example.com");
            m_loginMessage->setText(why);
            emit userMessage(why);
            return;
        }
        // A failed save is reported, but the login below still goes ahead.
        if (!m_session->saveManagerEmail(email))
            emit userMessage(QStringLiteral("The e-mail address could not be saved"));
    }
    const QString name = m_nameEdit->text();
    const QString password = m_passwordEdit->text();
    // The same name with an empty password means the e-mail was the only change, so there is no
    // new login.
    if (m_session->isLoggedIn() && name == m_session->manager().Manager_name && password.isEmpty())
        return;
    // A login with other credentials loads the model again: unsaved edits are saved, discarded
    // or keep the manager where he is first.
    if (m_session->isLoaded() && !settleAllUnsavedEdits())
        return;
    const LoginResult result = m_session->login(name, password, LoginPlace::SettingsPage);
    // The password is cleared after every attempt, whether it succeeded or not.
    m_passwordEdit->clear();
    if (result.status != LoginStatus::LoggedIn) {
        m_loginMessage->setText(result.message);
        emit userMessage(result.message);
        return;
    }
    m_loginMessage->clear();
    // A successful login always loads the model again.
    ReCreate();
}

// Stops at the first listed tab that keeps the manager. Tabs other than Groups, Copier and
// Template never hold him. Copier asks only when it has unsaved edits, while Groups and Template
// decide in mayLeave.
bool TFormZovaruzIdezid::settleUnsavedEdits(std::initializer_list<MainTab> tabs)
{
    for (const MainTab tab : tabs) {
        switch (tab) {
        case MainTab::Groups:
            if (!m_groupsView->mayLeave())
                return false;
            break;
        case MainTab::Copier:
            if (m_copierView->hasUnsavedEdits() && !m_copierView->confirmLeave())
                return false;
            break;
        case MainTab::Template:
            if (!m_templatesView->mayLeave())
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Refuses while a load runs or when nobody is logged in. Returns true only when the model loaded
// and afterLoad ran.
bool TFormZovaruzIdezid::ReCreate()
{
    if (m_loading || !m_session->isLoggedIn())
        return false;
    // A reload frees the model the working copies refer to.
    if (m_session->isLoaded() && !settleAllUnsavedEdits())
        return false;
    // While m_loading is set, rights changes and login clicks are ignored and close requests are
    // deferred.
    m_loading = true;
    m_modelReady = false;
    m_errorPanel->hide();
    m_center->setCurrentWidget(m_loadPanel);
    m_loadCaption->clear();
    m_loadRows->clear();
    m_loadProgress->setValue(0);
    // Called at each load step. Returning false asks the load to stop once a close was requested
    // during it.
    const ConsoleSession::LoadObserver observer =
        [this](const ConsoleSession::LoadProgress &progress) {
            setWindowTitle(progress.caption);
            m_loadCaption->setText(progress.caption);
            m_loadProgress->setRange(0, progress.steps);
            m_loadProgress->setValue(progress.step);
            m_loadRows->setText(progress.rows > 0
                                    ? QStringLiteral("Rows read: %1").arg(progress.rows)
                                    : QString());
            // The window stays painted and "Close" stays reachable; nothing that reads the
            // model runs meanwhile (the refresh cycle waits, the tabs are behind this panel).
            QApplication::processEvents();
            return !m_closeRequested;
        };
    // A model that is already loaded is reloaded; otherwise it is loaded for the first time.
    const bool loaded = m_session->isLoaded() ? m_session->reload(observer)
                                              : m_session->loadModel(observer);
    // Cleared before close() below, which would otherwise only defer the close again.
    m_loading = false;
    m_center->setCurrentIndex(0);
    if (m_closeRequested) {
        close();
        return false;
    }
    // After a failed load the model is not ready, so applyRights sees empty tab conditions.
    if (!loaded) {
        applyRights(false);
        return false;
    }
    m_session->startAfterLogin();
    setWindowTitle(QStringLiteral("Manager server name ") +
                   m_session->startConfig().databaseAddress);
    afterLoad();
    return true;
}

// Order matters: the views get their sources first, then their chosen sources are copied into the
// window's pointers, and the rights and trader button come last.
void TFormZovaruzIdezid::afterLoad()
{
    m_modelReady = true;
    rebuildLamps();
    m_tradesView->reloadSources();
    m_clearingPanel->reloadSources();
    m_accountsView->reloadSources();
    m_exposureView->reloadSources();
    m_copierView->reloadSources();
    m_groupsView->reloadSources();
    m_mt4GroupsView->reloadSources();
    m_templatesView->reloadSources();
    m_ticksView->reloadSources();
    m_lastPriceView->reloadSources();
    m_connectView->reloadSources();
    m_FormCopyerSourceMaster = m_copierView->source();
    m_FormSourceUser = m_accountsView->source();
    setTradesSource(m_tradesView->source());
    setPanelSource(m_clearingPanel->source());
    m_headFigures.rebuild(m_session->ListSource());
    m_logView->reloadForLogin();
    // Runs before restoreTraderButton, which sees the button's enabled state after the rights are
    // applied.
    applyRights(false);
    restoreTraderButton();
    const int saved = ReadSettingInt(QLatin1String(SettingName::SelectActivePage), -1);
    // Reopened as a user choice, so it goes through onCurrentChanged like a click.
    if (const auto tab = SavedTabToReopen(m_rights, saved))
        selectTab(*tab, true);
    // A pending tick query opens the Ticks tab and is reset to -1, so it runs only once.
    if (m_queryTicksDelay >= 0) {
        selectTab(MainTab::Ticks, false);
        m_ticksView->queryWhenReady(m_queryTicksDelay);
        m_queryTicksDelay = -1;
    }
}

// One order dialog host serves the Trades tab, Exposure and the clearing panel.
void TFormZovaruzIdezid::setOrderDialogHost(OrderDialogHost *host)
{
    m_orderDialogs = host;
    m_tradesView->setDialogHost(host);
    m_exposureView->setDialogHost(host);
    m_clearingPanel->setDialogHost(host);
}

void TFormZovaruzIdezid::setAccountDialogHost(AccountDialogHost *host)
{
    m_accountsView->setDialogHost(host);
}

void TFormZovaruzIdezid::setCopierDialogHost(CopierDialogHost *host)
{
    m_copierView->setDialogHost(host);
}

void TFormZovaruzIdezid::setGroupsDialogHost(GroupsDialogHost *host)
{
    m_groupsView->setDialogHost(host);
}

void TFormZovaruzIdezid::setMt4GroupsDialogHost(Mt4GroupsDialogHost *host)
{
    m_mt4GroupsView->setDialogHost(host);
}

void TFormZovaruzIdezid::setTemplatesDialogHost(TemplatesDialogHost *host)
{
    m_templatesView->setDialogHost(host);
}

// The Last Price and Connect views share the host; only Last Price gets the alarm sound.
void TFormZovaruzIdezid::setPricesDialogHost(PricesDialogHost *host, FeedAlarmSound *sound)
{
    m_lastPriceView->setDialogHost(host);
    m_lastPriceView->setSound(sound);
    m_connectView->setDialogHost(host);
}

// Connected once from the constructor, after every view exists.
void TFormZovaruzIdezid::connectTradingViews()
{
    connect(m_copierView, &TCopierView::sourceChosen, this,
            [this](TSource *source) { m_FormCopyerSourceMaster = source; });
    connect(m_accountsView, &TAccountsView::sourceChosen, this,
            [this](TSource *source) { m_FormSourceUser = source; });
    // The Accounts and Exposure tabs carry their row counts in their captions.
    connect(m_accountsView, &TAccountsView::pageTitleChanged, this, [this](const QString &title) {
        m_pages->setTabText(tabIndex(MainTab::Accounts), title);
    });
    connect(m_exposureView, &TExposureView::captionChanged, this, [this](const QString &title) {
        m_pages->setTabText(tabIndex(MainTab::Exposure), title);
    });
    // Returns a slot that writes a caption into the given tab.
    const auto captionOf = [this](MainTab tab) {
        return [this, tab](const QString &caption) {
            m_pages->setTabText(tabIndex(tab), caption);
        };
    };
    connect(m_mt4GroupsView, &TMT4GroupsView::captionChanged, this,
            captionOf(MainTab::MT4));
    connect(m_connectView, &TConnectView::captionChanged, this,
            captionOf(MainTab::Connect));
    connect(m_lastPriceView, &TLastPriceView::captionChanged, this,
            captionOf(MainTab::LastPrice));
    connect(m_groupsView, &TGroupsView::captionChanged, this,
            captionOf(MainTab::Groups));
    connect(m_templatesView, &TTemplatesView::captionChanged, this,
            captionOf(MainTab::Template));
    connect(m_ticksView, &TTicksView::captionChanged, this,
            captionOf(MainTab::Ticks));
    // A template saved shows in the groups' template column; accounts moved between groups or
    // books show on the Accounts tab.
    connect(m_templatesView, &TTemplatesView::templatesChanged, m_groupsView,
            &TGroupsView::templatesChanged);
    // An Accounts tab that is not showing is rebuilt when it is next activated, in
    // PageControlMainChange.
    connect(m_groupsView, &TGroupsView::accountsRegrouped, this, [this] {
        if (activeTab() == MainTab::Accounts)
            m_accountsView->rebuild();
    });
    connect(m_tradesView, &TTradesView::sourceChosen, this,
            &TFormZovaruzIdezid::setTradesSource);
    connect(m_clearingPanel, &TClearingPanel::sourceChosen, this,
            &TFormZovaruzIdezid::setPanelSource);
    // The Trades link switch is enabled only while the clearing panel says it follows the link.
    connect(m_clearingPanel, &TClearingPanel::linkFollowChanged, m_tradesView,
            &TTradesView::setLinkSwitchEnabled);
    // The panel's FIX view (clearing or server) is also how the Trades tab lists the bridge's
    // own FIX source.
    connect(m_clearingPanel->fixClearingButton(), &QToolButton::clicked, m_tradesView,
            [this] { m_tradesView->setFixView(0); });
    connect(m_clearingPanel->fixServerButton(), &QToolButton::clicked, m_tradesView,
            [this] { m_tradesView->setFixView(1); });
    // The link switch: a position chosen selects its clearing copy in the panel, a clearing
    // order chosen selects its client position.
    connect(m_tradesView, &TTradesView::positionChosen, this, [this](TOrderMainNew *order) {
        if (order && order->Order_CL && m_tradesView->linkSwitchOn() &&
            !m_sidePanel->isHidden())
            m_clearingPanel->selectOrder(order->Order_CL);
    });
    // The reverse direction applies only while the Trades tab is active.
    connect(m_clearingPanel, &TClearingPanel::orderChosen, this, [this](TOrderMainNew *order) {
        if (order && order->Order_CL && m_tradesView->linkSwitchOn() &&
            activeTab() == MainTab::Trades)
            m_tradesView->selectPosition(order->Order_CL);
    });
    SourceList &sources = m_session->sources();
    // The head figures drop their pointer to an order or account before the source list deletes
    // it.
    connect(&sources, &SourceList::aboutToRemoveOrder, this,
            [this](TOrderMainNew *order) { m_headFigures.orderRemoved(order); });
    connect(&sources, &SourceList::aboutToRemoveUser, this,
            [this](TUserBridge *user) { m_headFigures.accountRemoved(user); });
}

// The clearing panel is told which source the Trades tab shows.
void TFormZovaruzIdezid::setTradesSource(TSource *source)
{
    m_FormTrademainSrc = source;
    m_clearingPanel->setTradesSource(source);
}

// The Trades and Accounts views are told the panel's source.
void TFormZovaruzIdezid::setPanelSource(TSource *source)
{
    m_FormTradeorder = source;
    m_tradesView->setClearingSource(source);
    m_accountsView->setClearingPanelSource(source);
}

// True when the side panel shows and the source is the panel's own, or one member of the panel's
// aggregator. For example, if the panel shows aggregator A over sources S1 and S2, ticks from S2
// reach the panel. A null or hidden case gives false.
bool TFormZovaruzIdezid::panelFollows(const TSource *source) const
{
    if (!source || !m_FormTradeorder || m_sidePanel->isHidden())
        return false;
    if (source == m_FormTradeorder)
        return true;
    // const_cast only because ListAgregator holds non-const pointers.
    return m_FormTradeorder->IsAggregator() &&
           m_FormTradeorder->ListAgregator.contains(const_cast<TSource *>(source));
}

// Runs before the source is deleted. The bar is laid out again later, in the sourceRemoved
// handler.
void TFormZovaruzIdezid::onSourceAboutToGo(TSource *source)
{
    const auto lamp = std::find_if(m_lamps.begin(), m_lamps.end(),
                                   [source](const auto &entry) { return entry.first == source; });
    if (lamp != m_lamps.end()) {
        delete lamp->second;
        m_lamps.erase(lamp);
    }
    // A view whose source goes chooses the next one of its kind and says so (sourceChosen).
    for (TSource **holder : {&m_FormTradeorder, &m_FormTrademainSrc, &m_FormSourceUser,
                             &m_FormCopyerSourceMaster}) {
        if (*holder == source)
            *holder = nullptr;
    }
}

// Linear search. Aggregators and unknown sources have no lamp, so the result is nullptr.
QLabel *TFormZovaruzIdezid::lampOf(const TSource *source) const
{
    for (const auto &[lampSource, lamp] : m_lamps) {
        if (lampSource == source)
            return lamp;
    }
    return nullptr;
}

// All lamps are recreated. Aggregators get none, so lamp positions follow the non-aggregator
// sources in list order.
void TFormZovaruzIdezid::rebuildLamps()
{
    for (const auto &entry : m_lamps)
        delete entry.second;
    m_lamps.clear();
    for (const auto &source : m_session->ListSource()) {
        if (source->IsAggregator())
            continue;
        auto *lamp = new QLabel(m_statusBar);
        lamp->setObjectName(QStringLiteral("LampSource"));
        lamp->setToolTip(source->NameSource);
        lamp->show();
        m_lamps.emplace_back(source.get(), lamp);
        paintLamp(source.get());
    }
    // Needed because the lamp count may have changed, and the version label moves with it.
    layoutStatusBar();
}

// The style sheet is reset only when it differs, because ticks repaint often. The lampState
// property mirrors the state as an int.
void TFormZovaruzIdezid::paintLamp(TSource *source)
{
    if (QLabel *lamp = lampOf(source)) {
        const QString style = lampStyle(source->lamp);
        if (lamp->styleSheet() != style)
            lamp->setStyleSheet(style);
        lamp->setProperty("lampState", int(source->lamp));
    }
}

// A second error while the indicator shows does nothing. Layout comes first so the panel appears
// in place, and raise puts it above overlapping widgets.
void TFormZovaruzIdezid::showErrorIndicator()
{
    if (!m_errorPanel->isHidden())
        return;
    layoutStatusBar();
    m_errorPanel->show();
    m_errorPanel->raise();
}

// --- the refresh cycle's hooks -------------------------------------------------------------

void TFormZovaruzIdezid::TimerViewTimer()
{
    // Runs one refresh cycle now.
    m_session->refreshCycle().runOnce();
}

// False while the window or the session is loading, even after modelLoaded has arrived.
bool TFormZovaruzIdezid::modelReady() const
{
    return m_modelReady && !m_loading && !m_session->isLoading();
}

const std::vector<std::unique_ptr<TSource>> &TFormZovaruzIdezid::refreshSources() const
{
    return m_session->ListSource();
}

void TFormZovaruzIdezid::flushDebugLines()
{
    m_debugView->flushQueued();
}

void TFormZovaruzIdezid::insertLogLines()
{
    m_logView->InsertLogMainList();
}

void TFormZovaruzIdezid::RefreshInfoSourcePrice(TSource *source, const SourceChanges &changes)
{
    // The head figures follow every source's changed orders and accounts, shown or not.
    m_headFigures.ordersChanged(changes.orders);
    m_headFigures.accountsChanged(changes.accounts);
    // A view that does not show takes no tick; it is rebuilt when it shows again.
    if (source == m_FormTrademainSrc && activeTab() == MainTab::Trades)
        m_tradesView->refreshTick(changes);
    if (panelFollows(source))
        m_clearingPanel->refreshTick(changes);
    // Exposure takes ticks from every source while it is active.
    if (activeTab() == MainTab::Exposure)
        m_exposureView->refreshTick(source, changes);
}

void TFormZovaruzIdezid::RefreshInfoSource(TSource *source)
{
    // Its row of the connections grid; a hidden grid catches up when its tab is shown.
    if (activeTab() == MainTab::Connect)
        m_connectView->refreshSource(source, false);
}

void TFormZovaruzIdezid::RefreshLastPrice(TSource *source, const SourceChanges &changes)
{
    if (activeTab() == MainTab::LastPrice)
        m_lastPriceView->refreshSource(source, changes);
}

void TFormZovaruzIdezid::RefreshUserInfo(TSource *, const SourceChanges &) {}

void TFormZovaruzIdezid::RefreshExposureShort(TSource *) {}

void TFormZovaruzIdezid::refreshOrderTickets(TSource *, const SourceChanges &) {}

void TFormZovaruzIdezid::refreshClearingProfit(TSource *) {}

// Shows the figures of accounts from the panel's source and removes them from the vector; other
// accounts stay in it for the caller.
void TFormZovaruzIdezid::refreshClearingLabels(TSource *source,
                                               std::vector<TUserBridge *> &accounts)
{
    if (m_sidePanel->isHidden() || source != m_FormTradeorder || !source)
        return;
    // Walks backwards. erase(std::next(it).base()) removes the element it points at, and wrapping
    // the returned iterator gives the next element in reverse order. For example, in [a, b, c] at
    // c the erase returns end, which as a reverse iterator is b.
    for (auto it = accounts.rbegin(); it != accounts.rend();) {
        TUserBridge *user = *it;
        if (user->PK_SOURCE != source->PK_SOURCE) {
            ++it;
            continue;
        }
        m_clearingPanel->showAccountFigures(*user);
        it = decltype(it)(accounts.erase(std::next(it).base()));
    }
}

void TFormZovaruzIdezid::refreshAccountsView(TSource *source,
                                             const std::vector<TUserBridge *> &accounts)
{
    // Only an active Accounts tab, and only when there are accounts to show.
    if (activeTab() == MainTab::Accounts && !accounts.empty())
        m_accountsView->refreshAccounts(source, accounts);
}

void TFormZovaruzIdezid::refreshAccountTradesWindow(TSource *, const SourceChanges &) {}

void TFormZovaruzIdezid::refreshAccountTradesPage(TSource *, TOrderMainNew *) {}

// A snapshot of which sources and views are showing.
OrderViewState TFormZovaruzIdezid::orderViewState() const
{
    OrderViewState state;
    state.tradesSource = m_FormTrademainSrc;
    state.sidePanelSource = m_FormTradeorder;
    state.sidePanelShown = !m_sidePanel->isHidden();
    state.activeTab = activeTab();
    return state;
}

void TFormZovaruzIdezid::rebuildOrderViews(unsigned views)
{
    // Connect is rebuilt only when its bit is set and its tab is active.
    if ((views & RebuildConnect) && activeTab() == MainTab::Connect)
        m_connectView->refreshAll();
    // The Trades tab and the side panel follow their changed orders row by row in
    // RefreshInfoSourcePrice (their titles with them); Exposure rebuilds here once it exists.
}

void TFormZovaruzIdezid::refreshSummary()
{
    // A hidden strip costs nothing per tick.
    if (m_summaryStrip->isHidden())
        return;
    qsizetype accounts = 0;
    // Only accounts of sources with an MT4 server are counted.
    for (const auto &source : m_session->ListSource()) {
        if (source->GetServerMT4())
            accounts += qsizetype(source->ListUser().size());
    }
    setTextIfChanged(m_countAccount, QStringLiteral("User server %1").arg(accounts));
    // The manager's flags of the clearing figures are keys of the rights list.
    const QStringList &rights = m_session->rights().permission();
    const auto flag = [&rights](const char *key) {
        // A flag is set only when its value in the rights list is exactly "on".
        return GetParamValue(rights, QLatin1String(key)) == QLatin1String("on");
    };
    const HeadFigureTexts texts =
        m_headFigures.texts(flag("key_user_clearing"), flag("key_user_clearingFIX"));
    setTextIfChanged(m_valueServer, texts.valueServer);
    setTextIfChanged(m_plHead, texts.plHead);
    setTextIfChanged(m_plValue, texts.plValue);
    setTextIfChanged(m_countOrder, texts.countOrder);
    QPalette palette = m_countOrder->palette();
    const QColor colour = texts.countOrderRed ? QColor(Qt::red) : QColor(Qt::black);
    // The palette is replaced only when the colour changes.
    if (palette.color(QPalette::WindowText) != colour) {
        palette.setColor(QPalette::WindowText, colour);
        m_countOrder->setPalette(palette);
    }
}

void TFormZovaruzIdezid::debugLine(const QString &text)
{
    // Debug lines go to the session's log.
    m_session->CreateLog(text);
}

// --- layout, events -------------------------------------------------------------------------

void TFormZovaruzIdezid::SetKoordForm()
{
    namespace N = SettingName;
    // With no screen the area is 0 by 0, so no stored value passes within and the geometry stays
    // as built.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->size() : QSize(0, 0);
    // A stored value counts only if it is positive and smaller than the screen's extent; -1 means
    // it is absent. For example, a width of 3000 on a 1920-pixel screen is ignored, while 900 is
    // used but raised to MinimumWidth if below it.
    const auto within = [](int value, int bound) { return value > 0 && value < bound; };
    const int left = ReadSettingInt(QLatin1String(N::LeftMainManager), -1);
    const int top = ReadSettingInt(QLatin1String(N::TopMainManager), -1);
    const int width = ReadSettingInt(QLatin1String(N::WidthMainManager), -1);
    const int height = ReadSettingInt(QLatin1String(N::HeightMainManager), -1);
    QRect frame = geometry();
    if (within(width, area.width()))
        frame.setWidth(std::max(width, MinimumWidth));
    if (within(height, area.height()))
        frame.setHeight(std::max(height, MinimumHeight));
    resize(frame.size());
    QPoint at = pos();
    if (within(left, area.width()))
        at.setX(left);
    if (within(top, area.height()))
        at.setY(top);
    if (at != pos())
        move(at);
    // On the first start (nothing stored) the console fills the screen, as a dealer's console is
    // used; afterwards the stored size rules, maximized when it was closed so.
    const int maximized = ReadSettingInt(QLatin1String(N::MaximizedMainManager), -1);
    // Maximized when it was closed so, or when nothing at all is stored.
    if (maximized == 1 || (maximized == -1 && width == -1 && height == -1)) {
        // Also as large as the screen's free area, for a desktop that ignores the maximized hint.
        if (screen && !isVisible())
            setGeometry(screen->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The side panel starts wide enough for its venue list, buttons and page titles.
    const int saved = ReadSettingInt(QLatin1String(N::SplitterMain), -1);
    m_sidePanelWidth = saved >= SidePanelNarrowest ? saved : SidePanelDefaultWidth;
    const QList<int> sizes = m_splitter->sizes();
    // Before the window is shown, the splitter sizes may sum to 0. The total then falls back to
    // the stored width or 1100. For example, with no stored width: total 1100, giving sizes {400,
    // 700}.
    const int total = std::max(sizes.value(0) + sizes.value(1), width > 0 ? width : 1100);
    m_splitter->setSizes({m_sidePanelWidth, std::max(0, total - m_sidePanelWidth)});
}

// Writes the geometry read by SetKoordForm and the side panel width.
void TFormZovaruzIdezid::saveLayout() const
{
    namespace N = SettingName;
    // A maximized window keeps the size it comes back to when it is no longer maximized.
    const bool maximized = isMaximized();
    // When not maximized, left and top come from the frame, while width and height come from the
    // widget's own size.
    const QRect frame = maximized ? normalGeometry() : frameGeometry();
    WriteSettingInt(QLatin1String(N::LeftMainManager), frame.left());
    WriteSettingInt(QLatin1String(N::TopMainManager), frame.top());
    WriteSettingInt(QLatin1String(N::HeightMainManager), maximized ? frame.height() : height());
    WriteSettingInt(QLatin1String(N::WidthMainManager), maximized ? frame.width() : width());
    WriteSettingInt(QLatin1String(N::MaximizedMainManager), maximized ? 1 : 0);
    // A hidden panel stores the width it had before hiding, not the 0 the splitter reports for it.
    const int sideWidth = m_sidePanel->isHidden() ? m_sidePanelWidth : m_splitter->sizes().value(0);
    if (sideWidth >= SidePanelNarrowest)
        WriteSettingInt(QLatin1String(N::SplitterMain), sideWidth);
}

// Saves the layout and the debug text only when the close goes through.
void TFormZovaruzIdezid::closeEvent(QCloseEvent *event)
{
    // A close during a load is deferred. The observer returns false, and ReCreate calls close()
    // once the load stops.
    if (m_loading) {
        // The load stops at its next step; ReCreate closes the window then.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // A blocked manager, or a window without a model, is closed with no questions.
    if (!m_closeWithoutQuestions && m_modelReady && !settleAllUnsavedEdits()) {
        event->ignore();
        return;
    }
    saveLayout();
    if (!m_debugView->saveAtShutdown())
        m_session->CreateLog(QStringLiteral("The debug text could not be saved"));
    QMainWindow::closeEvent(event);
}

// The status bar's right-hand widgets depend on its width.
void TFormZovaruzIdezid::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutStatusBar();
}

// Installed on the application, so this sees every widget's events, not only this window's.
bool TFormZovaruzIdezid::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Resize events of the status bar lay it out again.
        if (watched == m_statusBar)
            layoutStatusBar();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        if (watched == m_errorPanel) {
            QFont font = m_errorPanel->font();
            font.setBold(event->type() == QEvent::Enter);
            m_errorPanel->setFont(font);
        }
        break;
    case QEvent::MouseButtonRelease:
        // A click on the error panel opens the Log tab as a user choice, and the click is
        // consumed.
        if (watched == m_errorPanel) {
            selectTab(MainTab::Log, true);
            return true;
        }
        break;
    case QEvent::Wheel: {
        // A combo box or spin box changes by the wheel only while it has the focus; every other
        // widget (grids, texts) scrolls as usual.
        for (auto *widget = qobject_cast<QWidget *>(watched); widget;
             widget = widget->parentWidget()) {
            if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget))
                return !widget->hasFocus();
            // The search for a combo or spin box ancestor stops at the top-level window.
            if (widget->isWindow())
                break;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The return value is not used, so the double click always goes on to its target.
        copyCellOnDoubleClick(watched, event);
        break; // the grid gets the double click as well
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Copies the double-clicked cell's display text. Returns true only when something was copied.
bool TFormZovaruzIdezid::copyCellOnDoubleClick(QObject *watched, QEvent *event) const
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    // The watched object must be the viewport of an item view inside this window; viewports of
    // other windows are ignored.
    if (!view || view->viewport() != viewport || view->window() != this)
        return false;
    const QModelIndex index = view->indexAt(mouse->position().toPoint());
    // Headers are no cells; the first column holds the row's number or key, never copied.
    if (!index.isValid() || index.column() == 0)
        return false;
    // Copies the DisplayRole text, which is the text as shown.
    QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
    return true;
}

void TFormZovaruzIdezid::updateLinkLabel()
{
    // The link's label state gives both the text and its colour.
    const LinkLabelState state = m_session->link()->linkLabel();
    paintLabel(m_linkLabel, linkLabelText(state), linkLabelColor(state));
}

void TFormZovaruzIdezid::updateDatabaseLabel()
{
    // Same for the database connection label.
    const DatabaseLabelState state = m_session->link()->databaseLabel();
    paintLabel(m_databaseLabel, databaseLabelText(state), databaseLabelColor(state));
}
