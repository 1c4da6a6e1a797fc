#pragma once

#include "session/actionresult.h"
#include "session/sessioncommands.h"
#include "views/accounts/accounttradesrows.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class AccountDepositsModel;
class AccountHistoryModel;
class AccountPendingModel;
class AccountPositionsModel;
class ConsoleGridView;
class ConsoleSession;
class LinkSender;
class ProfitChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TOrderMainNew;
class TSource;
class TUserBridge;
struct AccountSetup;
struct ChangeBatch;

// The account window: one account's figures in the header strip, its positions, pending orders,
// history, deposit entries and profit chart, and for an account of the bridge's own FIX front
// end the "Setup user" page.
//
// The window holds the account by its source's key and its own key, never by address, and finds
// it again whenever it reads or acts: an account deleted or a source blocked while the window is
// open closes it with a message (queued: nothing opens inside the removal's announcement). A
// new account is owned by the window until "Save" lists it in its source.
//
// Figures follow the refresh cycle: each round's change feed (never the link's handlers) updates
// the header, the positions' prices and profits and the order pages when an order of the account
// changed. A manager without EditAccount (or without the sight of the account) sees the window
// read-only: no password, no Save, Change or Clr link; the actions check the rights again.
class TFormTradesAcc final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormTradesAcc)

