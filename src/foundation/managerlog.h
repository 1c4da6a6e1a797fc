#pragma once

#include <QString>
#include <QStringList>

// The error log file "manager.log": one line per text, "dd.MM.yyyy hh:mm:ss text". At most
// MaxLines lines are kept; when an append would pass the cap, the oldest lines are dropped in one
// batch (down to MaxLines - TrimBatch) so that the file is rewritten once per TrimBatch lines,
// not for every line. Safe to call from any thread; errors while writing are ignored.
class ManagerLog final
{
public:
    static constexpr int MaxLines = 100000;
    static constexpr int TrimBatch = 10000;

    // Beside the program when that folder is writable, else in the user's data folder.
    static QString defaultPath();
    static void setPath(const QString &path); // empty: defaultPath()
    static QString path();

    // Appends one line. Line breaks inside text become blanks, so every call is one line.
    static void write(const QString &text);
    // Appends several lines as one entry that no other writer can interleave.
    static void writeLines(const QStringList &texts);
    // The entry of a failed statement: an empty line, the statement, the error, an empty line.
    // Callers pass the statement text with its placeholders, never the bound values.
    static void writeStatementError(const QString &statement, const QString &error);
};
