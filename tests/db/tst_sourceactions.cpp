// The source and symbol actions against PostgreSQL (the scripts/test server) and SQLite: the
// history clearing deletes only closed orders of its source, the feed-delay save writes only the
// keys that changed, and neither writes without its right.
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/sourceactions.h"
#include "support/dbtest.h"
#include "support/fullrights.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A manager holding every right but the one named ("EditSource", "EditLastPrice").
LoggedInRights rightsWithout(const QString &right)
{
    // Each key that ManagerRightKeys returns is appended as "key=on", except the named one, which
    // becomes "key=off". For "EditSource" the list holds "EditSource=off" and every other key
    // "=on". A name that matches no key leaves every right on.
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 1;
    manager.Manager_name = QStringLiteral("admin");
    for (const QString &key : ManagerRightKeys())
        manager.ListParamManager.append(
            key + (key == right ? QStringLiteral("=off") : QStringLiteral("=on")));
    return LoggedInRights(manager);
}

// Returns the tickets of one source in ascending order. If the query fails to open, the result is
// {-1}, so any comparison with an expected ticket list fails instead of looking like an empty
// source.
QList<int> tickets(DbSession &db, int pkSource)
{
    DbQuery query(db, QStringLiteral("SELECT IDENT_ORDER FROM ORDERS_MT4 WHERE PK_SOURCE = :PK "
                                     "ORDER BY IDENT_ORDER"));
    query.bind(QStringLiteral(":PK"), pkSource);
    QList<int> out;
    if (!OpenQuery(query))
        return {-1};
    while (query.next())
        out << query.fieldInt(QStringLiteral("IDENT_ORDER"), -1);
    return out;
}

// "<no row>" stands for a failed query or a missing row. A comparison with any stored text then
// fails visibly.
QString storedParamControl(DbSession &db, int pkSymbol)
{
    DbQuery query(db, QStringLiteral("SELECT PARAM_CONTROL FROM LAST_PRICE WHERE PK_SYMBOL = :PK"));
    query.bind(QStringLiteral(":PK"), pkSymbol);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(QStringLiteral("PARAM_CONTROL"));
}

// Writes PARAM_CONTROL directly, without SourceActions and without any rights check. It seeds the
// stored text, and later plays a change made by another writer.
bool setParamControl(DbSession &db, int pkSymbol, const QString &text)
{
    DbQuery query(db,
                  QStringLiteral("UPDATE LAST_PRICE SET PARAM_CONTROL = :T WHERE PK_SYMBOL = :PK"));
    query.bind(QStringLiteral(":T"), text);
    query.bind(QStringLiteral(":PK"), pkSymbol);
    return ExecQuery(query);
}

} // namespace

// Each data-driven test seeds a fresh database of the kind named by its data row. cleanup drops
// both the session and the database after every row.
class TestSourceActions final : public QObject
{
    Q_OBJECT

private:
    // The manager log is pointed into this temporary folder by initTestCase, so log writes from
    // the actions stay inside the test.
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;

    // Reads the "kind" column, so it can only be called from a test whose _data function adds that
    // column. Returns false if seeding already failed the test, or if the new session is not
    // connected.
    bool open()
    {
        QFETCH(QString, kind);
        m_db = DbTest::Seeded(kind);
        // DbTest::Seeded reports a failure through the running test, so this check stops before
        // m_db is used.
        if (QTest::currentTestFailed())
            return false;
        m_session = m_db->openSession();
        return m_session->isConnected();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    // The session is reset before the database it was opened on.
    void cleanup()
    {
        m_session.reset();
        m_db.reset();
    }

    void historyClearingKeepsOpenOrders_data() { DbTest::AddKinds(); }
    void historyClearingKeepsOpenOrders()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        DbSession &db = *m_session;
        // Both sources share the same parameters, so only their keys tell apart the rows that
        // belong to each.
        const int pkClearing = SeedSource(db, "Clearing venue", {"SOURCE=QOR_FIX"});
        const int pkOther = SeedSource(db, "Other venue", {"SOURCE=QOR_FIX"});
        QVERIFY(pkClearing > 0 && pkOther > 0);
        // Closed 11 and 12, open 13 on the clearing source; a closed 21 on another source.
        const QList<std::pair<int, int>> rows{{11, 1}, {12, 1}, {13, 0}};
        for (const auto &[ticket, status] : rows) {
            StoredOrderRow row;
            row.ticket = ticket;
            row.pkSource = pkClearing;
            row.status = status;
            row.lots = 100;
            row.priceOpen = 1.1;
            QVERIFY(InsertOrderRow(db, row) > 0);
        }
        StoredOrderRow other;
        other.ticket = 21;
        other.pkSource = pkOther;
        other.status = 1;
        other.priceOpen = 1.1;
        QVERIFY(InsertOrderRow(db, other) > 0);

        const TSource source(pkClearing, "Clearing venue", {"SOURCE=QOR_FIX"});
        // Only 11 and 12 count: 13 is open, and the closed 21 belongs to the other source.
        QCOMPARE(SourceActions::CountHistoryOrders(db, source), 2);

        // Without "EditSource" nothing is deleted.
        const LoggedInRights refused = rightsWithout("EditSource");
        int deleted = -1;
        // deleted starts at -1, so reading 0 afterwards shows that the refused call set it. The
        // ticket list shows that no row went.
        QCOMPARE(SourceActions::ClearHistoryOrders(refused, &db, source, &deleted),
                 ActionResult::Refused);
        QCOMPARE(deleted, 0);
        QCOMPARE(tickets(db, pkClearing), (QList<int>{11, 12, 13}));
        // With no session and full rights, the answer is NotSaved.
        QCOMPARE(
            SourceActions::ClearHistoryOrders(TestSupport::FullRights(), nullptr, source, &deleted),
            ActionResult::NotSaved);

        QCOMPARE(
            SourceActions::ClearHistoryOrders(TestSupport::FullRights(), &db, source, &deleted),
            ActionResult::Saved);
        // Two rows go (11 and 12). Open 13 stays, and 21 on the other source is untouched.
        QCOMPARE(deleted, 2);
        QCOMPARE(tickets(db, pkClearing), (QList<int>{13}));
        QCOMPARE(tickets(db, pkOther), (QList<int>{21}));
        QCOMPARE(SourceActions::CountHistoryOrders(db, source), 0);
    }

