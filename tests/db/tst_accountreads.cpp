// What the account window reads of one account: its closed trades of a half-open period (the
// profit chart), its deposit entries, and its own history by days or whole. PostgreSQL (the
// scripts/test server) and SQLite.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/depositstore.h"
#include "database/orderstore.h"
#include "foundation/managerlog.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/startuploader.h"
#include "support/dbtest.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One day in seconds, the unit of every time bound in these rows.
constexpr std::int64_t Day = 86400;
// A fixed start point, so that every period and boundary below is a plain offset and the results
// never depend on the clock.
constexpr std::int64_t Today = 1'700'006'400; // a midnight

// Writes one ORDERS_MT4 row with the symbol, type, volume and open price fixed. The open time is
// set 60 seconds before `closed`. Status 1 is the default these tests read as closed, and test 414
// passes 0 for an order still open. Returns ExecQuery's success so callers can wrap the call in
// QVERIFY.
bool insertClosed(DbSession &db, int pkSource, int pkUser, int ticket, std::int64_t closed,
                  double profit, int status = 1)
{
    DbQuery insert(db, QStringLiteral(
                           "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE,"
                           " PK_SYMBOL, TYPE_ORDER, ORDER_STATUS, VALUE_ORDER, PRICE_OPEN,"
                           " TIME_OPEN, TIME_CLOSE, PROFIT) VALUES (:T, :S, :U, 1, 0, :ST, 100,"
                           " 1.1, :O, :C, :P)"));
    insert.bind(":T", ticket);
    insert.bind(":S", pkSource);
    insert.bind(":U", pkUser);
    insert.bind(":ST", status);
    insert.bind(":O", qint64(closed - 60));
    insert.bind(":C", qint64(closed));
    insert.bind(":P", profit);
    return ExecQuery(insert);
}

// Writes one ACC_DEPOSIT row for source 1 with type 10 and comment 'c'. The tests pass -1 as
// identOrder where no order is meant.
bool insertDeposit(DbSession &db, int pkUser, std::int64_t time, double amount, int identOrder)
{
    DbQuery insert(db, QStringLiteral("INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER,"
                                      " DEPOSIT_TYPE, AMOUNT, DEPOSIT_DATETIME, DEPOSIT_COMMENT,"
                                      " IDENT_ORDER) VALUES (1, :U, 10, :A, :T, 'c', :I)"));
    insert.bind(":U", pkUser);
    insert.bind(":A", amount);
    insert.bind(":T", qint64(time));
    insert.bind(":I", identOrder);
    return ExecQuery(insert);
}

} // namespace

