/*
 * Runs a simulated bridge server for consoles. It listens on a main port for commands, orders and
 * status, and on a tick port for prices and tick history. Timers started in listen drive the price
 * walk, status rounds and, with a database, the bridge's trading, figure, log, account, margin and
 * store steps. Each connected socket has a Client entry holding its unread bytes. Prices move in
 * m_walks and m_market, are recorded in m_history and are broadcast to every tick console. In load
 * mode the timers stay off, and the first console on each port gets a fixed number of messages,
 * refilled as the socket drains.
 */
#include "simserver.h"

#include "database/dbsession.h"
#include "foundation/vocabulary.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cmath>

namespace {

// Ticks kept per symbol for history requests: at three a second, close to two hours.
constexpr qsizetype HistoryPerSymbol = 20000;
// Load mode writes while the socket holds less than this.
constexpr qint64 LoadHighWater = 4 << 20;
// Messages per write in load mode; with LoadHighWater at 4 MiB, writing stops once that much is
// unsent, and refills on bytesWritten.
constexpr qint64 LoadChunk = 2048;

// Messages a console sends on the main link: codes 1 to 26, at most 1 MiB.
bool plausibleConsoleMessage(qint32 code, qint32 length)
{
    // The length counts the header too, so a length smaller than one header is refused before any
    // body is read.
    return code >= 1 && code <= 26 && length >= TcommandSend::Size && length <= (1 << 20);
}

// The source goes in the upper 32 bits and the symbol, taken as unsigned, in the lower, so a
// negative symbol cannot spill into the source bits; source 1, symbol 5 gives 0x100000005.
qint64 historyKey(qint32 pkSource, qint32 pkSymbol)
{
    return (qint64(pkSource) << 32) | quint32(pkSymbol);
}

// Rounds to the nearest whole number of points: price 1.23456789 with point 0.0001 gives
// 12345.6789 points, rounded to 12346, so 1.2346.
double onGrid(double price, double point)
{
    return std::round(price / point) * point;
}

} // namespace

