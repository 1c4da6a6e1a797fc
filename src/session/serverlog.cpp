/*
 * Gates and drives the manager's server-log view: a right check on the session's "ShowLog"
 * parameter, the start of a time window, and a read that turns stored rows into log lines, filters
 * them by word and by the manager's view of sources, and hands them on. ReadServerLogLines checks
 * the right itself, so a caller need not call ManagerMayReadServerLog first.
 */
#include "session/serverlog.h"

#include "database/logstore.h"
#include "foundation/paramlist.h"
#include "session/consolesession.h"
#include "session/inbound.h"

bool ManagerMayReadServerLog(const ConsoleSession &session)
{
    return session.isLoggedIn() && GetParamValue(session.manager().ListParamManager,
                                                 QStringLiteral("ShowLog")) == QLatin1String("on");
}

qint64 ServerLogWindowStart(const QDateTime &localNow, int days)
{
    const QDateTime start = localNow.addDays(-qint64(days));
    // The start's local date and time are relabelled as UTC without shifting them, so 10:00 local
    // becomes the Unix seconds of 10:00 UTC whatever the local offset.
    return QDateTime(start.date(), start.time(), Qt::UTC).toSecsSinceEpoch();
}

bool ReadServerLogLines(ConsoleSession &session, const ServerLogRequest &request,
                        const std::function<void(TFormLogMain &&)> &take)
{
    // A limit of 0 or less reads nothing and answers false, the same as a missing right or
    // database.
    if (!ManagerMayReadServerLog(session) || session.database() == nullptr || request.limit <= 0)
        return false;
    ServerLogRead read;
    read.kind = request.search ? ServerLogRead::Kind::Search : ServerLogRead::Kind::TimeWindow;
    read.sinceTimeSort = request.sinceTimeSort;
    read.pattern = request.pattern;
    read.blockRows = request.limit;
    LogDisplayFilter word;
    word.text = request.pattern;
    word.onlyWord = request.onlyWord;
    const ViewingManager viewer = session.inbound().viewer().manager;
    int handed = 0;
    return ReadServerLog(*session.database(), read, [&](const StoredLogRow &row) {
        TFormLogMain line = LogLineFromStored(row.kind, row.time, row.text, row.pkSource);
        // Only a search applies the word filter; a skipped line returns true, so reading goes on
        // and the line is not counted.
        if (request.search && !word.passesText(line.log_string))
            return true;
        if (!GetUserTextInManager(session.sources(), viewer, line.log_string, line.PK_Source))
            return true;
        take(std::move(line));
        // Only handed lines count; returning false stops ReadServerLog, e.g. with limit 3 the
        // third handed line ends the read.
        return ++handed < request.limit;
    });
}
