/*
 * Tests how the inbound handlers answer link notices by reading a seeded database, running each
 * test once per database kind that DbTest supplies. Each test inserts rows, feeds framed messages
 * through handleMain, and checks the model objects, signals and log lines. message() puts a
 * TcommandSend header in front of a body, and view() decodes that header back into the LinkMessage
 * the handlers take. Notices queued by handleMain are answered only by flushNotices or the event
 * loop, so main() calls both to model one read holding one message. init builds the source list
 * and handlers for each test, open() attaches a session, and cleanup tears them down, handlers
 * first.
 */
#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "support/dbtest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>

// The statements of the handlers of codes 6, 9, 10 and 24 against a real database.
namespace {

// The header length covers header plus body, so a 4-byte key body gives TcommandSend::Size + 4.
// The tests fill the PK_Source slot with a source key, or for ConfigRowChanged with a row kind
// (100 to 104), which comes back as the first argument of configRowChanged.
QByteArray message(qint32 code, qint32 pk, const QByteArray &body)
{
    ByteWriter writer;
    TcommandSend{code, qint32(TcommandSend::Size + body.size()), pk}.encode(writer);
    writer.writeBytes(body);
    return writer.take();
}

// A notice body is one 32-bit key, written the same way as the header fields.
QByteArray key(qint32 value)
{
    ByteWriter writer;
    writer.writeInt32(value);
    return writer.take();
}

// Only the header is decoded here; the LinkMessage carries the whole buffer, header included, next
// to the decoded code, length and source key.
LinkMessage view(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    return LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes};
}

// Binds the pairs in list order and returns what ExecInsertReturningKey reports for keyColumn; the
// tests treat a positive value as a new row and -1 as a failed insert.
int insert(DbSession &session, const QString &statement, const QString &keyColumn,
           const QList<std::pair<QString, QVariant>> &values)
{
    DbQuery query(session, statement);
    for (const auto &[name, value] : values)
        query.bind(name, value);
    return ExecInsertReturningKey(query, keyColumn);
}

} // namespace

// Each test has a _data twin that adds one row per database kind, so every body runs once per kind
// and reads the kind with QFETCH.
class TestInboundStatements final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newAccountKeyFromItsOwnSource_data() { DbTest::AddKinds(); }
    void newAccountKeyFromItsOwnSource();
    void accountRowReloaded_data() { DbTest::AddKinds(); }
    void accountRowReloaded();
    void configRowsHandedOn_data() { DbTest::AddKinds(); }
    void configRowsHandedOn();
    void lastPriceAddsAndReloads_data() { DbTest::AddKinds(); }
    void lastPriceAddsAndReloads();
    void burstReadInBatches_data() { DbTest::AddKinds(); }
    void burstReadInBatches();
    void largeBurstReadInChunks_data() { DbTest::AddKinds(); }
    void largeBurstReadInChunks();
    void nonFiniteFiguresOfReadRows_data() { DbTest::AddKinds(); }
    void nonFiniteFiguresOfReadRows();

private:
    // Seeds a database of the given kind and hands its session to the handlers; false stops the
    // test through the caller's QVERIFY.
    bool open(const QString &kind);
    // One message as one read: its rows are read once the read is over.
    void main(const QByteArray &bytes)
    {
        // handleMain only queues the read; without flushNotices the checks after main would run
        // before any row was read.
        m_handlers->handleMain(view(bytes));
        m_handlers->flushNotices();
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;
    std::unique_ptr<SourceList> m_list;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<InboundHandlers> m_handlers;
    // Source 1, owned by m_list; the raw pointer is valid until cleanup resets the list.
    TSource *m_server = nullptr;
};

void TestInboundStatements::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // Points the manager log at the temporary directory for the whole run, so log writes stay out
    // of the working tree.
    ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
}

void TestInboundStatements::init()
{
    m_list = std::make_unique<SourceList>();
    m_log = std::make_unique<DebugLog>();
    m_server = m_list->AddSource(
        std::make_unique<TSource>(1, "MT4 one", QStringList{"SOURCE=MT4_SERVER"}));
    // A second source with the same settings, so rows of another server can share a login with
    // source 1.
    m_list->AddSource(std::make_unique<TSource>(2, "MT4 two", QStringList{"SOURCE=MT4_SERVER"}));
    m_handlers = std::make_unique<InboundHandlers>(*m_list, m_log.get());
    InboundViewer viewer;
    viewer.manager.ShowAdmin = true;
    viewer.mainAdmin = true;
    m_handlers->setViewer(viewer);
}

