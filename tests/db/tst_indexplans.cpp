// The time-window reads of closed orders and the pair reads of a source use their indexes on a
// large table instead of reading every row: the statements the console really sends, captured
// as they are sent and explained by the database.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/sourcestore.h"
#include "foundation/managerlog.h"
#include "model/source.h"
#include "model/user.h"
#include "session/startuploader.h"
#include "support/dbtest.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 Today = 1767225600; // a midnight, UTC
// With close times 86 seconds apart, 100000 rows reach back 8,600,000 seconds, about 99.5 days
// before Today; the COMPARE_ORDER fill uses the same count.
constexpr int Rows = 100000;         // orders over about 100 days, and as many pairs

// Runs a statement that returns no rows and reports failure as false, so fillTables can chain its
// steps with && and stop at the first one that fails.
bool exec(DbSession &db, const QString &sql)
{
    DbQuery query(db, sql);
    return ExecQuery(query);
}

// 20 sources; one order in 20 open; trades of up to 99 seconds.
bool fillTables(DbSession &db)
{
    // The recursive CTE yields i = 1 .. Rows. It is prefixed to each INSERT, so each table is
    // filled by one statement instead of 100000 round trips.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                                           "i + 1 FROM n WHERE i < %1) ")
                                .arg(Rows);
    // Row i gets source 1 + i % 20 (1..20), status 0 only when i % 20 = 0, TIME_CLOSE = Today -
    // 86*i and TIME_OPEN up to 99 s earlier. For example, i = 150 gives source 11, status 1, close
    // Today - 12900 and open Today - 12950. Each pair links source 1 + i % 20 to recipient 21. The
    // closing ANALYZE refreshes the planner's statistics, so the plans reflect the filled tables.
    return exec(db, numbers + QStringLiteral(
                                  "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, "
                                  "PK_USER_BRIDGE, PK_SYMBOL, TYPE_ORDER, ORDER_STATUS, "
                                  "VALUE_ORDER, PRICE_OPEN, TIME_OPEN, TIME_CLOSE) SELECT i, "
                                  "1 + i % 20, i % 2000, 1, i % 2, CASE WHEN i % 20 = 0 THEN 0 "
                                  "ELSE 1 END, 100, 1.1, %1 - i * 86 - i % 100, %1 - i * 86 "
                                  "FROM n")
                                  .arg(Today)) &&
           exec(db, numbers + QStringLiteral("INSERT INTO COMPARE_ORDER (PK_SOURCE, "
                                             "PK_RECIPIENT, ORDER_SOURCE, ORDER_RECIPIENT, "
                                             "TIME_START) SELECT 1 + i % 20, 21, i, "
                                             "1000000 + i, 0 FROM n")) &&
           exec(db, QStringLiteral("ANALYZE"));
}

// The statement with each placeholder replaced by the test's value of that name.
QString withValues(const QString &statement)
{
    // FROM is six days before Today and SINCE three days. With closes 86 s apart, the six-day
    // window holds about 518400 / 86 ≈ 6028 of the 100000 orders. A placeholder name missing from
    // this table becomes 0.
    static const QHash<QString, qint64> values = {{QStringLiteral("FROM"), Today - 6 * 86400},
                                                  {QStringLiteral("TO"), Today},
                                                  {QStringLiteral("SINCE"), Today - 3 * 86400},
                                                  {QStringLiteral("PK"), 2},
                                                  {QStringLiteral("PK_SOURCE"), 1},
                                                  {QStringLiteral("TIME"), 10}};
    // The greedy name match takes ":PK_SOURCE" whole, so the shorter name PK never replaces its
    // first part.
    static const QRegularExpression placeholder(QStringLiteral(":([A-Z_0-9]+)"));
    QString text = statement;
    QRegularExpressionMatch match;
    // Each pass replaces the first remaining placeholder with digits, which cannot match again, so
    // the loop ends once no ":NAME" is left.
    while ((match = placeholder.match(text)).hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(),
                     QString::number(values.value(match.captured(1), 0)));
    return text;
}

