// The copier view's working copy of a master source's rules: what an add accepts, what a remove
// does, and the save plan it makes against the source's stored rules.

#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/copierworkingcopy.h"

#include <QTest>

namespace {

TUserBridge *addAccount(TSource &source, int pk, int login)
{
    auto user = TUserBridge::CreateNull();
    user->PK_USER = pk;
    user->Login = login;
    return source.AddUser(std::move(user));
}

std::unique_ptr<TRULES> storedRule(int pk, int master, int slave)
{
    auto rule = TRULES::CreateNull(master, slave);
    rule->PK_RULES = pk;
    return rule;
}

// Two MT4 servers; login 100 exists on both.
struct World
{
    TSource master{3, "Master", {"SOURCE=MT4_SERVER"}};
    TSource slave{4, "Slave", {"SOURCE=MT4_SERVER"}};
    TUserBridge *m100 = addAccount(master, 10, 100);
    TUserBridge *m101 = addAccount(master, 11, 101);
    TUserBridge *s100 = addAccount(slave, 20, 100);
    TUserBridge *s102 = addAccount(slave, 21, 102);
};

} // namespace

class TestCopierWorkingCopy final : public QObject
{
    Q_OBJECT

private slots:
    void addGuards_data();
    void addGuards();
    void removeMarksAndFreesOnlyNewRules();
    void planAgainstTheStoredRules();
    void reloadAndDropForgetEverything();
};

void TestCopierWorkingCopy::addGuards_data()
{
    QTest::addColumn<QString>("masterSide");
    QTest::addColumn<QString>("slaveSide");
    QTest::addColumn<bool>("withMaster");
    QTest::addColumn<int>("result");

    using R = CopierWorkingCopy::AddResult;
    QTest::newRow("same login on another server is a pair") << "m100"
                                                            << "s100" << true << int(R::Added);
    QTest::newRow("different logins") << "m101"
                                      << "s102" << true << int(R::Added);
    QTest::newRow("pair already ruled") << "m100"
                                        << "s102" << true << int(R::AlreadyThere);
    QTest::newRow("one account on both sides") << "m100"
                                               << "m100" << true << int(R::SameAccount);
    QTest::newRow("same server, same login") << "m101"
                                             << "m101 twin" << true << int(R::SameAccount);
    QTest::newRow("no slave account") << "m100"
                                      << "" << true << int(R::NoAccount);
    QTest::newRow("no master account") << ""
                                       << "s100" << true << int(R::NoAccount);
    QTest::newRow("no master server") << "m100"
                                      << "s100" << false << int(R::NoMaster);
}

void TestCopierWorkingCopy::addGuards()
{
    QFETCH(QString, masterSide);
    QFETCH(QString, slaveSide);
    QFETCH(bool, withMaster);
    QFETCH(int, result);

    World world;
    // A second account of login 101 on the master server (another key).
    TUserBridge *twin = addAccount(world.master, 12, 101);
    world.master.AddRule(storedRule(1, 10, 21));
    const QHash<QString, TUserBridge *> accounts{{"m100", world.m100},
                                                 {"m101", world.m101},
                                                 {"s100", world.s100},
                                                 {"s102", world.s102},
                                                 {"m101 twin", twin}};
    CopierWorkingCopy copy;
    copy.reload(withMaster ? &world.master : nullptr);
    QVERIFY(!copy.hasUnsavedEdits());

    TRULES *added = nullptr;
    QCOMPARE(int(copy.add(accounts.value(masterSide), accounts.value(slaveSide), &added)), result);
    // Every add marks the copy, whether or not a rule came of it.
    QVERIFY(copy.hasUnsavedEdits());
    const bool wasAdded = result == int(CopierWorkingCopy::AddResult::Added);
    QCOMPARE(added != nullptr, wasAdded);
    QCOMPARE(int(copy.rules().size()), withMaster ? (wasAdded ? 2 : 1) : 0);
    if (wasAdded) {
        QCOMPARE(copy.rules().back(), added);
        QCOMPARE(added->PK_RULES, TRULES::NotStored);
        QCOMPARE(added->PK_MASTER, accounts.value(masterSide)->PK_USER);
        QCOMPARE(added->PK_SLAVE, accounts.value(slaveSide)->PK_USER);
        QCOMPARE(added->ENABLED, 1); // disabled until its settings are saved
        // The source's list is untouched until a save.
        QCOMPARE(int(world.master.ListRules().size()), 1);
        // The same pair again adds nothing.
        QCOMPARE(copy.add(accounts.value(masterSide), accounts.value(slaveSide)),
                 CopierWorkingCopy::AddResult::AlreadyThere);
    }
}

