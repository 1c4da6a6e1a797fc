/*
 * Installs the schema embedded in the program. SchemaScripts picks the files of the session
 * dialect's folder, SplitSqlStatements cuts each file into statements, and InstallSchema runs them
 * all in one transaction on the session's QSqlDatabase. After the commit, InstallSchema runs the
 * dialect's session set-up again.
 */
#include "database/schemainstall.h"

#include "database/dbsession.h"
#include "database/schemasql.h"
#include "database/sqldialect.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

QStringList SplitSqlStatements(const QString &script)
{
    // Matches text starting with CREATE TRIGGER that already holds a BEGIN, so the semicolons
    // inside the body do not end it.
    static const QRegularExpression triggerWithBody(
        QStringLiteral("^\\s*CREATE\\s+TRIGGER\\b.*\\bBEGIN\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList statements;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Blank and "--" lines are dropped only between statements; inside a statement they are
        // kept.
        if (current.isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))))
            continue;
        current += line + QLatin1Char('\n');
        if (!trimmed.endsWith(QLatin1Char(';')))
            continue;
        // An odd count of "$$" means the line lies inside a dollar-quoted body. For example, the
        // ";" of a body line after "AS $$" does not end the statement.
        if (current.count(QLatin1String("$$")) % 2 != 0)
            continue;
        // Inside a trigger body, "INSERT …;" continues the statement; only a line ending in "END;"
        // (any case) closes it.
        if (triggerWithBody.match(current).hasMatch() &&
            !trimmed.toUpper().endsWith(QLatin1String("END;")))
            continue;
        current = current.trimmed();
        // Drops the final ";" after trimming, so "SELECT 1;\n" becomes "SELECT 1".
        current.chop(1);
        statements.append(current);
        current.clear();
    }
    // Trailing text without a final ";" still becomes a statement, as it stands.
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

QStringList SchemaScripts(const QString &dialectFolder)
{
    QStringList scripts;
    // The slash keeps "sqlite" from matching files of another folder such as "sqlite2/".
    const QString prefix = dialectFolder + QLatin1Char('/');
    for (const SchemaFile &file : EmbeddedSchemaFiles()) {
        if (file.path.startsWith(prefix))
            scripts.append(QString::fromUtf8(file.text));
    }
    return scripts;
}

bool InstallSchema(DbSession &session, QString *error)
{
    // A disconnected session fails before any script is looked up.
    if (!session.isConnected()) {
        if (error)
            *error = QStringLiteral("The database session is not connected");
        return false;
    }
    const QStringList scripts = SchemaScripts(session.dialect().schemaFolder());
    // A dialect with no embedded files is an error, not an empty success.
    if (scripts.isEmpty()) {
        if (error)
            *error = QStringLiteral("No schema for %1").arg(session.dialect().driverName());
        return false;
    }
    QSqlDatabase db = session.database();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString &script : scripts) {
        for (const QString &statement : SplitSqlStatements(script)) {
            QSqlQuery query(db);
            // The error names only the first line of the statement, followed by the server's
            // message.
            if (!query.exec(statement)) {
                if (error)
                    *error = statement.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(": ") +
                             query.lastError().text();
                // The query is finished before the rollback, so no open statement holds the
                // transaction.
                query.finish();
                db.rollback();
                return false;
            }
        }
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // The set-up of the session (search path) ran before the schema existed; run it again.
    for (const QString &statement : session.dialect().sessionSetup()) {
        QSqlQuery query(db);
        // The results are not checked; the schema is already committed.
        query.exec(statement);
    }
    return true;
}
