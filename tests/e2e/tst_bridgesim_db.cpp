// bridge-sim as a stand-in bridge on a real database: the demo seed, the simulated trading and
// what it writes, the commands it executes, tick history and the load mode. A headless client
// reads both links with the console's framer; the simulator runs as its own process.

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "database/schemainstall.h"
#include "foundation/paramlist.h"
#include "foundation/vocabulary.h"
#include "link/framer.h"
#include "link/outbound.h"
#include "link/wirerecords.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "support/dbtest.h"
#include "support/harness.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// One framed message as the client received it. Nothing here validates the fields; RawLink fills
// them straight from the framer's result.
struct Received
{
    qint32 code = 0;
    qint32 pkSource = 0;
    // The whole frame, copied from the receive buffer at the framer's offset and length. Body
    // fields therefore start after a prefix: most readers in this file skip the first 12 bytes,
    // and the deleted-order reply is read from byte 8.
    QByteArray bytes;
};

// One link as the console reads it: the console's framer over a plain socket.
class RawLink final
{
public:
    // The socket's readyRead is connected once, here, so every later arrival runs read() in the
    // test's event loop. WAIT_UNTIL and qWaitFor spin that loop, so messages only fill in while a
    // wait is running.
    explicit RawLink(LinkKind kind) : m_kind(kind)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
    }

    // Blocks for up to 5000 ms. A false result means no connection, and the callers fail the test
    // with QVERIFY.
    bool open(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    // Flushes right away so the command leaves before the caller's next WAIT_UNTIL. Replies are
    // matched by waiting for their codes, so a command that is still buffered would look like a
    // missing answer.
    void send(const QByteArray &message)
    {
        m_socket.write(message);
        m_socket.flush();
    }
    // Every message framed so far, in arrival order. Tests clear this list between steps so that
    // withCode() and size checks only see replies to the latest command.
    QList<Received> messages;
    // Set once the framer gives up on the stream (dropAll). It is never reset, so one bad frame
    // anywhere fails the !malformed checks.
    bool malformed = false;
    // True once the peer has closed the link. The trading test waits for this on both links after
    // SIGTERM, so it reads everything the simulator sent before exiting.
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

    // Linear filter over messages that keeps arrival order. Tests rely on that order, for example
    // a client order before its cover, or the last order event of a ticket.
    QList<Received> withCode(qint32 code) const
    {
        QList<Received> found;
        for (const Received &message : messages) {
            if (message.code == code)
                found.append(message);
        }
        return found;
    }

private:
    // Called on every readyRead. Partial frames survive between calls: the bytes the framer did
    // not consume stay in m_buffer and are framed again once more data arrives.
    void read()
    {
        m_buffer.append(m_socket.readAll());
        // frameMessages fills m_frames with the complete messages found in m_buffer, plus either a
        // keepFrom position or the dropAll flag. m_frames is a member and is reused on every call.
        frameMessages(m_kind, m_buffer, m_frames);
        // Payloads are copied out of m_buffer before the buffer is trimmed below. Trimming first
        // would shift the offsets the frames point at.
        for (const FramedMessage &frame : m_frames.messages)
            messages.append(
                {frame.code, frame.PK_Source, m_buffer.mid(frame.offset, frame.length)});
        // On a malformed stream the whole buffer is thrown away, so nothing after the bad frame is
        // parsed again. The test only needs to know that it happened.
        if (m_frames.dropAll) {
            malformed = true;
            m_buffer.clear();
        } else {
            // Drops the bytes already turned into messages. The tail from keepFrom onward is an
            // incomplete frame that waits for the next read.
            m_buffer.remove(0, m_frames.keepFrom);
        }
    }

    LinkKind m_kind;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    FrameResult m_frames;
};

// Decodes a whole received frame, prefix included, as an order record. The trading test first
// checks that the frame has exactly TcommandSendOrder::Size bytes.
TcommandSendOrder orderOf(const Received &message)
{
    ByteReader reader(message.bytes);
    return TcommandSendOrder::decode(reader);
}

// A database for one test (DbTest::TestDatabase), with the simulator's arguments that name it
// and a session of the test's own, opened when first asked for.
class TestDb final
{
public:
    // Creates the database of the given kind and records the command-line arguments that point the
    // simulator at it. It returns false, with a warning, when DbTest cannot create the database.
    bool create(const QString &kind)
    {
        QString error;
        if (!m_database.create(kind, &error)) {
            qWarning("database not created: %s", qPrintable(error));
            return false;
        }
        const DbConfig &config = m_database.config();
        if (kind == QLatin1String("sqlite")) {
            // init-db or a copy makes the file: the empty one made here goes.
            QFile::remove(config.databaseName);
            // For SQLite the simulator gets the file path as the argument after --sqlite. seed()
            // relies on this layout when it reads target().at(1) as the file to copy.
            m_target = {QStringLiteral("--sqlite"), config.databaseName};
        } else {
            // For PostgreSQL the simulator gets one connection string built from the test
            // database's host, port, name and user.
            m_target = {QStringLiteral("--pg"), QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                                    .arg(config.host)
                                                    .arg(config.port)
                                                    .arg(config.databaseName, config.user)};
        }
        return true;
    }
    // The simulator's arguments that name this database.
    const QStringList &target() const { return m_target; }
    // The session is opened lazily on first use. After closeSession() the next call opens a new
    // one, which symbolListAndNotices uses to get a fresh session before it writes.
    DbSession &session()
    {
        if (!m_session)
            m_session = m_database.openSession();
        return *m_session;
    }
    // Drops the test's session, e.g. before another process writes a lot.
    void closeSession() { m_session.reset(); }

    // Runs a query whose single row has an integer column N and returns that value. It returns -1
    // if the query fails, yields no row, or N cannot be read, so a broken query never matches an
    // expected count. It also serves MIN(...) AS N lookups.
    int count(const QString &statement)
    {
        DbQuery query(session(), statement);
        if (!OpenQuery(query) || !query.next())
            return -1;
        return query.fieldInt(QStringLiteral("N"), -1);
    }

private:
    DbTest::TestDatabase m_database; // declared first: the session goes before the database
    QStringList m_target;
    std::unique_ptr<DbSession> m_session;
};

} // namespace

// Runs the simulator executable named by BRIDGE_SIM as a child process. One QProcess and one pair
// of ports are shared by each test in turn; cleanup() kills whatever is still running so the next
// startSim can reuse m_sim.
class TestBridgeSimDb final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void demoSeed_data();
    void demoSeed();
    void demoSeedIsDeterministic();
    void tradingIsWrittenAndAnnounced_data();
    void tradingIsWrittenAndAnnounced();
    void orderCommandsAreExecuted();
    void dealCommandsDeletionsAndChecks();
    void symbolListAndNotices();
    void failedWriteIsNotAnnounced();
    void tickHistoryComesFromSentTicks();
    void loadModeSendsExactlyN_data();
    void loadModeSendsExactlyN();
    void disconnectAndShutdownOnRequest();

private:
    // A demo database: made by init-db (always for PostgreSQL, and when `always` is set), else a
    // copy of the one made for the first SQLite test.
    bool seed(TestDb &db, const QString &kind, bool always = false);
    bool startSim(const QStringList &arguments);
    bool stopSim();

    // Path of the simulator executable, read again for each test in init().
    QString m_program;
    QTemporaryDir m_templateDir;
    // Path of the seeded SQLite template once it exists. An empty value means the first SQLite
    // test has not built it yet.
    QString m_template;
    QProcess m_sim;
    quint16 m_mainPort = 0;
    quint16 m_tickPort = 0;
};

