#include "link/bridgelink.h"

#include "link/debuglog.h"

#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

QString linkLabelText(LinkLabelState state)
{
    switch (state) {
    case LinkLabelState::Wait:
        return QStringLiteral("Wait");
    case LinkLabelState::Ok:
        return QStringLiteral("Ok");
    case LinkLabelState::Failure:
        return QStringLiteral("Failure");
    case LinkLabelState::Close:
        return QStringLiteral("Close");
    }
    return {};
}

Qt::GlobalColor linkLabelColor(LinkLabelState state)
{
    switch (state) {
    case LinkLabelState::Wait:
        return Qt::blue;
    case LinkLabelState::Ok:
        return Qt::darkGreen;
    case LinkLabelState::Failure:
    case LinkLabelState::Close:
        return Qt::red;
    }
    return Qt::black;
}

QString databaseLabelText(DatabaseLabelState state)
{
    switch (state) {
    case DatabaseLabelState::Wait:
        return QStringLiteral("Wait");
    case DatabaseLabelState::Ok:
        return QStringLiteral("Ok");
    case DatabaseLabelState::Failure:
        return QStringLiteral("Failure");
    }
    return {};
}

Qt::GlobalColor databaseLabelColor(DatabaseLabelState state)
{
    switch (state) {
    case DatabaseLabelState::Wait:
        return Qt::blue;
    case DatabaseLabelState::Ok:
        return Qt::darkGreen;
    case DatabaseLabelState::Failure:
        return Qt::red;
    }
    return Qt::black;
}

BridgeLink::BridgeLink(DebugLog *log, QObject *parent)
    : QObject(parent), m_log(log), m_timer(new QTimer(this))
{
    m_main.kind = LinkKind::Main;
    m_tick.kind = LinkKind::Tick;
    m_timer->setInterval(DefaultReconnectIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &BridgeLink::TimerConnectTimer);
}

BridgeLink::~BridgeLink()
{
    // A socket that is still connected reports its loss while it is destroyed; this object is
    // no longer there to hear it.
    for (Channel *channel : {&m_main, &m_tick}) {
        if (channel->socket) {
            channel->socket->disconnect(this);
            channel->socket->abort();
        }
    }
}

void BridgeLink::setPorts(int mainPort, int tickPort)
{
    m_mainPort = mainPort;
    m_tickPort = tickPort;
}

void BridgeLink::setReconnectInterval(int ms)
{
    m_timer->setInterval(ms);
}

int BridgeLink::reconnectInterval() const
{
    return m_timer->interval();
}

void BridgeLink::start()
{
    TimerConnectTimer();
    // The first round opens the links at once rather than after ten rounds.
    if (m_status != 1) {
        if (!m_main.socket)
            createSocket(m_main);
        if (!m_tick.socket)
            createSocket(m_tick);
    }
    m_timer->start();
}

void BridgeLink::stop()
{
    m_timer->stop();
}

void BridgeLink::setDIV_COUNT(int value)
{
    if (value > 0)
        m_divCount = value;
}

void BridgeLink::TimerConnectTimer()
{
    ++m_countTickControl;
    if (m_countTickControl % m_divCount == 0) {
        // The database check may block; the pause keeps rounds from piling up behind it.
        const bool wasRunning = m_timer->isActive();
        m_timer->stop();
        emit databaseCheckDue();
        if (wasRunning)
            m_timer->start();
    }
    if (m_countTickControl % 10 != 0)
        return;

    emit lampTick();

    if (m_status == 1) {
        // The main link is up and is left alone. A tick link that is down is reopened all the
        // same, or prices would stay frozen until the main link drops; one that is connected or
        // still connecting is not touched.
        const QTcpSocket *tick = m_tick.socket;
        const bool tickAlive = tick && (tick->state() == QAbstractSocket::ConnectedState ||
                                        tick->state() == QAbstractSocket::ConnectingState ||
                                        tick->state() == QAbstractSocket::HostLookupState);
        if (!tickAlive)
            openOrDiscard(m_tick);
        return;
    }
    openOrDiscard(m_main);
    openOrDiscard(m_tick);
}

// One round either abandons the previous attempt (or the dead connection) or starts a new one,
// so an attempt has a whole round to succeed and a link is retried every other round.
void BridgeLink::openOrDiscard(Channel &channel)
{
    if (channel.socket)
        discardSocket(channel);
    else
        createSocket(channel);
}

void BridgeLink::discardSocket(Channel &channel)
{
    QTcpSocket *socket = channel.socket;
    // A connected socket reports its loss here, as closing a live link does.
    socket->abort();
    socket->disconnect(this);
    if (channel.socket == socket)
        channel.socket = nullptr;
    // Never deleted at once: this may run below one of the socket's own signals.
    socket->deleteLater();
    clearBuffer(channel);
}