// Returns the database's plan for the statement as lines of text. SQLite answers EXPLAIN QUERY
// PLAN in a "detail" column; the other kind answers EXPLAIN in a "QUERY PLAN" column. It returns
// an empty string when the explain cannot be run.
QString plan(DbSession &db, const QString &statement, bool sqlite)
{
    DbQuery explain(db,
                    (sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) +
                        withValues(statement));
    if (!OpenQuery(explain))
        return QString();
    QStringList lines;
    while (explain.next())
        lines.append(
            explain.fieldText(sqlite ? QStringLiteral("detail") : QStringLiteral("QUERY PLAN")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestIndexPlans final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        // Points the manager log into the temporary directory, which lives as long as the test
        // object.
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }

    void readsUseTheirIndexes_data()
    {
        DbTest::AddKinds();
    }
    void readsUseTheirIndexes()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.createSeeded(kind, &error), qPrintable(error));
        auto session = db.openSession();
        QVERIFY(fillTables(*session));

        SourceList sources;
        // The keys 1 and 2 are source keys present in the filled tables; the two SOURCE=
        // parameters give one server source and one venue source.
        TSource *server = sources.AddSource(std::make_unique<TSource>(
            1, QStringLiteral("Server"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        TSource *venue = sources.AddSource(std::make_unique<TSource>(
            2, QStringLiteral("Venue"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
        QStringList sent;
        // Only SELECT statements are recorded while the loaders run.
        session->setStatementObserver([&sent](const QString &statement) {
            if (statement.startsWith(QLatin1String("SELECT")))
                sent.append(statement);
        });
        // The history loader is asked for six days back; the scalper loader gets 3 and Today.
        int countDayHist = 3;
        QVERIFY(RestoreHistList(*session, sources, 6, countDayHist, Today) >= 0);
        QVERIFY(InitScalper(*session, sources, FlagSettings(), 3, Today));
        QVERIFY(InitListCompareOrder(*session, *server));
        QVERIFY(InitListCompareOrder(*session, *venue));
        // The observer is cleared before the loop below sends its EXPLAIN statements, so they are
        // not appended to sent while it is being iterated.
        session->setStatementObserver({});

        const bool sqlite = kind == QLatin1String("sqlite");
        int history = 0;
        int scalper = 0;
        int pairs = 0;
        // Each captured statement is classified by its text, and the first test that matches wins.
        // A COMPARE_ORDER read is therefore never counted as a scalper read, and statements of no
        // known shape are skipped.
        for (const QString &statement : std::as_const(sent)) {
            QString index;
            if (statement.contains(QLatin1String("FROM COMPARE_ORDER"))) {
                index = QStringLiteral("compare_order_source_order");
                ++pairs;
            } else if (statement.contains(QLatin1String("GROUP BY PK_USER_BRIDGE"))) {
                index = QStringLiteral("orders_mt4_source_status_close");
                ++scalper;
            } else if (statement.contains(QLatin1String("TIME_CLOSE < :TO"))) {
                index = QStringLiteral("orders_mt4_status_close");
                ++history;
            } else {
                continue;
            }
            const QString text = plan(*session, statement, sqlite);
            QVERIFY2(!text.isEmpty(), qPrintable(statement));
            // On failure, the message shows the statement followed by the plan the database gave
            // for it.
            QVERIFY2(text.contains(index, Qt::CaseInsensitive),
                     qPrintable(statement + QStringLiteral("\n---\n") + text));
        }
        // Every read was seen: one history window, two scalper counts, two pair reads.
        QCOMPARE(history, 1);
        // A count below its expected value means no statement of that shape was captured, so its
        // index went unchecked.
        QCOMPARE(scalper, 2);
        QCOMPARE(pairs, 2);
    }
};

QTEST_GUILESS_MAIN(TestIndexPlans)
#include "tst_indexplans.moc"
