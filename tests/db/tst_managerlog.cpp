// The error log "manager.log": line form, whole entries, the line cap and its batch trimming.

#include "foundation/managerlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

namespace {

// Returns the file's lines decoded as UTF-8, or an empty list when the file cannot be opened; the
// empty item that split leaves after the final newline is dropped, so "a\nb\n" gives two lines,
// not three.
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

// Replaces the file with count lines in the log's own form: a 19-character time, a space and "old
// i". They pass the same timestamp checks as written lines, and their numbers show which old lines
// a trim removed; count 0 leaves an empty file.
void fillLines(const QString &path, int count)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray block;
    for (int i = 0; i < count; ++i)
        block += "01.01.2020 00:00:00 old " + QByteArray::number(i) + '\n';
    file.write(block);
}

} // namespace

class TestManagerLog final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        // Runs before each test function, so every test starts without a log file and with
        // ManagerLog pointed at it, and a test that changes the path does not affect the next one.
        m_path = m_dir.filePath(QStringLiteral("manager.log"));
        QFile::remove(m_path);
        ManagerLog::setPath(m_path);
    }

    void lineForm()
    {
        ManagerLog::write(QStringLiteral("first"));
        ManagerLog::writeStatementError(QStringLiteral("SELECT *\r\nFROM X WHERE A = :A"),
                                        QStringLiteral("no such table: X"));
        const QStringList lines = readLines(m_path);
        // One plain entry is one line, and a statement error is four: a blank line, the statement
        // with its CR LF folded into one space, the error text and another blank line, so 1 + 4 =
        // 5.
        QCOMPARE(lines.size(), 5);
        for (const QString &line : lines) {
            // Characters 0 to 18 of every line, blank ones included, hold the time and character
            // 19 is a space, so the text always starts at 20, which is why the tests read it with
            // mid(20).
            QVERIFY(QDateTime::fromString(line.left(19), "dd.MM.yyyy hh:mm:ss").isValid());
            QCOMPARE(line.at(19), QLatin1Char(' '));
        }
        QCOMPARE(lines[0].mid(20), QStringLiteral("first"));
        QCOMPARE(lines[1].mid(20), QString());
        QCOMPARE(lines[2].mid(20), QStringLiteral("SELECT * FROM X WHERE A = :A"));
        QCOMPARE(lines[3].mid(20), QStringLiteral("no such table: X"));
        QCOMPARE(lines[4].mid(20), QString());
    }

    void capIsKept_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("entries");
        QTest::newRow("empty") << 0 << 3;
        // Each statement error adds four lines, so "just-below" ends exactly at MaxLines without a
        // trim, while "full-many" adds 12000 lines to a full file and has to trim more than once.
        QTest::newRow("just-below") << ManagerLog::MaxLines - 4 << 1;
        QTest::newRow("full") << ManagerLog::MaxLines << 1;
        QTest::newRow("over-full") << ManagerLog::MaxLines + 500 << 2;
        QTest::newRow("full-many") << ManagerLog::MaxLines << 3000;
    }
    void capIsKept()
    {
        QFETCH(int, existing);
        QFETCH(int, entries);
        fillLines(m_path, existing);
        for (int i = 0; i < entries; ++i)
            ManagerLog::writeStatementError(QStringLiteral("STATEMENT %1").arg(i),
                                            QStringLiteral("error"));
        const QStringList lines = readLines(m_path);
        QVERIFY(lines.size() <= ManagerLog::MaxLines);
        // The newest lines are all there, in order, and nothing but whole old lines went.
        QCOMPARE(lines.last().mid(20), QString());
        // With four lines per entry, the newest statement sits third from the end, before its
        // error line and the closing blank line.
        QCOMPARE(lines.at(lines.size() - 3).mid(20),
                 QStringLiteral("STATEMENT %1").arg(entries - 1));
        const int added = 4 * entries;
        if (existing + added <= ManagerLog::MaxLines) {
            QCOMPARE(lines.size(), existing + added);
        } else {
            // A trim removes a whole batch of the oldest lines, so after writing into a full file
            // the count lies between MaxLines - TrimBatch and MaxLines.
            QVERIFY(lines.size() >= ManagerLog::MaxLines - ManagerLog::TrimBatch);
            // Whole lines only: the first kept line still starts with its time.
            QVERIFY(QDateTime::fromString(lines.first().left(19), "dd.MM.yyyy hh:mm:ss").isValid());
        }
    }

    void trimsInBatches()
    {
        // Once trimmed, the following lines are appended without another rewrite: the file's
        // line count grows again by exactly what was written.
        fillLines(m_path, ManagerLog::MaxLines);
        ManagerLog::write(QStringLiteral("trigger"));
        const int afterTrim = readLines(m_path).size();
        // The write into the full file drops the TrimBatch oldest lines and adds one: "old 0" to
        // "old TrimBatch-1" go, and "old TrimBatch" becomes the first line.
        QCOMPARE(afterTrim, ManagerLog::MaxLines - ManagerLog::TrimBatch + 1);
        for (int i = 0; i < 100; ++i)
            ManagerLog::write(QStringLiteral("more %1").arg(i));
        const QStringList lines = readLines(m_path);
        QCOMPARE(lines.size(), afterTrim + 100);
        // Had any of the 100 later writes trimmed again, the first line would be a later "old"
        // line and the count would be lower.
        QCOMPARE(lines.first().mid(20), QStringLiteral("old %1").arg(ManagerLog::TrimBatch));
    }

    void otherWritersAreCounted()
    {
        // Lines added by another process between two writes still count towards the cap.
        ManagerLog::write(QStringLiteral("ours"));
        // fillLines replaces the file, "ours" included, with MaxLines lines written outside
        // ManagerLog; the next write must judge the cap from the file itself, not from a count of
        // its own writes.
        fillLines(m_path, ManagerLog::MaxLines);
        ManagerLog::write(QStringLiteral("ours again"));
        QVERIFY(readLines(m_path).size() <= ManagerLog::MaxLines);
    }

    void entriesFromThreadsStayWhole()
    {
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    ManagerLog::writeStatementError(QStringLiteral("S%1").arg(t),
                                                    QStringLiteral("E%1").arg(t));
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        const QStringList lines = readLines(m_path);
        // Four threads each write 200 four-line entries, so 3200 lines with none lost.
        QCOMPARE(lines.size(), 4 * 200 * 4);
        // Every group of four lines must be one entry: a blank line, "S<t>", the matching "E<t>"
        // and a blank line. statement.mid(1) is the thread number, so lines from two threads mixed
        // inside one group fail here.
        for (int i = 0; i < lines.size(); i += 4) {
            const QString statement = lines[i + 1].mid(20);
            QCOMPARE(lines[i].mid(20), QString());
            QCOMPARE(lines[i + 2].mid(20), QStringLiteral("E") + statement.mid(1));
            QCOMPARE(lines[i + 3].mid(20), QString());
        }
    }

    void unwritableFolderIsIgnored()
    {
        // The folder does not exist; the write is dropped without creating the folder or the file,
        // and the test only needs it to return.
        ManagerLog::setPath(m_dir.filePath(QStringLiteral("missing/folder/manager.log")));
        ManagerLog::write(QStringLiteral("lost"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing/folder/manager.log"))));
    }

    void defaultPathIsBesideTheProgramWhenWritable()
    {
        // An empty path selects the default. Its file name is always manager.log, and its folder
        // is checked only when the program's folder is writable, since otherwise another folder is
        // used and this test does not check which.
        ManagerLog::setPath(QString());
        const QString path = ManagerLog::path();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("manager.log"));
        if (QFileInfo(QCoreApplication::applicationDirPath()).isWritable())
            QCOMPARE(QFileInfo(path).absolutePath(),
                     QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath());
    }
};

QTEST_GUILESS_MAIN(TestManagerLog)
#include "tst_managerlog.moc"
