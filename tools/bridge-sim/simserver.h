#pragma once

#include "link/wirerecords.h"
#include "simbridge.h"
#include "simstore.h"
#include "simworld.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class DbSession;
class QTcpServer;
class QTcpSocket;
class QTimer;

struct SimOptions
{
    QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 mainPort = 32865;
    quint16 tickPort = 32863;
    QList<qint32> sources{1}; // PK_SOURCE of each made-up venue (without a database)
    // Price messages per second, all symbols together; below 0: three per symbol and second
    // with a database, 10 without one.
    double tickRate = -1;
    double statusInterval = 3;   // seconds between two source-status rounds
    double tradeInterval = 1.5;  // seconds between two client trading events; 0 none
    double figuresRate = 10;     // account-figure messages per second; 0 none
    double logInterval = 4;      // seconds between two extra server log lines; 0 none
    double accountInterval = 30; // seconds between two account events; 0 none
    double marginInterval = 20;  // seconds between two margin-state changes; 0 none
    double storeInterval = 5;    // seconds between two writes of last prices and figures
    double disconnectAfter = 0;  // send code 11 to the consoles after this many seconds
    double shutdownAfter = 0;    // send code 255 and quit after this many seconds
    qint64 loadTicks = 0;        // load mode: this many price messages, then nothing else
    qint64 loadOrders = 0;       // load mode: this many order messages, then nothing else
    quint32 seed = 20240613;
    bool verbose = false;
};

// A stand-in for the bridge server: accepts consoles on the main and the tick port, feeds them
// source states, prices, orders, accounts and log lines, and executes what they send.
class SimServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimServer)

public:
    // `session` (may be null) is the open database the simulator writes; it must outlive the
    // server. `world` holds what was read from it, or the made-up sources.
    SimServer(SimOptions options, SimWorld world, DbSession *session, QObject *parent = nullptr);
    ~SimServer() override;

    // Opens both ports; on failure returns false with the reason.
    bool listen(QString *error);
    quint16 mainPort() const;
    quint16 tickPort() const;

    // Tells every connected console that the server goes down (code 255) and closes the links.
    void shutdown();
    // Asks every connected console to drop its main link (code 11).
    void requestDisconnect();
    // The clients stop trading and no more account or margin events come; prices, figures,
    // status and log lines go on. What was written to the database is announced by then, so a
    // console's model can be compared with the database.
    void stopTrading();

signals:
    // The server shut itself down (--shutdown-after); the program may end.
    void finished();

private:
    struct Client
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        qint64 loadLeft = 0; // load-mode messages still to send
    };
    struct Walk
    {
        qint32 pkSource = 0;
        SimSymbol *symbol = nullptr;
    };

    bool loadMode() const { return m_options.loadTicks > 0 || m_options.loadOrders > 0; }
    void acceptMain();
    void acceptTick();
    void readMain(QTcpSocket *socket);
    void readTick(QTcpSocket *socket);
    void handleMainMessage(QTcpSocket *socket, qint32 code, qint32 pkSource, QByteArrayView bytes);
    void sendStatusRound();
    void sendDueTicks();
    void sendOneTick();
    QByteArray nextTick();
    void pumpLoad(QTcpSocket *socket, bool tickLink);
    QByteArray loadOrderMessage(qint64 index);
    void broadcastMain(const QByteArray &message);
    void broadcastTick(const QByteArray &message);
    void dropClient(QList<Client> &clients, QTcpSocket *socket);
    Client *findClient(QList<Client> &clients, QTcpSocket *socket);
    void say(const QString &text) const;
    void startTimer(QTimer *timer, double seconds);

    SimOptions m_options;
    SimWorld m_world;
    DbSession *m_session;
    SimStore m_store;
    std::unique_ptr<SimBridge> m_bridge;
    QTcpServer *m_mainServer;
    QTcpServer *m_tickServer;
    QTimer *m_statusTimer;
    QTimer *m_tickTimer;
    QTimer *m_tradeTimer;
    QTimer *m_figuresTimer;
    QTimer *m_logTimer;
    QTimer *m_accountTimer;
    QTimer *m_marginTimer;
    QTimer *m_storeTimer;
    QTimer *m_databaseTimer;
    QList<Client> m_mainClients;
    QList<Client> m_tickClients;
    QList<Walk> m_walks;
    QHash<QString, double> m_market; // mid price by upper-case symbol name
    // Ticks sent, per source and symbol, for the tick-history requests (newest last).
    QHash<qint64, std::deque<TTickSaveRec>> m_history;
    QElapsedTimer m_tickClock;
    qint64 m_ticksSent = 0;
    double m_tickRate = 0;
    double m_figuresCarry = 0;
    bool m_loadStarted[2] = {false, false};
};
