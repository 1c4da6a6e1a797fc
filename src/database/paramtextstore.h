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
// The same inside a transaction the caller opened (and commits or rolls back), for a write that
// changes other columns of the row with it.
bool MergeParamTextInTransaction(DbSession &session, const ParamColumn &where, int key,
                                 const std::function<void(QStringList &)> &edit,
                                 QStringList *merged);

// The edits of a list held in memory, applied to `params` (the list as the row holds it now):
// each name whose value in `edited` differs from its value in `loaded` (the list as it was read)
// is set to the edited value, and each name `loaded` has and `edited` lacks is removed. Names
// the edits did not touch keep the row's lines, so what another console changed meanwhile stays.
// With `loaded` empty every line of `edited` counts as an edit.
void MergeParamEdits(QStringList &params, const QStringList &loaded, const QStringList &edited);