// Each test runs once per database kind given by DbTest::AddKinds, against a freshly seeded
// database.
class TestAccountReads final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        // Sends the manager log into the temporary directory, once before any test, so runs leave
        // no log behind.
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }

    void closedProfitsOfAHalfOpenPeriod_data() { DbTest::AddKinds(); }
    void closedProfitsOfAHalfOpenPeriod()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto database = DbTest::Seeded(kind);
        auto db = database->openSession();
        // Profits are powers of two, so their sum shows exactly which rows were read. A sum of 1 +
        // 2 = 3 means tickets 1 and 2 and no others.
        QVERIFY(insertClosed(*db, 1, 77, 1, Today, 1));           // the start: in
        QVERIFY(insertClosed(*db, 1, 77, 2, Today + Day - 1, 2)); // the last second: in
        QVERIFY(insertClosed(*db, 1, 77, 3, Today + Day, 4));     // the end: the next period's
        QVERIFY(insertClosed(*db, 1, 77, 4, Today - 1, 8));       // before
        QVERIFY(insertClosed(*db, 1, 78, 5, Today + 10, 16));     // another account
        QVERIFY(insertClosed(*db, 1, 77, 6, Today + 10, 32, 0));  // still open
        std::vector<ClosedProfitRow> rows;
        // The period is half-open, [Today, Today + Day). Account 77 is asked for, so tickets 3 to
        // 6 must all be left out.
        QVERIFY(ReadClosedProfits(*db, 77, Today, Today + Day, rows));
        double sum = 0;
        for (const ClosedProfitRow &row : rows)
            sum += row.profit;
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(sum, 3.0);
        // Once the session is closed, the read must report failure rather than succeed with an
        // empty list.
        db->close();
        rows.clear();
        QVERIFY(!ReadClosedProfits(*db, 77, Today, Today + Day, rows));
    }

    void depositEntries_data() { DbTest::AddKinds(); }
    void depositEntries()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto database = DbTest::Seeded(kind);
        auto db = database->openSession();
        // Rows are inserted newest first, so "oldest first" at 440 can only come from ordering by
        // time. Account 78's entry makes the size check prove the account filter.
        QVERIFY(insertDeposit(*db, 77, Today + 20, -150, 9001));
        QVERIFY(insertDeposit(*db, 77, Today + 10, 150, -1));
        QVERIFY(insertDeposit(*db, 78, Today, 999, -1));
        std::vector<DepositEntry> entries;
        QVERIFY(ReadDepositEntries(*db, 77, entries));
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0].amount, 150.0); // oldest first
        QCOMPARE(entries[0].identOrder, -1);
        QCOMPARE(entries[1].identOrder, 9001);
        // The time comes back as the same std::int64_t that insertDeposit bound.
        QCOMPARE(entries[1].time, Today + 20);
        QCOMPARE(entries[1].comment, QStringLiteral("c"));
    }

    // One account's history: the days asked, then all of it; each ticket once, other accounts
    // untouched.
    void historyOfOneAccount_data() { DbTest::AddKinds(); }
    void historyOfOneAccount()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto database = DbTest::Seeded(kind);
        auto db = database->openSession();
        // Source key 601 matches PK_SOURCE in the rows inserted below.
        SourceList list;
        TSource *source = list.AddSource(std::make_unique<TSource>(
            601, QStringLiteral("S"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        const auto add = [source](int pk, int login) {
            auto user = std::make_unique<TUserBridge>(source);
            user->PK_USER = pk;
            user->Login = login;
            return source->AddUser(std::move(user));
        };
        TUserBridge *user = add(77, 1001);
        TUserBridge *other = add(78, 1002);
        // Ticket 1 closed half a day before Today and ticket 2 ten days before. Ticket 3 is
        // account 78's, at the same time as ticket 1.
        QVERIFY(insertClosed(*db, 601, 77, 1, Today - Day / 2, 1));
        QVERIFY(insertClosed(*db, 601, 77, 2, Today - 10 * Day, 2));
        QVERIFY(insertClosed(*db, 601, 78, 3, Today - Day / 2, 4));
        // Looking 3 days back from Today reaches ticket 1 but not ticket 2, so one order is added.
        QCOMPARE(RestoreHistListUser(*db, list, *user, 3, Today), 1);
        QVERIFY(user->GetOrderIdentHist(1));
        QVERIFY(!user->GetOrderIdentHist(2));
        // -1 reads the whole history. Only ticket 2 is new, so the count is 1 and ticket 1 is not
        // added twice, giving the list size of 2 at 475.
        QCOMPARE(RestoreHistListUser(*db, list, *user, -1, Today), 1);
        QVERIFY(user->GetOrderIdentHist(2));
        QCOMPARE(user->ListOrderHyst().size(), std::size_t(2));
        // Account 78's row sits in the same table yet never reaches its account, because the read
        // is for one account only.
        QVERIFY(other->ListOrderHyst().empty());
        // A repeated full read returns 0, since the count covers newly added orders only.
        QCOMPARE(RestoreHistListUser(*db, list, *user, -1, Today), 0);
    }
};

QTEST_GUILESS_MAIN(TestAccountReads)
#include "tst_accountreads.moc"
