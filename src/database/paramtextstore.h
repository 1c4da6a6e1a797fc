#pragma once

#include <QLatin1String>
#include <QStringList>

#include <functional>

class DbSession;

// A parameter-list column of one table, named by its key column. Only the console's own constant
// names go here: they become part of the statement text.
struct ParamColumn
{
    QLatin1String table;
    QLatin1String column;
    QLatin1String keyColumn;
};

// Applies `edit` to the text the row holds now, not to a copy held in memory, so keys that other
// sessions changed since this console read the row keep their values. One transaction: the row
// is read (locked against other writers where the database can), edited with the parameter-list
// helpers, written back in its stored form (quotes become blanks) when it changed, and committed.
// *merged receives the lines as stored. False, with nothing written, when the row is missing,
// the session is down or a statement fails.
bool MergeParamText(DbSession &session, const ParamColumn &where, int key,
                    const std::function<void(QStringList &)> &edit, QStringList *merged);
