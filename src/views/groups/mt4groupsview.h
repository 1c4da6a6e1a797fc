#pragma once

#include "session/actionresult.h"

#include <QWidget>

class ConsoleGridView;
class ConsoleSession;
class Mt4GroupsDialogHost;
class Mt4GroupsModel;
class QComboBox;
class QPushButton;
class TGroupServer;
class TSource;

// The "MT4" tab: the MT4 groups of one server that the manager may see, whether their accounts
// are shown, where their trades are copied by default, and the group setup. Changes are stored
// at once through the session's MT4 group actions; without the edit right "GroupMT4" the tab
// is read-only and the setup opens read-only.
class TMT4GroupsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMT4GroupsView)

public:
    explicit TMT4GroupsView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TMT4GroupsView() override;

    void setDialogHost(Mt4GroupsDialogHost *host) { m_host = host; }
    // Lists every source with MT4 groups in list order and shows the one remembered as
    // "BoxGroupMT4", else the first. After every (re)load.
    void reloadSources();
    // The tab became active: rows catch up with what changed meanwhile.
    void activate();

    // The actions behind the controls, for the controls and for tests.
    // A user's choice of the server list: choosing the shown server again changes nothing.
    void chooseServer(TSource *source);
    void setShow(TGroupServer *group, bool show);
    // One of the "Clearing default" choices ("Do not copy", "Aggregator" or a source's name).
    void chooseClearingDefault(TGroupServer *group, const QString &choice);
    // "Setup" or a double click: the group setup of the selected group.
    void setupGroup();

    TSource *server() const { return m_server; }    // FormSourceGroupMT4
    TGroupServer *currentGroup() const;             // FormGroupMt4
    int rebuildCount() const { return m_rebuilds; } // how often the rows were rebuilt
    ConsoleGridView *grid() const { return m_grid; }
    Mt4GroupsModel *model() const { return m_model; }
    QComboBox *serverList() const { return m_combo; }
    QPushButton *setupButton() const { return m_setup; }

signals:
    void captionChanged(const QString &caption);

private:
    void showServer(TSource *source);
    void rebuild();
    void refreshGroup(TGroupServer *group);
    void onGroupChanged(TSource *source, TGroupServer *group);
    void onSourceAboutToGo(TSource *source);
    void clear();
    bool mayEdit() const;
    bool report(ActionResult result);
    void tell(const QString &message);

    ConsoleSession &m_session;
    Mt4GroupsDialogHost *m_host = nullptr;
    TSource *m_server = nullptr;
    int m_rebuilds = 0;
    QComboBox *m_combo;
    QPushButton *m_setup;
    Mt4GroupsModel *m_model;
    ConsoleGridView *m_grid;
};
