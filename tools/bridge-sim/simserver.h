#pragma once

#include "link/framer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct SimOptions
{
    QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 mainPort = 32865;
    quint16 tickPort = 32863;
    QList<qint32> sources{1};  // PK_SOURCE of each simulated venue connection
    double tickRate = 10;      // price messages per second, all sources together
    double statusInterval = 3; // seconds between two source-status rounds
    bool verbose = false;
};

// A stand-in for the bridge server: accepts consoles on the main and the tick port and feeds
// them source states and prices.
class SimServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimServer)

public:
    explicit SimServer(SimOptions options, QObject *parent = nullptr);
    ~SimServer() override;

    // Opens both ports; on failure returns false with the reason.
    bool listen(QString *error);
    quint16 mainPort() const;
    quint16 tickPort() const;

    // Tells every connected console that the server goes down (code 255) and closes the links.
    void shutdown();

private:
    struct Client
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };
    struct SymbolWalk
    {
        qint32 pkSource = 0;
        qint32 pkSymbol = 0;
        QString name;
        double mid = 0;
        double point = 0; // smallest price step
        int digits = 5;
        int spreadPoints = 0;
    };

    void acceptMain();
    void acceptTick();
    void readMain(QTcpSocket *socket);
    void readTick(QTcpSocket *socket);
    void handleMainMessage(QTcpSocket *socket, const FramedMessage &frame, QByteArrayView bytes);
    void sendStatusRound();
    void sendDueTicks();
    void sendOneTick();
    void broadcastMain(const QByteArray &message);
    void broadcastTick(const QByteArray &message);
    void dropClient(QList<Client> &clients, QTcpSocket *socket);
    Client *findClient(QList<Client> &clients, QTcpSocket *socket);
    QByteArray precisionText() const;
    void say(const QString &text) const;

    SimOptions m_options;
    QTcpServer *m_mainServer;
    QTcpServer *m_tickServer;
    QTimer *m_statusTimer;
    QTimer *m_tickTimer;
    QList<Client> m_mainClients;
    QList<Client> m_tickClients;
    QList<SymbolWalk> m_walks;
    QElapsedTimer m_tickClock;
    qint64 m_ticksSent = 0;
};
