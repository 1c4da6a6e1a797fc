#include "database/sqldialect.h"

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/dbsession.h"

#include <QDateTime>
#include <QLibrary>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>

QString SqlDialect::returningKey(const QString &keyColumn) const
{
    return QStringLiteral(" RETURNING ") + keyColumn;
}

namespace {

// ---- PostgreSQL ------------------------------------------------------------------------------

// The driver keeps libpq's connection handle; its status is the one reliable sign of a lost
// session (CONNECTION_BAD once libpq saw the socket close). libpq is already loaded by the
// driver plug-in, so resolving the function does not load anything new.
bool libpqConnectionBad(const QSqlDatabase &db)
{
    using PQstatusFn = int (*)(const void *);
    static const auto pqStatus =
        reinterpret_cast<PQstatusFn>(QLibrary::resolve(QStringLiteral("pq"), 5, "PQstatus"));
    constexpr int ConnectionBad = 1;
    if (!pqStatus || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    // The driver registers the handle's type under libpq's struct name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    const void *connection = *static_cast<const void *const *>(handle.constData());
    return connection && pqStatus(connection) == ConnectionBad;
}

class PgAlertChannel final : public AlertChannel
{
public:
    // Keeps the connection's name, not a QSqlDatabase: a held copy would keep the connection
    // in use after the session removed it.
    explicit PgAlertChannel(DbSession &session)
        : m_connectionName(session.database().connectionName())
    {
        connect(session.database().driver(), &QSqlDriver::notification, this,
                [this](const QString &name, QSqlDriver::NotificationSource,
                       const QVariant &payload) { emit alert(name, payload.toString()); });
    }
    bool subscribe(const QString &name, QString *error) override
    {
        QSqlDriver *driver = QSqlDatabase::database(m_connectionName, false).driver();
        if (driver->subscribedToNotifications().contains(name) ||
            driver->subscribeToNotification(name))
            return true;
        if (error)
            *error = RedactedDbError(driver->lastError().text());
        return false;
    }
    void unsubscribe(const QString &name) override
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen() && db.driver()->subscribedToNotifications().contains(name))
            db.driver()->unsubscribeFromNotification(name);
    }

private:
    QString m_connectionName;
};

class PostgresDialect final : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString schemaFolder() const override { return QStringLiteral("postgresql"); }

    void configure(QSqlDatabase &db, const DbConfig &config) const override
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setDatabaseName(config.databaseName);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setConnectOptions(PostgresConnectOptions(config));
    }
    QStringList sessionSetup() const override { return {QStringLiteral("SET search_path TO nur")}; }
    QString lockRowForUpdate() const override { return QStringLiteral(" FOR UPDATE"); }

    QString sequenceCurrentValue(const QString &sequence) const override
    {
        static const QSet<QString> known = {
            QStringLiteral("SHABLON_ACC_SEQ"), QStringLiteral("GROUP_BRIDGE_SEQ"),
            QStringLiteral("USER_MANAGER_SEQ"), QStringLiteral("SOCIAL_RULES_SEQ")};
        const QString upper = sequence.toUpper();
        if (!known.contains(upper))
            return QString();
        // currval: the value this session's last insert took, whatever other sessions did since.
        return QStringLiteral("SELECT currval('%1') AS VALUE").arg(upper.toLower());
    }
    QString containsText(const QString &column, const QString &placeholder) const override
    {
        return QStringLiteral("strpos(%1, %2) > 0").arg(column, placeholder);
    }

    bool isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const override
    {
        // The driver counts the connection open while libpq's status is good. The error's
        // type is no guide: the drivers report plain statement failures as connection errors.
        if (!db.isOpen() || libpqConnectionBad(db))
            return true;
        // SQLSTATE class 08 (connection exception) and the server shutting the session down.
        const QString state = error.nativeErrorCode();
        return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
               state == QLatin1String("57P02") || state == QLatin1String("57P03");
    }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        return error.nativeErrorCode() == QLatin1String("23505");
    }

    std::unique_ptr<AlertChannel> createAlertChannel(DbSession &session) const override
    {
        return std::make_unique<PgAlertChannel>(session);
    }
};

// ---- SQLite ----------------------------------------------------------------------------------

// Polls ALERT_QUEUE, which the triggers fill, every 500 ms for rows newer than the last seen.
// Rows stay for other consoles on the same file; rows older than an hour are deleted about once
// a minute.
class SqliteAlertChannel final : public AlertChannel
{
public:
    static constexpr int PollMs = 500;
    static constexpr int CleanupEveryPolls = 120;
    static constexpr int KeepSeconds = 3600;

