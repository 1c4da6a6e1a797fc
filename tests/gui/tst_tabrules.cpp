// The tab setup's rules without widgets: which tabs a rights list shows, which tab becomes
// active, and when a remembered tab is reopened.

#include "views/window/tabrules.h"

#include <QTest>

namespace {

using Tabs = QList<MainTab>;

QStringList rightsOn(const QStringList &keys)
{
    QStringList rights{QStringLiteral("email=")};
    for (const QString &key : keys)
        rights << key + QStringLiteral("=on");
    return rights;
}

Tabs shownTabs(const TabLayout &layout)
{
    Tabs tabs;
    for (int i = 0; i < MainTabCount; ++i) {
        if (layout.isVisible(MainTab(i)))
            tabs << MainTab(i);
    }
    return tabs;
}

const QStringList EveryShow = {
    "ShowTrade",   "ShowExposure",  "ShowAccount", "ShowGroupBridge", "ShowGroupMT4",
    "ShowSource",  "ShowLog",       "ShowLastPrice", "ShowShablon",   "ShowReport",
    "ShowCopy",    "ShowTick"};

} // namespace

Q_DECLARE_METATYPE(MainTab)

class TestTabRules final : public QObject
{
    Q_OBJECT
private slots:
    void visibleTabs_data();
    void visibleTabs();
    void onlyOnGrants_data();
    void onlyOnGrants();
    void withoutRightsOnlyAdmin();
    void activeTab_data();
    void activeTab();
    void savedTab_data();
    void savedTab();
    void captionsAndRightNames();
};

// Each row gives a rights list, the two conditions set on TabConditions, the tabs that must be
// shown in enum order, and the expected trader button, which also stands for the summary strip.
void TestTabRules::visibleTabs_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<bool>("mt4Groups");
    QTest::addColumn<bool>("copierMasters");
    QTest::addColumn<Tabs>("expected");
    QTest::addColumn<bool>("traderButton");

    using T = MainTab;
    // With all twelve Show keys and both conditions true, all fourteen tabs appear; Debug and
    // Admin are among them without any key of their own.
    QTest::newRow("every right, every condition")
        << rightsOn(EveryShow) << true << true
        << Tabs{T::Trades, T::Exposure, T::Accounts, T::Copier, T::Groups, T::MT4, T::Ticks,
                T::Connect, T::Log, T::LastPrice, T::Debug, T::Template, T::Reports, T::Admin}
        << true;
    // Without ShowTrade neither Trades nor the trader button appears, and visibleTabs compares
    // summaryStrip with the same column, so the strip goes too.
    QTest::newRow("no ShowTrade: no Trades, no Trader button, no strip")
        << rightsOn({"ShowAccount", "ShowSource"}) << true << true
        << Tabs{T::Accounts, T::Connect, T::Debug, T::Admin} << false;
    // With mt4Groups false, MT4 is hidden, and so are Groups and Reports even though their keys
    // are on; the listed rights leave only Debug and Admin.
    QTest::newRow("ShowGroupBridge without MT4 groups: no MT4, Groups, Reports")
        << rightsOn({"ShowGroupBridge", "ShowGroupMT4", "ShowReport"}) << false << true
        << Tabs{T::Debug, T::Admin} << false;
    // With mt4Groups true but ShowGroupMT4 absent, Groups stays hidden despite ShowGroupBridge;
    // Reports, which needs only its key and the condition, is shown.
    QTest::newRow("Groups follows MT4: hidden while ShowGroupMT4 is not on")
        << rightsOn({"ShowGroupBridge", "ShowReport"}) << true << true
        << Tabs{T::Debug, T::Reports, T::Admin} << false;
    // ShowCopy alone is not enough: copierMasters is false, so Copier is hidden while Ticks, which
    // has no such condition here, stays.
    QTest::newRow("Copier without master sources")
        << rightsOn({"ShowCopy", "ShowTick"}) << true << false
        << Tabs{T::Ticks, T::Debug, T::Admin} << false;
    // Both conditions are true but only ShowLog is granted, so the conditions add nothing beyond
    // Log and the two tabs that need no key.
    QTest::newRow("conditions never show a tab the rights hide")
        << rightsOn({"ShowLog"}) << true << true << Tabs{T::Log, T::Debug, T::Admin} << false;
}

