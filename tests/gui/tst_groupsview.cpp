// The Groups tab on the demo data set: its models under the model tester, the question when
// unsaved moves would be left, a manager who may only look, the question of a template choice,
// and a save of two moved accounts reaching bridge-sim.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/bytestream.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/groups/groupsdialoghost.h"
#include "views/groups/grouprows.h"
#include "views/groups/groupsmodels.h"
#include "views/groups/groupsview.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

namespace {

using TestSupport::DemoPassword;
using TestSupport::SeededSession;

// Answers every question at once and keeps what was asked and told.
struct AnsweringHost final : GroupsDialogHost
{
    // Every question is answered yes unless a test changes this.
    bool yes = true;
    // Defaults to staying, so nothing is left or dropped unless a test picks another answer.
    Unsaved unsaved = Unsaved::Stay;
    QColor color{10, 20, 30};
    // Question texts in the order asked; the colour picker records the word "colour" instead of a
    // question.
    QStringList asked;
    QStringList told;

    QColor chooseColor(const QColor &) override
    {
        asked << QStringLiteral("colour");
        return color;
    }
    bool confirm(const QString &question) override
    {
        asked << question;
        return yes;
    }
    Unsaved askUnsaved(const QString &question) override
    {
        asked << question;
        return unsaved;
    }
    void tell(const QString &message) override { told << message; }
};


// Takes the leading 32-bit integer of each message sent on the main channel, giving the sequence
// of message codes.
QList<int> codes(const RecordingSender &sender)
{
    QList<int> result;
    for (const QByteArray &message : sender.main) {
        ByteReader reader(message);
        result << reader.readInt32();
    }
    return result;
}

int groupRow(const GroupsModel &model, const QString &name)
{
    for (int row = 0; row < model.objectCount(); ++row) {
        if (model.group(row)->name_group == name)
            return row;
    }
    return -1;
}

// Returns -100 when the row is missing or the query fails, a value distinct from any key and from
// -1 or 0.
int storedGroupOf(DbSession &db, int pkUser)
{
    DbQuery query(db, QStringLiteral("SELECT PK_GROUP_BRIDGE_DEALING FROM USER_BRIDGE "
                                     "WHERE PK_USER = :PK"));
    query.bind(QStringLiteral(":PK"), pkUser);
    if (!OpenQuery(query) || !query.next())
        return -100;
    return query.fieldInt(QStringLiteral("PK_GROUP_BRIDGE_DEALING"), -100);
}

} // namespace

class TestGroupsView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }

    void templateChoices_data();
    void templateChoices();
    void modelsFollowTheActions();
    void leavingWithUnsavedMoves_data();
    void leavingWithUnsavedMoves();
    void sourceChangeAsksFirst();
    void lookingOnlyChangesNothing();
    void templateChoiceAsksWithCounts();
    void twoAccountsSavedOnBridgeSim();
};

void TestGroupsView::templateChoices_data()
{
    QTest::addColumn<int>("pkShablon");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("keyOfIndex");
    // The columns are pkShablon, shown and index/keyOfIndex. index is checked on its own: 0 is the
    // Empty choice with key -1, 1 and 2 are the two templates, and 3 is past the end, which also
    // gives -1.
    QTest::newRow("stored template") << 12 << "Second" << 2 << 12;
    // Neither -1 nor 0 names a template, and neither does 99, a key with no template; all three
    // show "Empty".
    QTest::newRow("none (-1)") << -1 << "Empty" << 0 << -1;
    QTest::newRow("none (0)") << 0 << "Empty" << 1 << 11;
    QTest::newRow("deleted template") << 99 << "Empty" << 3 << -1;
}

// The Template column's text and the key behind each choice.
void TestGroupsView::templateChoices()
{
    QFETCH(int, pkShablon);
    QFETCH(QString, shown);
    QFETCH(int, index);
    QFETCH(int, keyOfIndex);
    std::vector<std::unique_ptr<TShablonBridge>> templates;
    for (const auto &[pk, name] : {std::pair{11, "First"}, std::pair{12, "Second"}}) {
        templates.push_back(TShablonBridge::CreateNull());
        templates.back()->PK_SHABLON = pk;
        templates.back()->name_shablon = QLatin1String(name);
    }
    TGroupBridge group;
    group.PK_Shablon = pkShablon;
    QCOMPARE(GroupTemplateName(group, templates), shown);
    // Choices start with "Empty" and then follow the templates' order.
    QCOMPARE(GroupTemplateChoices(templates), (QStringList{"Empty", "First", "Second"}));
    QCOMPARE(GroupTemplateKey(templates, index), keyOfIndex);
}

