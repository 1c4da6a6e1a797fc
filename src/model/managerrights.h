#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The logged-in manager as the console keeps it.
struct LoggedInManager
{
    int Main_PK_MANAGER = -1;     // PK_USER_MANAGER
    QString Manager_name;         // USER_MANAGER
    QStringList ListParamManager; // PERMISSION
    bool KeyMainAdmin = false;    // ShowAdmin is "on"
    QString EMail_text;           // key "email" of the rights
};

// Right names of the main window's pages, in the order their bindings are made. The PERMISSION
// keys are "Show" and "Edit" followed by the name.
const QStringList &PageRightNames();

// The flags the manager editor writes, in the order it writes them (each "on" or "off"; keys
// already in a list keep their place, new ones are appended in this order).
const QStringList &ManagerRightKeys();

// The rights of the logged-in manager for one page. Tab is the window's own handle of the page
// (an index or a pointer cast by the window); the core never uses it.
struct TFormParamUser
{
    quintptr Tab = 0;
    QString name_param;
    bool key_edit = false; // "Edit" + name_param is "on"
    bool key_show = false; // "Show" + name_param is "on"

    // Reads key_edit and key_show from the rights list; only "on" grants, an absent key is off.
    void GetParam(const QStringList &rights);
};

// What the window applies after a login or a change of rights: for each page its binding, and
// whether only the settings page stays, as the active page (no rights at all, or no page shown).
struct PageRightsLayout
{
    QList<TFormParamUser> pages;
    bool settingsOnly = false;
};
PageRightsLayout ApplyPageRights(const QStringList &pageNames, const QStringList &rights);

// The rights that accounts, groups, orders and views ask. Every action that a right governs asks
// here where it runs, not only where its button is shown.
class ManagerRights
{
public:
    virtual ~ManagerRights() = default;

    virtual bool isLoggedIn() const = 0;
    virtual QString managerName() const = 0;
    // KeyMainAdmin: ShowAdmin is "on".
    virtual bool isMainAdmin() const = 0;
    // "Show"/"Edit" of the page with this right name; false when no page has it.
    virtual bool GetParamView(const QString &name) const = 0;
    virtual bool GetParamEdit(const QString &name) const = 0;

    // Whether "manager_view_" + the manager's name is "on" in an object's parameter list (an
    // account's or an MT4 group's). False when nobody is logged in.
    bool ManagerViewOn(const QStringList &objectParams) const;
    // A main administrator sees everything; anyone else what ManagerViewOn grants.
    bool GetUseForManager(const QStringList &objectParams) const;
};

// The rights of the logged-in manager, read from its PERMISSION lines. Default-constructed, or
// after reset() with nobody logged in, every answer is false.
class LoggedInRights final : public ManagerRights
{
public:
    LoggedInRights();
    explicit LoggedInRights(const LoggedInManager &manager);

    // A new login (a manager key below 0 means nobody).
    void reset(const LoggedInManager &manager);
    // The rights changed in the database ("UBM"): pages and main-administrator flag follow.
    void setPermission(const QStringList &permission);

    const QStringList &permission() const { return m_permission; }
    const QList<TFormParamUser> &pages() const { return m_layout.pages; }
    const PageRightsLayout &layout() const { return m_layout; }

    bool isLoggedIn() const override { return m_loggedIn; }
    QString managerName() const override { return m_name; }
    bool isMainAdmin() const override { return m_mainAdmin; }
    bool GetParamView(const QString &name) const override;
    bool GetParamEdit(const QString &name) const override;

private:
    const TFormParamUser *page(const QString &name) const;

    bool m_loggedIn = false;
    QString m_name;
    QStringList m_permission;
    bool m_mainAdmin = false;
    PageRightsLayout m_layout;
};
