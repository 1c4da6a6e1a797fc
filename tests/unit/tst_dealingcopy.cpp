// The Groups tab's working copy of account moves (partition, ticks, moves, cancel, removal),
// which accounts it lists, the plan of a save with the book moves it forces, the check of a
// group in use before deletion, and the edit right that every action asks before it runs.

#include "database/dbconfig.h"
#include "database/dbsession.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/managerrights.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/dealingactions.h"
#include "session/viewfilter.h"
#include "support/recordingsender.h"

#include <QHash>
#include <QTest>

#include <functional>

namespace {

class FixedRights final : public ManagerRights
{
public:
    bool admin = true;
    bool editGroups = true;
    bool isLoggedIn() const override { return true; }
    QString managerName() const override { return QStringLiteral("dealer"); }
    bool isMainAdmin() const override { return admin; }
    bool GetParamView(const QString &) const override { return true; }
    bool GetParamEdit(const QString &name) const override
    {
        // Only the "GroupBridge" edit right can be switched off; every other parameter name
        // answers true, so a refusal in refusedWithoutTheEditRight can only come from that one
        // right.
        return name != QLatin1String("GroupBridge") || editGroups;
    }
};

// Hides the accounts whose login it names.
class LoginFilter final : public ViewFilter
{
public:
    // Logins to hide, compared with TUserBridge::Login (for example 1001 for the account with PK
    // 1); an empty list hides nothing.
    QList<int> hidden;
    bool hidesAccount(const TUserBridge &user) const override
    {
        return hidden.contains(user.Login);
    }
};

// Two MT4 groups by name: "shown" and "hidden".
class TwoGroups final : public GroupMT4Directory
{
public:
    // Answers 1 for "shown", 2 for "hidden" and -1 for any other name, so an unknown MT4 group has
    // no key.
    int GroupKey(const QString &name) const override
    {
        return name == QLatin1String("shown") ? 1 : name == QLatin1String("hidden") ? 2 : -1;
    }
    QString GroupName(int pk) const override
    {
        return pk == 1 ? QStringLiteral("shown") : pk == 2 ? QStringLiteral("hidden") : QString();
    }
    // Only keys 1 and 2 get an answer; any other key gets nullopt. The "MT4 group unknown" row
    // expects such an account to stay listed.
    std::optional<bool> UseForManager(int pk, const ViewingManager &) const override
    {
        if (pk == 1 || pk == 2)
            return true;
        return std::nullopt;
    }
    // Key 1 is shown and key 2 is hidden, so an account in the "hidden" MT4 group is left out of
    // the list even for an admin.
    std::optional<bool> Show(int pk) const override
    {
        if (pk == 1 || pk == 2)
            return pk == 1;
        return std::nullopt;
    }
    std::optional<QStringList> UserParams(int) const override { return QStringList(); }
};

// Builds an account with login 1000 + pk (account 3 is login 1003) and dealing group `group` (-1
// for none). `book` goes to AB_Copyer; the save-plan test treats 0 as the A book and 1 as the B
// book. The source takes the account, and the returned pointer is what the tests keep to edit or
// compare it later.
TUserBridge *addAccount(TSource &source, int pk, int group, int book = 0)
{
    auto user = TUserBridge::CreateNull();
    user->PK_USER = pk;
    user->Login = 1000 + pk;
    user->PK_GROUP_BRIDGE_Dealing = group;
    user->AB_Copyer = book;
    return source.AddUser(std::move(user));
}

std::unique_ptr<TSource> mt4Source(int pk, const QString &name)
{
    return std::make_unique<TSource>(pk, name, QStringList{QStringLiteral("SOURCE=MT4_SERVER")});
}

// Turns row indices from available() or selected() into logins. The indices point into entries(),
// so the result follows the order of the partition lists, not the order of the source.
QList<int> logins(const DealingWorkingCopy &copy, const std::vector<int> &rows)
{
    QList<int> result;
    for (const int index : rows)
        result << copy.entries()[size_t(index)].user->Login;
    return result;
}

// A PK_Shablon of -1 gives a group with no template, which forces no book on the accounts moved
// into it.
std::unique_ptr<TGroupBridge> group(int pk, const QString &name, int shablon = -1)
{
    auto made = std::make_unique<TGroupBridge>();
    made->PK_GROUP = pk;
    made->name_group = name;
    made->PK_Shablon = shablon;
    return made;
}

// Builds a template with the regime on, group regime `book` and delta regime 1. The save plan
// built from such a template reports book 1 and start mode 1; switching the regime off leaves no
// book move to ask about.
std::unique_ptr<TShablonBridge> bookTemplate(int pk, int book)
{
    auto shablon = TShablonBridge::CreateNull();
    shablon->PK_SHABLON = pk;
    shablon->ListParamShablon = {QStringLiteral("SetRegim=on"),
                                 QStringLiteral("SetGroupRegim=%1").arg(book),
                                 QStringLiteral("SetDeltaRegim=1")};
    return shablon;
}

} // namespace