// Builds the bridge, one walk per symbol of every source, and the shared mid prices, then wires
// every timer to its step; no timer runs until listen.
SimServer::SimServer(SimOptions options, SimWorld world, DbSession *session, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_world(std::move(world)), m_session(session),
      m_store(session), m_mainServer(new QTcpServer(this)), m_tickServer(new QTcpServer(this)),
      m_statusTimer(new QTimer(this)), m_tickTimer(new QTimer(this)),
      m_tradeTimer(new QTimer(this)), m_figuresTimer(new QTimer(this)),
      m_logTimer(new QTimer(this)), m_accountTimer(new QTimer(this)),
      m_marginTimer(new QTimer(this)), m_storeTimer(new QTimer(this)),
      m_databaseTimer(new QTimer(this))
{
    // Main-link messages the bridge makes go to every console through broadcastMain; the seed
    // makes its choices repeatable.
    m_bridge = std::make_unique<SimBridge>(
        m_world, m_store, [this](const QByteArray &message) { broadcastMain(message); },
        m_options.seed);
    // Walks point into m_world's symbols, so a price set here is what the bridge sees as the
    // symbol's bid and ask.
    for (SimSource &source : m_world.sources) {
        for (SimSymbol &symbol : source.symbols) {
            m_walks.append({source.pk, &symbol});
            const QString name = symbol.name.toUpper();
            // The first symbol of a name with a positive bid sets that name's mid; later sources
            // with the same name share it.
            if (!m_market.contains(name) && symbol.bid > 0)
                m_market.insert(name, (symbol.bid + symbol.ask) / 2);
        }
    }
    // An explicit rate of zero or more wins, and zero leaves the tick timer off; otherwise, for
    // example, 40 symbols with a session give 120 messages a second.
    m_tickRate =
        m_options.tickRate >= 0 ? m_options.tickRate : (session ? 3.0 * m_walks.size() : 10.0);

    connect(m_mainServer, &QTcpServer::newConnection, this, &SimServer::acceptMain);
    connect(m_tickServer, &QTcpServer::newConnection, this, &SimServer::acceptTick);
    connect(m_statusTimer, &QTimer::timeout, this, &SimServer::sendStatusRound);
    connect(m_tickTimer, &QTimer::timeout, this, &SimServer::sendDueTicks);
    // The bridge's clients trade only while a console watches, so that an idle demo does not
    // fill the database.
    connect(m_tradeTimer, &QTimer::timeout, this, [this] {
        if (!m_mainClients.isEmpty())
            m_bridge->tradeStep();
    });
    connect(m_figuresTimer, &QTimer::timeout, this, [this] {
        // Ten shots a second; a fractional rate is carried over.
        m_figuresCarry += m_options.figuresRate / 10.0;
        // With figuresRate 2.5, each shot adds 0.25, so every fourth shot sends one message and
        // the carry goes back to 0.
        const int count = int(m_figuresCarry);
        m_figuresCarry -= count;
        if (count > 0 && !m_tickClients.isEmpty())
            m_bridge->figuresStep(count, [this](const QByteArray &m) { broadcastTick(m); });
    });
    connect(m_logTimer, &QTimer::timeout, this, [this] {
        if (!m_mainClients.isEmpty())
            m_bridge->logStep();
    });
    connect(m_accountTimer, &QTimer::timeout, this, [this] {
        if (!m_mainClients.isEmpty())
            m_bridge->accountStep();
    });
    connect(m_marginTimer, &QTimer::timeout, this, [this] {
        if (!m_mainClients.isEmpty())
            m_bridge->marginStep();
    });
    connect(m_storeTimer, &QTimer::timeout, this, [this] { m_bridge->storeStep(); });
    // A lost database session is reopened; until then writes fail and nothing new is announced.
    connect(m_databaseTimer, &QTimer::timeout, this, [this] {
        // Checks only while a session exists and is down, and logs the outcome of each retry.
        if (m_session && !m_session->isConnected()) {
            m_session->checkConnection();
            say(m_session->isConnected() ? QStringLiteral("database connected again")
                                         : QStringLiteral("database still down"));
        }
    });
}

SimServer::~SimServer() = default;

// Zero or negative seconds leave the timer stopped; 1.5 gives 1500 ms, and anything that rounds
// below 1 ms runs at 1 ms.
void SimServer::startTimer(QTimer *timer, double seconds)
{
    if (seconds > 0)
        timer->start(qMax(1, qRound(seconds * 1000)));
}

// Both ports bind to the same address; a port of 0 in the options lets the system choose, which
// mainPort and tickPort then report.
bool SimServer::listen(QString *error)
{
    if (!m_mainServer->listen(m_options.bindAddress, m_options.mainPort)) {
        *error = QStringLiteral("main port %1: %2")
                     .arg(m_options.mainPort)
                     .arg(m_mainServer->errorString());
        return false;
    }
    if (!m_tickServer->listen(m_options.bindAddress, m_options.tickPort)) {
        *error = QStringLiteral("tick port %1: %2")
                     .arg(m_options.tickPort)
                     .arg(m_tickServer->errorString());
        // Closes the main port, so that a failed start leaves neither port open.
        m_mainServer->close();
        return false;
    }
    // In load mode no timer starts; only pumpLoad, run from the accept handlers, sends anything.
    if (!loadMode()) {
        startTimer(m_statusTimer, m_options.statusInterval);
        if (m_tickRate > 0) {
            // Slow rates get one message per timer shot; fast ones a batch every 10 ms.
            const int interval = m_tickRate >= 100 ? 10 : qRound(1000 / m_tickRate);
            // A rate of 3 gives a 333 ms timer; a rate of 250 gives 10 ms, and sendDueTicks sends
            // two or three messages per shot to keep the average.
            m_tickTimer->start(qMax(1, interval));
        }
        // Trading, log, account, margin, store, database-check and figure timers run only when the
        // store has a database.
        const bool trading = m_store.hasDatabase();
        if (trading) {
            startTimer(m_tradeTimer, m_options.tradeInterval);
            startTimer(m_logTimer, m_options.logInterval);
            startTimer(m_accountTimer, m_options.accountInterval);
            startTimer(m_marginTimer, m_options.marginInterval);
            startTimer(m_storeTimer, m_options.storeInterval);
            m_databaseTimer->start(5000);
            if (m_options.figuresRate > 0)
                m_figuresTimer->start(100);
        }
        if (m_options.disconnectAfter > 0)
            QTimer::singleShot(qRound(m_options.disconnectAfter * 1000), this,
                               &SimServer::requestDisconnect);
        if (m_options.shutdownAfter > 0) {
            QTimer::singleShot(qRound(m_options.shutdownAfter * 1000), this, [this] {
                shutdown();
                emit finished();
            });
        }
    }
    // The tick clock starts in both modes; sendDueTicks counts due messages from this moment.
    m_tickClock.start();
    // Always on standard output: scripts and tests wait for this line before they connect.
    QTextStream(stdout)
        << "bridge-sim: "
        << QStringLiteral(
               "listening on %1, main port %2, tick port %3, %4 source(s), %5 symbol(s), "
               "%6 price message(s) a second%7")
               .arg(m_options.bindAddress.toString())
               .arg(mainPort())
               .arg(tickPort())
               .arg(m_world.sources.size())
               .arg(m_walks.size())
               .arg(m_tickRate)
               .arg(m_store.hasDatabase() ? QStringLiteral(", trading") : QString())
        << Qt::endl;
    return true;
}

quint16 SimServer::mainPort() const
{
    return m_mainServer->serverPort();
}

quint16 SimServer::tickPort() const
{
    return m_tickServer->serverPort();
}

// Stops every timer first, so that no step writes to a link while it is being closed.
void SimServer::shutdown()
{
    for (QTimer *timer : {m_statusTimer, m_tickTimer, m_tradeTimer, m_figuresTimer, m_logTimer,
                          m_accountTimer, m_marginTimer, m_storeTimer, m_databaseTimer})
        timer->stop();
    // Closing a socket may drop it from the client lists at once: work on copies.
    QList<QPointer<QTcpSocket>> mains;
    for (const Client &client : std::as_const(m_mainClients))
        mains.append(client.socket);
    QList<QPointer<QTcpSocket>> ticks;
    for (const Client &client : std::as_const(m_tickClients))
        ticks.append(client.socket);

    const QByteArray bye = buildServerShutdown();
    int told = 0;
    for (const QPointer<QTcpSocket> &socket : std::as_const(mains)) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Flushing and waiting up to 200 ms per console lets code 255 leave before the disconnect
        // below.
        socket->write(bye);
        socket->flush();
        socket->waitForBytesWritten(200);
        ++told;
    }
    // Tick consoles get no shutdown message; like the main consoles, they are only disconnected.
    for (const QPointer<QTcpSocket> &socket : std::as_const(mains) + std::as_const(ticks)) {
        if (socket)
            socket->disconnectFromHost();
    }
    say(QStringLiteral("shut down, %1 console(s) told").arg(told));
    // Closing the servers stops new connections; the sockets already disconnecting are not
    // affected.
    m_mainServer->close();
    m_tickServer->close();
}

