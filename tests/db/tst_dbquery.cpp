// Schema, query routines and field readers against PostgreSQL (the scripts/test server) and
// SQLite.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/schemasql.h"
#include "database/sqldialect.h"
#include "foundation/paramlist.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a whole file as UTF-8 and splits it on '\n'. The empty piece left after a final newline is
// dropped, so "a\nb\n" gives two lines, not three. A file that cannot be opened gives an empty
// list, so a log that does not exist yet counts as zero lines. Tests take this count before they
// act and compare it with the count after.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text after "dd.MM.yyyy hh:mm:ss ".
QString logText(const QString &line)
{
    // The date part is ten characters and the time part eight, each followed by one space, so 10 +
    // 1 + 8 + 1 = 20 characters are skipped. A line of 20 characters or fewer gives an empty text,
    // which compares equal to QString(). That is how the blank framing lines of a log entry are
    // recognised.
    return line.mid(20);
}

} // namespace

// Qt Test drives this class: each private slot is a test, and a slot ending in _data fills the
// rows that QFETCH reads in the slot of the same name. Most tests run once per database kind
// against a freshly seeded database. All tests share one log file, so a test only looks at the
// lines that appear after it starts.
class TestDbQuery final : public QObject
{
    Q_OBJECT

private:
    // Holds manager.log for the whole run. With QTemporaryDir's default auto-removal, the
    // directory is deleted when the test object is destroyed.
    QTemporaryDir m_logDir;

private slots:
    // Runs once, before any test. It sends ManagerLog to the temporary directory, so the tests
    // that count or measure log lines read a file that only this run writes to.
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }

    // Compares the schema scripts built into the program with the files under
    // TEST_SOURCE_DIR/schema. Each built-in file must match its disk file byte for byte, and the
    // two path lists must be equal. A path takes the form "dialect/name.sql", the same form as
    // SchemaFile::path.
    void embeddedSchemaMatchesFiles()
    {
        const QString sourceDir = qEnvironmentVariable("TEST_SOURCE_DIR");
        if (sourceDir.isEmpty())
            SKIP_OR_FAIL_IN_CI(QStringLiteral("TEST_SOURCE_DIR is not set; ctest sets it"));
        QDir schema(sourceDir + QStringLiteral("/schema"));
        QStringList onDisk;
        // Only one level is scanned. Each subdirectory of schema is taken as a dialect, and only
        // its *.sql files count. Deeper directories are not searched.
        for (const QString &dialect : schema.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &file :
                 QDir(schema.filePath(dialect)).entryList({QStringLiteral("*.sql")}, QDir::Files))
                onDisk.append(dialect + QLatin1Char('/') + file);
        }
        // Only the disk list is sorted. The lists are compared in order, so EmbeddedSchemaFiles()
        // must also yield its paths in this sorted order.
        onDisk.sort();
        QStringList embedded;
        for (const SchemaFile &file : EmbeddedSchemaFiles()) {
            embedded.append(file.path);
            QFile disk(schema.filePath(file.path));
            // A built-in file with no file on disk fails here, and the path is named in the
            // message.
            QVERIFY2(disk.open(QIODevice::ReadOnly), qPrintable(file.path));
            QVERIFY2(
                disk.readAll() == file.text,
                qPrintable(QStringLiteral("%1 differs from the built-in copy").arg(file.path)));
        }
        // Catches a script on disk that has no built-in copy, and any difference in order or in
        // count.
        QCOMPARE(embedded, onDisk);
    }

    void schemaLoads_data() { DbTest::AddKinds(); }
    // Checks that the seeded schema is complete: each listed table can be opened, and the seed
    // rows read back through the field readers.
    void schemaLoads()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        QVERIFY(session->isConnected());
        const QStringList tables = {
            "BRIDGE_SOURCE", "USER_BRIDGE", "ORDERS_MT4",      "LAST_PRICE",    "GROUP_MT4",
            "GROUP_BRIDGE",  "SHABLON_ACC", "SOCIAL_RULES",    "COMPARE_ORDER", "USER_MANAGER",
            "ACC_DEPOSIT",   "BRIDGE_LOG",  "ORDERS_CONSTANTS"};
        // Running SELECT * is enough to prove the table exists. An empty table still opens
        // successfully.
        for (const QString &table : tables) {
            DbQuery query(*session, QStringLiteral("SELECT * FROM ") + table);
            QVERIFY2(OpenQuery(query), qPrintable(table));
        }
        // Spot checks of the names the console reads, in the form the readers see them.
        DbQuery symbols(*session, QStringLiteral("SELECT * FROM LAST_PRICE WHERE TYPE_TRADE >=0 "
                                                 "ORDER BY PK_SYMBOL"));
        QVERIFY(OpenQuery(symbols));
        QVERIFY(symbols.next());
        // The first row by PK_SYMBOL must be EURUSD with five digits. The default of -1 would show
        // up if DIGITS were missing or could not be read as an integer.
        QCOMPARE(symbols.fieldText("PRODUCT_ID"), QStringLiteral("EURUSD"));
        QCOMPARE(symbols.fieldInt("DIGITS", -1), 5);
        DbQuery check(*session, QStringLiteral("SELECT FIELD_NAME FROM  ORDERS_CONSTANTS WHERE "
                                               "PK_ORDCONSTANTS = 0"));
        QVERIFY(OpenQuery(check));
        // Needs a seeded ORDERS_CONSTANTS row whose key is 0.
        QVERIFY(check.next());
    }

    void newKeysFollowTheSequence_data() { DbTest::AddKinds(); }
    // Keys returned by an insert must come from the named sequence. They must keep increasing, and
    // each must equal the sequence's current value right after its insert.
    void newKeysFollowTheSequence()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        // Starts at -1, so the first key only has to be zero or more.
        int previous = -1;
        for (int i = 0; i < 3; ++i) {
            DbQuery insert(*session, QStringLiteral("INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC, "
                                                    "PARAM_SHABLON, ENABLE) VALUES (:N, :P, 0)"));
            insert.bind(":N", QStringLiteral("template %1").arg(i));
            insert.bind(":P", QString());
            const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_SHABLON_ACC"));
            QVERIFY(key > previous);
            // If the key came from anywhere other than this sequence, such as the largest key plus
            // one, the two would drift apart.
            QCOMPARE(CurrentSequenceValue(*session, QStringLiteral("SHABLON_ACC_SEQ")), key);
            previous = key;
        }
        // A row inserted with its key and a key-less row of another table do not disturb it.
        DbQuery group(*session, QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE, "
                                               "ENABLE_GROUP, PK_SHABLON) VALUES (:N, 0, :T)"));
        group.bind(":N", QStringLiteral("group"));
        // Links the group to the last template inserted above.
        group.bind(":T", previous);
        const int groupKey = ExecInsertReturningKey(group, QStringLiteral("PK_GROUP_BRIDGE"));
        QVERIFY(groupKey > 0);
        QCOMPARE(CurrentSequenceValue(*session, QStringLiteral("GROUP_BRIDGE_SEQ")), groupKey);
        // The insert into GROUP_BRIDGE advanced only its own sequence. SHABLON_ACC_SEQ still holds
        // the last template key.
        QCOMPARE(CurrentSequenceValue(*session, QStringLiteral("SHABLON_ACC_SEQ")), previous);
        // An unknown sequence name gives -1 rather than an error.
        QCOMPARE(CurrentSequenceValue(*session, QStringLiteral("NO_SUCH_SEQ")), -1);
    }

    void readersGiveDefaults_data() { DbTest::AddKinds(); }
    // Walks one query through every state in which a reader must fall back to its default: not yet
    // run, open but before the first row, a missing column, NULL, text that is not a number, and
    // past the last row.
    void readersGiveDefaults()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        DbQuery insert(*session,
                       QStringLiteral("INSERT INTO USER_BRIDGE (PK_SOURCE, NAME_USER, "
                                      "BALANCE, COMMENT_USER) VALUES (:S, :N, NULL, :C)"));
        // Source 1 is the seeded source. Other tests rely on it too.
        insert.bind(":S", 1);
        // "12abc" starts with digits but is not a number as a whole, so fieldInt below gives its
        // default of 9, not 12.
        insert.bind(":N", QStringLiteral("12abc"));
        // "1,5" reads as neither 1.5 nor 15. fieldFloat gives its default of 3.0.
        insert.bind(":C", QStringLiteral("1,5"));
        const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
        QVERIFY(key > 0);

        DbQuery query(*session, QStringLiteral("SELECT PK_USER, NAME_USER, BALANCE, COMMENT_USER, "
                                               "LEVERAGE FROM USER_BRIDGE WHERE PK_USER = :K"));
        query.bind(":K", key);
        // Not yet run: every reader gives its default.
        QCOMPARE(query.fieldText("PK_USER"), QString());
        QCOMPARE(query.fieldInt("PK_USER", -7), -7);
        QVERIFY(OpenQuery(query));
        // Open but before the first row.
        QCOMPARE(query.fieldInt("PK_USER", -7), -7);
        QVERIFY(query.next());
        // The row is current now, so the key comes back even though the column name is written in
        // lower case.
        QCOMPARE(query.fieldInt("pk_user", -1), key);  // column names ignore case
        QCOMPARE(query.fieldInt("LEVERAGE", -1), 100); // the schema's default
        // A column missing from the row.
        QCOMPARE(query.fieldText("EQUITY"), QString());
        QCOMPARE(query.fieldInt("EQUITY", 42), 42);
        QCOMPARE(query.fieldFloat("EQUITY", 2.5), 2.5);
        // hasField answers the same question the readers settle by falling back to their defaults.
        QVERIFY(!query.hasField("EQUITY"));
        // NULL.
        QCOMPARE(query.fieldText("BALANCE"), QString());
        QCOMPARE(query.fieldFloat("BALANCE", -1.0), -1.0);
        // Texts that are not numbers; "," is not a decimal separator here.
        QCOMPARE(query.fieldInt("NAME_USER", 9), 9);
        QCOMPARE(query.fieldFloat("NAME_USER", 9.0), 9.0);
        QCOMPARE(query.fieldFloat("COMMENT_USER", 3.0), 3.0);
        QVERIFY(!query.next());
        // After next() has returned false, the readers go back to their defaults.
        QCOMPARE(query.fieldInt("PK_USER", -3), -3); // past the last row
    }

    // SQLite only. The text "ab", NUL, "c" is bound, stored and read back. fieldText must return
    // "abc": the NUL is removed, and the text after it is kept rather than cut off.
    void readersDropNulCharacters()
    {
        // PostgreSQL text cannot hold code 0; SQLite can.
        auto db = DbTest::Seeded(QStringLiteral("sqlite"));
        auto session = db->openSession();
        DbQuery insert(*session, QStringLiteral("INSERT INTO BRIDGE_SOURCE (NAME_SOURCE) "
                                                "VALUES (:N)"));
        insert.bind(":N", QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("c")));
        const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_SOURCE"));
        DbQuery query(*session, QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE PK_SOURCE = :K"));
        query.bind(":K", key);
        QVERIFY(OpenQuery(query));
        QVERIFY(query.next());
        QCOMPARE(query.fieldText("NAME_SOURCE"), QStringLiteral("abc"));
    }

    // Each row gives an SQL expression and what fieldInt, fieldFloat and fieldText should make of
    // it. NoInt and NoFloat are the defaults the test slot passes as the literals -99 and -0.5, so
    // those numbers must stay in step.
    void readersTakeNativeNumbers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<double>("asFloat");
        QTest::addColumn<QString>("asText");
        // A whole number fits fieldInt only within int range: 5000000000 is above 2147483647, so
        // it gives NoInt while fieldFloat gives 5e9. A fraction such as 2.5 also gives NoInt. Text
        // is trimmed before it is parsed, so ' 42 ' reads as 42.
        constexpr int NoInt = -99;
        constexpr double NoFloat = -0.5;
        // The same cases are added for every kind, each tagged "kind-case" so the row names stay
        // unique. NaN, infinities and '1e400', which is beyond the largest double, all give the
        // defaults.
        for (const QString &kind : DbTest::Kinds()) {
            auto row = [&](const char *tag) {
                // Returns a pointer to the new row so that the cases below can chain their values
                // with "*row(...) <<".
                return &QTest::newRow(qPrintable(kind + QLatin1Char('-') + QLatin1String(tag)));
            };
            *row("integer") << kind << "-7" << -7 << -7.0 << "-7";
            *row("whole real") << kind << "1000000.0" << 1000000 << 1e6 << QString();
            *row("fraction") << kind << "2.5" << NoInt << 2.5 << "2.5";
            *row("beyond int") << kind << "5000000000" << NoInt << 5e9 << "5000000000";
            *row("padded text") << kind << "' 42 '" << 42 << 42.0 << " 42 ";
            *row("text real") << kind << "'1.25'" << NoInt << 1.25 << "1.25";
            *row("comma text") << kind << "'1,25'" << NoInt << NoFloat << "1,25";
            *row("null") << kind << "NULL" << NoInt << NoFloat << QString();
            // A figure that is no finite number reads as the default, however it arrives.
            *row("nan text") << kind << "'nan'" << NoInt << NoFloat << "nan";
            *row("inf text") << kind << "'-inf'" << NoInt << NoFloat << "-inf";
            *row("text beyond a double") << kind << "'1e400'" << NoInt << NoFloat << "1e400";
            // An infinite real is written differently in each dialect. PostgreSQL needs a cast to
            // float8, while SQLite turns the out-of-range literal 1e999 into infinity. The NaN
            // real case is added for PostgreSQL only.
            const bool pg = kind == QLatin1String("postgresql");
            *row("infinite real") << kind << (pg ? "'Infinity'::float8" : "1e999") << NoInt
                                  << NoFloat << QString();
            if (pg)
                *row("nan real") << kind << "'NaN'::float8" << NoInt << NoFloat << QString();
        }
    }

    // Runs "SELECT expression AS V" as a one-row query and reads V through all three readers.
    void readersTakeNativeNumbers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expression);
        QFETCH(int, asInt);
        QFETCH(double, asFloat);
        QFETCH(QString, asText);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        DbQuery query(*session, QStringLiteral("SELECT %1 AS V").arg(expression));
        QVERIFY(OpenQuery(query));
        QVERIFY(query.next());
        QCOMPARE(query.fieldInt("V", -99), asInt);
        QCOMPARE(query.fieldFloat("V", -0.5), asFloat);
        // How a driver writes a whole real as text is its own affair.
        if (!asText.isNull() || expression == QLatin1String("NULL"))
            QCOMPARE(query.fieldText("V"), asText);
    }

    void columnsReadInAnyOrder_data() { DbTest::AddKinds(); }
    // Reads the four seeded symbols, switching each row between four patterns: different column
    // orders, letter cases, repeated reads and missing names. Each pattern runs once. A lookup of
    // a column that does not exist, or the same lookup made twice, must not disturb the reads that
    // follow.
    void columnsReadInAnyOrder()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        DbQuery query(*session, QStringLiteral("SELECT PK_SYMBOL, PRODUCT_ID, DIGITS "
                                               "FROM LAST_PRICE ORDER BY PK_SYMBOL"));
        QVERIFY(OpenQuery(query));
        const QStringList names{"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"};
        const QList<int> digits{5, 5, 3, 2};
        // Starts at 0, so the first PK_SYMBOL must be positive. After that, keys must rise
        // strictly in ORDER BY order.
        int previousKey = 0;
        for (int row = 0; row < names.size(); ++row) {
            QVERIFY(query.next());
            // A different order, spelling and set of names on every row; names built at run
            // time as well as literals.
            const QString product = QStringLiteral("PRODUCT") + QStringLiteral("_ID");
            switch (row % 4) {
            case 0:
                QVERIFY(query.fieldInt("PK_SYMBOL", -1) > previousKey);
                QCOMPARE(query.fieldText(product), names[row]);
                QCOMPARE(query.fieldInt("DIGITS", -1), digits[row]);
                break;
            case 1:
                QCOMPARE(query.fieldInt("digits", -1), digits[row]);
                QCOMPARE(query.fieldText("NO_SUCH_COLUMN"), QString());
                QCOMPARE(query.fieldText("Product_Id"), names[row]);
                QVERIFY(query.fieldInt("PK_SYMBOL", -1) > previousKey);
                break;
            case 2:
                QCOMPARE(query.fieldText(product), names[row]);
                QCOMPARE(query.fieldText(product), names[row]);
                QCOMPARE(query.fieldInt("DIGITS", -1), digits[row]);
                QVERIFY(!query.hasField("NO_SUCH_COLUMN"));
                QVERIFY(query.fieldInt("PK_SYMBOL", -1) > previousKey);
                break;
            default:
                QCOMPARE(query.fieldInt("DIGITS", -1), digits[row]);
                QVERIFY(query.fieldInt("pk_symbol", -1) > previousKey);
                QCOMPARE(query.fieldText("PRODUCT_ID"), names[row]);
                break;
            }
            // The key is read after the switch, so the next row is compared with this one whatever
            // order the reads above took.
            previousKey = query.fieldInt("PK_SYMBOL", -1);
        }
        // Exactly four rows: a fifth call to next() must report the end.
        QVERIFY(!query.next());
    }

    void nestedStatementsKeepTheOuterRows_data() { DbTest::AddKinds(); }
    // While the outer query walks source 1's four symbols, row 0 runs a bound read, row 1 runs an
    // update in a transaction, and rows 2 and 3 run an unbound read. The outer key must still be
    // there after each inner statement.
    void nestedStatementsKeepTheOuterRows()
    {
        // A row reader that runs statements of its own (a source loads its copier rules while
        // the sources are read) must still see every outer row, and the current one whole.
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        const QString logPath = ManagerLog::path();
        // This count is taken before any statement runs. It is compared at the end to show that
        // nothing was logged: none of the nested statements reported an error.
        const int logLines = readLines(logPath).size();
        DbQuery outer(*session, QStringLiteral("SELECT PK_SYMBOL, PRODUCT_ID FROM LAST_PRICE "
                                               "WHERE PK_SOURCE = :S ORDER BY PK_SYMBOL"));
        outer.bind(":S", 1);
        QVERIFY(OpenQuery(outer));
        QStringList seen;
        int row = 0;
        while (outer.next()) {
            const int key = outer.fieldInt("PK_SYMBOL", -1);
            switch (row++) {
            case 0: { // a prepared read, kept open past the loop step
                DbQuery inner(*session, QStringLiteral("SELECT DIGITS FROM LAST_PRICE "
                                                       "WHERE PK_SYMBOL = :K"));
                inner.bind(":K", key);
                QVERIFY(OpenQuery(inner) && inner.next());
                QVERIFY(inner.fieldInt("DIGITS", -1) > 0);
                break;
            }
            case 1: { // a write inside a transaction
                QVERIFY(session->beginTransaction());
                DbQuery write(*session, QStringLiteral("UPDATE LAST_PRICE SET TIME_PRICE = :T "
                                                       "WHERE PK_SYMBOL = :K"));
                write.bind(":T", 77);
                write.bind(":K", key);
                QVERIFY(ExecQuery(write));
                // PK_SYMBOL selects exactly one row, so the count is 1.
                QCOMPARE(write.numRowsAffected(), 1);
                QVERIFY(session->commitTransaction());
                break;
            }
            default: { // an unprepared read left half-read
                DbQuery inner(*session, QStringLiteral("SELECT * FROM LAST_PRICE"));
                QVERIFY(OpenQuery(inner) && inner.next());
                break;
            }
            }
            QCOMPARE(outer.fieldInt("PK_SYMBOL", -1), key);
            seen.append(outer.fieldText("PRODUCT_ID"));
        }
        QCOMPARE(seen, QStringList({"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"}));
        QVERIFY(!outer.next());
        // Once the outer query is past its end, fieldText returns a null text.
        QCOMPARE(outer.fieldText("PRODUCT_ID"), QString());
        QCOMPARE(readLines(logPath).size(), logLines);

        // Re-run after the rest was taken into memory: streaming again, same rows.
        QVERIFY(OpenQuery(outer));
        // Counts the rows of the reopened outer query. It must again see all four rows of source
        // 1.
        int again = 0;
        while (outer.next())
            ++again;
        QCOMPARE(again, 4);
        DbQuery changed(*session, QStringLiteral("SELECT COUNT(*) AS N FROM LAST_PRICE "
                                                 "WHERE TIME_PRICE = 77"));
        QVERIFY(OpenQuery(changed) && changed.next());
        // Exactly one row has TIME_PRICE 77, which shows that the update from row 1 was committed
        // and not lost to the open outer query.
        QCOMPARE(changed.fieldInt("N", -1), 1);
    }

    // PostgreSQL only. The session reads its own server process id. A second session then ends
    // that process while the first is partway through a three-million-row result. The test expects
    // the stream to stop early, the lost signal to fire once, and a four-line log entry whose
    // second line is the statement.
    void brokenResultIsReported()
    {
        // A session that goes away in the middle of a long result: the reader learns it from
        // the log and the lost session, not from a short but normal-looking end.
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        auto db = DbTest::Seeded(QStringLiteral("postgresql"));
        auto session = db->openSession();
        auto other = db->openSession();
        QSignalSpy lost(session.get(), &DbSession::lost);
        const QString logPath = ManagerLog::path();
        const int logLines = readLines(logPath).size();

        DbQuery pid(*session, QStringLiteral("SELECT pg_backend_pid() AS PID"));
        QVERIFY(OpenQuery(pid) && pid.next());
        // pg_backend_pid() gives the server process serving this session's connection. That is the
        // process the other session ends below.
        const int backend = pid.fieldInt("PID", -1);
        pid.close();

        // Each row carries 40 padding characters on top of the number, so the full result is
        // large.
        constexpr int Rows = 3000000;
        const QString statement = QStringLiteral("SELECT G, REPEAT('x', 40) AS PAD "
                                                 "FROM generate_series(1, %1) G")
                                      .arg(Rows);
        DbQuery stream(*session, statement);
        QVERIFY(OpenQuery(stream));
        QVERIFY(stream.next());
        DbQuery kill(*other, QStringLiteral("SELECT pg_terminate_backend(:PID) AS DONE"));
        kill.bind(":PID", backend);
        // Running the query is what ends the process. Its single result row is not read.
        QVERIFY(OpenQuery(kill));
        // Starts at 1 because next() above has already taken the first row.
        int rows = 1;
        while (stream.next())
            ++rows;
        // Fewer than 3000000 rows means the loss cut the result short, rather than letting it end
        // normally.
        QVERIFY(rows < Rows);
        QCOMPARE(lost.count(), 1);
        QVERIFY(session->isLost());
        const QStringList lines = readLines(logPath).mid(logLines);
        // One entry of four lines has the same shape as in statementErrorIsLogged: a blank line,
        // the statement, the error, and a blank line.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(logText(lines[1]), statement);
    }

    // Each text combines quotes, semicolons, comment markers, backslashes, a name that looks like
    // a placeholder (":NOT_A_PARAM"), a '?' or a CRLF. Because the text is bound, it must be
    // stored exactly as given and must affect no other row.
    void hostileTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QStringList texts = {
            QStringLiteral("O'Brien"),
            QStringLiteral("x'; DROP TABLE BRIDGE_SOURCE; --"),
            QStringLiteral("\"quoted\" ; -- comment /* c */"),
            QStringLiteral("a''b\\'c :NOT_A_PARAM ?"),
            QStringLiteral("line1\r\nline2; 'x'"),
        };
        for (const QString &kind : DbTest::Kinds()) {
            int i = 0;
            // i starts again for every kind, so each kind's tags run from kind-1 to kind-5.
            for (const QString &text : texts)
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(kind).arg(++i)))
                    << kind << text;
        }
    }
    void hostileTextsRoundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();

        // Inserts a source whose PARAM_PRICE is a parameter list that repeats the name as COMMENT,
        // and returns the new PK_SOURCE.
        auto insertSource = [&](const QString &name) {
            DbQuery insert(*session,
                           QStringLiteral("INSERT INTO BRIDGE_SOURCE (NAME_SOURCE, "
                                          "PARAM_PRICE, BLOCK_SOURCE) VALUES (:N, :P, 0)"));
            insert.bind(":N", name);
            insert.bind(":P", ParamListToText({QStringLiteral("SOURCE=MT4_SERVER"),
                                               QStringLiteral("COMMENT=") + name}));
            return ExecInsertReturningKey(insert, QStringLiteral("PK_SOURCE"));
        };
        // The bystander lets the test notice a text that escaped its binding and widened the WHERE
        // clause: the bystander's name would then change as well.
        const int bystander = insertSource(QStringLiteral("bystander"));
        const int target = insertSource(QStringLiteral("target"));
        QVERIFY(bystander > 0 && target > 0);

        DbQuery update(*session, QStringLiteral("UPDATE BRIDGE_SOURCE SET NAME_SOURCE = :N, "
                                                "PARAM_PRICE = :P WHERE PK_SOURCE = :K"));
        QStringList params = {QStringLiteral("SOURCE=MT4_SERVER")};
        // This params list feeds both the update and the later check that the stored list reads
        // back the same.
        SetParamValue(params, QStringLiteral("Note"), text);
        update.bind(":N", text);
        update.bind(":P", ParamListToText(params));
        update.bind(":K", target);
        QVERIFY(ExecQuery(update));
        QCOMPARE(update.numRowsAffected(), 1);

        DbQuery read(*session, QStringLiteral("SELECT * FROM BRIDGE_SOURCE ORDER BY PK_SOURCE"));
        QVERIFY(OpenQuery(read));
        int rows = 0;
        while (read.next()) {
            ++rows;
            const int key = read.fieldInt("PK_SOURCE", -1);
            if (key == target) {
                QCOMPARE(read.fieldText("NAME_SOURCE"), text);
                QStringList stored;
                ParamTextToList(read.fieldText("PARAM_PRICE"), stored);
                // The check expects single and double quotes to be stored as spaces inside the
                // parameter text. For example, "O'Brien" is expected as "O Brien".
                QString expected = text;
                expected.replace(QLatin1Char('\''), QLatin1Char(' '));
                expected.replace(QLatin1Char('"'), QLatin1Char(' '));
                // A line break inside a value splits it, as the stored form always has.
                QCOMPARE(ParamListToText(stored), ParamListToText(params));
                QVERIFY(!read.fieldText("PARAM_PRICE").contains(QLatin1Char('\'')));
                // Only the part before the first '\r' is looked for. For "line1\r\nline2; 'x'"
                // that part is "line1".
                QVERIFY(read.fieldText("PARAM_PRICE").contains(expected.section('\r', 0, 0)));
            } else if (key == bystander) {
                QCOMPARE(read.fieldText("NAME_SOURCE"), QStringLiteral("bystander"));
            }
        }
        // The seeded source, the bystander and the target; nothing dropped or added.
        QCOMPARE(rows, 3);
    }

    // PostgreSQL only. The session's server process is ended before the session writes anything.
    // The first statement after that must fail and mark the session lost. Later statements must do
    // nothing and log nothing, and one watchdogTick must reconnect the same session.
    void lostSessionRunsNothing()
    {
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        auto db = DbTest::Seeded(QStringLiteral("postgresql"));
        auto session = db->openSession();
        auto other = db->openSession();
        QSignalSpy lost(session.get(), &DbSession::lost);
        QSignalSpy divCount(session.get(), &DbSession::divCountChanged);

        DbQuery pid(*session, QStringLiteral("SELECT pg_backend_pid() AS PID"));
        QVERIFY(OpenQuery(pid) && pid.next());
        DbQuery kill(*other, QStringLiteral("SELECT pg_terminate_backend(:PID) AS DONE"));
        kill.bind(":PID", pid.fieldInt("PID", -1));
        // The id is bound before pid is closed. Only then does the other session end the process.
        pid.close();
        QVERIFY(OpenQuery(kill));

        // The first statement after the loss fails, reports failure and marks the session lost.
        DbQuery write(*session, QStringLiteral("UPDATE USER_MANAGER SET BLOCK_MANAGER = :B"));
        write.bind(":B", 0);
        QVERIFY(!ExecQuery(write));
        QCOMPARE(lost.count(), 1);
        QVERIFY(session->isLost());
        QVERIFY(!session->isConnected());
        QCOMPARE(session->divCount(), DbSession::DivCountLost);
        // The lost state is announced once through both signals, lost and divCountChanged.
        QCOMPARE(divCount.count(), 1);

        // Lost: nothing runs, nothing is logged, every reader gives its default.
        const QString logPath = ManagerLog::path();
        // The log is measured in bytes here, so that even a partial line written while the session
        // is lost would be noticed.
        const qint64 logSize = QFileInfo(logPath).size();
        DbQuery read(*session, QStringLiteral("SELECT * FROM USER_MANAGER"));
        QVERIFY(!OpenQuery(read));
        QVERIFY(!read.next());
        QCOMPARE(read.fieldInt("PK_USER_MANAGER", -5), -5);
        QVERIFY(!ExecQuery(write));
        QCOMPARE(QFileInfo(logPath).size(), logSize);
        // Still one signal: a failure on a session that is already lost does not announce the loss
        // again.
        QCOMPARE(lost.count(), 1);

        // The watchdog reconnects.
        QSignalSpy connected(session.get(), &DbSession::connected);
        session->watchdogTick();
        QCOMPARE(connected.count(), 1);
        QVERIFY(session->isConnected());
        QCOMPARE(session->divCount(), DbSession::DivCountConnected);
        // The same DbQuery that failed while the session was lost opens once it is connected
        // again.
        QVERIFY(OpenQuery(read));
    }

    void blankStatementIsNotRun_data() { DbTest::AddKinds(); }
    // A statement of only spaces and line breaks is reported as a failure. After close(), a normal
    // statement also fails.
    void blankStatementIsNotRun()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        DbQuery blank(*session, QStringLiteral("  \r\n "));
        QVERIFY(!ExecQuery(blank));
        session->close();
        DbQuery read(*session, QStringLiteral("SELECT * FROM USER_MANAGER"));
        QVERIFY(!OpenQuery(read)); // a closed session runs nothing
    }

    // Expected redactions. Quoted values become "?". The LINE echo, the caret line, and the QUERY
    // and STATEMENT lines are dropped. A CONTEXT line is kept, with its value masked. The key
    // value "a) b" contains its own ")", but it is still replaced whole. A failing row's contents
    // become "?". An unclosed quote hides everything after it and gets a closing quote. An EXECUTE
    // echo is cut after the word. A text with nothing quoted is left unchanged.
    void redactedErrorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("echoed prepared statement")
            << QStringLiteral(
                   "ERROR:  invalid input syntax for type integer: \"pa''ss\"\n"
                   "LINE 1: EXECUTE qpsqlpstmt_3 ('pa''ss', 'mail@x.test')\n"
                   "                            ^\n(22P02) QPSQL: Unable to create query")
            << QStringLiteral("ERROR:  invalid input syntax for type integer: \"?\"\n"
                              "(22P02) QPSQL: Unable to create query");
        QTest::newRow("key of a unique violation")
            << QStringLiteral("ERROR:  duplicate key value violates unique constraint \"t_pkey\"\n"
                              "DETAIL:  Key (lower(v))=(a) b) already exists.")
            << QStringLiteral("ERROR:  duplicate key value violates unique constraint \"t_pkey\"\n"
                              "DETAIL:  Key (lower(v))=(?) already exists.");
        QTest::newRow("failing row")
            << QStringLiteral("ERROR:  null value in column \"w\" of relation \"t\" violates "
                              "not-null constraint\nDETAIL:  Failing row contains (s3cret, null).")
            << QStringLiteral("ERROR:  null value in column \"w\" of relation \"t\" violates "
                              "not-null constraint\nDETAIL:  Failing row contains (?).");
        QTest::newRow("statement and context lines")
            << QStringLiteral("ERROR:  boom\nQUERY:  SELECT 'x1'\nSTATEMENT:  x\n"
                              "CONTEXT:  unnamed portal parameter $1 = '...'")
            << QStringLiteral("ERROR:  boom\nCONTEXT:  unnamed portal parameter $1 = '?'");
        QTest::newRow("unterminated quote hides the rest")
            << QStringLiteral("near \"abc: syntax error") << QStringLiteral("near \"?\"");
        QTest::newRow("echo on the error line") << QStringLiteral("failed: EXECUTE s1 ('v1', 'v2')")
                                                << QStringLiteral("failed: EXECUTE ?");
        QTest::newRow("nothing quoted")
            << QStringLiteral("UNIQUE constraint failed: T.V Unable to fetch row")
            << QStringLiteral("UNIQUE constraint failed: T.V Unable to fetch row");
    }

    // RedactedDbError works on text alone, so this test needs no database and no kind column.
    void redactedErrorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(RedactedDbError(text), redacted);
    }

    // Three failing inserts into T_SECRET, each binding the secret as :S. postgresqlSays is the
    // part of the server's message that must survive redaction. It is checked on PostgreSQL only.
    void errorSinksHoldNoBoundValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("postgresqlSays"); // kept in the redacted text
        // Each case holds the row tag, the statement that fails, and the server wording expected
        // for it.
        const struct
        {
            const char *tag;
            QString statement;
            QString says;
        } cases[] = {
            {"type error", QStringLiteral("INSERT INTO T_SECRET (K, V) VALUES (:S, 'x')"),
             QStringLiteral("invalid input syntax for type integer")},
            {"unique violation", QStringLiteral("INSERT INTO T_SECRET (K, V) VALUES (1, :S)"),
             QStringLiteral("duplicate key value violates unique constraint")},
            {"not null", QStringLiteral("INSERT INTO T_SECRET (K, V, W) VALUES (2, :S, NULL)"),
             QStringLiteral("violates not-null constraint")},
        };
        // SQLite stores a text in an INTEGER column: no type error there.
        for (const QString &kind : DbTest::Kinds())
            for (const auto &c : cases)
                if (kind == QLatin1String("postgresql") || qstrcmp(c.tag, "type error") != 0)
                    QTest::newRow(qPrintable(kind + ": " + c.tag)) << kind << c.statement << c.says;
    }

    // A bound secret (a FIX password inside a parameter list, with a quote that the server
    // doubles when it echoes the statement) reaches neither manager.log nor the debug lines,
    // which --verbose also copies to standard error.
    void errorSinksHoldNoBoundValue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, statement);
        QFETCH(QString, postgresqlSays);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        QVERIFY(session->isConnected());
        {
            // The table is created directly with QSqlQuery on this session's connection. A TEMP
            // table is seen only by the connection that created it, so the statements below must
            // use this same session.
            QSqlQuery create(session->database());
            QVERIFY2(create.exec(QStringLiteral("CREATE TEMP TABLE T_SECRET (K INTEGER, "
                                                "V VARCHAR(80) NOT NULL UNIQUE, W VARCHAR(10) "
                                                "NOT NULL DEFAULT 'w')")),
                     qPrintable(create.lastError().text()));
        }
        // "Fx" and "Pa55-Secret" are checked separately as well as the whole secret. That way an
        // echo in which the server doubled the quote, "Fx''Pa55-Secret", is still caught.
        const QString secret = QStringLiteral("password=Fx'Pa55-Secret;login=5001");
        DbQuery first(*session, QStringLiteral("INSERT INTO T_SECRET (K, V) VALUES (1, :S)"));
        first.bind(QStringLiteral(":S"), secret);
        // With the secret stored under key 1, the "unique violation" case collides on V.
        QVERIFY(ExecQuery(first));

        QSignalSpy mainLog(session.get(), &DbSession::mainLog);
        const QString logPath = ManagerLog::path();
        const int before = readLines(logPath).size();
        DbQuery failing(*session, statement);
        failing.bind(QStringLiteral(":S"), secret);
        QVERIFY(!ExecQuery(failing));

        QStringList sinks = readLines(logPath).mid(before);
        // One log entry of four lines, as in statementErrorIsLogged.
        QCOMPARE(sinks.size(), 4);
        QVERIFY(!mainLog.isEmpty());
        for (const QList<QVariant> &line : mainLog)
            sinks.append(line.first().toString());
        for (const QString &line : sinks)
            for (const QString &piece :
                 {secret, QStringLiteral("Pa55-Secret"), QStringLiteral("Fx")})
                QVERIFY2(!line.contains(piece), qPrintable(line));
        // This shows the redaction kept the server's own explanation, not just an empty or fully
        // masked message.
        if (kind == QLatin1String("postgresql"))
            QVERIFY2(sinks.last().contains(postgresqlSays), qPrintable(sinks.last()));
    }

    void statementErrorIsLogged_data() { DbTest::AddKinds(); }
    // Two failing inserts must each leave one four-line log entry. Each entry is a timestamped
    // blank line, the statement text with its placeholders rather than values, a non-empty error
    // and a blank line. No bound value may appear anywhere in the entries.
    void statementErrorIsLogged()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        QSignalSpy mainLog(session.get(), &DbSession::mainLog);
        const QString logPath = ManagerLog::path();
        const int before = readLines(logPath).size();

        const QString secret = QStringLiteral("s3cret-Value-77");
        const QString statement =
            QStringLiteral("INSERT INTO USER_BRIDGE (PK_USER, NAME_USER) VALUES (:K, :N)");
        DbQuery insert(*session, statement);
        insert.bind(":K", secret); // not an integer (PostgreSQL: the error quotes it) ...
        insert.bind(":N", secret);
        DbQuery duplicate(*session, statement);
        duplicate.bind(":K", 1);
        duplicate.bind(":N", secret);
        // ... or a key of the wrong type (SQLite), then a duplicate key: four lines each.
        QVERIFY(!ExecQuery(insert));
        // The first run succeeds, so the seeded data has no user with key 1. The repeated run then
        // collides with it.
        QVERIFY(ExecQuery(duplicate));
        QVERIFY(!ExecQuery(duplicate));
        const QStringList lines = readLines(logPath).mid(before);
        QCOMPARE(lines.size(), 8);
        for (int entry = 0; entry < lines.size(); entry += 4) {
            QCOMPARE(logText(lines[entry]), QString());
            QCOMPARE(logText(lines[entry + 1]), statement);
            QVERIFY(!logText(lines[entry + 2]).isEmpty());
            QCOMPARE(logText(lines[entry + 3]), QString());
            // The first 19 characters must parse as a timestamp in "dd.MM.yyyy hh:mm:ss" form.
            QVERIFY(QDateTime::fromString(lines[entry].left(19), "dd.MM.yyyy hh:mm:ss").isValid());
        }
        for (const QString &line : lines)
            QVERIFY2(!line.contains(secret), qPrintable(line));
        // An ordinary error does not end the session.
        QVERIFY(session->isConnected());
        QVERIFY(!mainLog.isEmpty());
        // The prefix is followed by two spaces.
        QVERIFY(mainLog.last().first().toString().startsWith("UniConnectionError  "));
    }

    // Expected TIME_SORT values, as text, for each search. Taken as a LIKE pattern, "50%" would
    // also match "axb 500" and "a_b" would match "axb". Matching literally leaves only rows 2 and
    // 4. "eurusd" finds nothing, so the match is case-sensitive.
    void textSearchMatchesLiterally_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QStringList>("found");
        for (const QString &kind : DbTest::Kinds()) {
            auto row = [&](const char *tag) {
                return &QTest::newRow(qPrintable(kind + QLatin1Char('-') + QLatin1String(tag)));
            };
            *row("plain") << kind << "EURUSD" << QStringList{"1", "3"};
            *row("percent") << kind << "50%" << QStringList{"2"};
            *row("underscore") << kind << "a_b" << QStringList{"4"};
            *row("quote") << kind << "it's" << QStringList{"3"};
            *row("case") << kind << "eurusd" << QStringList{};
        }
    }
    // Adds five log texts with TIME_SORT 1 to 5. It then searches with the condition the dialect's
    // containsText builds around the bound :NEEDLE, and collects the matching keys in order.
    void textSearchMatchesLiterally()
    {
        QFETCH(QString, kind);
        QFETCH(QString, needle);
        QFETCH(QStringList, found);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        const QStringList texts = {"order EURUSD opened", "margin 50% reached", "it's EURUSD again",
                                   "a_b", "axb 500"};
        for (int i = 0; i < texts.size(); ++i) {
            DbQuery insert(*session, QStringLiteral("INSERT INTO BRIDGE_LOG (TIME_SORT, TYPE_LOG, "
                                                    "TEXT_LOG) VALUES (:T, 0, :X)"));
            insert.bind(":T", i + 1);
            insert.bind(":X", texts.at(i));
            QVERIFY(ExecQuery(insert));
        }
        DbQuery search(*session, QStringLiteral("SELECT TIME_SORT FROM BRIDGE_LOG WHERE ") +
                                     session->dialect().containsText(QStringLiteral("TEXT_LOG"),
                                                                     QStringLiteral(":NEEDLE")) +
                                     QStringLiteral(" ORDER BY TIME_SORT"));
        search.bind(":NEEDLE", needle);
        QVERIFY(OpenQuery(search));
        QStringList got;
        while (search.next())
            got.append(search.fieldText("TIME_SORT"));
        QCOMPARE(got, found);
    }

    void transactionCommitsAndRollsBack_data() { DbTest::AddKinds(); }
    // A rolled-back insert must leave SHABLON_ACC empty, and a committed insert must leave one
    // row. The seed holds no templates, so the counts are exactly 0 and 1.
    void transactionCommitsAndRollsBack()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        auto count = [&] {
            DbQuery q(*session, QStringLiteral("SELECT COUNT(*) AS N FROM SHABLON_ACC"));
            // -1 means the count could not be read, which keeps a failed count from passing as 0.
            return OpenQuery(q) && q.next() ? q.fieldInt("N", -1) : -1;
        };
        auto insert = [&] {
            DbQuery q(*session, QStringLiteral("INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC, "
                                               "ENABLE) VALUES (:N, 0)"));
            q.bind(":N", QStringLiteral("t"));
            return ExecQuery(q);
        };
        QVERIFY(session->beginTransaction());
        QVERIFY(insert());
        // The return value of rollbackTransaction is not checked. The count that follows shows
        // whether the rollback worked.
        session->rollbackTransaction();
        QCOMPARE(count(), 0);
        QVERIFY(session->beginTransaction());
        QVERIFY(insert());
        QVERIFY(session->commitTransaction());
        QCOMPARE(count(), 1);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because this
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDbQuery)
#include "tst_dbquery.moc"
