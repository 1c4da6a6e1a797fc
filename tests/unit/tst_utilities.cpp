/*
 * Unit tests for the folder, time-stamp, version-text and grid-fitting helpers, run by the Qt Test
 * framework without a GUI. All filesystem tests share one temporary folder owned by the test
 * object, so whatever one row or test creates is still there for the next. The grid tests fill a
 * FitGridInput with 20-pixel rows and a 17-pixel scroll bar and call FitGridColumns once or twice.
 * They then check the widths, the scroll-bar flags and the width the result asks the caller to
 * remember.
 */
#include "foundation/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestUtilities final : public QObject
{
    Q_OBJECT

private slots:
    void folderExists_data();
    void folderExists();
    void ensureFolder();
    void fileStamp_data();
    void fileStamp();
    void fileStampOfNow();
    void versionText();
    void fitGridColumns_data();
    void fitGridColumns();
    void fitGridNothingToDo();

private:
    // Created with the test object and removed with it; every filesystem test works below its
    // path.
    QTemporaryDir m_dir;
};

void TestUtilities::folderExists_data()
{
    QTest::addColumn<QString>("relative"); // below the test folder; "-" means the empty path
    QTest::addColumn<bool>("expected");

    QTest::newRow("folder") << "sub" << true;
    QTest::newRow("trailing slash") << "sub/" << true;
    QTest::newRow("trailing backslash") << "sub\\" << true;
    // A plain file also yields true, even with a trailing separator appended.
    QTest::newRow("file counts too") << "file.txt" << true;
    QTest::newRow("file with trailing slash") << "file.txt/" << true;
    QTest::newRow("missing") << "nothing" << false;
    QTest::newRow("empty path") << "-" << false;
}

void TestUtilities::folderExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);

    // This runs for every data row; mkpath succeeds when the folder already exists and WriteOnly
    // truncates the existing file, so each row sees the same state.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    QFile file(m_dir.filePath(QStringLiteral("file.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The empty-path row is encoded as "-" and becomes a null QString here; any other row is
    // joined to the test folder with a forward slash.
    const QString path =
        relative == QLatin1String("-") ? QString() : m_dir.path() + u'/' + relative;
    QCOMPARE(FolderExists(path), expected);
}

void TestUtilities::ensureFolder()
{
    // None of the three levels exists yet, so the parents must be created too; the second call
    // shows that an existing folder also counts as success.
    const QString nested = m_dir.filePath(QStringLiteral("Debug/a/b"));
    QVERIFY(EnsureFolder(nested));
    QVERIFY(QFileInfo(nested).isDir());
    QVERIFY(EnsureFolder(nested));

    // A file in the way is not a folder; saving into it would fail later.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!EnsureFolder(blocker));
    // A path below a file can never become a folder, and the empty path is rejected as well.
    QVERIFY(!EnsureFolder(blocker + QStringLiteral("/below")));
    QVERIFY(!EnsureFolder(QString()));
}

void TestUtilities::fileStamp_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("expected");

    // Expected form is day_month_year hour_minute_second, with two-digit fields and a four-digit
    // year.
    QTest::newRow("end of year") << QDateTime(QDate(2017, 12, 31), QTime(23, 5, 9))
                                 << "31_12_2017 23_05_09";
    QTest::newRow("leading zeros")
        << QDateTime(QDate(2003, 2, 1), QTime(4, 5, 6)) << "01_02_2003 04_05_06";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0))
                              << "29_02_2024 00_00_00";
}

void TestUtilities::fileStamp()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, expected);

    QCOMPARE(FileStamp(at), expected);
}

void TestUtilities::fileStampOfNow()
{
    // The current time cannot be predicted, so only the shape of the stamp is checked; on failure
    // the message shows a stamp.
    static const QRegularExpression form(
        QStringLiteral("^\\d\\d_\\d\\d_\\d{4} \\d\\d_\\d\\d_\\d\\d$"));
    QVERIFY2(form.match(FileStamp()).hasMatch(), qPrintable(FileStamp()));
}

void TestUtilities::versionText()
{
    // Only the start is anchored: three dot-separated numbers, after which any suffix is allowed.
    static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d+\\.\\d+"));
    QVERIFY2(form.match(ConsoleVersionText()).hasMatch(), qPrintable(ConsoleVersionText()));
}

using Widths = QList<int>;

