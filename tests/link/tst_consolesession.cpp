/*
 * Runs a ConsoleSession against two loopback QTcpServers that take the bridge's main and tick
 * ports. init starts both servers on free ports and configures the session with them, and
 * connectSession starts the session, accepts its main connection and waits until the link reports
 * it connected. Each test then writes built bridge messages from the accepted peer socket and
 * polls the session's model and signals with QTRY until the event loop has handled them. cleanup
 * destroys the session before the servers.
 */
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"
#include "session/consolesession.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The session against a loopback server standing in for the bridge.
class TestConsoleSession final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sourceStatusLightsAndDarkensTheLamp();
    void lampsGoDarkWithoutStatus();
    void precisionRequestedForPrimeSourcesOnly();
    void precisionReplyMissingLeavesSymbols();
    void terminalConnectionsForgottenOnConnect();
    void readGoesOnAfterEachMessage_data();
    void readGoesOnAfterEachMessage();
    void sourceLookups();

private:
    void connectSession(QTcpSocket *&peer);

    // Listens on the port given to the session as mainPort; each test's peer socket comes from
    // this server.
    std::unique_ptr<QTcpServer> m_mainServer;
    // Receives the session's tick-link connection; only readGoesOnAfterEachMessage takes a peer
    // from it.
    std::unique_ptr<QTcpServer> m_tickServer;
    std::unique_ptr<ConsoleSession> m_session;
};

void TestConsoleSession::init()
{
    m_mainServer = std::make_unique<QTcpServer>();
    m_tickServer = std::make_unique<QTcpServer>();
    QVERIFY(m_mainServer->listen(QHostAddress::LocalHost));
    QVERIFY(m_tickServer->listen(QHostAddress::LocalHost));
    m_session = std::make_unique<ConsoleSession>();
    StartConfig config;
    // Both ports are read after listen, so the session dials whatever free ports the system chose.
    config.mainPort = m_mainServer->serverPort();
    config.tickPort = m_tickServer->serverPort();
    m_session->configure(config);
    m_session->link()->setReconnectInterval(20);
}

void TestConsoleSession::cleanup()
{
    // The session goes first, so its sockets close while the servers still exist.
    m_session.reset();
    m_mainServer.reset();
    m_tickServer.reset();
}

void TestConsoleSession::connectSession(QTcpSocket *&peer)
{
    m_session->start();
    // The accepted socket is owned by the server, so it is gone once cleanup resets the server.
    QVERIFY(m_mainServer->waitForNewConnection(5000));
    peer = m_mainServer->nextPendingConnection();
    // The server may accept before the client side reports connected, so this waits on the
    // session's own view.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->link()->isMainConnected(), 5000);
}

void TestConsoleSession::sourceStatusLightsAndDarkensTheLamp()
{
    TSource *source = m_session->addSource(std::make_unique<TSource>(3, "LP one"));
    // Seeded with a nonzero value so the check below shows that a status message resets it to 0.
    source->interval_control = 7;
    QSignalSpy lamps(m_session.get(), &ConsoleSession::sourceLampChanged);
    QTcpSocket *peer = nullptr;
    connectSession(peer);
    QVERIFY(peer);

    // The second status names source 99, which the session does not have; the lamp-signal count
    // below shows it caused no change.
    peer->write(buildSourceStatus(3, 1, 120) + buildSourceStatus(99, 1, 0));
    QTRY_COMPARE(source->lamp, LampState::Lit);
    QCOMPARE(source->interval_control, 0);
    // The third status argument is stored as the source's correct_time.
    QCOMPARE(source->correct_time, 120);
    peer->write(buildSourceStatus(3, 2, 0));
    // A status state of 2, instead of 1, shows the DarkBlue lamp.
    QTRY_COMPARE(source->lamp, LampState::DarkBlue);
    // Exactly two lamp changes: Lit, then DarkBlue; the unknown source 99 emitted none.
    QCOMPARE(lamps.count(), 2);

    // Losing the main link darkens every lamp.
    peer->write(buildSourceStatus(3, 1, 0));
    QTRY_COMPARE(source->lamp, LampState::Lit);
    peer->disconnectFromHost();
    // When the peer closes the main link, the lamp that was Lit goes Dark with no status message.
    QTRY_COMPARE(source->lamp, LampState::Dark);
}