void TestInboundStatements::cleanup()
{
    // The handlers go first because they were built on *m_list and given a pointer to the session;
    // the database goes last, after the session opened on it.
    m_handlers.reset();
    m_list.reset();
    m_session.reset();
    m_db.reset();
}

bool TestInboundStatements::open(const QString &kind)
{
    // Seeded can fail through QTest macros, so the failure flag is checked before a session is
    // opened on a missing database.
    m_db = DbTest::Seeded(kind);
    if (QTest::currentTestFailed())
        return false;
    m_session = m_db->openSession();
    // The session is handed over before the null check, so the handlers may receive a null pointer
    // when opening fails.
    m_handlers->setDatabase(m_session.get());
    return m_session != nullptr;
}

void TestInboundStatements::newAccountKeyFromItsOwnSource()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    const QString statement = QStringLiteral(
        "INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER) VALUES (:LOGIN, :PK, :NAME)");
    // The same login on the other server comes first; only the own source's row counts.
    const int other = insert(*m_session, statement, "PK_USER",
                             {{":LOGIN", 6001}, {":PK", 2}, {":NAME", "other server"}});
    // The own row is inserted second, so its key is larger; own > other shows the lookup cannot
    // pass by taking the first row for the login.
    const int own =
        insert(*m_session, statement, "PK_USER", {{":LOGIN", 6001}, {":PK", 1}, {":NAME", "own"}});
    QVERIFY(other > 0 && own > other);

    TUserRecord record;
    record.login = 6001;
    ByteWriter body;
    body.writeInt32(0);
    body.writeInt32(-1);
    record.encode(body);
    main(message(LinkCode::AccountEvent, 1, body.take()));
    // The account is listed by login once the read is over; its PK_USER must come from the row
    // whose PK_SOURCE is 1, the source key of the message.
    TUserBridge *user = m_server->GetUserLogin(6001);
    QVERIFY(user);
    QCOMPARE(user->PK_USER, own);

    // A login without a row keeps -1.
    record.login = 6002;
    ByteWriter second;
    second.writeInt32(0);
    second.writeInt32(-1);
    record.encode(second);
    main(message(LinkCode::AccountEvent, 1, second.take()));
    QCOMPARE(m_server->GetUserLogin(6002)->PK_USER, -1);
}

void TestInboundStatements::accountRowReloaded()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    // The name holds an apostrophe and is bound rather than written into the text, so the reload
    // has to bring it back unchanged.
    const int pk =
        insert(*m_session,
               QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, "
                              "LEVERAGE) VALUES (7001, 1, :NAME, 400)"),
               "PK_USER", {{":NAME", "O'Brien"}});
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = pk;
    user->Login = 7001;
    TUserBridge *listed = m_server->AddUser(std::move(user));
    QSignalSpy dealing(m_handlers.get(), &InboundHandlers::dealingGroupAccountsChanged);
    // Kind 100 with a USER_BRIDGE key reloads the listed account in place: the same object gets
    // the name and leverage from the row and is marked in the change list, and
    // dealingGroupAccountsChanged fires once.
    main(message(LinkCode::ConfigRowChanged, 100, key(pk)));
    QCOMPARE(listed->name_user, QStringLiteral("O'Brien"));
    QCOMPARE(listed->leverage, 400);
    QCOMPARE(m_list->changes().markedAccounts(), std::vector<TUserBridge *>{listed});
    QCOMPARE(dealing.count(), 1);
    // No row: nothing changes.
    main(message(LinkCode::ConfigRowChanged, 100, key(pk + 1000)));
    // The count stays at 1, so a key without a row emits no signal.
    QCOMPARE(dealing.count(), 1);
}