class TestDealingCopy final : public QObject
{
    Q_OBJECT

private slots:
    void partitionFollowsTheSelectedGroup();
    void movesAndCancel();
    void moveInNeedsASelectedGroup();
    void movingBackIsNoChange();
    void listedAccounts_data();
    void listedAccounts();
    void removedAccountLeavesItsRow();
    void reloadedAccountTakesTheStoredGroup();
    void savePlanForcesBooksOfChangedAccountsOnly();
    void groupInUseOnAnySource();
    void refusedWithoutTheEditRight_data();
    void refusedWithoutTheEditRight();
};

void TestDealingCopy::partitionFollowsTheSelectedGroup()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    // Accounts 1 and 3 are stored in group 5, account 2 in no group (-1) and account 4 in group 6.
    addAccount(*source, 1, 5);
    addAccount(*source, 2, -1);
    addAccount(*source, 3, 5);
    addAccount(*source, 4, 6);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);

    // No group selected: every account is available.
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1001, 1002, 1003, 1004}));
    QVERIFY(copy.selected().empty());

    // Accounts stored in group 5 become selected. Every other account is available, including
    // account 4, which belongs to another group. Picking a group is not an edit.
    copy.setGroup(5);
    QCOMPARE(logins(copy, copy.selected()), (QList<int>{1001, 1003}));
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1002, 1004}));
    QVERIFY(!copy.hasChanges());
}

void TestDealingCopy::movesAndCancel()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    TUserBridge *a = addAccount(*source, 1, -1);
    addAccount(*source, 2, 6);
    TUserBridge *c = addAccount(*source, 3, -1);
    TUserBridge *d = addAccount(*source, 4, 5);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    copy.setGroup(5);

    // Three ticked accounts in, in the order they were shown.
    copy.tickAvailable(0, true);
    copy.tickAvailable(1, true);
    copy.tickAvailable(2, true);
    QCOMPARE(copy.moveIn(), 3);
    QVERIFY(copy.available().empty());
    // Accounts moved in come after the group's existing member (1004) and keep their shown order.
    // pendingInto(5) counts only these unsaved arrivals.
    QCOMPARE(logins(copy, copy.selected()), (QList<int>{1004, 1001, 1002, 1003}));
    QCOMPARE(copy.pendingInto(5), 3);
    // The account that was in the group goes out.
    copy.tickSelected(0, true);
    QCOMPARE(copy.moveOut(), 1);
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1004}));

    // Changes come in source order: account 1 first and account 4 last. Each change carries the
    // group it has in the working copy (`edited`), so account 4 shows -1 after moving out.
    const auto changes = copy.changes();
    QCOMPARE(int(changes.size()), 4);
    QCOMPARE(changes[0]->user, a);
    QCOMPARE(changes[0]->edited, 5);
    QCOMPARE(changes[3]->user, d);
    QCOMPARE(changes[3]->edited, -1);
    // Nothing touched the accounts.
    QCOMPARE(a->PK_GROUP_BRIDGE_Dealing, -1);
    QCOMPARE(d->PK_GROUP_BRIDGE_Dealing, 5);
    QCOMPARE(c->PK_GROUP_BRIDGE_Dealing, -1);

    // Cancel drops every move, rebuilds the partition from the stored groups and clears every
    // tick.
    copy.cancel();
    QVERIFY(!copy.hasChanges());
    QCOMPARE(logins(copy, copy.selected()), (QList<int>{1004}));
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1001, 1002, 1003}));
    for (const auto &entry : copy.entries())
        QVERIFY(!entry.ticked);
}

