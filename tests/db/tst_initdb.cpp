// bridge-sim init-db, run in-process: creates a database the console can log in to.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/managerlogin.h"
#include "initdb.h"
#include "support/dbtest.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

class TestInitDb final : public QObject
{
    Q_OBJECT

private:
    // Holds the log and every SQLite file the slots create; each slot uses its own file name.
    QTemporaryDir m_dir;

    // Runs init-db and keeps what it printed; the password it generated, if it said one.
    static int run(const QStringList &args, QString *generated = nullptr,
                   QString *printed = nullptr)
    {
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        // Output and errors go to strings; the error text is collected but not returned.
        const int code = runInitDb(args, out, err);
        // QTextStream buffers its writes, so outText may be incomplete until the stream is
        // flushed.
        out.flush();
        if (printed)
            *printed = outText;
        if (generated) {
            // With MultilineOption, ^ and $ match at each printed line. Group 2 is the password
            // that follows the manager name, and the result is empty when no such line was
            // printed.
            static const QRegularExpression line(
                QStringLiteral("^init-db: password of (\\S+): (\\S+)$"),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = line.match(outText);
            *generated = match.hasMatch() ? match.captured(2) : QString();
        }
        return code;
    }

    // Checks that a created database is usable: admin logs in with the given password and holds
    // the main-admin key, an unblocked source carries SOURCE=MT4_SERVER, and LAST_PRICE has at
    // least three rows. The default password is the demo one.
    static void checkSeed(const DbConfig &config, const QString &password = "demo-dealer")
    {
        DbSession session(config);
        QVERIFY2(session.open(), qPrintable(session.lastError()));
        const LoginResult login = LoginManager(session, "admin", password);
        QCOMPARE(login.status, LoginStatus::LoggedIn);
        QVERIFY(login.manager.KeyMainAdmin);
        DbQuery sources(session, QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE "
                                                "BLOCK_SOURCE = 0"));
        QVERIFY(OpenQuery(sources));
        // Only the first unblocked source row is checked.
        QVERIFY(sources.next());
        QVERIFY(sources.fieldText("PARAM_PRICE").contains(QStringLiteral("SOURCE=MT4_SERVER")));
        DbQuery symbols(session, QStringLiteral("SELECT COUNT(*) AS N FROM LAST_PRICE"));
        QVERIFY(OpenQuery(symbols) && symbols.next());
        QVERIFY(symbols.fieldInt("N", 0) >= 3);
    }

private slots:
    void initTestCase()
    {
        ManagerLog::setPath(m_dir.filePath(QStringLiteral("manager.log")));
        // Removed so a value in the runner's environment cannot choose the password;
        // managerPasswordFromTheEnvironment sets and unsets it itself.
        qunsetenv("BRIDGE_MANAGER_PASSWORD");
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("help") << QStringList{"bridge-sim", "init-db", "--help"} << 0;
        // Usage errors give exit code 2 and help gives 0. "unknown" shows that arguments without
        // the program and subcommand names are accepted too.
        QTest::newRow("nothing") << QStringList{"init-db"} << 2;
        QTest::newRow("unknown") << QStringList{"--sqlite", "x.db", "--bogus"} << 2;
        QTest::newRow("missing-value") << QStringList{"--sqlite"} << 2;
        // A password inside the connection string is refused as a usage error.
        QTest::newRow("password-on-command-line")
            << QStringList{"--pg", "host=127.0.0.1 password=secret"} << 2;
        QTest::newRow("bad-port") << QStringList{"--pg", "port=abc"} << 2;
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        // Called without streams, so whatever runInitDb prints goes to its default output.
        QCOMPARE(runInitDb(args), exitCode);
    }

