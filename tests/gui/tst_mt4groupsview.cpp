// The "MT4" tab: the texts of its "Clearing default" cells, its model under
// QAbstractItemModelTester, the groups each manager sees, the server list, and the stores behind
// "Show", "Clearing default" and the group setup (with and without the edit right) on the demo
// data set.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "session/consolesession.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "views/grid/consolegrid.h"
#include "views/groups/mt4groupsdialoghost.h"
#include "views/groups/mt4groupsmodel.h"
#include "views/groups/mt4groupsview.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace GroupSymbolMap;

namespace {

using TestSupport::SeededSession;

// Answers at once and remembers what it was asked.
struct FakeHost final : Mt4GroupsDialogHost
{
    // Every message the view passes to tell, in order; the tests compare it against the exact
    // refusal texts or check it stays empty.
    QStringList told;
    // Counts groupSetup calls, so a test can see whether a double click or setupGroup opened the
    // setup.
    int setups = 0;
    // The readOnly flag from the latest groupSetup call; the edit-right tests check it after
    // setupGroup.
    bool lastReadOnly = false;
    std::optional<GroupSetupResult> setupReply; // handed to Save when set
    // What the view's save callback returned for setupReply; it stays false when no reply was set
    // or the save was refused.
    bool setupSaved = false;
    // Left empty, aggregatorChoice returns nothing, which the view treats like Cancel and stores
    // nothing.
    std::optional<QStringList> aggregatorReply;
    int aggregatorAsked = 0;

    // Calls save synchronously inside the call only when setupReply is set, so the stored result
    // can be checked as soon as setupGroup returns.
    void groupSetup(ConsoleSession &, TSource &, TGroupServer &, bool readOnly,
                    const SaveSetup &save) override
    {
        ++setups;
        lastReadOnly = readOnly;
        if (setupReply)
            setupSaved = save(*setupReply);
    }
    // Ignores both arguments and returns the canned reply; aggregatorAsked shows whether choosing
    // "Aggregator" went through this step.
    std::optional<QStringList> aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &,
                                                const TGroupServer &) override
    {
        ++aggregatorAsked;
        return aggregatorReply;
    }
    // Always agrees, so any confirmation the view asks for goes ahead without a prompt.
    bool confirm(const QString &) override { return true; }
    void tell(const QString &message) override { told << message; }
};


// Reads PARAM_GROUP_USER straight from GROUP_MT4 so the tests check what reached the database, not
// the in-memory group; a missing row yields the single line "<no row>", which no expected value
// matches.
QStringList storedLines(ConsoleSession &session, int pkGroup)
{
    DbQuery query(*session.database(),
                  "SELECT PARAM_GROUP_USER FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK");
    query.bind(":PK", pkGroup);
    if (!OpenQuery(query) || !query.next())
        return {"<no row>"};
    return ParamTextToList(query.fieldText("PARAM_GROUP_USER"));
}

// A view wired to a FakeHost, plus lookups of rows by group name.
struct DemoView
{
    // The host is attached before reloadSources, so anything the view asks or tells while loading
    // already reaches the fake.
    explicit DemoView(ConsoleSession &session) : view(session)
    {
        view.setDialogHost(&host);
        view.reloadSources();
    }
    // Linear scan over the model rows by group name; returns -1 when no row has that name, which
    // rowsFollowGroupNotices uses to see a row removed.
    int rowOf(const QString &name) const
    {
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (view.model()->groupAt(row)->name_group == name)
                return row;
        return -1;
    }
    // No null check: for a name that is not shown this passes -1 to groupAt.
    TGroupServer *group(const QString &name) const { return view.model()->groupAt(rowOf(name)); }
    // Reads the display text of one cell of the named group's row.
    QString text(const QString &name, Mt4GroupsModel::Column column) const
    {
        return view.model()->index(rowOf(name), int(column)).data().toString();
    }

    // Declared before view, so the host is built first and destroyed after the view that holds a
    // pointer to it.
    FakeHost host;
    TMT4GroupsView view;
};

using Column = Mt4GroupsModel::Column;

} // namespace

