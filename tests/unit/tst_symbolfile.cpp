/*
 * Tests the symbol-file helpers: the table from venue number to venue name, the choice of a `.SYM`
 * file in the "Fix symbols" folder under a program folder, and the reading of that file into
 * TInfoParaChar entries. initTestCase finds the fixture folder once and keeps it in
 * m_programFolder. The data-driven tests and the read tests pass that folder as the program
 * folder. The last two tests build their own temporary folders instead, so they can test a folder
 * with no file and a name that tries to climb out of the folder.
 */
#include "model/symbolfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected values for one line of the symbol file. number is checked against both ident_many and
// nmb_write, name against both name fields, and digits against count_decimal and GetCountDigit().
struct Entry
{
    int number;
    QString name;
    double contract;
    int digits;
};

} // namespace

class TestSymbolFile final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void venueNames_data();
    void venueNames();
    void fileChoice_data();
    void fileChoice();
    void entries();
    void crLfAndComments();
    void noFileGivesEmptyList();
    void nameCannotLeaveTheFolder();

private:
    // Absolute path of the fixture folder. It is set once, before any test function runs, and read
    // by all the fixture-based tests.
    QString m_programFolder;
};

void TestSymbolFile::initTestCase()
{
    // Found through the tests folder: ccache may hand the compiler a relative source path.
    m_programFolder = QFINDTESTDATA("fixtures/symbolfiles");
    // QFINDTESTDATA returns an empty string when nothing is found. Failing in initTestCase skips
    // every later test, so they do not each fail on a wrong path.
    QVERIFY(!m_programFolder.isEmpty());
}

void TestSymbolFile::venueNames_data()
{
    // Named slots (0, 1, 15, 22, 24, 53, 59, 67) sit between numbers that must give an empty
    // string: the unnamed slots 21 and 23, then 68 and -1. Any of these that fails, instead of
    // returning empty, shows up as its own row.
    QTest::addColumn<int>("venue");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "MT4";
    QTest::newRow("1") << 1 << "CURENEX slave";
    QTest::newRow("15") << 15 << "LMAX";
    QTest::newRow("21 unnamed") << 21 << "";
    QTest::newRow("22") << 22 << "SAXO";
    QTest::newRow("23 unnamed") << 23 << "";
    QTest::newRow("24") << 24 << "PROTRADER slave";
    QTest::newRow("53") << 53 << "QOR";
    QTest::newRow("59") << 59 << "GAIN CAPITAL";
    QTest::newRow("67") << 67 << "EMAE";
    QTest::newRow("68") << 68 << "";
    QTest::newRow("-1") << -1 << "";
}

void TestSymbolFile::venueNames()
{
    QFETCH(int, venue);
    // QTEST compares the result with the "name" column of the current row.
    QTEST(SymbolFileVenueName(venue), "name");
}

void TestSymbolFile::fileChoice_data()
{
    // The file column holds only the file name; the folder is checked apart from it. The rows
    // trace the fallback order. With name "demo", venue 15 finds LMAX_demo.SYM. With "live" or an
    // empty name it falls back to LMAX.SYM. Venue 26, venue 0 with an empty name, the unnamed slot
    // 21 and venue 99 all end at default.SYM.
    QTest::addColumn<int>("venue");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("venue and name") << 15 << "demo"
                                    << "LMAX_demo.SYM";
    QTest::newRow("venue only") << 15 << "live"
                                << "LMAX.SYM";
    QTest::newRow("venue, empty name") << 15 << ""
                                       << "LMAX.SYM";
    QTest::newRow("default") << 26 << "demo"
                             << "default.SYM";
    QTest::newRow("editor's call") << 0 << ""
                                   << "default.SYM";
    QTest::newRow("unnamed slot") << 21 << "demo"
                                  << "default.SYM";
    QTest::newRow("beyond the table") << 99 << ""
                                      << "default.SYM";
}

void TestSymbolFile::fileChoice()
{
    QFETCH(int, venue);
    QFETCH(QString, name);
    QFETCH(QString, file);
    // Only the last two parts of the returned path are compared, so the test does not depend on
    // where the fixtures lie on disk.
    const QString path = FindSymbolFile(m_programFolder, venue, name);
    QCOMPARE(QFileInfo(path).fileName(), file);
    QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("Fix symbols"));
}

