#pragma once

#include "session/actionresult.h"
#include "session/sessioncommands.h"
#include "session/dealingactions.h"

#include <QWidget>

#include <memory>

class BridgeCommands;
class ConsoleGridView;
class ConsoleSession;
class GroupAccountsModel;
class GroupsDialogHost;
class GroupsModel;
class LinkSender;
class QComboBox;
class QPushButton;
class TGroupBridge;
class TSource;
class ViewFilter;
class TPanelFilter;
class QHBoxLayout;

// The "Groups" tab: the dealing groups (number, default flag, name, colour, template) and the
// assignment of one source's accounts to them. Account moves are a working copy
// (DealingWorkingCopy) until Save writes them or Cancel drops them; group names, colours,
// default flags and templates are stored at once. Every change goes through a checked session
// action; questions, the colour chooser and messages through the dialog host.
class TGroupsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGroupsView)

public:
    TGroupsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    ~TGroupsView() override;

    void setDialogHost(GroupsDialogHost *host);
    // Where the view's notices go (tests record them); by default the session's link.
    void setLinkSender(LinkSender *sender);

    // After every (re)load: the groups, the source list (the shown source kept by name, else
    // the first) and a new snapshot of its accounts.
    void reloadSources();
    // The tab became active: the account grids again with a new snapshot.
    void activate();
    // The account filter panel of the Dealing page (the view's `filter`) goes before "Source";
    // it lists the shown source's groups and accounts, and a change of its filter lists the
    // accounts again.
    void setFilterPanel(TPanelFilter *panel);
    // The tab is about to be left or the model reloaded. Without unsaved moves: true. With
    // them the manager saves, discards or stays (false); without a host nothing is decided and
    // the answer is false.
    bool mayLeave();
    // The templates changed (saved on the Template tab): names and choices again.
    void templatesChanged();

    // The manager's actions, as the buttons and grids run them.
    void selectGroup(TGroupBridge *group);
    TGroupBridge *selectedGroup() const { return m_group; }
    // Asks first when moves are unsaved; false when the manager stayed on the shown source.
    bool setSource(TSource *source);
    TSource *source() const { return m_copy.source(); }
    void moveIn();
    void moveOut();
    ActionResult save();
    void cancel();
    ActionResult newGroup();
    ActionResult deleteGroup();
    ActionResult chooseColor();

    DealingWorkingCopy &workingCopy() { return m_copy; }
    GroupsModel *groupsModel() const { return m_groupsModel; }
    GroupAccountsModel *availableModel() const { return m_availableModel; }
    GroupAccountsModel *selectedModel() const { return m_selectedModel; }
    ConsoleGridView *groupsGrid() const { return m_groupsGrid; }
    QComboBox *sourceBox() const { return m_sources; }

signals:
    void captionChanged(const QString &caption);
    // Accounts' dealing groups, group names or colours changed: the Accounts tab is rebuilt.
    void accountsRegrouped();

private:
    // After a question or dialog: the chosen group found again by key; none (the manager told)
    // when it was removed or another group was chosen meanwhile.
    TGroupBridge *chosenGroupAgain(int pkGroup);
    BridgeCommands *commands();
    bool mayEdit() const;
    void report(ActionResult result);
    void rebuildAccounts(bool snapshot);
    void refreshAccountModels();
    void updateEnabled();
    void addSourceEntry(TSource *source);
    void removeSourceEntry(TSource *source);
    void showSourceInBox();
    void onDefaultToggled(TGroupBridge *group, bool on);
    void onNameEdited(TGroupBridge *group, const QString &name);
    void onTemplateChosen(TGroupBridge *group, int pkShablon);
    void onGroupClicked(const QModelIndex &index);
    void selectRow(int row);

    ConsoleSession &m_session;
    QHBoxLayout *m_groupTools = nullptr;
    const ViewFilter &m_filter;
    GroupsDialogHost *m_host = nullptr;
    SessionCommands m_commands{m_session};
    DealingWorkingCopy m_copy;
    TGroupBridge *m_group = nullptr; // Form_group_dealing
    // Names of the shown source and group, kept across a reload of the model.
    QString m_sourceName;
    QString m_groupName;
    GroupsModel *m_groupsModel = nullptr;
    GroupAccountsModel *m_availableModel = nullptr;
    GroupAccountsModel *m_selectedModel = nullptr;
    ConsoleGridView *m_groupsGrid = nullptr;
    ConsoleGridView *m_availableGrid = nullptr;
    ConsoleGridView *m_selectedGrid = nullptr;
    QComboBox *m_sources = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_moveIn = nullptr;
    QPushButton *m_moveOut = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QPushButton *> m_tickButtons;
};