// Every model under the tester while groups come and go and accounts move.
void TestGroupsView::modelsFollowTheActions()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    ViewFilter filter;
    TGroupsView view(session, filter);
    AnsweringHost host;
    RecordingSender sender;
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    // Each tester checks its model's structure on every change, and failures become QtTest
    // failures.
    QAbstractItemModelTester groupsTester(view.groupsModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester availableTester(
        view.availableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester selectedTester(view.selectedModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy caption(&view, &TGroupsView::captionChanged);
    view.reloadSources();
    // One reload announces the caption once.
    QCOMPARE(caption.count(), 1);

    GroupsModel *groups = view.groupsModel();
    QCOMPARE(groups->rowCount(), int(session.ListGroupBridge().size()));
    // After a reload, the first group is selected.
    QCOMPARE(view.selectedGroup(), groups->group(0));
    QVERIFY(view.source());
    const int row = groupRow(*groups, QStringLiteral("B-Book Retail"));
    QVERIFY(row >= 0);
    QCOMPARE(groups->cell(row, int(GroupColumn::Default)).checked, true);
    QCOMPARE(groups->cell(row, int(GroupColumn::Template)).text, QStringLiteral("B-book delayed"));
    // The Template cell offers its choices through ChoicesRole, starting with "Empty".
    QCOMPARE(groups->data(groups->index(row, int(GroupColumn::Template)), GroupsModel::ChoicesRole)
                 .toStringList()
                 .first(),
             QStringLiteral("Empty"));

    // A new group, named after the first free number, is selected with no account in it.
    QCOMPARE(view.newGroup(), ActionResult::Saved);
    TGroupBridge *fresh = view.selectedGroup();
    QVERIFY(fresh);
    QCOMPARE(fresh->name_group, QStringLiteral("Group1"));
    QCOMPARE(groups->rowCount(), int(session.ListGroupBridge().size()));
    QCOMPARE(view.selectedModel()->accountCount(), 0);
    QCOMPARE(view.selectedModel()->rowCount(), 1); // the empty row
    QCOMPARE(view.selectedModel()->cell(0, int(GroupAccountColumn::Account)).text, QString());

    // Ticks through the grid's check boxes, then a move and a cancel.
    const int available = view.availableModel()->accountCount();
    QVERIFY(available >= 3);
    for (int r = 0; r < 3; ++r)
        QVERIFY(view.availableModel()->setData(
            view.availableModel()->index(r, int(GroupAccountColumn::Tick)), Qt::Checked,
            Qt::CheckStateRole));
    view.moveIn();
    QCOMPARE(view.selectedModel()->accountCount(), 3);
    QCOMPARE(view.availableModel()->accountCount(), available - 3);
    // Cancel drops the moves and selects the first group again.
    view.cancel();
    QVERIFY(!view.workingCopy().hasChanges());
    QCOMPARE(view.selectedGroup(), groups->group(0));
    // The new group keeps no pending moves after cancel.
    QCOMPARE(view.workingCopy().pendingInto(fresh->PK_GROUP), 0);
    QCOMPARE(view.availableModel()->accountCount() + view.selectedModel()->accountCount(),
             int(view.workingCopy().entries().size()));
    // Neither the moves nor the cancel sends anything, since nothing was saved.
    QVERIFY(sender.main.isEmpty());

    // Rename through the Name cell: stored, announced with code 10.
    QSignalSpy regrouped(&view, &TGroupsView::accountsRegrouped);
    const int freshRow = groups->rowOf(fresh);
    QVERIFY(groups->flags(groups->index(freshRow, int(GroupColumn::Name))) & Qt::ItemIsEditable);
    QVERIFY(groups->setData(groups->index(freshRow, int(GroupColumn::Name)),
                            QStringLiteral("Night desk"), Qt::EditRole));
    QCOMPARE(fresh->name_group, QStringLiteral("Night desk"));
    // The rename sends exactly one code 10 and signals one regroup, without telling the host
    // anything.
    QCOMPARE(codes(sender), (QList<int>{10}));
    QCOMPARE(regrouped.count(), 1);
    QVERIFY(host.told.isEmpty());

    // The default flag moves to the new group: two notices, one default.
    QVERIFY(!groups->setData(groups->index(freshRow, int(GroupColumn::Default)), Qt::Checked,
                             Qt::CheckStateRole));
    QVERIFY(fresh->GetDefault());
    int defaults = 0;
    for (const auto &group : session.ListGroupBridge())
        defaults += group->GetDefault() ? 1 : 0;
    QCOMPARE(defaults, 1);
    QCOMPARE(codes(sender), (QList<int>{10, 10, 10}));

    // Delete asks, then the row goes and the row in its place is selected.
    view.selectGroup(fresh);
    const int groupsBefore = groups->rowCount();
    QCOMPARE(view.deleteGroup(), ActionResult::Saved);
    QVERIFY(host.asked.last().startsWith(QStringLiteral("Delete group Night desk")));
    QCOMPARE(groups->rowCount(), groupsBefore - 1);
    QVERIFY(view.selectedGroup());

    // A group that accounts use is not deleted.
    view.selectGroup(groups->group(groupRow(*groups, QStringLiteral("A-Book Core"))));
    QCOMPARE(view.deleteGroup(), ActionResult::NotSaved);
    QVERIFY(host.told.last().startsWith(QStringLiteral("Group user. Delete link")));
    QCOMPARE(groups->rowCount(), groupsBefore - 1);
}

void TestGroupsView::leavingWithUnsavedMoves_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<bool>("stillChanged");
    QTest::addColumn<int>("notices");
    // notices is the expected number of code 6 messages: one per moved account when saving, none
    // otherwise.
    QTest::newRow("save") << int(GroupsDialogHost::Unsaved::Save) << true << false << 2;
    QTest::newRow("discard") << int(GroupsDialogHost::Unsaved::Discard) << true << false << 0;
    QTest::newRow("stay") << int(GroupsDialogHost::Unsaved::Stay) << false << true << 0;
}

void TestGroupsView::leavingWithUnsavedMoves()
{
    QFETCH(int, answer);
    QFETCH(bool, leaves);
    QFETCH(bool, stillChanged);
    QFETCH(int, notices);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    ViewFilter filter;
    TGroupsView view(seeded.session, filter);
    AnsweringHost host;
    // The data row carries the answer as an int because the enum is not a registered test column
    // type.
    host.unsaved = GroupsDialogHost::Unsaved(answer);
    RecordingSender sender;
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    view.reloadSources();
    QVERIFY(view.mayLeave()); // nothing to ask yet
    QVERIFY(host.asked.isEmpty());

    QCOMPARE(view.newGroup(), ActionResult::Saved);
    const int key = view.selectedGroup()->PK_GROUP;
    // Ticks the first two available accounts directly on the working copy, rather than through the
    // grid.
    view.workingCopy().tickAvailable(0, true);
    view.workingCopy().tickAvailable(1, true);
    view.moveIn();
    // Kept so the stored row and the model field can be checked after the answer.
    TUserBridge *moved = view.workingCopy().selectedAt(0)->user;

    QCOMPARE(view.mayLeave(), leaves);
    QCOMPARE(host.asked.size(), 1);
    QVERIFY(
        host.asked.first().startsWith(QStringLiteral("Account moves not saved: 2 accounts on ")));
    QCOMPARE(view.workingCopy().hasChanges(), stillChanged);
    // QList<int>(notices, 6) is notices copies of 6: {6, 6} after saving and an empty list
    // otherwise.
    QCOMPARE(codes(sender), QList<int>(notices, 6));
    // Only a save puts the account's group key into both the database and the in-memory account.
    QCOMPARE(storedGroupOf(*seeded.session.database(), moved->PK_USER) == key, notices > 0);
    QCOMPARE(moved->PK_GROUP_BRIDGE_Dealing == key, notices > 0);
}

// Another source with unsaved moves asks; staying keeps the shown source and the moves.
void TestGroupsView::sourceChangeAsksFirst()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    ViewFilter filter;
    TGroupsView view(seeded.session, filter);
    AnsweringHost host;
    RecordingSender sender;
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    view.reloadSources();
    QVERIFY2(view.sourceBox()->count() >= 2, "the demo has accounts on two sources");
    TSource *shown = view.source();
    // The source box keeps each source's pointer as a void* in its item data.
    auto *other = static_cast<TSource *>(view.sourceBox()->itemData(1).value<void *>());
    QVERIFY(other && other != shown);

    // Ticking everything in the selected group and moving it out leaves unsaved changes.
    view.workingCopy().tickAllSelected(true);
    view.moveOut();
    QVERIFY(view.workingCopy().hasChanges());
    host.unsaved = GroupsDialogHost::Unsaved::Stay;
    // Staying refuses the switch, and the box goes back to the shown source's name.
    QVERIFY(!view.setSource(other));
    QCOMPARE(view.source(), shown);
    QCOMPARE(view.sourceBox()->currentText(), shown->NameSource);
    QVERIFY(view.workingCopy().hasChanges());

    host.unsaved = GroupsDialogHost::Unsaved::Discard;
    // Discarding switches the source and drops the moves without sending anything.
    QVERIFY(view.setSource(other));
    QCOMPARE(view.source(), other);
    QVERIFY(!view.workingCopy().hasChanges());
    QVERIFY(sender.main.isEmpty());

    // A reload of the model keeps the chosen source and group by name.
    TGroupBridge *chosen = view.groupsModel()->group(1);
    view.selectGroup(chosen);
    // The name is copied first because the reload below rebuilds the model and the view has to
    // find the group again by name.
    const QString groupName = chosen->name_group;
    seeded.session.unloadModel();
    QVERIFY(seeded.session.loadModel());
    view.reloadSources();
    // The second source, chosen above, is still shown after the reload.
    QCOMPARE(view.sourceBox()->currentIndex(), 1);
    QCOMPARE(view.source()->NameSource, view.sourceBox()->currentText());
    QVERIFY(view.selectedGroup());
    QCOMPARE(view.selectedGroup()->name_group, groupName);
}

