#pragma once

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class DbSession;

// One statement on the session: its text with :NAME placeholders and the values bound to them.
// Statement texts are constants of the program; every value, whatever its origin, is bound.
// Run it with OpenQuery (reads) or ExecQuery (writes); then step with next() and read the current
// row with the field readers. Must not outlive its session.
//
// Rows are read forward only and, on a server that allows it, one at a time as they arrive, so
// a large result never sits in memory whole. Such a server connection carries one streaming
// result at a time: when another statement runs on the session while a query still has rows to
// give, that query first takes the rest of its rows into memory and goes on from there, so
// nested loops see every row.
class DbQuery final
{
public:
    explicit DbQuery(DbSession &session, const QString &statement = QString());
    ~DbQuery();
    DbQuery(const DbQuery &) = delete;
    DbQuery &operator=(const DbQuery &) = delete;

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
    // Whether the last run failed on a unique key, so that running it again may succeed.
    bool failedOnUniqueKey() const { return m_uniqueViolation; }

    // The column of the current row as text with every character of code 0 removed; empty when
    // the query is not open or not on a row, or the column is missing or NULL.
    QString fieldText(const QString &column) const;
    // The column parsed as a decimal integer; def when it is empty or not an integer.
    int fieldInt(const QString &column, int def) const;
    // The column parsed as a real with "." as decimal separator; def when it is not a finite
    // number.
    double fieldFloat(const QString &column, double def) const;
    // Whether the current row has the column (column names compare without regard to case).
    bool hasField(const QString &column) const;

private:
    friend bool OpenQuery(DbQuery &query);
    friend bool ExecQuery(DbQuery &query);
    friend void ReleaseStreamingQuery(DbSession &session);
    bool run();
    int columnIndex(const QString &column) const;
    QVariant value(const QString &column) const;
    void takeRemainingRows();
    void stopStreaming();
    void reportBrokenResult();

    // A column name as a caller asked for it and its index in the record (-1: not there).
    struct ColumnSlot
    {
        QString name;
        int index;
    };

    DbSession &m_session;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_binds;
    std::optional<QSqlQuery> m_query;
    QSqlRecord m_record;
    bool m_open = false;
    bool m_onRow = false;
    bool m_ended = false; // next() has returned false since the statement ran
    bool m_prepared = false;
    bool m_streaming = false;
    bool m_uniqueViolation = false;
    int m_rowsAffected = 0;
    // Row readers ask for the same names in the same order on every row: the slot after the
    // last one found is tried first, then the exact name, then the record's own search.
    mutable std::vector<ColumnSlot> m_columns;
    mutable QHash<QString, int> m_slotOfName;
    mutable std::size_t m_nextSlot = 0;
    // The rest of a result taken into memory (see above); m_bufferRow is the current row.
    std::optional<std::vector<QList<QVariant>>> m_buffer;
    std::ptrdiff_t m_bufferRow = -1;
};

// Makes the session's connection free for a statement that does not go through DbQuery (a
// transaction command, a LISTEN): a query still streaming rows on it takes the rest into memory.
void ReleaseStreamingQuery(DbSession &session);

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

// Runs an UPDATE (or DELETE) meant for exactly one row, named by its key: true only when it ran
// and touched that one row. A row another console deleted meanwhile (or a key matching several
// rows) is a write that did not happen, and the caller says "not saved" and changes nothing in
// memory or at the bridge.
bool ExecUpdateOneRow(DbQuery &query);

// Runs an INSERT with the dialect's clause that returns the new row's key; the key, or -1 when
// the insert failed or returned nothing.
int ExecInsertReturningKey(DbQuery &query, const QString &keyColumn);

// The current value of a key sequence ("SHABLON_ACC_SEQ", ...) in this session, -1 when unknown.
int CurrentSequenceValue(DbSession &session, const QString &sequence);
