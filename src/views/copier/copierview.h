#pragma once

#include "session/copierworkingcopy.h"
#include "session/viewfilter.h"

#include <QWidget>

class ConsoleGridView;
class ConsoleSession;
class CopierAccountsModel;
class CopierDialogHost;
class CopierRulesModel;
class LinkSender;
class QComboBox;
class QHBoxLayout;
class TPanelFilter;
class QPushButton;
class QToolButton;
class TRULES;
class TSource;
class TUserBridge;

// The "Copier" tab: the accounts of a master and of a slave MT4 server side by side, the copier
// rules between them and their setup. Adds and removes change a working copy of the master's
// rules; "Save" stores it through the session's rule actions.
class TCopierView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCopierView)

public:
    explicit TCopierView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TCopierView() override;

    void setDialogHost(CopierDialogHost *host);
    // The account filters of the two sides (not owned; none: nothing hidden).
    void setAccountFilters(const ViewFilter *master, const ViewFilter *slave);
    // The two sides' filter panels go beside their server lists and become the account
    // filters; each lists its side's server, and a change rebuilds that side and the rules.
    void setFilterPanels(TPanelFilter *master, TPanelFilter *slave);
    // Where notices go instead of the session's main link (tests); none: the main link.
    void setLinkSender(LinkSender *sender) { m_sender = sender; }
    // Fills both server lists with the MT4 servers in load order and selects the remembered
    // entries ("SourceCopyMaster", "SourceCopySlave"), else the first. After every (re)load.
    void reloadSources();
    TSource *source() const;      // FormCopyerSourceMaster
    TSource *slaveSource() const; // FormCopyerSourceSlave
    // The tab is shown: the working copy is reloaded from the master (unless it holds unsaved
    // edits) and every grid rebuilt.
    void rebuild();
    bool hasUnsavedEdits() const;
    // Leaving with unsaved edits asks "Save copyer param?": Yes saves (the manager stays when a
    // write failed), No discards, Cancel stays. True when the manager may leave.
    bool confirmLeave();

    // The actions behind the controls, for the buttons and for tests.
    void chooseMaster(TSource *source); // as a user's choice of the master list
    void chooseSlave(TSource *source);  // as a user's choice of the slave list
    void SpeedButtonAddCopyClick();
    void SpeedButtonDelCopyClick();
    // True when every write succeeded.
    bool BitBtnSaveRulesClick();
    void AdvStringGridCopyResultButtonClick(int row);
    void BitBtnSetupCopyClick();
    void BitBtnSetupMapingClick();

    ConsoleGridView *masterGrid() const { return m_masterGrid; }
    ConsoleGridView *slaveGrid() const { return m_slaveGrid; }
    ConsoleGridView *rulesGrid() const { return m_rulesGrid; }
    CopierAccountsModel *masterModel() const { return m_masterModel; }
    CopierAccountsModel *slaveModel() const { return m_slaveModel; }
    CopierRulesModel *rulesModel() const { return m_rulesModel; }
    QComboBox *masterList() const { return m_masterCombo; }
    QComboBox *slaveList() const { return m_slaveCombo; }
    const CopierWorkingCopy &workingCopy() const { return m_copy; }

signals:
    void sourceChosen(TSource *source);

private:
    // A stored rule of the working copy by key; none for a rule not stored yet.
    TRULES *ruleOfKey(int pkRule) const;
    void fillServerList(QComboBox *combo, const char *settingName, TSource *keep);
    void setMaster(TSource *source);
    void setSlave(TSource *source);
    void rebuildMasterGrid();
    void rebuildSlaveGrid();
    void RefreshUserMainResult();
    void updateButtons();
    bool mayEdit();
    bool saveWorkingCopy();
    void tell(const QString &message);
    void onSourceAboutToGo(TSource *source);
    void onAccountAboutToGo(TUserBridge *user);
    void onSourceAdded(TSource *source);
    QString ruleText(int pkMaster, int pkSlave) const;

    ConsoleSession &m_session;
    CopierDialogHost *m_host = nullptr;
    ViewFilter m_noFilter;
    QHBoxLayout *m_masterHead = nullptr; // the rows of the sides' filter panels
    QHBoxLayout *m_slaveHead = nullptr;
    const ViewFilter *m_masterFilter = &m_noFilter;
    const ViewFilter *m_slaveFilter = &m_noFilter;
    CopierWorkingCopy m_copy;
    TSource *m_slave = nullptr;
    LinkSender *m_sender = nullptr;

    QComboBox *m_masterCombo = nullptr;
    QComboBox *m_slaveCombo = nullptr;
    QPushButton *m_setupMapping = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_delButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_setupButton = nullptr;
    CopierAccountsModel *m_masterModel = nullptr;
    CopierAccountsModel *m_slaveModel = nullptr;
    CopierRulesModel *m_rulesModel = nullptr;
    ConsoleGridView *m_masterGrid = nullptr;
    ConsoleGridView *m_slaveGrid = nullptr;
    ConsoleGridView *m_rulesGrid = nullptr;
    bool m_rebuildQueued = false;
};
