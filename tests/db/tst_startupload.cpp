// The start-up load against a seeded database: what the model holds equals what the database
// holds, rows of unloaded sources and accounts are skipped, stored profits stand, pairs become
// partner links, control links are made, and a new login reloads everything.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "session/startuploader.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/wirerecords.h"
#include "model/inboundindex.h"
#include "model/records.h"
#include "model/symbol.h"
#include "model/compare.h"
#include "session/consolesession.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/rules.h"
#include "model/shablon.h"
#include "model/user.h"

#include "support/dbtest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>
#include <tuple>

namespace {

// The seeded managers are created with this password, and every login in this file uses it.
const QString Password = QStringLiteral("demo-dealer");

// Returns the "VALUE" column of the first row as text, so each caller's query aliases its result
// AS VALUE. On a failed query or no row the result is an invalid QVariant, and toInt() on it gives
// 0.
QVariant scalar(DbSession &db, const QString &sql,
                const QList<std::pair<QString, QVariant>> &binds = {})
{
    DbQuery query(db, sql);
    for (const auto &[name, value] : binds)
        query.bind(name, value);
    if (!OpenQuery(query) || !query.next())
        return {};
    return query.fieldText(QStringLiteral("VALUE"));
}

// Binds each name/value pair, then runs the statement. Callers in prepare ignore the result,
// except for the last write.
bool exec(DbSession &db, const QString &sql, const QList<std::pair<QString, QVariant>> &binds = {})
{
    DbQuery query(db, sql);
    for (const auto &[name, value] : binds)
        query.bind(name, value);
    return ExecQuery(query);
}

// (source, account, ticket) → stored profit, of the rows the loader must take.
using OrderKey = std::tuple<int, int, int>;
// Keeps only the rows the loader must take: an unblocked source, an account not marked deleted
// (ACTIVE_TERMINAL >= 0), and an account on the order's own source. The caller's condition is
// appended after a trailing AND, so it must be a complete condition. A failed query yields an
// empty map, which the size checks in the tests reject.
std::map<OrderKey, double> ordersInDatabase(DbSession &db, const QString &where)
{
    std::map<OrderKey, double> rows;
    DbQuery query(db, QStringLiteral("SELECT O.PK_SOURCE, O.PK_USER_BRIDGE, O.IDENT_ORDER, "
                                     "O.PROFIT FROM ORDERS_MT4 O "
                                     "JOIN BRIDGE_SOURCE S ON S.PK_SOURCE = O.PK_SOURCE "
                                     "JOIN USER_BRIDGE U ON U.PK_USER = O.PK_USER_BRIDGE "
                                     "WHERE S.BLOCK_SOURCE = 0 AND U.ACTIVE_TERMINAL >= 0 "
                                     "AND U.PK_SOURCE = O.PK_SOURCE AND ") +
                          where);
    if (!OpenQuery(query))
        return rows;
    while (query.next()) {
        rows[{query.fieldInt(QStringLiteral("PK_SOURCE"), 0),
              query.fieldInt(QStringLiteral("PK_USER_BRIDGE"), 0),
              query.fieldInt(QStringLiteral("IDENT_ORDER"), 0)}] =
            query.fieldFloat(QStringLiteral("PROFIT"), 0);
    }
    return rows;
}

// Builds the same key as ordersInDatabase from every source and account, using either the open
// list or the history list. The two maps then compare directly, profits included.
std::map<OrderKey, double> ordersInModel(const ConsoleSession &session, bool open)
{
    std::map<OrderKey, double> rows;
    for (const auto &source : session.ListSource()) {
        for (const auto &user : source->ListUser()) {
            for (const auto &order : open ? user->ListOrderUser() : user->ListOrderHyst())
                rows[{source->PK_SOURCE, user->PK_USER, order->IdentOrder}] = order->profit;
        }
    }
    return rows;
}

} // namespace