// Sent as a bare header with no body, to main consoles only; the count logged is every main
// client, whether connected or not.
void SimServer::requestDisconnect()
{
    broadcastMain(buildHeaderOnly(LinkCode::DisconnectRequest, 0));
    say(QStringLiteral("disconnect request (code 11) sent to %1 console(s)")
            .arg(m_mainClients.size()));
}

// Only the trade, account and margin timers stop; the tick, status, figure, log and store timers
// keep running.
void SimServer::stopTrading()
{
    for (QTimer *timer : {m_tradeTimer, m_accountTimer, m_marginTimer})
        timer->stop();
    // On standard output like the listening line: a test waits for it.
    QTextStream(stdout) << "bridge-sim: trading stopped after " << m_bridge->orderMessages()
                        << " order message(s)" << Qt::endl;
}

void SimServer::acceptMain()
{
    // Takes every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_mainServer->nextPendingConnection()) {
        // Turns off send batching, so that small messages reach the console without delay.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_mainClients.append(Client{socket, {}, 0});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readMain(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { dropClient(m_mainClients, socket); });
        say(QStringLiteral("main link: console %1:%2 connected")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        if (loadMode()) {
            // Only the first main console in load mode gets the order load; later ones get nothing
            // at all.
            if (m_options.loadOrders > 0 && !m_loadStarted[0]) {
                m_loadStarted[0] = true;
                m_mainClients.last().loadLeft = m_options.loadOrders;
                // Each bytesWritten calls pumpLoad again, which refills the socket until loadLeft
                // reaches zero.
                connect(socket, &QTcpSocket::bytesWritten, this,
                        [this, socket] { pumpLoad(socket, false); });
                pumpLoad(socket, false);
            }
            continue;
        }
        // A console that has just connected sees its sources and live accounts at once.
        for (const SimSource &source : m_world.sources)
            socket->write(buildSourceStatus(source.pk, 1, 0));
        // The bridge's greeting goes to this socket only, not to every console.
        m_bridge->greet([socket](const QByteArray &message) { socket->write(message); });
    }
}

