/*
 * Runs one SQL statement at a time on a DbSession through the QSqlQuery held in m_query, and hands
 * out its rows forward only. run() sends the text, prepared when values are bound; for a SELECT on
 * a connection other than SQLite it registers the query in t_streaming as the one whose rows are
 * still arriving for that session. Any later statement on the session first calls
 * ReleaseStreamingQuery, and the registered query copies its remaining rows into m_buffer. From
 * then on next() and value() read that buffer instead of the connection. Errors are logged with
 * bound values masked and then passed to the session.
 */
#include "database/dbquery.h"

#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/sqldialect.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>

#include <cmath>
#include <limits>

namespace {

// Error texts of some servers quote the offending value; no bound value may reach the log.
QString withoutBoundValues(QString text, const QList<std::pair<QString, QVariant>> &binds)
{
    constexpr int ShortestRedacted = 3; // shorter values are keys and flags, and would blank
                                        // half of the message
    for (const auto &bound : binds) {
        // Each bound value is matched by its text form. Example: a bound 12345 turns "key (12345)
        // exists" into "key (?) exists", while a bound 7 stays in the message.
        const QString value = bound.second.toString();
        if (value.size() >= ShortestRedacted)
            text.replace(value, QStringLiteral("?"));
    }
    return text;
}

// Per session, the query whose rows are still arriving on its connection. A session and its
// queries live on one thread.
thread_local QHash<const DbSession *, DbQuery *> t_streaming;

// Removes every code-0 character; the contains() check lets the usual text without one pass
// through unchanged.
QString withoutNul(QString text)
{
    if (text.contains(QChar(0)))
        text.remove(QChar(0));
    return text;
}

// The integer a whole number converts to; nothing when it does not fit an int.
std::optional<int> intOf(long double value)
{
    // The test is a negated pair of comparisons, so NaN, for which both comparisons are false, is
    // rejected too. Examples: 7.0 gives 7, while 7.5 and 3e9 give nothing.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return std::nullopt;
    if (value != std::trunc(value))
        return std::nullopt;
    return int(value);
}

} // namespace

// Called before any other use of the session's connection. The registered query copies its rows
// and removes its own entry, so afterwards no query of this session is streaming.
void ReleaseStreamingQuery(DbSession &session)
{
    if (DbQuery *streaming = t_streaming.value(&session))
        streaming->takeRemainingRows();
}

DbQuery::DbQuery(DbSession &session, const QString &statement)
    : m_session(session), m_sql(statement)
{
}

DbQuery::~DbQuery()
{
    // Closing removes the query from t_streaming, so the map never keeps a pointer to a destroyed
    // query.
    close();
}

void DbQuery::setSql(const QString &statement)
{
    // Closing first keeps a streaming or prepared result from outliving the text it was run with.
    close();
    m_sql = statement;
    m_binds.clear();
}

void DbQuery::bind(const QString &placeholder, const QVariant &value)
{
    // Placeholders compare exactly and keep the order in which they were first bound. Binding :A
    // twice keeps one entry holding the later value, so ExecInsertReturningKey can rebind a copied
    // list without creating duplicates.
    for (auto &bound : m_binds) {
        if (bound.first == placeholder) {
            bound.second = value;
            return;
        }
    }
    m_binds.append({placeholder, value});
}

void DbQuery::stopStreaming()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    auto found = t_streaming.find(&m_session);
    // Another query of the session may have registered since this one; only this query's own entry
    // is removed.
    if (found != t_streaming.end() && *found == this)
        t_streaming.erase(found);
}

void DbQuery::close()
{
    stopStreaming();
    // Freeing a prepared statement is itself a statement on the connection.
    if (m_query && m_prepared)
        ReleaseStreamingQuery(m_session);
    // Resetting the QSqlQuery drops its result; every field after it returns to the state of a
    // query that never ran.
    m_query.reset();
    m_record.clear();
    m_open = false;
    m_onRow = false;
    m_ended = false;
    m_prepared = false;
    m_rowsAffected = 0;
    m_columns.clear();
    m_slotOfName.clear();
    m_nextSlot = 0;
    m_buffer.reset();
    m_bufferRow = -1;
}

void DbQuery::reportBrokenResult()
{
    // Reached once next() or the row copy has run out of rows. A result that ended without an
    // error returns here and counts as complete.
    const QSqlError error = m_query->lastError();
    if (error.type() == QSqlError::NoError)
        return;
    // Rows stopped arriving before the end: the caller must not take the part for the whole.
    ManagerLog::writeStatementError(m_sql,
                                    withoutBoundValues(RedactedDbError(error.text()), m_binds));
    m_session.handleStatementError(error);
}

