#pragma once

#include "session/filtervalue.h"
#include "session/viewfilter.h"
#include "views/trades/headfigures.h"
#include "views/window/refreshdriver.h"
#include "views/window/tabrules.h"

#include <QMainWindow>

#include <functional>
#include <initializer_list>
#include <vector>

class ConsoleSession;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QResizeEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QToolButton;
class OrderDialogHost;
class AccountDialogHost;
class TAccountsView;
class TConnectView;
class TGroupsView;
class TLastPriceView;
class TMT4GroupsView;
class TTemplatesView;
class TTicksView;
class CopierDialogHost;
class GroupsDialogHost;
class Mt4GroupsDialogHost;
class TemplatesDialogHost;
class PricesDialogHost;
class FeedAlarmSound;
class TClearingPanel;
class TCopierView;
class TExposureView;
class TDebugView;
class TTradesView;
class TPanelFilter;
class TLogView;
class TSource;

// The console's main window: the summary strip, the side panel ("Exposure") with its splitter,
// the fourteen tabs, the status bar (the "Trader" toggle, the database and link labels, one lamp
// per source, the version, the error indicator, "Close"), and the refresh cycle that carries the
// change feed into the visible views.
class TFormZovaruzIdezid final : public QMainWindow, private RefreshHooks
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormZovaruzIdezid)

public:
    static constexpr int MinimumWidth = 680;
    static constexpr int MinimumHeight = 660;
    static constexpr int FirstLampX = 350; // pixels from the status bar's left edge
    static constexpr int LampStep = 20;

    explicit TFormZovaruzIdezid(ConsoleSession *session, QWidget *parent = nullptr);
    ~TFormZovaruzIdezid() override;

    QLabel *LabelStatusConnectSocket() const { return m_linkLabel; }
    QLabel *LabelStatusConnectServer() const { return m_databaseLabel; }
    QTabWidget *pages() const { return m_pages; }
    int tabIndex(MainTab tab) const { return int(tab); }
    MainTab activeTab() const;
    QLabel *errorIndicator() const { return m_errorPanel; }
    QToolButton *traderButton() const { return m_traderButton; }
    QWidget *sidePanel() const { return m_sidePanel; }
    TTradesView *tradesView() const { return m_tradesView; }
    TClearingPanel *clearingPanel() const { return m_clearingPanel; }
    TAccountsView *accountsView() const { return m_accountsView; }
    TExposureView *exposureView() const { return m_exposureView; }
    TCopierView *copierView() const { return m_copierView; }
    // The filter panel of a member placed on a view (none for the members not placed yet).
    TPanelFilter *filterPanel(FilterMember member) const { return m_filterPanels[int(member)]; }
    QWidget *summaryStrip() const { return m_summaryStrip; }
    QLabel *versionLabel() const { return m_versionLabel; }
    // The status lamp of a source; none for an aggregator or a source not listed.
    QLabel *lampOf(const TSource *source) const;
    int lampCount() const { return int(m_lamps.size()); }
    // The load panel: the step's caption, its progress and the rows read.
    QLabel *loadCaption() const { return m_loadCaption; }
    QProgressBar *loadProgress() const { return m_loadProgress; }
    QLabel *loadRows() const { return m_loadRows; }
    bool isLoading() const { return m_loading; }
    const RefreshDriver &refreshDriver() const { return m_driver; }

    // One tick of the refresh cycle now (the session's cycle calls it every 200 ms).
    void TimerViewTimer();

    // Re-evaluates every binding and the tabs' visibility, then selects the tab the priority
    // gives (start-up, login). A change of rights keeps the active tab unless it became hidden.
    void InitTableVisible();
    // Refreshes the active tab's view; with a sender (a user's or start-up's choice) the tab's
    // index is saved as "SelectActivePage".
    void PageControlMainChange(bool withSender);
    // "Show"/"Edit" of a tab's binding by right name; false when there is none.
    bool GetParamView(const QString &name) const;
    bool GetParamEdit(const QString &name) const;
    // Restores position and size from the local settings, each only within the screen.
    void SetKoordForm();

    // Fills the settings page's name field (start-up with remembered or given credentials).
    void setLoginName(const QString &name);
    // The settings page's login button. A login with other credentials reloads the model.
    void BitBtnLoginClick();
    // Loads the model after a successful login showing each step with a progress bar, then
    // starts the alerts and the link and sets the tabs up. False when the load did not end (it
    // was stopped by "Close", or nobody is logged in).
    bool ReCreate();
    TGroupsView *groupsView() const { return m_groupsView; }
    TMT4GroupsView *mt4GroupsView() const { return m_mt4GroupsView; }
    TTemplatesView *templatesView() const { return m_templatesView; }
    TTicksView *ticksView() const { return m_ticksView; }
    TLastPriceView *lastPriceView() const { return m_lastPriceView; }
    TConnectView *connectView() const { return m_connectView; }
    // After the next load, show the Ticks tab and ask it for the stored time selection
    // `delayMs` later, once the links are up (`--ticks-query`: a screenshot with a drawn chart).
    void queryTicksAfterLoad(int delayMs) { m_queryTicksDelay = delayMs; }
    QLineEdit *loginNameEdit() const { return m_nameEdit; }
    QLineEdit *loginPasswordEdit() const { return m_passwordEdit; }
    QLabel *loginMessage() const { return m_loginMessage; }

    // Asked when the manager leaves "Copier" with unsaved rule edits: true ("Yes") keeps the
    // manager on the tab. The copier view installs its own question.
    void setLeaveCopierQuestion(std::function<bool()> question) { m_askLeaveCopier = question; }
    void setKeySaveRules(int value) { m_keySaveRules = value; }
    // The order dialogs and questions of the trading views (the application installs one that
    // opens the dialogs). Not owned; must outlive the window.
    void setOrderDialogHost(OrderDialogHost *host);
    // The dialogs of the Accounts tab (likewise installed by the application).
    void setAccountDialogHost(AccountDialogHost *host);
    // The dialogs of the Copier tab (likewise installed by the application).
    void setCopierDialogHost(CopierDialogHost *host);
    // The dialogs and questions of the Groups, MT4 and Template tabs (likewise).
    void setGroupsDialogHost(GroupsDialogHost *host);
    void setMt4GroupsDialogHost(Mt4GroupsDialogHost *host);
    void setTemplatesDialogHost(TemplatesDialogHost *host);
    // The dialogs of the Last price and Connect tabs, and where feed-delay alarm sounds go.
    void setPricesDialogHost(PricesDialogHost *host, FeedAlarmSound *sound);

