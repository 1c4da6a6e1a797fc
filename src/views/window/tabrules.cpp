/*
 * Turns a manager's rights list and a few facts about the loaded model into which main-window tabs
 * are shown and editable, and then picks the tab to open. EvaluateTabs reads one "Show" and one
 * "Edit" right per bound tab, using the names from mainTabRightName, in BindingOrder. It then
 * applies the model conditions, which can only hide tabs. ChooseActiveTab and SavedTabToReopen
 * consume the resulting TabLayout, falling back on its priorityTab. Every function works on its
 * arguments alone, so calls may come in any order.
 */
#include "views/window/tabrules.h"

#include "foundation/paramlist.h"

namespace {

// GetParamValue's result is compared with "on" exactly, so any other value it returns, an empty
// one included, grants nothing.
bool rightOn(const QStringList &rights, const QString &key)
{
    return GetParamValue(rights, key) == QLatin1String("on");
}

// The bindings in the order start-up creates them; "Trade" comes last.
constexpr std::array<MainTab, 12> BindingOrder = {
    MainTab::Exposure, MainTab::Accounts, MainTab::Groups,  MainTab::MT4,
    MainTab::Connect,  MainTab::Log,      MainTab::LastPrice, MainTab::Template,
    MainTab::Reports,  MainTab::Copier,   MainTab::Ticks,   MainTab::Trades};

} // namespace

// MainTab::Count, and anything outside the listed cases, falls through to an empty caption.
QString mainTabCaption(MainTab tab)
{
    switch (tab) {
    case MainTab::Trades: return QStringLiteral("Trades");
    case MainTab::Exposure: return QStringLiteral("Exposure");
    case MainTab::Accounts: return QStringLiteral("Accounts");
    case MainTab::Copier: return QStringLiteral("Copier");
    case MainTab::Groups: return QStringLiteral("Groups");
    case MainTab::MT4: return QStringLiteral("MT4");
    case MainTab::Ticks: return QStringLiteral("Ticks");
    case MainTab::Connect: return QStringLiteral("Connect");
    case MainTab::Log: return QStringLiteral("Log");
    case MainTab::LastPrice: return QStringLiteral("Last  price");
    case MainTab::Debug: return QStringLiteral("Debug");
    case MainTab::Template: return QStringLiteral("Template");
    case MainTab::Reports: return QStringLiteral("Reports");
    case MainTab::Admin: return QStringLiteral("Admin");
    case MainTab::Count: break;
    }
    return {};
}

// Several right names differ from their captions, for example Trades maps to "Trade" and Template
// to "Shablon", so rights must be keyed by this name. Debug and Admin get an empty name, and
// EvaluateTabs never asks for them because BindingOrder leaves them out.
QString mainTabRightName(MainTab tab)
{
    switch (tab) {
    case MainTab::Trades: return QStringLiteral("Trade");
    case MainTab::Exposure: return QStringLiteral("Exposure");
    case MainTab::Accounts: return QStringLiteral("Account");
    case MainTab::Copier: return QStringLiteral("Copy");
    case MainTab::Groups: return QStringLiteral("GroupBridge");
    case MainTab::MT4: return QStringLiteral("GroupMT4");
    case MainTab::Ticks: return QStringLiteral("Tick");
    case MainTab::Connect: return QStringLiteral("Source");
    case MainTab::Log: return QStringLiteral("Log");
    case MainTab::LastPrice: return QStringLiteral("LastPrice");
    case MainTab::Template: return QStringLiteral("Shablon");
    case MainTab::Reports: return QStringLiteral("Report");
    case MainTab::Debug:
    case MainTab::Admin:
    case MainTab::Count: break;
    }
    return {};
}

// The first visible tab in this fixed order wins. With Trades hidden and both Accounts and Connect
// shown, the result is Accounts.
std::optional<MainTab> TabLayout::priorityTab() const
{
    for (const MainTab tab : {MainTab::Trades, MainTab::Accounts, MainTab::Connect}) {
        if (isVisible(tab))
            return tab;
    }
    return std::nullopt;
}

