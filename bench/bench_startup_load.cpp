// Start-up load against a large bridge database: how long the console takes to read the rows it
// loads at start, against how long psql takes to read the same rows.
//
// The program starts a PostgreSQL cluster of its own (initdb into a temporary folder, a free
// loopback port), installs the schema, writes the demo data set and grows it with server-side
// generate_series inserts to 10,000 accounts, 100,000 open and 300,000 recently closed orders
// (A-book orders covered on the clearing source, with their comparison pairs). Then it times:
//
//   psql      every statement of the start-up load as "\copy (...) TO '/dev/null'" in one psql
//             run, less the time of a psql run that only connects;
//   read      the same statements through DbQuery, every field of every row read with the
//             field readers by column name, as the loader's row constructors do;
//   baseline  the same through QSqlQuery the way DbQuery read before: a search of the record
//             by name and a text conversion for every field;
//   loader    ConsoleSession::loadModel() after configure, openDatabase and login, when the
//             console has it.
//
// and prints each figure, its ratio to psql and the resident memory after the load. Not run by
// ctest: start it by hand (bench/README.md). Options: --accounts N, --open N, --closed N,
// --repeat N (best of N runs, default 3), --no-baseline (leaves the "read as before" out).

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/schemainstall.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "foundation/startconfig.h"
#include "session/consolesession.h"
#include "support/dbtest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Seconds in a day. With HistoryDays it sets the three-day window that seed() uses to count the
// closed orders already present, and that the history statement reads, measured from today's
// midnight.
constexpr int Day = 86400;
constexpr int HistoryDays = 3;
// Ticket ranges of the generated orders; a cover's ticket is its client order's plus CoverShift.
constexpr int OpenABase = 10000000;
// Each range is ten million wide, so the four groups of generated tickets stay apart as long as
// each count stays below that. A cover adds CoverShift, which puts every cover above all four
// ranges: client ticket 10000001 gets cover 110000001.
constexpr int OpenBBase = 20000000;
constexpr int ClosedABase = 30000000;
constexpr int ClosedBBase = 40000000;
constexpr int CoverShift = 100000000;
// Name of the database that createDatabase makes in the private cluster. The DbSession, the psql
// runs and the console's own configuration all point at it.
const QString BenchDatabase = QStringLiteral("bridge_bench");
// SeedDemo writes the manager with this name and ManagerPassword, and timeLoader logs in with the
// same pair. Change both together, or the console login is refused.
const QString ManagerName = QStringLiteral("admin");
const QString ManagerPassword = QStringLiteral("demo-dealer");

// Holds the sizes that the data set is grown to and how many times each measurement is repeated.
// parseOptions fills it from the command line.
struct Options
{
    // These are targets, not additions. seed() counts what the demo data set already holds and
    // adds only the shortfall.
    int accounts = 10000;
    int openOrders = 100000;
    int closedOrders = 300000;
    // Each measurement keeps the fastest of this many runs; see best().
    int repeat = 3;
    bool baseline = true; // --no-baseline leaves out the reader as DbQuery read before
};

// Chooses the reader for a column: Text uses fieldText, Int uses fieldInt and Float uses
// fieldFloat. tableColumns maps PostgreSQL "integer" to Int, "double precision" to Float, and
// every other type to Text.
enum class Kind
{
    Text,
    Int,
    Float
};

// A column name in upper case, as both readers look it up, together with the reader to use for it.
struct Column
{
    QString name;
    Kind kind;
};

// One statement of the start-up load: as DbQuery runs it (placeholders and bound values) and
// as psql runs it (the same values written in; they are this program's own numbers).
struct Statement
{
    QString label;
    // Uses named placeholders such as :S. DbQuery and QSqlQuery bind them, and literalSql() writes
    // them into the text for psql.
    QString sql;
    QList<std::pair<QString, QVariant>> binds;
    // The fields each reader fetches per row. loadStatements stops the run if any statement ends
    // up with none.
    QList<Column> columns;

    // Returns sql with each placeholder replaced by its value's toString(). Values are written in
    // without quotes, which suits numeric values; every bind built by loadStatements is a number.
    QString literalSql() const
    {
        QString text = sql;
        // Longest placeholder first, so that ":S" does not eat the start of ":SOURCE".
        auto sorted = binds;
        // The scalper statement binds both :S and :SINCE. Sorted this way, :SINCE is replaced
        // first. In the other order, replacing ":S" would leave the source key followed by "INCE".
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        for (const auto &[placeholder, value] : sorted)
            text.replace(placeholder, value.toString());
        return text;
    }
};

// Keys from the demo data set that the seed and the statements need, read by readKeys. Each starts
// at -1, and readKeys stops the run if any is still negative.
struct Keys
{
    int mt4 = -1;
    int lmax = -1;
    int qor = -1;
    int lmaxAccount = -1;
    // The two lowest dealing groups. seedAccounts gives groupA to the A-book MT4 clients
    // (AB_COPYER 0) and groupB to every other new account.
    int groupA = -1;
    int groupB = -1;
};

// The statement errors of DbQuery land here; fail() shows them.
QString g_logPath;

// Thrown by fail() so that the cluster and the temporary folders are removed on the way out.
struct BenchFailure
{
};

// Prints the message, then the manager log if a path has been set and the file opens, then throws.
// main catches the throw and returns 1.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_startup_load: %s\n", qPrintable(what));
    // g_logPath is tested before the file is read. A failure that comes before run() sets the
    // path, such as a bad option, therefore prints only the message.
    QFile log(g_logPath);
    if (!g_logPath.isEmpty() && log.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "%s", log.readAll().constData());
    throw BenchFailure();
}

// Runs a statement that returns no rows, binding each named value first. The only result is
// whether ExecQuery reports success.
bool exec(DbSession &session, const QString &sql,
          const QList<std::pair<QString, QVariant>> &binds = {})
{
    DbQuery query(session, sql);
    for (const auto &[placeholder, value] : binds)
        query.bind(placeholder, value);
    return ExecQuery(query);
}

// Reads column V of the first row as an int, which is why every count or MIN query here aliases
// its result AS V. A failed query or a result with no row gives -1, and -1 is also the default
// passed to fieldInt.
int scalar(DbSession &session, const QString &sql,
           const QList<std::pair<QString, QVariant>> &binds = {})
{
    DbQuery query(session, sql);
    for (const auto &[placeholder, value] : binds)
        query.bind(placeholder, value);
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("V"), -1);
}