void TestDealingCopy::moveInNeedsASelectedGroup()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    addAccount(*source, 1, -1);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    // With no group chosen, moveIn moves nothing even though every available row is ticked, and it
    // leaves no change behind.
    copy.tickAllAvailable(true);
    QCOMPARE(copy.moveIn(), 0);
    QVERIFY(!copy.hasChanges());
}

void TestDealingCopy::movingBackIsNoChange()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    addAccount(*source, 1, 5);
    addAccount(*source, 2, 5);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    copy.setGroup(5);
    copy.tickAllSelected(true);
    // Moving both members out makes two changes. Moving them back in restores their loaded group
    // 5, so nothing is left to save.
    QCOMPARE(copy.moveOut(), 2);
    QCOMPARE(int(copy.changes().size()), 2);
    copy.tickAllAvailable(true);
    QCOMPARE(copy.moveIn(), 2);
    QVERIFY(!copy.hasChanges());
    // Another group chosen keeps the edits.
    copy.tickAllSelected(true);
    copy.moveOut();
    // Switching to group 6 keeps the two pending removals from group 5.
    copy.setGroup(6);
    QCOMPARE(int(copy.changes().size()), 2);
}

void TestDealingCopy::listedAccounts_data()
{
    // Each row sets whether the manager is main admin, whether the account carries
    // manager_view_dealer=on, the account's MT4 group name, and whether the LoginFilter hides its
    // login. `listed` is the expected answer. A non-admin sees the account only when it carries
    // that parameter, and the filter hides it even from an admin.
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("managerView");
    QTest::addColumn<QString>("groupMT4");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<bool>("listed");
    QTest::newRow("admin") << true << false << "" << false << true;
    QTest::newRow("dealer without sight") << false << false << "" << false << false;
    QTest::newRow("dealer with sight") << false << true << "" << false << true;
    QTest::newRow("filtered") << true << false << "" << true << false;
    QTest::newRow("MT4 group shown") << true << false << "shown" << false << true;
    QTest::newRow("MT4 group hidden") << true << false << "hidden" << false << false;
    QTest::newRow("MT4 group unknown") << true << false << "other" << false << true;
}

void TestDealingCopy::listedAccounts()
{
    QFETCH(bool, admin);
    QFETCH(bool, managerView);
    QFETCH(QString, groupMT4);
    QFETCH(bool, filtered);
    QFETCH(bool, listed);
    auto source = mt4Source(1, QStringLiteral("Live"));
    TwoGroups groups;
    source->SetGroupsMT4(&groups);
    TUserBridge *user = addAccount(*source, 1, -1);
    user->group_mt4 = groupMT4;
    if (managerView)
        user->Listparam.append(QStringLiteral("manager_view_dealer=on"));
    FixedRights rights;
    rights.admin = admin;
    LoginFilter filter;
    if (filtered)
        filter.hidden << user->Login;
    // The static Listed check must agree with load: the account appears in entries() exactly when
    // Listed is true.
    QCOMPARE(DealingWorkingCopy::Listed(*user, rights, filter), listed);
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    QCOMPARE(copy.entries().size(), size_t(listed ? 1 : 0));
}

