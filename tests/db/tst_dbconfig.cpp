// Database connection settings from config.ini lines and the environment.

#include "database/dbconfig.h"

#include <QTest>

class TestDbConfig final : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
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
        QTest::newRow("all") << QStringList{"DB_DRIVER=QSQLITE", "DB_PORT=6543",
                                            "DB_NAME=/tmp/b.db", "DB_USER=dealer",
                                            "IP_SERVER_BAZA=10.1.2.3"}
                             << "QSQLITE"
                             << "10.1.2.3" << 6543 << "/tmp/b.db"
                             << "dealer";
        QTest::newRow("case-and-blanks")
            << QStringList{" db_driver = qsqlite ", "Db_Name= bridge file.db "} << "QSQLITE"
            << "127.0.0.1" << 5432 << "bridge file.db"
            << "nur";
        QTest::newRow("bad-values")
            << QStringList{"DB_DRIVER=QOCI", "DB_PORT=70000", "DB_PORT=abc",
                           "DB_NAME=",       "DB_USER=",      "IP_SERVER_BAZA="}
            << "QPSQL"
            << "127.0.0.1" << 5432 << "bridge"
            << "nur";
        QTest::newRow("noise")
            << QStringList{"",        "# comment",     "=x",
                           "DB_PORT", "AutoCorrect=1", "IP_SERVER_BRIDGE=9.9.9.9"}
            << "QPSQL"
            << "127.0.0.1" << 5432 << "bridge"
            << "nur";
        QTest::newRow("value-with-equals") << QStringList{"DB_NAME=a=b"} << "QPSQL"
                                           << "127.0.0.1" << 5432 << "a=b"
                                           << "nur";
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
        const DbConfig config = ParseDbConfig(
            {QStringLiteral("DB_PASSWORD=from-file"), QStringLiteral("PASSWORD=from-file")}, env);
        QCOMPARE(config.password, QStringLiteral("from-env"));
        QVERIFY(!DescribeDbConfig(config).contains(QStringLiteral("from-env")));
        QVERIFY(ParseDbConfig({QStringLiteral("DB_PASSWORD=x")}, QProcessEnvironment())
                    .password.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDbConfig)
#include "tst_dbconfig.moc"