// "dealer" may look at the groups but not edit them: nothing is editable, nothing is stored.
void TestGroupsView::lookingOnlyChangesNothing()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded, QStringLiteral("dealer")));
    ViewFilter filter;
    TGroupsView view(seeded.session, filter);
    AnsweringHost host;
    RecordingSender sender;
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    view.reloadSources();
    GroupsModel *groups = view.groupsModel();
    QVERIFY(groups->rowCount() > 0);
    // Nothing is editable or checkable for a manager who may only look, and a direct setData is
    // refused without changing the name.
    QVERIFY(!groups->editable());
    QVERIFY(!(groups->flags(groups->index(0, int(GroupColumn::Name))) & Qt::ItemIsEditable));
    QVERIFY(
        !(groups->flags(groups->index(0, int(GroupColumn::Default))) & Qt::ItemIsUserCheckable));
    const QString name = groups->group(0)->name_group;
    QVERIFY(!groups->setData(groups->index(0, int(GroupColumn::Name)), QStringLiteral("X"),
                             Qt::EditRole));
    QCOMPARE(groups->group(0)->name_group, name);

    // newGroup, chooseColor, deleteGroup and save are each refused and each tells the refusal,
    // hence four told messages.
    const int count = groups->rowCount();
    QCOMPARE(view.newGroup(), ActionResult::Refused);
    QCOMPARE(view.chooseColor(), ActionResult::Refused);
    QCOMPARE(view.deleteGroup(), ActionResult::Refused);
    // The working copy still moves accounts locally; only the save is refused.
    view.workingCopy().tickAllSelected(true);
    view.moveOut();
    QCOMPARE(view.save(), ActionResult::Refused);
    QCOMPARE(groups->rowCount(), count);
    QVERIFY(sender.main.isEmpty());
    // The colour picker is never opened when the action is refused.
    QVERIFY(!host.asked.contains(QStringLiteral("colour")));
    QCOMPARE(host.told.size(), 4);
    QCOMPARE(host.told.first(), refusalText(ActionResult::Refused));
}