// Removes --no-baseline wherever it appears, then reads the remaining arguments as name-value
// pairs from index 1 (index 0 is the program). Example: "bench --open 5000 --no-baseline --repeat
// 1" becomes [bench, --open, 5000, --repeat, 1], which sets openOrders to 5000 and repeat to 1.
Options parseOptions(const QStringList &arguments)
{
    Options options;
    QStringList rest = arguments;
    if (rest.removeAll(QStringLiteral("--no-baseline")) > 0)
        options.baseline = false;
    // The condition i + 1 < size stops before a final name that has no value after it, so such a
    // name is neither read nor reported.
    for (int i = 1; i + 1 < rest.size(); i += 2) {
        bool ok = false;
        const int value = rest[i + 1].toInt(&ok);
        // Every option needs a value of 1 or more, and the value is checked before the name.
        // "--bogus 0" is therefore reported as a bad number, not as an unknown option.
        if (!ok || value < 1)
            fail(QStringLiteral("not a positive number: %1").arg(rest[i + 1]));
        if (rest[i] == QLatin1String("--accounts"))
            options.accounts = value;
        else if (rest[i] == QLatin1String("--open"))
            options.openOrders = value;
        else if (rest[i] == QLatin1String("--closed"))
            options.closedOrders = value;
        else if (rest[i] == QLatin1String("--repeat"))
            options.repeat = value;
        else
            fail(QStringLiteral("unknown option %1").arg(rest[i]));
    }
    return options;
}

