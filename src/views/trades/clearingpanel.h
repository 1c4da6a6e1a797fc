#pragma once

#include "session/viewfilter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ClearingExposureModel;
class ClearingHistoryModel;
class ClearingOrdersModel;
class ConsoleGridView;
class ConsoleSession;
class FixOrdersModel;
class FixSummaryModel;
class LinkSender;
class BridgeCommands;
class OrderDialogHost;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TOrderMainNew;
class TSource;
class TUserBridge;
class TPanelFilter;
class QHBoxLayout;
struct SourceChanges;
struct ViewingManager;
enum class ActionResult;

// The side panel: one clearing source (or the aggregator): its header (source combo, balance,
// equity, margin), its pages (Orders, Exposure, FIX, FIX orders, history) and their menus.
class TClearingPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TClearingPanel)

public:
    // The pages in their tab order; SelectActivePageClearing stores the index.
    enum class Page
    {
        Orders,
        Exposure,
        Fix,
        FixOrders,
        History,
        Count
    };

    TClearingPanel(ConsoleSession &session, const ViewFilter &clearingFilter,
                   const ViewFilter &fixOrdersFilter, QWidget *parent = nullptr);
    ~TClearingPanel() override;

    void setDialogHost(OrderDialogHost *host); // questions, the existing-order dialog
    void reloadSources();                      // as TTradesView::reloadSources ("SetupTradeOrder")
    TSource *source() const { return m_source; } // FormTradeorder
    void setSource(TSource *source);             // as a user's choice
    void setTradesSource(TSource *source);       // FormTrademainSrc (closing from outside)
    void rebuild();
    // The clearing filter panel (of the Orders page) and the FIX orders filter panel go below the
    // source list, each shown with its pages; they list the panel source's groups and accounts,
    // and a change of either rebuilds the panel.
    void setFilterPanels(TPanelFilter *clearing, TPanelFilter *fixOrders);
    void refreshTick(const SourceChanges &changes); // as TTradesView::refreshTick
    // Balance, equity and margin of an account of the panel's source (the refresh cycle's
    // accounts queued for this source).
    void showAccountFigures(const TUserBridge &account);
    // Link switch: select the clearing row (Orders or FIX orders page) of `order`; false when none.
    bool selectOrder(const TOrderMainNew *order);
    bool canFollowLink() const; // "Orders" or "FIX orders" is the shown page

    // Where commands go; by default the session's main link. Tests put a recorder here.
    void setCommandSender(LinkSender *sender);

    // --- the manager's actions (buttons, menus, keys), callable as the widgets call them
    void newOrder();                      // "New order": the ticket, then code 3 on the source
    void editOrder();                     // "Edit order" / double click: the existing-order dialog
    void closeClearingOrder();            // Orders menu "Close order": move code 25
    void deleteFixOrderFromList();        // FIX orders menu "D-Delete from list": code 23
    void closeFixOrder();                 // FIX orders menu "Close order": move code 14
    void PopupDeleteOrderClearingClick(); // the selected clearing order closed on the Trades source
    // The context menus as they would open now; none when they are not offered.
    std::unique_ptr<QMenu> ordersMenu();
    std::unique_ptr<QMenu> fixOrdersMenu();
    // Enter in EditSearchClearing.
    void searchClearing();
    // The history days box was left: a changed value loads more history for everybody.
    void historyDaysEdited();

    // --- what tests and the window read
    TOrderMainNew *OrderForDelete() const { return m_orderForDelete; }
    QTabWidget *pages() const { return m_pages; }
    QComboBox *sourceCombo() const { return m_combo; }
    ConsoleGridView *gridOf(Page page) const;
    ClearingOrdersModel *ordersModel() const { return m_orders; }
    ClearingExposureModel *exposureModel() const { return m_exposure; }
    FixSummaryModel *fixSummaryModel() const { return m_fixSummary; }
    FixOrdersModel *fixOrdersModel() const { return m_fixOrders; }
    ClearingHistoryModel *historyModel() const { return m_history; }
    QPushButton *newOrderButton() const { return m_newOrder; }
    QPushButton *editOrderButton() const { return m_editOrder; }
    QLineEdit *searchEdit() const { return m_search; }
    QSpinBox *historyDaysBox() const { return m_historyDays; }
    QToolButton *fixClearingButton() const { return m_fixClearing; }
    QToolButton *fixServerButton() const { return m_fixServer; }
    QLabel *balanceLabel() const { return m_balance; }
    QLabel *equityLabel() const { return m_equity; }
    QLabel *marginLabel() const { return m_margin; }
    QWidget *figuresStrip() const { return m_figures; }
    bool pageShown(Page page) const;
    void showPage(Page page);

