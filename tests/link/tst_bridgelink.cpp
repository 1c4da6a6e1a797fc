/*
 * Drives BridgeLink against FakeBridge, a pair of loopback QTcpServers playing the bridge's main
 * and tick ports, and checks framing, reconnect cadence, status and label changes, requests and
 * shutdown. init builds a fresh bridge, log and link for each test. It wires both handlers to
 * append each delivered message to m_mainSeen or m_tickSeen, and log lines land in m_lines without
 * their prefix. Tests usually call connectBoth first, then write raw bytes from the bridge side
 * with send and wait on the link's counters, buffers or signals. cleanup tears the three down in
 * reverse order of creation.
 */
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"
#include "support/harness.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>

// Lets LinkKind serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(LinkKind)

namespace {
// Encodes only the TcommandSend record for code, length and PK, with no body, so a test can claim
// any length, including ones the link must refuse.
QByteArray header(qint32 code, qint32 length, qint32 pk)
{
    ByteWriter writer;
    TcommandSend{code, length, pk}.encode(writer);
    return writer.take();
}

// Builds a message of exactly length bytes when length is at least 12: the header is followed by
// filler from index 12 on, each byte 'a' plus index mod 26. E.g. message(8, 20, 3) is the header
// then "mnopqrst"; a length of 12 or less yields the header alone.
QByteArray message(qint32 code, qint32 length, qint32 pk)
{
    ByteWriter writer;
    TcommandSend{code, length, pk}.encode(writer);
    for (qint32 i = 12; i < length; ++i)
        writer.writeBytes(QByteArray(1, char('a' + i % 26)));
    return writer.take();
}

// The bridge's side of both links: a loopback server per link that remembers its peers.
class FakeBridge final
{
public:
    // Each server drains every pending connection per signal, counts it and keeps the newest
    // socket as its peer. What the main peer reads is appended to mainReceived and, if set, handed
    // to onMainData so a test can answer requests.
    FakeBridge()
    {
        QObject::connect(&m_main, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *peer = m_main.nextPendingConnection()) {
                ++mainAccepts;
                mainPeer = peer;
                QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                    const QByteArray bytes = peer->readAll();
                    mainReceived += bytes;
                    if (onMainData)
                        onMainData(peer, bytes);
                });
            }
        });
        QObject::connect(&m_tick, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *peer = m_tick.nextPendingConnection()) {
                ++tickAccepts;
                tickPeer = peer;
                QObject::connect(peer, &QTcpSocket::readyRead,
                                 [this, peer] { tickReceived += peer->readAll(); });
            }
        });
    }

    bool listenMain(quint16 port = 0) { return m_main.listen(QHostAddress::LocalHost, port); }
    bool listenTick(quint16 port = 0) { return m_tick.listen(QHostAddress::LocalHost, port); }
    // After stop closes a server, serverPort() reads 0, so the port saved by stop is returned
    // instead; before any stop the saved port is 0 and the live one is used.
    quint16 mainPort() const { return m_mainPort ? m_mainPort : m_main.serverPort(); }
    quint16 tickPort() const { return m_tickPort ? m_tickPort : m_tick.serverPort(); }

    // On a null peer, QVERIFY marks the test failed and returns from send only, not from the
    // calling test.
    void send(LinkKind kind, const QByteArray &bytes)
    {
        QTcpSocket *peer = kind == LinkKind::Main ? mainPeer : tickPeer;
        QVERIFY(peer);
        peer->write(bytes);
        peer->flush();
    }
    // A null QPointer means there was no peer or the socket is gone; abort resets the connection
    // at once without flushing pending data.
    void dropPeer(LinkKind kind)
    {
        QPointer<QTcpSocket> &peer = kind == LinkKind::Main ? mainPeer : tickPeer;
        if (peer)
            peer->abort();
    }
    // Stops listening (the ports are remembered for a restart) and drops the consoles.
    void stop(LinkKind kind)
    {
        // The port must be read before close, since close resets serverPort() to 0; restart then
        // listens on the same port, so the link, whose ports are fixed in init, can find the
        // bridge again.
        QTcpServer &server = kind == LinkKind::Main ? m_main : m_tick;
        (kind == LinkKind::Main ? m_mainPort : m_tickPort) = server.serverPort();
        server.close();
        dropPeer(kind);
    }
    bool restart(LinkKind kind)
    {
        return kind == LinkKind::Main ? listenMain(m_mainPort) : listenTick(m_tickPort);
    }

    // Counts every accepted connection, so a test can tell a reopened link from one left alone.
    int mainAccepts = 0;
    int tickAccepts = 0;
    // Holds the newest accepted socket and turns null once Qt deletes it.
    QPointer<QTcpSocket> mainPeer;
    QPointer<QTcpSocket> tickPeer;
    QByteArray mainReceived;
    QByteArray tickReceived;
    // Called with each chunk the main peer reads, after it was appended to mainReceived; when
    // unset, nothing is answered.
    std::function<void(QTcpSocket *, const QByteArray &)> onMainData;

