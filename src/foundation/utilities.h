#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// True when a folder or a file of that name exists; one trailing "/" or "\" is ignored.
bool FolderExists(const QString &path);
// True when the folder exists or was created together with its missing parents. A plain file of
// that name is not a folder: the result is then false.
bool EnsureFolder(const QString &path);
// Local date and time for file names: 31.12.2017 23:05:09 gives "31_12_2017 23_05_09".
QString FileStamp(const QDateTime &at = QDateTime::currentDateTime());
// The program's version, set by the build from the project version.
QString ConsoleVersionText();

// Fitting a grid's columns to its width. All sizes in pixels. The grid measures are those of
// the area that shows cells: the headers are not part of it, a vertical scroll bar is.
struct FitGridInput
{
    int gridWidth = 0;
    int gridHeight = 0;
    int rowCount = 0;
    int defaultRowHeight = 0;
    int scrollBarWidth = 0;
    QList<int> contentWidths; // per column, column 0 first: the width its content needs
    bool hideFirstColumn = false;
    int rememberedWidth = -1; // the width of the last fit; -1 forces a new fit
};

struct FitGridResult
{
    bool nothingToDo = false; // the width did not change: leave the grid as it is
    QList<int> columnWidths;
    bool verticalScrollBar = false;
    bool horizontalScrollBar = false;
    int rememberedWidth = -1;
};

// Columns get their content widths plus an equal share of the free width (none when they do not
// fit); a hidden first column gets width 1 and no share.
FitGridResult FitGridColumns(const FitGridInput &input);
