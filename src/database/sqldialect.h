#pragma once

#include <QObject>
#include <QString>

#include <memory>

class DbSession;
class QSqlDatabase;
class QSqlError;
struct DbConfig;

// Receives the named change alerts of one open connection. Created by the dialect after every
// connect and dropped before every disconnect, so a reconnect always listens afresh.
class AlertChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // false with *error set when the database refused to listen.
    virtual bool subscribe(const QString &name, QString *error) = 0;
    virtual void unsubscribe(const QString &name) = 0;

signals:
    void alert(const QString &name, const QString &message);
};

// Everything that differs between the database kinds: connection options, the session's set-up,
// new keys, sequences, text search, the lost-connection test and alert delivery.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    virtual QString driverName() const = 0;
    virtual QString schemaFolder() const = 0; // sub-folder of schema/ holding its DDL

    // Applies host, port, database, user, password and the connection time-out.
    virtual void configure(QSqlDatabase &db, const DbConfig &config) const = 0;
    // Statements run on every new connection before anything else.
    virtual QStringList sessionSetup() const = 0;

    // Appended to an INSERT so that it returns the new row's key as column keyColumn.
    virtual QString returningKey(const QString &keyColumn) const;
    // A query giving the current value of one of the four key sequences (SHABLON_ACC_SEQ,
    // GROUP_BRIDGE_SEQ, USER_MANAGER_SEQ, SOCIAL_RULES_SEQ) as column VALUE; empty when unknown.
    virtual QString sequenceCurrentValue(const QString &sequence) const = 0;
    // A condition true when the text column contains the text bound to placeholder.
    virtual QString containsText(const QString &column, const QString &placeholder) const = 0;
    // Appended to a SELECT of one row inside a transaction so that other writers wait for the
    // commit; empty where the database locks whole files on the first write instead.
    virtual QString lockRowForUpdate() const { return {}; }

    // Whether the error shows that the session is gone (judged by the driver's connection state
    // and the error's class, not by message texts).
    virtual bool isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const = 0;

    // Whether a failed statement broke a unique key (a row another session inserted first).
    virtual bool isUniqueViolation(const QSqlError &error) const = 0;

    virtual std::unique_ptr<AlertChannel> createAlertChannel(DbSession &session) const = 0;
};

// The dialect for a Qt driver name ("QPSQL", "QSQLITE"); nullptr for others.
std::unique_ptr<SqlDialect> CreateSqlDialect(const QString &driverName);
