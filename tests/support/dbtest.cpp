/*
 * Creates throw-away databases and a private PostgreSQL cluster for the database tests.
 * TestDatabase::create makes either an empty SQLite file in its own temporary folder or a uniquely
 * named PostgreSQL database through an admin connection, and createSeeded then opens a session,
 * installs the schema and seeds it; the destructor drops the PostgreSQL database again.
 * PrivatePgCluster runs initdb and pg_ctl as child processes, switching to the postgres user when
 * the test runs as root, and tracks whether its server runs so its destructor can stop it. Seeded
 * wraps createSeeded and fails the current test function on error.
 */
#include "support/dbtest.h"

#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

namespace DbTest {

namespace {

// Runs one statement on the server's postgres database over a connection made for this call alone
// and removed afterwards; when error is given it gets the query's error text if the statement
// failed, or the connection's if it did not open.
bool runAdmin(const DbConfig &admin, const QString &statement, QString *error)
{
    // The atomic counter gives each call its own connection name, so overlapping calls get
    // distinct names; the third call, for example, uses dbtest-admin-2.
    static QAtomicInt counter;
    const QString name = QStringLiteral("dbtest-admin-%1").arg(counter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The handle lives in this inner block so it is destroyed before removeDatabase, which Qt
        // needs in order to drop the connection without it still being in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(admin.host);
        db.setPort(admin.port);
        // CREATE and DROP DATABASE act on other databases, so the admin connection goes to the
        // postgres maintenance database.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(admin.user);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok && error)
                *error = query.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Gives BRIDGE_TEST_PGBIN when set, else the bin folder of the highest numbered version under
// /usr/lib/postgresql, and an empty string when there is neither.
QString pgBin()
{
    const QString fromEnv = qEnvironmentVariable("BRIDGE_TEST_PGBIN");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, not text, so 9 comes before 16 and the newest version ends up last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString()
                              : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
}

} // namespace

QStringList Kinds()
{
    return {QStringLiteral("postgresql"), QStringLiteral("sqlite")};
}

void AddKinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : Kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// qFail is called instead of QFAIL because QFAIL returns from the enclosing function, and this one
// must still hand back the object.
std::unique_ptr<TestDatabase> Seeded(const QString &kind)
{
    auto db = std::make_unique<TestDatabase>();
    QString error;
    if (!db->createSeeded(kind, &error)) {
        const QString why = QStringLiteral("%1 database not created: %2").arg(kind, error);
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    }
    return db;
}

QString PgUnavailableReason()
{
    if (qEnvironmentVariableIsEmpty("BRIDGE_TEST_PG_PORT"))
        return QStringLiteral("BRIDGE_TEST_PG_PORT is not set: run scripts/test for the "
                              "PostgreSQL tests");
    return QString();
}

TestDatabase::~TestDatabase()
{
    drop();
}

bool TestDatabase::create(const QString &kind, QString *error, int port)
{
    // For SQLite, opening the file write-only creates it empty inside m_dir, which goes away with
    // the object; no admin settings or m_pgName are set, so drop() does nothing.
    if (kind == QLatin1String("sqlite")) {
        m_config.driver = QStringLiteral("QSQLITE");
        m_config.databaseName = m_dir.filePath(QStringLiteral("bridge.sqlite"));
        QFile file(m_config.databaseName);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot create %1").arg(m_config.databaseName);
            return false;
        }
        return true;
    }
    m_admin.driver = QStringLiteral("QPSQL");
    m_admin.host = qEnvironmentVariable("BRIDGE_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    // A nonzero port, such as a PrivatePgCluster's, replaces the test server's port.
    m_admin.port = port ? port : qEnvironmentVariableIntValue("BRIDGE_TEST_PG_PORT");
    m_admin.user = qEnvironmentVariable("BRIDGE_TEST_PG_USER", QStringLiteral("postgres"));
    // The name joins the process id with a random number below 100000000, such as
    // bt_4242_12345678, so parallel test processes and repeated creations are unlikely to meet the
    // same name.
    const QString name = QStringLiteral("bt_%1_%2")
                             .arg(::getpid())
                             .arg(QRandomGenerator::global()->generate() % 100000000u);
    if (!runAdmin(m_admin, QStringLiteral("CREATE DATABASE ") + name, error))
        return false;
    // m_pgName is set only after CREATE DATABASE succeeded, so drop() only removes a database this
    // object made.
    m_pgName = name;
    // The test database takes the admin driver, host, port and user and differs only in its name.
    m_config = m_admin;
    m_config.databaseName = name;
    return true;
}

bool TestDatabase::createSeeded(const QString &kind, QString *error, int port)
{
    if (!create(kind, error, port))
        return false;
    std::unique_ptr<DbSession> session = openSession();
    if (!session->isConnected()) {
        *error = session->lastError();
        return false;
    }
    if (!InstallSchema(*session, error))
        return false;
    SeedOptions seed;
    seed.managerName = QStringLiteral("admin");
    seed.managerPassword = QStringLiteral("demo-dealer");
    seed.managerEmail = QStringLiteral("admin@example.invalid");
    return SeedMinimal(*session, seed, error);
}

std::unique_ptr<DbSession> TestDatabase::openSession() const
{
    auto session = std::make_unique<DbSession>(m_config);
    session->open();
    return session;
}

void TestDatabase::drop()
{
    if (m_pgName.isEmpty())
        return;
    // WITH (FORCE) ends sessions still connected to the database, so the drop works while a test's
    // session is open; its result is ignored since this runs from the destructor.
    runAdmin(m_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName),
             nullptr);
    m_pgName.clear();
}

PrivatePgCluster::~PrivatePgCluster()
{
    if (m_running)
        stop();
}

// Runs the command with stdout and stderr merged, waiting up to 60 seconds; a timeout, a crash or
// a nonzero exit code is a failure and puts the command line and its output in error.
bool PrivatePgCluster::run(const QStringList &command, QString *error) const
{
    QStringList program = command;
    // initdb and pg_ctl refuse to run as root, so under root the command runs as the postgres user
    // through runuser.
    if (::geteuid() == 0)
        program = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                              QStringLiteral("postgres"), QStringLiteral("--")} +
                  command;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program.first(), program.mid(1));
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = program.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// init must come before start and stop: it sets m_bin and m_port, which both use.
bool PrivatePgCluster::init(QString *error)
{
    m_bin = pgBin();
    if (m_bin.isEmpty() || !m_dir.isValid()) {
        *error = QStringLiteral("no PostgreSQL binaries or no temporary folder");
        return false;
    }
    // As root the temporary folder is handed to postgres so that initdb, run as that user, can
    // write the data folder, socket and log there.
    if (::geteuid() == 0 && QProcess::execute(QStringLiteral("chown"),
                                              {QStringLiteral("postgres:"), m_dir.path()}) != 0) {
        *error = QStringLiteral("cannot hand %1 to the postgres user").arg(m_dir.path());
        return false;
    }
    // Trust authentication lets tests connect as postgres without a password; --no-sync skips
    // flushing to disk, as the cluster is thrown away.
    if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"),
              m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("--no-sync")},
             error))
        return false;
    m_port = TestSupport::FreePort();
    return start(error);
}

bool PrivatePgCluster::start(QString *error)
{
    // The server listens on loopback only, puts its Unix socket in the temporary folder instead of
    // the system socket folder, and runs with fsync off for speed.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off")
                                .arg(m_port)
                                .arg(m_dir.path());
    // -w makes pg_ctl wait until the server accepts connections, so a true result means the port
    // can be used at once.
    m_running = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                     m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                     m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                     QStringLiteral("-o"), options, QStringLiteral("start")},
                    error);
    return m_running;
}

bool PrivatePgCluster::stop(QString *error)
{
    // Immediate mode skips a clean shutdown; m_running stays true when pg_ctl fails, so the
    // destructor tries again.
    const bool ok = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                         m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                         QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                        error);
    if (ok)
        m_running = false;
    return ok;
}

} // namespace DbTest