// Runs before every test function. An empty BRIDGE_SIM ends the test through SKIP_OR_FAIL_IN_CI
// before any process starts.
void TestBridgeSimDb::init()
{
    m_program = qEnvironmentVariable("BRIDGE_SIM");
    if (m_program.isEmpty())
        SKIP_OR_FAIL_IN_CI(QStringLiteral("BRIDGE_SIM names the simulator; ctest sets it"));
    // Only stderr is forwarded. stdout stays readable, so startSim can watch it for the "listening
    // on" line.
    m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Runs after every test, including failed ones that never reached stopSim, so no simulator
// outlives its test. It waits for up to 5000 ms for the killed process.
void TestBridgeSimDb::cleanup()
{
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
}

// seed(db, "sqlite") copies the template file. seed(db, "sqlite", true) and every PostgreSQL call
// run "init-db --demo" against the database's target instead.
bool TestBridgeSimDb::seed(TestDb &db, const QString &kind, bool always)
{
    if (!db.create(kind))
        return false;
    // The template is built on first need by a recursive call with always set. That call creates
    // its own TestDb, runs init-db into it, and the result is copied into m_templateDir before the
    // temporary TestDb goes out of scope.
    if (kind == QLatin1String("sqlite") && !always) {
        // One seeded file made by init-db, copied for each test.
        if (m_template.isEmpty()) {
            TestDb first;
            if (!seed(first, kind, true))
                return false;
            const QString path = m_templateDir.filePath(QStringLiteral("demo.sqlite"));
            if (!QFile::copy(first.target().at(1), path))
                return false;
            m_template = path;
        }
        // Copies into the path from create(), which create() removed beforehand, so the copy does
        // not collide with an existing file.
        return QFile::copy(m_template, db.target().at(1));
    }
    QProcess initDb;
    initDb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    initDb.start(m_program,
                 QStringList{QStringLiteral("init-db"), QStringLiteral("--demo")} + db.target());
    // Up to 60 seconds for init-db. Success requires a normal exit with code 0; a timeout, crash
    // or non-zero code all give false.
    return initDb.waitForFinished(60000) && initDb.exitStatus() == QProcess::NormalExit &&
           initDb.exitCode() == 0;
}

// Picks two ports, starts the simulator with the main and tick ports ahead of the test's own
// arguments, and waits for it to report that it is listening.
bool TestBridgeSimDb::startSim(const QStringList &arguments)
{
    m_mainPort = TestSupport::FreePort();
    m_tickPort = TestSupport::FreePort();
    m_sim.setProgram(m_program);
    m_sim.setArguments(QStringList{"--main-port", QString::number(m_mainPort), "--tick-port",
                                   QString::number(m_tickPort)} +
                       arguments);
    m_sim.start();
    if (!m_sim.waitForStarted(5000))
        return false;
    // Ready when it says so; a probe connection would count as a console.
    QByteArray said;
    // Polls stdout for up to 20 seconds and stops early if the process exits. Output is
    // accumulated in said so that a line split across reads is still found. The trailing state
    // check turns an early exit into a failure even though the wait ended.
    return QTest::qWaitFor(
               [this, &said] {
                   said += m_sim.readAllStandardOutput();
                   return m_sim.state() != QProcess::Running || said.contains("listening on");
               },
               20000) &&
           m_sim.state() == QProcess::Running;
}

// A graceful stop through SIGTERM, not kill(), so the simulator can finish what it is doing and
// close its links. The test asserts an exit code of 0 within 10 seconds.
bool TestBridgeSimDb::stopSim()
{
    ::kill(pid_t(m_sim.processId()), SIGTERM);
    return m_sim.waitForFinished(10000) && m_sim.exitCode() == 0;
}

void TestBridgeSimDb::demoSeed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Always runs init-db, for both kinds, so the demo seed itself is checked rather than the SQLite
// template copy.
void TestBridgeSimDb::demoSeed()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    TestDb db;
    QVERIFY(seed(db, kind, true));

    // Three sources of the kinds the console knows, the aggregator flag on the MT4 server.
    DbQuery sources(db.session(), QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE BLOCK_SOURCE = "
                                                 "0 ORDER BY PK_SOURCE"));
    QVERIFY(OpenQuery(sources));
    QStringList kinds;
    QHash<QString, int> keys;
    // Rows are in PK_SOURCE order, so the kind list must come out exactly MT4_SERVER, LMAX,
    // QOR_FIX. keys maps each kind to its source key for the queries below.
    while (sources.next()) {
        const QStringList params =
            ParamTextToList(sources.fieldText(QStringLiteral("PARAM_PRICE")));
        const QString sourceKind = GetParamValue(params, QStringLiteral("SOURCE"));
        kinds << sourceKind;
        keys.insert(sourceKind, sources.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        if (sourceKind == QLatin1String("MT4_SERVER"))
            QVERIFY(GetParamOnOff(params, QStringLiteral("Aggregator"), false));
    }
    sources.close();
    QCOMPARE(kinds, (QStringList{"MT4_SERVER", "LMAX", "QOR_FIX"}));

    // Each of the three sources needs 34 priced symbols with ask above bid and positive digits and
    // contract size. The precision reply in symbolListAndNotices expects the same count.
    for (const int pk : keys) {
        QCOMPARE(
            db.count(QStringLiteral("SELECT COUNT(*) AS N FROM LAST_PRICE WHERE PK_SOURCE = %1 "
                                    "AND TYPE_TRADE >= 0 AND PRICE_BID > 0 AND PRICE_ASK > "
                                    "PRICE_BID AND DIGITS > 0 AND VALUE_CONTRACT > 0")
                         .arg(pk)),
            34);
    }
    const int mt4 = keys.value(QStringLiteral("MT4_SERVER"));
    const int lmax = keys.value(QStringLiteral("LMAX"));
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_SOURCE = %1 "
                                     "AND ACTIVE_TERMINAL >= 0")
                          .arg(mt4)),
             300);
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_SOURCE = %1 "
                                    "AND AB_COPYER = 0")
                         .arg(mt4)) > 30);
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_SOURCE = %1 "
                                    "AND AB_COPYER = 1")
                         .arg(mt4)) > 100);
    QCOMPARE(
        db.count(
            QStringLiteral("SELECT COUNT(*) AS N FROM GROUP_MT4 WHERE PK_SOURCE = %1").arg(mt4)),
        5);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM GROUP_BRIDGE WHERE ENABLE_GROUP = "
                                     "0 AND PARAM_GROUP_BRIDGE LIKE '%Color=%'")),
             5);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM SHABLON_ACC WHERE ENABLE = 0")), 3);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM SOCIAL_RULES WHERE ENABLED = 0")),
             7);
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ACC_DEPOSIT WHERE DEPOSIT_TYPE = "
                                    "10")) >= 324);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(DISTINCT TYPE_LOG) AS N FROM BRIDGE_LOG")), 5);

    // Open orders (some pending), three days of history, every pair naming two real orders.
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE ORDER_STATUS = 0 "
                                    "AND PRICE_OPEN > 0 AND VALUE_ORDER > 0")) > 150);
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE ORDER_STATUS = 0 "
                                    "AND TYPE_ORDER BETWEEN 2 AND 5")) > 10);
    // Three days back plus 600 seconds of slack: now - 3 * 86400 - 600, that is, now - 259800
    // seconds. More than 1000 closed orders must have closed after that point.
    const qint64 threeDaysAgo = QDateTime::currentSecsSinceEpoch() - 3 * 86400 - 600;
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE ORDER_STATUS = 1 "
                                    "AND TIME_CLOSE > %1 AND TIME_CLOSE >= TIME_OPEN")
                         .arg(threeDaysAgo)) > 1000);
    const int pairs = db.count(QStringLiteral("SELECT COUNT(*) AS N FROM COMPARE_ORDER"));
    QVERIFY(pairs > 100);
    // The join counts the pairs whose sender order is A-book (AB_COPYER = 0) and whose recipient
    // order lies on LMAX with the same volume, type and status. The result must equal the total
    // number of pairs, so every COMPARE_ORDER row meets all of these conditions.
    QCOMPARE(
        db.count(
            QStringLiteral(
                "SELECT COUNT(*) AS N FROM COMPARE_ORDER C, ORDERS_MT4 S, ORDERS_MT4 R WHERE "
                "S.PK_SOURCE = C.PK_SOURCE AND S.IDENT_ORDER = C.ORDER_SOURCE AND R.PK_SOURCE = "
                "C.PK_RECIPIENT AND R.IDENT_ORDER = C.ORDER_RECIPIENT AND S.AB_COPYER = 0 AND "
                "R.PK_SOURCE = %1 AND S.VALUE_ORDER = R.VALUE_ORDER AND S.TYPE_ORDER = "
                "R.TYPE_ORDER AND S.ORDER_STATUS = R.ORDER_STATUS")
                .arg(lmax)),
        pairs);

    // The demo managers: every right for admin, fewer for the others, one blocked.
    const LoginResult admin =
        LoginManager(db.session(), QStringLiteral("admin"), QStringLiteral("demo-dealer"));
    // All four logins use the same demo password. The blocked manager must report Blocked instead
    // of a failed login.
    QCOMPARE(admin.status, LoginStatus::LoggedIn);
    QVERIFY(admin.manager.KeyMainAdmin);
    const LoginResult dealer =
        LoginManager(db.session(), QStringLiteral("dealer"), QStringLiteral("demo-dealer"));
    QCOMPARE(dealer.status, LoginStatus::LoggedIn);
    QVERIFY(!dealer.manager.KeyMainAdmin);
    QVERIFY(GetParamOnOff(dealer.manager.ListParamManager, QStringLiteral("EditTrade"), false));
    const LoginResult support =
        LoginManager(db.session(), QStringLiteral("support"), QStringLiteral("demo-dealer"));
    QCOMPARE(support.status, LoginStatus::LoggedIn);
    QVERIFY(!GetParamOnOff(support.manager.ListParamManager, QStringLiteral("ShowTrade"), false));
    QCOMPARE(
        LoginManager(db.session(), QStringLiteral("former"), QStringLiteral("demo-dealer")).status,
        LoginStatus::Blocked);
}

