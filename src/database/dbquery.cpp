#include "database/dbquery.h"

#include "database/dbsession.h"
#include "database/managerlog.h"
#include "database/sqldialect.h"

#include <QLocale>
#include <QSqlError>

namespace {

// Error texts of some servers quote the offending value; no bound value may reach the log.
QString withoutBoundValues(QString text, const QList<std::pair<QString, QVariant>> &binds)
{
    constexpr int ShortestRedacted = 3; // shorter values are keys and flags, and would blank
                                        // half of the message
    for (const auto &bound : binds) {
        const QString value = bound.second.toString();
        if (value.size() >= ShortestRedacted)
            text.replace(value, QStringLiteral("?"));
    }
    return text;
}

} // namespace

DbQuery::DbQuery(DbSession &session, const QString &statement)
    : m_session(session), m_sql(statement)
{
}

void DbQuery::setSql(const QString &statement)
{
    close();
    m_sql = statement;
    m_binds.clear();
}

void DbQuery::bind(const QString &placeholder, const QVariant &value)
{
    for (auto &bound : m_binds) {
        if (bound.first == placeholder) {
            bound.second = value;
            return;
        }
    }
    m_binds.append({placeholder, value});
}

void DbQuery::close()
{
    m_query.reset();
    m_record.clear();
    m_open = false;
    m_onRow = false;
}

bool DbQuery::next()
{
    m_onRow = m_open && m_query && m_query->next();
    return m_onRow;
}

int DbQuery::numRowsAffected() const
{
    return m_open && m_query ? m_query->numRowsAffected() : 0;
}

bool DbQuery::run()
{
    close();
    if (!m_session.isConnected())
        return false;
    m_query.emplace(m_session.database());
    m_query->setForwardOnly(true);
    bool ok = false;
    if (m_binds.isEmpty()) {
        // Unprepared: the server prepares only queries, not statements such as SET or DDL.
        ok = m_query->exec(m_sql);
    } else {
        ok = m_query->prepare(m_sql);
        for (const auto &[placeholder, value] : m_binds)
            m_query->bindValue(placeholder, value);
        ok = ok && m_query->exec();
    }
    if (ok) {
        m_record = m_query->record();
        m_open = true;
        return true;
    }
    const QSqlError error = m_query->lastError();
    m_query.reset();
    ManagerLog::writeStatementError(m_sql, withoutBoundValues(error.text(), m_binds));
    m_session.handleStatementError(error);
    return false;
}

QVariant DbQuery::value(const QString &column) const
{
    if (!m_open || !m_onRow)
        return QVariant();
    const int index = m_record.indexOf(column);
    if (index < 0)
        return QVariant();
    return m_query->value(index);
}

bool DbQuery::hasField(const QString &column) const
{
    return m_open && m_record.indexOf(column) >= 0;
}

QString DbQuery::fieldText(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QString();
    QString text = v.toString();
    text.remove(QChar(0));
    return text;
}

int DbQuery::fieldInt(const QString &column, int def) const
{
    bool ok = false;
    const int result = fieldText(column).trimmed().toInt(&ok);
    return ok ? result : def;
}

double DbQuery::fieldFloat(const QString &column, double def) const
{
    bool ok = false;
    const double result = QLocale::c().toDouble(fieldText(column).trimmed(), &ok);
    return ok ? result : def;
}

bool OpenQuery(DbQuery &query)
{
    return query.run();
}

bool ExecQuery(DbQuery &query)
{
    if (query.sql().trimmed().isEmpty()) {
        query.close();
        return false;
    }
    return query.run();
}

int ExecInsertReturningKey(DbQuery &query, const QString &keyColumn)
{
    const auto binds = query.boundValues();
    query.setSql(query.sql() + query.session().dialect().returningKey(keyColumn));
    for (const auto &[placeholder, value] : binds)
        query.bind(placeholder, value);
    if (!ExecQuery(query) || !query.next())
        return -1;
    const int key = query.fieldInt(keyColumn, -1);
    query.close();
    return key;
}

int CurrentSequenceValue(DbSession &session, const QString &sequence)
{
    const QString statement = session.dialect().sequenceCurrentValue(sequence);
    if (statement.isEmpty())
        return -1;
    DbQuery query(session, statement);
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("VALUE"), -1);
}
