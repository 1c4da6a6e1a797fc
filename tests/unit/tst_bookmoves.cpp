// The book moves a dealing-group template asks for: which accounts move, how the question
// counts them, and the refusal that writes nothing.

#include "database/dbconfig.h"
#include "database/dbsession.h"
#include "model/managerrights.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/bookmoves.h"

#include <QTest>

namespace {

// Rights fixed by two fields: the manager is logged in as "dealer", may view every parameter, and
// may edit every parameter except "Shablon", which follows editShablon; refusedWritesNothing
// clears editShablon to get a refusal.
class FixedRights final : public ManagerRights
{
public:
    // Answered by isMainAdmin; none of these tests sets it.
    bool admin = false;
    bool editShablon = true;
    bool isLoggedIn() const override { return true; }
    QString managerName() const override { return QStringLiteral("dealer"); }
    bool isMainAdmin() const override { return admin; }
    bool GetParamView(const QString &) const override { return true; }
    bool GetParamEdit(const QString &name) const override
    {
        // Only the name "Shablon" depends on editShablon; any other name is always editable.
        return name != QLatin1String("Shablon") || editShablon;
    }
};

// Adds an account with key pk, login 1000 + pk, dealing group `group` and book `book` in
// AB_Copyer; the tests read 0 as the A book and 1 as the B book.
TUserBridge *addAccount(TSource &source, int pk, int group, int book, bool visible)
{
    auto user = TUserBridge::CreateNull();
    user->PK_USER = pk;
    user->Login = 1000 + pk;
    user->PK_GROUP_BRIDGE_Dealing = group;
    user->AB_Copyer = book;
    // The visible account carries "manager_view_dealer=on"; planCountsPerSourceAndHidden counts
    // the one without it in the plan's `hidden`.
    if (visible)
        user->Listparam.append(QStringLiteral("manager_view_dealer=on"));
    return source.AddUser(std::move(user));
}

// Template 7 whose parameters carry the mode, the target book and the start mode; e.g. ("on", 1,
// 1) gives "SetRegim=on", "SetGroupRegim=1", "SetDeltaRegim=1", which the plan reads back as book
// 1 and startMode 1.
std::unique_ptr<TShablonBridge> bookTemplate(const QString &regim, int book, int startMode)
{
    auto shablon = TShablonBridge::CreateNull();
    shablon->PK_SHABLON = 7;
    shablon->ListParamShablon = {QStringLiteral("SetRegim=") + regim,
                                 QStringLiteral("SetGroupRegim=%1").arg(book),
                                 QStringLiteral("SetDeltaRegim=%1").arg(startMode)};
    return shablon;
}

} // namespace

class TestBookMoves final : public QObject
{
    Q_OBJECT

private slots:
    void planSkipsAccountsAlreadyThere();
    void planCountsPerSourceAndHidden();
    void templateWithoutRegimMovesNothing_data();
    void templateWithoutRegimMovesNothing();
    void refusedWritesNothing();
};

// Of four accounts, pk 2 already sits on the target book and pk 3 is in group 6, which is not
// asked for, so the plan keeps pk 1 and pk 4 in the order they were added.
void TestBookMoves::planSkipsAccountsAlreadyThere()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "Live", QStringList{"SOURCE=MT4_SERVER"}));
    TUserBridge *onA = addAccount(*sources[0], 1, 5, 0, true);
    addAccount(*sources[0], 2, 5, 1, true);  // already on the B book
    addAccount(*sources[0], 3, 6, 0, true);  // another group
    TUserBridge *second = addAccount(*sources[0], 4, 9, 0, true);
    FixedRights rights;

    const auto shablon = bookTemplate(QStringLiteral("on"), 1, 1);
    const BookMovePlan plan = PlanBookMoves(sources, {5, 9}, *shablon, rights);
    QCOMPARE(plan.book, 1);
    QCOMPARE(plan.startMode, 1);
    QCOMPARE(plan.count(), 2);
    QCOMPARE(plan.moves[0].pkUser, onA->PK_USER);
    QCOMPARE(plan.moves[1].pkUser, second->PK_USER);
    QCOMPARE(plan.moves[0].pkSource, 1);
    QCOMPARE(plan.hidden, 0);
}

// Three accounts of group 5 on two sources, all on book 1 while the template asks for book 0: all
// three move, and the one without the view parameter is counted as hidden.
void TestBookMoves::planCountsPerSourceAndHidden()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "Live", QStringList{"SOURCE=MT4_SERVER"}));
    sources.push_back(std::make_unique<TSource>(2, "Demo", QStringList{"SOURCE=MT4_SERVER"}));
    addAccount(*sources[0], 1, 5, 1, true);
    addAccount(*sources[0], 2, 5, 1, false);
    addAccount(*sources[1], 3, 5, 1, true);
    FixedRights rights;

    const auto shablon = bookTemplate(QStringLiteral("on"), 0, 0);
    const BookMovePlan plan = PlanBookMoves(sources, {5}, *shablon, rights);
    QCOMPARE(plan.count(), 3);
    QCOMPARE(plan.hidden, 1);
    // The question counts per source in the order of the sources and names the hidden count at the
    // end.
    QCOMPARE(plan.question(),
             QStringLiteral("Move 3 accounts to the A book: 2 on Live, 1 on Demo (1 of them not "
                            "visible to you)?"));
}

// Only the exact lower-case "on" enables moves: "off", an empty value and "ON" each give an empty
// plan.
void TestBookMoves::templateWithoutRegimMovesNothing_data()
{
    QTest::addColumn<QString>("regim");
    QTest::newRow("off") << "off";
    QTest::newRow("missing") << "";
    QTest::newRow("upper case") << "ON";
}

void TestBookMoves::templateWithoutRegimMovesNothing()
{
    QFETCH(QString, regim);
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "Live", QStringList{"SOURCE=MT4_SERVER"}));
    addAccount(*sources[0], 1, 5, 0, true);
    FixedRights rights;
    const auto shablon = bookTemplate(regim, 1, 0);
    QVERIFY(PlanBookMoves(sources, {5}, *shablon, rights).empty());
}

// One move is planned first, then the Shablon right is withdrawn: the execution must refuse before
// any write, leave the account on book 0, move nothing and still give a report.
void TestBookMoves::refusedWritesNothing()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "Live", QStringList{"SOURCE=MT4_SERVER"}));
    TUserBridge *user = addAccount(*sources[0], 1, 5, 0, true);
    FixedRights rights;
    const auto shablon = bookTemplate(QStringLiteral("on"), 1, 0);
    const BookMovePlan plan = PlanBookMoves(sources, {5}, *shablon, rights);
    QCOMPARE(plan.count(), 1);

    rights.editShablon = false;
    // The database is never opened: the right is asked before anything runs.
    DbSession closed{DbConfig{}};
    const BookMoveOutcome outcome =
        ExecuteBookMoves(rights, QLatin1String("Shablon"), closed, nullptr, sources, plan);
    QCOMPARE(outcome.result, ActionResult::Refused);
    QCOMPARE(outcome.moved, 0);
    QCOMPARE(user->AB_Copyer, 0);
    QVERIFY(!outcome.report().isEmpty());
}

QTEST_GUILESS_MAIN(TestBookMoves)
#include "tst_bookmoves.moc"
