// The console's link against the real stand-in bridge: both sides use the same wire records,
// so this checks the simulator's messages and the link's handling of a live stream together.

#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"
#include "support/harness.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

// Runs the link against the simulator named by BRIDGE_SIM; each test starts its own process on two
// newly picked ports.
class TestBridgeSim final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void feedsStatusAndPricesAndAnswersPrecision();
    void shutdownSignalLeavesClose();

private:
    bool startSim(const QStringList &extra = {});

    QProcess m_sim;
    quint16 m_mainPort = 0;
    quint16 m_tickPort = 0;
};

void TestBridgeSim::init()
{
    // Every test needs the simulator binary; without an executable path in BRIDGE_SIM the outcome
    // is left to SKIP_OR_FAIL_IN_CI.
    const QString sim = qEnvironmentVariable("BRIDGE_SIM");
    if (sim.isEmpty() || !QFileInfo(sim).isExecutable())
        SKIP_OR_FAIL_IN_CI(QStringLiteral("bridge-sim is not built (BRIDGE_SIM)"));
    m_sim.setProgram(sim);
    // The simulator's stderr goes to the test's own output, while its stdout stays readable from
    // m_sim.
    m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

void TestBridgeSim::cleanup()
{
    // A simulator still running after a test is killed and waited for, so it does not outlive the
    // test.
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
}

// Two free ports are picked before the process starts and passed on its command line; the same
// ports are later given to the link.
bool TestBridgeSim::startSim(const QStringList &extra)
{
    m_mainPort = TestSupport::FreePort();
    m_tickPort = TestSupport::FreePort();
    m_sim.setArguments(QStringList{"--main-port", QString::number(m_mainPort), "--tick-port",
                                   QString::number(m_tickPort)} +
                       extra);
    m_sim.start();
    return m_sim.waitForStarted(5000);
}

void TestBridgeSim::feedsStatusAndPricesAndAnswersPrecision()
{
    QVERIFY(startSim({"--sources", "2,7", "--tick-rate", "200", "--status-interval", "0.2"}));
    DebugLog log;
    BridgeLink link(&log);
    link.setPorts(m_mainPort, m_tickPort);
    link.setReconnectInterval(10);
    QSet<qint32> statusSources;
    int prices = 0;
    bool pricesSane = true;
    bool statusSane = true;
    // A status body is two int32s, so its length must be 12 + 4 + 4 = 20.
    link.setMainHandler([&](const LinkMessage &message) {
        if (message.code == LinkCode::SourceStatus) {
            ByteReader body = message.body();
            const qint32 state = body.readInt32();
            const qint32 correction = body.readInt32();
            // Venue link up, no time correction.
            statusSane = statusSane && message.length == 20 && state == 1 && correction == 0;
            statusSources.insert(message.PK_Source);
        }
        return false;
    });
    link.setTickHandler([&](const LinkMessage &message) {
        ByteReader body = message.body();
        const qint32 pkSymbol = body.readInt32();
        const double bid = body.readDouble();
        const double ask = body.readDouble();
        // A price is 12 + 4 + 8 + 8 = 32 bytes, and atEnd confirms nothing trails the two doubles;
        // the source must be one of the two given with --sources.
        pricesSane = pricesSane && message.code == LinkCode::TickPrice && message.length == 32 &&
                     (message.PK_Source == 2 || message.PK_Source == 7) && pkSymbol >= 1 &&
                     pkSymbol <= 4 && bid > 0 && ask > bid && body.atEnd();
        ++prices;
        return false;
    });
    link.start();
    WAIT_UNTIL(link.isMainConnected() && link.isTickConnected(), 10000);
    // Waits until a status has come from both sources and at least 20 prices have arrived.
    WAIT_UNTIL(statusSources == (QSet<qint32>{2, 7}) && prices >= 20, 10000);
    QVERIFY(pricesSane);
    QVERIFY(statusSane);

    std::optional<QByteArray> reply;
    bool answered = false;
    link.request(buildPrecisionRequest(7), LinkCode::SymbolPrecision, 7, 5000,
                 [&](std::optional<QByteArray> message) {
                     answered = true;
                     reply = std::move(message);
                 });
    WAIT_UNTIL(answered, 10000);
    QVERIFY(reply.has_value());
    // sliced(12) skips the reply header; the list must hold four entries, with EURUSD first and
    // XAUUSD last.
    const QList<PrecisionEntry> entries = parsePrecisionReply(QByteArrayView(*reply).sliced(12));
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.first(), (PrecisionEntry{"EURUSD", 5}));
    QCOMPARE(entries.last(), (PrecisionEntry{"XAUUSD", 2}));
}

void TestBridgeSim::shutdownSignalLeavesClose()
{
    QVERIFY(startSim({"--tick-rate", "0"}));
    DebugLog log;
    BridgeLink link(&log);
    link.setPorts(m_mainPort, m_tickPort);
    link.setReconnectInterval(10);
    link.start();
    WAIT_UNTIL(link.isMainConnected() && link.isTickConnected(), 10000);

    ::kill(pid_t(m_sim.processId()), SIGTERM);
    QVERIFY(m_sim.waitForFinished(5000));
    QCOMPARE(m_sim.exitCode(), 0);
    WAIT_UNTIL(link.StatusConnectServer() >= 2, 5000);
    QCOMPARE(link.linkLabel(), LinkLabelState::Close);
    QVERIFY(log.takeLines().filter(QStringLiteral("Close  server")).size() == 1);
}

QTEST_GUILESS_MAIN(TestBridgeSim)
#include "tst_bridgesim.moc"