bool DbQuery::next()
{
    // Cleared first so that value() returns nothing after a false return, whichever path ends the
    // call.
    m_onRow = false;
    if (!m_open || m_ended)
        return false;
    // After takeRemainingRows the buffer stands in for the connection for the rest of the result.
    if (m_buffer) {
        ++m_bufferRow;
        m_onRow = m_bufferRow < std::ptrdiff_t(m_buffer->size());
        if (!m_onRow) {
            m_ended = true;
            // The new empty buffer frees the copied rows but stays engaged, so later calls keep to
            // this path and return false through m_ended.
            m_buffer.emplace();
        }
        return m_onRow;
    }
    if (!m_query)
        return false;
    m_onRow = m_query->next();
    if (!m_onRow) {
        m_ended = true;
        // The result is exhausted, so the registration is dropped before any error is handled and
        // the connection is free for other statements.
        stopStreaming();
        reportBrokenResult();
    }
    return m_onRow;
}

void DbQuery::takeRemainingRows()
{
    stopStreaming();
    if (!m_query || m_buffer)
        return;
    // The record fixed at run() gives the column count, so every copied row has the width that
    // value() indexes into.
    const int columns = m_record.count();
    std::vector<QList<QVariant>> rows;
    auto takeRow = [&] {
        QList<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(m_query->value(i));
        rows.push_back(std::move(row));
    };
    // The current row is copied first, so a caller partway through reading a row still finds it,
    // as buffer row 0.
    if (m_onRow)
        takeRow();
    // An ended result has nothing left to read. Otherwise the loop drains the connection, a
    // failure partway through is reported, and the rows read so far are kept.
    if (!m_ended) {
        while (m_query->next())
            takeRow();
        reportBrokenResult();
    }
    // Read before the QSqlQuery is dropped, because afterwards numRowsAffected() can only find the
    // count here.
    m_rowsAffected = m_query->numRowsAffected();
    m_query.reset();
    m_buffer = std::move(rows);
    // Example: on row 3 of 10, the buffer holds rows 3 to 10 and m_bufferRow is 0, so the next
    // call to next() moves to row 4. Before the first row it is -1, and next() lands on buffer row
    // 0.
    m_bufferRow = m_onRow ? 0 : -1;
}

int DbQuery::numRowsAffected() const
{
    if (!m_open)
        return 0;
    return m_query ? m_query->numRowsAffected() : m_rowsAffected;
}

bool DbQuery::run()
{
    // Any earlier result of this query is dropped, and failedOnUniqueKey then describes only this
    // run.
    close();
    m_uniqueViolation = false;
    if (!m_session.isConnected())
        return false;
    // Sending this statement would throw away the rows another query has not read yet.
    ReleaseStreamingQuery(m_session);
    m_session.noteStatement(m_sql);
    m_query.emplace(m_session.database());
    // Forward only: the PostgreSQL driver then asks for single-row mode and never holds more
    // than the current row; nothing here may scroll back or ask for the size.
    m_query->setForwardOnly(true);
    bool ok = false;
    if (m_binds.isEmpty()) {
        // Unprepared: the server prepares only queries, not statements such as SET or DDL.
        ok = m_query->exec(m_sql);
    } else {
        // Tells close() that the statement itself lives on the connection; a failed run clears the
        // flag again after dropping the query.
        m_prepared = true;
        ok = m_query->prepare(m_sql);
        // Values are bound even when prepare failed; ok then stays false and exec is skipped.
        for (const auto &[placeholder, value] : m_binds)
            m_query->bindValue(placeholder, value);
        ok = ok && m_query->exec();
    }
    if (ok) {
        m_record = m_query->record();
        m_open = true;
        // SQLite keeps any number of results open on one connection; the others do not.
        if (m_query->isSelect() && m_query->driver()->dbmsType() != QSqlDriver::SQLite) {
            m_streaming = true;
            t_streaming.insert(&m_session, this);
        }
        return true;
    }
    const QSqlError error = m_query->lastError();
    m_query.reset();
    m_prepared = false;
    // The error was read before the reset. The dialect decides whether it broke a unique key, so a
    // caller can retry, for instance with another key.
    m_uniqueViolation = m_session.dialect().isUniqueViolation(error);
    ManagerLog::writeStatementError(m_sql,
                                    withoutBoundValues(RedactedDbError(error.text()), m_binds));
    m_session.handleStatementError(error);
    return false;
}