void BridgeLink::createSocket(Channel &channel)
{
    auto *socket = new QTcpSocket(this);
    channel.socket = socket;
    const bool isMain = channel.kind == LinkKind::Main;

    connect(socket, &QTcpSocket::connected, this, [this, socket, &channel, isMain] {
        if (channel.socket != socket)
            return;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        isMain ? onMainConnected() : onTickConnected();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, &channel, isMain] {
        if (channel.socket != socket)
            return;
        isMain ? onMainDisconnected() : onTickDisconnected();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, &channel] {
        if (channel.socket == socket)
            onSocketError(channel);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, &channel] {
        if (channel.socket == socket)
            readChannel(channel);
    });
    socket->connectToHost(m_host, static_cast<quint16>(isMain ? m_mainPort : m_tickPort));
}

void BridgeLink::clearBuffer(Channel &channel)
{
    channel.buffer.clear();
    ++channel.generation;
}

void BridgeLink::onMainConnected()
{
    log(QStringLiteral("ClientSocketServerConnect"));
    clearBuffer(m_main);
    m_closeMainQueued = false;
    SetStatusConnect(1);
    emit mainLinkConnected();
}

void BridgeLink::onMainDisconnected()
{
    setDIV_COUNT(5);
    SetStatusConnect(2);
    emit mainLinkLost();
}

void BridgeLink::onTickConnected()
{
    clearBuffer(m_tick);
    emit tickLinkConnected();
}

void BridgeLink::onTickDisconnected()
{
    setDIV_COUNT(5);
    clearBuffer(m_tick);
    emit tickLinkLost();
}

void BridgeLink::onSocketError(Channel &channel)
{
    const bool isMain = channel.kind == LinkKind::Main;
    log((isMain ? QStringLiteral("ClientSocketServerError ")
                : QStringLiteral("ClientSocketServerTickError ")) +
        channel.socket->errorString());
    // A tick-link error while the main link is up is only logged: status 3 would make the next
    // round close the healthy main link, and since the tick link is retried on its own that
    // would tear the main link down every ten seconds while the tick port is unreachable.
    if (isMain || m_status != 1)
        SetStatusConnect(3);
}

void BridgeLink::SetStatusConnect(int status)
{
    switch (status) {
    case 0:
        m_status = status;
        setLinkLabel(LinkLabelState::Wait);
        break;
    case 1:
        m_status = status;
        ++m_countConnect;
        setLinkLabel(LinkLabelState::Ok);
        break;
    case 2:
    case 3:
        m_status = status;
        if (m_linkLabel != LinkLabelState::Close)
            setLinkLabel(LinkLabelState::Failure);
        break;
    case 4:
    case 5: {
        const auto state = status == 4 ? DatabaseLabelState::Ok : DatabaseLabelState::Failure;
        if (state != m_databaseLabel) {
            m_databaseLabel = state;
            emit databaseLabelChanged(state);
        }
        return;
    }
    default:
        return;
    }
    emit statusConnectChanged(m_status);
}

void BridgeLink::setLinkLabel(LinkLabelState state)
{
    if (state == m_linkLabel)
        return;
    m_linkLabel = state;
    emit linkLabelChanged(state);
}

void BridgeLink::markServerClosed()
{
    log(QStringLiteral("Close  server"));
    setLinkLabel(LinkLabelState::Close);
}

bool BridgeLink::isMainConnected() const
{
    return m_main.socket && m_main.socket->state() == QAbstractSocket::ConnectedState;
}

bool BridgeLink::isTickConnected() const
{
    return m_tick.socket && m_tick.socket->state() == QAbstractSocket::ConnectedState;
}

qsizetype BridgeLink::bufferedBytes(LinkKind kind) const
{
    return (kind == LinkKind::Main ? m_main : m_tick).buffer.size();
}

namespace {

bool writeWhole(QTcpSocket *socket, const QByteArray &buffer)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || buffer.isEmpty())
        return false;
    return socket->write(buffer) == buffer.size();
}

} // namespace

bool BridgeLink::MoveClientStream(const QByteArray &buffer)
{
    return writeWhole(m_main.socket, buffer);
}

bool BridgeLink::MoveClientStreamTick(const QByteArray &buffer)
{
    return writeWhole(m_tick.socket, buffer);
}

void BridgeLink::closeMainLink()
{
    if (m_closeMainQueued)
        return;
    m_closeMainQueued = true;
    // Queued: the caller may be a handler running inside the socket's own read signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closeMainQueued)
                return;
            m_closeMainQueued = false;
            if (m_main.socket)
                m_main.socket->abort();
        },
        Qt::QueuedConnection);
}

