/*
 * Checks that SingleInstanceLock lets only one holder take a given bridge address within a
 * directory. It also checks that a holder can ask again for a lock it already has, and that
 * destroying a holder frees its address. Finally it checks that the lock name built from an
 * address keeps letters, digits, dots and hyphens, while slashes, backslashes and colons become
 * underscores.
 */
#include "foundation/instancelock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestInstanceLock final : public QObject
{
    Q_OBJECT
private slots:
    void onePerBridgeAddress();
    void namesAreFileNames_data();
    void namesAreFileNames();
};

void TestInstanceLock::onePerBridgeAddress()
{
    QTemporaryDir dir;
    // All locks here share the temporary directory, so holders of the same address compete for one
    // name there, while a different address gets its own.
    SingleInstanceLock first("10.0.0.1", dir.path());
    QVERIFY(first.tryLock());
    QVERIFY(first.tryLock()); // asking again while holding it keeps it

    SingleInstanceLock second("10.0.0.1", dir.path());
    QVERIFY(!second.tryLock());

    SingleInstanceLock otherBridge("10.0.0.2", dir.path());
    QVERIFY(otherBridge.tryLock());

    {
        // This holder is destroyed at the closing brace, and the next lock for the same address
        // succeeding shows that destruction releases it.
        SingleInstanceLock released("10.0.0.3", dir.path());
        QVERIFY(released.tryLock());
    }
    SingleInstanceLock afterRelease("10.0.0.3", dir.path());
    QVERIFY(afterRelease.tryLock());
}

void TestInstanceLock::namesAreFileNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("ipv4") << "127.0.0.1"
                          << "ZOVARUZ_IDEZID_QOR127.0.0.1";
    QTest::newRow("host") << "bridge-1.example"
                          << "ZOVARUZ_IDEZID_QORbridge-1.example";
    // Dots stay, but each slash and backslash becomes an underscore, so the name holds no path
    // separator.
    QTest::newRow("path characters") << "../x/y\\z"
                                     << "ZOVARUZ_IDEZID_QOR.._x_y_z";
    QTest::newRow("ipv6") << "::1"
                          << "ZOVARUZ_IDEZID_QOR__1";
}

void TestInstanceLock::namesAreFileNames()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(SingleInstanceLock::LockName(address), name);
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
