/*
 * Turns the name=value lines of config.ini into a DbConfig, applying one line at a time over the
 * struct's defaults; the password comes from the environment and never from a line. A finished
 * configuration can then be rendered two ways: a description for logs that leaves out the
 * password, and the extra libpq option text for a PostgreSQL connection. ParseDbConfig is the
 * entry point, and ApplyDbConfigLine holds the rules for each key.
 */
#include "database/dbconfig.h"

bool ApplyDbConfigLine(DbConfig &config, const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // No '=' gives -1 and '=' in the first position gives 0; neither line is a setting, so both
    // return false, and "=5432" names no key.
    if (eq <= 0)
        return false;
    // Only the name is uppercased, so "db_port = 5433" and "DB_PORT=5433" both set the port;
    // values keep their case except where a branch below changes it.
    const QString name = line.left(eq).trimmed().toUpper();
    const QString value = line.mid(eq + 1).trimmed();
    if (name == QLatin1String("DB_DRIVER")) {
        const QString driver = value.toUpper();
        // Any other driver name is dropped but still counts as a database key, and the previous
        // driver stays.
        if (driver == QLatin1String("QPSQL") || driver == QLatin1String("QSQLITE"))
            config.driver = driver;
        return true;
    }
    if (name == QLatin1String("DB_PORT")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        // Example: "0", "65536" or "54x" leave the port as it was, while "5433" sets it.
        if (ok && port > 0 && port < 65536)
            config.port = port;
        return true;
    }
    if (name == QLatin1String("DB_NAME")) {
        if (!value.isEmpty())
            config.databaseName = value;
        return true;
    }
    if (name == QLatin1String("DB_USER")) {
        if (!value.isEmpty())
            config.user = value;
        return true;
    }
    if (name == QLatin1String("DB_SSLMODE")) {
        // Unlike the keys above, an empty value is accepted here; it clears a mode set by an
        // earlier line and so returns to libpq's default.
        config.sslMode = value.toLower();
        return true;
    }
    if (name == QLatin1String("DB_SSLROOTCERT")) {
        config.sslRootCert = value;
        return true;
    }
    if (name == QLatin1String("IP_SERVER_BAZA")) {
        if (!value.isEmpty())
            config.host = value;
        return true;
    }
    return false;
}

DbConfig ParseDbConfig(const QStringList &configLines, const QProcessEnvironment &env)
{
    DbConfig config;
    // Lines apply in order, so a key given twice ends with the later accepted value; whether each
    // line named a key is not needed here.
    for (const QString &line : configLines)
        ApplyDbConfigLine(config, line);
    // An unset variable yields an empty password.
    config.password = env.value(QStringLiteral("BRIDGE_DB_PASSWORD"));
    return config;
}

QString DescribeDbConfig(const DbConfig &config)
{
    // Host, port, user and TLS mean nothing for SQLite, so only the database file is shown.
    if (config.isSqlite())
        return QStringLiteral("QSQLITE %1").arg(config.databaseName);
    QString text = QStringLiteral("%1 %2:%3 database %4 user %5")
                       .arg(config.driver, config.host)
                       .arg(config.port)
                       .arg(config.databaseName, config.user);
    if (!config.sslMode.isEmpty())
        text += QStringLiteral(" sslmode %1").arg(config.sslMode);
    return text;
}

namespace {

// libpq's quoting of a connection value: in single quotes, a backslash before each \ and '.
QString quotedConnValue(QString value)
{
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // before a quote would itself be doubled. Example: a'b\c becomes 'a\'b\\c'.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace

QString PostgresConnectOptions(const DbConfig &config)
{
    // The timeout item always comes first, and the TLS items follow only when set. Example: a
    // timeout of 3 and sslmode verify-full give connect_timeout=3 sslmode='verify-full'.
    QStringList items{QStringLiteral("connect_timeout=%1").arg(config.connectTimeoutSec)};
    if (!config.sslMode.isEmpty())
        items.append(QStringLiteral("sslmode=") + quotedConnValue(config.sslMode));
    if (!config.sslRootCert.isEmpty())
        items.append(QStringLiteral("sslrootcert=") + quotedConnValue(config.sslRootCert));
    return items.join(QLatin1Char(' '));
}
