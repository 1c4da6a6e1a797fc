// Database connection settings from config.ini lines and the environment.

#include "database/dbconfig.h"
#include "database/dbsession.h"
#include "foundation/startconfig.h"
#include "support/dbtest.h"

#include <QTest>

// Each parsing test passes an empty QProcessEnvironment, so the results depend only on the given
// lines. Only tlsReachesTheServer opens a real connection.
class TestDbConfig final : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        // With no lines and no environment, every field falls back to its built-in value. The
        // password stays empty because lines never supply it; passwordComesFromTheEnvironmentOnly
        // covers that.
        const DbConfig config = ParseDbConfig({}, QProcessEnvironment());
        QCOMPARE(config.driver, QStringLiteral("QPSQL"));
        QCOMPARE(config.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(config.port, 5432);
        QCOMPARE(config.databaseName, QStringLiteral("bridge"));
        QCOMPARE(config.user, QStringLiteral("nur"));
        QCOMPARE(config.password, QString());
        QCOMPARE(config.connectTimeoutSec, 3);
    }

    void lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("user");
        // The host comes from IP_SERVER_BAZA, not from a DB_ key. DB_PORT=6543 replaces the
        // default 5432.
        QTest::newRow("all") << QStringList{"DB_DRIVER=QSQLITE", "DB_PORT=6543",
                                            "DB_NAME=/tmp/b.db", "DB_USER=dealer",
                                            "IP_SERVER_BAZA=10.1.2.3"}
                             << "QSQLITE"
                             << "10.1.2.3" << 6543 << "/tmp/b.db"
                             << "dealer";
        // Keys match without regard to case, and blanks around the key and the value are trimmed.
        // A blank inside the value is kept ("bridge file.db"). The driver value is upper-cased, so
        // "qsqlite" becomes QSQLITE.
        QTest::newRow("case-and-blanks")
            << QStringList{" db_driver = qsqlite ", "Db_Name= bridge file.db "} << "QSQLITE"
            << "127.0.0.1" << 5432 << "bridge file.db"
            << "nur";
        // Each unusable value keeps the default instead of clearing it. This covers an unsupported
        // driver, a port above 65535 (70000), a port that is not a number, and an empty name, user
        // or host.
        QTest::newRow("bad-values")
            << QStringList{"DB_DRIVER=QOCI", "DB_PORT=70000", "DB_PORT=abc",
                           "DB_NAME=",       "DB_USER=",      "IP_SERVER_BAZA="}
            << "QPSQL"
            << "127.0.0.1" << 5432 << "bridge"
            << "nur";
        // Blank lines, comment lines, a line with no key, and a key with no '=' change nothing. So
        // does any unrelated key. IP_SERVER_BRIDGE shows that only the exact host key counts.
        QTest::newRow("noise")
            << QStringList{"",        "# comment",     "=x",
                           "DB_PORT", "AutoCorrect=1", "IP_SERVER_BRIDGE=9.9.9.9"}
            << "QPSQL"
            << "127.0.0.1" << 5432 << "bridge"
            << "nur";
        // Only the first '=' splits the key from the value, so "DB_NAME=a=b" gives the name "a=b".
        QTest::newRow("value-with-equals") << QStringList{"DB_NAME=a=b"} << "QPSQL"
                                           << "127.0.0.1" << 5432 << "a=b"
                                           << "nur";
        // Lines are applied in order, so a repeated key keeps its last value: 2000, not 1000.
        QTest::newRow("last-wins") << QStringList{"DB_PORT=1000", "DB_PORT=2000"} << "QPSQL"
                                   << "127.0.0.1" << 2000 << "bridge"
                                   << "nur";
    }
    void lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, driver);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, name);
        QFETCH(QString, user);
        // Fields not checked here (password, TLS, timeout) are covered by the other tests.
        const DbConfig config = ParseDbConfig(lines, QProcessEnvironment());
        QCOMPARE(config.driver, driver);
        QCOMPARE(config.host, host);
        QCOMPARE(config.port, port);
        QCOMPARE(config.databaseName, name);
        QCOMPARE(config.user, user);
    }

    void passwordComesFromTheEnvironmentOnly()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("BRIDGE_DB_PASSWORD"), QStringLiteral("from-env"));
        // Neither DB_PASSWORD nor PASSWORD in the lines is used. The password is taken from
        // BRIDGE_DB_PASSWORD in the environment.
        const DbConfig config = ParseDbConfig(
            {QStringLiteral("DB_PASSWORD=from-file"), QStringLiteral("PASSWORD=from-file")}, env);
        QCOMPARE(config.password, QStringLiteral("from-env"));
        // The description text must not contain the password value.
        QVERIFY(!DescribeDbConfig(config).contains(QStringLiteral("from-env")));
        // Without the environment entry, the password is empty even when a line offers one.
        QVERIFY(ParseDbConfig({QStringLiteral("DB_PASSWORD=x")}, QProcessEnvironment())
                    .password.isEmpty());
    }

    void tls_data()
    {
        QTest::addColumn<QString>("configText");
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<QString>("sslRootCert");
        QTest::addColumn<QString>("options");
        // With no TLS keys, the options hold only connect_timeout=3. No sslmode is passed, so
        // libpq applies its own default.
        QTest::newRow("unset: libpq's default") << "DB_NAME=bridge" << "" << ""
                                                << "connect_timeout=3";
        // Each TLS value that is set is appended after connect_timeout, in single quotes, in the
        // order sslmode then sslrootcert.
        QTest::newRow("verify-full")
            << "DB_SSLMODE=verify-full\nDB_SSLROOTCERT=/etc/bridge/ca.pem"
            << "verify-full"
            << "/etc/bridge/ca.pem"
            << "connect_timeout=3 sslmode='verify-full' sslrootcert='/etc/bridge/ca.pem'";
        // The mode is trimmed and lower-cased ("Require" becomes "require"); the certificate path
        // keeps its case.
        QTest::newRow("case and blanks") << " db_sslmode = Require " << "require" << ""
                                         << "connect_timeout=3 sslmode='require'";
        // A path that would end the value or start another item stays one value.
        QTest::newRow("path with blank, quote, backslash")
            << "DB_SSLROOTCERT=C:\\certs\\o'neil ca.pem sslmode=disable"
            << "" << "C:\\certs\\o'neil ca.pem sslmode=disable"
            << "connect_timeout=3 sslrootcert='C:\\\\certs\\\\o\\'neil ca.pem sslmode=disable'";
        // Unknown to libpq: kept, so the connection is refused instead of made without TLS.
        QTest::newRow("typo kept") << "DB_SSLMODE=requre" << "requre" << ""
                                   << "connect_timeout=3 sslmode='requre'";
    }
    // The options string is compared whole, so escaping matters. Inside the quotes, each backslash
    // and single quote in a value gets a backslash before it. For example, C:\certs\o'neil becomes
    // C:\\certs\\o\'neil, and the blank and "sslmode=disable" stay inside the same quoted value.
    void tls()
    {
        QFETCH(QString, configText);
        QFETCH(QString, sslMode);
        QFETCH(QString, sslRootCert);
        QFETCH(QString, options);
        // As the console reads config.ini.
        const StartConfig start = ParseStartConfig({}, configText);
        const DbConfig config = ParseDbConfig(start.configLines, QProcessEnvironment());
        QCOMPARE(config.sslMode, sslMode);
        QCOMPARE(config.sslRootCert, sslRootCert);
        // PostgresConnectOptions builds the libpq option text from the parsed config. It always
        // starts with connect_timeout from connectTimeoutSec, which is 3 by default.
        QCOMPARE(PostgresConnectOptions(config), options);
    }

    // The options reach libpq: the test server speaks no TLS, so every mode that demands it is
    // refused, and a quoted path does not break the connection text.
    void tlsReachesTheServer_data()
    {
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<QString>("sslRootCert");
        QTest::addColumn<bool>("connects");
        // Modes that do not demand TLS must connect to the test server: the default, disable,
        // prefer and allow. Require, verify-full and an unknown mode must all fail.
        QTest::newRow("default") << "" << "" << true;
        QTest::newRow("disable") << "disable" << "" << true;
        QTest::newRow("prefer") << "prefer" << "" << true;
        // Under allow, a certificate path that does not exist and holds a quote and a backslash
        // still connects. This shows the escaped path is read as a single option and does not
        // break the connection text.
        QTest::newRow("allow, odd path") << "allow" << "/nonexistent/o'neil ca\\x.pem" << true;
        QTest::newRow("require") << "require" << "" << false;
        QTest::newRow("verify-full") << "verify-full" << "/nonexistent/ca.pem" << false;
        QTest::newRow("unknown mode") << "requre" << "" << false;
    }
    void tlsReachesTheServer()
    {
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        QFETCH(QString, sslMode);
        QFETCH(QString, sslRootCert);
        QFETCH(bool, connects);
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.create(QStringLiteral("postgresql"), &error), qPrintable(error));
        // The test starts from the working config of the created database and changes only the two
        // TLS fields, so any refusal comes from them.
        DbConfig config = db.config();
        config.sslMode = sslMode;
        config.sslRootCert = sslRootCert;
        DbSession session(config);
        // open() must match the expected outcome exactly. When it fails, lastError must explain
        // why.
        QCOMPARE(session.open(), connects);
        if (!connects)
            QVERIFY(!session.lastError().isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TestDbConfig)
#include "tst_dbconfig.moc"
