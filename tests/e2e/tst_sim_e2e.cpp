/*
 * Runs the simulator named by BRIDGE_SIM on two free ports, points a ConsoleSession at them and
 * follows the link through one stop and one restart of the server. The session is configured,
 * given message tracing and hooked to its debug log before start(), so the first status and tick
 * lines land in the list the checks filter. Once the simulator is terminated the label must leave
 * Ok. A second process on the same ports must then bring the label back to Ok with the tick
 * connection up.
 */
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/consolesession.h"
#include "support/harness.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// The console's session against the real bridge-sim: the link comes up, status and price
// messages arrive, a stopped server turns the label to "Failure" and a restarted one is found
// again on the normal reconnect cadence.
class TestSimEndToEnd final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void linkFollowsTheServer();

private:
    bool startSim(QProcess &sim, int mainPort, int tickPort);
};

bool TestSimEndToEnd::startSim(QProcess &sim, int mainPort, int tickPort)
{
    sim.setProgram(qEnvironmentVariable("BRIDGE_SIM"));
    sim.setArguments({"--main-port", QString::number(mainPort), "--tick-port",
                      QString::number(tickPort), "--status-interval", "1", "--tick-rate", "20"});
    // The simulator's stderr goes straight to the test's own output, so its errors show in the
    // test log.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    return sim.waitForStarted(5000);
}

void TestSimEndToEnd::linkFollowsTheServer()
{
    if (qEnvironmentVariableIsEmpty("BRIDGE_SIM"))
        SKIP_OR_FAIL_IN_CI(QStringLiteral("BRIDGE_SIM names the simulator; ctest sets it"));
    const int mainPort = TestSupport::FreePort();
    const int tickPort = TestSupport::FreePort();

    QProcess sim;
    QVERIFY(startSim(sim, mainPort, tickPort));

    ConsoleSession session;
    StartConfig config;
    config.mainPort = mainPort;
    config.tickPort = tickPort;
    session.configure(config);
    BridgeLink *link = session.link();
    link->setTraceMessages(true);
    link->setTraceTickMessages(true);
    QStringList lines;
    connect(session.debugLog(), &DebugLog::lineAdded, this,
            [&lines](const QString &line) { lines << line; });
    session.start();

    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Ok, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(lines.filter("source status").size() > 0, 10000);
    // The trailing space keeps the match to tick 1 itself: a line with "recv tick 10 " does not
    // pass.
    QTRY_VERIFY_WITH_TIMEOUT(lines.filter("recv tick 1 ").size() > 0, 10000);

    sim.terminate(); // the simulator says goodbye with code 255 before it goes
    QVERIFY(sim.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(link->linkLabel() == LinkLabelState::Failure ||
                                 link->linkLabel() == LinkLabelState::Close,
                             10000);

    // Same ports as before, because the session was configured with them only once.
    QProcess again;
    QVERIFY(startSim(again, mainPort, tickPort));
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Ok, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(link->isTickConnected(), 15000);
    again.kill();
    again.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestSimEndToEnd)
#include "tst_sim_e2e.moc"