// Only mt4Groups and copierMasters are set; the other TabConditions fields keep their defaults, as
// in every row.
void TestTabRules::visibleTabs()
{
    QFETCH(QStringList, rights);
    QFETCH(bool, mt4Groups);
    QFETCH(bool, copierMasters);
    QFETCH(Tabs, expected);
    QFETCH(bool, traderButton);
    TabConditions conditions;
    conditions.mt4Groups = mt4Groups;
    conditions.copierMasters = copierMasters;
    const TabLayout layout = EvaluateTabs(rights, conditions);
    QCOMPARE(shownTabs(layout), expected);
    QCOMPARE(layout.traderButton, traderButton);
    // The summary strip has no column of its own; every row expects it to match the trader button.
    QCOMPARE(layout.summaryStrip, traderButton);
    // Every rights list from rightsOn carries the email entry, and each such list is expected to
    // count as logged in.
    QVERIFY(layout.loggedIn);
}

// Each row is a value written after every key; only the exact lowercase text "on" grants.
void TestTabRules::onlyOnGrants_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("granted");
    QTest::newRow("on") << "on" << true;
    QTest::newRow("off") << "off" << false;
    QTest::newRow("On (letter case)") << "On" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("yes") << "yes" << false;
}

void TestTabRules::onlyOnGrants()
{
    QFETCH(QString, value);
    QFETCH(bool, granted);
    // The keys mix tab rights with other rights (admin, mail, three edit rights), and each of them
    // follows the same on-only rule.
    const QStringList keys = {"ShowLog", "ShowAdmin", "SendMail", "EditSource", "EditTrade",
                              "EditExposure", "ShowTrade"};
    QStringList rights{QStringLiteral("email=a@b.c")};
    for (const QString &key : keys)
        rights << key + '=' + value;
    const TabLayout layout = EvaluateTabs(rights, TabConditions{});
    QCOMPARE(layout.isVisible(MainTab::Log), granted);
    QCOMPARE(layout.mainAdmin, granted);
    QCOMPARE(layout.sendMail, granted);
    QCOMPARE(layout.sourceEdit, granted);
    QCOMPARE(layout.tradeEdit, granted);
    QCOMPARE(layout.exposureEdit, granted);
    QCOMPARE(layout.traderButton, granted);
    // An absent key grants nothing either.
    const TabLayout absent = EvaluateTabs({QStringLiteral("email=a@b.c")}, TabConditions{});
    QCOMPARE(shownTabs(absent), (Tabs{MainTab::Debug, MainTab::Admin}));
    QVERIFY(!absent.mainAdmin && !absent.sendMail && !absent.traderButton);
}

void TestTabRules::withoutRightsOnlyAdmin()
{
    // An aggregate of four bools, all true, so that no condition can be the reason a tab is
    // hidden.
    TabConditions everything{true, true, true, true};
    // An empty rights list means not logged in, and then Admin is the only tab, whatever the
    // conditions.
    const TabLayout layout = EvaluateTabs({}, everything);
    QVERIFY(!layout.loggedIn);
    QCOMPARE(shownTabs(layout), Tabs{MainTab::Admin});
    // Trades is not visible, so even with the current tab kept the choice falls back to Admin.
    QCOMPARE(ChooseActiveTab(layout, MainTab::Trades, true), MainTab::Admin);
    // The saved tab is passed as a plain int, as it would be read from stored settings.
    QCOMPARE(SavedTabToReopen(layout, int(MainTab::Admin)), std::optional(MainTab::Admin));
}