// Seeds in-process through InstallSchema and SeedDemo, not through the simulator, with demoNow
// pinned so that both runs see the same clock.
void TestBridgeSimDb::demoSeedIsDeterministic()
{
    // The same "now" gives the same rows, order for order.
    auto dump = [](const QString &path, QString *text) {
        // Opening for writing creates the empty file before the session connects to it.
        QFile(path).open(QIODevice::WriteOnly);
        DbConfig config;
        config.driver = QStringLiteral("QSQLITE");
        config.databaseName = path;
        DbSession session(config);
        QString error;
        SeedOptions options;
        options.managerName = QStringLiteral("admin");
        options.managerPassword = QStringLiteral("demo-dealer");
        options.demoNow = 1700000000;
        if (!session.open() || !InstallSchema(session, &error) ||
            !SeedDemo(session, options, &error))
            return false;
        DbQuery rows(session, QStringLiteral("SELECT IDENT_ORDER, PK_USER_BRIDGE, PK_SYMBOL, "
                                             "VALUE_ORDER, PRICE_OPEN, PRICE_CLOSE, TIME_OPEN, "
                                             "PROFIT FROM ORDERS_MT4 ORDER BY PK_ORDERS_MT4"));
        if (!OpenQuery(rows))
            return false;
        // One text line per order, eight columns separated by spaces, in primary-key order. Any
        // difference in values or row order makes the two strings differ.
        while (rows.next()) {
            for (const char *column : {"IDENT_ORDER", "PK_USER_BRIDGE", "PK_SYMBOL", "VALUE_ORDER",
                                       "PRICE_OPEN", "PRICE_CLOSE", "TIME_OPEN", "PROFIT"})
                *text += rows.fieldText(QLatin1String(column)) + u' ';
            *text += u'\n';
        }
        return true;
    };
    QTemporaryDir dir;
    QString first;
    QString second;
    QVERIFY(dump(dir.filePath(QStringLiteral("a.sqlite")), &first));
    QVERIFY(dump(dir.filePath(QStringLiteral("b.sqlite")), &second));
    // Guards against two equal but empty or tiny dumps passing the comparison.
    QVERIFY(first.size() > 10000);
    QCOMPARE(first, second);
}