void TestInboundStatements::configRowsHandedOn()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    const int shablon = insert(
        *m_session,
        QStringLiteral(
            "INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC, PARAM_SHABLON) VALUES (:NAME, :PARAM)"),
        "PK_SHABLON_ACC", {{":NAME", "Scalpers"}, {":PARAM", "regim=1"}});
    // The group row points at the template through PK_SHABLON, which is checked on the emitted row
    // below.
    const int group =
        insert(*m_session,
               QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE, "
                              "PARAM_GROUP_BRIDGE, PK_SHABLON) VALUES (:N, :P, :S)"),
               "PK_GROUP_BRIDGE", {{":N", "Dealing A"}, {":P", "Color=255"}, {":S", shablon}});
    const int mt4 = insert(*m_session,
                           QStringLiteral("INSERT INTO GROUP_MT4 (PK_SOURCE, NAME_GROUP_MT4, "
                                          "PARAM_GROUP_USER) VALUES (1, :N, :P)"),
                           "PK_GROUP_MT4", {{":N", "real-usd"}, {":P", "key_show=on"}});
    QVERIFY(shablon > 0 && group > 0 && mt4 > 0);

    QSignalSpy rows(m_handlers.get(), &InboundHandlers::configRowChanged);
    QSignalSpy groups(m_handlers.get(), &InboundHandlers::groupMT4RowChanged);
    // Five notices give three signals: kind 103 with the GROUP_MT4 key and kind 102 with a key
    // that has no row emit nothing.
    main(message(LinkCode::ConfigRowChanged, 101, key(shablon)));
    main(message(LinkCode::ConfigRowChanged, 102, key(group)));
    main(message(LinkCode::ConfigRowChanged, 104, key(mt4)));
    main(message(LinkCode::ConfigRowChanged, 103, key(mt4)));
    main(message(LinkCode::ConfigRowChanged, 102, key(group + 1000)));
    QCOMPARE(rows.count(), 3);
    // Signal arguments are the kind, the key and the row read back as an InboundRow.
    const auto row = [&](int i) { return rows.at(i).at(2).value<InboundRow>(); };
    QCOMPARE(rows.at(0).at(0).toInt(), 101);
    QCOMPARE(row(0).fieldText("NAME_SHABLON_ACC"), QStringLiteral("Scalpers"));
    QCOMPARE(row(1).fieldText("PARAM_GROUP_BRIDGE"), QStringLiteral("Color=255"));
    QCOMPARE(row(1).fieldInt("PK_SHABLON", -1), shablon);
    QCOMPARE(row(2).fieldText("PARAM_GROUP_USER"), QStringLiteral("key_show=on"));

    // Only the first of these three emits: the second key has no row, and source 99 is not in the
    // list, which holds sources 1 and 2 only.
    main(message(LinkCode::GroupMt4Changed, 1, key(mt4)));
    main(message(LinkCode::GroupMt4Changed, 1, key(mt4 + 1000)));
    main(message(LinkCode::GroupMt4Changed, 99, key(mt4)));
    QCOMPARE(groups.count(), 1);
    QCOMPARE(groups.at(0).at(1).toInt(), mt4);
    QCOMPARE(groups.at(0).at(2).value<InboundRow>().fieldText("NAME_GROUP_MT4"),
             QStringLiteral("real-usd"));
}

void TestInboundStatements::lastPriceAddsAndReloads()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    // Nothing is bound; the generated PK_SYMBOL is the key the notices name.
    const int pk = insert(*m_session,
                          QStringLiteral("INSERT INTO LAST_PRICE (PK_SOURCE, PRODUCT_ID, DIGITS) "
                                         "VALUES (1, 'EURUSD', 5)"),
                          "PK_SYMBOL", {});
    QSignalSpy changed(m_handlers.get(), &InboundHandlers::lastPriceChanged);
    // The first notice adds a symbol to source 1 under that key, with its name and digits taken
    // from the row.
    main(message(LinkCode::LastPriceChanged, 1, key(pk)));
    TSymbolSource *symbol = m_server->GetSymbol(pk);
    QVERIFY(symbol);
    QCOMPARE(symbol->Name_many, QStringLiteral("EURUSD"));
    QCOMPARE(symbol->count_decimal, 5);
    // A field the row does not hold, set so the reload can show it is kept.
    symbol->value_1 = 1.1;

    DbQuery update(*m_session,
                   QStringLiteral("UPDATE LAST_PRICE SET DIGITS = 3 WHERE PK_SYMBOL = :PK"));
    update.bind(":PK", pk);
    QVERIFY(ExecQuery(update));
    // The second notice updates the same object: still one symbol, the same pointer, digits 3 from
    // the update, value_1 still 1.1, and a second lastPriceChanged.
    main(message(LinkCode::LastPriceChanged, 1, key(pk)));
    QCOMPARE(m_server->ListSymbol().size(), size_t(1));
    QCOMPARE(m_server->GetSymbol(pk), symbol);
    QCOMPARE(symbol->count_decimal, 3);
    QCOMPARE(symbol->value_1, 1.1);
    QCOMPARE(changed.count(), 2);

    // Clears earlier lines so only the line for the missing key is counted.
    m_log->takeLines();
    main(message(LinkCode::LastPriceChanged, 1, key(pk + 1000)));
    const QStringList lines = m_log->takeLines();
    QCOMPARE(lines.size(), 1);
    // A key without a row writes exactly one log line, ending with a record count of 0.
    QVERIFY(lines.first().endsWith("24 UniQueryRefresh.RecordCount <> 1 0"));
}