// Connects to the cluster's maintenance database "postgres" under a named connection of its own
// and creates the bench database. The inner block destroys every QSqlDatabase handle before
// removeDatabase runs, because Qt can only drop a connection cleanly once no handle uses it.
bool createDatabase(int port)
{
    const QString name = QStringLiteral("bench-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("CREATE DATABASE ") + BenchDatabase);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// ---- Seeding --------------------------------------------------------------------------------

Keys readKeys(DbSession &session)
{
    Keys keys;
    // Finds the lowest source whose PARAM_PRICE contains the given kind; for example, "MT4_SERVER"
    // becomes the pattern %SOURCE=MT4_SERVER%. Any key that comes back negative stops the run at
    // the check at the end of readKeys.
    auto source = [&](const char *kind) {
        return scalar(
            session,
            QStringLiteral("SELECT MIN(PK_SOURCE) AS V FROM BRIDGE_SOURCE "
                           "WHERE PARAM_PRICE LIKE :KIND"),
            {{QStringLiteral(":KIND"), QStringLiteral("%SOURCE=") + QLatin1String(kind) + u'%'}});
    };
    keys.mt4 = source("MT4_SERVER");
    keys.lmax = source("LMAX");
    keys.qor = source("QOR_FIX");
    // The clearing account is the lowest account on the LMAX source. seedOrders puts every cover
    // on it.
    keys.lmaxAccount = scalar(session,
                              QStringLiteral("SELECT MIN(PK_USER) AS V FROM USER_BRIDGE "
                                             "WHERE PK_SOURCE = :S"),
                              {{QStringLiteral(":S"), keys.lmax}});
    keys.groupA = scalar(session, QStringLiteral("SELECT MIN(PK_GROUP_BRIDGE) AS V "
                                                 "FROM GROUP_BRIDGE"));
    // Taking the next key above groupA makes sure the two groups differ.
    keys.groupB = scalar(session,
                         QStringLiteral("SELECT MIN(PK_GROUP_BRIDGE) AS V FROM "
                                        "GROUP_BRIDGE WHERE PK_GROUP_BRIDGE > :A"),
                         {{QStringLiteral(":A"), keys.groupA}});
    if (keys.mt4 < 0 || keys.lmax < 0 || keys.qor < 0 || keys.lmaxAccount < 0 || keys.groupA < 0 ||
        keys.groupB < 0)
        fail(QStringLiteral("the demo data set lacks a source, the clearing account or a group"));
    return keys;
}

// Adds `count` accounts with customer ids from 200001, then one type-10 deposit of its balance for
// each account above 200000. If count is zero or negative, generate_series yields no rows and
// nothing is added. Example: G=13 has 13%10≠0 and 13%4=1, so it is an MT4 A-book client in groupA.
// G=15 is an MT4 B-book client in groupB with leverage (ARRAY)[4]=500. G=20 is a QOR client with
// no MT4 group and an empty PARAM_USER.
bool seedAccounts(DbSession &session, const Keys &keys, int count, qint64 now)
{
    // Every tenth a client of the FIX front end, the rest MT4 clients in the MT4 groups in
    // turn; a quarter of the MT4 clients A-book.
    const QString accounts = QStringLiteral(
        "WITH gm AS (SELECT PK_GROUP_MT4, NAME_GROUP_MT4, "
        "  ROW_NUMBER() OVER (ORDER BY PK_GROUP_MT4) - 1 AS N FROM GROUP_MT4 "
        "  WHERE PK_SOURCE = CAST(:MT4 AS integer)), "
        "ng AS (SELECT COUNT(*) AS C FROM gm) "
        "INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, PARAM_USER, DATE_CREATED, "
        "  ACCT_CCY, LEVERAGE, AB_COPYER, TYPE_DELTA_GROUP, PK_GROUP_MT4, "
        "  PK_GROUP_BRIDGE_DEALING, ACTIVE_TERMINAL, COLOR_GRID, BALANCE, EQUITY, FREEMRG, "
        "  MARGIN, DEPOSIT, PL_CLH_CLOSE, COMMENT_USER, BLOCK_FOR_MARGIN) "
        "SELECT 200000 + G, "
        "  CASE WHEN G % 10 = 0 THEN CAST(:QOR AS integer) ELSE CAST(:MT4 AS integer) END, "
        "  'Client ' || G, "
        "  CASE WHEN G % 10 = 0 THEN '' ELSE 'group=' || gm.NAME_GROUP_MT4 || E'\\r\\n' END, "
        "  CAST(:NOW AS bigint) - 86400 * (10 + G % 700), 'USD', (ARRAY[50, 100, 200, 500])[1 + G "
        "% 4], "
        "  CASE WHEN G % 10 <> 0 AND G % 4 = 1 THEN 0 ELSE 1 END, "
        "  CASE WHEN G % 10 <> 0 AND G % 4 = 1 THEN 0 ELSE 1 END, "
        "  CASE WHEN G % 10 = 0 THEN 0 ELSE gm.PK_GROUP_MT4 END, "
        "  CASE WHEN G % 10 <> 0 AND G % 4 = 1 THEN CAST(:GA AS integer) ELSE CAST(:GB AS integer) "
        "END, 0, 0, "
        "  1000 + (G * 37) % 50000, 1000 + (G * 37) % 50000, 900 + (G * 37) % 50000, "
        "  100, 1000 + (G * 37) % 50000, 0, '', 0 "
        "FROM generate_series(1, CAST(:COUNT AS integer)) G CROSS JOIN ng "
        "JOIN gm ON gm.N = G % ng.C");
    // Deposit type 10 is one of the two types the ACC_DEPOSIT load statement selects, so every one
    // of these rows is read at start-up.
    const QString deposits = QStringLiteral(
        "INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER, DEPOSIT_TYPE, AMOUNT, "
        "  DEPOSIT_DATETIME, DEPOSIT_COMMENT, IDENT_STATUS, IDENT_ORDER) "
        "SELECT PK_SOURCE, PK_USER, 10, BALANCE, CAST(:NOW AS bigint) - 86400 * 30, 'Deposit "
        "wire', 0, -1 "
        "FROM USER_BRIDGE WHERE CUSTACC_ID > 200000");
    // The deposits copy BALANCE from the accounts just inserted, so they have to run second. The
    // && skips them if the account insert fails.
    return exec(session, accounts,
                {{QStringLiteral(":MT4"), keys.mt4},
                 {QStringLiteral(":QOR"), keys.qor},
                 {QStringLiteral(":NOW"), now},
                 {QStringLiteral(":GA"), keys.groupA},
                 {QStringLiteral(":GB"), keys.groupB},
                 {QStringLiteral(":COUNT"), count}}) &&
           exec(session, deposits, {{QStringLiteral(":NOW"), now}});
}

// `count` orders of A-book (MT4 clients) or B-book accounts (MT4 and FIX front-end clients),
// open or closed in the last three days, with tickets from `base` + 1.
bool seedOrders(DbSession &session, const Keys &keys, bool aBook, bool open, int count, int base,
                qint64 now)
{
    // Zero or fewer orders means there is nothing to do. grow() hits this case, for example, when
    // fewer than six orders are missing and missing/6 is 0.
    if (count <= 0)
        return true;
    // Each G takes account number (G·7919) mod the account count and symbol number G mod the
    // symbol count of that account's source. With 1,000 accounts, G=1 gives account 919 and G=2
    // gives 838, so consecutive tickets land on scattered accounts. Open B-book orders with G%20 =
    // 0 get type 2 + (G/20)%4 (G=20 gives 3); all other orders get G%2. A closed order closes at
    // most 241 s before now.
    const QString sql = QStringLiteral(
        "WITH acc AS (SELECT PK_USER, PK_SOURCE, AB_COPYER, PK_GROUP_BRIDGE_DEALING, BALANCE, "
        "  ROW_NUMBER() OVER (ORDER BY PK_USER) - 1 AS N FROM USER_BRIDGE "
        "  WHERE AB_COPYER = CAST(:BOOK AS integer) AND (PK_SOURCE = CAST(:MT4 AS integer) OR "
        "(PK_SOURCE = CAST(:QOR AS integer) AND CAST(:BOOK AS integer) = 1))), "
        "na AS (SELECT COUNT(*) AS C FROM acc), "
        "sym AS (SELECT PK_SYMBOL, PK_SOURCE, DIGITS, PRICE_BID, "
        "  ROW_NUMBER() OVER (PARTITION BY PK_SOURCE ORDER BY PK_SYMBOL) - 1 AS N "
        "  FROM LAST_PRICE), "
        "ns AS (SELECT PK_SOURCE, COUNT(*) AS C FROM LAST_PRICE GROUP BY PK_SOURCE), "
        "o AS (SELECT G, acc.*, sym.PK_SYMBOL, sym.DIGITS, sym.PRICE_BID, "
        "  CASE WHEN CAST(:OPEN AS integer) = 1 AND CAST(:BOOK AS integer) = 1 AND G % 20 = 0 THEN "
        "2 + (G / 20) % 4 "
        "       ELSE G % 2 END AS TYPE_ORDER, "
        "  CASE WHEN CAST(:OPEN AS integer) = 1 THEN CAST(:NOW AS bigint) - 60 - G % (3 * 86400) "
        "       ELSE CAST(:NOW AS bigint) - 60 - (G * 13) % (3 * 86400 - 7300) - 7200 - G % 7200 "
        "END AS T_OPEN "
        "  FROM generate_series(1, CAST(:COUNT AS integer)) G CROSS JOIN na "
        "  JOIN acc ON acc.N = (G::bigint * 7919) % na.C "
        "  JOIN ns ON ns.PK_SOURCE = acc.PK_SOURCE "
        "  JOIN sym ON sym.PK_SOURCE = acc.PK_SOURCE AND sym.N = G % ns.C) "
        "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE, PK_SYMBOL, TYPE_ORDER, "
        "  ORDER_STATUS, VALUE_ORDER, PRICE_OPEN, PRICE_CLOSE, VALUE_SL, VALUE_TP, TIME_OPEN, "
        "  TIME_CLOSE, SWAP, PROFIT, COMISSION, EQUITY, AB_COPYER, PK_GROUP_BRIDGE, "
        "  COMMENT_ORDER, STATUS_ORDER_FIX) "
        "SELECT CAST(:BASE AS integer) + G, PK_SOURCE, PK_USER, PK_SYMBOL, TYPE_ORDER, 1 - "
        "CAST(:OPEN AS integer), 1 + G % 300, "
        "  ROUND((PRICE_BID * (1 + (G % 401 - 200) / 40000.0))::numeric, DIGITS)::float8, "
        "  ROUND((PRICE_BID * (1 + (G % 397 - 198) / 40000.0))::numeric, DIGITS)::float8, "
        "  0, 0, T_OPEN, CASE WHEN CAST(:OPEN AS integer) = 1 THEN 0 ELSE T_OPEN + 20 + G % 7000 "
        "END, "
        "  0, (G % 2001 - 1000) / 10.0, -0.07 * (1 + G % 300), BALANCE, AB_COPYER, "
        "  PK_GROUP_BRIDGE_DEALING, '', '' "
        "FROM o");
    // :BOOK is the AB_COPYER value to pick: 0 for the A-book and 1 for the B-book. Only with 1
    // does the account set also take in the QOR front-end clients.
    if (!exec(session, sql,
              {{QStringLiteral(":BOOK"), aBook ? 0 : 1},
               {QStringLiteral(":MT4"), keys.mt4},
               {QStringLiteral(":QOR"), keys.qor},
               {QStringLiteral(":OPEN"), open ? 1 : 0},
               {QStringLiteral(":NOW"), now},
               {QStringLiteral(":COUNT"), count},
               {QStringLiteral(":BASE"), base}}))
        return false;
    // B-book orders get neither covers nor pairs.
    if (!aBook)
        return true;
    // The covers on the clearing source and the pairs that tie them to the client orders.
    const QList<std::pair<QString, QVariant>> range{{QStringLiteral(":FIRST"), base + 1},
                                                    {QStringLiteral(":LAST"), base + count},
                                                    {QStringLiteral(":MT4"), keys.mt4},
                                                    {QStringLiteral(":LMAX"), keys.lmax},
                                                    {QStringLiteral(":SHIFT"), CoverShift}};
    // The covers statement also needs the clearing account; the pairs statement uses only the
    // range.
    auto withAccount = range;
    withAccount.append({QStringLiteral(":ACCOUNT"), keys.lmaxAccount});
    // For each client order in the ticket range on the MT4 source, writes a mirror order on LMAX.
    // The mirror has ticket + CoverShift, the LMAX symbol with the same PRODUCT_ID, open and close
    // times one second later, and the negated profit. A client order whose product has no LMAX
    // symbol gets no cover.
    const QString covers = QStringLiteral(
        "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE, PK_SYMBOL, TYPE_ORDER, "
        "  ORDER_STATUS, VALUE_ORDER, PRICE_OPEN, PRICE_CLOSE, VALUE_SL, VALUE_TP, TIME_OPEN, "
        "  TIME_CLOSE, SWAP, PROFIT, COMISSION, EQUITY, AB_COPYER, PK_GROUP_BRIDGE, "
        "  COMMENT_ORDER, STATUS_ORDER_FIX) "
        "SELECT o.IDENT_ORDER + CAST(:SHIFT AS integer), CAST(:LMAX AS integer), CAST(:ACCOUNT AS "
        "integer), ls.PK_SYMBOL, o.TYPE_ORDER, "
        "  o.ORDER_STATUS, o.VALUE_ORDER, o.PRICE_OPEN, o.PRICE_CLOSE, 0, 0, o.TIME_OPEN + 1, "
        "  CASE WHEN o.TIME_CLOSE > 0 THEN o.TIME_CLOSE + 1 ELSE 0 END, 0, -o.PROFIT, 0, 0, 0, "
        "  -1, 'cover ' || o.IDENT_ORDER, 'FILLED' "
        "FROM ORDERS_MT4 o JOIN LAST_PRICE cs ON cs.PK_SYMBOL = o.PK_SYMBOL "
        "JOIN LAST_PRICE ls ON ls.PK_SOURCE = CAST(:LMAX AS integer) AND ls.PRODUCT_ID = "
        "cs.PRODUCT_ID "
        "WHERE o.PK_SOURCE = CAST(:MT4 AS integer) AND o.IDENT_ORDER BETWEEN CAST(:FIRST AS "
        "integer) AND CAST(:LAST AS integer)");
    // Writes one COMPARE_ORDER row for each client order in the range, recording the ticket its
    // cover gets. The rows are built from the client orders alone, without reading the covers.
    const QString pairs = QStringLiteral(
        "INSERT INTO COMPARE_ORDER (PK_SOURCE, PK_RECIPIENT, ORDER_SOURCE, ORDER_RECIPIENT, "
        "  ORDER_COMMENT, TIME_START) "
        "SELECT CAST(:MT4 AS integer), CAST(:LMAX AS integer), o.IDENT_ORDER, o.IDENT_ORDER + "
        "CAST(:SHIFT AS integer), 'A-book cover', "
        "  o.TIME_OPEN + 1 FROM ORDERS_MT4 o "
        "WHERE o.PK_SOURCE = CAST(:MT4 AS integer) AND o.IDENT_ORDER BETWEEN CAST(:FIRST AS "
        "integer) AND CAST(:LAST AS integer)");
    // Both statements read the client orders inserted just above, so they run after that insert.
    // Covers are written first.
    return exec(session, covers, withAccount) && exec(session, pairs, range);
}

// Builds the data set on an empty database: the schema, the demo data, accounts and orders grown
// to the option targets, and fresh statistics. Each step stops the run on error, so a half-seeded
// database is never measured.
void seed(DbSession &session, const Options &options, qint64 now)
{
    QString error;
    if (!InstallSchema(session, &error))
        fail(QStringLiteral("schema: ") + error);
    SeedOptions seedOptions;
    seedOptions.managerName = ManagerName;
    seedOptions.managerPassword = ManagerPassword;
    seedOptions.managerEmail = QStringLiteral("admin@example.invalid");
    seedOptions.demoNow = now;
    if (!SeedDemo(session, seedOptions, &error))
        fail(QStringLiteral("demo data: ") + error);
    // The keys come from the demo data, so they can only be read after SeedDemo.
    const Keys keys = readKeys(session);

    // Only the shortfall is added. If the demo set already holds more accounts than asked for, the
    // count passed is negative and no account is written.
    const int accounts = scalar(session, QStringLiteral("SELECT COUNT(*) AS V FROM USER_BRIDGE"));
    if (!seedAccounts(session, keys, options.accounts - accounts, now))
        fail(QStringLiteral("accounts could not be written"));

    // Of what is missing, a sixth are A-book client orders, as many their covers, the rest
    // B-book orders.
    auto grow = [&](bool open, int target, int baseA, int baseB) {
        // The open-order count uses the same filter as the open-order load statement. The
        // closed-order count measures its three days back from now, not from today's midnight as
        // the history statement does.
        const QString counted =
            open ? QStringLiteral("SELECT COUNT(*) AS V FROM ORDERS_MT4 WHERE ORDER_STATUS = 0 "
                                  "AND PRICE_OPEN > 0 AND VALUE_ORDER > 0")
                 : QStringLiteral("SELECT COUNT(*) AS V FROM ORDERS_MT4 WHERE ORDER_STATUS = 1 "
                                  "AND PRICE_OPEN > 0 AND TIME_CLOSE > :FROM");
        const int present = scalar(session, counted,
                                   open ? QList<std::pair<QString, QVariant>>{}
                                        : QList<std::pair<QString, QVariant>>{
                                              {QStringLiteral(":FROM"), now - HistoryDays * Day}});
        // Example with the default 100,000 open orders and none present: 16,666 A-book client
        // orders, up to 16,666 covers (they are open too and pass the same filter), and 100,000 −
        // 33,332 = 66,668 B-book orders. The target is met exactly when every client order gets a
        // cover.
        const int missing = std::max(0, target - present);
        const int aBook = missing / 6;
        if (!seedOrders(session, keys, true, open, aBook, baseA, now) ||
            !seedOrders(session, keys, false, open, missing - 2 * aBook, baseB, now))
            fail(QStringLiteral("orders could not be written"));
    };
    // Open orders are grown first. Each call counts its own kind afresh, so the two targets do not
    // interfere.
    grow(true, options.openOrders, OpenABase, OpenBBase);
    grow(false, options.closedOrders, ClosedABase, ClosedBBase);
    // Refreshes the planner's statistics on the grown tables before anything is timed.
    if (!exec(session, QStringLiteral("VACUUM ANALYZE")))
        fail(QStringLiteral("VACUUM ANALYZE failed"));
}

// ---- The statements of the start-up load ------------------------------------------------------

QList<Column> tableColumns(DbSession &session, const QString &table)
{
    // Lists a table's columns in schema "nur" in declared order. information_schema stores
    // unquoted names in lower case, so the table name is lowered on the way in and the column
    // names are raised on the way out to match what the readers look up.
    DbQuery query(session, QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE FROM "
                                          "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'nur' "
                                          "AND TABLE_NAME = :T ORDER BY ORDINAL_POSITION"));
    query.bind(QStringLiteral(":T"), table.toLower());
    QList<Column> columns;
    // A failed query gives an empty list, and loadStatements then stops the run naming the
    // statement.
    if (!OpenQuery(query))
        return columns;
    while (query.next()) {
        const QString type = query.fieldText(QStringLiteral("DATA_TYPE"));
        // Any other type, such as bigint, numeric or character varying, is read as text.
        const Kind kind = type == QLatin1String("integer")            ? Kind::Int
                          : type == QLatin1String("double precision") ? Kind::Float
                                                                      : Kind::Text;
        columns.append({query.fieldText(QStringLiteral("COLUMN_NAME")).toUpper(), kind});
    }
    return columns;
}

// Builds the start-up statements, with binds taken from the keys and from now. SELECT * statements
// take their columns from the live schema; statements that select named columns list them by hand.
QList<Statement> loadStatements(DbSession &session, const Keys &keys, qint64 now)
{
    auto all = [&](const QString &table) { return tableColumns(session, table); };
    // The history window: closed after today 00:00 less three days (and before the window's
    // end, three days on), newest first.
    const qint64 todayStart =
        QDateTime(QDateTime::fromSecsSinceEpoch(now).date(), QTime(0, 0), Qt::UTC)
            .toSecsSinceEpoch();
    QList<Statement> statements{
        {"SHABLON_ACC",
         "SELECT * FROM SHABLON_ACC WHERE ENABLE = 0 ORDER BY PK_SHABLON_ACC",
         {},
         all("SHABLON_ACC")},
        {"GROUP_BRIDGE",
         "SELECT * FROM GROUP_BRIDGE WHERE ENABLE_GROUP = 0 ORDER BY PK_GROUP_BRIDGE",
         {},
         all("GROUP_BRIDGE")},
        {"BRIDGE_SOURCE",
         "SELECT * FROM BRIDGE_SOURCE WHERE BLOCK_SOURCE = 0 ORDER BY PK_SOURCE",
         {},
         all("BRIDGE_SOURCE")},
    };
    // Adds one SOCIAL_RULES statement for each of the three sources and one GROUP_MT4 statement
    // for the two sources other than LMAX, five statements in all.
    for (const int source : {keys.mt4, keys.lmax, keys.qor}) {
        statements.append({"SOCIAL_RULES",
                           "SELECT * FROM SOCIAL_RULES WHERE ENABLED = 0 AND PK_SOURCE = :S "
                           "ORDER BY PK_RULE_ID",
                           {{":S", source}},
                           all("SOCIAL_RULES")});
        if (source != keys.lmax) // a clearing source has no MT4 groups
            statements.append({"GROUP_MT4",
                               "SELECT * FROM GROUP_MT4 WHERE PK_SOURCE = :S "
                               "ORDER BY PK_GROUP_MT4",
                               {{":S", source}},
                               all("GROUP_MT4")});
    }
    statements.append({"USER_BRIDGE",
                       "SELECT * FROM USER_BRIDGE WHERE ACTIVE_TERMINAL >= 0 ORDER BY PK_USER",
                       {},
                       all("USER_BRIDGE")});
    // Only five columns are selected, so they are listed here instead of taken from the table.
    statements.append({"ACC_DEPOSIT",
                       "SELECT PK_SOURCE, PK_USER_CUSTOMER, AMOUNT, IDENT_ORDER, DEPOSIT_TYPE "
                       "FROM ACC_DEPOSIT WHERE (DEPOSIT_TYPE = 10) OR (DEPOSIT_TYPE = 11)",
                       {},
                       {{"PK_SOURCE", Kind::Int},
                        {"PK_USER_CUSTOMER", Kind::Int},
                        {"AMOUNT", Kind::Float},
                        {"IDENT_ORDER", Kind::Int},
                        {"DEPOSIT_TYPE", Kind::Int}}});
    statements.append({"LAST_PRICE",
                       "SELECT * FROM LAST_PRICE WHERE TYPE_TRADE >= 0 ORDER BY PK_SYMBOL",
                       {},
                       all("LAST_PRICE")});
    // Uses the same filter as the open-order count in seed(), so the seeded open orders are
    // exactly what this statement reads.
    statements.append({"open orders",
                       "SELECT * FROM ORDERS_MT4 WHERE (ORDER_STATUS = 0) AND (PRICE_OPEN > 0) "
                       "AND (VALUE_ORDER > 0) ORDER BY PK_ORDERS_MT4",
                       {},
                       all("ORDERS_MT4")});
    // Reads newest first. Both bounds are numbers, so literalSql can write them straight into the
    // psql script.
    statements.append(
        {"history",
         "SELECT * FROM ORDERS_MT4 WHERE (ORDER_STATUS = 1) AND (PRICE_OPEN > 0) "
         "AND TIME_CLOSE > :FROM AND TIME_CLOSE < :TO "
         "ORDER BY PK_ORDERS_MT4 DESC",
         {{":FROM", todayStart - HistoryDays * Day}, {":TO", todayStart + HistoryDays * Day}},
         all("ORDERS_MT4")});
    // For the MT4 source, a pair is read when its client order exists on that source and it has a
    // recipient ticket. For the other sources, a pair is read when the recipient's order exists on
    // the recipient source.
    for (const int source : {keys.mt4, keys.lmax, keys.qor}) {
        const bool mt4 = source == keys.mt4;
        statements.append(
            {"COMPARE_ORDER",
             mt4 ? QStringLiteral("SELECT C.* FROM COMPARE_ORDER C WHERE C.PK_SOURCE = :S AND "
                                  "C.ORDER_RECIPIENT > 0 AND EXISTS (SELECT 1 FROM ORDERS_MT4 O "
                                  "WHERE O.IDENT_ORDER = C.ORDER_SOURCE AND O.PK_SOURCE = "
                                  "C.PK_SOURCE) ORDER BY C.PK_COMPARE_ORDER")
                 : QStringLiteral("SELECT C.* FROM COMPARE_ORDER C WHERE C.PK_SOURCE = :S AND "
                                  "EXISTS (SELECT 1 FROM ORDERS_MT4 O WHERE O.IDENT_ORDER = "
                                  "C.ORDER_RECIPIENT AND O.PK_SOURCE = C.PK_RECIPIENT) "
                                  "ORDER BY C.PK_COMPARE_ORDER"),
             {{":S", source}},
             all("COMPARE_ORDER")});
    }
    // The scalper figures of the MT4 server source: closed trades and short ones per account over
    // the last ten days (the defaults: ForLastDayScalper 10 days, TimeOrderScalper 10 s).
    for (const bool scalping : {false, true}) {
        // :TIME is added only for the scalping variant, whose text is the only one that contains
        // it.
        QList<std::pair<QString, QVariant>> binds{{":S", keys.mt4},
                                                  {":SINCE", todayStart - 10 * Day}};
        if (scalping)
            binds.append({":TIME", 10});
        statements.append(
            {"scalper counts",
             QStringLiteral("SELECT COUNT(*) AS COUNT_ORDER, PK_USER_BRIDGE FROM ORDERS_MT4 WHERE "
                            "(PK_SOURCE = :S) AND (ORDER_STATUS = 1) AND ((TYPE_ORDER = 0) OR "
                            "(TYPE_ORDER = 1)) AND (PRICE_OPEN > 0) AND (TIME_CLOSE > :SINCE)%1 "
                            "GROUP BY PK_USER_BRIDGE")
                 .arg(scalping ? QStringLiteral(" AND ((TIME_CLOSE - TIME_OPEN) < :TIME)")
                               : QString()),
             binds,
             {{"COUNT_ORDER", Kind::Int}, {"PK_USER_BRIDGE", Kind::Int}}});
    }
    // A statement without columns would read rows but no fields, so the run stops before anything
    // is timed.
    for (const Statement &statement : statements) {
        if (statement.columns.isEmpty())
            fail(QStringLiteral("no columns known for ") + statement.label);
    }
    return statements;
}

// ---- Measurements -----------------------------------------------------------------------------

struct ReadFigures
{
    // Totals for one run over all statements. Both readers fill one, and run() compares rows and
    // checksum to make sure the two read the same data.
    qint64 rows = 0;
    qint64 fields = 0;
    double checksum = 0; // keeps the reads from being optimised away
};

// Every field of every row through DbQuery's readers.
ReadFigures readThroughDbQuery(DbSession &session, const QList<Statement> &statements)
{
    ReadFigures figures;
    for (const Statement &statement : statements) {
        DbQuery query(session, statement.sql);
        for (const auto &[placeholder, value] : statement.binds)
            query.bind(placeholder, value);
        // A failing statement stops the run and prints its SQL; DbQuery's own error goes to the
        // manager log that fail() prints.
        if (!OpenQuery(query))
            fail(QStringLiteral("statement failed: ") + statement.sql);
        while (query.next()) {
            ++figures.rows;
            for (const Column &column : statement.columns) {
                switch (column.kind) {
                case Kind::Text:
                    // Text adds its length and numbers add their value, so the checksum depends on
                    // every value read, not only on how many values there are.
                    figures.checksum += query.fieldText(column.name).size();
                    break;
                case Kind::Int:
                    figures.checksum += query.fieldInt(column.name, 0);
                    break;
                case Kind::Float:
                    figures.checksum += query.fieldFloat(column.name, 0);
                    break;
                }
            }
            // Grows by the column count for each row: 30 columns over 1,000 rows add 30,000. This
            // is the divisor for the ns/field figure.
            figures.fields += statement.columns.size();
        }
    }
    return figures;
}

// The same through QSqlQuery as DbQuery read before: the record searched by name and the value
// turned into text for every field.
ReadFigures readAsBefore(DbSession &session, const QList<Statement> &statements)
{
    ReadFigures figures;
    for (const Statement &statement : statements) {
        // Reads over the DbSession's own connection. Forward-only mode keeps QSqlQuery from
        // caching rows for going back.
        QSqlQuery query(session.database());
        query.setForwardOnly(true);
        bool ok = false;
        // Statements without binds are run directly; the others are prepared and their named
        // values bound.
        if (statement.binds.isEmpty()) {
            ok = query.exec(statement.sql);
        } else {
            ok = query.prepare(statement.sql);
            for (const auto &[placeholder, value] : statement.binds)
                query.bindValue(placeholder, value);
            ok = ok && query.exec();
        }
        if (!ok)
            fail(QStringLiteral("statement failed: ") + query.lastError().text());
        // The record is taken once after exec, but each field lookup still searches it by name,
        // which is the cost this reader reproduces.
        const QSqlRecord record = query.record();
        auto text = [&](const QString &name) {
            // A name the result lacks reads as empty text, so it adds 0 whatever its kind.
            const int index = record.indexOf(name);
            if (index < 0)
                return QString();
            const QVariant v = query.value(index);
            if (v.isNull())
                return QString();
            QString value = v.toString();
            // NUL characters are dropped from the text before it is used.
            value.remove(QChar(0));
            return value;
        };
        while (query.next()) {
            ++figures.rows;
            for (const Column &column : statement.columns) {
                bool valid = false;
                switch (column.kind) {
                case Kind::Text:
                    figures.checksum += text(column.name).size();
                    break;
                case Kind::Int:
                    // Numbers go through text: trimmed, then parsed. An empty or unparsable value
                    // adds 0.
                    figures.checksum += text(column.name).trimmed().toInt(&valid);
                    break;
                case Kind::Float:
                    // QLocale::c() expects a dot as the decimal point, whatever the system locale
                    // is.
                    figures.checksum += QLocale::c().toDouble(text(column.name).trimmed(), &valid);
                    break;
                }
            }
            figures.fields += statement.columns.size();
        }
    }
    return figures;
}

// Looks for psql on PATH first, then in BRIDGE_TEST_PGBIN. An empty result makes run() stop before
// any cluster starts.
QString psqlProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (!onPath.isEmpty())
        return onPath;
    const QString bin = qEnvironmentVariable("BRIDGE_TEST_PGBIN");
    return bin.isEmpty() ? QString() : bin + QStringLiteral("/psql");
}

