#pragma once

#include <QString>

#include <functional>

class DbSession;

// One row of BRIDGE_LOG as stored: the kind and the source key as read (0 when not numbers).
struct StoredLogRow
{
    qint64 pkBridgeLog = 0;
    int kind = 0;
    QString time;
    QString text;
    int pkSource = 0;
};

// What ReadServerLog reads, newest first (by PK_BRIDGE_LOG):
// - the time window: rows whose TIME_SORT is after `sinceTimeSort` (Unix seconds);
// - a search: rows whose TEXT_LOG contains `pattern` character for character ("%", "_" and
//   quotes included: the text is bound and compared as a plain substring, never as a LIKE
//   pattern), whatever their time.
struct ServerLogRead
{
    enum class Kind
    {
        TimeWindow,
        Search
    };
    Kind kind = Kind::TimeWindow;
    qint64 sinceTimeSort = 0;
    QString pattern;
    // Rows fetched per statement; the reading goes on block after block.
    int blockRows = 10000;
};

// Reads rows block by block (one bound statement per block, each starting below the last key
// read) and hands each to `take`, which returns false to stop the reading. Returns false when a
// statement failed (logged by the query layer); the rows handed so far stay handed.
bool ReadServerLog(DbSession &session, const ServerLogRead &read,
                   const std::function<bool(const StoredLogRow &)> &take);