// Choosing a template that forces a book asks first with the counts; "no" stores nothing.
void TestGroupsView::templateChoiceAsksWithCounts()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    ViewFilter filter;
    TGroupsView view(session, filter);
    AnsweringHost host;
    RecordingSender sender;
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    view.reloadSources();
    GroupsModel *groups = view.groupsModel();
    const int row = groupRow(*groups, QStringLiteral("A-Book Core"));
    QVERIFY(row >= 0);
    TGroupBridge *group = groups->group(row);
    const int before = group->PK_Shablon;
    // Counts the accounts the question should mention: dealing group is this group and AB_Copyer
    // is 0.
    int onA = 0;
    for (const auto &source : session.ListSource())
        for (const auto &user : source->ListUser())
            onA += user->PK_GROUP_BRIDGE_Dealing == group->PK_GROUP && user->AB_Copyer == 0;
    QVERIFY(onA > 0);
    const QStringList choices =
        groups->data(groups->index(row, int(GroupColumn::Template)), GroupsModel::ChoicesRole)
            .toStringList();
    const int bBook = int(choices.indexOf(QStringLiteral("B-book delayed")));
    QVERIFY(bBook > 0);
    const QModelIndex cell = groups->index(row, int(GroupColumn::Template));

    host.yes = false;
    // With "no", the question is asked once and neither the template nor the link changes.
    groups->setData(cell, bBook, Qt::EditRole);
    QCOMPARE(host.asked.size(), 1);
    // The count is followed by "s" unless it is 1; three accounts, for example, give "Move 3
    // accounts".
    QVERIFY2(host.asked.first().startsWith(QStringLiteral("Move %1 account%2 to the B book: ")
                                               .arg(onA)
                                               .arg(onA == 1 ? QString() : QStringLiteral("s"))),
             qPrintable(host.asked.first()));
    QCOMPARE(group->PK_Shablon, before);
    QVERIFY(sender.main.isEmpty());

    host.yes = true;
    QSignalSpy regrouped(&view, &TGroupsView::accountsRegrouped);
    groups->setData(cell, bBook, Qt::EditRole);
    QCOMPARE(groups->cell(row, int(GroupColumn::Template)).text, QStringLiteral("B-book delayed"));
    // One code 5 for the template, then a 1 and a 24 for each moved account; two accounts, for
    // example, give {5, 1, 24, 1, 24}.
    QList<int> expected{5};
    for (int i = 0; i < onA; ++i)
        expected << 1 << 24;
    QCOMPARE(codes(sender), expected);
    QCOMPARE(regrouped.count(), 1);
}