void TestBridgeSimDb::tradingIsWrittenAndAnnounced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Runs every generator at short intervals on a seeded database, reads both links until the
// simulator stops, and then checks each announcement against the rows in the database.
void TestBridgeSimDb::tradingIsWrittenAndAnnounced()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    TestDb db;
    QVERIFY(seed(db, kind));
    const int logRowsBefore = db.count(QStringLiteral("SELECT COUNT(*) AS N FROM BRIDGE_LOG"));
    const int accountsBefore = db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE"));
    // The row counts taken before the run are baselines. The checks below compare only what was
    // added after them.
    db.closeSession();

    QVERIFY(
        startSim(db.target() + QStringList{"--trade-interval", "0.03", "--tick-rate", "300",
                                           "--log-interval", "0.03", "--account-interval", "0.2",
                                           "--margin-interval", "0.1", "--store-interval", "0.3",
                                           "--figures-rate", "50", "--status-interval", "0.5"}));
    RawLink main(LinkKind::Main);
    RawLink tick(LinkKind::Tick);
    QVERIFY(main.open(m_mainPort));
    QVERIFY(tick.open(m_tickPort));
    // Collects the distinct log kinds seen so far. The wait below needs all five of them, so it
    // ends only once every kind has been announced.
    auto logKinds = [&main] {
        QSet<qint32> kinds;
        for (const Received &message : main.withCode(LinkCode::ServerLogLine)) {
            ByteReader body(QByteArrayView(message.bytes).sliced(12));
            kinds.insert(body.readInt32());
        }
        return kinds;
    };
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() >= 60 &&
                   main.withCode(LinkCode::ClearingCopy).size() >= 3 &&
                   main.withCode(LinkCode::AccountEvent).size() >= 12 && logKinds().size() == 5,
               30000);
    // Stops the simulator before checking the database, so no write is still in progress while the
    // rows are compared.
    QVERIFY(stopSim());
    // The simulator's exit closes both links behind the last bytes it sent.
    WAIT_UNTIL(main.closed() && tick.closed(), 10000);
    QVERIFY(!main.malformed && !tick.malformed);

    // Every order message names a row with the same ticket, prices and volume; the last message
    // of a ticket gives the row's final state. The link carries units, the row hundredths of a
    // lot.
    QHash<qint32, double> contracts;
    {
        // Contract size per symbol key, used to convert hundredths of a lot in the rows into units
        // on the link.
        DbQuery symbols(db.session(), QStringLiteral("SELECT PK_SYMBOL, VALUE_CONTRACT FROM "
                                                     "LAST_PRICE"));
        QVERIFY(OpenQuery(symbols));
        while (symbols.next())
            contracts.insert(symbols.fieldInt(QStringLiteral("PK_SYMBOL"), 0),
                             symbols.fieldFloat(QStringLiteral("VALUE_CONTRACT"), 0));
    }
    QHash<qint32, TcommandSendOrder> lastByRow;
    QSet<qint32> operations;
    // Later events for the same row overwrite earlier ones in lastByRow, so only the final state
    // of each order is compared with its row.
    for (const Received &message : main.withCode(LinkCode::OrderEvent)) {
        QCOMPARE(message.bytes.size(), TcommandSendOrder::Size);
        const TcommandSendOrder order = orderOf(message);
        QVERIFY(order.pk_order > 0);
        lastByRow.insert(order.pk_order, order);
        operations.insert(order.ident_oper);
    }
    QVERIFY(operations.contains(ORDER_CREATE));
    QVERIFY(operations.contains(ORDER_CLOSE));
    for (const TcommandSendOrder &order : std::as_const(lastByRow)) {
        DbQuery row(db.session(), QStringLiteral("SELECT * FROM ORDERS_MT4 WHERE PK_ORDERS_MT4 = "
                                                 ":PK"));
        row.bind(QStringLiteral(":PK"), order.pk_order);
        QVERIFY(OpenQuery(row));
        QVERIFY2(row.next(), qPrintable(QString::number(order.ident_order)));
        QCOMPARE(row.fieldInt(QStringLiteral("IDENT_ORDER"), 0), order.ident_order);
        QCOMPARE(row.fieldInt(QStringLiteral("PK_SOURCE"), 0), order.head.PK_Source);
        QCOMPARE(row.fieldInt(QStringLiteral("PK_SYMBOL"), 0), order.pk_symbol);
        QCOMPARE(row.fieldInt(QStringLiteral("TYPE_ORDER"), -1), order.type_order);
        QCOMPARE(row.fieldFloat(QStringLiteral("PRICE_OPEN"), 0), order.Price_open);
        QCOMPARE(row.fieldFloat(QStringLiteral("VALUE_SL"), 0), order.value_sl);
        QCOMPARE(row.fieldFloat(QStringLiteral("VALUE_TP"), 0), order.value_tp);
        const int hundredths = row.fieldInt(QStringLiteral("VALUE_ORDER"), 0);
        QVERIFY(hundredths > 0);
        // A worked example: 25 hundredths with a contract size of 100000 gives qRound64(25 *
        // 100000 / 100.0), which is 25000 units.
        QCOMPARE(qRound64(hundredths * contracts.value(order.pk_symbol) / 100.0),
                 qint64(order.value_order));
        // The console's own conversion agrees.
        QCOMPARE(TOrderMainNew::UnitsFromHundredths(hundredths, contracts.value(order.pk_symbol)),
                 order.value_order);
        // Both close and delete leave the row with ORDER_STATUS 1; every other last operation
        // leaves it open with status 0. Close fields are compared only for closed rows.
        const bool closed = order.ident_oper == ORDER_CLOSE || order.ident_oper == ORDER_DELETE;
        QCOMPARE(row.fieldInt(QStringLiteral("ORDER_STATUS"), -1), closed ? 1 : 0);
        if (closed) {
            QCOMPARE(row.fieldFloat(QStringLiteral("PRICE_CLOSE"), 0), order.Price_close);
            QCOMPARE(row.fieldInt(QStringLiteral("TIME_CLOSE"), 0), order.time_close);
            QCOMPARE(row.fieldFloat(QStringLiteral("PROFIT"), 0), order.profit);
        }
    }

    // Covers: each code 4 has its pair row and both orders were announced.
    for (const Received &message : main.withCode(LinkCode::ClearingCopy)) {
        // 28 bytes are the 12-byte prefix plus four 32-bit fields: source, recipient, source
        // ticket and recipient ticket. The frame's own source key must match the first of them.
        QCOMPARE(message.bytes.size(), 28);
        ByteReader body(QByteArrayView(message.bytes).sliced(12));
        const qint32 src = body.readInt32();
        const qint32 dst = body.readInt32();
        const qint32 orderSrc = body.readInt32();
        const qint32 orderDst = body.readInt32();
        QCOMPARE(message.pkSource, src);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM COMPARE_ORDER WHERE PK_SOURCE "
                                         "= %1 AND PK_RECIPIENT = %2 AND ORDER_SOURCE = %3 AND "
                                         "ORDER_RECIPIENT = %4")
                              .arg(src)
                              .arg(dst)
                              .arg(orderSrc)
                              .arg(orderDst)),
                 1);
    }

    // Log lines: every kind, each also a row.
    QSet<qint32> kinds;
    for (const Received &message : main.withCode(LinkCode::ServerLogLine)) {
        // 1060 bytes are the 12-byte prefix, a 4-byte kind, 20 more bytes that begin with an
        // 8-byte day value, and 1024 bytes of text. lineText in symbolListAndNotices reads the
        // same layout.
        QCOMPARE(message.bytes.size(), 1060);
        ByteReader body(QByteArrayView(message.bytes).sliced(12));
        kinds.insert(body.readInt32());
        const double days = body.readDouble();
        // The day value must be within one day of now, as converted by wireDaysFromUnix.
        QVERIFY(qAbs(days - wireDaysFromUnix(QDateTime::currentSecsSinceEpoch())) < 1);
    }
    QCOMPARE(kinds, (QSet<qint32>{0, 2, 3, 4, 5}));
    // Each log line on the link must match exactly one new BRIDGE_LOG row.
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM BRIDGE_LOG")) - logRowsBefore,
             int(main.withCode(LinkCode::ServerLogLine).size()));

    // Account events: new accounts exist under the key given, margin states are stored.
    QSet<qint32> subCodes;
    int added = 0;
    for (const Received &message : main.withCode(LinkCode::AccountEvent)) {
        QCOMPARE(message.bytes.size(), 1140);
        ByteReader body(QByteArrayView(message.bytes).sliced(12));
        const qint32 subCode = body.readInt32();
        const qint32 pkUser = body.readInt32();
        const TUserRecord user = TUserRecord::decode(body);
        subCodes.insert(subCode);
        // Sub-code 0 is treated as a new account. Its key and login must name exactly one
        // USER_BRIDGE row, and the number of such events must equal the number of rows added.
        if (subCode == 0) {
            ++added;
            QCOMPARE(
                db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_USER = "
                                        "%1 AND CUSTACC_ID = %2")
                             .arg(pkUser)
                             .arg(user.login)),
                1);
        }
    }
    QVERIFY(subCodes.contains(0) && subCodes.contains(2) && subCodes.contains(26));
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_BRIDGE")) - accountsBefore,
             added);

    // Both links carried the rest; the last prices moved on.
    QVERIFY(main.withCode(LinkCode::SourceStatus).size() >= 3);
    QVERIFY(tick.withCode(LinkCode::TickPrice).size() > 100);
    QVERIFY(!tick.withCode(LinkCode::AccountFigures).isEmpty());
    // At least one last price must be newer than three days ago, so the ticks also updated
    // LAST_PRICE.
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM LAST_PRICE WHERE TIME_PRICE > %1")
                         .arg(QDateTime::currentSecsSinceEpoch() - 3 * 86400)) > 0);
}