void TestDealingCopy::removedAccountLeavesItsRow()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    addAccount(*source, 1, -1);
    TUserBridge *gone = addAccount(*source, 2, 5);
    addAccount(*source, 3, -1);
    addAccount(*source, 4, 5);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    copy.setGroup(5);
    // The available rows are 1001 and 1003, so row 1 moves account 3 into group 5. This is the
    // only change.
    copy.tickAvailable(1, true);
    copy.moveIn();
    // Removing account 2, a stored member of group 5, drops its row from the selected list.
    // Account 3's move is untouched.
    copy.removeUser(gone);
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1001}));
    QCOMPARE(logins(copy, copy.selected()), (QList<int>{1004, 1003}));
    QCOMPARE(int(copy.changes().size()), 1);
}

// Another console moved accounts: the snapshot follows the stored group; a move the manager
// is making stays a move.
void TestDealingCopy::reloadedAccountTakesTheStoredGroup()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    TUserBridge *idle = addAccount(*source, 1, -1);
    TUserBridge *moving = addAccount(*source, 2, -1);
    addAccount(*source, 3, -1);
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    copy.setGroup(5);
    // After setGroup(5) the available rows are 1001, 1002 and 1003, so row 1 moves account 2 in.
    // The available list is then 1001 and 1003, so the next tick of row 1 lands on account 3.
    copy.tickAvailable(1, true);
    copy.moveIn();
    copy.tickAvailable(1, true); // account 3

    // These stored values stand for groups written by another console.
    idle->PK_GROUP_BRIDGE_Dealing = 5;
    moving->PK_GROUP_BRIDGE_Dealing = 6;
    // listedUser(1) returns idle, whose PK_USER is 1.
    QCOMPARE(copy.listedUser(1), idle);
    // accountReloaded answers true for a listed account and false for null.
    QVERIFY(copy.accountReloaded(idle));
    QVERIFY(copy.accountReloaded(moving));
    QVERIFY(!copy.accountReloaded(nullptr));
    // The reloaded idle account joins group 5 with no change. The moving account stays in group 5
    // in the copy, and its change now records loaded 6 against edited 5.
    QCOMPARE(logins(copy, copy.selected()), (QList<int>{1001, 1002}));
    QCOMPARE(logins(copy, copy.available()), (QList<int>{1003}));
    // The tick on account 3 survives the reload.
    QVERIFY(copy.availableAt(0)->ticked);
    const auto changes = copy.changes();
    QCOMPARE(int(changes.size()), 1);
    QCOMPARE(changes.front()->user, moving);
    QCOMPARE(changes.front()->loaded, 6);
    QCOMPARE(changes.front()->edited, 5);
}