    void sqlite()
    {
        const QString file = m_dir.filePath(QStringLiteral("demo.sqlite"));
        // As bridge-sim passes it: the whole command line.
        QCOMPARE(runInitDb({"/usr/bin/bridge-sim", "init-db", "--demo", "--sqlite", file}), 0);
        // The config names the file just created, the way the console would open it.
        DbConfig config;
        config.driver = QStringLiteral("QSQLITE");
        config.databaseName = file;
        checkSeed(config);
        // An existing file is kept unless --replace is given.
        QCOMPARE(runInitDb({"init-db", "--sqlite", file}), 1);
        // Exit code 1 marks a refusal of an existing database, which is distinct from the usage
        // code 2. With --replace and no --demo, the replaced database gets a generated password.
        QString password;
        QCOMPARE(run({"init-db", "--sqlite", file, "--replace"}, &password), 0);
        QVERIFY(!password.isEmpty());
        checkSeed(config, password);
    }

    // A database made without --demo is a real installation: its administrator never gets the
    // demo password, but one generated for it and printed once.
    void generatedPasswordWithoutDemo()
    {
        const QString first = m_dir.filePath(QStringLiteral("real1.sqlite"));
        const QString second = m_dir.filePath(QStringLiteral("real2.sqlite"));
        QString password1;
        QString password2;
        QString printed;
        // Only the first run's output is kept, so the count check below looks at what the first
        // run printed.
        QCOMPARE(run({"init-db", "--sqlite", first}, &password1, &printed), 0);
        QCOMPARE(run({"init-db", "--sqlite", second}, &password2), 0);
        // A generated password has at least 12 characters, differs between two runs and appears
        // exactly once in the output.
        QVERIFY2(password1.size() >= 12, qPrintable(printed));
        QVERIFY(password1 != password2);
        QCOMPARE(printed.count(password1), 1);
        DbConfig config;
        config.driver = QStringLiteral("QSQLITE");
        config.databaseName = first;
        DbSession session(config);
        QVERIFY(session.open());
        // The demo password is refused, and each database accepts only the password printed for
        // it.
        QCOMPARE(LoginManager(session, "admin", "demo-dealer").status, LoginStatus::Refused);
        QCOMPARE(LoginManager(session, "admin", password1).status, LoginStatus::LoggedIn);
        QCOMPARE(LoginManager(session, "admin", password2).status, LoginStatus::Refused);
    }

    void managerPasswordFromTheEnvironment()
    {
        const QString file = m_dir.filePath(QStringLiteral("env.sqlite"));
        // Set just for this run and unset before any check, so a failed comparison cannot leave it
        // set for later slots.
        qputenv("BRIDGE_MANAGER_PASSWORD", "from-env-pw");
        QString generated;
        const int code = run({"--sqlite", file, "--manager", "dealer"}, &generated);
        qunsetenv("BRIDGE_MANAGER_PASSWORD");
        QCOMPARE(code, 0);
        // Nothing is printed as a generated password when the environment supplies one; the
        // --manager name becomes the login.
        QVERIFY(generated.isEmpty());
        DbConfig config;
        config.driver = QStringLiteral("QSQLITE");
        config.databaseName = file;
        DbSession session(config);
        QVERIFY(session.open());
        QCOMPARE(LoginManager(session, "dealer", "from-env-pw").status, LoginStatus::LoggedIn);
        QCOMPARE(LoginManager(session, "dealer", "demo-dealer").status, LoginStatus::Refused);
    }

    void postgresql()
    {
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.create(QStringLiteral("postgresql"), &error), qPrintable(error));
        const DbConfig &config = db.config();
        // The connection string carries no password, since the usage slot shows one on the command
        // line is refused.
        const QString connInfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                     .arg(config.host)
                                     .arg(config.port)
                                     .arg(config.databaseName, config.user);
        QString password;
        QCOMPARE(run({"init-db", "--pg", connInfo}, &password), 0);
        checkSeed(config, password);
        // A second run on the now seeded database is refused with 1; --replace with --demo
        // recreates it with the demo password that checkSeed uses by default.
        QCOMPARE(runInitDb({"init-db", "--pg", connInfo}), 1);
        QCOMPARE(runInitDb({"init-db", "--pg", connInfo, "--replace", "--demo"}), 0);
        checkSeed(config);
    }
};

QTEST_GUILESS_MAIN(TestInitDb)
#include "tst_initdb.moc"