// Figures that are no finite number in the rows the notices read back take their defaults, and
// digits far out of range are held to the range: a stored infinity never reaches the model.
void TestInboundStatements::nonFiniteFiguresOfReadRows()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int pk = insert(*m_session,
                          QStringLiteral("INSERT INTO LAST_PRICE (PK_SOURCE, PRODUCT_ID, DIGITS, "
                                         "VALUE_CONTRACT) VALUES (1, 'EURUSD', 400, :C)"),
                          "PK_SYMBOL", {{":C", inf}});
    QVERIFY(pk > 0);
    main(message(LinkCode::LastPriceChanged, 1, key(pk)));
    TSymbolSource *symbol = m_server->GetSymbol(pk);
    QVERIFY(symbol);
    // 400 digits are held to MaxDigits, the infinite contract size falls back to 100000, and the
    // symbol has no price.
    QCOMPARE(symbol->count_decimal, TInfoParaChar::MaxDigits);
    QCOMPARE(symbol->val_contract, 100000.0);
    QVERIFY(!symbol->HasPrice());

    const int user = insert(
        *m_session,
        QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, BALANCE, "
                       "EQUITY, FREEMRG, MARGIN, PL_CLH_CLOSE) VALUES (7001, 1, 'x', :B, :E, :F, "
                       ":M, :P)"),
        "PK_USER", {{":B", inf}, {":E", -inf}, {":F", nan}, {":M", inf}, {":P", -inf}});
    QVERIFY(user > 0);
    auto account = std::make_unique<TUserBridge>();
    account->PK_USER = user;
    account->Login = 7001;
    // A finite balance set beforehand, so the check shows the non-finite stored value replaces it
    // with 0 rather than leaving it.
    account->balance = 55;
    TUserBridge *listed = m_server->AddUser(std::move(account));
    main(message(LinkCode::ConfigRowChanged, 100, key(user)));
    QCOMPARE(listed->name_user, QStringLiteral("x"));
    // +inf, -inf and NaN alike come out as 0.0.
    for (const double figure : {listed->balance, listed->equity, listed->freemargin,
                                listed->margin, listed->PL_CLH_Close})
        QCOMPARE(figure, 0.0);
}