void BridgeLink::shutdown()
{
    m_timer->stop();
    m_closeMainQueued = false;
    for (Channel *channel : {&m_main, &m_tick}) {
        if (QTcpSocket *socket = channel->socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            channel->socket = nullptr;
        }
        clearBuffer(*channel);
    }
    for (PendingRequest &pending : m_requests)
        delete pending.timer;
    m_requests.clear();
}

void BridgeLink::readChannel(Channel &channel)
{
    // Only a nested event loop opened by a handler (a modal dialog) can bring us back here; the
    // outer call picks the new bytes up when the handler returns.
    if (channel.reading)
        return;
    channel.reading = true;
    const auto done = qScopeGuard([&channel] { channel.reading = false; });

    while (true) {
        QTcpSocket *socket = channel.socket;
        if (!socket || (channel.kind == LinkKind::Main && m_closeMainQueued))
            return;
        const qint64 waiting = socket->bytesAvailable();
        if (waiting <= 0)
            return;

        // The bytes are worked on outside the member so that a handler that empties the buffer
        // (a reconnect under a nested loop) cannot pull them from under the views.
        QByteArray work = std::exchange(channel.buffer, QByteArray());
        const qsizetype had = work.size();
        work.resize(had + waiting);
        const qint64 got = socket->read(work.data() + had, waiting);
        work.resize(had + qMax<qint64>(got, 0));
        const quint64 generation = channel.generation;

        frameMessages(channel.kind, work, channel.frames);
        for (const FramedMessage &frame : channel.frames.messages) {
            const LinkMessage message{frame.code, frame.length, frame.PK_Source,
                                      QByteArrayView(work).sliced(frame.offset, frame.length)};
            const bool stop = dispatch(channel, message);
            if (channel.generation != generation || channel.socket != socket)
                return; // the link was reset under the handler: these bytes are stale
            if (stop) {
                // What was not handled stays for the next read (or, after a disconnect
                // request, until the next connect empties it).
                work.remove(0, frame.offset + frame.length);
                channel.buffer = std::move(work);
                return;
            }
        }
        for (const QString &line : std::as_const(channel.frames.logLines))
            log(line);
        if (channel.generation != generation)
            return;

        if (channel.frames.dropAll || channel.frames.keepFrom >= work.size())
            work.resize(0); // keeps the capacity for the next read
        else
            work.remove(0, channel.frames.keepFrom);
        channel.buffer = std::move(work);
    }
}

bool BridgeLink::dispatch(Channel &channel, const LinkMessage &message)
{
    const bool isMain = channel.kind == LinkKind::Main;
    if (isMain ? m_traceMessages : m_traceTickMessages) {
        log(QStringLiteral("recv %1%2 %3 pk=%4")
                .arg(isMain ? QString() : QStringLiteral("tick "))
                .arg(message.code)
                .arg(commandName(channel.kind, message.code))
                .arg(message.PK_Source));
    }
    bool stop = channel.handler ? channel.handler(message) : false;
    if (!isMain)
        return stop;

    answerRequests(message);
    if (message.code == LinkCode::ServerShutdown && message.PK_Source == -1)
        markServerClosed();
    if (message.code == LinkCode::DisconnectRequest) {
        closeMainLink();
        stop = true;
    }
    return stop;
}

void BridgeLink::request(const QByteArray &message, qint32 replyCode, qint32 pkSource,
                         int timeoutMs, LinkReplyCallback done)
{
    const quint64 id = m_nextRequestId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { finishRequest(id, std::nullopt); });
    m_requests.push_back({id, replyCode, pkSource, timer, std::move(done)});
    // A failed send is reported through the same timer, so `done` never runs inside this call.
    timer->start(MoveClientStream(message) ? qMax(timeoutMs, 0) : 0);
}

void BridgeLink::answerRequests(const LinkMessage &message)
{
    if (m_requests.empty())
        return;
    QList<quint64> matched;
    for (const PendingRequest &pending : m_requests) {
        if (pending.code == message.code && pending.pkSource == message.PK_Source)
            matched.append(pending.id);
    }
    if (matched.isEmpty())
        return;
    const QByteArray reply = message.bytes.toByteArray();
    for (const quint64 id : std::as_const(matched))
        finishRequest(id, reply);
}

void BridgeLink::finishRequest(quint64 id, std::optional<QByteArray> reply)
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [id](const PendingRequest &pending) { return pending.id == id; });
    if (it == m_requests.end())
        return;
    LinkReplyCallback done = std::move(it->done);
    it->timer->stop();
    it->timer->deleteLater();
    m_requests.erase(it);
    if (done)
        done(std::move(reply));
}

void BridgeLink::log(const QString &text)
{
    if (m_log)
        m_log->CreateLog(text);
}
