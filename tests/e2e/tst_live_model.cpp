// The console's model against a trading bridge: bridge-sim trades on a demo database while a
// headless session follows it on the link, and afterwards the model holds what the database
// holds. Then the simulator is killed and restarted under the running session: the link comes
// back, and no order is listed twice.
//
// Sources whose venue reports fills (FIX clearing venues and the QOR_FIX front end) are netted by
// the console: opposite fills of one symbol become closed trades that the database never holds
// as such. Their orders are checked for what netting keeps (ticket, symbol, type, open price, a
// volume no larger than the fill's); every other source must equal the database exactly.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "session/startuploader.h"
#include "foundation/secretstore.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/framer.h"
#include "link/wirerecords.h"
#include "session/consolesession.h"
#include "model/order.h"
#include "model/symbol.h"
#include "model/user.h"

#include "support/dbtest.h"
#include "support/harness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <tuple>

namespace {

const QString Password = QStringLiteral("demo-dealer");
// Order events counted from the session's debug log, one line per code-3 message handled.
const QStringList OrderEventMarks = {
    QStringLiteral("ORDER_CREATE  "), QStringLiteral("ORDER_CLOSE  "),
    QStringLiteral("ORDER_MODIFY  "), QStringLiteral("ORDER_ACTIVE  ")};

bool samePrice(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// What the database and the model must agree on for one order.
struct OrderFacts
{
    QString symbol;
    int type = 0;
    int hundredths = 0; // volume in hundredths of a lot
    double priceOpen = 0;
    double sl = 0;
    double tp = 0;
    int timeOpen = 0;
    double commission = 0;
    double swap = 0;
    double priceClose = 0; // closed orders only
    int timeClose = 0;     // closed orders only
    double profit = 0;     // closed orders only

    bool operator==(const OrderFacts &o) const
    {
        return symbol == o.symbol && type == o.type && hundredths == o.hundredths &&
               samePrice(priceOpen, o.priceOpen) && samePrice(sl, o.sl) && samePrice(tp, o.tp) &&
               timeOpen == o.timeOpen && samePrice(commission, o.commission) &&
               samePrice(swap, o.swap) && samePrice(priceClose, o.priceClose) &&
               timeClose == o.timeClose && samePrice(profit, o.profit);
    }
    QString text() const
    {
        return QStringLiteral("%1 type %2 vol %3 open %4 at %5 sl %6 tp %7 commission %8 swap %9")
                   .arg(symbol)
                   .arg(type)
                   .arg(hundredths)
                   .arg(priceOpen, 0, 'g', 12)
                   .arg(timeOpen)
                   .arg(sl, 0, 'g', 12)
                   .arg(tp, 0, 'g', 12)
                   .arg(commission, 0, 'g', 12)
                   .arg(swap, 0, 'g', 12) +
               QStringLiteral(" close %1 at %2 profit %3")
                   .arg(priceClose, 0, 'g', 12)
                   .arg(timeClose)
                   .arg(profit, 0, 'g', 12);
    }
};

using OrderKey = std::tuple<int, int, int>; // source, account, ticket
using OrderMap = std::map<OrderKey, OrderFacts>;

QString keyText(const OrderKey &key)
{
    return QStringLiteral("source %1 account %2 ticket %3")
        .arg(std::get<0>(key))
        .arg(std::get<1>(key))
        .arg(std::get<2>(key));
}

// The first few differences of two maps, for a failure message; empty when they are equal.
QString differences(const OrderMap &model, const OrderMap &database)
{
    QStringList lines;
    for (const auto &[key, facts] : model) {
        const auto found = database.find(key);
        if (found == database.end())
            lines << QStringLiteral("only in the model: %1 %2").arg(keyText(key), facts.text());
        else if (!(found->second == facts))
            lines << QStringLiteral("differs: %1\n   model    %2\n   database %3")
                         .arg(keyText(key), facts.text(), found->second.text());
    }
    for (const auto &[key, facts] : database) {
        if (!model.count(key))
            lines << QStringLiteral("only in the database: %1 %2").arg(keyText(key), facts.text());
    }
    const qsizetype total = lines.size();
    if (total > 12)
        lines = lines.mid(0, 12) << QStringLiteral("… %1 in all").arg(total);
    return lines.join(u'\n');
}

// Prices from the simulator's tick link, read by a plain socket beside the console's: the last
// bid and ask per source and symbol, and when they came.
class TickWatcher final
{
public:
    struct Last
    {
        double bid = 0;
        double ask = 0;
        qint64 atMs = 0;
    };

    TickWatcher() { m_clock.start(); }

    bool open(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    qint64 now() const { return m_clock.elapsed(); }
    const std::map<std::pair<int, int>, Last> &last() const { return m_last; }
    // Every symbol seen so far has had a tick at or after `sinceMs`.
    bool allPricedSince(qint64 sinceMs) const
    {
        return std::all_of(m_last.begin(), m_last.end(),
                           [sinceMs](const auto &entry) { return entry.second.atMs >= sinceMs; });
    }
    // The simulator has closed the link: every tick it sent has been read.
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    qint64 count() const { return m_count; }

private:
    void read()
    {
        m_buffer.append(m_socket.readAll());
        frameMessages(LinkKind::Tick, m_buffer, m_frames);
        for (const FramedMessage &frame : m_frames.messages) {
            if (frame.code != LinkCode::TickPrice)
                continue;
            ByteReader body(QByteArrayView(m_buffer).sliced(frame.offset + TcommandSend::Size,
                                                            frame.length - TcommandSend::Size));
            const qint32 pkSymbol = body.readInt32();
            const double bid = body.readDouble();
            const double ask = body.readDouble();
            if (body.failed())
                continue;
            m_last[{frame.PK_Source, pkSymbol}] = {bid, ask, m_clock.elapsed()};
            ++m_count;
        }
        if (m_frames.dropAll)
            m_buffer.clear();
        else
            m_buffer.remove(0, m_frames.keepFrom);
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    FrameResult m_frames;
    std::map<std::pair<int, int>, Last> m_last;
    qint64 m_count = 0;
    QElapsedTimer m_clock;
};

} // namespace

class TestLiveModel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modelEqualsDatabaseAfterTrading();
    void linkSurvivesSimRestartWithoutDuplicates();

private:
    bool prepareDatabase();
    bool startSim(QProcess &sim, quint32 seed);
    // Stops the client trading of `sim` (prices go on) and waits for its word.
    static bool stopTrading(QProcess &sim);
    // Once it returns, every main-link message the simulator sent before has been handled.
    static bool mainLinkDrained(ConsoleSession &session);
    // After the simulator quit: the model holds every message it sent, notices included.
    static void waitUntilAllHandled(ConsoleSession &session, const TickWatcher &ticks);
    void startSession(ConsoleSession &session);
    qint64 orderEvents() const { return m_orderEvents; }
    // Every check of the model against the database; `pricedSince` (watcher clock, ms) names the
    // ticks after which every order's profit must be the recomputed one.
    void compareWithDatabase(const ConsoleSession &session, const TickWatcher &ticks,
                             qint64 pricedSince);
    void checkNoDuplicates(const ConsoleSession &session);

    std::unique_ptr<DbTest::TestDatabase> m_database;
    std::unique_ptr<DbSession> m_db;
    QString m_program;
    quint16 m_mainPort = 0;
    quint16 m_tickPort = 0;
    std::int64_t m_today = 0;
    qint64 m_orderEvents = 0;
    QProcess m_sim;
    QProcess m_restarted;
};

void TestLiveModel::initTestCase()
{
    TestSupport::IsolateSettings();
}

void TestLiveModel::init()
{
    m_program = qEnvironmentVariable("BRIDGE_SIM");
    if (m_program.isEmpty())
        SKIP_OR_FAIL_IN_CI(QStringLiteral("BRIDGE_SIM names the simulator; ctest sets it"));
    DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
    m_orderEvents = 0;
}

void TestLiveModel::cleanup()
{
    for (QProcess *sim : {&m_sim, &m_restarted}) {
        if (sim->state() != QProcess::NotRunning) {
            sim->kill();
            sim->waitForFinished(5000);
        }
    }
    m_db.reset();
    m_database.reset();
}

bool TestLiveModel::prepareDatabase()
{
    m_database = std::make_unique<DbTest::TestDatabase>();
    QString error;
    if (!m_database->create(QStringLiteral("postgresql"), &error)) {
        qWarning() << error;
        return false;
    }
    m_db = m_database->openSession();
    if (!m_db || !InstallSchema(*m_db, &error)) {
        qWarning() << error;
        return false;
    }
    SeedOptions options;
    options.managerName = QStringLiteral("admin");
    options.managerPassword = Password;
    if (!SeedDemo(*m_db, options, &error)) {
        qWarning() << error;
        return false;
    }
    m_mainPort = TestSupport::FreePort();
    m_tickPort = TestSupport::FreePort();
    return true;
}

bool TestLiveModel::startSim(QProcess &sim, quint32 seed)
{
    const DbConfig &config = m_database->config();
    sim.setProgram(m_program);
    // A trading event every 50 ms; accounts, margin states and log lines come often too, so
    // that they interleave with the orders.
    sim.setArguments({"--main-port", QString::number(m_mainPort), "--tick-port",
                      QString::number(m_tickPort), "--pg",
                      QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                          .arg(config.host)
                          .arg(config.port)
                          .arg(config.databaseName, config.user),
                      "--trade-interval", "0.05", "--account-interval", "2", "--margin-interval",
                      "1", "--log-interval", "0.5", "--status-interval", "1", "--seed",
                      QString::number(seed)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted(5000))
        return false;
    QByteArray said;
    return QTest::qWaitFor(
               [&] {
                   said += sim.readAllStandardOutput();
                   return sim.state() != QProcess::Running || said.contains("listening on");
               },
               20000) &&
           sim.state() == QProcess::Running;
}

bool TestLiveModel::stopTrading(QProcess &sim)
{
    ::kill(pid_t(sim.processId()), SIGUSR2);
    QByteArray said;
    return QTest::qWaitFor(
        [&] {
            said += sim.readAllStandardOutput();
            return said.contains("trading stopped");
        },
        10000);
}

bool TestLiveModel::mainLinkDrained(ConsoleSession &session)
{
    // The simulator answers a precision request on the same connection as everything else, so
    // its answer comes behind every message it had sent before.
    BridgeLink *link = session.link();
    const int pk = session.ListSource().front()->PK_SOURCE;
    bool answered = false;
    link->request(buildPrecisionRequest(pk), LinkCode::SymbolPrecision, pk, 10000,
                  [&answered](std::optional<QByteArray> reply) { answered = reply.has_value(); });
    return QTest::qWaitFor([&] { return answered || link->pendingRequests() == 0; }, 15000) &&
           answered;
}

void TestLiveModel::waitUntilAllHandled(ConsoleSession &session, const TickWatcher &ticks)
{
    // Both of the console's links and the watcher's are closed by the simulator's exit, after
    // the last bytes it sent; notices read their rows once the read that brought them is over.
    QTRY_VERIFY_WITH_TIMEOUT(!session.link()->isTickConnected() && ticks.closed() &&
                                 session.inbound().pendingNotices() == 0,
                             10000);
}

void TestLiveModel::startSession(ConsoleSession &session)
{
    StartConfig config;
    config.mainPort = m_mainPort;
    config.tickPort = m_tickPort;
    // configure() sets the database from config.ini lines; the test's database goes in after it.
    session.configure(config);
    session.setSecretStore(std::make_unique<MemorySecretStore>());
    session.database()->setConfig(m_database->config());
    QString error;
    QVERIFY2(session.openDatabase(&error), qPrintable(error));
    QCOMPARE(session.login(QStringLiteral("admin"), Password, LoginPlace::StartUp).status,
             LoginStatus::LoggedIn);
    QVERIFY(session.loadModel());
    m_today = TodayUnix();
    connect(session.debugLog(), &DebugLog::lineAdded, this, [this](const QString &line) {
        for (const QString &mark : OrderEventMarks) {
            if (line.contains(mark)) {
                ++m_orderEvents;
                return;
            }
        }
    });
}

void TestLiveModel::checkNoDuplicates(const ConsoleSession &session)
{
    for (const auto &source : session.ListSource()) {
        for (const auto &user : source->ListUser()) {
            std::set<int> open;
            for (const auto &order : user->ListOrderUser()) {
                QVERIFY2(open.insert(order->IdentOrder).second,
                         qPrintable(QStringLiteral("ticket %1 open twice in account %2 of %3")
                                        .arg(order->IdentOrder)
                                        .arg(user->PK_USER)
                                        .arg(source->NameSource)));
            }
            for (const auto &order : user->ListOrderHyst()) {
                QVERIFY2(!open.count(order->IdentOrder),
                         qPrintable(QStringLiteral("ticket %1 open and closed in account %2 of %3")
                                        .arg(order->IdentOrder)
                                        .arg(user->PK_USER)
                                        .arg(source->NameSource)));
            }
        }
    }
}

void TestLiveModel::compareWithDatabase(const ConsoleSession &session, const TickWatcher &ticks,
                                        qint64 pricedSince)
{
    DbSession &db = *m_db;
    checkNoDuplicates(session);
    if (QTest::currentTestFailed())
        return;

    // Accounts: the ones created while trading are there, with the leverage, margin state and
    // closed clearing result the bridge stored last.
    // source, login, leverage, margin state, closed clearing result in cents
    using AccountFacts = std::tuple<int, int, int, int, qint64>;
    std::map<int, AccountFacts> dbAccounts;
    DbQuery accounts(
        db,
        QStringLiteral("SELECT U.PK_USER, U.PK_SOURCE, U.CUSTACC_ID, U.LEVERAGE, "
                       "U.BLOCK_FOR_MARGIN, U.PL_CLH_CLOSE FROM USER_BRIDGE U JOIN BRIDGE_SOURCE "
                       "S ON S.PK_SOURCE = U.PK_SOURCE WHERE "
                       "S.BLOCK_SOURCE = 0 AND U.ACTIVE_TERMINAL >= 0"));
    QVERIFY(OpenQuery(accounts));
    while (accounts.next()) {
        dbAccounts[accounts.fieldInt(QStringLiteral("PK_USER"), 0)] = {
            accounts.fieldInt(QStringLiteral("PK_SOURCE"), 0),
            accounts.fieldInt(QStringLiteral("CUSTACC_ID"), 0),
            accounts.fieldInt(QStringLiteral("LEVERAGE"), 0),
            accounts.fieldInt(QStringLiteral("BLOCK_FOR_MARGIN"), 0),
            std::llround(accounts.fieldFloat(QStringLiteral("PL_CLH_CLOSE"), 0) * 100)};
    }
    accounts.close();
    const auto accountText = [](const AccountFacts &facts) {
        return QStringLiteral("source %1 login %2 leverage %3 margin state %4 closed %5")
            .arg(std::get<0>(facts))
            .arg(std::get<1>(facts))
            .arg(std::get<2>(facts))
            .arg(std::get<3>(facts))
            .arg(std::get<4>(facts) / 100.0);
    };
    std::map<int, AccountFacts> modelAccounts;
    for (const auto &source : session.ListSource()) {
        if (source->IsAggregator())
            continue;
        for (const auto &user : source->ListUser()) {
            // A source without accounts lists one empty account of its own, never stored.
            if (user->PK_USER <= 0 && source->ListUser().size() == 1)
                continue;
            modelAccounts[user->PK_USER] = {source->PK_SOURCE, user->Login, user->leverage,
                                            user->status_margin,
                                            std::llround(user->PL_CLH_Close * 100)};
        }
    }
    QCOMPARE(modelAccounts.size(), dbAccounts.size());
    for (const auto &[pk, facts] : dbAccounts) {
        const auto found = modelAccounts.find(pk);
        QVERIFY2(found != modelAccounts.end(),
                 qPrintable(QStringLiteral("account %1 is not in the model").arg(pk)));
        QVERIFY2(found->second == facts,
                 qPrintable(QStringLiteral("account %1: model %2, database %3")
                                .arg(pk)
                                .arg(accountText(found->second), accountText(facts))));
    }

    const auto netted = [&session](int pkSource) {
        const TSource *source = session.GetSourcePK(pkSource);
        return source && source->GetClearingFIX_QOR();
    };

    // The rows the loader and the handlers must hold: loaded sources, live accounts of the
    // order's source, open orders with a price and a volume, closed ones of the loaded window.
    OrderMap dbOpen;
    OrderMap dbClosed;
    OrderMap dbFills; // every row of a netting source, open or closed
    DbQuery rows(db,
                 QStringLiteral("SELECT O.PK_SOURCE, O.PK_USER_BRIDGE, O.IDENT_ORDER, "
                                "O.ORDER_STATUS, O.TYPE_ORDER, O.VALUE_ORDER, O.PRICE_OPEN, "
                                "O.PRICE_CLOSE, O.VALUE_SL, O.VALUE_TP, O.TIME_OPEN, O.TIME_CLOSE, "
                                "O.PROFIT, O.COMISSION, O.SWAP, P.PRODUCT_ID FROM ORDERS_MT4 O "
                                "JOIN BRIDGE_SOURCE S ON S.PK_SOURCE = O.PK_SOURCE "
                                "JOIN USER_BRIDGE U ON U.PK_USER = O.PK_USER_BRIDGE "
                                "LEFT JOIN LAST_PRICE P ON P.PK_SYMBOL = O.PK_SYMBOL "
                                "WHERE S.BLOCK_SOURCE = 0 AND U.ACTIVE_TERMINAL >= 0 "
                                "AND U.PK_SOURCE = O.PK_SOURCE AND O.PRICE_OPEN > 0"));
    QVERIFY(OpenQuery(rows));
    while (rows.next()) {
        const OrderKey key{rows.fieldInt(QStringLiteral("PK_SOURCE"), 0),
                           rows.fieldInt(QStringLiteral("PK_USER_BRIDGE"), 0),
                           rows.fieldInt(QStringLiteral("IDENT_ORDER"), 0)};
        const int status = rows.fieldInt(QStringLiteral("ORDER_STATUS"), 0);
        const int timeClose = rows.fieldInt(QStringLiteral("TIME_CLOSE"), 0);
        OrderFacts facts;
        facts.symbol = rows.fieldText(QStringLiteral("PRODUCT_ID")).toUpper();
        facts.type = rows.fieldInt(QStringLiteral("TYPE_ORDER"), 0);
        facts.hundredths = rows.fieldInt(QStringLiteral("VALUE_ORDER"), 0);
        facts.priceOpen = rows.fieldFloat(QStringLiteral("PRICE_OPEN"), 0);
        facts.sl = rows.fieldFloat(QStringLiteral("VALUE_SL"), 0);
        facts.tp = rows.fieldFloat(QStringLiteral("VALUE_TP"), 0);
        facts.timeOpen = rows.fieldInt(QStringLiteral("TIME_OPEN"), 0);
        facts.commission = rows.fieldFloat(QStringLiteral("COMISSION"), 0);
        facts.swap = rows.fieldFloat(QStringLiteral("SWAP"), 0);
        if (netted(std::get<0>(key))) {
            dbFills[key] = facts;
            continue;
        }
        if (status == 0 && facts.hundredths > 0 && !facts.symbol.isEmpty()) {
            dbOpen[key] = facts;
        } else if (status == 1 && timeClose > m_today - 3 * 86400 &&
                   timeClose < m_today + 3 * 86400) {
            facts.priceClose = rows.fieldFloat(QStringLiteral("PRICE_CLOSE"), 0);
            facts.timeClose = timeClose;
            facts.profit = rows.fieldFloat(QStringLiteral("PROFIT"), 0);
            dbClosed[key] = facts;
        }
    }
    rows.close();

    OrderMap modelOpen;
    OrderMap modelClosed;
    int nettedOpen = 0;
    const auto factsOf = [](const TOrderMainNew &order, bool closed) {
        OrderFacts facts;
        facts.symbol = order.InfoMany.toUpper();
        facts.type = int(order.TypeOrder);
        facts.hundredths = order.LotHundredths();
        facts.priceOpen = order.PriceOpen;
        facts.sl = order.ValueSL;
        facts.tp = order.ValueTP;
        facts.timeOpen = order.TimeOrderCreate;
        facts.commission = order.Comission;
        facts.swap = order.storage;
        if (closed) {
            facts.priceClose = order.PriceClose;
            facts.timeClose = order.TimeOrderClose;
            facts.profit = order.profit;
        }
        return facts;
    };
    for (const auto &source : session.ListSource()) {
        if (source->IsAggregator())
            continue;
        const bool nets = source->GetClearingFIX_QOR();
        for (const auto &user : source->ListUser()) {
            // After netting an account holds each symbol in one direction only.
            std::map<QString, int> sideOf;
            for (const auto &order : user->ListOrderUser()) {
                const OrderKey key{source->PK_SOURCE, user->PK_USER, order->IdentOrder};
                if (nets && !order->IsPending()) {
                    const auto side = sideOf.emplace(order->InfoMany, int(order->TypeOrder));
                    QVERIFY2(side.first->second == int(order->TypeOrder),
                             qPrintable(QStringLiteral("%1 bought and sold open: %2")
                                            .arg(order->InfoMany, keyText(key))));
                }
                if (!nets) {
                    modelOpen[key] = factsOf(*order, false);
                    continue;
                }
                // A netted remainder is a fill the database holds, smaller or equal.
                const auto fill = dbFills.find(key);
                QVERIFY2(fill != dbFills.end(),
                         qPrintable(QStringLiteral("no fill row for open %1").arg(keyText(key))));
                const OrderFacts facts = factsOf(*order, false);
                QCOMPARE(facts.symbol, fill->second.symbol);
                QCOMPARE(facts.type, fill->second.type);
                QVERIFY(samePrice(facts.priceOpen, fill->second.priceOpen));
                QVERIFY(facts.hundredths > 0 && facts.hundredths <= fill->second.hundredths);
                ++nettedOpen;
            }
            for (const auto &order : user->ListOrderHyst()) {
                const OrderKey key{source->PK_SOURCE, user->PK_USER, order->IdentOrder};
                if (!nets)
                    modelClosed[key] = factsOf(*order, true);
                else
                    QVERIFY2(dbFills.count(key), qPrintable(QStringLiteral("no fill row for "
                                                                           "closed %1")
                                                                .arg(keyText(key))));
            }
        }
    }
    QVERIFY(dbOpen.size() > 10);
    QVERIFY(dbClosed.size() > 10);
    QVERIFY2(modelOpen == dbOpen, qPrintable(differences(modelOpen, dbOpen)));
    QVERIFY2(modelClosed == dbClosed, qPrintable(differences(modelClosed, dbClosed)));
    QVERIFY(nettedOpen > 0);

    // Partner links: a pair whose two orders are open links the client order and its cover.
    int pairs = 0;
    DbQuery compare(db, QStringLiteral("SELECT PK_SOURCE, ORDER_SOURCE, PK_RECIPIENT, "
                                       "ORDER_RECIPIENT FROM COMPARE_ORDER"));
    QVERIFY(OpenQuery(compare));
    while (compare.next()) {
        const TSource *src = session.GetSourcePK(compare.fieldInt(QStringLiteral("PK_SOURCE"), 0));
        const TSource *dst =
            session.GetSourcePK(compare.fieldInt(QStringLiteral("PK_RECIPIENT"), 0));
        if (!src || !dst)
            continue;
        const int ticket = compare.fieldInt(QStringLiteral("ORDER_SOURCE"), 0);
        TOrderMainNew *client = src->GetOrderFromIdentBridge(ticket);
        TOrderMainNew *cover =
            dst->GetOrderFromIdentBridge(compare.fieldInt(QStringLiteral("ORDER_RECIPIENT"), 0));
        if (!client || !cover)
            continue;
        QVERIFY2(client->Order_CL == cover,
                 qPrintable(QStringLiteral("client order %1 of %2 is not linked to its cover %3")
                                .arg(ticket)
                                .arg(src->NameSource)
                                .arg(cover->IdentOrder)));
        QVERIFY2(cover->Order_CL == client,
                 qPrintable(QStringLiteral("cover %1 is not linked to its client order %2 of %3")
                                .arg(cover->IdentOrder)
                                .arg(ticket)
                                .arg(src->NameSource)));
        ++pairs;
    }
    QVERIFY(pairs > 0);

    // Prices: the last tick the simulator sent is each symbol's price in the model, and every
    // open position of a symbol priced after the trading stopped has the profit of that price.
    int priced = 0;
    int repriced = 0;
    for (const auto &[key, last] : ticks.last()) {
        TSource *source = session.GetSourcePK(key.first);
        TSymbolSource *symbol = source ? source->GetSymbol(key.second) : nullptr;
        if (!symbol)
            continue;
        QCOMPARE(symbol->value_1, last.bid);
        QCOMPARE(symbol->value_2, last.ask);
        ++priced;
        if (last.atMs < pricedSince)
            continue;
        for (const auto &user : source->ListUser()) {
            for (const auto &order : user->ListOrderUser()) {
                if (order->SymbolSource != symbol || order->IsPending())
                    continue;
                // Crosses convert through other symbols, whose ticks may have come later.
                const QString name = symbol->Name_many.toUpper();
                if (!name.startsWith(QLatin1String("USD")) &&
                    name.mid(3, 3) != QLatin1String("USD"))
                    continue;
                QVERIFY2(samePrice(order->Profit(), order->ProfitAt(last.bid, last.ask)),
                         qPrintable(QStringLiteral("order %1 of %2: profit %3, at %4/%5: %6")
                                        .arg(order->IdentOrder)
                                        .arg(source->NameSource)
                                        .arg(order->Profit())
                                        .arg(last.bid)
                                        .arg(last.ask)
                                        .arg(order->ProfitAt(last.bid, last.ask))));
                ++repriced;
            }
        }
    }
    QVERIFY(priced > 20);
    QVERIFY(repriced > 10);
    qInfo("compared %zu accounts, %zu open and %zu closed orders, %d netted open fills, %d pairs, "
          "%d prices, %d repriced positions",
          dbAccounts.size(), dbOpen.size(), dbClosed.size(), nettedOpen, pairs, priced, repriced);
}

void TestLiveModel::modelEqualsDatabaseAfterTrading()
{
    QVERIFY(prepareDatabase());
    QVERIFY(startSim(m_sim, 20240613));

    ConsoleSession session;
    startSession(session);
    if (QTest::currentTestFailed())
        return;
    BridgeLink *link = session.link();
    session.startAfterLogin();
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Ok, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(link->isTickConnected(), 15000);
    // Beside the console's tick link, so that every tick it sees the console sees too.
    TickWatcher ticks;
    QVERIFY(ticks.open(m_tickPort));

    QTRY_VERIFY_WITH_TIMEOUT(orderEvents() >= 400, 40000);
    QVERIFY(stopTrading(m_sim));
    // Prices go on: every symbol gets a tick after the last order event.
    const qint64 pricedSince = ticks.now() + 500;
    QTRY_VERIFY_WITH_TIMEOUT(ticks.now() >= pricedSince && ticks.allPricedSince(pricedSince),
                             20000);

    m_sim.terminate(); // code 255, then it quits
    QVERIFY(m_sim.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Close, 10000);
    waitUntilAllHandled(session, ticks);
    qInfo("%lld order events, %lld ticks watched", orderEvents(), ticks.count());

    compareWithDatabase(session, ticks, pricedSince);
}

void TestLiveModel::linkSurvivesSimRestartWithoutDuplicates()
{
    QVERIFY(prepareDatabase());
    QVERIFY(startSim(m_sim, 7));

    ConsoleSession session;
    startSession(session);
    if (QTest::currentTestFailed())
        return;
    BridgeLink *link = session.link();
    // Reconnect rounds every second instead of every five, to keep the test short.
    link->setReconnectInterval(100);
    session.startAfterLogin();
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Ok, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(link->isTickConnected(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(orderEvents() >= 150, 30000);

    // Stopped first, so that nothing is written but not yet announced when the process dies.
    QVERIFY(stopTrading(m_sim));
    QVERIFY(mainLinkDrained(session));
    const qint64 beforeKill = orderEvents();
    const int connects = link->count_connect();
    m_sim.kill();
    QVERIFY(m_sim.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Failure, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!link->isTickConnected(), 10000);
    checkNoDuplicates(session);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(startSim(m_restarted, 8));
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Ok, 20000);
    QVERIFY(link->count_connect() > connects);
    QTRY_VERIFY_WITH_TIMEOUT(link->isTickConnected(), 20000);
    TickWatcher ticks;
    QVERIFY(ticks.open(m_tickPort));
    QTRY_VERIFY_WITH_TIMEOUT(orderEvents() >= beforeKill + 150, 30000);

    QVERIFY(stopTrading(m_restarted));
    const qint64 pricedSince = ticks.now() + 500;
    QTRY_VERIFY_WITH_TIMEOUT(ticks.now() >= pricedSince && ticks.allPricedSince(pricedSince),
                             20000);
    m_restarted.terminate();
    QVERIFY(m_restarted.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(link->linkLabel(), LinkLabelState::Close, 10000);
    waitUntilAllHandled(session, ticks);
    qInfo("%lld order events before the kill, %lld in all", beforeKill, orderEvents());

    compareWithDatabase(session, ticks, pricedSince);
}

QTEST_GUILESS_MAIN(TestLiveModel)
#include "tst_live_model.moc"
