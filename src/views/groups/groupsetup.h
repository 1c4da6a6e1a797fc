#pragma once

#include "model/groupsymbolmap.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>

class ConsoleSession;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TGroupServer;
class TSource;
class TSymbolSource;

// The texts of one row of the "Info" page: symbol, its group name, and (when the symbol's slot
// is one of the group's) trade, execution, lots and spread; empty texts otherwise.
QStringList GroupSetupInfoRow(const TSymbolSource &symbol, const TGroupServer &group);
// The group's symbols that trade (their slot's `trade` above 0), in the server's list order.
QStringList GroupTradedSymbols(const TSource &server, const TGroupServer &group);

// The group setup of one MT4 group (TFormSetupGroup). The pages edit a working copy of the
// group's console settings (GroupSymbolMap::GroupSetupCopy); "Save" hands the result to the
// caller, who stores it, and closes when that succeeded; "Close" discards. The dialog lives
// for the whole run (its copy buffer with it); each opening refills it.
class TFormSetupGroup final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSetupGroup)

public:
    enum Page
    {
        PageAdmin,
        PageUser,
        PageSymbolMap,
        PageInfo,
        PageMT4Control,
        PageInternalControl,
        PageCount
    };
    using SaveSetup = std::function<bool(const GroupSymbolMap::GroupSetupResult &)>;

    explicit TFormSetupGroup(ConsoleSession &session, QWidget *parent = nullptr);
    ~TFormSetupGroup() override;

    // Fills the pages for the group (false: the server is not loaded, "Not found  server").
    bool fill(TSource &server, TGroupServer &group, bool readOnly, SaveSetup save);
    // fill(), then modal.
    void Execute(TSource &server, TGroupServer &group, bool readOnly, const SaveSetup &save);

    // The controls' actions, for the controls and for tests.
    void chooseClearing(int pkClearing);
    void selectGroupSymbol(int row, bool byUser);
    void addMapping();
    void deleteMapping();
    void copyMappings();
    void pasteMappings();
    void editExtended();
    void chooseControlSource(int pkSource);
    void chooseControlGroup(int row);
    void clearControlLink();
    // True when the result was stored (the dialog then closes).
    bool save();
    // What Save would store now.
    GroupSymbolMap::GroupSetupResult result() const;

    bool pageShown(Page page) const;
    const GroupSymbolMap::GroupSetupCopy &workingCopy() const { return *m_copy; }
    QTabWidget *pages() const { return m_pages; }
    QListWidget *managerList() const { return m_managers; }
    QTableWidget *userGrid() const { return m_users; }
    QComboBox *clearingList() const { return m_clearing; }
    QTableWidget *groupSymbolGrid() const { return m_groupSymbols; }
    QListWidget *clearingSymbolList() const { return m_clearingSymbols; }
    QTableWidget *resultGrid() const { return m_result; }
    QTableWidget *infoGrid() const { return m_info; }
    QComboBox *controlSourceList() const { return m_controlSource; }
    QListWidget *controlGroupList() const { return m_controlGroups; }
    QListWidget *controlUserList() const { return m_controlUsers; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

private:
    QWidget *buildAdminPage();
    QWidget *buildUserPage();
    QWidget *buildSymbolMapPage();
    QWidget *buildInfoPage();
    QWidget *buildControlPage();
    QWidget *buildInternalPage();
    void fillAdmin();
    void fillUsers();
    void fillInfo();
    void fillControl();
    void refreshResultGrid();
    void selectControlUser();
    void updateSaveButton();
    void onSourceAboutToGo(TSource *source);

    ConsoleSession &m_session;
    TSource *m_server = nullptr;
    TGroupServer *m_group = nullptr;
    TSource *m_clearingSource = nullptr;   // source_Clearing
    TSource *m_controlSourceObj = nullptr; // source_Control
    bool m_readOnly = true;
    SaveSetup m_saveSetup;
    std::unique_ptr<GroupSymbolMap::GroupSetupCopy> m_copy;
    QList<QPair<QString, QString>> m_clipboard; // ListClipboardMap
    QStringList m_shownSymbols;

    QTabWidget *m_pages;
    QLabel *m_marginCall;
    QLabel *m_stopOut;
    QListWidget *m_managers = nullptr;
    QTableWidget *m_users = nullptr;
    QComboBox *m_clearing = nullptr;
    QTableWidget *m_groupSymbols = nullptr;
    QListWidget *m_clearingSymbols = nullptr;
    QTableWidget *m_result = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QTableWidget *m_info = nullptr;
    QComboBox *m_controlSource = nullptr;
    QListWidget *m_controlGroups = nullptr;
    QListWidget *m_controlUsers = nullptr;
    QLabel *m_controlLogin = nullptr;
    // The controlling account stored when the setup opened, and whether "Clr link" was pressed.
    GroupSymbolMap::GroupSetupResult::Control m_storedControl;
    bool m_controlCleared = false;
    QPushButton *m_save;
};