private:
    QTcpServer m_main;
    QTcpServer m_tick;
    // Zero until stop saves a port.
    quint16 m_mainPort = 0;
    quint16 m_tickPort = 0;
};
} // namespace

// Each slot runs between init and cleanup, so every test gets new objects; m_mainSeen and
// m_tickSeen hold the exact bytes each handler was given, in order.
class TestBridgeLink final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitAtEveryOffsetIsHandledOnce_data();
    void splitAtEveryOffsetIsHandledOnce();
    void twoMessagesInOneReadInOrder();
    void invalidCodeDropsBuffer_data();
    void invalidCodeDropsBuffer();
    void lyingLengthDoesNotStallTheLink_data();
    void lyingLengthDoesNotStallTheLink();
    void handlerSeesOnlyItsMessage();
    void cadenceCounters();
    void linksReopenAfterServerGoesAway();
    void tickLinkLeftAloneWhileUp();
    void tickLinkReopenedWhenItAloneIsDown();
    void tickPortDownDoesNotTearDownMainLink();
    void closeStaysAfterShutdownAndDrop();
    void disconnectRequestClosesLinkAndStops();
    void handlerStopKeepsTheRestForTheNextRead();
    void moveClientStream();
    void requestDeliversReply();
    void requestTimesOut();
    void requestFailsWhenLinkIsDown();
    void traceLinesOnlyWhenAsked();
    void shutdownClosesQuietly();

private:
    // Starts the link and waits, up to qWaitFor's default five seconds, until the link reports
    // both sockets connected and the bridge has accepted both peers, so send has somewhere to
    // write.
    bool connectBoth();
    QList<QByteArray> &received(LinkKind kind)
    {
        return kind == LinkKind::Main ? m_mainSeen : m_tickSeen;
    }
    bool logged(const QString &text) const;
    // Counts main-link error lines; tests compare before and after values, since earlier errors
    // stay in m_lines.
    qsizetype mainErrors() const
    {
        return m_lines.filter(QStringLiteral("ClientSocketServerError ")).size();
    }

    std::unique_ptr<FakeBridge> m_bridge;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<BridgeLink> m_link;
    QList<QByteArray> m_mainSeen;
    QList<QByteArray> m_tickSeen;
    QStringList m_lines;
};

void TestBridgeLink::init()
{
    m_bridge = std::make_unique<FakeBridge>();
    // Port 0 picks a free loopback port; the ports chosen here are handed to the link below.
    QVERIFY(m_bridge->listenMain());
    QVERIFY(m_bridge->listenTick());
    m_log = std::make_unique<DebugLog>();
    m_lines.clear();
    // Every log line must carry a nine-character prefix with ':' at index 2 and ' ' at index 8;
    // only the text after it is kept, so tests can match exact messages.
    connect(m_log.get(), &DebugLog::lineAdded, this, [this](const QString &line) {
        QCOMPARE(line.at(2), u':');
        QCOMPARE(line.at(8), u' ');
        m_lines.append(line.mid(9));
    });
    // The link is given a raw pointer to the log, which is why cleanup destroys the link before
    // the log.
    m_link = std::make_unique<BridgeLink>(m_log.get());
    m_link->setPorts(m_bridge->mainPort(), m_bridge->tickPort());
    // Rounds of 5 ms: a link round (every 10th) comes every 50 ms.
    m_link->setReconnectInterval(5);
    m_mainSeen.clear();
    m_tickSeen.clear();
    // Returning false lets the link keep parsing the rest of the read;
    // handlerStopKeepsTheRestForTheNextRead shows what returning true does.
    m_link->setMainHandler([this](const LinkMessage &message) {
        m_mainSeen.append(message.bytes.toByteArray());
        return false;
    });
    m_link->setTickHandler([this](const LinkMessage &message) {
        m_tickSeen.append(message.bytes.toByteArray());
        return false;
    });
}

