#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The main window's tabs in display order. The numbers are the tab control's page indexes and
// stay stable: tabs that rights hide are hidden, never removed.
enum class MainTab {
    Trades,
    Exposure,
    Accounts,
    Copier,
    Groups,
    MT4,
    Ticks,
    Connect,
    Log,
    LastPrice,
    Debug,
    Template,
    Reports,
    Admin,
    Count
};
constexpr int MainTabCount = int(MainTab::Count);

QString mainTabCaption(MainTab tab);
// The right name of the tab's binding ("Show"/"Edit" + name); empty for "Debug" and "Admin".
QString mainTabRightName(MainTab tab);

// What the tab setup needs to know of the loaded model beyond the rights.
struct TabConditions
{
    bool copierMasters = false;      // the copier's master source list is not empty
    bool mt4Groups = false;          // at least one source has MT4 groups
    bool performanceSources = false; // the performance report's source list is not empty
    bool scalperSources = false;     // the scalper report's source list is not empty
};

// The outcome of the tab setup for one rights list. A right counts only when its value is "on";
// an absent key or any other value grants nothing.
struct TabLayout
{
    bool loggedIn = false; // the rights list is not empty
    std::array<bool, MainTabCount> visible{};
    std::array<bool, MainTabCount> editable{};
    bool summaryStrip = false;  // "ShowTrade": the summary strip along the top
    bool traderButton = false;  // "ShowTrade": the "Trader" toggle of the status bar
    bool tradeEdit = false;     // "EditTrade": the side panel's order buttons and grid actions
    bool exposureEdit = false;  // "EditExposure": the Exposure tab's clearing button
    bool mainAdmin = false;     // "ShowAdmin": users management and monitoring on "Admin"
    bool sendMail = false;      // "SendMail": the "Send error mail" box of "Admin"
    bool sourceEdit = false;    // "EditSource": the Connect tab's "Edit" button
    bool performanceTab = false; // sub-tabs of "Reports"
    bool scalperTab = false;

    bool isVisible(MainTab tab) const { return visible[size_t(tab)]; }
    // Trades, then Accounts, then Connect: the first of them shown; none when none is.
    std::optional<MainTab> priorityTab() const;
};

// Evaluates every binding in the bindings' order, then the further conditions in the order
// "Reports", "MT4", "Groups", "Copier" (each can only hide a tab the rights showed). Without
// rights only "Admin" is shown.
TabLayout EvaluateTabs(const QStringList &rights, const TabConditions &conditions);

// The tab to make active after a setup. At start-up and after a login (`keepCurrent` false) the
// priority decides and, without a priority tab, `current` stays when it is visible. On a change
// of rights (`keepCurrent` true) `current` stays unless it became hidden. Whatever remains is
// "Admin", which is always shown.
MainTab ChooseActiveTab(const TabLayout &layout, MainTab current, bool keepCurrent);

// A remembered tab index ("SelectActivePage") is reopened only when it names a tab the manager
// may still see, "Admin" included.
std::optional<MainTab> SavedTabToReopen(const TabLayout &layout, int savedIndex);