void TestTabRules::activeTab_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<MainTab>("current");
    QTest::addColumn<bool>("keepCurrent");
    QTest::addColumn<MainTab>("expected");

    using T = MainTab;
    // Four keys: the three priority tabs (Trades, Accounts, Connect) plus Log, so Log can be the
    // current tab.
    const QStringList all3 = {"ShowTrade", "ShowAccount", "ShowSource", "ShowLog"};
    // With keepCurrent false the first visible tab in the order Trades, Accounts, Connect wins,
    // here over the visible current Log.
    QTest::newRow("Trades before Accounts and Connect") << rightsOn(all3) << T::Log << false
                                                        << T::Trades;
    QTest::newRow("Accounts before Connect")
        << rightsOn({"ShowAccount", "ShowSource"}) << T::Admin << false << T::Accounts;
    QTest::newRow("only ShowSource: Connect") << rightsOn({"ShowSource"}) << T::Admin << false
                                              << T::Connect;
    // None of the three priority tabs is visible, so a visible current tab (Log) stays.
    QTest::newRow("no priority tab: the current one stays")
        << rightsOn({"ShowLog"}) << T::Log << false << T::Log;
    // No priority tab, and the current Trades is hidden: the fallback is Admin.
    QTest::newRow("no priority tab, current hidden: Admin")
        << rightsOn({"ShowLog"}) << T::Trades << false << T::Admin;
    // keepCurrent true keeps a visible current tab (Log) even though Trades is visible.
    QTest::newRow("rights change keeps a visible tab") << rightsOn(all3) << T::Log << true
                                                       << T::Log;
    // The current Log is hidden after the change, so the priority order applies again and Accounts
    // wins over Connect.
    QTest::newRow("rights change leaves a hidden tab by priority")
        << rightsOn({"ShowAccount", "ShowSource"}) << T::Log << true << T::Accounts;
    // Debug needs no key, so it is visible and kept even though Connect is a priority tab.
    QTest::newRow("rights change, Debug always kept")
        << rightsOn({"ShowSource"}) << T::Debug << true << T::Debug;
}

void TestTabRules::activeTab()
{
    QFETCH(QStringList, rights);
    QFETCH(MainTab, current);
    QFETCH(bool, keepCurrent);
    QFETCH(MainTab, expected);
    // Every condition is true, so the chosen tab depends only on the rights and the two arguments.
    const TabLayout layout = EvaluateTabs(rights, TabConditions{true, true, true, true});
    QCOMPARE(ChooseActiveTab(layout, current, keepCurrent), expected);
}

void TestTabRules::savedTab_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<int>("saved");
    // The saved value is an int so that out-of-range values such as -1 and MainTabCount can be
    // passed.
    QTest::addColumn<int>("expected"); // -1: none

    QTest::newRow("visible Log") << rightsOn({"ShowLog"}) << int(MainTab::Log)
                                 << int(MainTab::Log);
    QTest::newRow("Log no longer granted") << rightsOn({"ShowSource"}) << int(MainTab::Log) << -1;
    // Admin is visible for any logged-in rights list, so a saved Admin is always reopened here.
    QTest::newRow("Admin, the last tab") << rightsOn({"ShowSource"}) << int(MainTab::Admin)
                                         << int(MainTab::Admin);
    // The default TabConditions hides MT4 even with its key on, so the saved MT4 is not reopened.
    QTest::newRow("MT4 hidden by its condition")
        << rightsOn({"ShowGroupMT4"}) << int(MainTab::MT4) << -1;
    QTest::newRow("nothing saved") << rightsOn({"ShowLog"}) << -1 << -1;
    // MainTabCount is one past the last tab index; the optional comes back empty rather than
    // holding an invalid tab.
    QTest::newRow("beyond the tabs") << rightsOn({"ShowLog"}) << MainTabCount << -1;
}

void TestTabRules::savedTab()
{
    QFETCH(QStringList, rights);
    QFETCH(int, saved);
    QFETCH(int, expected);
    // Default conditions throughout; only the MT4 row depends on a condition.
    const TabLayout layout = EvaluateTabs(rights, TabConditions{});
    const std::optional<MainTab> tab = SavedTabToReopen(layout, saved);
    // An empty optional maps to -1 so that it can be compared with the int column.
    QCOMPARE(tab ? int(*tab) : -1, expected);
}

void TestTabRules::captionsAndRightNames()
{
    // The caption has two spaces between the words and is compared exactly.
    QCOMPARE(mainTabCaption(MainTab::LastPrice), QString("Last  price"));
    QCOMPARE(mainTabCaption(MainTab::Admin), QString("Admin"));
    // The right name is the part after "Show" in the rights key (ShowAccount gives Account,
    // ShowShablon gives Shablon); Debug and Admin have none, which matches that they are shown
    // without any key.
    QCOMPARE(mainTabRightName(MainTab::Accounts), QString("Account"));
    QCOMPARE(mainTabRightName(MainTab::Template), QString("Shablon"));
    QVERIFY(mainTabRightName(MainTab::Debug).isEmpty());
    QVERIFY(mainTabRightName(MainTab::Admin).isEmpty());
}

// No QApplication is needed because the rules are checked without widgets.
QTEST_GUILESS_MAIN(TestTabRules)
#include "tst_tabrules.moc"