// Seconds of one psql run of the script (connection included).
double timePsql(const QString &psql, int port, const QString &scriptPath)
{
    QProcess process;
    // psql's errors go straight to this program's stderr. On failure, readAll therefore reads only
    // psql's standard output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    // -X skips the user's psqlrc and -q keeps psql quiet. ON_ERROR_STOP=1 makes psql exit non-zero
    // at the first failing statement, which the check below turns into a failure.
    process.start(psql,
                  {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                   QString::number(port), "-U", "postgres", "-d", BenchDatabase, "-f", scriptPath});
    // Waits up to ten minutes. A timeout, a crash or a non-zero exit stops the run.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail(QStringLiteral("psql failed: ") + QString::fromLocal8Bit(process.readAll()));
    return timer.nsecsElapsed() / 1e9;
}

// Returns the smallest of `repeat` results; runs of 2.1, 1.9 and 2.0 s give 1.9. parseOptions
// refuses repeat values below 1, so at least one run always takes place.
double best(int repeat, const std::function<double()> &run)
{
    double result = std::numeric_limits<double>::max();
    for (int i = 0; i < repeat; ++i)
        result = std::min(result, run());
    return result;
}

// Sizes in MiB from /proc/self/status. Both stay 0 when that file cannot be read.
struct Memory
{
    double residentMiB = 0;
    double peakMiB = 0;
};

