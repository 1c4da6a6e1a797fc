#pragma once

// Database helpers for the db tests: a throw-away database per test (PostgreSQL from the server
// that scripts/test starts, or an SQLite file), and a private PostgreSQL cluster for tests that
// stop the server.

#include "database/dbconfig.h"
#include "support/harness.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class DbSession;

namespace DbTest {

// "postgresql" and "sqlite", for _data() tables.
QStringList Kinds();
// Adds the column "kind" and one row per kind to the current _data() table.
void AddKinds();

// Why the PostgreSQL tests cannot run (empty when they can): BRIDGE_TEST_PG_PORT not set.
QString PgUnavailableReason();

// One database that lives as long as the object: a new PostgreSQL database with a unique name
// on the test server (dropped in the destructor), or a new SQLite file in a temporary folder.
class TestDatabase final
{
public:
    TestDatabase() = default;
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Creates the empty database; for PostgreSQL on host:port (0: the test server).
    bool create(const QString &kind, QString *error, int port = 0);
    // create() plus the schema and the minimal seed (manager "admin", password "demo-dealer").
    bool createSeeded(const QString &kind, QString *error, int port = 0);
    const DbConfig &config() const { return m_config; }
    // A new session on this database, opened.
    std::unique_ptr<DbSession> openSession() const;

private:
    void drop();

    DbConfig m_config;
    QTemporaryDir m_dir;
    QString m_pgName;
    DbConfig m_admin;
};

// A PostgreSQL cluster of the test's own (initdb into a temporary folder, a free port), for
// tests that stop and start the server without disturbing the others.
class PrivatePgCluster final
{
public:
    PrivatePgCluster() = default;
    ~PrivatePgCluster();
    PrivatePgCluster(const PrivatePgCluster &) = delete;
    PrivatePgCluster &operator=(const PrivatePgCluster &) = delete;

    bool init(QString *error); // initdb and start
    bool start(QString *error = nullptr);
    bool stop(QString *error = nullptr); // immediate: sessions are cut as by a crash
    int port() const { return m_port; }
    bool isRunning() const { return m_running; }

private:
    bool run(const QStringList &command, QString *error) const;

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
};

// A seeded database of `kind` (TestDatabase::createSeeded). When it cannot be made, the running
// test function is failed with the reason and goes on against a database that is not there, so
// its own checks fail too: a set-up that does not work never lets a test pass.
std::unique_ptr<TestDatabase> Seeded(const QString &kind);

} // namespace DbTest

// Skips the current test function when the PostgreSQL tests cannot run and kind needs them (fails
// it under CI=true).
#define DBTEST_REQUIRE_KIND(kind)                                                                  \
    do {                                                                                           \
        if ((kind) == QLatin1String("postgresql") && !DbTest::PgUnavailableReason().isEmpty())     \
            SKIP_OR_FAIL_IN_CI(DbTest::PgUnavailableReason());                                     \
    } while (false)