// Against the stand-in bridge: two accounts moved into a group and saved are two rows and two
// code-6 notices, each of which bridge-sim reads and logs.
void TestGroupsView::twoAccountsSavedOnBridgeSim()
{
    // With no simulator program named, the test is skipped locally or fails in CI.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    QString error;
    TestSupport::SimProcess bridge;
    // Passes a long log interval to the simulator on start.
    QVERIFY2(bridge.start(seeded, {"--log-interval", "600"}, &error), qPrintable(error));
    session.startAfterLogin();
    // No recording sender is set, so the real link sends; the main connection has to come up
    // first, within 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->isMainConnected(), 20000);

    ViewFilter filter;
    TGroupsView view(session, filter);
    AnsweringHost host;
    view.setDialogHost(&host);
    view.reloadSources();
    // Shown on screen so the grid works as it does for a user; the ticks go through model setData.
    view.resize(1000, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.newGroup(), ActionResult::Saved);
    const int key = view.selectedGroup()->PK_GROUP;
    QVERIFY(view.availableModel()->setData(
        view.availableModel()->index(0, int(GroupAccountColumn::Tick)), Qt::Checked,
        Qt::CheckStateRole));
    QVERIFY(view.availableModel()->setData(
        view.availableModel()->index(1, int(GroupAccountColumn::Tick)), Qt::Checked,
        Qt::CheckStateRole));
    view.moveIn();
    QCOMPARE(view.selectedModel()->accountCount(), 2);
    // Remembered before the save so their stored group can be checked afterwards.
    QList<TUserBridge *> moved{view.workingCopy().selectedAt(0)->user,
                               view.workingCopy().selectedAt(1)->user};
    QSignalSpy regrouped(&view, &TGroupsView::accountsRegrouped);
    QCOMPARE(view.save(), ActionResult::Saved);
    QVERIFY2(host.told.isEmpty(), qPrintable(host.told.join('\n')));
    QCOMPARE(regrouped.count(), 1);

    // A separate connection reads what the save and the simulator wrote to the database.
    std::unique_ptr<DbSession> reader = seeded.writer();
    for (TUserBridge *user : moved)
        QCOMPARE(storedGroupOf(*reader, user->PK_USER), key);
    // bridge-sim logs each code 6 it read as a reload of the account's dealing group.
    const auto logged = [&] {
        DbQuery query(*reader, QStringLiteral("SELECT COUNT(*) AS N FROM BRIDGE_LOG "
                                              "WHERE TEXT_LOG LIKE :T"));
        query.bind(QStringLiteral(":T"),
                   QStringLiteral("Dealing group: account % dealing group %1").arg(key));
        return OpenQuery(query) && query.next() ? query.fieldInt(QStringLiteral("N"), 0) : -1;
    };
    // The simulator reads and logs asynchronously, so this polls until both notices appear or 20
    // seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(logged(), 2, 20000);
    session.shutdown();
}

QTEST_MAIN(TestGroupsView)
#include "tst_groupsview.moc"