void TestConsoleSession::lampsGoDarkWithoutStatus()
{
    TSource *source = m_session->addSource(std::make_unique<TSource>(1, "S"));
    source->lamp = LampState::Lit;
    BridgeLink *link = m_session->link();
    link->SetStatusConnect(1); // keep the timer away from the sockets
    QSignalSpy lampTicks(link, &BridgeLink::lampTick);
    // The connect timer is driven by hand instead of by its QTimer, so the count of rounds is
    // exact.
    for (int round = 0; round < 100; ++round)
        link->TimerConnectTimer();
    // lampTick fires once every 10 timer rounds: 100 rounds give 10 ticks.
    QCOMPARE(lampTicks.count(), 10);
    QCOMPARE(source->lamp, LampState::Lit);
    // A lit lamp counts each lamp tick in interval_control, which reaches 10 here and does not yet
    // darken it.
    QCOMPARE(source->interval_control, 10);
    for (int round = 0; round < 10; ++round)
        link->TimerConnectTimer();
    // The 11th lamp tick, at round 110, turns the lamp Dark and sets the counter back to 0.
    QCOMPARE(source->lamp, LampState::Dark);
    QCOMPARE(source->interval_control, 0);
}

void TestConsoleSession::precisionRequestedForPrimeSourcesOnly()
{
    // A source without the SOURCE=PrimeXM param, which must get no precision request.
    m_session->addSource(std::make_unique<TSource>(4, "MT4", QStringList{"SOURCE=MT4_SERVER"}));
    TSource *prime =
        m_session->addSource(std::make_unique<TSource>(5, "PX", QStringList{"SOURCE=PrimeXM"}));
    auto addSymbol = [prime](const QString &name) {
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->Name_many = name;
        // Four digits to start with, so each value the reply sets can be told from it.
        symbol->SetDigits(4);
        return prime->AddSymbol(std::move(symbol));
    };
    TSymbolSource *usdjpy = addSymbol("USDJPY");
    TSymbolSource *xauusd = addSymbol("XAUUSD");
    TSymbolSource *eurgbp = addSymbol("EURGBP");
    QSignalSpy precision(m_session.get(), &ConsoleSession::symbolPrecisionReceived);
    QTcpSocket *peer = nullptr;
    connectSession(peer);
    QVERIFY(peer);

    // 12 bytes are a single header with no body, which shows one request went out: for source 5,
    // and none for source 4.
    QTRY_COMPARE(peer->bytesAvailable(), qint64(12));
    const QByteArray requestBytes = peer->readAll(); // the reader only views its bytes
    ByteReader request(requestBytes);
    const TcommandSend head = TcommandSend::decode(request);
    QCOMPARE(head.kod_command, 17);
    QCOMPARE(head.length_command, 12);
    // The request's source key names the source being asked, not the console.
    QCOMPARE(head.PK_Source, 5);

    // Each reply line holds a number, a symbol name, a field and the digit count; EURUSD is not a
    // symbol of this source.
    peer->write(buildPrecisionReply(
        5, "1,EURUSD,x,5\r\n2,USDJPY,x,3\r\n3,XAUUSD,x,two\r\n4,EURGBP,x,99\r\n"));
    QTRY_COMPARE(precision.count(), 1);
    // The signal's first argument is the source asked and the second is the name-to-decimals map.
    QCOMPARE(precision.first().at(0).value<TSource *>(), prime);
    const auto decimals = precision.first().at(1).value<QHash<QString, int>>();
    QCOMPARE(decimals.value("USDJPY"), 3);
    // A digit count that is not a number ("two") yields 5 decimals here.
    QCOMPARE(decimals.value("XAUUSD"), 5);
    QCOMPARE(usdjpy->count_decimal, 3);
    // Lever_round follows the decimals: 3 decimals give 0.001.
    QCOMPARE(usdjpy->Lever_round, 0.001);
    QCOMPARE(xauusd->count_decimal, 5);
    // A digit count of 99 is held to MaxSymbolDecimals.
    QCOMPARE(eurgbp->count_decimal, ConsoleSession::MaxSymbolDecimals);
}