int DbQuery::columnIndex(const QString &column) const
{
    if (!m_columns.empty()) {
        // The probe wraps to slot 0 after the last slot, so the first column asked for on the next
        // row is found at once.
        const std::size_t probe = m_nextSlot < m_columns.size() ? m_nextSlot : 0;
        const ColumnSlot &slot = m_columns[probe];
        if (slot.name == column) {
            m_nextSlot = probe + 1;
            return slot.index;
        }
    }
    const auto found = m_slotOfName.constFind(column);
    if (found != m_slotOfName.cend()) {
        m_nextSlot = std::size_t(*found) + 1;
        return m_columns[*found].index;
    }
    // The first time a name is asked for, the record's own search supplies the index, -1 when the
    // column is absent, and the result is cached as a new slot even when missing. Example: a
    // reader asking for A, B and C on each row fills slots 0 to 2 on the first row and hits the
    // probe every time after that.
    const int index = m_record.indexOf(column);
    m_slotOfName.insert(column, int(m_columns.size()));
    m_columns.push_back({column, index});
    m_nextSlot = m_columns.size();
    return index;
}

QVariant DbQuery::value(const QString &column) const
{
    // Outside a row every field reader sees a null value, and so returns its default.
    if (!m_open || !m_onRow)
        return QVariant();
    const int index = columnIndex(column);
    if (index < 0)
        return QVariant();
    if (m_buffer)
        return (*m_buffer)[std::size_t(m_bufferRow)].at(index);
    return m_query->value(index);
}

bool DbQuery::hasField(const QString &column) const
{
    // Missing columns are cached too, so a repeated check runs no further record search.
    return m_open && columnIndex(column) >= 0;
}

QString DbQuery::fieldText(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QString)
        return withoutNul(v.toString());
    return v.toString();
}

int DbQuery::fieldInt(const QString &column, int def) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return def;
    // Numbers as the driver delivers them; only texts are parsed.
    switch (v.typeId()) {
    // An Int is returned as it is. Wider integers and doubles pass through intOf and fall back to
    // def when fractional or beyond int: 2.0 gives 2, while 2.5 or 3000000000 give def.
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return intOf(static_cast<long double>(v.toULongLong())).value_or(def);
    case QMetaType::LongLong:
        return intOf(static_cast<long double>(v.toLongLong())).value_or(def);
    case QMetaType::Double:
        return intOf(v.toDouble()).value_or(def);
    case QMetaType::QString: {
        bool ok = false;
        // The text is cleaned and trimmed, so " 42 " gives 42 and "4.2" gives def.
        const int result = withoutNul(v.toString()).trimmed().toInt(&ok);
        return ok ? result : def;
    }
    default:
        break;
    }
    bool ok = false;
    // Any other type, such as a decimal or a byte array, is read through its text form.
    const int result = v.toString().trimmed().toInt(&ok);
    return ok ? result : def;
}

double DbQuery::fieldFloat(const QString &column, double def) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return def;
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double result = v.toDouble();
        if (std::isfinite(result))
            return result;
        // An infinite or NaN double falls through to the text parse below, whose final finite
        // check rejects it as well.
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return double(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return double(v.toULongLong());
    default:
        break;
    }
    const QString text = v.typeId() == QMetaType::QString ? withoutNul(v.toString()) : v.toString();
    bool ok = false;
    // The C locale fixes "." as the separator whatever the user's locale: "1.5" gives 1.5, while
    // "1,5" gives def.
    const double result = QLocale::c().toDouble(text.trimmed(), &ok);
    // "nan", "inf" and a text beyond the range of a double are no figure.
    return ok && std::isfinite(result) ? result : def;
}

bool OpenQuery(DbQuery &query)
{
    return query.run();
}

bool ExecQuery(DbQuery &query)
{
    // A blank text closes the query and sends nothing on the connection.
    if (query.sql().trimmed().isEmpty()) {
        query.close();
        return false;
    }
    return query.run();
}

bool ExecUpdateOneRow(DbQuery &query)
{
    // Zero rows and several rows both count as failure.
    return ExecQuery(query) && query.numRowsAffected() == 1;
}

int ExecInsertReturningKey(DbQuery &query, const QString &keyColumn)
{
    // setSql drops the bound values, so they are copied first and bound again to the extended
    // text.
    const auto binds = query.boundValues();
    query.setSql(query.sql() + query.session().dialect().returningKey(keyColumn));
    for (const auto &[placeholder, value] : binds)
        query.bind(placeholder, value);
    // The key comes from the first returned row. The query is closed after reading, so the
    // connection is not left streaming.
    if (!ExecQuery(query) || !query.next())
        return -1;
    const int key = query.fieldInt(keyColumn, -1);
    query.close();
    return key;
}

int CurrentSequenceValue(DbSession &session, const QString &sequence)
{
    const QString statement = session.dialect().sequenceCurrentValue(sequence);
    // A dialect without this statement returns empty text, which is taken as unknown.
    if (statement.isEmpty())
        return -1;
    DbQuery query(session, statement);
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("VALUE"), -1);
}
