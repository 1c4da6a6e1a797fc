#pragma once

// A console session on a fresh SQLite database (the minimal seed or the demo data set) and a
// bridge-sim process on that database, for tests that watch the console against a living bridge.

#include "foundation/startconfig.h"
#include "session/consolesession.h"
#include "support/dbtest.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class DbSession;

namespace TestSupport {

// The demo manager's password (the demo seed's "admin").
inline const QString DemoPassword = QStringLiteral("demo-dealer");

// A session on a fresh SQLite database. Ports are free loopback ports chosen at construction.
struct SeededSession
{
    SeededSession();
    // demo: the demo data set with manager "admin" / DemoPassword; else the minimal seed.
    bool create(bool demo, QString *error);
    // A second session on the same file, for writes "by another program".
    std::unique_ptr<DbSession> writer() const { return database.openSession(); }

    DbTest::TestDatabase database;
    ConsoleSession session;
    quint16 mainPort = 0;
    quint16 tickPort = 0;
};

// The demo data set created, `manager` logged in (DemoPassword) and the model loaded; false, with
// the reason in the test's output, when a step failed.
bool OpenDemoSession(SeededSession &seeded, const QString &manager = QStringLiteral("admin"));

// bridge-sim (named by the BRIDGE_SIM variable that ctest sets) on a seeded session's database
// and ports. Killed when destroyed.
class SimProcess final
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // The program named by BRIDGE_SIM; empty when the variable is not set (the caller then
    // uses SKIP_OR_FAIL_IN_CI).
    static QString program();
    // Starts it with the session's ports and database and `extra` arguments, and waits for its
    // "listening on" line. False with `error` set when it did not come up.
    bool start(const SeededSession &seeded, const QStringList &extra, QString *error);
    void stop();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace TestSupport