void TestSymbolFile::entries()
{
    // Venue 15 with "demo" reads LMAX_demo.SYM, the same file fileChoice picks for that pair. The
    // expected list keeps the order of the file, so number 7 comes before 4.
    const std::vector<TInfoParaChar> read = ReadSymbolFile(m_programFolder, 15, "demo");
    // The header line looks like a symbol and is still never read as one.
    const QList<Entry> expected = {
        {1, "EURUSD", 100000, 5},  {2, "USDJPY", 100000, 3}, {7, "GBPUSD", 100000, 4},
        {4, "XAUUSD", 100000, 4},  {5, "EURGBP", 100000, 4}, {9, "AUDUSD", 1000, 2},
        {10, "USDCHF", 100000, 4},
    };
    // The sizes are compared first, so read.at() in the loop never goes past the end.
    QCOMPARE(read.size(), size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const TInfoParaChar &entry = read.at(size_t(i));
        const Entry &want = expected.at(i);
        QCOMPARE(entry.ident_many, want.number);
        QCOMPARE(entry.nmb_write, want.number);
        QCOMPARE(entry.Name_many, want.name);
        QCOMPARE(entry.Name_many_all, want.name);
        QCOMPARE(entry.val_contract, want.contract);
        QCOMPARE(entry.count_decimal, want.digits);
        QCOMPARE(entry.GetCountDigit(), want.digits);
        // These fields are expected to be the same for every entry, whatever its line holds.
        QCOMPARE(entry.MODE_TRADEALLOWED, 1);
        QCOMPARE(entry.MinLotInt, 1.0);
        QCOMPARE(entry.MaxLotInt, 100000000.0);
        QCOMPARE(entry.StepLotInt, 1.0);
        QCOMPARE(entry.Spred, 10000);
        QCOMPARE(entry.value_1, 0.0);
        QCOMPARE(entry.value_2, 0.0);
    }
}

void TestSymbolFile::crLfAndComments()
{
    // Venue 15 with "live" reads LMAX.SYM, as fileChoice shows. From that file exactly one entry,
    // LMAXONLY, must come out.
    const std::vector<TInfoParaChar> read = ReadSymbolFile(m_programFolder, 15, "live");
    QCOMPARE(read.size(), size_t(1));
    QCOMPARE(read.front().Name_many, QStringLiteral("LMAXONLY"));
}

void TestSymbolFile::noFileGivesEmptyList()
{
    // Three empty results are checked in turn: a program folder with no "Fix symbols" at all, one
    // with an empty "Fix symbols" folder, and a null path given straight to ReadSymbolFileEntries.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(ReadSymbolFile(empty.path(), 15, "demo").empty());
    QVERIFY(QDir(empty.path()).mkdir("Fix symbols"));
    QVERIFY(ReadSymbolFile(empty.path(), 15, "demo").empty());
    QVERIFY(ReadSymbolFileEntries(QString()).empty());
}

void TestSymbolFile::nameCannotLeaveTheFolder()
{
    // Taken as it is, the name would reach <program>/secret.SYM through "Fix symbols/LMAX_/..".
    QTemporaryDir program;
    QVERIFY(program.isValid());
    QDir folder(program.path());
    // The LMAX_ folder is made so that the path through it exists on disk. secret.SYM holds a
    // header and one symbol line, so any entry read back would show that the file was reached.
    QVERIFY(folder.mkpath("Fix symbols/LMAX_"));
    QFile secret(folder.filePath("secret.SYM"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("header\n1,SECRET\n");
    secret.close();

    // Both helpers must turn the name down: the lookup gives an empty path, and the read gives an
    // empty list instead of the SECRET entry.
    QCOMPARE(FindSymbolFile(program.path(), 15, "/../../secret"), QString());
    QVERIFY(ReadSymbolFile(program.path(), 15, "/../../secret").empty());
}

QTEST_GUILESS_MAIN(TestSymbolFile)
#include "tst_symbolfile.moc"