signals:
    void orderChosen(TOrderMainNew *order); // the user selected a clearing order
    void sourceChosen(TSource *source);
    void linkFollowChanged(bool canFollow); // pages changed

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    ConsoleGridView *addGrid(Page page, const QString &name, const QString &title);
    void restoreSort(Page page, const QString &settingBase);
    bool fixKind() const;
    QList<TSource *> venues() const;
    ViewingManager viewer() const;
    BridgeCommands *commands() const;
    OrderDialogHost *host() const { return m_host; }
    void tell(const QString &message) const;
    // Tells the manager what a command achieved when it was refused or not sent.
    bool report(ActionResult result, const QString &what) const;
    bool menusOffered() const;
    void applyPagesForKind();
    void refreshHistory();
    void updateTitles();
    void updateButtons();
    void refreshVisibleRows(Page page);
    void rowChosen(Page page, int row);
    const TOrderMainNew *fixRowOrder(int row) const;
    void setFixView(int type);
    void chooseFromCombo(int index);
    void dropOrder(TOrderMainNew *order);
    void dropUser(TUserBridge *user);
    void dropSource(TSource *source);
    void pageChanged(int index);

    ConsoleSession &m_session;
    const ViewFilter &m_clearingFilter;
    const ViewFilter &m_fixOrdersFilter;
    // The FIX summary lists every open order the manager sees; no filter applies to it.
    ViewFilter m_noFilter;
    QHBoxLayout *m_filterRow = nullptr;
    TPanelFilter *m_clearingPanel = nullptr;
    TPanelFilter *m_fixOrdersPanel = nullptr;
    OrderDialogHost *m_host = nullptr;
    std::unique_ptr<LinkSender> m_linkSender;
    LinkSender *m_sender = nullptr;
    std::unique_ptr<BridgeCommands> m_commands;

    TSource *m_source = nullptr;       // FormTradeorder
    TSource *m_tradesSource = nullptr; // FormTrademainSrc
    TOrderMainNew *m_orderForDelete = nullptr;
    int m_fixView = 0; // TypeFIXView: 0 FIX clearing view, 1 FIX server view
    int m_historyDaysValue = 3;
    bool m_echoing = false;  // a selection made for the link switch: no orderChosen
    bool m_building = false; // the page or the combo changes under the program's hand

    QComboBox *m_combo = nullptr;
    QWidget *m_figures = nullptr;
    QLabel *m_balance = nullptr;
    QLabel *m_equity = nullptr;
    QLabel *m_margin = nullptr;
    QPushButton *m_newOrder = nullptr;
    QPushButton *m_editOrder = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_fixClearing = nullptr;
    QToolButton *m_fixServer = nullptr;
    QSpinBox *m_historyDays = nullptr;
    QTabWidget *m_pages = nullptr;
    ConsoleGridView *m_grids[int(Page::Count)] = {};

    ClearingOrdersModel *m_orders = nullptr;
    ClearingExposureModel *m_exposure = nullptr;
    FixSummaryModel *m_fixSummary = nullptr;
    FixOrdersModel *m_fixOrders = nullptr;
    ClearingHistoryModel *m_history = nullptr;
};