// Notices of every kind arriving in one read are answered after the read, one statement per
// table, and applied in arrival order with the same results as one by one.
void TestInboundStatements::burstReadInBatches()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    // Keeps the keys in insertion order, -1 included for a failed insert, so the check below can
    // catch any failure.
    const auto insertMany = [&](const QString &statement, const QString &keyColumn, int count,
                                const std::function<QList<std::pair<QString, QVariant>>(int)> &of) {
        QList<int> keys;
        for (int i = 0; i < count; ++i)
            keys.append(insert(*m_session, statement, keyColumn, of(i)));
        return keys;
    };
    const QList<int> templates = insertMany(
        QStringLiteral("INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC, PARAM_SHABLON) VALUES (:N, :P)"),
        "PK_SHABLON_ACC", 3,
        [](int i) { return QList<std::pair<QString, QVariant>>{{":N", QString("T%1").arg(i)},
                                                               {":P", "regim=1"}}; });
    const QList<int> groups = insertMany(
        QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE, PARAM_GROUP_BRIDGE) "
                       "VALUES (:N, :P)"),
        "PK_GROUP_BRIDGE", 3,
        [](int i) { return QList<std::pair<QString, QVariant>>{{":N", QString("G%1").arg(i)},
                                                               {":P", "Color=1"}}; });
    const QList<int> groupsMT4 = insertMany(
        QStringLiteral("INSERT INTO GROUP_MT4 (PK_SOURCE, NAME_GROUP_MT4) VALUES (1, :N)"),
        "PK_GROUP_MT4", 2,
        [](int i) { return QList<std::pair<QString, QVariant>>{{":N", QString("real%1").arg(i)}}; });
    const QList<int> symbols = insertMany(
        QStringLiteral("INSERT INTO LAST_PRICE (PK_SOURCE, PRODUCT_ID, DIGITS) VALUES (1, :N, 5)"),
        "PK_SYMBOL", 3,
        [](int i) { return QList<std::pair<QString, QVariant>>{{":N", QString("SYM%1").arg(i)}}; });
    const QList<int> accounts = insertMany(
        QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER) "
                       "VALUES (:L, 1, :N)"),
        "PK_USER", 3, [](int i) {
            return QList<std::pair<QString, QVariant>>{{":L", 8000 + i},
                                                       {":N", QString("acc%1").arg(i)}};
        });
    for (const QList<int> *keys : {&templates, &groups, &groupsMT4, &symbols, &accounts})
        QVERIFY(!keys->contains(-1));
    // Only the first two accounts are listed; the third, login 8002, arrives in the burst as a new
    // account.
    for (int i = 0; i < 2; ++i) {
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = accounts.at(i);
        user->Login = 8000 + i;
        m_server->AddUser(std::move(user));
    }

    // The burst: a new account without key, every kind of row notice, a key that has no row,
    // and a key named twice.
    QList<QByteArray> burst;
    TUserRecord record;
    record.login = 8002;
    ByteWriter added;
    added.writeInt32(0);
    added.writeInt32(-1);
    record.encode(added);
    burst.append(message(LinkCode::AccountEvent, 1, added.take()));
    for (const int pk : templates)
        burst.append(message(LinkCode::ConfigRowChanged, 101, key(pk)));
    for (const int pk : groups)
        burst.append(message(LinkCode::ConfigRowChanged, 102, key(pk)));
    burst.append(message(LinkCode::ConfigRowChanged, 104, key(groupsMT4.at(0))));
    burst.append(message(LinkCode::GroupMt4Changed, 1, key(groupsMT4.at(1))));
    for (const int pk : accounts.first(2))
        burst.append(message(LinkCode::ConfigRowChanged, 100, key(pk)));
    for (const int pk : symbols)
        burst.append(message(LinkCode::LastPriceChanged, 1, key(pk)));
    // A key past every inserted symbol; followed by the first template named a second time.
    burst.append(message(LinkCode::LastPriceChanged, 1, key(symbols.last() + 1000)));
    burst.append(message(LinkCode::ConfigRowChanged, 101, key(templates.first())));

    QStringList statements;
    // Records the text of each statement the session runs, so the batch can be counted per table.
    m_session->setStatementObserver([&](const QString &text) { statements.append(text); });
    QSignalSpy rows(m_handlers.get(), &InboundHandlers::configRowChanged);
    QSignalSpy groupRows(m_handlers.get(), &InboundHandlers::groupMT4RowChanged);
    QSignalSpy dealing(m_handlers.get(), &InboundHandlers::dealingGroupAccountsChanged);
    QSignalSpy prices(m_handlers.get(), &InboundHandlers::lastPriceChanged);
    m_log->takeLines();
    // No flush between messages: the whole burst stands for one read.
    for (const QByteArray &bytes : burst)
        m_handlers->handleMain(view(bytes));
    // Nothing is read inside the read; the new account is listed at once, its key follows.
    QVERIFY(statements.isEmpty());
    QVERIFY(m_handlers->pendingNotices() > 0);
    QCOMPARE(m_server->GetUserLogin(8002)->PK_USER, -1);
    QCOMPARE(rows.count(), 0);

    // The event loop runs the batch once the read has returned.
    QTRY_COMPARE(m_handlers->pendingNotices(), qsizetype(0));
    QTRY_COMPARE(prices.count(), 3);
    m_session->setStatementObserver({});
    QCOMPARE(statements.size(), 5); // USER_BRIDGE, SHABLON_ACC, GROUP_BRIDGE, GROUP_MT4, LAST_PRICE
    for (const char *table :
         {"USER_BRIDGE", "SHABLON_ACC", "GROUP_BRIDGE", "GROUP_MT4", "LAST_PRICE"}) {
        // The trailing space after the table name keeps the match to the FROM clause; one hit per
        // table means five tables were read with one statement each.
        QCOMPARE(statements.filter(QStringLiteral("FROM %1 ").arg(table)).size(), 1);
    }

    // The third inserted account has login 8002, so the batch gave the new account the key of that
    // row.
    QCOMPARE(m_server->GetUserLogin(8002)->PK_USER, accounts.at(2));
    QCOMPARE(m_server->GetUserLogin(8000)->name_user, QStringLiteral("acc0"));
    QCOMPARE(m_server->GetUserLogin(8001)->name_user, QStringLiteral("acc1"));
    // Two, one for each of the two kind-100 notices on listed accounts.
    QCOMPARE(dealing.count(), 2);
    // Arrival order: templates, groups, the MT4 group, then the template named again.
    QCOMPARE(rows.count(), 3 + 3 + 1 + 1);
    QList<int> order;
    for (const auto &signal : rows)
        order.append(signal.at(1).toInt());
    const QList<int> expected =
        templates + groups + QList<int>{groupsMT4.at(0), templates.first()};
    QCOMPARE(order, expected);
    // Index 3 is the first group, following the three templates.
    QCOMPARE(rows.at(3).at(2).value<InboundRow>().fieldText("NAME_GROUP_BRIDGE"),
             QStringLiteral("G0"));
    QCOMPARE(groupRows.count(), 1);
    QCOMPARE(groupRows.at(0).at(2).value<InboundRow>().fieldText("NAME_GROUP_MT4"),
             QStringLiteral("real1"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_server->GetSymbol(symbols.at(i))->Name_many, QStringLiteral("SYM%1").arg(i));
    const QStringList lines = m_log->takeLines();
    // The missing symbol key is logged once, as in lastPriceAddsAndReloads.
    QCOMPARE(lines.filter("24 UniQueryRefresh.RecordCount <> 1 0").size(), 1);
}