void TestBridgeLink::cleanup()
{
    // The link goes first because it was built with a pointer to the log.
    m_link.reset();
    m_log.reset();
    m_bridge.reset();
}

bool TestBridgeLink::connectBoth()
{
    m_link->start();
    return QTest::qWaitFor([this] {
        return m_link->isMainConnected() && m_link->isTickConnected() && m_bridge->mainPeer &&
               m_bridge->tickPeer;
    });
}

bool TestBridgeLink::logged(const QString &text) const
{
    return m_lines.contains(text);
}

void TestBridgeLink::splitAtEveryOffsetIsHandledOnce_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("main") << LinkKind::Main << message(8, 20, 3) << message(24, 16, 3);
    QTest::newRow("tick") << LinkKind::Tick << buildTickPrice(2, 1, 1.08512, 1.08520)
                          << buildAccountFigures(2, 90017, 1000, 990, 100, 890);
}

// For every split point the stream goes over in two writes. E.g. main: 20 + 16 = 36 bytes; split
// 25 gives handled 1 and kept 25 - 20 = 5, split 7 gives handled 0 and kept 7. Waiting on both
// counts checks that a partial message is buffered whole and a complete one is handled exactly
// once, not again when the second part arrives.
void TestBridgeLink::splitAtEveryOffsetIsHandledOnce()
{
    QFETCH(LinkKind, kind);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QVERIFY(connectBoth());
    const QByteArray stream = first + second;
    for (qsizetype split = 1; split < stream.size(); ++split) {
        // Cleared each round so the counts refer to this split only.
        received(kind).clear();
        m_bridge->send(kind, stream.first(split));
        const qsizetype handled = split >= first.size() ? 1 : 0;
        const qsizetype kept = split - handled * first.size();
        QVERIFY2(QTest::qWaitFor([&] {
                     return bool(received(kind).size() == handled &&
                                 m_link->bufferedBytes(kind) == kept);
                 }),
                 qPrintable(QStringLiteral("split at %1").arg(split)));
        m_bridge->send(kind, stream.sliced(split));
        WAIT_UNTIL((received(kind).size()) == (2));
        QCOMPARE(received(kind), (QList<QByteArray>{first, second}));
        QCOMPARE(m_link->bufferedBytes(kind), 0);
    }
    // Each expected line must have been logged during one of the splits; it is compared only as
    // text.
    if (kind == LinkKind::Main)
        QVERIFY(logged(QStringLiteral("Leng_info > 0  5")));
    else
        QVERIFY(logged(QStringLiteral("rez = 0 3")));
}

// Both messages arrive in one write; the handler must get them separately and in stream order.
void TestBridgeLink::twoMessagesInOneReadInOrder()
{
    QVERIFY(connectBoth());
    const QByteArray a = message(8, 20, 1);
    const QByteArray b = message(23, 16, 2);
    m_bridge->send(LinkKind::Main, a + b);
    WAIT_UNTIL((m_mainSeen.size()) == (2));
    QCOMPARE(m_mainSeen, (QList<QByteArray>{a, b}));
}

// Each row pairs a code the link must refuse with the exact log line it writes, the code appended
// after two spaces.
void TestBridgeLink::invalidCodeDropsBuffer_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("main 0") << LinkKind::Main << 0 << "(b1 <= 0) or (b1 > 26)  0";
    QTest::newRow("main 1") << LinkKind::Main << 1 << "(b1 <= 0) or (b1 > 26)  1";
    QTest::newRow("main 27") << LinkKind::Main << 27 << "(b1 <= 0) or (b1 > 26)  27";
    QTest::newRow("tick 8") << LinkKind::Tick << 8 << "(b1 <>1   12  24 )  8";
}

// The bad message sits between two good ones. The first is handled, then the whole buffer is
// thrown away, taking the second good message with it. The socket stays open (status 1), and the
// next write parses from a fresh start.
void TestBridgeLink::invalidCodeDropsBuffer()
{
    QFETCH(LinkKind, kind);
    QFETCH(qint32, code);
    QFETCH(QString, line);
    QVERIFY(connectBoth());
    const QByteArray good = kind == LinkKind::Main ? message(8, 20, 1) : buildTickPrice(1, 1, 1, 2);
    m_bridge->send(kind, good + message(code, 20, 1) + good);
    WAIT_UNTIL(logged(line));
    QCOMPARE(received(kind), QList<QByteArray>{good}); // the one behind the bad code is gone
    QCOMPARE(m_link->bufferedBytes(kind), 0);
    // The link stays open and parsing starts afresh.
    m_bridge->send(kind, good);
    WAIT_UNTIL((received(kind).size()) == (2));
    QCOMPARE(m_link->StatusConnectServer(), 1);
}

