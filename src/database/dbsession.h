#pragma once

#include "database/dbconfig.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <memory>

class AlertChannel;
class QSqlError;
class SqlDialect;

// A database error text fit for every log and for standard error. Lines in which the server
// echoes the statement (PostgreSQL's "LINE n: EXECUTE stmt ('v1', 'v2')" with its caret line,
// "QUERY:", "STATEMENT:") are dropped; every quoted text becomes "?", except names the server
// quotes after words such as constraint, relation or column; the values of a key or of a failing
// row in a DETAIL line become "?". Every error text leaves the database layer through this.
QString RedactedDbError(const QString &text);

// The console's one session with the bridge's database (Qt SQL, one named connection).
//
// States: not open; connected; lost. A lost session (recognised by the dialect from a failed
// statement) is closed at once so that the watchdog reopens it; while it is lost or closed the
// query routines run nothing and report failure. Statements are never re-run after a loss: an
// interrupted write may have committed.
//
// The watchdog: whoever drives the connection timer calls checkConnection() every divCount()
// ticks (100 while connected, 5 after a loss; divCountChanged() announces changes).
//
// Alerts "UBM" and "SOU" are listened to from startAlerts() until stopAlerts(); after a lost
// session they are switched on again by the reconnect. "USR" is never listened to.
//
// Every QSqlQuery/DbQuery on this session must be destroyed before the session.
class DbSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbSession)

public:
    static constexpr int DivCountConnected = 100;
    static constexpr int DivCountLost = 5;

    explicit DbSession(const DbConfig &config, QObject *parent = nullptr);
    ~DbSession() override;

    const DbConfig &config() const { return m_config; }
    // Takes effect at the next open(). The driver may not change while the session is open.
    void setConfig(const DbConfig &config);
    const SqlDialect &dialect() const { return *m_dialect; }
    QSqlDatabase database() const;

    // Connects (3-second time-out) and runs the dialect's set-up. On failure lastError() says
    // why (never with the password) and the session stays closed.
    bool open();
    // Switches the alerts off and disconnects. Errors while closing are ignored.
    void close();

    bool isConnected() const; // open and not known to be lost
    bool isLost() const { return m_lost; }
    int divCount() const { return m_divCount; }
    QString lastError() const { return m_lastError; }
    // Hears the text of every statement sent on this session, before it is sent (tests count
    // the statements a burst of work costs). Never given the bound values.
    void setStatementObserver(std::function<void(const QString &)> observer)
    {
        m_statementObserver = std::move(observer);
    }
    void noteStatement(const QString &statement) const
    {
        if (m_statementObserver)
            m_statementObserver(statement);
    }

    // Key of the logged-in manager (PK_USER_MANAGER), -1 when nobody is logged in. Only "UBM"
    // alerts for this key are passed on.
    void setMainPkManager(int key) { m_mainPkManager = key; }
    int mainPkManager() const { return m_mainPkManager; }

    // Switches the "UBM" and "SOU" alerts on (now when connected, else at the next connect).
    // Returns false when the database refused; the error goes to the main log.
    bool startAlerts();
    void stopAlerts();
    bool alertsStarted() const { return m_alertsWanted; }

    // Explicit transaction (the one template insert); all three report failure as false.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();

    // Called by the query routines after a failed statement; marks the session lost (and closes
    // it) when the dialect says the connection is gone. Returns whether it is lost.
    bool handleStatementError(const QSqlError &error);

public slots:
    // The watchdog step: reconnects a closed or lost session; checks a connected one with a
    // cheap statement and marks it lost when that fails for want of a connection.
    void checkConnection();
    // Same as checkConnection(); meant for the link timer's DIV_COUNT signal.
    void watchdogTick() { checkConnection(); }

signals:
    void connected();    // status "Ok"
    void disconnected(); // status "Failure"
    void lost();         // the session was found gone; disconnected() follows
    void divCountChanged(int divCount);
    // Lines for the console's main log (Debug tab), for example "UniConnectionConnectionLost  ".
    void mainLog(const QString &line);
    // "UBM" for the logged-in manager: the row's new PERMISSION lines and BLOCK_MANAGER.
    void managerRightsChanged(int pkManager, const QStringList &permission, int blockManager);
    // "SOU": a source was added or changed; the receiver reads BRIDGE_SOURCE itself.
    void sourceChanged(int pkSource);

private:
    void setDivCount(int divCount);
    void markLost();
    void disconnectSession(bool wasLost = false);
    void openAlertChannel();
    void dropAlertChannel();
    void onAlert(const QString &name, const QString &message);
    void onManagerAlert(const QString &message);

    DbConfig m_config;
    std::unique_ptr<SqlDialect> m_dialect;
    QString m_connectionName;
    std::unique_ptr<AlertChannel> m_alerts;
    QString m_lastError;
    std::function<void(const QString &)> m_statementObserver;
    int m_divCount = DivCountConnected;
    int m_mainPkManager = -1;
    bool m_lost = false;
    bool m_alertsWanted = false;
};
