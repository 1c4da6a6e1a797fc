/*
 * Appends timestamped lines to one log file under a mutex and keeps it under MaxLines. Three
 * values are shared: the file's path, its size after this process's last write, and its line
 * count. Each write recounts only when the size on disk differs from that recorded size. When the
 * new lines would pass the cap, it trims through trimTo, and then it appends.
 */
#include "foundation/managerlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Everything below is guarded by logMutex: the path, and the line count of the file as this
// process last left it (recounted whenever the size shows that someone else wrote to it).
QMutex logMutex;
QString logPath;
// -1 means unknown and forces a recount on the next write.
qint64 knownSize = -1;
qint64 knownLines = 0;

// Counts "\n" bytes from the current position in 64 KiB chunks; a last line without one is not
// counted.
qint64 countLines(QFile &file)
{
    qint64 lines = 0;
    char buffer[65536];
    qint64 got = 0;
    while ((got = file.read(buffer, sizeof buffer)) > 0)
        lines += std::count(buffer, buffer + got, '\n');
    return lines;
}

// Rewrites the file with only its newest `keep` lines.
void trimTo(const QString &path, qint64 keep)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = in.readAll();
    in.close();
    // The start of the newest `keep` lines lies just after the (keep + 1)-th line end counted
    // from the end of the file.
    qsizetype start = 0;
    qint64 ends = 0;
    // With keep 2, "a\nb\nc\n" becomes "b\nc\n"; with fewer than keep + 1 line ends, start stays 0
    // and nothing is dropped.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all.at(i) != '\n')
            continue;
        if (ends == keep) {
            start = i + 1;
            break;
        }
        ++ends;
    }
    // QSaveFile replaces the file only on commit, so a failed rewrite leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(all.constData() + start, all.size() - start);
    out.commit();
}

// Callers hold logMutex.
QString effectivePath()
{
    return logPath.isEmpty() ? ManagerLog::defaultPath() : logPath;
}

} // namespace

QString ManagerLog::defaultPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    if (!programDir.isEmpty() && QFileInfo(programDir).isWritable())
        return QDir(programDir).filePath(QStringLiteral("manager.log"));
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    return QDir(dataDir).filePath(QStringLiteral("manager.log"));
}

void ManagerLog::setPath(const QString &path)
{
    QMutexLocker lock(&logMutex);
    logPath = path;
    knownSize = -1;
}

QString ManagerLog::path()
{
    QMutexLocker lock(&logMutex);
    return effectivePath();
}

void ManagerLog::write(const QString &text)
{
    writeLines({text});
}

void ManagerLog::writeLines(const QStringList &texts)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // All lines share one stamp; the entry is built before the lock is taken.
    QByteArray entry;
    for (QString text : texts) {
        text.replace(lineBreaks, QStringLiteral(" "));
        entry += (stamp + QLatin1Char(' ') + text).toUtf8();
        entry += '\n';
    }
    const qint64 added = texts.size();

    QMutexLocker lock(&logMutex);
    const QString path = effectivePath();
    QFile file(path);
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    if (size != knownSize) {
        knownLines = 0;
        if (file.open(QIODevice::ReadOnly)) {
            knownLines = countLines(file);
            file.close();
        }
    }
    // With 100000 lines known and 1 added, keep is 90000, so the file ends at 90001 lines; an
    // entry longer than MaxLines gives keep 0 and empties the file first.
    if (knownLines + added > MaxLines) {
        const qint64 keep = std::max<qint64>(0, MaxLines - std::max<qint64>(TrimBatch, added));
        trimTo(path, std::min(keep, knownLines));
        knownLines = std::min(keep, knownLines);
    }
    // A failed or short write leaves the line count in doubt, so knownSize -1 forces a recount
    // next time.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        knownSize = -1;
        return;
    }
    if (file.write(entry) != entry.size()) {
        file.close();
        knownSize = -1;
        return;
    }
    file.close();
    knownLines += added;
    // Recording the size after this write lets the next call skip the recount.
    knownSize = QFileInfo(path).size();
}

void ManagerLog::writeStatementError(const QString &statement, const QString &error)
{
    writeLines({QString(), statement, error, QString()});
}
