/*
 * Turns a manager's rights list into page access: each page name maps to Show<name> and Edit<name>
 * switches, which are read into one TFormParamUser per page. LoggedInRights holds the logged-in
 * manager's name, rights and derived layout. setPermission recomputes these whenever the rights or
 * the login change, and they answer view and edit queries by page name. ManagerRights decides from
 * an object's parameters whether the current manager may use it.
 */
#include "model/managerrights.h"

#include "foundation/paramlist.h"

const QStringList &PageRightNames()
{
    static const QStringList names = {
        QStringLiteral("Exposure"),  QStringLiteral("Account"), QStringLiteral("GroupBridge"),
        QStringLiteral("GroupMT4"),  QStringLiteral("Source"),  QStringLiteral("Log"),
        QStringLiteral("LastPrice"), QStringLiteral("Shablon"), QStringLiteral("Report"),
        QStringLiteral("Copy"),      QStringLiteral("Tick"),    QStringLiteral("Trade")};
    return names;
}

const QStringList &ManagerRightKeys()
{
    static const QStringList keys = {
        QStringLiteral("ShowTrade"),       QStringLiteral("EditTrade"),
        QStringLiteral("ShowExposure"),    QStringLiteral("EditExposure"),
        QStringLiteral("ShowAccount"),     QStringLiteral("EditAccount"),
        QStringLiteral("ShowGroupBridge"), QStringLiteral("EditGroupBridge"),
        QStringLiteral("ShowGroupMT4"),    QStringLiteral("EditGroupMT4"),
        QStringLiteral("ShowSource"),      QStringLiteral("EditSource"),
        QStringLiteral("ShowLog"),         QStringLiteral("ShowLastPrice"),
        QStringLiteral("EditLastPrice"),   QStringLiteral("ShowShablon"),
        QStringLiteral("EditShablon"),     QStringLiteral("ShowCopy"),
        QStringLiteral("EditCopy"),        QStringLiteral("ShowRM"),
        QStringLiteral("EditRM"),          QStringLiteral("ShowReport"),
        QStringLiteral("ShowTick"),        QStringLiteral("ShowAdmin")};
    return keys;
}

void TFormParamUser::GetParam(const QStringList &rights)
{
    // Both switches default to off, so a page missing from the rights is neither shown nor
    // editable.
    key_edit = GetParamOnOff(rights, QStringLiteral("Edit") + name_param, false);
    key_show = GetParamOnOff(rights, QStringLiteral("Show") + name_param, false);
}

PageRightsLayout ApplyPageRights(const QStringList &pageNames, const QStringList &rights)
{
    PageRightsLayout layout;
    bool anyShown = false;
    quintptr tab = 0;
    for (const QString &name : pageNames) {
        TFormParamUser page;
        // Tab is the page's position in pageNames, starting at 0.
        page.Tab = tab++;
        page.name_param = name;
        page.GetParam(rights);
        anyShown = anyShown || page.key_show;
        layout.pages.append(page);
    }
    // Example: rights that switch on only EditTrade still leave every page hidden, so settingsOnly
    // is true.
    layout.settingsOnly = rights.isEmpty() || !anyShown;
    return layout;
}

bool ManagerRights::ManagerViewOn(const QStringList &objectParams) const
{
    // Without a logged-in manager no object is visible, even if its parameters name one.
    if (!isLoggedIn())
        return false;
    return GetParamOnOff(objectParams, QStringLiteral("manager_view_") + managerName(), false);
}

bool ManagerRights::GetUseForManager(const QStringList &objectParams) const
{
    if (!isLoggedIn())
        return false;
    // A main administrator may use every object; others need manager_view_<name> switched on in
    // that object's parameters.
    return isMainAdmin() || ManagerViewOn(objectParams);
}

LoggedInRights::LoggedInRights()
{
    // Builds the layout from an empty rights list, which leaves every page hidden and the layout
    // settings-only.
    setPermission({});
}

LoggedInRights::LoggedInRights(const LoggedInManager &manager)
{
    reset(manager);
}

void LoggedInRights::reset(const LoggedInManager &manager)
{
    // A negative Main_PK_MANAGER means nobody is logged in; the name and rights are then cleared
    // so no earlier manager's rights remain.
    m_loggedIn = manager.Main_PK_MANAGER >= 0;
    m_name = m_loggedIn ? manager.Manager_name : QString();
    setPermission(m_loggedIn ? manager.ListParamManager : QStringList());
}

void LoggedInRights::setPermission(const QStringList &permission)
{
    m_permission = permission;
    m_mainAdmin = m_loggedIn && GetParamOnOff(permission, QStringLiteral("ShowAdmin"), false);
    // When logged out, the layout is built from no rights, even though m_permission keeps the list
    // given.
    m_layout = ApplyPageRights(PageRightNames(), m_loggedIn ? permission : QStringList());
}

const TFormParamUser *LoggedInRights::page(const QString &name) const
{
    // Linear search by exact page name; an unknown name gives null, which both queries below read
    // as no right.
    for (const TFormParamUser &p : m_layout.pages) {
        if (p.name_param == name)
            return &p;
    }
    return nullptr;
}

bool LoggedInRights::GetParamView(const QString &name) const
{
    const TFormParamUser *p = page(name);
    return p && p->key_show;
}

bool LoggedInRights::GetParamEdit(const QString &name) const
{
    const TFormParamUser *p = page(name);
    return p && p->key_edit;
}
