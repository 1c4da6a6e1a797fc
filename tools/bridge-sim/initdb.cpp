/*
 * Implements the init-db command of bridge-sim: it creates the bridge schema in a new SQLite file
 * or an existing PostgreSQL database and seeds it with a manager and either a minimal or a demo
 * data set. runInitDb parses the options and settles the manager password. It then prepares the
 * target, opens a DbSession, installs the schema and seeds it, in that order. The SQLite file has
 * to exist before the session opens, and the PostgreSQL schema check runs on the open session
 * before InstallSchema. Exit status is 0 on success or --help, 2 for bad arguments and 1 for any
 * later failure.
 */
#include "initdb.h"

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "model/manager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// The demo managers' password when BRIDGE_MANAGER_PASSWORD is not set, used with --demo only
// (README.md, "Demo logins"). A real database never gets a known password: without the variable
// its administrator gets a generated one, printed once.
const char DemoManagerName[] = "admin";
const char DemoManagerPassword[] = "demo-dealer";

// Written to standard output for --help and to standard error after an argument error.
const char Usage[] =
    "Usage: bridge-sim init-db (--sqlite FILE | --pg CONNINFO) [options]\n"
    "\n"
    "Creates the bridge schema (tables, key sequences, alert triggers) and a minimal seed: one\n"
    "manager with every right, one MT4 server source and a few symbols.\n"
    "\n"
    "  --sqlite FILE     create the SQLite database FILE (it must not exist yet)\n"
    "  --pg CONNINFO     use an existing PostgreSQL database; CONNINFO is a space-separated\n"
    "                    list of host=H port=P dbname=D user=U (defaults 127.0.0.1, 5432,\n"
    "                    bridge, nur); the schema nur must not exist yet. The password comes\n"
    "                    from the environment variable BRIDGE_DB_PASSWORD, never the command line\n"
    "  --replace         delete an existing SQLite file / drop an existing schema nur first\n"
    "  --manager NAME    name of the seeded manager (default admin); the password comes from\n"
    "                    BRIDGE_MANAGER_PASSWORD; without it a random password is generated\n"
    "                    and printed once (with --demo: the demo password of README.md)\n"
    "  --email ADDRESS   e-mail address of the seeded manager\n"
    "  --demo            seed the demo data set instead: three sources (an MT4 server, an LMAX\n"
    "                    clearing venue, the bridge's FIX front end), 34 symbols each, a few\n"
    "                    hundred accounts, groups, templates, copier rules, deposits, open\n"
    "                    orders and three days of history, and the demo managers of README.md\n"
    "                    (all with the seeded manager's password)\n"
    "  --help            this text\n";

} // namespace

// Fills config from space-separated key=value items, setting the PostgreSQL driver first even if
// parsing then fails. Keys not given leave their fields as they were, a key given twice keeps its
// last value, and an empty string is accepted and changes only the driver. error must point to a
// string; it is written on every false return.
bool ParseConnInfo(const QString &connInfo, DbConfig &config, QString *error)
{
    config.driver = QStringLiteral("QPSQL");
    for (const QString &item : connInfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = item.left(eq);
        const QString value = item.mid(eq + 1);
        // Without an equals sign eq is -1, and an item such as "=x" gives 0, so both fail eq <= 0;
        // "host=" fails through its empty value.
        if (eq <= 0 || value.isEmpty()) {
            *error = QStringLiteral("Malformed connection item: %1").arg(item);
            return false;
        }
        if (key == QLatin1String("host")) {
            config.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            config.port = value.toInt(&ok);
            // toInt fails on non-digits and overflow, and valid ports run from 1 to 65535, so
            // port=0 is rejected.
            if (!ok || config.port <= 0 || config.port > 65535) {
                *error = QStringLiteral("Not a port: %1").arg(value);
                return false;
            }
        } else if (key == QLatin1String("dbname")) {
            config.databaseName = value;
        } else if (key == QLatin1String("user")) {
            config.user = value;
        } else if (key == QLatin1String("password")) {
            *error = QStringLiteral("Passwords are not taken from the command line; "
                                    "set BRIDGE_DB_PASSWORD");
            return false;
        } else {
            *error = QStringLiteral("Unknown connection item: %1").arg(key);
            return false;
        }
    }
    return true;
}

namespace {

// Returns true when the schema nur is absent or was dropped, and false when it exists without
// --replace or a statement fails. The lookup reads information_schema, so it works before any
// bridge table exists.
bool dropExistingPgSchema(DbSession &session, bool replace, QString *error)
{
    DbQuery exists(session, QStringLiteral("SELECT 1 AS FOUND FROM information_schema.schemata "
                                           "WHERE schema_name = :NAME"));
    exists.bind(QStringLiteral(":NAME"), QStringLiteral("nur"));
    if (!OpenQuery(exists)) {
        *error = QStringLiteral("The database cannot be read");
        return false;
    }
    const bool found = exists.next();
    exists.close();
    if (!found)
        return true;
    if (!replace) {
        *error = QStringLiteral("The schema nur exists already (use --replace to drop it)");
        return false;
    }
    // CASCADE removes every object inside the schema along with it.
    DbQuery drop(session, QStringLiteral("DROP SCHEMA nur CASCADE"));
    if (!ExecQuery(drop)) {
        *error = QStringLiteral("The schema nur could not be dropped");
        return false;
    }
    return true;
}

} // namespace