// Headers whose length field cannot be used: negative, 0, 11 (shorter than the 12-byte header),
// both qint32 extremes, and one past MaxMessageLength or MaxTickHistoryLength with the codes used
// in those rows.
void TestBridgeLink::lyingLengthDoesNotStallTheLink_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint32>("length");
    QTest::newRow("negative") << LinkKind::Main << 3 << -144;
    QTest::newRow("0") << LinkKind::Main << 3 << 0;
    QTest::newRow("11") << LinkKind::Main << 8 << 11;
    QTest::newRow("2 GiB - 1") << LinkKind::Main << 8 << std::numeric_limits<qint32>::max();
    QTest::newRow("2 GiB") << LinkKind::Main << 8 << std::numeric_limits<qint32>::min();
    QTest::newRow("just over 1 MiB") << LinkKind::Main << 7 << MaxMessageLength + 1;
    QTest::newRow("tick 0") << LinkKind::Tick << 1 << 0;
    QTest::newRow("tick price over 1 MiB") << LinkKind::Tick << 1 << MaxMessageLength + 1;
    QTest::newRow("tick history over 64 MiB") << LinkKind::Tick << 12 << MaxTickHistoryLength + 1;
}

// The bad header is followed by 40 filler bytes, so a link that trusted the length would wait for
// more bytes indefinitely. It must log the code line, deliver nothing, empty its buffer, and then
// handle a good message sent afterwards.
void TestBridgeLink::lyingLengthDoesNotStallTheLink()
{
    QFETCH(LinkKind, kind);
    QFETCH(qint32, code);
    QFETCH(qint32, length);
    QVERIFY(connectBoth());
    m_bridge->send(kind, header(code, length, 1) + QByteArray(40, '\x7f'));
    const QString line = (kind == LinkKind::Main ? QStringLiteral("(b1 <= 0) or (b1 > 26)  ")
                                                 : QStringLiteral("(b1 <>1   12  24 )  ")) +
                         QString::number(code);
    WAIT_UNTIL(logged(line));
    QVERIFY(received(kind).isEmpty());
    QCOMPARE(m_link->bufferedBytes(kind), 0);
    const QByteArray good = kind == LinkKind::Main ? message(8, 20, 4) : buildTickPrice(4, 1, 1, 2);
    m_bridge->send(kind, good);
    WAIT_UNTIL((received(kind)) == (QList<QByteArray>{good}));
}

// message(5, 20, 1) has an 8-byte body and message(9, 16, 1) a 4-byte one. Both arrive in one
// read, so a body reader not bounded by its own message would read into the next one instead of
// failing.
void TestBridgeLink::handlerSeesOnlyItsMessage()
{
    QVERIFY(connectBoth());
    QList<qsizetype> bodySizes;
    QList<bool> overran;
    m_link->setMainHandler([&](const LinkMessage &message) {
        ByteReader body = message.body();
        bodySizes.append(body.remaining());
        body.readBytes(body.remaining());
        body.readInt32(); // one field too many: must fail, not read the next message
        overran.append(body.failed());
        return false;
    });
    m_bridge->send(LinkKind::Main, message(5, 20, 1) + message(9, 16, 1));
    WAIT_UNTIL((bodySizes.size()) == (2));
    QCOMPARE(bodySizes, (QList<qsizetype>{8, 4}));
    QCOMPARE(overran, (QList<bool>{true, true}));
}

// TimerConnectTimer is called directly, so real timers play no part. With DIV_COUNT 100, 200
// rounds give 200 / 10 = 20 lamp ticks and 200 / 100 = 2 database checks. After DIV_COUNT becomes
// 5, rounds 201 to 220 add 4 checks (total 6) and 2 lamps (total 22).
void TestBridgeLink::cadenceCounters()
{
    // Nothing listens: the rounds only count and try.
    m_bridge.reset();
    QSignalSpy lamps(m_link.get(), &BridgeLink::lampTick);
    QSignalSpy checks(m_link.get(), &BridgeLink::databaseCheckDue);
    QCOMPARE(m_link->DIV_COUNT(), 100);
    for (int i = 0; i < 200; ++i)
        m_link->TimerConnectTimer();
    QCOMPARE(m_link->count_tick_control(), 200);
    QCOMPARE(lamps.size(), 20);
    QCOMPARE(checks.size(), 2);
    m_link->setDIV_COUNT(5);
    for (int i = 0; i < 20; ++i)
        m_link->TimerConnectTimer();
    QCOMPARE(checks.size(), 6);
    QCOMPARE(lamps.size(), 22);
}

