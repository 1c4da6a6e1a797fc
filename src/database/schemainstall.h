#pragma once

#include <QString>
#include <QStringList>

class DbSession;

// Splits a schema script into statements: a statement ends with a line ending in ";" outside a
// $$-quoted body and, for a trigger with a BEGIN ... END body, only at its "END;". Comment lines
// between statements are dropped; the final ";" is removed.
QStringList SplitSqlStatements(const QString &script);

// The embedded schema files of a dialect folder ("postgresql", "sqlite"), in order.
QStringList SchemaScripts(const QString &dialectFolder);

// Creates the tables, sequences and alert triggers in the session's database, in one
// transaction. Used by bridge-sim init-db and the tests; the console never creates tables.
// On failure returns false with *error naming the statement's first line and the server's error.
bool InstallSchema(DbSession &session, QString *error);