int runInitDb(const QStringList &arguments)
{
    // Wraps the standard output and error streams; each QTextStream flushes when it goes out of
    // scope.
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runInitDb(arguments, out, err);
}

int runInitDb(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList args = arguments;
    // The command word is looked for only among the first two arguments, so it may follow a
    // program name; without it every argument is read as an option.
    const qsizetype command = args.mid(0, 2).indexOf(QLatin1String("init-db"));
    if (command >= 0)
        args = args.mid(command + 1);

    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    DbConfig config;
    // Both passwords come only from the environment; an unset variable gives an empty string,
    // which for the manager is resolved after parsing.
    config.password = env.value(QStringLiteral("BRIDGE_DB_PASSWORD"));
    SeedOptions seed;
    seed.managerName = QLatin1String(DemoManagerName);
    seed.managerPassword = env.value(QStringLiteral("BRIDGE_MANAGER_PASSWORD"));
    bool replace = false;
    bool demo = false;
    bool haveTarget = false;
    QString error;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // An option that needs a value but comes last fails this check and falls through to the
        // unexpected-argument error, as does a second --sqlite or --pg.
        const bool hasValue = i + 1 < args.size();
        // --help returns at once with status 0, but only if no earlier argument has already
        // failed.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << Usage;
            return 0;
        }
        if (arg == QLatin1String("--replace")) {
            replace = true;
        } else if (arg == QLatin1String("--demo")) {
            demo = true;
        } else if (arg == QLatin1String("--sqlite") && hasValue && !haveTarget) {
            config.driver = QStringLiteral("QSQLITE");
            config.databaseName = args.at(++i);
            haveTarget = true;
        } else if (arg == QLatin1String("--pg") && hasValue && !haveTarget) {
            if (!ParseConnInfo(args.at(++i), config, &error)) {
                err << "init-db: " << error << "\n";
                return 2;
            }
            haveTarget = true;
        } else if (arg == QLatin1String("--manager") && hasValue) {
            seed.managerName = args.at(++i);
        } else if (arg == QLatin1String("--email") && hasValue) {
            seed.managerEmail = args.at(++i);
        } else {
            err << "init-db: unexpected argument " << arg << "\n\n" << Usage;
            return 2;
        }
    }
    // A target is required, and a --manager given an empty name is rejected the same way.
    if (!haveTarget || seed.managerName.isEmpty()) {
        err << Usage;
        return 2;
    }
    bool generatedPassword = false;
    // Precedence: the environment variable, then the demo password with --demo, otherwise a
    // generated one.
    if (seed.managerPassword.isEmpty()) {
        if (demo) {
            seed.managerPassword = QLatin1String(DemoManagerPassword);
        } else {
            seed.managerPassword = GenerateManagerPassword();
            if (seed.managerPassword.isEmpty()) {
                err << "init-db: no random password could be made; set BRIDGE_MANAGER_PASSWORD\n";
                return 1;
            }
            generatedPassword = true;
        }
    }

    // An existing file stops the run unless --replace is given; with it the file is deleted and
    // then recreated empty.
    if (config.isSqlite()) {
        QFile file(config.databaseName);
        if (file.exists()) {
            if (!replace) {
                err << "init-db: " << config.databaseName
                    << " exists already (use --replace to overwrite it)\n";
                return 1;
            }
            if (!file.remove()) {
                err << "init-db: cannot delete " << config.databaseName << "\n";
                return 1;
            }
        }
        // The session never creates a database file; this tool does.
        if (!file.open(QIODevice::WriteOnly)) {
            err << "init-db: cannot create " << config.databaseName << "\n";
            return 1;
        }
        file.close();
    }

    DbSession session(config);
    if (!session.open()) {
        err << "init-db: cannot connect (" << DescribeDbConfig(config)
            << "): " << session.lastError() << "\n";
        return 1;
    }
    // The schema check needs the open session, so it runs only after connecting; SQLite skips it
    // because its file was just made empty.
    if (!config.isSqlite() && !dropExistingPgSchema(session, replace, &error)) {
        err << "init-db: " << error << "\n";
        return 1;
    }
    if (!InstallSchema(session, &error)) {
        err << "init-db: schema: " << error << "\n";
        return 1;
    }
    if (config.isSqlite()) {
        // Lets the bridge stand-in write while a console reads.
        QSqlQuery wal(session.database());
        wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // The seed needs the installed schema, so it runs last.
    if (!(demo ? SeedDemo(session, seed, &error) : SeedMinimal(session, seed, &error))) {
        err << "init-db: seed: " << error << "\n";
        return 1;
    }
    // Reached only when every step succeeded, so a generated password is never printed for a
    // failed run.
    out << "init-db: created " << DescribeDbConfig(config) << " with manager " << seed.managerName
        << "\n";
    // Shown this once only; the database keeps its hash.
    if (generatedPassword)
        out << "init-db: password of " << seed.managerName << ": " << seed.managerPassword << "\n";
    out.flush();
    return 0;
}