class TestStartupLoad final : public QObject
{
    Q_OBJECT

private:
    // prepare and the sessions read their settings from this folder, which initTestCase installs.
    QTemporaryDir m_settings;

    // The -1 defaults mean "not found yet". prepare fills them from the database it seeds.
    struct Fixture
    {
        DbTest::TestDatabase database;
        std::unique_ptr<DbSession> db;
        int blockedSource = -1;
        int controlSource = -1;
        int deletedAccount = -1;
        int controlledAccount = -1;
    };

    // The demo data set, plus a blocked source holding one moved order, an account marked
    // deleted, a duplicate price row in other letter case and a control source with one
    // controlled account.
    static bool prepare(const QString &kind, Fixture &f)
    {
        QString error;
        // Every step in prepare logs its error and returns false, so the caller's
        // QVERIFY(prepare(...)) fails at the first broken step.
        if (!f.database.create(kind, &error)) {
            qWarning() << error;
            return false;
        }
        f.db = f.database.openSession();
        if (!f.db || !InstallSchema(*f.db, &error)) {
            qWarning() << error;
            return false;
        }
        SeedOptions options;
        options.managerName = QStringLiteral("admin");
        options.managerPassword = Password;
        if (!SeedDemo(*f.db, options, &error)) {
            qWarning() << error;
            return false;
        }
        DbSession &db = *f.db;
        // The new source is blocked right away, so the loader must skip it and everything moved
        // onto it.
        f.blockedSource =
            SeedSource(db, QStringLiteral("Closed venue"), {QStringLiteral("SOURCE=LMAX")});
        exec(db, QStringLiteral("UPDATE BRIDGE_SOURCE SET BLOCK_SOURCE = 1 WHERE PK_SOURCE = :PK"),
             {{":PK", f.blockedSource}});
        // The open order with the largest key moves to the blocked source. It must then be missing
        // from the loaded open orders, and ordersInDatabase drops it through its BLOCK_SOURCE
        // test.
        exec(db,
             QStringLiteral("UPDATE ORDERS_MT4 SET PK_SOURCE = :PK WHERE PK_ORDERS_MT4 = "
                            "(SELECT MAX(PK_ORDERS_MT4) FROM ORDERS_MT4 WHERE ORDER_STATUS = 0)"),
             {{":PK", f.blockedSource}});
        // The client account with the most open orders is marked deleted.
        f.deletedAccount =
            scalar(db, QStringLiteral("SELECT O.PK_USER_BRIDGE AS VALUE FROM ORDERS_MT4 O JOIN "
                                      "BRIDGE_SOURCE S ON S.PK_SOURCE = O.PK_SOURCE WHERE "
                                      "O.ORDER_STATUS = 0 AND S.PARAM_PRICE LIKE '%MT4_SERVER%' "
                                      "GROUP BY O.PK_USER_BRIDGE "
                                      "ORDER BY COUNT(*) DESC, O.PK_USER_BRIDGE LIMIT 1"))
                .toInt();
        // ACTIVE_TERMINAL = -1 is what the loader and ordersInDatabase treat as deleted. The query
        // above breaks a tie in open-order count by the lowest account key, so the same account is
        // picked each time.
        exec(db, QStringLiteral("UPDATE USER_BRIDGE SET ACTIVE_TERMINAL = -1 WHERE PK_USER = :PK"),
             {{":PK", f.deletedAccount}});
        // Copies the lowest-key price row with its product id in lower case. The symbol check
        // later counts distinct UPPER(PRODUCT_ID), so this copy must not add a symbol.
        exec(db, QStringLiteral("INSERT INTO LAST_PRICE (PK_SOURCE, PRODUCT_ID, DIGITS, "
                                "VALUE_CONTRACT, TYPE_TRADE) SELECT PK_SOURCE, LOWER(PRODUCT_ID), "
                                "2, 1, 0 FROM LAST_PRICE WHERE PK_SYMBOL = (SELECT MIN(PK_SYMBOL) "
                                "FROM LAST_PRICE)"));
        // The MT4 server and the QOR_FIX source name "Internal control" for margin control.
        f.controlSource = SeedSource(db, QStringLiteral("Internal control"),
                                     {QStringLiteral("SOURCE=MT4_TERMINAL")});
        // The controller account's login 7001 is the value named by Control_login below.
        exec(db,
             QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER) "
                            "VALUES (7001, :PK, 'controller')"),
             {{":PK", f.controlSource}});
        // The lowest-key account on an MT4_SERVER source other than the deleted one. The control
        // link is checked from this account's side.
        f.controlledAccount =
            scalar(db,
                   QStringLiteral("SELECT MIN(U.PK_USER) AS VALUE FROM USER_BRIDGE U JOIN "
                                  "BRIDGE_SOURCE S ON S.PK_SOURCE = U.PK_SOURCE WHERE "
                                  "S.PARAM_PRICE LIKE '%MT4_SERVER%' AND U.PK_USER <> :D"),
                   {{":D", f.deletedAccount}})
                .toInt();
        // prepare's result is this last write. The earlier exec results are not checked.
        return exec(db,
                    QStringLiteral("UPDATE USER_BRIDGE SET PARAM_USER = :P WHERE PK_USER = :PK"),
                    {{":P", ParamListToText({QStringLiteral("Control_login=7001")})},
                     {":PK", f.controlledAccount}});
    }

    // The secret store is in memory and the database settings come from the fixture. A QVERIFY or
    // QCOMPARE failing here returns only from this helper, not from the test that called it.
    static void startSession(ConsoleSession &session, const Fixture &f, const QString &manager)
    {
        session.setSecretStore(std::make_unique<MemorySecretStore>());
        session.database()->setConfig(f.database.config());
        QString error;
        QVERIFY2(session.openDatabase(&error), qPrintable(error));
        QCOMPARE(session.login(manager, Password, LoginPlace::StartUp).status,
                 LoginStatus::LoggedIn);
    }

