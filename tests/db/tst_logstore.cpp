// Reading BRIDGE_LOG: the time window and the search, bound and read in blocks; a search text
// with "%", "_" or a quote matches those characters literally.

#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/logstore.h"
#include "foundation/managerlog.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "session/consolesession.h"
#include "session/serverlog.h"
#include "support/dbtest.h"

#include <QtTest>

namespace {

// Rows in key order (the newest last), all of source 1 unless said otherwise.
struct Row
{
    // Value stored as the row's time, which the reads filter on.
    qint64 time;
    // Value stored as the row's kind.
    int kind;
    const char *text;
};
// The pairs "100% fill" / "100 fill" and "a_b" / "axb" tell a literal search from a LIKE wildcard.
// Times run 1000..1007, then 5000 and 5001. In sessionLines, the text after "%%%" in "copied
// EUR%%%7" comes back as source key 7 and is cut from the line.
const Row Rows[] = {{1000, 0, "100% fill"},  {1001, 0, "100 fill"}, {1002, 2, "a_b"},
                    {1003, 2, "axb"},        {1004, 3, "it's EUR"}, {1005, 0, "EURUSD buy"},
                    {1006, 0, "buy EUR"},    {1007, 4, "EUR buy"},  {5000, 0, "copied EUR%%%7"},
                    {5001, 1, "x %start% y"}};

// Keeps the order the reader delivered, so the comparisons also check the order, newest first.
QStringList texts(const std::vector<StoredLogRow> &rows)
{
    QStringList result;
    for (const StoredLogRow &row : rows)
        result.append(row.text);
    return result;
}

} // namespace

class TestLogStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ManagerLog::setPath(m_dir.filePath(QStringLiteral("manager.log")));
        SetSettingsFolderForTests(m_dir.path());
    }

    void search_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        // Each kind gets the same set of cases, tagged "kind: name".
        for (const QString &kind : DbTest::Kinds()) {
            // Returns the new row's QTestData so the case can stream its pattern and expected
            // texts after the kind.
            const auto row = [&kind](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(kind), name) << kind;
            };
            // As LIKE patterns these would also match "100 fill" and "axb".
            row("percent") << QStringLiteral("0%") << QStringList{"100% fill"};
            row("underscore") << QStringLiteral("_") << QStringList{"a_b"};
            row("quote") << QStringLiteral("'s") << QStringList{"it's EUR"};
            // A pattern written with percent signs is found only as those literal characters.
            row("start word typed") << QStringLiteral("%start%") << QStringList{"x %start% y"};
            // Expected newest first: times 5000, 1007, 1006, 1005, 1004. "EURUSD buy" is found
            // because this read has no word rule.
            row("plain") << QStringLiteral("EUR")
                         << QStringList{"copied EUR%%%7", "EUR buy", "buy EUR", "EURUSD buy",
                                        "it's EUR"};
            // The search is case-sensitive, so lower-case "eur" finds none of the upper-case rows.
            row("letter case counts") << QStringLiteral("eur") << QStringList{};
            row("nothing") << QStringLiteral("zzz") << QStringList{};
        }
    }
    void search()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        if (!requireKind(kind))
            return;
        std::unique_ptr<DbSession> db = open(kind);
        QVERIFY(db);
        ServerLogRead read;
        read.kind = ServerLogRead::Kind::Search;
        read.pattern = pattern;
        // Two rows per block forces the five "EUR" matches to be read in three blocks.
        read.blockRows = 2;
        std::vector<StoredLogRow> rows;
        // The callback returns true to ask for the next row.
        QVERIFY(ReadServerLog(*db, read, [&rows](const StoredLogRow &row) {
            rows.push_back(row);
            return true;
        }));
        QCOMPARE(texts(rows), found);
    }

    void timeWindowInBlocks_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : DbTest::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void timeWindowInBlocks()
    {
        QFETCH(QString, kind);
        if (!requireKind(kind))
            return;
        std::unique_ptr<DbSession> db = open(kind);
        QVERIFY(db);
        ServerLogRead read;
        // Only rows strictly after 1005 qualify: 5001, 5000, 1007 and 1006, read newest first.
        read.sinceTimeSort = 1005;
        // The same four rows must come back whether the blocks are one row, 2+2, 3+1, or one block
        // of 100.
        for (const int block : {1, 2, 3, 100}) {
            read.blockRows = block;
            std::vector<StoredLogRow> rows;
            QVERIFY(ReadServerLog(*db, read, [&rows](const StoredLogRow &row) {
                rows.push_back(row);
                return true;
            }));
            QCOMPARE(texts(rows),
                     (QStringList{"x %start% y", "copied EUR%%%7", "EUR buy", "buy EUR"}));
            // Index 2 is the row at time 1007, stored with kind 4.
            QCOMPARE(rows.at(2).kind, 4);
            QCOMPARE(rows.at(2).pkSource, 1);
            // The row inserted later has the larger key, and it comes first.
            QVERIFY(rows.at(0).pkBridgeLog > rows.at(1).pkBridgeLog);
        }
        // The reader stops when told.
        int taken = 0;
        read.blockRows = 2;
        // The callback returns false on its third row (++taken reaches 3), and the reader delivers
        // no fourth row and still reports success.
        QVERIFY(ReadServerLog(*db, read, [&taken](const StoredLogRow &) { return ++taken < 3; }));
        QCOMPARE(taken, 3);
    }

    void sessionLines_data() { timeWindowInBlocks_data(); }
    void sessionLines()
    {
        QFETCH(QString, kind);
        if (!requireKind(kind))
            return;
        // A separate seeded database. It is filled inside the block, so that session is closed
        // before ConsoleSession opens its own.
        DbTest::TestDatabase database;
        QString error;
        QVERIFY2(database.createSeeded(kind, &error), qPrintable(error));
        {
            std::unique_ptr<DbSession> db = database.openSession();
            QVERIFY(db);
            fill(*db);
        }
        ConsoleSession session;
        // An in-memory secret store is given to the session before its database is opened.
        session.setSecretStore(std::make_unique<MemorySecretStore>());
        session.database()->setConfig(database.config());
        QVERIFY2(session.openDatabase(&error), qPrintable(error));
        QCOMPARE(
            session
                .login(QStringLiteral("admin"), QStringLiteral("demo-dealer"), LoginPlace::StartUp)
                .status,
            LoginStatus::LoggedIn);
        // Reading the server log must be allowed for the logged-in admin before the requests
        // below.
        QVERIFY(ManagerMayReadServerLog(session));

        ServerLogRequest request;
        request.search = true;
        request.pattern = QStringLiteral("EUR");
        // The whole-word rule drops "EURUSD buy", where a letter follows EUR; a limit of 100 is
        // above the number of matches.
        request.onlyWord = true;
        request.limit = 100;
        QStringList found;
        QVERIFY(ReadServerLogLines(
            session, request, [&found](TFormLogMain &&line) { found.append(line.log_string); }));
        // "Only word" holds at the start and the end of a line; the stored second source key
        // is cut off before the word rule looks at the text.
        QCOMPARE(found, (QStringList{"copied EUR", "EUR buy", "buy EUR", "it's EUR"}));

        // The request is reset, so the search and word settings do not carry into the time-window
        // read.
        request = ServerLogRequest();
        // After 4000 only times 5000 and 5001 remain, and a limit of 1 yields just the newest,
        // 5001.
        request.sinceTimeSort = 4000;
        request.limit = 1;
        QList<TFormLogMain> lines;
        QVERIFY(ReadServerLogLines(session, request,
                                   [&lines](TFormLogMain &&line) { lines.append(line); }));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).log_string, QStringLiteral("x %start% y"));
        // A limit of 2 also yields 5000, with the text after "%%%" removed and 7 read as its
        // second source key.
        request.limit = 2;
        lines.clear();
        QVERIFY(ReadServerLogLines(session, request,
                                   [&lines](TFormLogMain &&line) { lines.append(line); }));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).log_string, QStringLiteral("copied EUR"));
        QCOMPARE(lines.at(1).PK_Source_src, 7);
    }