public:
    static constexpr int MinimumWidth = 470;
    static constexpr int MinimumHeight = 370;

    // An account the console lists.
    TFormTradesAcc(ConsoleSession &session, const TUserBridge &user, QWidget *parent = nullptr);
    // A new account of its source (CreateEmpty), not listed; kept only when saved.
    TFormTradesAcc(ConsoleSession &session, std::unique_ptr<TUserBridge> fresh,
                   QWidget *parent = nullptr);
    ~TFormTradesAcc() override;

    // Shows the window modally; true when something was stored meanwhile (the caller fills its
    // page again).
    bool Execute();
    bool changed() const { return m_changed; }

    // Where notices go (tests record them); by default the session's link.
    void setLinkSender(LinkSender *sender);
    // Where the manager's messages go; by default a message box.
    void setTeller(std::function<void(const QString &)> tell);
    // The deposit change dialog ("Change"); by default the real one. Answers the action's result.
    void setDepositChanger(std::function<ActionResult(int pkSource, int pkUser)> changer);

    // The account, found again by its keys; none once it is gone.
    TUserBridge *account() const;
    bool isGone() const { return m_gone; }
    bool isReadOnly() const { return m_readOnly; }
    int pkSource() const { return m_pkSource; }

    // The header strip (RefreshHead), the order pages (SetUserOrder), the deposits page
    // (UpdateUserDeposite) and the profit chart (RefreshReport).
    void RefreshHead();
    void SetUserOrder();
    void UpdateUserDeposite();
    void RefreshReport();
    // One round of the refresh cycle.
    void refreshFromFeed(const ChangeBatch &batch);

    // The history controls: the days field left with `days`, and "All history".
    void setHistoryDays(int days);
    void setAllHistory(bool all);
    // The chart period: a list entry, or the two dates.
    void setChartPeriod(int entry);
    void setChartDates(const QDate &from, const QDate &to);

    // "Save", "Change" and "Clr link".
    ActionResult saveClicked();
    ActionResult changeClicked();
    ActionResult clearLinkClicked();
    // Choosing a control entry (its row in the list): a free entry or the account's own link is
    // taken, another is refused with a message and the previous choice comes back.
    bool chooseControlEntry(int row);
    // The page as it would be stored now.
    AccountSetup setupValues() const;

    QTabWidget *pages() const { return m_pages; }
    QWidget *pageWidget(AccountPage page) const { return m_pageWidgets[std::size_t(page)]; }
    void showPage(AccountPage page);
    QString pageCaption(AccountPage page) const;
    QLabel *headLabel(int index) const { return m_head[std::size_t(index)]; }
    AccountPositionsModel *positionsModel() const { return m_positions; }
    AccountPendingModel *pendingModel() const { return m_pending; }
    AccountHistoryModel *historyModel() const { return m_history; }
    AccountDepositsModel *depositsModel() const { return m_deposits; }
    ConsoleGridView *positionsGrid() const { return m_positionsGrid; }
    ProfitChartView *chartView() const { return m_chart; }
    QLineEdit *loginEdit() const { return m_login; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *senderEdit() const { return m_sender; }
    QLineEdit *targetEdit() const { return m_target; }
    QListWidget *managerList() const { return m_managers; }
    QLineEdit *commissionEdit() const { return m_commission; }
    QComboBox *leverageBox() const { return m_leverage; }
    QComboBox *currencyBox() const { return m_currency; }
    QComboBox *serverBox() const { return m_servers; }
    QComboBox *groupBox() const { return m_groups; }
    QListWidget *controlList() const { return m_controls; }
    QLabel *controlLabel() const { return m_controlLabel; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *changeButton() const { return m_change; }
    QPushButton *clearLinkButton() const { return m_clearLink; }
    QSpinBox *historyDaysBox() const { return m_days; }
    QCheckBox *allHistoryBox() const { return m_allHistory; }

signals:
    // The account or its source went while the window was open (before the message).
    void accountGone();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    TFormTradesAcc(ConsoleSession &session, int pkSource, int pkUser,
                   std::unique_ptr<TUserBridge> &&fresh, QWidget *parent);
    TSource *source() const;
    void build();
    QWidget *buildSetupPage();
    void fillSetupPage(const TUserBridge &user);
    void fillControlServers(const TUserBridge &user);
    void serverChosen(int index);
    void groupChosen(int index);
    void updateSaveState();
    void pageChanged(int index);
    void historyChanged();
    void fillHistory();
    void goneNow(const QString &why);
    void tell(const QString &message);
    void rememberGeometry() const;
    AccountPage pageOf(int index) const;

    ConsoleSession &m_session;
    SessionCommands m_commands;
    int m_pkSource = -1;
    int m_pkUser = -1;
    std::unique_ptr<TUserBridge> m_fresh; // a new account until it is listed
    QStringList m_loadedParams;           // the account's list as the page read it
    bool m_setupShown = false;
    bool m_readOnly = false;
    bool m_gone = false;
    bool m_changed = false;
    bool m_internalControl = false;
    bool m_mt4Control = false;
    int m_controlRowAccepted = -1;
    std::function<void(const QString &)> m_tell;
    std::function<ActionResult(int, int)> m_changeDeposit;

    std::array<QLabel *, 9> m_head{};
    QTabWidget *m_pages = nullptr;
    std::array<QWidget *, std::size_t(AccountPage::Count)> m_pageWidgets{};
    AccountPositionsModel *m_positions = nullptr;
    AccountPendingModel *m_pending = nullptr;
    AccountHistoryModel *m_history = nullptr;
    AccountDepositsModel *m_deposits = nullptr;
    ConsoleGridView *m_positionsGrid = nullptr;
    ConsoleGridView *m_pendingGrid = nullptr;
    ConsoleGridView *m_historyGrid = nullptr;
    ConsoleGridView *m_depositsGrid = nullptr;
    ProfitChartView *m_chart = nullptr;

    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_showPassword = nullptr;
    QLineEdit *m_sender = nullptr;
    QLineEdit *m_target = nullptr;
    QLabel *m_managersLabel = nullptr;
    QListWidget *m_managers = nullptr;
    QGroupBox *m_internalBox = nullptr;
    QLineEdit *m_depositField = nullptr;
    QLineEdit *m_commission = nullptr;
    QComboBox *m_leverage = nullptr;
    QComboBox *m_currency = nullptr;
    QPushButton *m_change = nullptr;
    QGroupBox *m_controlBox = nullptr;
    QComboBox *m_servers = nullptr;
    QComboBox *m_groups = nullptr;
    QListWidget *m_controls = nullptr;
    QLabel *m_controlLabel = nullptr;
    QPushButton *m_clearLink = nullptr;
    QPushButton *m_save = nullptr;

    QWidget *m_historyControls = nullptr;
    QSpinBox *m_days = nullptr;
    QCheckBox *m_allHistory = nullptr;
    QWidget *m_periodControls = nullptr;
    QComboBox *m_period = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
};