class TestMt4GroupsView final : public QObject
{
    Q_OBJECT

private slots:
    // Keeps this run's settings apart, so the BoxGroupMT4 value read in groupsEachManagerSees
    // comes only from this run.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void clearingDefaultText_data();
    void clearingDefaultText();
    void clearingDefaultChoices();
    void groupsEachManagerSees_data();
    void groupsEachManagerSees();
    void sameServerAgainDoesNotRebuild();
    void showIsStored();
    void clearingDefaultIsStored();
    void readOnlyWithoutEditRight();
    void setupSavesThroughTheSession();
    void rowsFollowGroupNotices();
};

// Sources below are 3 "LMAX Clearing" and 4 "Second venue". With copy_4 and copy_3 both on, the
// answer is "LMAX Clearing", so the sources' list order decides, not the order of the params.
// Aggregator=on wins over any copy entry. An id with no source, or a value other than exactly
// "on", counts as not copied.
void TestMt4GroupsView::clearingDefaultText_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");

    QTest::newRow("aggregator") << QStringList{"Aggregator=on", "copy_3=on"} << "Aggregator";
    QTest::newRow("first source in list order")
        << QStringList{"copy_4=on", "copy_3=on"} << "LMAX Clearing";
    QTest::newRow("later source") << QStringList{"copy_3=off", "copy_4=on"} << "Second venue";
    QTest::newRow("aggregator off") << QStringList{"Aggregator=off", "copy_4=on"} << "Second venue";
    QTest::newRow("nothing copied") << QStringList{"copy_3=off"} << "Do not copy";
    QTest::newRow("unknown source") << QStringList{"copy_99=on"} << "Do not copy";
    QTest::newRow("not exactly on") << QStringList{"copy_3=On"} << "Do not copy";
}

// The MT4_SERVER source with id 1 is never expected as an answer; only the LMAX sources and the
// aggregator are.
void TestMt4GroupsView::clearingDefaultText()
{
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "MT4 Live", QStringList{"SOURCE=MT4_SERVER"}));
    sources.push_back(std::make_unique<TSource>(3, "LMAX Clearing", QStringList{"SOURCE=LMAX"}));
    sources.push_back(std::make_unique<TSource>(4, "Second venue", QStringList{"SOURCE=LMAX"}));
    TGroupServer group;
    group.ListParamGroupUser = params;
    QCOMPARE(Mt4GroupTexts::ClearingDefaultText(group, sources), expected);
}

// The choices depend on the server source: "Aggregator" is offered only when that source has
// Aggregator=on. Only the LMAX source appears among the copy targets, not the QOR_FIX one or the
// second MT4_SERVER one. "Do not copy" always comes first.
void TestMt4GroupsView::clearingDefaultChoices()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "MT4 Live",
                                                QStringList{"SOURCE=MT4_SERVER", "Aggregator=on"}));
    sources.push_back(std::make_unique<TSource>(2, "Bridge FIX", QStringList{"SOURCE=QOR_FIX"}));
    sources.push_back(std::make_unique<TSource>(3, "LMAX Clearing", QStringList{"SOURCE=LMAX"}));
    sources.push_back(std::make_unique<TSource>(5, "Plain", QStringList{"SOURCE=MT4_SERVER"}));
    QCOMPARE(Mt4GroupTexts::ClearingDefaultChoices(*sources[0], sources),
             QStringList({"Do not copy", "Aggregator", "LMAX Clearing"}));
    QCOMPARE(Mt4GroupTexts::ClearingDefaultChoices(*sources[3], sources),
             QStringList({"Do not copy", "LMAX Clearing"}));

    // ClearingDefaultChoice is an index into those choices. For example, copy_3=on maps to "LMAX
    // Clearing" at index 2, and anything not offered falls back to 0, "Do not copy".
    TGroupServer group;
    group.ListParamGroupUser = {"copy_3=on"};
    QCOMPARE(Mt4GroupTexts::ClearingDefaultChoice(group, *sources[0], sources), 2);
    group.ListParamGroupUser = {"copy_2=on"}; // a source not offered
    QCOMPARE(Mt4GroupTexts::ClearingDefaultChoice(group, *sources[0], sources), 0);
    // Aggregator=on against server 5, which offers no "Aggregator", gives 0.
    group.ListParamGroupUser = {"Aggregator=on"};
    QCOMPARE(Mt4GroupTexts::ClearingDefaultChoice(group, *sources[3], sources), 0);
}