    explicit SqliteAlertChannel(DbSession &session) : m_session(session)
    {
        m_timer.setInterval(PollMs);
        connect(&m_timer, &QTimer::timeout, this, &SqliteAlertChannel::poll);
    }
    bool subscribe(const QString &name, QString *error) override
    {
        if (!m_started) {
            DbQuery query(m_session,
                          QStringLiteral("SELECT MAX(PK_ALERT) AS LAST FROM ALERT_QUEUE"));
            if (!OpenQuery(query)) {
                if (error)
                    *error = QStringLiteral("ALERT_QUEUE cannot be read");
                return false;
            }
            m_lastSeen = query.next() ? query.fieldInt(QStringLiteral("LAST"), 0) : 0;
            m_started = true;
            m_timer.start();
        }
        m_names.insert(name);
        return true;
    }
    void unsubscribe(const QString &name) override
    {
        m_names.remove(name);
        if (m_names.isEmpty())
            m_timer.stop();
    }

private:
    void poll()
    {
        if (!m_session.isConnected())
            return;
        DbQuery query(m_session,
                      QStringLiteral("SELECT PK_ALERT, NAME_ALERT, MESSAGE_ALERT FROM ALERT_QUEUE "
                                     "WHERE PK_ALERT > :LAST ORDER BY PK_ALERT"));
        query.bind(QStringLiteral(":LAST"), m_lastSeen);
        if (!OpenQuery(query))
            return;
        QList<std::pair<QString, QString>> arrived;
        while (query.next()) {
            m_lastSeen = query.fieldInt(QStringLiteral("PK_ALERT"), m_lastSeen);
            const QString name = query.fieldText(QStringLiteral("NAME_ALERT"));
            if (m_names.contains(name))
                arrived.append({name, query.fieldText(QStringLiteral("MESSAGE_ALERT"))});
        }
        query.close();
        if (++m_polls % CleanupEveryPolls == 0) {
            DbQuery cleanup(m_session,
                            QStringLiteral("DELETE FROM ALERT_QUEUE WHERE TIME_ALERT < :BEFORE"));
            cleanup.bind(QStringLiteral(":BEFORE"),
                         QDateTime::currentSecsSinceEpoch() - KeepSeconds);
            ExecQuery(cleanup);
        }
        // Receivers may run statements of their own; the poll's query is closed by now.
        for (const auto &[name, message] : arrived)
            emit alert(name, message);
    }

    DbSession &m_session;
    QTimer m_timer;
    QSet<QString> m_names;
    int m_lastSeen = 0;
    int m_polls = 0;
    bool m_started = false;
};

class SqliteDialect final : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString schemaFolder() const override { return QStringLiteral("sqlite"); }

    void configure(QSqlDatabase &db, const DbConfig &config) const override
    {
        db.setDatabaseName(config.databaseName);
        // Wait for another writer (bridge-sim, a second console) instead of failing at once.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(config.connectTimeoutSec * 1000));
    }
    QStringList sessionSetup() const override { return {}; }

    QString sequenceCurrentValue(const QString &sequence) const override
    {
        const QString upper = sequence.toUpper();
        if (!upper.endsWith(QLatin1String("_SEQ")))
            return QString();
        const QString table = upper.chopped(4);
        static const QSet<QString> known = {
            QStringLiteral("SHABLON_ACC"), QStringLiteral("GROUP_BRIDGE"),
            QStringLiteral("USER_MANAGER"), QStringLiteral("SOCIAL_RULES")};
        if (!known.contains(table))
            return QString();
        return QStringLiteral("SELECT seq AS VALUE FROM sqlite_sequence WHERE name = '%1'")
            .arg(table);
    }
    QString containsText(const QString &column, const QString &placeholder) const override
    {
        return QStringLiteral("instr(%1, %2) > 0").arg(column, placeholder);
    }

    bool isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const override
    {
        if (!db.isOpen())
            return true;
        // The error's type is no guide (a failed step is reported as a connection error).
        // SQLITE_IOERR, SQLITE_CANTOPEN, SQLITE_NOTADB (primary codes; extended codes keep the
        // primary code in their low byte).
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
        return ok && (code == 10 || code == 14 || code == 26);
    }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        // SQLITE_CONSTRAINT_UNIQUE, SQLITE_CONSTRAINT_PRIMARYKEY, or the primary code alone.
        const QString code = error.nativeErrorCode();
        return code == QLatin1String("2067") || code == QLatin1String("1555") ||
               code == QLatin1String("19");
    }

    std::unique_ptr<AlertChannel> createAlertChannel(DbSession &session) const override
    {
        return std::make_unique<SqliteAlertChannel>(session);
    }
};

} // namespace

std::unique_ptr<SqlDialect> CreateSqlDialect(const QString &driverName)
{
    if (driverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    if (driverName == QLatin1String("QSQLITE"))
        return std::make_unique<SqliteDialect>();
    return nullptr;
}
