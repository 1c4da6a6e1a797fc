// A PostgreSQL server that goes away and comes back. The test runs its own cluster so that
// stopping it does not disturb the other db tests running in parallel.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"
#include "support/dbtest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Stops and restarts a private PostgreSQL cluster under a logged-in session. It checks the
// signals, state and divCount the session goes through when the server disappears and returns, and
// that alerts resume afterwards.
class TestDbOutage final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    // Shared by every test in the class. It stays null if initTestCase left before creating it,
    // and init checks for that before using it.
    std::unique_ptr<DbTest::PrivatePgCluster> m_cluster;

private slots:
    void initTestCase()
    {
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
        if (!DbTest::PgUnavailableReason().isEmpty())
            SKIP_OR_FAIL_IN_CI(DbTest::PgUnavailableReason());
        m_cluster = std::make_unique<DbTest::PrivatePgCluster>();
        QString error;
        QVERIFY2(m_cluster->init(&error), qPrintable(error));
    }

    // Runs before each test, so a test always starts with the server up.
    void init()
    {
        // A failed test may have left the server stopped.
        if (m_cluster && !m_cluster->isRunning())
            QVERIFY(m_cluster->start());
    }

    void cleanupTestCase() { m_cluster.reset(); }

    void writeDuringOutageFailsAndWatchdogReconnects_data()
    {
        // The two rows differ only in whether checkConnection runs before the write. The outage is
        // found either by that check or by the failing write, and the results must be the same.
        QTest::addColumn<bool>("detectedByWatchdog");
        QTest::newRow("by-a-write") << false;
        QTest::newRow("by-the-watchdog") << true;
    }
    void writeDuringOutageFailsAndWatchdogReconnects()
    {
        QFETCH(bool, detectedByWatchdog);
        DbTest::TestDatabase db;
        QString error;
        // Seeds the database on the private cluster's port, not on the shared server.
        QVERIFY2(db.createSeeded(QStringLiteral("postgresql"), &error, m_cluster->port()),
                 qPrintable(error));
        auto session = db.openSession();
        QVERIFY(session->isConnected());
        const LoginResult login = LoginManager(*session, "admin", "demo-dealer");
        QCOMPARE(login.status, LoginStatus::LoggedIn);
        // Alerts are started before the outage, so the end of the test can show they resume on the
        // new connection.
        QVERIFY(session->startAlerts());

        // The spies are attached before the server stops, so every signal caused by the loss is
        // counted.
        QSignalSpy lost(session.get(), &DbSession::lost);
        QSignalSpy disconnected(session.get(), &DbSession::disconnected);
        QSignalSpy connected(session.get(), &DbSession::connected);
        QSignalSpy divCount(session.get(), &DbSession::divCountChanged);
        QSignalSpy mainLog(session.get(), &DbSession::mainLog);

        QVERIFY2(m_cluster->stop(&error), qPrintable(error));

        DbQuery write(*session, QStringLiteral("UPDATE USER_MANAGER SET PERMISSION = :R "
                                               "WHERE PK_USER_MANAGER = :K"));
        write.bind(":R", ParamListToText({QStringLiteral("ShowTrade=on")}));
        write.bind(":K", login.manager.Main_PK_MANAGER);
        if (detectedByWatchdog)
            session->checkConnection();
        QVERIFY(!ExecQuery(write));

        // However the loss is found, lost and disconnected fire exactly once, and divCount changes
        // once, to DivCountLost.
        QCOMPARE(lost.count(), 1);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(session->isLost());
        QCOMPARE(session->divCount(), DbSession::DivCountLost);
        QCOMPARE(divCount.count(), 1);
        QCOMPARE(divCount.at(0).at(0).toInt(), DbSession::DivCountLost);
        QStringList logged;
        for (const auto &line : mainLog)
            logged.append(line.at(0).toString());
        // The log lines must match exactly, including the two trailing blanks.
        QVERIFY(logged.contains(QStringLiteral("UniConnectionConnectionLost  ")));
        QVERIFY(logged.contains(QStringLiteral("UniConnectionBeforeDisconnect")));

        // Still down: the watchdog's attempt fails and the session stays lost.
        QVERIFY(!ExecQuery(write));
        // While the server is down, a watchdog tick fails to reconnect: no connected signal, the
        // session stays lost, and an error is recorded.
        session->watchdogTick();
        QCOMPARE(connected.count(), 0);
        QVERIFY(session->isLost());
        QVERIFY(!session->lastError().isEmpty());

        // After restart, one tick reconnects. It gives one connected signal and sets divCount to
        // DivCountConnected, and the same prepared write now succeeds.
        QVERIFY2(m_cluster->start(&error), qPrintable(error));
        session->watchdogTick();
        QCOMPARE(connected.count(), 1);
        QVERIFY(session->isConnected());
        QVERIFY(!session->isLost());
        QCOMPARE(session->divCount(), DbSession::DivCountConnected);
        QVERIFY(ExecQuery(write));

        // The alerts listen again on the new connection.
        QSignalSpy rights(session.get(), &DbSession::managerRightsChanged);
        // A second session blocks the logged-in manager. The first session must receive
        // managerRightsChanged within 5000 ms, with a third argument of 1, the value just written.
        auto other = db.openSession();
        DbQuery block(*other, QStringLiteral("UPDATE USER_MANAGER SET BLOCK_MANAGER = 1 "
                                             "WHERE PK_USER_MANAGER = :K"));
        block.bind(":K", login.manager.Main_PK_MANAGER);
        QVERIFY(ExecQuery(block));
        QVERIFY(rights.wait(5000));
        QCOMPARE(rights.last().at(2).toInt(), 1);
    }

    void connectFailsWithinTheTimeOut()
    {
        // A port where nothing listens: open() fails (and says why) instead of hanging.
        DbConfig config;
        config.host = QStringLiteral("127.0.0.1");
        config.port = 1;
        config.databaseName = QStringLiteral("bridge");
        config.user = QStringLiteral("postgres");
        // The password is set so the error text can be checked for not containing it.
        config.password = QStringLiteral("never-shown");
        DbSession session(config);
        QSignalSpy connected(&session, &DbSession::connected);
        // open() must return false without emitting connected, leaving the session disconnected.
        QVERIFY(!session.open());
        QVERIFY(!session.isConnected());
        QVERIFY(!session.lastError().isEmpty());
        QVERIFY(!session.lastError().contains(config.password));
        QCOMPARE(connected.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDbOutage)
#include "tst_dboutage.moc"