// The admin sees all five demo groups and the dealer only the three real groups not kept from it,
// in the order the rows are expected.
void TestMt4GroupsView::groupsEachManagerSees_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("main administrator")
        << "admin"
        << QStringList{"real\\standard", "real\\pro", "real\\ecn", "real\\vip", "demo\\contest"};
    QTest::newRow("dealer") << "dealer" << QStringList{"real\\standard", "real\\pro", "real\\ecn"};
}

void TestMt4GroupsView::groupsEachManagerSees()
{
    QFETCH(QString, manager);
    QFETCH(QStringList, groups);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, manager));
    TMT4GroupsView view(seeded.session);
    // The tester and the caption spy are attached before reloadSources, so the reload's model
    // changes are checked and its caption signal is recorded.
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy captions(&view, &TMT4GroupsView::captionChanged);
    view.reloadSources();

    // The demo data holds a single MT4 server, so the combo has exactly one entry.
    QCOMPARE(view.serverList()->count(), 1);
    QCOMPARE(view.serverList()->currentText(), QStringLiteral("MT4 Live"));
    QStringList shown;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        shown << view.model()->index(row, int(Column::Group)).data().toString();
    QCOMPARE(shown, groups);
    // The caption carries the row count, for example "MT4 (3)" for the dealer.
    QCOMPARE(captions.last().at(0).toString(), QStringLiteral("MT4 (%1)").arg(groups.size()));
    // After a reload the first row is current.
    QCOMPARE(view.currentGroup(), view.model()->groupAt(0));
    QCOMPARE(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("№"));
    QCOMPARE(view.model()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("Clearing default"));
    // The reload remembers the chosen server's name under BoxGroupMT4.
    QCOMPARE(ReadSetting("BoxGroupMT4"), QStringLiteral("MT4 Live"));
}

void TestMt4GroupsView::sameServerAgainDoesNotRebuild()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "admin"));
    DemoView demo(seeded.session);
    TSource *server = demo.view.server();
    QVERIFY(server);
    // rebuildCount counts model rebuilds; choosing the server already shown must leave it
    // unchanged.
    const int rebuilds = demo.view.rebuildCount();
    demo.view.chooseServer(server);
    QCOMPARE(demo.view.rebuildCount(), rebuilds);
    // A source without MT4 groups is not a choice.
    demo.view.chooseServer(seeded.session.GetSourceName("LMAX Clearing"));
    QCOMPARE(demo.view.rebuildCount(), rebuilds);
    QCOMPARE(demo.view.server(), server);
    // A reload lists the servers again and shows the remembered one.
    demo.view.reloadSources();
    QCOMPARE(demo.view.rebuildCount(), rebuilds + 1);
    QCOMPARE(demo.view.server(), server);
}