// Drives the simulator only through console-built commands. Every generator is turned off with a
// zero interval, so each event on the link answers a command.
void TestBridgeSimDb::orderCommandsAreExecuted()
{
    TestDb db;
    QVERIFY(seed(db, QStringLiteral("sqlite")));
    // An A-book account of the MT4 server, and EURUSD there.
    DbQuery pick(db.session(),
                 QStringLiteral("SELECT U.CUSTACC_ID, U.PK_SOURCE, P.PK_SYMBOL FROM USER_BRIDGE "
                                "U, BRIDGE_SOURCE S, LAST_PRICE P WHERE S.PK_SOURCE = "
                                "U.PK_SOURCE AND P.PK_SOURCE = S.PK_SOURCE AND P.PRODUCT_ID = "
                                "'EURUSD' AND S.PARAM_PRICE LIKE 'SOURCE=MT4_SERVER%' AND "
                                "U.AB_COPYER = 0 ORDER BY U.PK_USER"));
    QVERIFY(OpenQuery(pick) && pick.next());
    const qint32 login = pick.fieldInt(QStringLiteral("CUSTACC_ID"), 0);
    const qint32 pkSource = pick.fieldInt(QStringLiteral("PK_SOURCE"), 0);
    const qint32 pkSymbol = pick.fieldInt(QStringLiteral("PK_SYMBOL"), 0);
    pick.close();
    db.closeSession();

    // A tick rate of 20 keeps prices moving so that a market order can fill at a price above 0.5.
    QVERIFY(startSim(db.target() + QStringList{"--trade-interval", "0", "--log-interval", "0",
                                               "--account-interval", "0", "--margin-interval", "0",
                                               "--tick-rate", "20"}));
    RawLink main(LinkKind::Main);
    QVERIFY(main.open(m_mainPort));

    // A new market order of 0.25 lot, built as the console builds it: 25000 units on the link.
    TSource source(pkSource, QStringLiteral("MT4 Live"));
    TSymbolSource eurusd;
    eurusd.PK_SymbolSource = pkSymbol;
    // 25000 units in ValueOrder. The row stores hundredths of a lot, so the database check below
    // expects VALUE_ORDER = 25.
    TOrderMainNew ticket;
    ticket.SymbolSource = &eurusd;
    ticket.typeOperation = ORDER_CREATE;
    ticket.TypeOrder = ORDER_BUY_BRIDGE;
    ticket.ValueOrder = 25000;
    ticket.IdentUser = login;
    ticket.ValueSL = 1.0;
    ticket.Comment = QStringLiteral("by hand");
    main.send(buildOrderCommand(source, ticket, OrderMove::New));
    // The clearing pair is the last thing to arrive for a covered market order. Waiting for it
    // ensures that both order events, client first and then cover, have already been received.
    WAIT_UNTIL(main.withCode(LinkCode::ClearingCopy).size() == 1, 10000);
    const QList<Received> created = main.withCode(LinkCode::OrderEvent);
    QCOMPARE(created.size(), 2);
    const TcommandSendOrder client = orderOf(created.at(0));
    const TcommandSendOrder coverOrder = orderOf(created.at(1));
    QCOMPARE(client.head.PK_Source, pkSource);
    QCOMPARE(client.ident_oper, qint32(ORDER_CREATE));
    QCOMPARE(client.login_user, login);
    QCOMPARE(client.value_order, 25000);
    QCOMPARE(client.value_sl, 1.0);
    QVERIFY(client.Price_open > 0.5);
    // The cover must sit on another source but keep the client's volume and direction. The pair
    // record must then name both tickets, in source-then-recipient order.
    QVERIFY(coverOrder.head.PK_Source != pkSource);
    QCOMPARE(coverOrder.value_order, 25000);
    QCOMPARE(coverOrder.type_order, qint32(ORDER_BUY_BRIDGE));
    ByteReader pair(QByteArrayView(main.withCode(LinkCode::ClearingCopy).first().bytes).sliced(12));
    QCOMPARE(pair.readInt32(), pkSource);
    QCOMPARE(pair.readInt32(), coverOrder.head.PK_Source);
    QCOMPARE(pair.readInt32(), client.ident_order);
    QCOMPARE(pair.readInt32(), coverOrder.ident_order);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE IDENT_ORDER = %1 "
                                     "AND PK_SOURCE = %2 AND VALUE_ORDER = 25 AND ORDER_STATUS = 0 "
                                     "AND COMMENT_ORDER = 'by hand'")
                          .arg(client.ident_order)
                          .arg(pkSource)),
             1);

    // Close it ("Delete order on the server": move 14, ORDER_CLOSE): the order and its cover.
    std::unique_ptr<TOrderMainNew> position = TOrderMainNew::CreateSocket(client, &source);
    position->typeOperation = ORDER_CLOSE;
    // Messages are cleared before each step so the counts below see only replies to that step.
    main.messages.clear();
    main.send(buildOrderCommand(source, *position, OrderMove::Close));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 2, 10000);
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).at(0)).ident_oper, qint32(ORDER_CLOSE));
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).at(0)).ident_order, client.ident_order);
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).at(1)).ident_order,
             coverOrder.ident_order);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE IDENT_ORDER IN "
                                     "(%1, %2) AND ORDER_STATUS = 1 AND TIME_CLOSE > 0")
                          .arg(client.ident_order)
                          .arg(coverOrder.ident_order)),
             2);

    // A buy limit (move 3) and its deletion ("Delete pending order": move 7, ORDER_DELETE).
    ticket.TypeOrder = ORDER_BUY_LIMIT_BRIDGE;
    ticket.PriceOpen = 1.0;
    ticket.ValueSL = 0;
    main.messages.clear();
    main.send(buildOrderCommand(source, ticket, OrderMove::New));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 1, 10000);
    const TcommandSendOrder placed = orderOf(main.withCode(LinkCode::OrderEvent).first());
    QCOMPARE(placed.type_order, qint32(ORDER_BUY_LIMIT_BRIDGE));
    QCOMPARE(placed.Price_open, 1.0);
    // Checked after the single order event has arrived. No pair record came for the pending order.
    QVERIFY(main.withCode(LinkCode::ClearingCopy).isEmpty()); // pending orders are not covered
    std::unique_ptr<TOrderMainNew> limit = TOrderMainNew::CreateSocket(placed, &source);
    limit->typeOperation = ORDER_DELETE;
    main.send(buildOrderCommand(source, *limit, OrderMove::Copy));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 2, 10000);
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).last()).ident_oper, qint32(ORDER_DELETE));

    // A command for an unknown login changes nothing and says why in an error line.
    ticket.TypeOrder = ORDER_BUY_BRIDGE;
    // Login 1 is expected to match no account in the seed, so the simulator must refuse the order.
    ticket.IdentUser = 1;
    main.messages.clear();
    main.send(buildOrderCommand(source, ticket, OrderMove::New));
    WAIT_UNTIL(!main.withCode(LinkCode::ServerLogLine).isEmpty(), 10000);
    // The simulator answers on one connection in order: an order event for the command would
    // stand before the answer to a precision request sent after it.
    main.send(buildPrecisionRequest(source.PK_SOURCE));
    // The precision reply comes after any event the refused order could have produced, so an empty
    // order list at this point is conclusive.
    WAIT_UNTIL(!main.withCode(LinkCode::SymbolPrecision).isEmpty(), 10000);
    QVERIFY(main.withCode(LinkCode::OrderEvent).isEmpty());
    ByteReader line(
        QByteArrayView(main.withCode(LinkCode::ServerLogLine).first().bytes).sliced(12));
    // Kind 3 is what these tests count as an error line.
    QCOMPARE(line.readInt32(), 3);
}

