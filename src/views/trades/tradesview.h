#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "session/actionresult.h"
#include "session/sessioncommands.h"

class BridgeCommands;
class ConsoleGridView;
class ConsoleSession;
class LinkSender;
class OrderDialogHost;
class PendingOrdersModel;
class FixNettedPositions;
class PositionsModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TOrderMainNew;
class TSource;
class TSymbolSource;
class TPanelFilter;
class TUserBridge;
class TradeGridModel;
struct HeldOrder;
class ViewFilter;
struct SourceChanges; // views/window/refreshdriver.h

// The "Trades" tab: positions and pending orders of one trading-server source.
class TTradesView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTradesView)

public:
    TTradesView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    ~TTradesView() override;

    void setDialogHost(OrderDialogHost *host); // questions, the new-order ticket
    // The combo's entries follow the session's sources (sourceAdded / aboutToRemoveSource);
    // restores "TrademainSrc" after a load: call after every (re)load of the model.
    void reloadSources();
    TSource *source() const;         // FormTrademainSrc
    void setSource(TSource *source); // as a user's choice: rebuild, store the name
    // FormTradeorder, told by the window whenever the panel's source changes ("New order" trades
    // it; the panel's source is also what the clearing side shows for the link switch).
    void setClearingSource(TSource *source);
    void rebuild(); // full rebuild of the shown page + titles
    // The trades filter panel (the view's `filter`) goes beside the page tabs; it lists
    // the shown source's groups and accounts, and a change of its filter rebuilds the tab.
    void setFilterPanel(TPanelFilter *panel);
    // One refresh tick for the shown source: its changed orders (rows added, removed,
    // rewritten; titles and header totals from the changed rows only), then prices of the
    // symbols that ticked for the rows in view. Cost must not grow with the book size.
    void refreshTick(const SourceChanges &changes);
    // Link switch: select the row of `order` (the partner of a clearing row) on the Position
    // page, as if clicked but without echoing back; false when it has no row.
    bool selectPosition(const TOrderMainNew *order);
    bool linkSwitchOn() const;               // the switch is down (link on)
    void setLinkSwitchEnabled(bool enabled); // the panel says whether it can follow
    // The order of the selected position row (for a netted row, the order it was made of).
    TOrderMainNew *selectedPosition() const;
    // "FIX clearing" (0) or "FIX server" (1) view of the clearing panel (TypeFIXView): with the
    // bridge's own FIX source shown, the clearing view lists its positions netted per account
    // for display. The window calls it when the panel's view changes; it starts from the stored
    // setting.
    void setFixView(int type);
    bool showsNettedPositions() const { return m_netted != nullptr; }

    // --- beyond the window's use: the parts, for tests and the screenshot
    // Where the commands go; by default the session's bridge link. Not owned.
    void setCommandSender(LinkSender *sender);
    // Whether the main link is up (status 1), asked before a menu is offered; by default the
    // session's link.
    void setLinkUpQuery(std::function<bool()> linkUp) { m_linkUp = std::move(linkUp); }
    TOrderMainNew *selectedPending() const;
    PositionsModel *positionsModel() const { return m_positions; }
    PendingOrdersModel *pendingModel() const { return m_pending; }
    ConsoleGridView *positionsGrid() const { return m_positionsGrid; }
    ConsoleGridView *pendingGrid() const { return m_pendingGrid; }
    QTabWidget *pages() const { return m_pages; }
    QComboBox *sourceCombo() const { return m_sourceCombo; }
    QCheckBox *aCopyBox() const { return m_aCopy; }
    QCheckBox *bCopyBox() const { return m_bCopy; }
    QToolButton *linkSwitch() const { return m_linkSwitch; }
    QLineEdit *searchEdit() const { return m_search; }
    QPushButton *newOrderButton() const { return m_newOrder; }
    QPushButton *checkAllButton() const { return m_checkAll; }
    QProgressBar *checkAllProgress() const { return m_checkProgress; }
    QPushButton *checkAllCancelButton() const { return m_checkCancel; }
    QPushButton *sendToClearingButton() const { return m_sendToClearing; }

    // The context menus for the current selection; none when the grid offers no menu now.
    std::unique_ptr<QMenu> positionsMenu();
    std::unique_ptr<QMenu> pendingMenu();
    // Enter in the search box: the first row of that order number on the page showing.
    void searchOrder();
    // "New order", "Check all orders" and its cancel, "Send to clearing at Market".
    void newOrder();
    void checkAllOrders();
    void cancelCheckAll();
    bool checkAllRunning() const;
    void sendSelectedToClearing();