// Unchecking "Show" through the model must update the in-memory group, write key_show=off to the
// database and emit dataChanged, all without telling the user anything.
void TestMt4GroupsView::showIsStored()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "admin"));
    DemoView demo(seeded.session);
    QAbstractItemModelTester tester(demo.view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int row = demo.rowOf("real\\ecn");
    const QModelIndex show = demo.view.model()->index(row, int(Column::Show));
    QVERIFY(demo.view.model()->flags(show) & Qt::ItemIsUserCheckable);
    QCOMPARE(show.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QSignalSpy changed(demo.view.model(), &QAbstractItemModel::dataChanged);
    demo.view.model()->setData(show, Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(show.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!changed.isEmpty());
    const TGroupServer *group = demo.group("real\\ecn");
    QVERIFY(!group->getShow);
    QCOMPARE(GetParamValue(storedLines(seeded.session, group->PK_GROUP_MT4), "key_show"), "off");
    QVERIFY(demo.host.told.isEmpty());
}

void TestMt4GroupsView::clearingDefaultIsStored()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "admin"));
    DemoView demo(seeded.session);
    // Copy entries are keyed by the source's primary key, so the key is built from whatever PK the
    // demo data gives "LMAX Clearing".
    const int lmax = seeded.session.GetSourceName("LMAX Clearing")->PK_SOURCE;
    const QString copyLmax = QStringLiteral("copy_%1").arg(lmax);
    TGroupServer *group = demo.group("real\\pro");
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("LMAX Clearing"));
    const QModelIndex cell =
        demo.view.model()->index(demo.rowOf("real\\pro"), int(Column::ClearingDefault));
    QVERIFY(demo.view.model()->flags(cell) & Qt::ItemIsEditable);
    QCOMPARE(cell.data(Mt4GroupsModel::ChoicesRole).toStringList(),
             QStringList({"Do not copy", "Aggregator", "LMAX Clearing"}));

    demo.view.chooseClearingDefault(group, "Do not copy");
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("Do not copy"));
    QCOMPARE(GetParamValue(storedLines(seeded.session, group->PK_GROUP_MT4), copyLmax), "off");

    demo.view.chooseClearingDefault(group, "LMAX Clearing");
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("LMAX Clearing"));
    QCOMPARE(GetParamValue(storedLines(seeded.session, group->PK_GROUP_MT4), copyLmax), "on");

    // "Aggregator" goes through the aggregator choice; Cancel stores nothing.
    demo.view.chooseClearingDefault(group, "Aggregator");
    QCOMPARE(demo.host.aggregatorAsked, 1);
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("LMAX Clearing"));
    // This reply turns Aggregator on while leaving the LMAX copy on, and the cell then shows
    // "Aggregator", in line with the precedence checked in clearingDefaultText.
    demo.host.aggregatorReply = QStringList{"Aggregator=on", "IgnoreClose=off", copyLmax + "=on"};
    demo.view.chooseClearingDefault(group, "Aggregator");
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("Aggregator"));
    QCOMPARE(GetParamValue(storedLines(seeded.session, group->PK_GROUP_MT4), "Aggregator"), "on");

    // The editor's commit goes the same way, after the editor closed.
    demo.view.model()->setData(cell, "Do not copy", Qt::EditRole);
    // QTRY_COMPARE waits for the event loop, because this commit is applied only after the editor
    // closed, not inside setData.
    QTRY_COMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("Do not copy"));

    // A group whose accounts are hidden keeps its copy target.
    demo.view.setShow(group, false);
    QVERIFY(!(demo.view.model()->flags(cell) & Qt::ItemIsEditable));
    demo.view.chooseClearingDefault(group, "LMAX Clearing");
    QCOMPARE(demo.text("real\\pro", Column::ClearingDefault), QStringLiteral("Do not copy"));
    QVERIFY(demo.host.told.isEmpty());
}

// The dealer may see the tab but not edit it: flags drop the checkable and editable bits and
// setData returns false.
void TestMt4GroupsView::readOnlyWithoutEditRight()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "dealer")); // may see the tab, may not edit it
    DemoView demo(seeded.session);
    TGroupServer *group = demo.group("real\\pro");
    QVERIFY(group);
    const QStringList before = storedLines(seeded.session, group->PK_GROUP_MT4);
    const QModelIndex show = demo.view.model()->index(demo.rowOf("real\\pro"), int(Column::Show));
    const QModelIndex clearing =
        demo.view.model()->index(demo.rowOf("real\\pro"), int(Column::ClearingDefault));
    QVERIFY(!(demo.view.model()->flags(show) & Qt::ItemIsUserCheckable));
    QVERIFY(!(demo.view.model()->flags(clearing) & Qt::ItemIsEditable));
    QVERIFY(!demo.view.model()->setData(show, Qt::Unchecked, Qt::CheckStateRole));

    // Calling the view directly gets past the flags; each call is refused with one "No rights for
    // this action" and nothing changes in memory or in the database.
    demo.view.setShow(group, false);
    demo.view.chooseClearingDefault(group, "Do not copy");
    QCOMPARE(demo.host.told,
             QStringList({"No rights for this action", "No rights for this action"}));
    QVERIFY(group->getShow);
    QCOMPARE(storedLines(seeded.session, group->PK_GROUP_MT4), before);

    // The setup opens read-only; a save that reaches the session anyway is refused.
    demo.host.setupReply = GroupSetupResult{};
    demo.host.setupReply->mappings.insert(3, {});
    demo.view.setupGroup();
    QCOMPARE(demo.host.setups, 1);
    QVERIFY(demo.host.lastReadOnly);
    QVERIFY(!demo.host.setupSaved);
    QCOMPARE(demo.host.told.size(), 3);
    QCOMPARE(storedLines(seeded.session, group->PK_GROUP_MT4), before);
}