// Exercises copy, cover deletion, deal modify and close, order check and deletion on two open
// market orders. Generators are off, so every event answers a command.
void TestBridgeSimDb::dealCommandsDeletionsAndChecks()
{
    TestDb db;
    QVERIFY(seed(db, QStringLiteral("sqlite")));
    // Two open market orders of the MT4 server without covers.
    DbQuery pick(db.session(), QStringLiteral("SELECT O.IDENT_ORDER, O.PK_SOURCE, O.VALUE_ORDER "
                                              "FROM ORDERS_MT4 O, BRIDGE_SOURCE S WHERE "
                                              "S.PK_SOURCE = O.PK_SOURCE AND S.PARAM_PRICE LIKE "
                                              "'SOURCE=MT4_SERVER%' AND O.ORDER_STATUS = 0 AND "
                                              "O.TYPE_ORDER < 2 AND O.AB_COPYER = 1 ORDER BY "
                                              "O.PK_ORDERS_MT4"));
    // Two rows are required; the second pick fails the test if the seed has only one such order.
    QVERIFY(OpenQuery(pick) && pick.next());
    const qint32 first = pick.fieldInt(QStringLiteral("IDENT_ORDER"), 0);
    const qint32 pkSource = pick.fieldInt(QStringLiteral("PK_SOURCE"), 0);
    QVERIFY(pick.next());
    const qint32 second = pick.fieldInt(QStringLiteral("IDENT_ORDER"), 0);
    pick.close();
    db.closeSession();

    QVERIFY(
        startSim(db.target() + QStringList{"--trade-interval", "0", "--log-interval", "0",
                                           "--account-interval", "0", "--margin-interval", "0"}));
    RawLink main(LinkKind::Main);
    QVERIFY(main.open(m_mainPort));

    // Copy of the position (move 7, ORDER_CREATE): covered on the clearing source.
    TSource source(pkSource, QStringLiteral("MT4 Live"));
    TOrderMainNew position;
    position.IdentOrder = first;
    position.typeOperation = ORDER_CREATE;
    main.send(buildOrderCommand(source, position, OrderMove::Copy));
    WAIT_UNTIL(main.withCode(LinkCode::ClearingCopy).size() == 1, 10000);
    ByteReader pair(QByteArrayView(main.withCode(LinkCode::ClearingCopy).first().bytes).sliced(12));
    QCOMPARE(pair.readInt32(), pkSource);
    const qint32 pkClearing = pair.readInt32();
    QCOMPARE(pair.readInt32(), first);
    const qint32 coverTicket = pair.readInt32();
    // A second copy is refused: it is covered already.
    main.send(buildOrderCommand(source, position, OrderMove::Copy));
    // Delete the clearing order (move 3 naming it): removed, the position stays open.
    TSource clearing(pkClearing, QStringLiteral("LMAX Clearing"));
    TOrderMainNew coverOrder;
    coverOrder.IdentOrder = coverTicket;
    main.send(buildOrderCommand(clearing, coverOrder, OrderMove::New));
    WAIT_UNTIL(main.withCode(LinkCode::ClearingOrderRemoved).size() == 1, 10000);
    QCOMPARE(main.withCode(LinkCode::ClearingCopy).size(), 1);
    QCOMPARE(main.withCode(LinkCode::ClearingOrderRemoved).first().pkSource, pkClearing);
    // The cover order becomes closed (status 1) on the clearing source, while the client position
    // stays open.
    QCOMPARE(
        db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE PK_SOURCE = %1 AND "
                                "IDENT_ORDER = %2 AND ORDER_STATUS = 1")
                     .arg(pkClearing)
                     .arg(coverTicket)),
        1);
    QCOMPARE(
        db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE PK_SOURCE = %1 AND "
                                "IDENT_ORDER = %2 AND ORDER_STATUS = 0")
                     .arg(pkSource)
                     .arg(first)),
        1);

    // Code 22, action 2: new stop loss and take profit.
    main.messages.clear();
    // The arguments after the action are the new stop loss 0.5 and take profit 2.5. The row must
    // store both values, and the event must report ORDER_MODIFY.
    main.send(
        buildDealCommand(pkSource, first, ORDER_BUY_BRIDGE, DealAction::ModifySLTP, 0.5, 2.5, 0));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 1, 10000);
    const TcommandSendOrder modified = orderOf(main.withCode(LinkCode::OrderEvent).first());
    QCOMPARE(modified.ident_order, first);
    QCOMPARE(modified.ident_oper, qint32(ORDER_MODIFY));
    QCOMPARE(modified.value_sl, 0.5);
    QCOMPARE(modified.value_tp, 2.5);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE IDENT_ORDER = %1 "
                                     "AND VALUE_SL = 0.5 AND VALUE_TP = 2.5")
                          .arg(first)),
             1);

    // Check order (16): announced again as it stands.
    main.messages.clear();
    main.send(buildCheckOrder(pkSource, first));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 1, 10000);
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).first()).ident_order, first);

    // Deletion (23 with the volume): removed (inbound 23) and closed in the database.
    main.messages.clear();
    // Deleting with a volume of 100000. In the reply the source and ticket are read starting at
    // byte 8, not 12.
    main.send(buildDeleteOrder(pkSource, second, 100000));
    WAIT_UNTIL(main.withCode(LinkCode::ClearingOrderRemoved).size() == 1, 10000);
    ByteReader removed(
        QByteArrayView(main.withCode(LinkCode::ClearingOrderRemoved).first().bytes).sliced(8));
    QCOMPARE(removed.readInt32(), pkSource);
    QCOMPARE(removed.readInt32(), second);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE IDENT_ORDER = %1 "
                                     "AND ORDER_STATUS = 1")
                          .arg(second)),
             1);

    // Code 22, action 1: close.
    main.messages.clear();
    main.send(buildDealCommand(pkSource, first, ORDER_BUY_BRIDGE, DealAction::Close, 0, 0, 0));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 1, 10000);
    QCOMPARE(orderOf(main.withCode(LinkCode::OrderEvent).first()).ident_oper, qint32(ORDER_CLOSE));

    // Orders no longer open: a warning each, nothing announced.
    main.messages.clear();
    // The second order was closed by the deletion above, so checking it yields a log line and no
    // order event.
    main.send(buildCheckOrder(pkSource, second));
    WAIT_UNTIL(!main.withCode(LinkCode::ServerLogLine).isEmpty(), 10000);
    QVERIFY(main.withCode(LinkCode::OrderEvent).isEmpty());
}

