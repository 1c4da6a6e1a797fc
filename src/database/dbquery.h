#pragma once

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class DbSession;

// One statement on the session: its text with :NAME placeholders and the values bound to them.
// Statement texts are constants of the program; every value, whatever its origin, is bound.
// Run it with OpenQuery (reads) or ExecQuery (writes); then step with next() and read the current
// row with the field readers. Must not outlive its session.
class DbQuery final
{
public:
    explicit DbQuery(DbSession &session, const QString &statement = QString());

    DbSession &session() const { return m_session; }
    // Replaces the text, drops the bound values and closes the query.
    void setSql(const QString &statement);
    const QString &sql() const { return m_sql; }
    // Binds value to the placeholder (":NAME"); a null QVariant binds SQL NULL.
    void bind(const QString &placeholder, const QVariant &value);
    const QList<std::pair<QString, QVariant>> &boundValues() const { return m_binds; }

    bool isOpen() const { return m_open; }
    void close();
    // Moves to the next row (the first after OpenQuery); false at the end or when not open.
    bool next();
    int numRowsAffected() const;

    // The column of the current row as text with every character of code 0 removed; empty when
    // the query is not open or not on a row, or the column is missing or NULL.
    QString fieldText(const QString &column) const;
    // The column parsed as a decimal integer; def when it is empty or not an integer.
    int fieldInt(const QString &column, int def) const;
    // The column parsed as a real with "." as decimal separator; def when it is not a number.
    double fieldFloat(const QString &column, double def) const;
    // Whether the current row has the column (column names compare without regard to case).
    bool hasField(const QString &column) const;

private:
    friend bool OpenQuery(DbQuery &query);
    friend bool ExecQuery(DbQuery &query);
    bool run();
    QVariant value(const QString &column) const;

    DbSession &m_session;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_binds;
    std::optional<QSqlQuery> m_query;
    QSqlRecord m_record;
    bool m_open = false;
    bool m_onRow = false;
};

// Runs a query that returns rows. Runs nothing and returns false while the session is lost or
// not connected. A failing statement is logged to manager.log (empty line, statement text,
// error, empty line; never the bound values) and leaves the query closed; a lost connection also
// marks the session lost. Never throws.
bool OpenQuery(DbQuery &query);

// Runs a statement that changes data. Returns false, running nothing, while the session is lost
// or not connected or when the text is blank; returns false after logging when it fails. A
// caller whose write returned false must tell the user: the change was not saved (or, when the
// session was lost during the statement, may or may not have been). It is never re-run.
// Statements ending in RETURNING leave their rows readable through next().
bool ExecQuery(DbQuery &query);

// Runs an INSERT with the dialect's clause that returns the new row's key; the key, or -1 when
// the insert failed or returned nothing.
int ExecInsertReturningKey(DbQuery &query, const QString &keyColumn);

// The current value of a key sequence ("SHABLON_ACC_SEQ", ...) in this session, -1 when unknown.
int CurrentSequenceValue(DbSession &session, const QString &sequence);
