#pragma once

#include "model/logline.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ConsoleSession;

// Whether the logged-in manager may read the server log: "ShowLog" is "on" (an absent key
// grants nothing).
bool ManagerMayReadServerLog(const ConsoleSession &session);

// The first TIME_SORT after the time window's start: the local date and time `days` days before
// `localNow`, counted in Unix seconds as if it were UTC (the bridge writes TIME_SORT so).
qint64 ServerLogWindowStart(const QDateTime &localNow, int days);

// Reads server log lines newest first, those the manager may see, and hands each to `take`
// until it returns false or `limit` lines were handed. Rows come from the database in blocks of
// `limit` rows. False when nothing could be read (no right, or a failed statement).
struct ServerLogRequest
{
    bool search = false;
    qint64 sinceTimeSort = 0; // the time window (search false)
    QString pattern;          // the search's text, matched character for character
    bool onlyWord = false;    // the search keeps only lines holding the pattern as a word
    int limit = 10000;
};
bool ReadServerLogLines(ConsoleSession &session, const ServerLogRequest &request,
                        const std::function<void(TFormLogMain &&)> &take);
