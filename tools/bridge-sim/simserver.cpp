#include "simserver.h"

#include "link/wirerecords.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {
struct SymbolSeed
{
    const char *name;
    double mid;
    int digits;
    int spreadPoints;
};

// Levels of a quiet trading day; the walk wanders from there.
constexpr SymbolSeed Seeds[] = {
    {"EURUSD", 1.08500, 5, 8},
    {"GBPUSD", 1.27000, 5, 12},
    {"USDJPY", 151.500, 3, 10},
    {"XAUUSD", 2350.00, 2, 35},
};
} // namespace

SimServer::SimServer(SimOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_mainServer(new QTcpServer(this)),
      m_tickServer(new QTcpServer(this)), m_statusTimer(new QTimer(this)),
      m_tickTimer(new QTimer(this))
{
    for (const qint32 pkSource : std::as_const(m_options.sources)) {
        qint32 pkSymbol = 1;
        for (const SymbolSeed &seed : Seeds) {
            m_walks.append({pkSource, pkSymbol++, QString::fromLatin1(seed.name), seed.mid,
                            std::pow(10.0, -seed.digits), seed.digits, seed.spreadPoints});
        }
    }
    connect(m_mainServer, &QTcpServer::newConnection, this, &SimServer::acceptMain);
    connect(m_tickServer, &QTcpServer::newConnection, this, &SimServer::acceptTick);
    connect(m_statusTimer, &QTimer::timeout, this, &SimServer::sendStatusRound);
    connect(m_tickTimer, &QTimer::timeout, this, &SimServer::sendDueTicks);
}

SimServer::~SimServer() = default;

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
        m_mainServer->close();
        return false;
    }
    m_statusTimer->start(qMax(1, qRound(m_options.statusInterval * 1000)));
    if (m_options.tickRate > 0) {
        // Slow rates get one message per timer shot; fast ones a batch every 10 ms.
        const int interval = m_options.tickRate >= 100 ? 10 : qRound(1000 / m_options.tickRate);
        m_tickTimer->start(qMax(1, interval));
    }
    m_tickClock.start();
    say(QStringLiteral("listening on %1, main port %2, tick port %3, sources %4")
            .arg(m_options.bindAddress.toString())
            .arg(mainPort())
            .arg(tickPort())
            .arg(m_options.sources.size()));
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

void SimServer::shutdown()
{
    m_statusTimer->stop();
    m_tickTimer->stop();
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
        socket->write(bye);
        socket->flush();
        socket->waitForBytesWritten(200);
        ++told;
    }
    for (const QPointer<QTcpSocket> &socket : std::as_const(mains) + std::as_const(ticks)) {
        if (socket)
            socket->disconnectFromHost();
    }
    say(QStringLiteral("shut down, %1 console(s) told").arg(told));
    m_mainServer->close();
    m_tickServer->close();
}

