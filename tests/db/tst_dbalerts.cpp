// The change alerts "UBM" and "SOU" raised by the schema's triggers and received by the session:
// PostgreSQL NOTIFY and the SQLite alert table.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"
#include "support/dbtest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Long enough for several SQLite polls (500 ms) and any notification in flight.
constexpr int QuietMs = 1500;
constexpr int ArrivalMs = 5000;

bool setRights(DbSession &session, int key, const QStringList &rights, int block = 0)
{
    DbQuery update(session, QStringLiteral("UPDATE USER_MANAGER SET PERMISSION = :R, "
                                           "BLOCK_MANAGER = :B WHERE PK_USER_MANAGER = :K"));
    update.bind(":R", ParamListToText(rights));
    update.bind(":B", block);
    update.bind(":K", key);
    return ExecQuery(update) && update.numRowsAffected() == 1;
}

} // namespace

class TestDbAlerts final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;

    struct Fixture
    {
        std::unique_ptr<DbTest::TestDatabase> db;
        std::unique_ptr<DbSession> console; // logged in as "admin", alerts on
        std::unique_ptr<DbSession> other;   // another program writing to the database
        int adminKey = -1;
        int otherKey = -1;
    };
    Fixture fixture(const QString &kind)
    {
        Fixture f;
        f.db = DbTest::Seeded(kind);
        f.console = f.db->openSession();
        f.other = f.db->openSession();
        f.adminKey =
            LoginManager(*f.console, QStringLiteral("admin"), QStringLiteral("demo-dealer"))
                .manager.Main_PK_MANAGER;
        f.otherKey = SeedManager(*f.other, QStringLiteral("other"), QStringLiteral("other-pw"),
                                 {QStringLiteral("ShowTrade=on")});
        f.console->startAlerts();
        return f;
    }

    // Alerts of both names come through one channel in the order their writes committed, so once
    // the source alert of a write made now has arrived, every alert of an earlier write has too.
    static bool markerArrives(Fixture &f)
    {
        QSignalSpy sources(f.console.get(), &DbSession::sourceChanged);
        const int marker =
            SeedSource(*f.other, QStringLiteral("Marker"), {QStringLiteral("SOURCE=LMAX")});
        return marker > 0 && sources.wait(ArrivalMs);
    }

private slots:
    void initTestCase() { ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log"))); }

    void managerAlert_data()
    {
        DbTest::AddKinds();
    }
    void managerAlert()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        QVERIFY(f.adminKey > 0 && f.otherKey > 0);
        QSignalSpy rights(f.console.get(), &DbSession::managerRightsChanged);

        // Another manager's rights: nothing.
        QVERIFY(setRights(*f.other, f.otherKey, {QStringLiteral("ShowAdmin=on")}));
        QVERIFY(markerArrives(f));
        QCOMPARE(rights.count(), 0);

        // A change of a column that is neither rights nor block: nothing.
        DbQuery rename(*f.other, QStringLiteral("UPDATE USER_MANAGER SET USER_MANAGER = :N "
                                                "WHERE PK_USER_MANAGER = :K"));
        rename.bind(":N", QStringLiteral("admin"));
        rename.bind(":K", f.adminKey);
        QVERIFY(ExecQuery(rename));
        QVERIFY(markerArrives(f));
        QCOMPARE(rights.count(), 0);

        // The logged-in manager's rights: once, with the new list.
        QVERIFY(setRights(*f.other, f.adminKey,
                          {QStringLiteral("ShowTrade=on"), QStringLiteral("email=a@x.invalid")}));
        QVERIFY(rights.wait(ArrivalMs));
        QVERIFY(markerArrives(f));
        QCOMPARE(rights.count(), 1);
        QCOMPARE(rights.at(0).at(0).toInt(), f.adminKey);
        QCOMPARE(
            rights.at(0).at(1).toStringList(),
            QStringList({QStringLiteral("ShowTrade=on"), QStringLiteral("email=a@x.invalid")}));
        QCOMPARE(rights.at(0).at(2).toInt(), 0);

        // Blocked.
        QVERIFY(setRights(*f.other, f.adminKey, {QStringLiteral("ShowTrade=on")}, 1));
        QVERIFY(rights.wait(ArrivalMs));
        QCOMPARE(rights.last().at(2).toInt(), 1);

        // Switched off: nothing more.
        rights.clear();
        f.console->stopAlerts();
        QVERIFY(setRights(*f.other, f.adminKey, {QStringLiteral("ShowLog=on")}));
        // With the alerts off no later alert can show that this one stayed away: a short wait
        // (several rounds of the SQLite poll) is all there is.
        QTest::qWait(QuietMs);
        QCOMPARE(rights.count(), 0);
    }

    void noManagerLoggedIn()
    {
        const QString kind = QStringLiteral("sqlite");
        Fixture f = fixture(kind);
        f.console->setMainPkManager(-1);
        QSignalSpy rights(f.console.get(), &DbSession::managerRightsChanged);
        QVERIFY(setRights(*f.other, f.adminKey, {QStringLiteral("ShowLog=on")}));
        QVERIFY(markerArrives(f));
        QCOMPARE(rights.count(), 0);
    }

    void sourceAlert_data() { managerAlert_data(); }
    void sourceAlert()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        QSignalSpy sources(f.console.get(), &DbSession::sourceChanged);

        const int added =
            SeedSource(*f.other, QStringLiteral("LMAX"), {QStringLiteral("SOURCE=LMAX")});
        QVERIFY(added > 0);
        QVERIFY(sources.wait(ArrivalMs));
        QCOMPARE(sources.count(), 1);
        QCOMPARE(sources.at(0).at(0).toInt(), added);

        DbQuery block(*f.other, QStringLiteral("UPDATE BRIDGE_SOURCE SET BLOCK_SOURCE = 1 "
                                               "WHERE PK_SOURCE = :K"));
        block.bind(":K", added);
        QVERIFY(ExecQuery(block));
        QVERIFY(sources.wait(ArrivalMs));
        QCOMPARE(sources.count(), 2);
        QCOMPARE(sources.at(1).at(0).toInt(), added);
    }

    void alertsWaitForTheConnection()
    {
        // Switched on before the session is open, they start with it.
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.createSeeded(QStringLiteral("sqlite"), &error), qPrintable(error));
        DbSession console(db.config());
        QVERIFY(console.startAlerts());
        QVERIFY(console.open());
        auto other = db.openSession();
        QSignalSpy sources(&console, &DbSession::sourceChanged);
        QVERIFY(SeedSource(*other, QStringLiteral("FXCM"), {}) > 0);
        QVERIFY(sources.wait(ArrivalMs));
    }
};

QTEST_GUILESS_MAIN(TestDbAlerts)
#include "tst_dbalerts.moc"