void TestConsoleSession::precisionReplyMissingLeavesSymbols()
{
    // The SOURCE value in upper case still gets a request: 12 bytes arrive below.
    TSource *prime =
        m_session->addSource(std::make_unique<TSource>(5, "PX", QStringList{"SOURCE=PRIMEXM"}));
    auto created = std::make_unique<TSymbolSource>();
    created->Name_many = QStringLiteral("EURUSD");
    created->SetDigits(4);
    TSymbolSource *eurusd = prime->AddSymbol(std::move(created));
    QSignalSpy precision(m_session.get(), &ConsoleSession::symbolPrecisionReceived);
    QTcpSocket *peer = nullptr;
    connectSession(peer);
    QVERIFY(peer);
    QTRY_COMPARE(peer->bytesAvailable(), qint64(12));
    BridgeLink *link = m_session->link();
    // The request stays pending until a reply comes or its timeout passes.
    QCOMPARE(link->pendingRequests(), 1);
    // No reply: the request times out and nothing is applied.
    QTRY_COMPARE_WITH_TIMEOUT(link->pendingRequests(), 0,
                              ConsoleSession::PrecisionReplyTimeoutMs + 5000);
    QCOMPARE(precision.count(), 0);
    QCOMPARE(eurusd->count_decimal, 4);
    // A late reply is ignored. The status message behind it lights the lamp only once the
    // reply before it on the same link has been handled.
    peer->write(buildPrecisionReply(5, "1,EURUSD,x,2\r\n") + buildSourceStatus(5, 1, 0));
    QTRY_COMPARE(prime->lamp, LampState::Lit);
    QCOMPARE(precision.count(), 0);
    QCOMPARE(eurusd->count_decimal, 4);
    // SetDigits(4) set Lever_round to 0.0001, and the ignored reply left it so.
    QCOMPARE(eurusd->Lever_round, 0.0001);
}

void TestConsoleSession::terminalConnectionsForgottenOnConnect()
{
    TSource *server =
        m_session->addSource(std::make_unique<TSource>(1, "MT4", QStringList{"SOURCE=MT4_SERVER"}));
    TSource *terminal =
        m_session->addSource(std::make_unique<TSource>(2, "T", QStringList{"SOURCE=MT4_TERMINAL"}));
    auto connectedUser = [](TSource *source, int login) {
        // Each account starts with ActiveConnect 1, so the connect step below is what changes it.
        auto user = TUserBridge::CreateNull();
        user->Login = login;
        user->ActiveConnect = 1;
        return source->AddUser(std::move(user));
    };
    TUserBridge *onServer = connectedUser(server, 100);
    TUserBridge *onTerminal = connectedUser(terminal, 200);
    QTcpSocket *peer = nullptr;
    connectSession(peer);
    QVERIFY(peer);
    // After the main link connects, the account on the SOURCE=MT4_SERVER source is reset to 0,
    // while the SOURCE=MT4_TERMINAL account keeps 1.
    QCOMPARE(onServer->ActiveConnect, 0);
    QCOMPARE(onTerminal->ActiveConnect, 1);
}