void SimServer::acceptMain()
{
    while (QTcpSocket *socket = m_mainServer->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_mainClients.append(Client{socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readMain(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { dropClient(m_mainClients, socket); });
        say(QStringLiteral("main link: console %1:%2 connected")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        // A console that has just connected sees its sources at once.
        for (const qint32 pkSource : std::as_const(m_options.sources))
            socket->write(buildSourceStatus(pkSource, 1, 0));
    }
}

void SimServer::acceptTick()
{
    while (QTcpSocket *socket = m_tickServer->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_tickClients.append(Client{socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readTick(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { dropClient(m_tickClients, socket); });
        say(QStringLiteral("tick link: console %1:%2 connected")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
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

void SimServer::dropClient(QList<Client> &clients, QTcpSocket *socket)
{
    clients.removeIf([socket](const Client &client) { return client.socket == socket; });
    say(QStringLiteral("%1 link: console disconnected")
            .arg(&clients == &m_mainClients ? QStringLiteral("main") : QStringLiteral("tick")));
    socket->deleteLater();
}

void SimServer::readMain(QTcpSocket *socket)
{
    Client *client = findClient(m_mainClients, socket);
    if (!client)
        return;
    // Worked on outside the client list: an answer may drop the client.
    QByteArray work = std::exchange(client->buffer, QByteArray()) + socket->readAll();
    const FrameResult frames = frameMessages(LinkKind::Main, work);
    for (const FramedMessage &frame : frames.messages)
        handleMainMessage(socket, frame, QByteArrayView(work).sliced(frame.offset, frame.length));
    for (const QString &line : frames.logLines)
        say(QStringLiteral("main link: ") + line);
    if (Client *still = findClient(m_mainClients, socket))
        still->buffer = work.mid(frames.keepFrom);
}

void SimServer::readTick(QTcpSocket *socket)
{
    Client *client = findClient(m_tickClients, socket);
    if (!client)
        return;
    client->buffer.append(socket->readAll());
    const FrameResult frames = frameMessages(LinkKind::Tick, client->buffer);
    for (const FramedMessage &frame : frames.messages) {
        say(QStringLiteral("tick link: received code %1 length %2 pk=%3 (not answered yet)")
                .arg(frame.code)
                .arg(frame.length)
                .arg(frame.PK_Source));
    }
    for (const QString &line : frames.logLines)
        say(QStringLiteral("tick link: ") + line);
    client->buffer.remove(0, frames.keepFrom);
}

void SimServer::handleMainMessage(QTcpSocket *socket, const FramedMessage &frame,
                                  QByteArrayView bytes)
{
    Q_UNUSED(bytes);
    if (frame.code == LinkCode::SymbolPrecision) {
        say(QStringLiteral("main link: precision request for source %1").arg(frame.PK_Source));
        socket->write(buildPrecisionReply(frame.PK_Source, precisionText()));
        return;
    }
    say(QStringLiteral("main link: received code %1 length %2 pk=%3 (not answered yet)")
            .arg(frame.code)
            .arg(frame.length)
            .arg(frame.PK_Source));
}

// Lines of "number,symbol,contract size,decimals".
QByteArray SimServer::precisionText() const
{
    QByteArray text;
    int row = 1;
    for (const SymbolSeed &seed : Seeds) {
        text += QByteArray::number(row++) + ',' + seed.name + ",100000," +
                QByteArray::number(seed.digits) + "\r\n";
    }
    return text;
}

void SimServer::sendStatusRound()
{
    for (const qint32 pkSource : std::as_const(m_options.sources))
        broadcastMain(buildSourceStatus(pkSource, 1, 0));
    if (!m_mainClients.isEmpty())
        say(QStringLiteral("status of %1 source(s) sent").arg(m_options.sources.size()));
}

void SimServer::sendDueTicks()
{
    const qint64 due = qint64(double(m_tickClock.elapsed()) * m_options.tickRate / 1000.0);
    qint64 owed = due - m_ticksSent;
    // After a stall (a suspended process) the rate resumes instead of bursting to catch up.
    const qint64 cap = qMax<qint64>(1, qint64(m_options.tickRate));
    if (owed > cap) {
        m_ticksSent = due - cap;
        owed = cap;
    }
    for (qint64 i = 0; i < owed; ++i)
        sendOneTick();
    m_ticksSent += qMax<qint64>(owed, 0);
}

void SimServer::sendOneTick()
{
    if (m_walks.isEmpty())
        return;
    QRandomGenerator *random = QRandomGenerator::global();
    SymbolWalk &walk = m_walks[random->bounded(m_walks.size())];
    walk.mid += walk.point * (random->bounded(11) - 5);
    const double half = walk.spreadPoints * walk.point / 2;
    const double scale = std::round(1 / walk.point);
    const double bid = std::round((walk.mid - half) * scale) / scale;
    const double ask = std::round((walk.mid + half) * scale) / scale;
    broadcastTick(buildTickPrice(walk.pkSource, walk.pkSymbol, bid, ask));
    if (m_options.verbose && m_options.tickRate <= 50 && !m_tickClients.isEmpty()) {
        say(QStringLiteral("price source %1 %2 %3/%4")
                .arg(walk.pkSource)
                .arg(walk.name)
                .arg(bid, 0, 'f', walk.digits)
                .arg(ask, 0, 'f', walk.digits));
    }
}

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

void SimServer::say(const QString &text) const
{
    if (!m_options.verbose)
        return;
    QTextStream(stderr) << "bridge-sim: " << text << Qt::endl;
}