// Losing both ports must raise mainLinkLost once, show Failure and set DIV_COUNT to 5. Refused
// attempts then move status to 3 with no further loss signal. Restarting on the same ports brings
// status 1, Ok, a connect count of 2 and a second connect log line.
void TestBridgeLink::linksReopenAfterServerGoesAway()
{
    QSignalSpy lost(m_link.get(), &BridgeLink::mainLinkLost);
    QVERIFY(connectBoth());
    QCOMPARE(m_link->count_connect(), 1);
    QCOMPARE(m_link->linkLabel(), LinkLabelState::Ok);
    QVERIFY(logged(QStringLiteral("ClientSocketServerConnect")));

    m_bridge->stop(LinkKind::Main);
    m_bridge->stop(LinkKind::Tick);
    WAIT_UNTIL(lost.size() == 1);
    // 2 for the loss, then 3 once a refused attempt has reported its error.
    QVERIFY(m_link->StatusConnectServer() == 2 || m_link->StatusConnectServer() == 3);
    QCOMPARE(m_link->linkLabel(), LinkLabelState::Failure);
    QCOMPARE(m_link->DIV_COUNT(), 5);
    QCOMPARE(lost.size(), 1);
    // A few rounds of refused attempts (each logs its error) before the bridge is back.
    const qsizetype errorsBefore = mainErrors();
    WAIT_UNTIL(mainErrors() >= errorsBefore + 2);
    QCOMPARE(m_link->StatusConnectServer(), 3);
    QCOMPARE(lost.size(), 1);

    QVERIFY(m_bridge->restart(LinkKind::Main));
    QVERIFY(m_bridge->restart(LinkKind::Tick));
    WAIT_UNTIL(m_link->isMainConnected() && m_link->isTickConnected());
    QCOMPARE(m_link->count_connect(), 2);
    QCOMPARE(m_link->StatusConnectServer(), 1);
    QCOMPARE(m_link->linkLabel(), LinkLabelState::Ok);
    QCOMPARE(m_lines.count(QStringLiteral("ClientSocketServerConnect")), 2);
}

// While both links are up, link rounds must neither open new connections nor change the status.
void TestBridgeLink::tickLinkLeftAloneWhileUp()
{
    QVERIFY(connectBoth());
    QSignalSpy status(m_link.get(), &BridgeLink::statusConnectChanged);
    const int roundsBefore = m_link->count_tick_control();
    WAIT_UNTIL(m_link->count_tick_control() >= roundsBefore + 60); // six link rounds
    QCOMPARE(m_bridge->mainAccepts, 1);
    QCOMPARE(m_bridge->tickAccepts, 1);
    QVERIFY(m_link->isTickConnected());
    QVERIFY(status.isEmpty());
}

// Ten bytes of a tick price are buffered, then only the tick peer is dropped. The partial bytes
// must be discarded and DIV_COUNT set to 5. A second tick connection is then made while the main
// link and status stay untouched.
void TestBridgeLink::tickLinkReopenedWhenItAloneIsDown()
{
    QSignalSpy tickLost(m_link.get(), &BridgeLink::tickLinkLost);
    QVERIFY(connectBoth());
    QSignalSpy status(m_link.get(), &BridgeLink::statusConnectChanged);
    m_bridge->send(LinkKind::Tick, buildTickPrice(1, 1, 1, 2).first(10));
    WAIT_UNTIL((m_link->bufferedBytes(LinkKind::Tick)) == (10));
    m_bridge->dropPeer(LinkKind::Tick);
    WAIT_UNTIL((tickLost.size()) == (1));
    QCOMPARE(m_link->bufferedBytes(LinkKind::Tick), 0);
    QCOMPARE(m_link->DIV_COUNT(), 5);
    WAIT_UNTIL(m_bridge->tickAccepts == 2 && m_link->isTickConnected());
    QCOMPARE(m_bridge->mainAccepts, 1);
    QVERIFY(m_link->isMainConnected());
    QVERIFY(status.isEmpty());
    // Prices flow again on the new tick link.
    m_bridge->send(LinkKind::Tick, buildTickPrice(1, 1, 1, 2));
    WAIT_UNTIL((m_tickSeen.size()) == (1));
}