TabLayout EvaluateTabs(const QStringList &rights, const TabConditions &conditions)
{
    TabLayout layout;
    const auto at = [](MainTab tab) { return size_t(tab); };
    // Each of the twelve bound tabs takes its two flags from "Show"+name and "Edit"+name. For
    // example, Groups reads "ShowGroupBridge" and "EditGroupBridge".
    for (const MainTab tab : BindingOrder) {
        const QString name = mainTabRightName(tab);
        layout.visible[at(tab)] = rightOn(rights, QStringLiteral("Show") + name);
        layout.editable[at(tab)] = rightOn(rights, QStringLiteral("Edit") + name);
    }
    // An empty list means no login. Everything read above is wiped so no right survives, and only
    // Admin is shown. The feature flags below keep their false defaults because the function
    // returns first.
    layout.loggedIn = !rights.isEmpty();
    if (!layout.loggedIn) {
        layout.visible.fill(false);
        layout.editable.fill(false);
        layout.visible[at(MainTab::Admin)] = true;
        return layout;
    }
    // Debug and Admin have no right of their own and are shown to any logged-in manager.
    layout.visible[at(MainTab::Debug)] = true;
    layout.visible[at(MainTab::Admin)] = true;
    layout.tradeEdit = layout.editable[at(MainTab::Trades)];
    layout.exposureEdit = layout.editable[at(MainTab::Exposure)];
    layout.mainAdmin = rightOn(rights, QStringLiteral("ShowAdmin"));
    // The summary strip and the Trader button both follow "ShowTrade", the same right that shows
    // the Trades tab.
    layout.summaryStrip = rightOn(rights, QStringLiteral("ShowTrade"));
    layout.traderButton = layout.summaryStrip;
    layout.sendMail = rightOn(rights, QStringLiteral("SendMail"));

    // Further conditions only ever hide; "Groups" follows "MT4" as just decided.
    if (!conditions.mt4Groups)
        layout.visible[at(MainTab::Reports)] = false;
    // The two report sub-tabs come only from the model conditions, never from rights.
    layout.performanceTab = conditions.performanceSources;
    layout.scalperTab = conditions.scalperSources;
    // MT4 is hidden before Groups is checked, so Groups follows MT4's final state. With
    // "ShowGroupBridge" on but no MT4 groups, both tabs end up hidden, and Reports too.
    if (!conditions.mt4Groups)
        layout.visible[at(MainTab::MT4)] = false;
    if (!layout.visible[at(MainTab::MT4)])
        layout.visible[at(MainTab::Groups)] = false;
    if (!conditions.copierMasters)
        layout.visible[at(MainTab::Copier)] = false;

    layout.sourceEdit = rightOn(rights, QStringLiteral("EditSource"));
    return layout;
}

// Trace with Trades visible and current Log visible. If keepCurrent is false, the result is
// Trades. If keepCurrent is true, Log stays. If Log became hidden, Trades is chosen.
MainTab ChooseActiveTab(const TabLayout &layout, MainTab current, bool keepCurrent)
{
    if (!layout.loggedIn)
        return MainTab::Admin;
    // Count stands for "no current tab" and is never treated as shown.
    const bool currentShown = current != MainTab::Count && layout.isVisible(current);
    if (keepCurrent && currentShown)
        return current;
    if (const auto tab = layout.priorityTab())
        return *tab;
    // This is reached only when none of Trades, Accounts and Connect is visible. Admin is shown to
    // every logged-in manager.
    return currentShown ? current : MainTab::Admin;
}

// The range is checked before the cast, so a stored integer outside the enum, the index equal to
// MainTabCount included, never becomes a MainTab.
std::optional<MainTab> SavedTabToReopen(const TabLayout &layout, int savedIndex)
{
    if (savedIndex < 0 || savedIndex >= MainTabCount)
        return std::nullopt;
    const MainTab tab = MainTab(savedIndex);
    if (!layout.isVisible(tab))
        return std::nullopt;
    return tab;
}