// Covers the precision list, the symbol-list update and the two notices on the first source of the
// seed.
void TestBridgeSimDb::symbolListAndNotices()
{
    TestDb db;
    QVERIFY(seed(db, QStringLiteral("sqlite")));
    // count() reads the MIN as N; if the query fails or finds nothing, -1 goes on as the key.
    const int pkSource = db.count(QStringLiteral("SELECT MIN(PK_SOURCE) AS N FROM BRIDGE_SOURCE"));
    const int pkUser =
        db.count(QStringLiteral("SELECT MIN(PK_USER) AS N FROM USER_BRIDGE WHERE PK_SOURCE = %1")
                     .arg(pkSource));
    db.closeSession();
    QVERIFY(
        startSim(db.target() + QStringList{"--trade-interval", "0", "--log-interval", "0",
                                           "--account-interval", "0", "--margin-interval", "0"}));
    RawLink main(LinkKind::Main);
    QVERIFY(main.open(m_mainPort));

    // Precision list: one line per symbol of the source.
    main.send(buildPrecisionRequest(pkSource));
    WAIT_UNTIL(main.withCode(LinkCode::SymbolPrecision).size() == 1, 10000);
    const QList<PrecisionEntry> entries = parsePrecisionReply(
        QByteArrayView(main.withCode(LinkCode::SymbolPrecision).first().bytes).sliced(12));
    // 34 entries, one for each priced symbol of the source as checked in demoSeed; EURUSD comes
    // first with 5 digits.
    QCOMPARE(entries.size(), 34);
    QCOMPARE(entries.first(), (PrecisionEntry{"EURUSD", 5}));

    // Symbol list (18): a changed and a new symbol are stored and announced with code 24.
    main.send(buildSymbolList(
        pkSource,
        {{"1", "EURUSD", "100000", "4"}, {"2", "ETHUSD", "10", "2"}, {"3", "", "1", "1"}}));
    WAIT_UNTIL(main.withCode(LinkCode::LastPriceChanged).size() == 2, 10000);
    QCOMPARE(
        db.count(QStringLiteral("SELECT COUNT(*) AS N FROM LAST_PRICE WHERE PK_SOURCE = %1 AND "
                                "((PRODUCT_ID = 'EURUSD' AND DIGITS = 4) OR (PRODUCT_ID = "
                                "'ETHUSD' AND DIGITS = 2 AND VALUE_CONTRACT = 10))")
                     .arg(pkSource)),
        2);

    // Notices: the row named is re-read and logged, an unknown one is a warning.
    db.closeSession();
    {
        DbSession &session = db.session();
        DbQuery rename(session,
                       QStringLiteral("UPDATE USER_BRIDGE SET NAME_USER = 'Renamed Holder' "
                                      "WHERE PK_USER = :PK"));
        rename.bind(QStringLiteral(":PK"), pkUser);
        QVERIFY(ExecQuery(rename));
    }
    main.messages.clear();
    main.send(buildUserNotice(OutboundCode::UpdateUser, pkSource, pkUser));
    // 987654 is not expected to match any template row, which leads to the warning checked below
    // as kind 4.
    main.send(buildShablonChanged(987654, false));
    WAIT_UNTIL(main.withCode(LinkCode::ServerLogLine).size() == 2, 10000);
    // Decodes a log line: the kind, then 20 skipped bytes, then 1024 bytes of UTF-16 read two
    // bytes per unit, low byte first. Reading stops at the first zero unit, so at most 512
    // characters are taken.
    auto lineText = [](const Received &message) {
        ByteReader body(QByteArrayView(message.bytes).sliced(12));
        const qint32 kind = body.readInt32();
        body.skip(20);
        const QByteArrayView raw = body.readBytes(1024);
        QString text;
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
            const char16_t unit = char16_t(quint8(raw[i]) | (quint8(raw[i + 1]) << 8));
            if (!unit)
                break;
            text += QChar(unit);
        }
        return std::make_pair(kind, text);
    };
    // The line order follows the send order: the account notice first, the template notice second.
    const auto [accountKind, accountText] = lineText(main.withCode(LinkCode::ServerLogLine).at(0));
    QCOMPARE(accountKind, 0);
    QVERIFY2(accountText.contains(QStringLiteral("Renamed Holder")), qPrintable(accountText));
    QCOMPARE(lineText(main.withCode(LinkCode::ServerLogLine).at(1)).first, 4);
}

// Closing and modifying must both fail when the database rejects the update. The simulator must
// then send error lines and no order event, and the order must remain open.
void TestBridgeSimDb::failedWriteIsNotAnnounced()
{
    TestDb db;
    QVERIFY(seed(db, QStringLiteral("sqlite")));
    DbQuery pick(db.session(), QStringLiteral("SELECT IDENT_ORDER, PK_SOURCE, VALUE_SL FROM "
                                              "ORDERS_MT4 WHERE ORDER_STATUS = 0 AND TYPE_ORDER < "
                                              "2 AND AB_COPYER = 1 ORDER BY PK_ORDERS_MT4"));
    QVERIFY(OpenQuery(pick) && pick.next());
    const qint32 ticket = pick.fieldInt(QStringLiteral("IDENT_ORDER"), 0);
    const qint32 pkSource = pick.fieldInt(QStringLiteral("PK_SOURCE"), 0);
    const double stopLoss = pick.fieldFloat(QStringLiteral("VALUE_SL"), -1);
    pick.close();
    // The database refuses every change of this order.
    QSqlQuery trigger(db.session().database());
    // An SQLite trigger that aborts any UPDATE of this one ticket. The seeded rows are left as
    // they are, and only writes to this order fail.
    QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER REFUSE_CHANGE BEFORE UPDATE ON ORDERS_MT4 "
                                        "WHEN OLD.IDENT_ORDER = %1 BEGIN SELECT RAISE(ABORT, "
                                        "'refused'); END")
                             .arg(ticket)));
    // finish() releases the statement before the session is closed, so the session is not closed
    // with a statement still active.
    trigger.finish();
    db.closeSession();

    QVERIFY(
        startSim(db.target() + QStringList{"--trade-interval", "0", "--log-interval", "0",
                                           "--account-interval", "0", "--margin-interval", "0"}));
    RawLink main(LinkKind::Main);
    QVERIFY(main.open(m_mainPort));
    main.send(buildDealCommand(pkSource, ticket, ORDER_BUY_BRIDGE, DealAction::Close, 0, 0, 0));
    main.send(
        buildDealCommand(pkSource, ticket, ORDER_BUY_BRIDGE, DealAction::ModifySLTP, 1, 2, 0));
    // Two error lines, no order message; the order is still open and can be checked.
    auto errors = [&main] {
        int count = 0;
        for (const Received &message : main.withCode(LinkCode::ServerLogLine)) {
            ByteReader body(QByteArrayView(message.bytes).sliced(12));
            count += body.readInt32() == 3 ? 1 : 0;
        }
        return count;
    };
    // Both refused commands must produce a kind-3 line; the count ignores lines of other kinds.
    WAIT_UNTIL(errors() == 2, 10000);
    QVERIFY(main.withCode(LinkCode::OrderEvent).isEmpty());
    main.send(buildCheckOrder(pkSource, ticket));
    WAIT_UNTIL(main.withCode(LinkCode::OrderEvent).size() == 1, 10000);
    const TcommandSendOrder checked = orderOf(main.withCode(LinkCode::OrderEvent).first());
    // A close time of 0 and the original stop loss show that neither the close nor the modify took
    // effect, both on the link and in ORDER_STATUS.
    QCOMPARE(checked.time_close, 0);
    QCOMPARE(checked.value_sl, stopLoss);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE IDENT_ORDER = %1 "
                                     "AND ORDER_STATUS = 0")
                          .arg(ticket)),
             1);
}

