#pragma once

#include "session/actionresult.h"
#include "session/sessioncommands.h"

#include <QWidget>

#include <memory>
#include <vector>

class AccountDialogHost;
class AccountsModel;
class BridgeCommands;
class ConsoleGridView;
class ConsoleSession;
class LinkSender;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TSource;
class TUserBridge;
class ViewFilter;
class TPanelFilter;
class QHBoxLayout;
struct AccountMenuItems;

// The "Accounts" tab: the accounts of one MT4 server or QOR_FIX source with their figures, the
// search, "New account", "Special settings" and the account menu. Rows follow the session by
// themselves: an account added or changed (ConsoleSession::accountRowChanged) is applied at
// once, an account about to be removed (SourceList::aboutToRemoveUser) loses its row first; the
// window hands over the refresh cycle's changed figures (refreshAccounts). Every action goes
// through a checked session action; questions and messages through the dialog host.
class TAccountsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAccountsView)

public:
    // What the account menu does.
    enum class AccountAction
    {
        SwitchBook,
        ColorGlobal,
        ColorLocal,
        DealingGroup, // `argument`: the group's key, -1 for none
        ClearingCopy, // `argument`: the clearing source's key, -1 for "Do not copy"
        EditCopy,
        Trades,
        EditUser,
        DeleteUser,
        UnblockStopOut,
    };

    TAccountsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    ~TAccountsView() override;

    void setDialogHost(AccountDialogHost *host);
    // Where the view's notices go (tests record them); by default the session's link.
    void setLinkSender(LinkSender *sender);
    // The source the clearing panel shows: its key goes with the clearing parameters (code 9).
    // The window calls it whenever the panel's source changes; none: the chosen target's key.
    void setClearingPanelSource(TSource *source);

    // The selector's sources again, after every (re)load; selects the source named by
    // "FormSourceUser" (else the first) and fills the grid.
    void reloadSources();
    TSource *source() const; // FormSourceUser
    // As the manager's choice: fills the grid, remembers the name, says sourceChosen.
    void setSource(TSource *source);
    // Fills the grid again (the tab is shown, the filter changed, an action changed things).
    void rebuild();
    // The account filter panel (the view's `filter`) goes to the left of the toolbar; it lists
    // the shown source's groups and accounts, and a change of its filter fills the grid again.
    void setFilterPanel(TPanelFilter *panel);
    // The refresh cycle's accounts of one source whose figures changed: their rows rewritten
    // where a cell changed. For a QOR_FIX page, accounts of another source may be the
    // controlling accounts its rows show, so those rows are compared too. A hidden view only
    // notes that it is stale and catches up when shown.
    void refreshAccounts(TSource *source, const std::vector<TUserBridge *> &accounts);

    // "Accounts (n)"
    QString pageTitle() const;
    // Enter in the search field: an integer text selects the first row of that login (blanks
    // ignored). Returns the row selected, -1 for none.
    int search(const QString &text);
    // The menu for the account of a row, as it would open; none for a row without account.
    AccountMenuItems menuItems(const TUserBridge &user) const;
    // Runs one menu action on an account (the menu and the double-click come here).
    ActionResult act(AccountAction action, TUserBridge &user, int argument = 0);

    AccountsModel *model() const { return m_model; }
    ConsoleGridView *grid() const { return m_grid; }
    QComboBox *sourceBox() const { return m_sources; }
    QPushButton *newAccountButton() const { return m_newAccount; }
    QPushButton *specialSettingsButton() const { return m_specialSettings; }

signals:
    void sourceChosen(TSource *source);
    // The page title ("Accounts (n)") changed.
    void pageTitleChanged(const QString &title);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseSource(TSource *source, bool remember);
    void addSourceEntry(TSource *source);
    void removeSourceEntry(TSource *source);
    void onNewAccount();
    void onSpecialSettings();
    void openMenu(const QPoint &at);
    QMenu *buildMenu(TUserBridge &user);
    void report(ActionResult result);
    void updateTitle();
    BridgeCommands *commands();
    // The clearing sources in load order (the targets of "Clearing copy").
    std::vector<int> clearingSourceKeys() const;

    ConsoleSession &m_session;
    QHBoxLayout *m_tools = nullptr;
    const ViewFilter &m_filter;
    AccountDialogHost *m_host = nullptr;
    SessionCommands m_commands{m_session};
    AccountsModel *m_model = nullptr;
    ConsoleGridView *m_grid = nullptr;
    QComboBox *m_sources = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_newAccount = nullptr;
    QPushButton *m_specialSettings = nullptr;
    QString m_title;
    // The account an action works on while it waits for the manager; none once it was removed.
    TUserBridge *m_acting = nullptr;
    int m_clearingPanelSource = -1; // key, -1 for none
    bool m_stale = false;
};