// With only the tick port closed, ten link rounds log at least two tick errors, while the main
// link, status 1 and connect count 1 are kept.
void TestBridgeLink::tickPortDownDoesNotTearDownMainLink()
{
    QVERIFY(connectBoth());
    m_bridge->stop(LinkKind::Tick);
    WAIT_UNTIL(!m_link->isTickConnected());
    const int roundsBefore = m_link->count_tick_control();
    WAIT_UNTIL(m_link->count_tick_control() >= roundsBefore + 100); // ten link rounds
    QVERIFY(m_lines.filter(QStringLiteral("ClientSocketServerTickError ")).size() >= 2);
    QVERIFY(m_link->isMainConnected());
    QCOMPARE(m_link->StatusConnectServer(), 1);
    QCOMPARE(m_link->count_connect(), 1);
    QCOMPARE(m_bridge->mainAccepts, 1);

    QVERIFY(m_bridge->restart(LinkKind::Tick));
    WAIT_UNTIL(m_link->isTickConnected());
}

// A ServerShutdown code from PK 4 is handled like any message; buildServerShutdown then sets
// Close. Close must survive the loss and the refused attempts, with one label change, and only a
// new main connection returns it to Ok.
void TestBridgeLink::closeStaysAfterShutdownAndDrop()
{
    QVERIFY(connectBoth());
    m_bridge->send(LinkKind::Main, buildHeaderOnly(LinkCode::ServerShutdown, 4));
    m_bridge->send(LinkKind::Main, message(8, 20, 4));
    WAIT_UNTIL((m_mainSeen.size()) == (2));
    QCOMPARE(m_link->linkLabel(), LinkLabelState::Ok); // only PK_Source -1 means the server

    // Spies start here so only changes after the first two messages are counted.
    QSignalSpy labels(m_link.get(), &BridgeLink::linkLabelChanged);
    QSignalSpy lost(m_link.get(), &BridgeLink::mainLinkLost);
    m_bridge->send(LinkKind::Main, buildServerShutdown());
    WAIT_UNTIL((m_link->linkLabel()) == (LinkLabelState::Close));
    QCOMPARE(m_mainSeen.size(), 3);
    QVERIFY(logged(QStringLiteral("Close  server")));
    QCOMPARE(linkLabelText(m_link->linkLabel()), QStringLiteral("Close"));
    QCOMPARE(linkLabelColor(m_link->linkLabel()), Qt::red);

    m_bridge->stop(LinkKind::Main);
    m_bridge->stop(LinkKind::Tick);
    WAIT_UNTIL(lost.size() == 1);
    // Refused attempts set status 3: "Close" must stay through them as well.
    const qsizetype errorsBefore = mainErrors();
    WAIT_UNTIL(mainErrors() >= errorsBefore + 2);
    QCOMPARE(m_link->StatusConnectServer(), 3);
    QCOMPARE(m_link->linkLabel(), LinkLabelState::Close);
    QCOMPARE(labels.size(), 1);

    QVERIFY(m_bridge->restart(LinkKind::Main));
    WAIT_UNTIL((m_link->linkLabel()) == (LinkLabelState::Ok));
}

// A header-only code 11 with PK 0 and a good message go in one write. The link delivers the first,
// closes (status 2) and drops the rest, so the good message never reaches the handler. The cadence
// then reconnects with an empty buffer.
void TestBridgeLink::disconnectRequestClosesLinkAndStops()
{
    QVERIFY(connectBoth());
    m_bridge->send(LinkKind::Main, message(11, 12, 0) + message(8, 20, 1));
    WAIT_UNTIL((m_link->StatusConnectServer()) == (2));
    QCOMPARE(m_mainSeen, QList<QByteArray>{message(11, 12, 0)});
    // Reopened on the cadence.
    WAIT_UNTIL((m_link->StatusConnectServer()) == (1));
    QCOMPARE(m_link->count_connect(), 2);
    QCOMPARE(m_link->bufferedBytes(LinkKind::Main), 0);
}