void SimServer::acceptTick()
{
    while (QTcpSocket *socket = m_tickServer->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_tickClients.append(Client{socket, {}, 0});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readTick(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { dropClient(m_tickClients, socket); });
        say(QStringLiteral("tick link: console %1:%2 connected")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        // loadTicks is above zero only in load mode, so a normal tick console just waits for
        // prices and history requests.
        if (m_options.loadTicks > 0 && !m_loadStarted[1]) {
            m_loadStarted[1] = true;
            m_tickClients.last().loadLeft = m_options.loadTicks;
            connect(socket, &QTcpSocket::bytesWritten, this,
                    [this, socket] { pumpLoad(socket, true); });
            pumpLoad(socket, true);
        }
    }
}

SimServer::Client *SimServer::findClient(QList<Client> &clients, QTcpSocket *socket)
{
    for (Client &client : clients) {
        if (client.socket == socket)
            return &client;
    }
    return nullptr;
}

// Removes only the first entry for the socket. The socket is deleted later, because the call comes
// from its own disconnected signal.
void SimServer::dropClient(QList<Client> &clients, QTcpSocket *socket)
{
    for (qsizetype i = 0; i < clients.size(); ++i) {
        if (clients.at(i).socket == socket) {
            clients.removeAt(i);
            break;
        }
    }
    say(QStringLiteral("a console left"));
    socket->deleteLater();
}

// Splits the stream into messages whose header gives the total length. A partial message stays in
// the buffer until more bytes arrive.
void SimServer::readMain(QTcpSocket *socket)
{
    Client *client = findClient(m_mainClients, socket);
    if (!client)
        return;
    client->buffer.append(socket->readAll());
    qsizetype at = 0;
    while (client->buffer.size() - at >= TcommandSend::Size) {
        const QByteArray &buffer = client->buffer;
        ByteReader header(QByteArrayView(buffer).sliced(at, TcommandSend::Size));
        const TcommandSend head = TcommandSend::decode(header);
        if (!plausibleConsoleMessage(head.kod_command, head.length_command)) {
            say(QStringLiteral("main link: code %1 length %2 makes no sense; input dropped")
                    .arg(head.kod_command)
                    .arg(head.length_command));
            // After an implausible header, every unread byte is dropped, because the next message
            // start cannot be found again.
            client->buffer.clear();
            return;
        }
        if (buffer.size() - at < head.length_command)
            break;
        // A copy: a handler may write to the socket, and nothing below keeps a view of it.
        const QByteArray message = buffer.mid(at, head.length_command);
        at += head.length_command;
        handleMainMessage(socket, head.kod_command, head.PK_Source, message);
        // The handler can write to the socket or lose it, which may remove or move the entry, so
        // the pointer is looked up again.
        client = findClient(m_mainClients, socket);
        if (!client)
            return;
    }
    // Drops only the bytes of messages already handled, so a partial message stays at the front.
    client->buffer.remove(0, at);
}

// bytes holds the whole message with its header; body is what follows the header.
void SimServer::handleMainMessage(QTcpSocket *socket, qint32 code, qint32 pkSource,
                                  QByteArrayView bytes)
{
    const QByteArrayView body = bytes.sliced(TcommandSend::Size);
    say(QStringLiteral("main link: received code %1 length %2 pk=%3")
            .arg(code)
            .arg(bytes.size())
            .arg(pkSource));
    // An order-sized message with codes 3, 7, 14 or 25 is decoded whole, header included. Any
    // other size with those codes falls to the default case.
    if (bytes.size() == TcommandSendOrder::Size &&
        (code == 3 || code == 7 || code == 14 || code == 25)) {
        ByteReader reader(bytes);
        m_bridge->executeOrderCommand(TcommandSendOrder::decode(reader));
        return;
    }
    ByteReader reader(body);
    switch (code) {
    case 16: {
        const qint32 ticket = reader.readInt32();
        // A body too short for the ticket sets failed, and the command is then ignored.
        if (!reader.failed())
            m_bridge->executeCheckOrder(pkSource, ticket);
        return;
    }
    case 17:
        // The precision reply goes only to the asking console.
        socket->write(buildPrecisionReply(pkSource, m_bridge->precisionText(pkSource)));
        return;
    case 18:
        m_bridge->executeSymbolList(pkSource, body);
        return;
    case 22: {
        const qint32 ticket = reader.readInt32();
        reader.readInt32(); // the order type the console shows; the server's own counts
        const qint32 action = reader.readInt32();
        const double sl = reader.readDouble();
        const double tp = reader.readDouble();
        const double price = reader.readDouble();
        // If any of the six fields runs past the body, nothing is executed.
        if (!reader.failed())
            m_bridge->executeDealCommand(pkSource, ticket, action, sl, tp, price);
        return;
    }
    case 23: {
        const qint32 ticket = reader.readInt32();
        if (!reader.failed())
            m_bridge->executeDelete(pkSource, ticket);
        return;
    }
    default:
        // Any code not handled above, such as a notice, goes to the bridge with its raw body.
        m_bridge->executeNotice(code, pkSource, body);
        return;
    }
}

// Only tick-history requests of exactly 24 bytes are understood. Each one is answered on the same
// socket from m_history.
void SimServer::readTick(QTcpSocket *socket)
{
    Client *client = findClient(m_tickClients, socket);
    if (!client)
        return;
    client->buffer.append(socket->readAll());
    qsizetype at = 0;
    while (client->buffer.size() - at >= TcommandSend::Size) {
        ByteReader header(QByteArrayView(client->buffer).sliced(at, TcommandSend::Size));
        const TcommandSend head = TcommandSend::decode(header);
        if (head.kod_command != LinkCode::TickHistory || head.length_command != 24) {
            say(QStringLiteral("tick link: code %1 length %2 not understood; input dropped")
                    .arg(head.kod_command)
                    .arg(head.length_command));
            client->buffer.clear();
            return;
        }
        if (client->buffer.size() - at < head.length_command)
            break;
        // The body is three 32-bit integers: the symbol, then the first and last second of the
        // range.
        ByteReader body(QByteArrayView(client->buffer).sliced(at + TcommandSend::Size, 12));
        const qint32 pkSymbol = body.readInt32();
        const qint32 from = body.readInt32();
        const qint32 to = body.readInt32();
        at += head.length_command;
        QList<TTickSaveRec> ticks;
        const auto found = m_history.constFind(historyKey(head.PK_Source, pkSymbol));
        if (found != m_history.constEnd()) {
            for (const TTickSaveRec &tick : *found) {
                // Both ends are inclusive and compared with the second each tick was sent; an
                // unknown symbol or an empty range gives an empty reply.
                if (tick.timeTick >= from && tick.timeTick <= to)
                    ticks.append(tick);
            }
        }
        socket->write(buildTickHistoryReply(head.PK_Source, pkSymbol, ticks));
        say(QStringLiteral("tick link: history of symbol %1 on source %2 from %3 to %4: %5 tick(s)")
                .arg(pkSymbol)
                .arg(head.PK_Source)
                .arg(from)
                .arg(to)
                .arg(ticks.size()));
    }
    client->buffer.remove(0, at);
}

void SimServer::sendStatusRound()
{
    // With a database a clearing venue now and then loses its session for a round (state 2,
    // reconnecting) and says so in the log; the rest report their link up.
    const bool trading = m_store.hasDatabase() && !m_mainClients.isEmpty();
    for (const SimSource &source : m_world.sources) {
        qint32 state = 1;
        // With the 3-second default interval, a one-in-forty chance per round comes to about one
        // drop every two minutes for each clearing source.
        if (trading && source.isClearing() && QRandomGenerator::global()->bounded(40) == 0) {
            state = 2;
            m_bridge->log(
                4, source.pk,
                QStringLiteral("Venue session of %1 lost, reconnecting").arg(source.name));
        }
        broadcastMain(buildSourceStatus(source.pk, state, 0));
    }
}

void SimServer::sendDueTicks()
{
    // At rate 10, 2.5 s after start 25 messages are due.
    const qint64 due = qint64(double(m_tickClock.elapsed()) * m_tickRate / 1000.0);
    qint64 owed = due - m_ticksSent;
    // After a stall (a suspended process) the rate resumes instead of bursting to catch up.
    const qint64 cap = qMax<qint64>(1, qint64(m_tickRate));
    // After a 60 s stall at rate 10, due is 600 and sent 10; sent becomes 590, so only 10 go out
    // now and the schedule carries on from there.
    if (owed > cap) {
        m_ticksSent = due - cap;
        owed = cap;
    }
    for (qint64 i = 0; i < owed; ++i)
        sendOneTick();
    // owed can be negative when the rate rounds down between shots; nothing is then sent, and the
    // count is not lowered.
    m_ticksSent += qMax<qint64>(owed, 0);
}

// Moves the mid of one randomly chosen symbol and returns its price message. It records and sends
// nothing itself, so load mode can use it.
QByteArray SimServer::nextTick()
{
    if (m_walks.isEmpty())
        return {};
    QRandomGenerator *random = QRandomGenerator::global();
    Walk &walk = m_walks[random->bounded(m_walks.size())];
    SimSymbol &symbol = *walk.symbol;
    // All venues quote one market: the walk moves the symbol's market mid, and each venue shows
    // it with its own spread.
    const QString name = symbol.name.toUpper();
    // A name missing from m_market starts from the symbol's own mid; a mid of zero or less
    // restarts at 1.
    double mid = m_market.value(name, (symbol.bid + symbol.ask) / 2);
    if (mid <= 0)
        mid = 1;
    // Each step changes the mid by at most 0.004% either way.
    const double step = (random->generateDouble() - 0.5) * 0.00008;
    // The mid never falls below ten points, so the bid stays above zero.
    mid = qMax(symbol.point * 10, mid * (1 + step));
    m_market.insert(name, mid);
    // About one tick in ten shows a spread 1.5 times wider; 20 points of 0.0001 give 0.002, or
    // 0.003 when widened.
    const double spread =
        symbol.spreadPoints * symbol.point * (random->generateDouble() < 0.1 ? 1.5 : 1.0);
    symbol.bid = onGrid(mid - spread / 2, symbol.point);
    symbol.ask = onGrid(symbol.bid + spread, symbol.point);
    return buildTickPrice(walk.pkSource, symbol.pk, symbol.bid, symbol.ask);
}

void SimServer::sendOneTick()
{
    const QByteArray message = nextTick();
    if (message.isEmpty())
        return;
    // Reads the source, symbol, bid and ask back from the encoded message, after its first 8
    // bytes.
    ByteReader reader(QByteArrayView(message).sliced(8));
    const qint32 pkSource = reader.readInt32();
    const qint32 pkSymbol = reader.readInt32();
    const double bid = reader.readDouble();
    const double ask = reader.readDouble();
    std::deque<TTickSaveRec> &history = m_history[historyKey(pkSource, pkSymbol)];
    // Ticks are stamped with whole seconds, the unit that tick-history requests use.
    history.push_back({pkSymbol, bid, ask, qint32(QDateTime::currentSecsSinceEpoch())});
    // Keeps at most HistoryPerSymbol ticks per source and symbol, dropping the oldest.
    if (qsizetype(history.size()) > HistoryPerSymbol)
        history.pop_front();
    broadcastTick(message);
}

// Builds order number index of the load run. It uses the first client source, or else the first
// source, and fixed values when there is no source or symbol.
QByteArray SimServer::loadOrderMessage(qint64 index)
{
    QList<SimSource *> clients = m_world.clientSources();
    SimSource *source = clients.isEmpty()
                            ? (m_world.sources.empty() ? nullptr : &m_world.sources.front())
                            : clients.first();
    TcommandSendOrder record;
    record.head = TcommandSend{LinkCode::OrderEvent, qint32(TcommandSendOrder::Size),
                               source ? source->pk : 1};
    record.ident_oper = ORDER_CREATE;
    // Tickets count up from the source's next ticket, so each load order is distinct.
    record.ident_order = qint32((source ? source->nextTicket : 1) + index);
    record.pk_order = -1;
    const SimSymbol *symbol = nullptr;
    if (source && !source->symbols.empty())
        symbol = &source->symbols[std::size_t(index % qint64(source->symbols.size()))];
    record.pk_symbol = symbol ? symbol->pk : 1;
    record.value_order = symbol ? SimWorld::units(*symbol, 10) : 10000;
    record.Price_open = symbol ? symbol->ask : 1.0;
    record.Price_close = symbol ? symbol->bid : 1.0;
    record.time_open = qint32(QDateTime::currentSecsSinceEpoch());
    record.type_order = int(index % 2);
    if (source && !source->accounts.empty())
        record.login_user =
            source->accounts[std::size_t(index % qint64(source->accounts.size()))].login;
    else
        record.login_user = qint32(1001 + index % 100);
    return record.encoded();
}

// Sends load messages in chunks while the socket's unsent bytes stay below LoadHighWater;
// bytesWritten brings it back for the rest.
void SimServer::pumpLoad(QTcpSocket *socket, bool tickLink)
{
    Client *client = findClient(tickLink ? m_tickClients : m_mainClients, socket);
    if (!client || client->loadLeft <= 0)
        return;
    const qint64 total = tickLink ? m_options.loadTicks : m_options.loadOrders;
    while (client->loadLeft > 0 && socket->bytesToWrite() < LoadHighWater) {
        const qint64 count = qMin(client->loadLeft, LoadChunk);
        QByteArray chunk;
        chunk.reserve(count * (tickLink ? 32 : TcommandSendOrder::Size));
        for (qint64 i = 0; i < count; ++i) {
            // The index continues across calls: with a total of 5000, chunks cover 0–2047,
            // 2048–4095, then 4096–4999.
            const qint64 index = total - client->loadLeft + i;
            chunk += tickLink ? nextTick() : loadOrderMessage(index);
        }
        socket->write(chunk);
        client->loadLeft -= count;
    }
    // Logged once, in the call that empties loadLeft, because later calls return early.
    if (client->loadLeft == 0)
        say(QStringLiteral("load mode: %1 %2 message(s) queued")
                .arg(total)
                .arg(tickLink ? QStringLiteral("price") : QStringLiteral("order")));
}

// Sockets already deleted (a null QPointer) or not connected are skipped.
void SimServer::broadcastMain(const QByteArray &message)
{
    for (const Client &client : std::as_const(m_mainClients)) {
        if (client.socket && client.socket->state() == QAbstractSocket::ConnectedState)
            client.socket->write(message);
    }
}

void SimServer::broadcastTick(const QByteArray &message)
{
    for (const Client &client : std::as_const(m_tickClients)) {
        if (client.socket && client.socket->state() == QAbstractSocket::ConnectedState)
            client.socket->write(message);
    }
}

// Only in verbose mode, and on standard error; the lines that scripts wait for go to standard
// output.
void SimServer::say(const QString &text) const
{
    if (!m_options.verbose)
        return;
    QTextStream(stderr) << "bridge-sim: " << text << Qt::endl;
}
