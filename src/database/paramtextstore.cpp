/*
 * Reads one parameter-list cell, lets a caller's function edit the lines, and writes the result
 * back only when the text changed. MergeParamText wraps MergeParamTextInTransaction in its own
 * transaction and rolls back on any failure. Callers that open the transaction themselves call
 * MergeParamTextInTransaction directly. MergeParamEdits is meant to run as such an edit function.
 * It compares the list as first read with the list as edited, so only what the user changed
 * reaches the row as it is now.
 */
#include "database/paramtextstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/sqldialect.h"
#include "foundation/paramlist.h"

#include <QSet>

bool MergeParamTextInTransaction(DbSession &session, const ParamColumn &where, int key,
                                 const std::function<void(QStringList &)> &edit,
                                 QStringList *merged)
{
    // The dialect's lock clause goes after the key placeholder: for PostgreSQL it is " FOR
    // UPDATE", so the row stays locked until the caller commits or rolls back.
    DbQuery read(session, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :PK%4")
                              .arg(where.column, where.table, where.keyColumn,
                                   session.dialect().lockRowForUpdate()));
    read.bind(QStringLiteral(":PK"), key);
    // A missing row is a failure, so nothing is written.
    if (!OpenQuery(read) || !read.next())
        return false;
    const QString current = read.fieldText(where.column);
    // The read is closed before the update runs on the same session.
    read.close();

    QStringList params = ParamTextToList(current);
    edit(params);
    const QString stored = ParamListToText(params);
    // Unchanged text needs no statement, but *merged is still filled from the stored form.
    if (stored != current) {
        DbQuery write(session, QStringLiteral("UPDATE %1 SET %2 = :PARAM WHERE %3 = :PK")
                                   .arg(where.table, where.column, where.keyColumn));
        write.bind(QStringLiteral(":PARAM"), stored);
        write.bind(QStringLiteral(":PK"), key);
        // On failure the caller of the transaction rolls back; MergeParamText does so itself.
        if (!ExecUpdateOneRow(write))
            return false;
    }
    *merged = ParamTextToList(stored);
    return true;
}

bool MergeParamText(DbSession &session, const ParamColumn &where, int key,
                    const std::function<void(QStringList &)> &edit, QStringList *merged)
{
    if (!session.beginTransaction())
        return false;
    QStringList result;
    if (!MergeParamTextInTransaction(session, where, key, edit, &result)) {
        session.rollbackTransaction();
        return false;
    }
    // *merged is only filled once the commit has succeeded.
    if (!session.commitTransaction())
        return false;
    *merged = std::move(result);
    return true;
}

namespace {

// The names of a list's lines in order, each once (the first line of a name is in force).
QStringList namesOf(const QStringList &lines)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        // Lines with no '=' are skipped, and so are lines whose '=' is the first character.
        if (equals <= 0)
            continue;
        const QString name = line.left(equals);
        // Names are compared case-insensitively. "Lot=1" followed by "LOT=2" yields only "Lot".
        if (!seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            names.append(name);
        }
    }
    return names;
}

} // namespace

void MergeParamEdits(QStringList &params, const QStringList &loaded, const QStringList &edited)
{
    for (const QString &name : namesOf(edited)) {
        const QString value = GetParamValue(edited, name);
        // The name is set only when its value differs from the one read, or when there was no read
        // list at all.
        if (loaded.isEmpty() || value != GetParamValue(loaded, name))
            SetParamValue(params, name, value);
    }
    for (const QString &name : namesOf(loaded)) {
        // This catches names dropped from the edited list, and also names whose edited value is
        // empty. Each is set to an empty value, which removes it.
        if (GetParamValue(edited, name).isEmpty())
            SetParamValue(params, name, QString());
    }
}