void TestDealingCopy::savePlanForcesBooksOfChangedAccountsOnly()
{
    auto source = mt4Source(1, QStringLiteral("Live"));
    addAccount(*source, 1, -1, 0);                    // moves into the B-book group, on A
    TUserBridge *onB = addAccount(*source, 2, -1, 1); // moves in, already on B: skipped
    addAccount(*source, 3, 5, 0);                     // in the group, not changed: not moved
    TUserBridge *out = addAccount(*source, 4, 5, 0);  // moves out: no book
    addAccount(*source, 5, -1, 0);                    // moves into a group without template
    std::vector<std::unique_ptr<TGroupBridge>> groups;
    groups.push_back(group(5, QStringLiteral("B book"), 70));
    groups.push_back(group(6, QStringLiteral("Plain")));
    std::vector<std::unique_ptr<TShablonBridge>> templates;
    templates.push_back(bookTemplate(70, 1));
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(source.get(), rights, filter);
    // In group 5 the available accounts are 1, 2 and 5 in source order, so rows 0 and 1 move
    // accounts 1 and 2 in. The selected list then reads 1003, 1004, 1001, 1002.
    copy.setGroup(5);
    copy.tickAvailable(0, true);
    copy.tickAvailable(1, true);
    copy.moveIn();
    copy.tickSelected(1, true); // account 4 (account 3 is row 0)
    copy.moveOut();
    copy.setGroup(6);
    // Group 6 lists every account not stored in it, in source order, so account 5 is the last
    // available row.
    copy.tickAvailable(int(copy.available().size()) - 1, true); // account 5, last of source order
    QCOMPARE(copy.availableAt(int(copy.available().size()) - 1)->user->Login, 1005);
    copy.moveIn();

    const DealingSavePlan plan = DealingActions::PlanSave(copy, rights, groups, templates);
    QCOMPARE(plan.pkSource, source->PK_SOURCE);
    // The four changes in source order: accounts 1 and 2 into group 5, account 4 out (group -1),
    // and account 5 into group 6.
    QCOMPARE(int(plan.changes.size()), 4);
    QCOMPARE(plan.changes[1].pkUser, onB->PK_USER);
    QCOMPARE(plan.changes[2].pkUser, out->PK_USER);
    QCOMPARE(plan.changes[2].pkGroup, -1);
    // Only account 1 needs a book move. Account 2 already has AB_Copyer 1, account 3 did not
    // change, account 4 left the group, and group 6 has no template.
    QCOMPARE(int(plan.bookMoves.size()), 1);
    QCOMPARE(plan.bookMoves[0].count(), 1);
    QCOMPARE(source->GetUserPK(plan.bookMoves[0].moves[0].pkUser)->Login, 1001);
    QCOMPARE(plan.bookMoves[0].book, 1);
    QCOMPARE(plan.bookMoves[0].startMode, 1);
    QCOMPARE(plan.question(),
             QStringLiteral("Save 4 accounts and move 1 account to the B book: 1 on Live?"));

    // Without a book to force, a save asks nothing.
    templates.front()->ListParamShablon = {QStringLiteral("SetRegim=off")};
    QVERIFY(DealingActions::PlanSave(copy, rights, groups, templates).question().isEmpty());
}

void TestDealingCopy::groupInUseOnAnySource()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(mt4Source(1, QStringLiteral("Live")));
    sources.push_back(mt4Source(2, QStringLiteral("Demo")));
    addAccount(*sources[0], 1, -1);
    addAccount(*sources[1], 2, 5); // another source than the one shown
    FixedRights rights;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(sources[0].get(), rights, filter);
    // The count covers the stored groups of accounts on every source, so the Demo account in group
    // 5 counts even though the copy shows Live.
    QCOMPARE(DealingActions::AccountsInGroup(sources, &copy, 5), 1);
    QCOMPARE(DealingActions::AccountsInGroup(sources, &copy, 6), 0);
    // An unsaved move into the group counts too.
    copy.setGroup(6);
    // Account 1 is the only available Live account, and the move leaves it unsaved in group 6.
    copy.tickAllAvailable(true);
    copy.moveIn();
    QCOMPARE(DealingActions::AccountsInGroup(sources, &copy, 6), 1);

    // The database is never opened: the use is found before any statement.
    DbSession closed{DbConfig{}};
    const auto used = group(5, QStringLiteral("Used"));
    int inUse = 0;
    // The in-use count comes back through the last pointer. With one account still in group 5,
    // deletion answers NotSaved.
    QCOMPARE(DealingActions::DeleteGroup(rights, closed, sources, &copy, *used, &inUse),
             ActionResult::NotSaved);
    QCOMPARE(inUse, 1);
}