private slots:
    // Points the settings folder at the temporary directory before any session is created.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        SetSettingsFolderForTests(m_settings.path());
    }

    void loadEqualsDatabase_data()
    {
        DbTest::AddKinds();
    }

    void loadEqualsDatabase()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f;
        QVERIFY(prepare(kind, f));
        DbSession &db = *f.db;

        ConsoleSession session;
        startSession(session, f, QStringLiteral("admin"));
        QStringList captions;
        QSignalSpy loaded(&session, &ConsoleSession::modelLoaded);
        // The callback collects every progress caption. The loop below needs each listed caption
        // exactly as written, including the doubled and trailing spaces.
        QVERIFY(session.loadModel([&captions](const QString &c) { captions.append(c); }));
        QCOMPARE(loaded.count(), 1);
        for (const char *caption :
             {"Loading shablon", "Loading  group", "Loading  source", "Loading user",
              "Loading price", "Loading orders", "Loading history orders ", "Search scalper"})
            QVERIFY2(captions.contains(QLatin1String(caption)), caption);

        // Sources in key order, the aggregator right after the client source that asks for it.
        QStringList expected;
        // Expected names come in key order, without blocked sources. "Aggregator" is inserted
        // right after each source whose PARAM_PRICE has Aggregator=on.
        DbQuery sources(db, QStringLiteral("SELECT NAME_SOURCE, PARAM_PRICE FROM BRIDGE_SOURCE "
                                           "WHERE BLOCK_SOURCE = 0 ORDER BY PK_SOURCE"));
        QVERIFY(OpenQuery(sources));
        while (sources.next()) {
            expected << sources.fieldText(QStringLiteral("NAME_SOURCE"));
            const QStringList params =
                ParamTextToList(sources.fieldText(QStringLiteral("PARAM_PRICE")));
            if (GetParamValue(params, QStringLiteral("Aggregator")) == QLatin1String("on"))
                expected << QStringLiteral("Aggregator");
        }
        QStringList names;
        TSource *aggregator = nullptr;
        for (const auto &source : session.ListSource()) {
            names << source->NameSource;
            if (source->IsAggregator())
                aggregator = source.get();
        }
        QCOMPARE(names, expected);
        QVERIFY(!names.contains(QStringLiteral("Closed venue")));
        QVERIFY(aggregator);
        QVERIFY(!aggregator->ListAgregator.isEmpty());
        // The aggregator's list must hold exactly the clearing sources, no more and no fewer.
        for (const auto &source : session.ListSource())
            QCOMPARE(aggregator->ListAgregator.contains(source.get()), source->GetClearing());

        // Accounts of each source; the deleted one is not there, a source without any has one
        // empty account.
        for (const auto &source : session.ListSource()) {
            std::set<int> inDb;
            DbQuery users(db, QStringLiteral("SELECT PK_USER FROM USER_BRIDGE WHERE "
                                             "ACTIVE_TERMINAL >= 0 AND PK_SOURCE = :PK"));
            users.bind(QStringLiteral(":PK"), source->PK_SOURCE);
            QVERIFY(OpenQuery(users));
            while (users.next())
                inDb.insert(users.fieldInt(QStringLiteral("PK_USER"), 0));
            std::set<int> inModel;
            for (const auto &user : source->ListUser())
                inModel.insert(user->PK_USER);
            // A non-aggregator source with no live account in the database must still carry
            // exactly one account, which is the empty one.
            if (inDb.empty() && !source->IsAggregator()) {
                QCOMPARE(source->ListUser().size(), std::size_t(1));
                continue;
            }
            // Aggregator accounts are not compared with the database, but the deleted account is
            // checked on every source.
            if (!source->IsAggregator())
                QCOMPARE(inModel, inDb);
            QVERIFY(!source->GetUserPK(f.deletedAccount));
        }

        // Open orders with the profit the bridge stored (no price is known yet), and history.
        const auto open = ordersInDatabase(
            db, QStringLiteral("O.ORDER_STATUS = 0 AND O.PRICE_OPEN > 0 AND O.VALUE_ORDER > 0"));
        // Open orders need a positive opening price and a positive VALUE_ORDER. The model's profit
        // must equal the stored PROFIT, because no price has arrived yet.
        QVERIFY(open.size() > 10);
        QCOMPARE(ordersInModel(session, true), open);
        const qint64 today = TodayUnix();
        // The window is today ± 3 days in Unix seconds (86400 per day). This matches
        // Count_day_Hist() reading 3.
        const auto closed = ordersInDatabase(
            db, QStringLiteral("O.ORDER_STATUS = 1 AND O.PRICE_OPEN > 0 AND O.TIME_CLOSE > %1 "
                               "AND O.TIME_CLOSE < %2")
                    .arg(today - 3 * 86400)
                    .arg(today + 3 * 86400));
        QVERIFY(closed.size() > 10);
        QCOMPARE(ordersInModel(session, false), closed);
        QCOMPARE(session.Count_day_Hist(), 3);

        // Every pair whose two orders are open is a partner link.
        int pairs = 0;
        DbQuery compare(db, QStringLiteral("SELECT PK_SOURCE, ORDER_SOURCE, PK_RECIPIENT, "
                                           "ORDER_RECIPIENT FROM COMPARE_ORDER"));
        QVERIFY(OpenQuery(compare));
        while (compare.next()) {
            TSource *src = session.GetSourcePK(compare.fieldInt(QStringLiteral("PK_SOURCE"), 0));
            TSource *dst = session.GetSourcePK(compare.fieldInt(QStringLiteral("PK_RECIPIENT"), 0));
            // Rows whose source is not loaded, or whose two orders are not both found, are
            // skipped. Only the pairs left are counted.
            if (!src || !dst)
                continue;
            TOrderMainNew *client =
                src->GetOrderFromIdentBridge(compare.fieldInt(QStringLiteral("ORDER_SOURCE"), 0));
            TOrderMainNew *cover = dst->GetOrderFromIdentBridge(
                compare.fieldInt(QStringLiteral("ORDER_RECIPIENT"), 0));
            if (!client || !cover)
                continue;
            QCOMPARE(client->Order_CL, cover);
            ++pairs;
        }
        QVERIFY(pairs > 0);

        // Symbols: one per name and source, the lower-case copy ignored.
        for (const auto &source : session.ListSource()) {
            const int distinct =
                scalar(db,
                       QStringLiteral("SELECT COUNT(DISTINCT UPPER(PRODUCT_ID)) AS VALUE FROM "
                                      "LAST_PRICE WHERE TYPE_TRADE >= 0 AND PK_SOURCE = :PK"),
                       {{":PK", source->PK_SOURCE}})
                    .toInt();
            // The lower-case copy shares its UPPER form with the original, so distinct counts it
            // once. An aggregator holds no symbols.
            QCOMPARE(int(source->ListSymbol().size()), source->IsAggregator() ? 0 : distinct);
        }

        // MT4 groups, copier rules, templates and dealing groups.
        TSource *server = nullptr;
        // The loop keeps the last source with GetServerMT4() set, and the checks below run against
        // that one.
        for (const auto &source : session.ListSource()) {
            if (source->GetServerMT4())
                server = source.get();
        }
        QVERIFY(server);
        QCOMPARE(server->ListGroupMT4().size(),
                 scalar(db,
                        QStringLiteral("SELECT COUNT(*) AS VALUE FROM GROUP_MT4 WHERE "
                                       "PK_SOURCE = :PK"),
                        {{":PK", server->PK_SOURCE}})
                     .toInt());
        int grouped = 0;
        for (const auto &user : server->ListUser())
            grouped += user->PK_GROUP_MT4 > 0 && !user->group_mt4.isEmpty() ? 1 : 0;
        QVERIFY(grouped > 0);
        // Only rows whose flag column is 0 are expected in the model: ENABLED for rules, ENABLE
        // for templates and ENABLE_GROUP for dealing groups.
        QCOMPARE(int(server->ListRules().size()),
                 scalar(db,
                        QStringLiteral("SELECT COUNT(*) AS VALUE FROM SOCIAL_RULES WHERE "
                                       "ENABLED = 0 AND PK_SOURCE = :PK"),
                        {{":PK", server->PK_SOURCE}})
                     .toInt());
        QCOMPARE(int(session.ListShablonBridge().size()),
                 scalar(db, QStringLiteral("SELECT COUNT(*) AS VALUE FROM SHABLON_ACC WHERE "
                                           "ENABLE = 0"))
                     .toInt());
        QCOMPARE(int(session.ListGroupBridge().size()),
                 scalar(db, QStringLiteral("SELECT COUNT(*) AS VALUE FROM GROUP_BRIDGE WHERE "
                                           "ENABLE_GROUP = 0"))
                     .toInt());
        for (const auto &user : server->ListUser()) {
            if (user->PK_GROUP_BRIDGE_Dealing > 0)
                QCOMPARE(session.GetNameGroup_dealing(*user),
                         session.GetGroup_dealing(*user)->name_group);
        }

        // Scalper counts of the last ten days and the equity flag of each MT4 account.
        std::map<int, int> trades;
        // Counts closed trades of type 0 or 1, with a positive opening price, closed within the
        // last ten days, per account of the chosen server.
        DbQuery counts(db, QStringLiteral("SELECT PK_USER_BRIDGE, COUNT(*) AS N FROM ORDERS_MT4 "
                                          "WHERE PK_SOURCE = :PK AND ORDER_STATUS = 1 AND "
                                          "TYPE_ORDER IN (0, 1) AND PRICE_OPEN > 0 AND "
                                          "TIME_CLOSE > :SINCE GROUP BY PK_USER_BRIDGE"));
        counts.bind(QStringLiteral(":PK"), server->PK_SOURCE);
        counts.bind(QStringLiteral(":SINCE"), today - 10 * 86400);
        QVERIFY(OpenQuery(counts));
        while (counts.next())
            trades[counts.fieldInt(QStringLiteral("PK_USER_BRIDGE"), 0)] =
                counts.fieldInt(QStringLiteral("N"), 0);
        QVERIFY(!trades.empty());
        for (const auto &user : server->ListUser()) {
            // An account with no row in the counts reads 0 through std::map::operator[].
            QCOMPARE(user->Count_hyst_order, trades[user->PK_USER]);
            // Balance 1000 with equity 300 gives 30 and sets the flag. Equity 299 gives 29.9 and
            // leaves it clear, as does any balance of 0 or below.
            QCOMPARE(user->Key_equity,
                     user->balance > 0 && user->equity * 100.0 / user->balance >= 30);
        }

        // Margin control: the controlled account and its controller point at each other.
        TUserBridge *controlled = server->GetUserPK(f.controlledAccount);
        // The link must go both ways: controlled to controller (login 7001) and back to the same
        // object.
        QVERIFY(controlled);
        QVERIFY(controlled->UserBridgeQOR());
        QCOMPARE(controlled->UserBridgeQOR()->Login, 7001);
        QCOMPARE(controlled->UserBridgeQOR()->UserBridgeQOR(), controlled);
    }

    // Uses the same per-kind rows as loadEqualsDatabase.
    void restoredHistoryIsIndexed_data() { loadEqualsDatabase_data(); }

    // Closed orders read later than the load are held like loaded ones: the inbound lookups find
    // them by ticket and symbol, their account holds the symbol, and a pair that arrives later
    // links them.
    void restoredHistoryIsIndexed()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f;
        QVERIFY(prepare(kind, f));
        ConsoleSession session;
        startSession(session, f, QStringLiteral("admin"));
        QVERIFY(session.loadModel());

        TSource *server = nullptr;
        TUserBridge *client = nullptr;
        TOrderMainNew *cover = nullptr;
        for (const auto &source : session.ListSource()) {
            for (const auto &user : source->ListUser()) {
                // Picks the first account on an MT4 server that has history, and the first open
                // order on a clearing source as the counterpart of the pair.
                if (!server && source->GetServerMT4() && !user->ListOrderHyst().empty())
                    server = source.get(), client = user.get();
                if (!cover && source->GetClearing() && !user->ListOrderUser().empty())
                    cover = user->ListOrderUser().front().get();
            }
        }
        QVERIFY(server && client && cover);
        TSymbolSource *symbol = client->ListOrderHyst().front()->SymbolSource;
        QVERIFY(symbol);

        // A closed trade of a week ago, out of the three days the load reads.
        const int ticket = 990001;
        // Opened seven days ago and closed an hour later, so the three-day load never reads it but
        // a ten-day restore does.
        StoredOrderRow row;
        row.ticket = ticket;
        row.pkSource = server->PK_SOURCE;
        row.pkUser = client->PK_USER;
        row.pkSymbol = symbol->PK_SymbolSource;
        row.status = 1;
        row.lots = 100;
        row.priceOpen = 1.1;
        row.priceClose = 1.2;
        row.timeOpen = TodayUnix() - 7 * 86400;
        row.timeClose = row.timeOpen + 3600;
        QVERIFY(InsertOrderRow(*f.db, row) > 0);

        InboundIndex &index = session.inbound().index();
        // Before the restore, the inbound index knows nothing of the ticket, and it must already
        // be valid.
        QVERIFY(index.ordersOfTicket(TicketKey(server->PK_SOURCE, ticket)).isEmpty());
        QVERIFY(index.isValid());
        // 10 days back reaches the 7-day-old row, which must come back with the symbol it was
        // stored with.
        QVERIFY(session.RestoreHistList(10));
        TOrderMainNew *restored = server->GetOrderFromIdentBridgeHist(ticket);
        QVERIFY(restored);
        QCOMPARE(restored->SymbolSource, symbol);

        // The index stays valid after the restore and now maps the ticket to exactly the restored
        // order. The account is listed as a closed holder of the symbol, both in the index and on
        // the symbol.
        QVERIFY(index.isValid());
        QCOMPARE(index.ordersOfTicket(TicketKey(server->PK_SOURCE, ticket)),
                 QList<TOrderMainNew *>{restored});
        QVERIFY(index.closedHoldersOfSymbol(server, symbol->Name_many).contains(client));
        QVERIFY(symbol->Holders().contains(client));

        // The pair message is decoded for its header only. handleMain receives the header fields
        // together with the whole message, and must then link the two orders both ways.
        const QByteArray pair =
            buildClearingCopy(server->PK_SOURCE, cover->ParentOrder->PK_SOURCE, ticket,
                              cover->IdentOrder);
        ByteReader reader(pair);
        const TcommandSend head = TcommandSend::decode(reader);
        session.inbound().handleMain(
            LinkMessage{head.kod_command, head.length_command, head.PK_Source, pair});
        QCOMPARE(restored->Order_CL, cover);
        QCOMPARE(cover->Order_CL, restored);
        session.shutdown();
    }

    // A login with other credentials frees the model and loads it again under the new rights.
    void reloadAfterNewLogin()
    {
        // Runs only against PostgreSQL.
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        Fixture f;
        QVERIFY(prepare(QStringLiteral("postgresql"), f));
        ConsoleSession session;
        startSession(session, f, QStringLiteral("admin"));
        QVERIFY(session.loadModel());
        // The source count and open orders under admin are kept, so the reload under the dealer
        // can be compared against them.
        const std::size_t sources = session.ListSource().size();
        const auto open = ordersInModel(session, true);

        QSignalSpy unloaded(&session, &ConsoleSession::modelUnloaded);
        QSignalSpy loaded(&session, &ConsoleSession::modelLoaded);
        // The login itself must not reload anything. reload() then emits modelUnloaded and
        // modelLoaded exactly once each.
        QCOMPARE(session.login(QStringLiteral("dealer"), Password, LoginPlace::SettingsPage).status,
                 LoginStatus::LoggedIn);
        session.reload();
        QCOMPARE(unloaded.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(session.manager().Manager_name, QStringLiteral("dealer"));
        QCOMPARE(session.ListSource().size(), sources);
        QCOMPARE(ordersInModel(session, true), open);
        // The dealer sees only the accounts of the MT4 groups named in its rights.
        ViewingManager dealer;
        dealer.name = QStringLiteral("dealer");
        int visible = 0;
        int total = 0;
        for (const auto &source : session.ListSource()) {
            if (!source->GetServerMT4())
                continue;
            for (const auto &user : source->ListUser()) {
                ++total;
                visible += user->GetUserInManager(dealer) ? 1 : 0;
            }
        }
        QVERIFY(visible > 0);
        QVERIFY(visible < total);
        // After shutdown, the sources and dealing groups are empty.
        session.shutdown();
        QVERIFY(session.ListSource().empty());
        QVERIFY(session.ListGroupBridge().empty());
    }

    // Without a login nothing is loaded.
    void noLoadWithoutLogin()
    {
        // A session with no login must refuse to load and report itself as not loaded.
        ConsoleSession session;
        QVERIFY(!session.loadModel());
        QVERIFY(!session.isLoaded());
    }
};

QTEST_GUILESS_MAIN(TestStartupLoad)
#include "tst_startupload.moc"