void TestUtilities::fitGridColumns_data()
{
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<int>("gridHeight");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<Widths>("content");
    QTest::addColumn<bool>("hideFirst");
    QTest::addColumn<Widths>("expected");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("horizontal");

    // Rows are 20 pixels high, the scroll bar 17 wide.
    const Widths four{50, 60, 70, 80};
    // The four widths sum to 260, and each column grows by the same 34 pixels (50 to 84, 80 to
    // 114).
    QTest::newRow("four columns share the free width")
        << 400 << 300 << 5 << -1 << four << false << Widths{84, 94, 104, 114} << false << false;
    QTest::newRow("another remembered width refits")
        << 400 << 300 << 5 << 380 << four << false << Widths{84, 94, 104, 114} << false << false;
    QTest::newRow("rows exactly as high as the grid need no bar")
        << 400 << 300 << 15 << -1 << four << false << Widths{84, 94, 104, 114} << false << false;
    // 16 rows of 20 pixels make 320, more than the 300-pixel height; 417 minus the 17-pixel bar
    // leaves 400, hence the same widths as the 400-wide rows.
    QTest::newRow("vertical bar takes its width first")
        << 417 << 300 << 16 << -1 << four << false << Widths{84, 94, 104, 114} << true << false;
    QTest::newRow("remainder of the share is dropped")
        << 403 << 300 << 5 << -1 << four << false << Widths{85, 95, 105, 115} << false << false;
    QTest::newRow("content wider than the grid keeps its widths")
        << 200 << 300 << 5 << -1 << four << false << four << false << true;
    QTest::newRow("a share just below zero truncates to nothing")
        << 259 << 300 << 5 << -1 << four << false << four << false << true;
    // 100 rows need the vertical bar, and the 253 pixels left beside it are fewer than the 260 of
    // content, so both bars are needed.
    QTest::newRow("columns hidden behind the vertical bar scroll")
        << 270 << 300 << 100 << -1 << four << false << four << true << true;
    // The hidden column's own 30 pixels are not counted: the other four get the same widths as in
    // the first row.
    QTest::newRow("hidden first column gets width 1 and no share")
        << 400 << 300 << 5 << -1 << Widths{30, 50, 60, 70, 80} << true
        << Widths{1, 84, 94, 104, 114} << false << false;
    QTest::newRow("only a hidden column")
        << 400 << 300 << 5 << -1 << Widths{30} << true << Widths{1} << false << false;
    QTest::newRow("no columns") << 400 << 300 << 5 << -1 << Widths{} << false << Widths{} << false
                                << false;
    QTest::newRow("no rows") << 400 << 300 << 0 << -1 << Widths{399} << false << Widths{399}
                             << false << false;
}

void TestUtilities::fitGridColumns()
{
    QFETCH(int, gridWidth);
    QFETCH(int, gridHeight);
    QFETCH(int, rowCount);
    QFETCH(int, remembered);
    QFETCH(Widths, content);
    QFETCH(bool, hideFirst);
    QFETCH(Widths, expected);
    QFETCH(bool, vertical);
    QFETCH(bool, horizontal);

    FitGridInput input;
    input.gridWidth = gridWidth;
    input.gridHeight = gridHeight;
    input.rowCount = rowCount;
    input.defaultRowHeight = 20;
    input.scrollBarWidth = 17;
    input.contentWidths = content;
    input.hideFirstColumn = hideFirst;
    input.rememberedWidth = remembered;

    const FitGridResult result = FitGridColumns(input);
    QVERIFY(!result.nothingToDo);
    QCOMPARE(result.columnWidths, expected);
    QCOMPARE(result.verticalScrollBar, vertical);
    QCOMPARE(result.horizontalScrollBar, horizontal);
    // Every row expects a full fit, and each fit asks to remember the grid width it was made for.
    QCOMPARE(result.rememberedWidth, gridWidth);
}

void TestUtilities::fitGridNothingToDo()
{
    FitGridInput input;
    input.gridWidth = 400;
    input.gridHeight = 300;
    input.rowCount = 5;
    input.defaultRowHeight = 20;
    input.scrollBarWidth = 17;
    input.contentWidths = {50, 60, 70, 80};

    FitGridResult result = FitGridColumns(input);
    QVERIFY(!result.nothingToDo);
    input.rememberedWidth = result.rememberedWidth;
    input.rowCount = 500; // a changed content alone does not refit
    result = FitGridColumns(input);
    // The remembered width equals the grid width, so no widths are produced although the row count
    // changed.
    QVERIFY(result.nothingToDo);
    QVERIFY(result.columnWidths.isEmpty());
    QCOMPARE(result.rememberedWidth, 400);

    input.rememberedWidth = -1; // what a caller sets after changing the content
    result = FitGridColumns(input);
    // 500 rows of 20 pixels exceed the 300-pixel height, so 17 pixels go to the vertical bar and
    // each column grows by 30 instead of 34.
    QVERIFY(!result.nothingToDo);
    QVERIFY(result.verticalScrollBar);
    QCOMPARE(result.columnWidths, (Widths{80, 90, 100, 110}));
}

// Q_OBJECT is declared in this source file, so its moc output is included here.
QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