void TestDealingCopy::refusedWithoutTheEditRight_data()
{
    QTest::addColumn<QString>("action");
    // One row for each action name; the name picks the branch of the test that runs that action.
    for (const char *action : {"save", "new", "delete", "default", "rename", "colour", "template"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

// A manager who may only look changes nothing: every action answers Refused before it writes
// or sends (a closed database would answer NotSaved if a statement were tried).
void TestDealingCopy::refusedWithoutTheEditRight()
{
    QFETCH(QString, action);
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(mt4Source(1, QStringLiteral("Live")));
    TUserBridge *user = addAccount(*sources[0], 1, -1);
    std::vector<std::unique_ptr<TGroupBridge>> groups;
    groups.push_back(group(5, QStringLiteral("Desk"), -1));
    TGroupBridge &desk = *groups.front();
    const auto shablon = bookTemplate(70, 1);
    FixedRights rights;
    // Clearing editGroups takes away only the "GroupBridge" edit right; the manager can still view
    // everything.
    rights.editGroups = false;
    ViewFilter filter;
    DealingWorkingCopy copy;
    copy.load(sources[0].get(), rights, filter);
    copy.setGroup(5);
    copy.tickAllAvailable(true);
    // The copy holds one pending move of account 1 into group 5, so a save would have something to
    // write.
    copy.moveIn();
    DbSession closed{DbConfig{}};
    // RecordingSender counts send attempts, and BridgeCommands sends through it, so any command
    // reaching the bridge shows in `attempts`.
    RecordingSender sender;
    BridgeCommands bridge(sender);

    // The result starts as Saved, so a branch that never set it would fail the Refused check.
    ActionResult result = ActionResult::Saved;
    if (action == QLatin1String("save")) {
        const DealingSavePlan plan = DealingActions::PlanSave(copy, rights, groups, {});
        result = DealingActions::Save(rights, closed, &bridge, sources, plan, copy).result;
        // A refused save leaves the pending move in the working copy.
        QVERIFY(copy.hasChanges());
    } else if (action == QLatin1String("new")) {
        // NewGroup returns a falsy value and writes its result through the pointer.
        QVERIFY(!DealingActions::NewGroup(rights, closed, groups, &result));
    } else if (action == QLatin1String("delete")) {
        // Cancelling first removes the pending move, so the group is not in use. A NotSaved answer
        // for an in-use group therefore cannot hide the refusal.
        copy.cancel();
        result = DealingActions::DeleteGroup(rights, closed, sources, &copy, desk, nullptr);
    } else if (action == QLatin1String("default")) {
        result = DealingActions::SetDefault(rights, closed, bridge, groups, desk, true);
    } else if (action == QLatin1String("rename")) {
        result = DealingActions::Rename(rights, closed, bridge, desk, QStringLiteral("Other"));
    } else if (action == QLatin1String("colour")) {
        result = DealingActions::SetColor(rights, closed, bridge, desk, 255);
    } else if (action == QLatin1String("template")) {
        // Storing account 1 in group 5 gives the template plan one account to move. The plan is
        // built even without the edit right, and the refused choice must leave AB_Copyer at 0.
        user->PK_GROUP_BRIDGE_Dealing = 5;
        const BookMovePlan plan =
            DealingActions::PlanTemplateChoice(rights, sources, desk, shablon.get());
        QCOMPARE(plan.count(), 1);
        result = DealingActions::ChooseTemplate(rights, closed, &bridge, sources, desk, 70, plan,
                                                nullptr);
        QCOMPARE(user->AB_Copyer, 0);
    }
    // A refused action sends nothing and leaves Desk with its name, default colour, no template
    // and no default flag. Account 1's stored group changes only where the test itself set it.
    QCOMPARE(result, ActionResult::Refused);
    QCOMPARE(sender.attempts, 0);
    QCOMPARE(desk.name_group, QStringLiteral("Desk"));
    QCOMPARE(desk.Color_group, TGroupBridge::DefaultColor);
    QCOMPARE(desk.PK_Shablon, -1);
    QVERIFY(!desk.GetDefault());
    QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, action == QLatin1String("template") ? 5 : -1);
}

QTEST_GUILESS_MAIN(TestDealingCopy)
#include "tst_dealingcopy.moc"
