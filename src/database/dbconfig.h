#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Where and as whom the database session connects. Nothing is built in: every value comes from
// config.ini, the command line or the environment; the defaults are the documented ones.
struct DbConfig
{
    QString driver = QStringLiteral("QPSQL"); // "QPSQL" or "QSQLITE"
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString databaseName = QStringLiteral("bridge"); // for QSQLITE the database file's path
    QString user = QStringLiteral("nur");
    QString password;          // never logged, never read from config.ini
    int connectTimeoutSec = 3; // a dead server must not freeze the console for long
    // TLS to a PostgreSQL server with libpq's meanings ("disable" … "verify-full", and the CA
    // file that verify-ca and verify-full check against); empty leaves libpq's default.
    QString sslMode;
    QString sslRootCert;

    bool isSqlite() const { return driver == QLatin1String("QSQLITE"); }
};

// Fills a DbConfig from the name=value lines of config.ini: DB_DRIVER, DB_PORT, DB_NAME, DB_USER,
// DB_SSLMODE, DB_SSLROOTCERT and IP_SERVER_BAZA (the server address). Names compare without
// regard to case; unknown keys and malformed lines are ignored; a DB_PORT that is not a port
// number keeps the default. A DB_SSLMODE that libpq does not know is kept as written, so the
// connection is refused rather than made with less protection than asked for. The password
// comes from the environment variable BRIDGE_DB_PASSWORD of env.
DbConfig ParseDbConfig(const QStringList &configLines,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// The same for one "name=value" line applied to an existing configuration; returns whether the
// line named a database key.
bool ApplyDbConfigLine(DbConfig &config, const QString &line);

// A short description for logs and messages: driver, host, port, database, user and a TLS mode
// that was set; never the password.
QString DescribeDbConfig(const DbConfig &config);

// The libpq connection options beyond host, port, database, user and password, as one
// space-separated text of key=value items with values quoted libpq's way.
QString PostgresConnectOptions(const DbConfig &config);
