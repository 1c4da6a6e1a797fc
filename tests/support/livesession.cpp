/*
 * Sets up a full session against a seeded SQLite database and runs the bridge simulator as a child
 * process for live tests. SeededSession::create builds the database, with demo data or the minimal
 * seed, then configures the session with in-memory secrets, loopback ports and the database file;
 * OpenDemoSession adds a login and a model load on top. SimProcess starts the program named by
 * BRIDGE_SIM on the same ports and database file and waits until it reports that it is listening.
 */
#include "support/livesession.h"

#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "foundation/secretstore.h"
#include "support/harness.h"

#include <QTest>

namespace TestSupport {

// Both ports are probed once at construction so the session and the simulator are given the same
// two numbers.
SeededSession::SeededSession() : mainPort(FreePort()), tickPort(FreePort()) {}

bool SeededSession::create(bool demo, QString *error)
{
    if (demo) {
        // The demo branch repeats createSeeded's steps but seeds demo data with DemoPassword
        // instead of the minimal seed.
        if (!database.create("sqlite", error))
            return false;
        std::unique_ptr<DbSession> db = database.openSession();
        if (!db || !InstallSchema(*db, error))
            return false;
        SeedOptions options;
        options.managerName = "admin";
        options.managerPassword = DemoPassword;
        if (!SeedDemo(*db, options, error))
            return false;
    } else if (!database.createSeeded("sqlite", error)) {
        return false;
    }
    // A memory store keeps the session's secrets inside this process.
    session.setSecretStore(std::make_unique<MemorySecretStore>());
    StartConfig config;
    config.bridgeAddress = "127.0.0.1";
    config.databaseAddress = "db.example";
    config.mainPort = mainPort;
    config.tickPort = tickPort;
    // The session gets the SQLite driver and the database file through these configuration lines.
    config.configLines =
        QStringList{"DB_DRIVER=QSQLITE", "DB_NAME=" + database.config().databaseName};
    session.configure(config);
    return session.openDatabase(error);
}

bool OpenDemoSession(SeededSession &seeded, const QString &manager)
{
    QString error;
    if (!seeded.create(true, &error)) {
        qWarning() << error;
        return false;
    }
    // Any status other than LoggedIn fails without a message.
    if (seeded.session.login(manager, DemoPassword, LoginPlace::StartUp).status !=
        LoginStatus::LoggedIn)
        return false;
    return seeded.session.loadModel();
}

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::program()
{
    return qEnvironmentVariable("BRIDGE_SIM");
}

bool SimProcess::start(const SeededSession &seeded, const QStringList &extra, QString *error)
{
    const QString sim = program();
    if (sim.isEmpty()) {
        if (error)
            *error = QStringLiteral("BRIDGE_SIM names the simulator; ctest sets it");
        return false;
    }
    m_process.setProgram(sim);
    m_process.setArguments(QStringList{"--main-port", QString::number(seeded.mainPort),
                                       "--tick-port", QString::number(seeded.tickPort),
                                       "--sqlite", seeded.database.config().databaseName} +
                           extra);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("bridge-sim did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray said;
    // Output is gathered across polls, since the marker may arrive split over reads; the wait also
    // ends early when the process exits.
    const bool listening = QTest::qWaitFor(
        [&] {
            said += m_process.readAllStandardOutput();
            return m_process.state() != QProcess::Running || said.contains("listening on");
        },
        20000);
    // A process that printed the marker and then exited still counts as a failure.
    if (!listening || m_process.state() != QProcess::Running) {
        if (error)
            *error = QStringLiteral("bridge-sim did not listen: ") + QString::fromUtf8(said);
        return false;
    }
    return true;
}

void SimProcess::stop()
{
    // The process is killed, not asked to end, and the wait is bounded so destruction cannot hang
    // on it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace TestSupport