// More keys than one statement binds are read in chunks; none is lost.
void TestInboundStatements::largeBurstReadInChunks()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    QVERIFY(open(kind));
    const int first = insert(
        *m_session,
        QStringLiteral("INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC, PARAM_SHABLON) VALUES (:N, '')"),
        "PK_SHABLON_ACC", {{":N", "first"}});
    QVERIFY(first > 0);
    // If chunk were 500, the 1001 keys below would be read as 500 + 500 + 1, three statements.
    const int chunk = InboundHandlers::MaxKeysPerStatement;
    // 2 * chunk + 1 keys, one with a row: three statements.
    for (int i = 1; i <= 2 * chunk; ++i)
        m_handlers->handleMain(view(message(LinkCode::ConfigRowChanged, 101, key(first + i))));
    // The one key with a row is queued last, so it falls in the final chunk.
    m_handlers->handleMain(view(message(LinkCode::ConfigRowChanged, 101, key(first))));
    int statements = 0;
    // The observer is set after queuing, so only the statements of the flush are counted.
    m_session->setStatementObserver([&](const QString &) { ++statements; });
    QSignalSpy rows(m_handlers.get(), &InboundHandlers::configRowChanged);
    m_handlers->flushNotices();
    m_session->setStatementObserver({});
    QCOMPARE(statements, 3);
    QCOMPARE(rows.count(), 1);
    // Only the key queued last has a row, so one signal with that key shows the final chunk was
    // read.
    QCOMPARE(rows.at(0).at(1).toInt(), first);
}

// Runs the tests under a QCoreApplication, so an event loop exists for the QTRY checks and queued
// work.
QTEST_GUILESS_MAIN(TestInboundStatements)
#include "tst_inboundstatements.moc"