// The handler returns true for PK 99, which stops parsing this read. a and the first 5 bytes of b
// stay buffered and are parsed only when the next bytes arrive.
void TestBridgeLink::handlerStopKeepsTheRestForTheNextRead()
{
    QVERIFY(connectBoth());
    m_link->setTickHandler([this](const LinkMessage &message) {
        m_tickSeen.append(message.bytes.toByteArray());
        return message.PK_Source == 99;
    });
    const QByteArray stop = buildTickPrice(99, 1, 1, 2);
    const QByteArray a = buildTickPrice(1, 1, 1, 2);
    const QByteArray b = buildTickPrice(2, 1, 1, 2);
    const QByteArray c = buildTickPrice(3, 1, 1, 2);
    m_bridge->send(LinkKind::Tick, stop + a + b.first(5));
    WAIT_UNTIL(m_tickSeen.size() == 1);
    QCOMPARE(m_link->bufferedBytes(LinkKind::Tick), a.size() + 5);
    // This read completes b and adds c, and the held a, then b and c are handled in order.
    m_bridge->send(LinkKind::Tick, b.sliced(5) + c);
    WAIT_UNTIL(m_tickSeen.size() == 4);
    QCOMPARE(m_tickSeen, (QList<QByteArray>{stop, a, b, c}));
    QCOMPARE(m_link->bufferedBytes(LinkKind::Tick), 0);
}

// MoveClientStream and MoveClientStreamTick report false with no link and for empty data, and true
// once written. Each write goes only to its own port, as mainReceived still holds one command
// after the tick write.
void TestBridgeLink::moveClientStream()
{
    const QByteArray command = buildPrecisionRequest(3);
    QVERIFY(!m_link->MoveClientStream(command)); // no link yet
    QVERIFY(!m_link->MoveClientStreamTick(command));
    QVERIFY(connectBoth());
    QVERIFY(!m_link->MoveClientStream({}));
    QVERIFY(m_link->MoveClientStream(command));
    WAIT_UNTIL((m_bridge->mainReceived) == (command));
    QVERIFY(!m_link->MoveClientStreamTick({}));
    QVERIFY(m_link->MoveClientStreamTick(command + command));
    WAIT_UNTIL((m_bridge->tickReceived) == (command + command));
    QCOMPARE(m_bridge->mainReceived, command);

    // A tick link that went away says so; the main link still sends.
    m_bridge->stop(LinkKind::Tick);
    WAIT_UNTIL(!m_link->isTickConnected());
    QVERIFY(!m_link->MoveClientStreamTick(command));
    QVERIFY(m_link->MoveClientStream(command));
}

// The bridge answers the source-6 request with a reply for source 7, then a code-8 message from
// source 6, then the real reply. Only the last matches both code and source, so the callback runs
// once with it, though all three reach the main handler.
void TestBridgeLink::requestDeliversReply()
{
    const QByteArray reply = buildPrecisionReply(6, "1,EURUSD,100000,5\r\n2,USDJPY,100000,3\r\n");
    m_bridge->onMainData = [&](QTcpSocket *peer, const QByteArray &bytes) {
        if (bytes == buildPrecisionRequest(6)) {
            // Near misses first: another source, another code.
            peer->write(buildPrecisionReply(7, "1,XAUUSD,1,2") + message(8, 20, 6) + reply);
        }
    };
    QVERIFY(connectBoth());
    int calls = 0;
    std::optional<QByteArray> got;
    m_link->request(buildPrecisionRequest(6), LinkCode::SymbolPrecision, 6, 5000,
                    [&](std::optional<QByteArray> message) {
                        ++calls;
                        got = std::move(message);
                    });
    QCOMPARE(calls, 0);
    WAIT_UNTIL((calls) == (1));
    QVERIFY(got.has_value());
    QCOMPARE(*got, reply);
    QCOMPARE(m_mainSeen.size(), 3); // the reply reached the main handler as well
    // sliced(12) skips the 12-byte header before the body is parsed.
    const QList<PrecisionEntry> entries = parsePrecisionReply(QByteArrayView(*got).sliced(12));
    QCOMPARE(entries, (QList<PrecisionEntry>{{"EURUSD", 5}, {"USDJPY", 3}}));

    // A second reply later finds no waiting request.
    m_bridge->send(LinkKind::Main, reply);
    WAIT_UNTIL((m_mainSeen.size()) == (4));
    QCOMPARE(calls, 1);
}