signals:
    // The user selected a position (the window asks the panel to select its partner).
    void positionChosen(TOrderMainNew *order);
    // The shown source changed (the window keeps FormTrademainSrc).
    void sourceChosen(TSource *source);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The row of an order on the positions page (the row of its copy when netted); -1 for none.
    int positionRowOf(const TOrderMainNew *order) const;
    // The account's netted copies made again (without `leaving`), their rows replaced.
    void renetAccount(const TUserBridge *account, const TOrderMainNew *leaving);
    QWidget *createTopBar();
    ConsoleGridView *createGrid(const QString &name, TradeGridModel *model, const char *sortIndex,
                                const char *sortDirect);
    void applyRules();
    void updateTitles();
    void updateButtons();
    void refreshVisiblePrices(const std::vector<TSymbolSource *> *symbols);
    void onSourceActivated(int index);
    void onSourceAdded(TSource *source);
    void onSourceAboutToGo(TSource *source);
    void onOrderAboutToGo(TOrderMainNew *order);
    void onUserAboutToGo(TUserBridge *user);
    void onModelUnloaded();
    void onPositionRowChanged();
    void onPendingRowChanged();
    void onBoxesToggled();
    void sendNextCheck();
    void finishCheckAll();
    bool linkUp() const;
    bool editRight() const;
    BridgeCommands *commands() const;
    // Tells the manager what went wrong with a command; nothing for a command that went out.
    void report(ActionResult result);
    // The positions menu's and the pending menu's commands on the selected order.
    // Those run from a menu or after a question find the order again by its keys: gone, the
    // manager is told ("Order N is no longer open") and nothing is sent.
    TOrderMainNew *findHeld(const HeldOrder &held);
    void closePosition(const HeldOrder &held);
    void checkPosition(const HeldOrder &held);
    void sendHeldToClearing(const HeldOrder &held);
    void setBCopyer(const HeldOrder &held);
    void deleteHeldFromList(const HeldOrder &held, bool pending);
    void deletePending(const HeldOrder &held);
    void deleteFromList(TOrderMainNew *order);
    void deletePendingFromList(TOrderMainNew *order);
    bool deleteFromListAllowed(const TOrderMainNew *order) const;
    void sendOrderCopy(const TOrderMainNew &order, int operation, int moveCode);

    ConsoleSession &m_session;
    const ViewFilter &m_filter;
    OrderDialogHost *m_host = nullptr;
    TSource *m_source = nullptr;
    TSource *m_clearingSource = nullptr;
    SessionCommands m_commands{m_session};
    std::function<bool()> m_linkUp;

    PositionsModel *m_positions = nullptr;
    // The netted copies the positions grid shows in the FIX clearing view of a QOR_FIX source.
    std::unique_ptr<FixNettedPositions> m_netted;
    int m_fixView = 0;
    PendingOrdersModel *m_pending = nullptr;
    ConsoleGridView *m_positionsGrid = nullptr;
    ConsoleGridView *m_pendingGrid = nullptr;
    QTabWidget *m_pages = nullptr;
    QComboBox *m_sourceCombo = nullptr;
    QCheckBox *m_aCopy = nullptr;
    QCheckBox *m_bCopy = nullptr;
    QToolButton *m_linkSwitch = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_newOrder = nullptr;
    QPushButton *m_checkAll = nullptr;
    QProgressBar *m_checkProgress = nullptr;
    QPushButton *m_checkCancel = nullptr;
    QPushButton *m_sendToClearing = nullptr;

    // "Check all orders": the positions' (source key, ticket) when it started, one a second.
    QTimer *m_checkTimer = nullptr;
    std::vector<std::pair<int, int>> m_checkQueue;
    std::size_t m_checkNext = 0;

    bool m_selectingFromLink = false;
    bool m_rowsMoving = false;
};