private:
    // PostgreSQL runs under scripts/test; under CI its absence is a failure, never a skip.
    static bool requireKind(const QString &kind)
    {
        // Other kinds, and PostgreSQL when it is reachable, always proceed.
        if (kind != QLatin1String("postgresql") || DbTest::PgUnavailableReason().isEmpty())
            return true;
        // With CI set to "true", an unreachable PostgreSQL fails the test; otherwise the case is
        // skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) {
            QTest::qFail(qPrintable(DbTest::PgUnavailableReason()), __FILE__, __LINE__);
            return false;
        }
        QTest::qSkip(qPrintable(DbTest::PgUnavailableReason()), __FILE__, __LINE__);
        return false;
    }

    // Inserts every Row with its own kind and time, all under source 1.
    static void fill(DbSession &db)
    {
        for (const Row &row : Rows)
            QVERIFY(InsertServerLogRow(db, row.kind, row.time, QString::fromUtf8(row.text), 1));
    }

    // Returns a session on a newly seeded and filled database, or null after a warning. The
    // TestDatabase is kept in m_databases, so the database outlives the returned session.
    std::unique_ptr<DbSession> open(const QString &kind)
    {
        auto database = std::make_unique<DbTest::TestDatabase>();
        QString error;
        if (!database->createSeeded(kind, &error)) {
            qWarning() << error;
            return {};
        }
        std::unique_ptr<DbSession> db = database->openSession();
        if (!db)
            return {};
        fill(*db);
        // Kept only on success; on failure the database object is destroyed when the function
        // returns.
        m_databases.push_back(std::move(database));
        return db;
    }

    QTemporaryDir m_dir;
    // Owns every database made by open until the test object is destroyed.
    std::vector<std::unique_ptr<DbTest::TestDatabase>> m_databases;
};

QTEST_GUILESS_MAIN(TestLogStore)
#include "tst_logstore.moc"