// With a 100 ms time-out and a bridge that never answers, the callback gets an empty optional; the
// request itself was still written.
void TestBridgeLink::requestTimesOut()
{
    QVERIFY(connectBoth());
    int calls = 0;
    bool gotReply = true;
    m_link->request(buildPrecisionRequest(6), LinkCode::SymbolPrecision, 6, 100,
                    [&](std::optional<QByteArray> message) {
                        ++calls;
                        gotReply = message.has_value();
                    });
    WAIT_UNTIL((calls) == (1));
    QVERIFY(!gotReply);
    QCOMPARE(m_bridge->mainReceived, buildPrecisionRequest(6));
    // A reply after the time-out is handled normally and calls nobody.
    m_bridge->send(LinkKind::Main, buildPrecisionReply(6, "x"));
    WAIT_UNTIL((m_mainSeen.size()) == (1));
    QCOMPARE(calls, 1);
}

// With no link started the request cannot be sent, and the empty result arrives later through the
// event loop.
void TestBridgeLink::requestFailsWhenLinkIsDown()
{
    int calls = 0;
    bool gotReply = true;
    m_link->request(buildPrecisionRequest(6), LinkCode::SymbolPrecision, 6, 60000,
                    [&](std::optional<QByteArray> message) {
                        ++calls;
                        gotReply = message.has_value();
                    });
    QCOMPARE(calls, 0); // never from inside the call
    WAIT_UNTIL((calls) == (1));
    QVERIFY(!gotReply);
}

// Main-link trace lines appear only after setTraceMessages, and tick-link lines only after
// setTraceTickMessages.
void TestBridgeLink::traceLinesOnlyWhenAsked()
{
    QVERIFY(connectBoth());
    m_bridge->send(LinkKind::Main, buildSourceStatus(3, 1, 0));
    WAIT_UNTIL((m_mainSeen.size()) == (1));
    QVERIFY(m_lines.filter(QStringLiteral("recv")).isEmpty());

    m_link->setTraceMessages(true);
    m_bridge->send(LinkKind::Main, buildSourceStatus(3, 1, 0));
    m_bridge->send(LinkKind::Tick, buildTickPrice(2, 1, 1, 2));
    WAIT_UNTIL(m_mainSeen.size() == 2 && m_tickSeen.size() == 1);
    QVERIFY(logged(QStringLiteral("recv 8 source status pk=3")));
    QVERIFY(!logged(QStringLiteral("recv tick"))); // the tick link is traced apart

    m_link->setTraceTickMessages(true);
    m_bridge->send(LinkKind::Tick, buildTickPrice(2, 1, 1, 2));
    WAIT_UNTIL(m_tickSeen.size() == 2);
    QVERIFY(logged(QStringLiteral("recv tick 1 price pk=2")));
}

// Shutdown with a request pending must close the sockets at once and refuse sends. It must also
// leave no timer able to reconnect, emit a loss or status change, or call the request back.
void TestBridgeLink::shutdownClosesQuietly()
{
    QVERIFY(connectBoth());
    QSignalSpy lost(m_link.get(), &BridgeLink::mainLinkLost);
    QSignalSpy status(m_link.get(), &BridgeLink::statusConnectChanged);
    int calls = 0;
    m_link->request(buildPrecisionRequest(6), LinkCode::SymbolPrecision, 6, 50,
                    [&](std::optional<QByteArray>) { ++calls; });
    m_link->shutdown();
    QVERIFY(!m_link->isMainConnected());
    QVERIFY(!m_link->MoveClientStream(buildPrecisionRequest(6)));
    WAIT_UNTIL(!m_bridge->mainPeer ||
               m_bridge->mainPeer->state() != QAbstractSocket::ConnectedState);
    // Nothing may happen from here on, and no later event of the link can show a silence. A
    // single-shot timer due after two link rounds (10 × 5 ms each) and after the request's
    // 50 ms time-out fires only after every timer of this thread that was due before it, so
    // once it has fired a round timer or a request timer that survived the shutdown would have
    // run.
    QTimer marker;
    marker.setSingleShot(true);
    QSignalSpy markerFired(&marker, &QTimer::timeout);
    marker.start(120);
    QVERIFY(markerFired.wait());
    QCOMPARE(m_bridge->mainAccepts, 1);
    QCOMPARE(m_bridge->tickAccepts, 1);
    QVERIFY(lost.isEmpty());
    QVERIFY(status.isEmpty());
    QCOMPARE(calls, 0);
}

QTEST_GUILESS_MAIN(TestBridgeLink)
#include "tst_bridgelink.moc"