void TestConsoleSession::readGoesOnAfterEachMessage_data()
{
    // Chooses whether the message and its follower go to the tick peer or the main peer.
    QTest::addColumn<bool>("tickLink");
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("4 clearing copy") << false << buildClearingCopy(3, 3, 10, 20);
    QTest::newRow("5 account connection") << false << buildAccountConnection(3, 100, 1);
    QTest::newRow("7 log line") << false << buildServerLogLine(3, 45000, 3, -1, "error");
    QTest::newRow("13 account risk") << false << buildAccountRisk(3, 100, "risk");
    QTest::newRow("14 account notice") << false << buildAccountNotice(3, 100);
    QTest::newRow("17 precision") << false << buildPrecisionReply(3, "1,EURUSD,x,5\r\n");
    QTest::newRow("22 clearing order") << false << buildClearingOrderChanged(3, 100, 10);
    QTest::newRow("23 order removed") << false << buildClearingOrderRemoved(3, 10);
    QTest::newRow("24 last price") << false << buildLastPriceChanged(3, 1);
    QTest::newRow("tick 1 price") << true << buildTickPrice(3, 1, 1.25, 1.2502);
    QTest::newRow("tick 24 figures") << true << buildAccountFigures(3, 100, 10, 9, 1, 8);
    // A history reply with no tick records: 16 bytes, header and symbol key only.
    QTest::newRow("tick 12 history") << true << buildTickHistoryReply(3, 1, {});
}

void TestConsoleSession::readGoesOnAfterEachMessage()
{
    QFETCH(bool, tickLink);
    QFETCH(QByteArray, first);
    TSource *source = m_session->addSource(
        std::make_unique<TSource>(3, "MT4", QStringList{"SOURCE=MT4_SERVER"}));
    // Two symbols, 1 and 2, so the tick follower can reprice symbol 2 and be told from any tick
    // row aimed at symbol 1.
    for (const int pk : {1, 2}) {
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->PK_SymbolSource = pk;
        symbol->PK_SOURCE = 3;
        symbol->Name_many = pk == 1 ? QStringLiteral("EURUSD") : QStringLiteral("GBPUSD");
        symbol->SetDigits(5);
        source->AddSymbol(std::move(symbol));
    }
    QTcpSocket *peer = nullptr;
    connectSession(peer);
    QVERIFY(peer);
    // The tick link connects on its own after the main one, so both the pending connection and the
    // session's state are awaited.
    QTRY_VERIFY(m_tickServer->hasPendingConnections() && m_session->link()->isTickConnected());
    QTcpSocket *tickPeer = m_tickServer->nextPendingConnection();

    // The follower arrives in the same write; a handler that held the read back would leave it
    // in the buffer until more bytes came, and none come.
    if (tickLink) {
        tickPeer->write(first + buildTickPrice(3, 2, 1.5, 1.5002));
        // The bid of the follower tick reaching symbol 2 shows the link read past the first
        // message.
        QTRY_COMPARE(source->GetSymbol(2)->value_1, 1.5);
    } else {
        peer->write(first + buildSourceStatus(3, 1, 0));
        // The follower on the main link is a status for source 3, so the lamp turning Lit shows it
        // was handled.
        QTRY_COMPARE(source->lamp, LampState::Lit);
    }
}

void TestConsoleSession::sourceLookups()
{
    TSource *first = m_session->addSource(std::make_unique<TSource>(7, "Same"));
    // A second source with the same key 7.
    m_session->addSource(std::make_unique<TSource>(7, "Other"));
    m_session->addSource(std::make_unique<TSource>(8, "Same"));
    // With duplicates the first source added wins, both by key and by name.
    QCOMPARE(m_session->GetSourcePK(7), first);
    QCOMPARE(m_session->GetSourceName("Same"), first);
    QCOMPARE(m_session->GetSourcePK(9), nullptr);
    // Name lookup is case-sensitive: "same" does not find "Same".
    QCOMPARE(m_session->GetSourceName("same"), nullptr);
}

QTEST_GUILESS_MAIN(TestConsoleSession)
#include "tst_consolesession.moc"