// Runs without a database (--sources 2) and checks that a tick-history reply contains the ticks
// the client saw, in sequence.
void TestBridgeSimDb::tickHistoryComesFromSentTicks()
{
    QVERIFY(startSim({"--sources", "2", "--tick-rate", "400", "--status-interval", "10"}));
    RawLink tick(LinkKind::Tick);
    QVERIFY(tick.open(m_tickPort));
    WAIT_UNTIL(tick.withCode(LinkCode::TickPrice).size() >= 200, 10000);

    // The ticks of source 2, symbol 1 the client has seen so far.
    QList<TTickSaveRec> seen;
    // Only source 2, symbol 1 is kept. Time is stored as 0 because the match below compares bid
    // and ask only.
    for (const Received &message : tick.withCode(LinkCode::TickPrice)) {
        ByteReader body(QByteArrayView(message.bytes).sliced(12));
        const qint32 pkSymbol = body.readInt32();
        const double bid = body.readDouble();
        const double ask = body.readDouble();
        if (message.pkSource == 2 && pkSymbol == 1)
            seen.append({pkSymbol, bid, ask, 0});
    }
    QVERIFY(seen.size() >= 5);
    const qint32 now = qint32(QDateTime::currentSecsSinceEpoch());
    tick.messages.clear();
    // A window of 120 seconds on each side of now covers every tick seen so far plus those sent
    // while the request is in transit.
    tick.send(buildTickHistoryRequest(2, 1, now - 120, now + 120));
    // An empty range gives an empty reply.
    tick.send(buildTickHistoryRequest(2, 1, now - 7200, now - 3600));
    WAIT_UNTIL(tick.withCode(LinkCode::TickHistory).size() == 2, 10000);

    const Received reply = tick.withCode(LinkCode::TickHistory).at(0);
    QCOMPARE(reply.pkSource, 2);
    // A reply is 16 bytes (the 12-byte prefix plus the symbol key) followed by whole records. The
    // empty reply is exactly those 16 bytes.
    QCOMPARE((reply.bytes.size() - 16) % TTickSaveRec::Size, 0);
    ByteReader body(QByteArrayView(reply.bytes).sliced(12));
    QCOMPARE(body.readInt32(), 1);
    QList<TTickSaveRec> history;
    while (!body.atEnd()) {
        const TTickSaveRec record = TTickSaveRec::decode(body);
        QCOMPARE(record.PK_Symbol, 1);
        QVERIFY(record.timeTick >= now - 120 && record.timeTick <= now + 120);
        QVERIFY(record.priceAsk > record.priceBid);
        history.append(record);
    }
    // What the client saw appears in the reply, in order and without gaps; ticks sent before it
    // connected come first, ticks sent while the request travelled come last.
    qsizetype start = -1;
    // Looks for a position where the whole seen list lines up with consecutive history records. A
    // match on the first tick is only tried when enough records remain after it.
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history.at(i).priceBid == seen.first().priceBid &&
            history.at(i).priceAsk == seen.first().priceAsk && i + seen.size() <= history.size()) {
            bool all = true;
            for (qsizetype k = 0; k < seen.size() && all; ++k)
                all = history.at(i + k).priceBid == seen.at(k).priceBid &&
                      history.at(i + k).priceAsk == seen.at(k).priceAsk;
            if (all) {
                start = i;
                break;
            }
        }
    }
    QVERIFY2(start >= 0, "the ticks seen are not in the history reply");
    QCOMPARE(tick.withCode(LinkCode::TickHistory).at(1).bytes.size(), 16);
}

void TestBridgeSimDb::loadModeSendsExactlyN_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("tickLink");
    QTest::addColumn<qint32>("code");
    QTest::newRow("ticks") << QStringLiteral("--load-ticks") << 50000 << true
                           << LinkCode::TickPrice;
    QTest::newRow("orders") << QStringLiteral("--load-orders") << 7001 << false
                            << LinkCode::OrderEvent;
}

// Load mode must send exactly count messages of one code on one link and nothing on the other. For
// orders, each ticket must also be distinct.
void TestBridgeSimDb::loadModeSendsExactlyN()
{
    QFETCH(QString, option);
    QFETCH(int, count);
    QFETCH(bool, tickLink);
    QFETCH(qint32, code);
    QVERIFY(startSim({"--sources", "3", option, QString::number(count)}));
    RawLink link(tickLink ? LinkKind::Tick : LinkKind::Main);
    RawLink other(tickLink ? LinkKind::Main : LinkKind::Tick);
    QVERIFY(link.open(tickLink ? m_tickPort : m_mainPort));
    QVERIFY(other.open(tickLink ? m_mainPort : m_tickPort));
    // The wait uses >= so that an excess is not missed; the exact count is then checked against
    // count + 1 once the request's answer arrives.
    WAIT_UNTIL(link.messages.size() >= count, 30000);
    // Nothing follows: the simulator answers a request on the same link behind whatever it had
    // written before, so the answer closes what the load sent.
    const qint32 answerCode = tickLink ? LinkCode::TickHistory : LinkCode::SymbolPrecision;
    // Source 3 and symbol 1 with a window from 0 to 60. Only the arrival of the answer matters
    // here, not its contents.
    link.send(tickLink ? buildTickHistoryRequest(3, 1, 0, 60) : buildPrecisionRequest(3));
    WAIT_UNTIL(link.withCode(answerCode).size() == 1, 10000);
    // Worked example for ticks: 50000 load messages plus one TickHistory answer make 50001, with
    // the answer last.
    QCOMPARE(link.messages.size(), count + 1);
    QCOMPARE(link.messages.last().code, answerCode);
    QCOMPARE(link.withCode(code).size(), count);
    // No message may reach the second link, not even a status message during the run.
    QVERIFY(other.messages.isEmpty());
    QVERIFY(!link.malformed);
    if (!tickLink) {
        QSet<qint32> tickets;
        for (const Received &message : link.withCode(code))
            tickets.insert(orderOf(message).ident_order);
        QCOMPARE(tickets.size(), count);
    }
}

// Both requests come from the simulator's own timers: disconnect after 0.5 s and shutdown after
// 1.5 s. Ticks are off and status messages are rare, so the main link carries little else.
void TestBridgeSimDb::disconnectAndShutdownOnRequest()
{
    QVERIFY(startSim({"--disconnect-after", "0.5", "--shutdown-after", "1.5", "--tick-rate", "0",
                      "--status-interval", "10"}));
    RawLink main(LinkKind::Main);
    QVERIFY(main.open(m_mainPort));
    WAIT_UNTIL(main.withCode(LinkCode::DisconnectRequest).size() == 1, 10000);
    // 12 bytes means the disconnect request has no body beyond the prefix.
    QCOMPARE(main.withCode(LinkCode::DisconnectRequest).first().bytes.size(), 12);
    WAIT_UNTIL(main.withCode(LinkCode::ServerShutdown).size() == 1, 10000);
    QCOMPARE(main.withCode(LinkCode::ServerShutdown).first().pkSource, -1);
    // After the shutdown message the simulator exits on its own, within 5 seconds and with code 0,
    // without a SIGTERM from the test.
    QVERIFY(m_sim.waitForFinished(5000));
    QCOMPARE(m_sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestBridgeSimDb)
#include "tst_bridgesim_db.moc"