signals:
    // A message for the user (login refused, write failed, manager blocked); main() shows it.
    void userMessage(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // RefreshHooks
    bool modelReady() const override;
    const std::vector<std::unique_ptr<TSource>> &refreshSources() const override;
    void flushDebugLines() override;
    void insertLogLines() override;
    void RefreshInfoSourcePrice(TSource *source, const SourceChanges &changes) override;
    void RefreshInfoSource(TSource *source) override;
    void RefreshLastPrice(TSource *source, const SourceChanges &changes) override;
    void RefreshUserInfo(TSource *source, const SourceChanges &changes) override;
    void RefreshExposureShort(TSource *source) override;
    void refreshOrderTickets(TSource *source, const SourceChanges &changes) override;
    void refreshClearingProfit(TSource *source) override;
    void refreshClearingLabels(TSource *source, std::vector<TUserBridge *> &accounts) override;
    void refreshAccountsView(TSource *source, const std::vector<TUserBridge *> &accounts) override;
    void refreshAccountTradesWindow(TSource *source, const SourceChanges &changes) override;
    void refreshAccountTradesPage(TSource *source, TOrderMainNew *order) override;
    OrderViewState orderViewState() const override;
    void rebuildOrderViews(unsigned views) override;
    void refreshSummary() override;
    void debugLine(const QString &text) override;

    QWidget *createSummaryStrip();
    QWidget *createSidePanel();
    QWidget *createLoadPanel();
    QWidget *createStatusBar();
    QWidget *createSettingsPage();
    void applyRights(bool keepActive);
    TabConditions tabConditions() const;
    void selectTab(MainTab tab, bool withSender);
    void onCurrentChanged(int index);
    // The one gate for unsaved edits of the Groups, Copier and Template tabs, asked on leaving the
    // tab, closing the window, a new login and a reload: each of `tabs` holding edits asks Save /
    // Discard / Cancel. False as soon as the manager stays (Cancel, or a save that failed).
    bool settleUnsavedEdits(std::initializer_list<MainTab> tabs);
    bool settleAllUnsavedEdits()
    {
        return settleUnsavedEdits({MainTab::Groups, MainTab::Copier, MainTab::Template});
    }
    void showSidePanel();
    void onTraderToggled(bool down);
    void restoreTraderButton();
    void afterLoad();
    void rebuildLamps();
    void paintLamp(TSource *source);
    void layoutStatusBar();
    void showErrorIndicator();
    void applySidePanelWidth();
    void onSourceAboutToGo(TSource *source);
    void connectTradingViews();
    void setTradesSource(TSource *source);
    void setPanelSource(TSource *source);
    bool panelFollows(const TSource *source) const;
    void saveLayout() const;
    void updateLinkLabel();
    void updateDatabaseLabel();
    bool copyCellOnDoubleClick(QObject *watched, QEvent *event) const;

    ConsoleSession *m_session;
    RefreshDriver m_driver;
    TabLayout m_rights;
    QStackedWidget *m_center = nullptr;
    QWidget *m_summaryStrip = nullptr;
    QLabel *m_countAccount = nullptr;
    QLabel *m_countOrder = nullptr;
    QSplitter *m_splitter = nullptr;
    // The side panel's width to show it at (remembered; 0 until known: the default).
    int m_sidePanelWidth = 0;
    QWidget *m_sidePanel = nullptr;
    TClearingPanel *m_clearingPanel = nullptr;
    TTradesView *m_tradesView = nullptr;
    TAccountsView *m_accountsView = nullptr;
    TExposureView *m_exposureView = nullptr;
    TCopierView *m_copierView = nullptr;
    QLabel *m_valueServer = nullptr;
    QLabel *m_plHead = nullptr;
    QLabel *m_plValue = nullptr;
    // The Exposure tab has no filter panel: it counts every order in sight.
    ViewFilter m_noFilter;
    TPanelFilter *m_filterPanels[FilterMemberCount] = {};
    HeadFigures m_headFigures;
    QTabWidget *m_pages = nullptr;
    TLogView *m_logView = nullptr;
    TDebugView *m_debugView = nullptr;
    TGroupsView *m_groupsView = nullptr;
    TMT4GroupsView *m_mt4GroupsView = nullptr;
    TTemplatesView *m_templatesView = nullptr;
    TTicksView *m_ticksView = nullptr;
    TLastPriceView *m_lastPriceView = nullptr;
    TConnectView *m_connectView = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QLabel *m_loginMessage = nullptr;
    QCheckBox *m_sendMailBox = nullptr;
    QWidget *m_loadPanel = nullptr;
    QLabel *m_loadCaption = nullptr;
    QProgressBar *m_loadProgress = nullptr;
    QLabel *m_loadRows = nullptr;
    QFrame *m_statusBar = nullptr;
    QToolButton *m_traderButton = nullptr;
    QLabel *m_statusCaption = nullptr;
    QLabel *m_linkLabel = nullptr;
    QLabel *m_databaseLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_errorPanel = nullptr;
    QPushButton *m_closeButton = nullptr;
    std::vector<std::pair<TSource *, QLabel *>> m_lamps;

    // The sources the views show (FormTradeorder, FormTrademainSrc, FormSourceUser,
    // FormCopyerSourceMaster); each lets go when its source is announced to go.
    TSource *m_FormTradeorder = nullptr;
    TSource *m_FormTrademainSrc = nullptr;
    TSource *m_FormSourceUser = nullptr;
    TSource *m_FormCopyerSourceMaster = nullptr;

    MainTab m_activeTab = MainTab::Admin;
    int m_keySaveRules = 0;
    std::function<bool()> m_askLeaveCopier;
    OrderDialogHost *m_orderDialogs = nullptr;
    bool m_programmaticChange = false;
    bool m_revertingTab = false;
    bool m_loading = false;
    bool m_closeRequested = false;
    bool m_closeWithoutQuestions = false; // the manager was blocked: close without asking
    bool m_modelReady = false;
    int m_queryTicksDelay = -1;
};