    void feedAlarmWritesOnlyEditedKeys_data() { DbTest::AddKinds(); }
    void feedAlarmWritesOnlyEditedKeys()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        DbSession &db = *m_session;
        const int pkSource = SeedSource(db, "Venue", {"SOURCE=LMAX"});
        const int pkSymbol = SeedSymbol(db, pkSource, "EURUSD", 5, 100000, "Majors");
        QVERIFY(pkSymbol > 0);
        // The bridge's keys, a SecAlert above its range and no other alarm key.
        const QString stored = "MinLot=0.01\r\nSecAlert=5000\r\nSLTP_Level=3\r\n";
        QVERIFY(setParamControl(db, pkSymbol, stored));
        TSymbolSource symbol;
        symbol.PK_SymbolSource = pkSymbol;
        symbol.PK_SOURCE = pkSource;
        symbol.Name_many = "EURUSD";
        symbol.List_param_control = ParamTextToList(stored);

        // The dialog opens with the clamped value; saving it unchanged writes it back as 999
        // and adds no key that keeps its default.
        SymbolAlarm alarm = symbol.GetAlarm();
        QCOMPARE(alarm.SecAlert, 999);
        // Only SecAlert differs from what is stored (999 against 5000). Alarm keys absent from the
        // stored list and still at their defaults are not added.
        QCOMPARE(SourceActions::FeedAlarmKeysToWrite(symbol.List_param_control, alarm),
                 QStringList{"SecAlert"});
        QCOMPARE(SourceActions::SaveFeedAlarm(TestSupport::FullRights(), &db, symbol, alarm),
                 ActionResult::Saved);
        // The key is rewritten in place, so MinLot and SLTP_Level keep their order around it.
        QCOMPARE(storedParamControl(db, pkSymbol),
                 QString("MinLot=0.01\r\nSecAlert=999\r\nSLTP_Level=3\r\n"));

        // Editing the colour and the bid correction adds those two keys only.
        alarm.ColorAlert = 0xff0000; // blue, the Windows way
        alarm.CorrectBID = -20;
        QCOMPARE(SourceActions::SaveFeedAlarm(TestSupport::FullRights(), &db, symbol, alarm),
                 ActionResult::Saved);
        QCOMPARE(storedParamControl(db, pkSymbol),
                 QString("MinLot=0.01\r\nSecAlert=999\r\nSLTP_Level=3\r\nColorAlert=16711680\r\n"
                         "CorrectBID=-20\r\n"));
        // A successful save also replaces the symbol's in-memory list with what was written.
        QCOMPARE(symbol.List_param_control, ParamTextToList(storedParamControl(db, pkSymbol)));

        // Nothing changed: nothing written, and the answer is still a save.
        QVERIFY(setParamControl(db, pkSymbol, "changed elsewhere"));
        QCOMPARE(SourceActions::SaveFeedAlarm(TestSupport::FullRights(), &db, symbol, alarm),
                 ActionResult::Saved);
        QCOMPARE(storedParamControl(db, pkSymbol), QString("changed elsewhere"));

        // Without "EditLastPrice", or when the write fails, the symbol keeps its list.
        const QStringList before = symbol.List_param_control;
        // 15 differs from the stored 999, so a write would be needed. The refused call and the
        // failed call below are therefore real refusals, not no-op saves.
        alarm.SecAlert = 15;
        const LoggedInRights refused = rightsWithout("EditLastPrice");
        QCOMPARE(SourceActions::SaveFeedAlarm(refused, &db, symbol, alarm), ActionResult::Refused);
        QCOMPARE(symbol.List_param_control, before);
        QCOMPARE(storedParamControl(db, pkSymbol), QString("changed elsewhere"));
        // Closing the session makes the write fail, and the result must be NotSaved with the list
        // left as it was.
        m_session->close();
        QCOMPARE(SourceActions::SaveFeedAlarm(TestSupport::FullRights(), &db, symbol, alarm),
                 ActionResult::NotSaved);
        QCOMPARE(symbol.List_param_control, before);
    }
};

QTEST_GUILESS_MAIN(TestSourceActions)
#include "tst_sourceactions.moc"