void TestMt4GroupsView::setupSavesThroughTheSession()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "admin"));
    DemoView demo(seeded.session);
    const int row = demo.rowOf("real\\ecn");
    // Selecting through the grid is what sets currentGroup, which setupGroup acts on.
    demo.view.grid()->setCurrentIndex(demo.view.model()->index(row, int(Column::Group)));
    TGroupServer *group = demo.view.currentGroup();
    QCOMPARE(group->name_group, QStringLiteral("real\\ecn"));
    const int lmax = seeded.session.GetSourceName("LMAX Clearing")->PK_SOURCE;

    GroupSetupResult result;
    result.groupName = group->name_group;
    result.shownSymbols = {"EURUSD"};
    result.mappings.insert(lmax, {MapEntry{"EURUSD", "EURUSD", lmax, group->name_group}});
    result.managerViews = QMap<QString, bool>{{"former", true}};
    demo.host.setupReply = result;
    demo.view.setupGroup();
    QVERIFY(!demo.host.lastReadOnly);
    QVERIFY(demo.host.setupSaved);
    const QStringList stored = storedLines(seeded.session, group->PK_GROUP_MT4);
    // A mapping is stored as one line of the form symbol&source PK=group&mapped symbol&.
    QVERIFY(stored.contains(QStringLiteral("EURUSD&%1=real\\ecn&EURUSD&").arg(lmax)));
    QCOMPARE(GetParamValue(stored, "manager_view_former"), "on");
    // managerViews lists only "former", yet the existing dealer entry stays on, so the save adds
    // views and does not clear the others.
    QCOMPARE(GetParamValue(stored, "manager_view_dealer"), "on"); // kept
    // After the save the in-memory lines equal what the database holds.
    QCOMPARE(group->ListParamGroupUser, stored);

    // A double click on a row opens the setup as well; one on "Show" does not.
    emit demo.view.grid()->doubleClicked(demo.view.model()->index(row, int(Column::Group)));
    QCOMPARE(demo.host.setups, 2);
    emit demo.view.grid()->doubleClicked(demo.view.model()->index(row, int(Column::Show)));
    QCOMPARE(demo.host.setups, 2);
}

// Changes are made to the in-memory groups and announced through groupMT4Changed; the view must
// update or add or drop rows from that notice alone.
void TestMt4GroupsView::rowsFollowGroupNotices()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, "dealer"));
    DemoView demo(seeded.session);
    QAbstractItemModelTester tester(demo.view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy captions(&demo.view, &TMT4GroupsView::captionChanged);
    TSource *server = demo.view.server();
    TGroupServer *ecn = demo.group("real\\ecn");
    SetParamOnOff(ecn->ListParamGroupUser, "Aggregator", true);
    ecn->ApplyParams();
    emit seeded.session.groupMT4Changed(server, ecn);
    QCOMPARE(demo.text("real\\ecn", Column::ClearingDefault), QStringLiteral("Aggregator"));
    // Only a cell changed and the row count stayed the same, so no caption was emitted.
    QVERIFY(captions.isEmpty());

    // The dealer is given the VIP group: its row comes.
    TGroupServer *vip = server->ListGroupMT4().GetGroupMT4(QStringLiteral("real\\vip"));
    // Granting manager_view_dealer makes the VIP group visible to the dealer, so its row is added
    // and the caption goes from 3 to 4.
    SetParamOnOff(vip->ListParamGroupUser, "manager_view_dealer", true);
    vip->ApplyParams();
    emit seeded.session.groupMT4Changed(server, vip);
    QVERIFY(demo.rowOf("real\\vip") >= 0);
    QCOMPARE(captions.last().at(0).toString(), QStringLiteral("MT4 (4)"));
    // And taken away again.
    SetParamOnOff(vip->ListParamGroupUser, "manager_view_dealer", false);
    emit seeded.session.groupMT4Changed(server, vip);
    QCOMPARE(demo.rowOf("real\\vip"), -1);
    QCOMPARE(captions.last().at(0).toString(), QStringLiteral("MT4 (3)"));
}

QTEST_MAIN(TestMt4GroupsView)
#include "tst_mt4groupsview.moc"