// Starts the peak figure (VmHWM) again from the present resident size.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// VmRSS (resident now) and VmHWM (peak) are given in kB, so dividing by 1024 gives MiB: "VmRSS:
// 524288 kB" gives 512.
Memory memory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Memory result;
    if (!status.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // simplified() collapses runs of spaces and tabs into single spaces, so the field name and
        // its number become the first two parts.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "VmRSS:")
            result.residentMiB = parts[1].toDouble() / 1024;
        else if (parts[0] == "VmHWM:")
            result.peakMiB = parts[1].toDouble() / 1024;
    }
    return result;
}

// Satisfied when the session type has loadModel() and unloadModel(). timeLoader measures only in
// that case.
template <typename Session>
concept HasModelLoader = requires(Session &session)
{
    session.loadModel();
    session.unloadModel();
};

// Seconds of the best ConsoleSession::loadModel() run; negative when the console has none yet.
template <typename Session> double timeLoader(int port, int repeat, Memory *after)
{
    // if constexpr discards this branch for a type without the loader, so its calls are never
    // compiled for such a type.
    if constexpr (HasModelLoader<Session>) {
        Session session;
        session.setSecretStore(std::make_unique<MemorySecretStore>());
        StartConfig config;
        config.databaseAddress = QStringLiteral("127.0.0.1");
        // Points the console at the same private cluster and bench database through its own
        // configuration lines.
        config.configLines = {
            QStringLiteral("DB_DRIVER=QPSQL"), QStringLiteral("DB_PORT=%1").arg(port),
            QStringLiteral("DB_NAME=") + BenchDatabase, QStringLiteral("DB_USER=postgres")};
        session.configure(config);
        QString error;
        if (!session.openDatabase(&error))
            fail(QStringLiteral("console database: ") + error);
        const LoginResult login = session.login(ManagerName, ManagerPassword, LoginPlace::StartUp);
        if (login.status != LoginStatus::LoggedIn)
            fail(QStringLiteral("console login refused: ") + login.message);
        double result = std::numeric_limits<double>::max();
        // The peak is counted from here, so it covers the loads and nothing measured before them.
        resetPeakMemory();
        for (int i = 0; i < repeat; ++i) {
            // Every run after the first unloads the previous model, so each run loads into an
            // empty model.
            if (i > 0)
                session.unloadModel();
            QElapsedTimer timer;
            timer.start();
            if (!session.loadModel())
                fail(QStringLiteral("loadModel() failed"));
            result = std::min(result, timer.nsecsElapsed() / 1e9);
        }
        *after = memory();
        qint64 accounts = 0;
        qint64 open = 0;
        qint64 closed = 0;
        qint64 pairs = 0;
        // Counts the last loaded model: the pairs of each source, and the open (ListOrderUser) and
        // history (ListOrderHyst) orders of each account.
        for (const auto &source : session.ListSource()) {
            pairs += qint64(source->ListCompareOrder().size());
            for (const auto &user : source->ListUser()) {
                ++accounts;
                open += qint64(user->ListOrderUser().size());
                closed += qint64(user->ListOrderHyst().size());
            }
        }
        std::printf("loaded: %d sources, %lld accounts, %lld open orders, %lld closed, %lld "
                    "comparison pairs\n",
                    int(session.ListSource().size()), accounts, open, closed, pairs);
        return result;
    } else {
        Q_UNUSED(port);
        Q_UNUSED(repeat);
        Q_UNUSED(after);
        return -1;
    }
}

} // namespace

