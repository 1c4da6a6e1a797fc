#include "foundation/utilities.h"

#include "version.h"

#include <QDir>
#include <QFileInfo>

bool FolderExists(const QString &path)
{
    QString name = path;
    if (name.size() > 1 && (name.endsWith(u'/') || name.endsWith(u'\\')))
        name.chop(1);
    return !name.isEmpty() && QFileInfo::exists(name);
}

bool EnsureFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // mkpath is true for a folder that is already there and false where a file is in the way.
    return QDir().mkpath(path);
}

QString FileStamp(const QDateTime &at)
{
    // The console's date and time format, made fit for a file name.
    QString text = at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).trimmed();
    text.replace(u'.', u'_');
    text.replace(u':', u'_');
    return text;
}

QString ConsoleVersionText()
{
    return QStringLiteral(CONSOLE_VERSION_TEXT);
}

FitGridResult FitGridColumns(const FitGridInput &input)
{
    FitGridResult result;
    result.rememberedWidth = input.gridWidth;
    if (input.gridWidth == input.rememberedWidth) {
        result.nothingToDo = true;
        return result;
    }

    const qint64 rowsHeight = qint64(input.rowCount) * input.defaultRowHeight;
    result.verticalScrollBar = rowsHeight > input.gridHeight;
    const int usableWidth = input.gridWidth - (result.verticalScrollBar ? input.scrollBarWidth : 0);

    result.columnWidths = input.contentWidths;
    const int firstFitted = input.hideFirstColumn && !result.columnWidths.isEmpty() ? 1 : 0;
    if (firstFitted == 1)
        result.columnWidths[0] = 1;

    // One pixel for the grid line; the share is truncated toward zero like the rest of the
    // integer arithmetic, so the columns never reach past the usable width.
    const qsizetype fittedCount = result.columnWidths.size() - firstFitted;
    if (fittedCount > 0) {
        qint64 used = 1;
        for (qsizetype i = firstFitted; i < result.columnWidths.size(); ++i)
            used += result.columnWidths.at(i);
        const qint64 extra = (usableWidth - used) / fittedCount;
        if (extra >= 0) {
            for (qsizetype i = firstFitted; i < result.columnWidths.size(); ++i)
                result.columnWidths[i] += int(extra);
        }
    }

    qint64 total = 0;
    for (const int width : std::as_const(result.columnWidths))
        total += width;
    // Compared with what remains beside a vertical bar: a column hidden behind it must still be
    // reachable.
    result.horizontalScrollBar = total > usableWidth;
    return result;
}
