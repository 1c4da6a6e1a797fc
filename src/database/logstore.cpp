/*
 * Reads BRIDGE_LOG newest first by keyset paging. Each statement asks for rows whose key is at
 * most :LAST. After every row, :LAST drops to that row's key minus one, so the next block starts
 * just below the last row handed. statementFor builds the SQL once, and each block binds all
 * parameters again.
 */
#include "database/logstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/sqldialect.h"

#include <limits>

namespace {

QString statementFor(const DbSession &session, ServerLogRead::Kind kind)
{
    // The substring test is written by the session's dialect, so its SQL differs per database. The
    // time window is a plain comparison.
    QString condition =
        kind == ServerLogRead::Kind::Search
            ? session.dialect().containsText(QStringLiteral("TEXT_LOG"), QStringLiteral(":PATTERN"))
            : QStringLiteral("TIME_SORT > :SINCE");
    return QStringLiteral("SELECT PK_BRIDGE_LOG, TYPE_LOG, TIME_LOG, TEXT_LOG, PK_Source "
                          "FROM BRIDGE_LOG WHERE %1 AND PK_BRIDGE_LOG <= :LAST "
                          "ORDER BY PK_BRIDGE_LOG DESC LIMIT :BLOCK")
        .arg(condition);
}

} // namespace

bool ReadServerLog(DbSession &session, const ServerLogRead &read,
                   const std::function<bool(const StoredLogRow &)> &take)
{
    const QString statement = statementFor(session, read.kind);
    // Zero or negative blockRows becomes 1. With a block of 0, rows < block could never hold and
    // the loop would not end.
    const int block = qMax(1, read.blockRows);
    // The key column is a 32-bit integer; PostgreSQL types the parameter after it.
    qint64 last = std::numeric_limits<qint32>::max();
    for (;;) {
        DbQuery query(session, statement);
        if (read.kind == ServerLogRead::Kind::Search)
            query.bind(QStringLiteral(":PATTERN"), read.pattern);
        else
            query.bind(QStringLiteral(":SINCE"), read.sinceTimeSort);
        query.bind(QStringLiteral(":LAST"), last);
        query.bind(QStringLiteral(":BLOCK"), block);
        if (!OpenQuery(query))
            return false;
        int rows = 0;
        while (query.next()) {
            ++rows;
            StoredLogRow row;
            row.pkBridgeLog = query.fieldText(QStringLiteral("PK_BRIDGE_LOG")).toLongLong();
            row.kind = query.fieldInt(QStringLiteral("TYPE_LOG"), 0);
            row.time = query.fieldText(QStringLiteral("TIME_LOG"));
            row.text = query.fieldText(QStringLiteral("TEXT_LOG"));
            row.pkSource = query.fieldInt(QStringLiteral("PK_Source"), 0);
            // Set before take runs, so a stop or the next block resumes below this key.
            last = row.pkBridgeLog - 1;
            if (!take(row))
                return true;
        }
        // A short block means no older rows remain. With a block of 10000 and 25000 matching rows,
        // three statements run, returning 10000, 10000 and 5000 rows.
        if (rows < block)
            return true;
    }
}