// Declared ahead of main so that main can wrap the whole run in one try block.
int run(const QCoreApplication &app);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Any failure raised by fail() ends here, and the program exits with 1 once run's objects are
    // destroyed.
    try {
        return run(app);
    } catch (const BenchFailure &) {
        return 1;
    }
}

int run(const QCoreApplication &app)
{
    // Options are parsed first, so a bad option stops the program before any cluster or folder is
    // made.
    const Options options = parseOptions(app.arguments());
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    // Set before any database work, so statement errors from the seed onward land in the log that
    // fail() prints.
    g_logPath = work.filePath(QStringLiteral("manager.log"));
    ManagerLog::setPath(g_logPath);
    SetSettingsFolderForTests(work.path());

    const QString psql = psqlProgram();
    if (psql.isEmpty())
        fail(QStringLiteral("psql not found"));

    std::printf("starting a private PostgreSQL cluster ...\n");
    std::fflush(stdout);
    // Lives until run returns or fail() throws through it.
    DbTest::PrivatePgCluster cluster;
    QString error;
    if (!cluster.init(&error))
        fail(QStringLiteral("cluster: ") + error);
    if (!createDatabase(cluster.port()))
        fail(QStringLiteral("the bench database could not be created"));

    DbConfig config;
    config.driver = QStringLiteral("QPSQL");
    config.host = QStringLiteral("127.0.0.1");
    config.port = cluster.port();
    config.databaseName = BenchDatabase;
    config.user = QStringLiteral("postgres");
    // A single timestamp serves the seed, the counts and the statement windows, so the seeded
    // times and the filters agree.
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    QList<Statement> statements;
    {
        // The seeding session lives in its own block, so it is closed before the timed reads open
        // theirs.
        DbSession session(config);
        if (!session.open())
            fail(QStringLiteral("session: ") + session.lastError());
        QElapsedTimer timer;
        timer.start();
        seed(session, options, now);
        // seed() read the keys for its own use; they are read again here for the statements.
        const Keys keys = readKeys(session);
        statements = loadStatements(session, keys, now);
        auto count = [&](const QString &sql) { return scalar(session, sql); };
        std::printf("seeded in %.1f s: %d accounts, %d symbols, %d open orders, %d closed, "
                    "%d comparison pairs\n",
                    timer.nsecsElapsed() / 1e9,
                    count(QStringLiteral("SELECT COUNT(*) AS V FROM USER_BRIDGE")),
                    count(QStringLiteral("SELECT COUNT(*) AS V FROM LAST_PRICE")),
                    count(QStringLiteral("SELECT COUNT(*) AS V FROM ORDERS_MT4 "
                                         "WHERE ORDER_STATUS = 0")),
                    count(QStringLiteral("SELECT COUNT(*) AS V FROM ORDERS_MT4 "
                                         "WHERE ORDER_STATUS = 1")),
                    count(QStringLiteral("SELECT COUNT(*) AS V FROM COMPARE_ORDER")));
    }

    // (a) psql, one run for every statement, less one run that only connects.
    const QString scriptPath = work.filePath(QStringLiteral("load.sql"));
    const QString connectPath = work.filePath(QStringLiteral("connect.sql"));
    {
        QFile script(scriptPath);
        QFile connect(connectPath);
        if (!script.open(QIODevice::WriteOnly) || !connect.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the psql scripts"));
        // Unqualified table names resolve through search_path, so both scripts set schema nur. The
        // connect-only script does nothing else, so subtracting its time leaves the \copy work.
        script.write("SET search_path TO nur;\n");
        connect.write("SET search_path TO nur;\n");
        // psql needs each \copy on a single line. The statement texts are built without line
        // breaks, and literalSql keeps them that way.
        for (const Statement &statement : statements)
            script.write("\\copy (" + statement.literalSql().toUtf8() + ") TO '/dev/null'\n");
    }
    const double psqlTotal =
        best(options.repeat, [&] { return timePsql(psql, cluster.port(), scriptPath); });
    const double psqlConnect =
        best(options.repeat, [&] { return timePsql(psql, cluster.port(), connectPath); });
    // Clamped to a microsecond, so the ratios below never divide by zero or by a negative
    // difference.
    const double psqlRead = std::max(psqlTotal - psqlConnect, 1e-6);

    // (b) the same statements through DbQuery, and as DbQuery read before.
    std::printf("reading through DbQuery ...\n");
    std::fflush(stdout);
    ReadFigures figures;
    // The peak is reset before the DbQuery runs, so afterRead.peakMiB is the peak while reading.
    resetPeakMemory();
    const Memory beforeRead = memory();
    // Each repeat opens a new session, and its timer starts after open(), so connecting is never
    // part of the time.
    const double dbQueryRead = best(options.repeat, [&] {
        DbSession session(config);
        if (!session.open())
            fail(QStringLiteral("session: ") + session.lastError());
        QElapsedTimer timer;
        timer.start();
        // figures keeps the last run's totals; every run reads the same statements.
        figures = readThroughDbQuery(session, statements);
        return timer.nsecsElapsed() / 1e9;
    });
    const Memory afterRead = memory();
    ReadFigures before;
    double beforeReadTime = -1;
    if (options.baseline) {
        beforeReadTime = best(options.repeat, [&] {
            DbSession session(config);
            if (!session.open())
                fail(QStringLiteral("session: ") + session.lastError());
            QElapsedTimer timer;
            timer.start();
            before = readAsBefore(session, statements);
            return timer.nsecsElapsed() / 1e9;
        });
        // The baseline counts only when it read the same number of rows and reached the same
        // checksum as DbQuery; otherwise the run stops.
        if (before.rows != figures.rows || before.checksum != figures.checksum)
            fail(QStringLiteral("the two readers disagree"));
    }

    // (c) the console's own loader.
    std::printf("loading through ConsoleSession ...\n");
    std::fflush(stdout);
    Memory afterLoad;
    // Returns -1 when ConsoleSession has no loader, which leads to the last line printed below.
    const double loader = timeLoader<ConsoleSession>(cluster.port(), options.repeat, &afterLoad);

    std::printf("\nstart-up load: %d statements, %lld rows, %lld fields (best of %d runs)\n",
                int(statements.size()), figures.rows, figures.fields, options.repeat);
    std::printf("  psql \\copy to /dev/null   %8.3f s   (run %.3f s less connect %.3f s)\n",
                psqlRead, psqlTotal, psqlConnect);
    // ns/field divides the time by the fields read: 1.2 s over 30,000,000 fields gives 40 ns.
    std::printf("  DbQuery, every field      %8.3f s   ratio to psql %5.2f   %6.0f ns/field\n",
                dbQueryRead, dbQueryRead / psqlRead, dbQueryRead * 1e9 / figures.fields);
    if (beforeReadTime >= 0)
        std::printf("  read as before            %8.3f s   ratio to psql %5.2f   %6.0f ns/field\n",
                    beforeReadTime, beforeReadTime / psqlRead,
                    beforeReadTime * 1e9 / before.fields);
    std::printf("  memory: resident %.0f MiB before the reads, %.0f MiB after, peak while "
                "reading %.0f MiB\n",
                beforeRead.residentMiB, afterRead.residentMiB, afterRead.peakMiB);
    // The load is judged against twice the psql time; 3.0 s against a psql read of 1.5 s prints
    // ratio 2.00.
    if (loader >= 0) {
        std::printf("  ConsoleSession::loadModel %8.3f s   ratio to psql %5.2f   (target: 2)\n",
                    loader, loader / psqlRead);
        std::printf("  memory after the load: resident %.0f MiB, peak while loading %.0f MiB\n",
                    afterLoad.residentMiB, afterLoad.peakMiB);
    } else {
        std::printf("  ConsoleSession::loadModel: not in this build; the DbQuery figure stands "
                    "in for it (target ratio: 2)\n");
    }
    return 0;
}