void TestCopierWorkingCopy::removeMarksAndFreesOnlyNewRules()
{
    World world;
    TRULES *stored = world.master.AddRule(storedRule(1, 10, 21));
    CopierWorkingCopy copy;
    copy.reload(&world.master);
    TRULES *fresh = nullptr;
    copy.add(world.m101, world.s100, &fresh);
    copy.reload(&world.master); // a reload forgets the add and the mark
    QVERIFY(!copy.hasUnsavedEdits());
    QCOMPARE(copy.rules(), std::vector<TRULES *>{stored});

    QVERIFY(!copy.remove(nullptr));
    QVERIFY(copy.hasUnsavedEdits()); // asked: marked even though nothing was removed
    copy.add(world.m101, world.s100, &fresh);
    QVERIFY(copy.remove(fresh));
    QVERIFY(copy.remove(stored));
    QVERIFY(copy.rules().empty());
    // The stored rule waits for the save; the source still owns it.
    QCOMPARE(world.master.ListRules().front().get(), stored);
    const auto plan = copy.plan();
    QCOMPARE(plan.deletes, std::vector<TRULES *>{stored});
    QVERIFY(plan.inserts.empty());
    QVERIFY(plan.updates.empty());
}

void TestCopierWorkingCopy::planAgainstTheStoredRules()
{
    World world;
    TRULES *a = world.master.AddRule(storedRule(1, 10, 20));
    TRULES *b = world.master.AddRule(storedRule(2, 11, 21));
    TRULES *c = world.master.AddRule(storedRule(3, 10, 21));
    TRULES *d = world.master.AddRule(storedRule(4, 11, 20));
    CopierWorkingCopy copy;
    copy.reload(&world.master);
    // Unchanged: nothing to write.
    const auto none = copy.plan();
    QVERIFY(none.updates.empty() && none.deletes.empty() && none.inserts.empty());

    a->key_delta = true;
    c->key_delta = true;
    QVERIFY(copy.remove(b));
    QVERIFY(copy.remove(d));
    TRULES *first = nullptr;
    TRULES *second = nullptr;
    // A removed pair may come back as a new rule.
    QCOMPARE(copy.add(world.m101, world.s102, &first), CopierWorkingCopy::AddResult::Added);
    QCOMPARE(copy.add(world.m101, world.s100, &second), CopierWorkingCopy::AddResult::Added);

    const auto plan = copy.plan();
    // Updates and deletes from the source's last rule to its first, inserts in order.
    QCOMPARE(plan.updates, (std::vector<TRULES *>{c, a}));
    QCOMPARE(plan.deletes, (std::vector<TRULES *>{d, b}));
    QCOMPARE(plan.inserts, (std::vector<TRULES *>{first, second}));
    QCOMPARE(copy.rules(), (std::vector<TRULES *>{a, c, first, second}));
}

void TestCopierWorkingCopy::reloadAndDropForgetEverything()
{
    World world;
    world.master.AddRule(storedRule(1, 10, 20));
    CopierWorkingCopy copy;
    copy.reload(&world.master);
    QVERIFY(!copy.drop()); // nothing unsaved was lost
    QCOMPARE(copy.master(), nullptr);
    QVERIFY(copy.rules().empty());

    copy.reload(&world.master);
    copy.add(world.m101, world.s102);
    QVERIFY(copy.drop()); // an unsaved add was lost
    QVERIFY(!copy.hasUnsavedEdits());
    QCOMPARE(copy.add(world.m101, world.s102), CopierWorkingCopy::AddResult::NoMaster);
}

QTEST_GUILESS_MAIN(TestCopierWorkingCopy)
#include "tst_copierworkingcopy.moc"
