#pragma once

#include "link/framer.h"
#include "link/wirerecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <optional>

class DebugLog;
class QTcpSocket;
class QTimer;

// Text and colour of the bridge-link status label.
enum class LinkLabelState
{
    Wait,
    Ok,
    Failure,
    Close
};
QString linkLabelText(LinkLabelState state);
Qt::GlobalColor linkLabelColor(LinkLabelState state);

// Text and colour of the database status label (statuses 4 and 5).
enum class DatabaseLabelState
{
    Wait,
    Ok,
    Failure
};
QString databaseLabelText(DatabaseLabelState state);
Qt::GlobalColor databaseLabelColor(DatabaseLabelState state);

// One whole received message. `bytes` covers exactly the message, header included, and is valid
// only during the handler call.
struct LinkMessage
{
    qint32 code = 0;
    qint32 length = 0;
    qint32 PK_Source = 0;
    QByteArrayView bytes;

    // A reader positioned after the 12-byte header, bounded to this message.
    ByteReader body() const
    {
        ByteReader reader(bytes);
        reader.skip(TcommandSend::Size);
        return reader;
    }
};

// Returns true to stop handling this read: the messages behind stay in the receive buffer and
// are handled at the next read.
using LinkMessageHandler = std::function<bool(const LinkMessage &message)>;
using LinkReplyCallback = std::function<void(std::optional<QByteArray> replyMessage)>;

// The bridge's main link and tick link: connections, reconnect cadence, status, receive buffers
// and framing, and sending. Runs on the thread that owns it; never blocks and never waits in a
// nested event loop.
class BridgeLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeLink)

public:
    static constexpr int DefaultMainPort = 32865;
    static constexpr int DefaultTickPort = 32863;
    static constexpr int DefaultReconnectIntervalMs = 500;

    explicit BridgeLink(DebugLog *log, QObject *parent = nullptr);
    ~BridgeLink() override;

    // Where the bridge listens; takes effect at the next connection attempt.
    void setAddress(const QString &host) { m_host = host; }
    void setPorts(int mainPort, int tickPort);
    QString address() const { return m_host; }
    int Port_data() const { return m_mainPort; }
    int Port_tick() const { return m_tickPort; }

    // Handlers of the whole messages of each link, called in buffer order. On the main link,
    // code 11 closes the link and code 255 with PK_Source -1 marks the server closed after the
    // handler has seen the message.
    void setMainHandler(LinkMessageHandler handler) { m_main.handler = std::move(handler); }
    void setTickHandler(LinkMessageHandler handler) { m_tick.handler = std::move(handler); }

    // One debug line per received message ("recv 8 source status pk=3"); off by default.
    void setTraceMessages(bool on) { m_traceMessages = on; }
    bool traceMessages() const { return m_traceMessages; }
    // The same for the tick link, apart: its prices would bury the main link's lines.
    void setTraceTickMessages(bool on) { m_traceTickMessages = on; }
    bool traceTickMessages() const { return m_traceTickMessages; }

    // Reconnect cadence. `start` runs one round at once and then starts the timer.
    void setReconnectInterval(int ms);
    int reconnectInterval() const;
    void start();
    void stop();
    void TimerConnectTimer();

    int count_tick_control() const { return m_countTickControl; }
    int DIV_COUNT() const { return m_divCount; }
    void setDIV_COUNT(int value);

    // Statuses 0..3 are stored and drive the link label; 4 and 5 set the database label; any
    // other value does nothing.
    void SetStatusConnect(int status);
    int StatusConnectServer() const { return m_status; }
    LinkLabelState linkLabel() const { return m_linkLabel; }
    DatabaseLabelState databaseLabel() const { return m_databaseLabel; }
    int count_connect() const { return m_countConnect; }
    bool isMainConnected() const;
    bool isTickConnected() const;
    // Bytes of an incomplete message kept in a link's receive buffer.
    qsizetype bufferedBytes(LinkKind kind) const;
    // The bridge announced its shutdown (code 255): logs "Close  server", label "Close".
    void markServerClosed();

    // Sends a whole message on the main (tick) link: false when the link is missing, not
    // connected, the buffer is empty or the write fails; true once every byte is handed to the
    // socket.
    bool MoveClientStream(const QByteArray &buffer);
    bool MoveClientStreamTick(const QByteArray &buffer);

    // Sends `message` on the main link and calls `done` once: with the first message of code
    // `replyCode` and source `pkSource` that arrives (it also goes to the main handler), or with
    // nullopt after `timeoutMs` or when the send failed. `done` is never called from inside this
    // call, nor after the link object is destroyed.
    void request(const QByteArray &message, qint32 replyCode, qint32 pkSource, int timeoutMs,
                 LinkReplyCallback done);
    // Requests whose `done` has not been called yet.
    qsizetype pendingRequests() const { return qsizetype(m_requests.size()); }

    // Closes the main link (after the current read handler has returned).
    void closeMainLink();

    // At program end: stops the timer, closes both links without reporting their loss, and
    // drops pending requests without calling them. Not to be called from a handler.
    void shutdown();

signals:
    void statusConnectChanged(int status);
    void linkLabelChanged(LinkLabelState state);
    void databaseLabelChanged(DatabaseLabelState state);
    void mainLinkConnected();
    void mainLinkLost();
    void tickLinkConnected();
    void tickLinkLost();
    // Every DIV_COUNT-th round: time to check the database session.
    void databaseCheckDue();
    // Every 10th round (5 s): age each source's status lamp.
    void lampTick();

private:
    struct Channel
    {
        LinkKind kind = LinkKind::Main;
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        FrameResult frames;
        LinkMessageHandler handler;
        // Bumped whenever the buffer is emptied from outside the read loop (connect, loss,
        // discard), so a read loop that is still running knows its bytes are stale.
        quint64 generation = 0;
        bool reading = false;
    };
    struct PendingRequest
    {
        quint64 id = 0;
        qint32 code = 0;
        qint32 pkSource = 0;
        QTimer *timer = nullptr;
        LinkReplyCallback done;
    };

    void openOrDiscard(Channel &channel);
    void discardSocket(Channel &channel);
    void createSocket(Channel &channel);
    void clearBuffer(Channel &channel);
    void readChannel(Channel &channel);
    bool dispatch(Channel &channel, const LinkMessage &message);
    void answerRequests(const LinkMessage &message);
    void finishRequest(quint64 id, std::optional<QByteArray> reply);
    void setLinkLabel(LinkLabelState state);
    void log(const QString &text);

    void onMainConnected();
    void onMainDisconnected();
    void onTickConnected();
    void onTickDisconnected();
    void onSocketError(Channel &channel);

    DebugLog *m_log;
    QString m_host = QStringLiteral("127.0.0.1");
    int m_mainPort = DefaultMainPort;
    int m_tickPort = DefaultTickPort;
    Channel m_main;
    Channel m_tick;
    QTimer *m_timer;
    int m_countTickControl = 0;
    int m_divCount = 100;
    int m_status = 0;
    int m_countConnect = 0;
    LinkLabelState m_linkLabel = LinkLabelState::Wait;
    DatabaseLabelState m_databaseLabel = DatabaseLabelState::Wait;
    bool m_traceMessages = false;
    bool m_traceTickMessages = false;
    bool m_closeMainQueued = false;
    std::list<PendingRequest> m_requests;
    quint64 m_nextRequestId = 1;
};
