/*
 * Sends the Ticks tab's tick-history request and decides whether a later reply or failure answers
 * it. send checks the connection state taken from TickLinkStateOf, empties the source's kept tick
 * records and records the request only once the command went out. acceptReply and acceptFailure
 * then compare an incoming reply with that recorded request and clear the outstanding flag when it
 * matches.
 */
#include "session/tickactions.h"

#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"

#include <algorithm>

TickLinkState TickLinkStateOf(const ConsoleSession &session)
{
    const BridgeLink *link = session.link();
    // With no link object both links count as down, so send reports MainLinkDown.
    if (!link)
        return {};
    return {link->isMainConnected(), link->isTickConnected()};
}

TickRequestResult TickQuery::send(BridgeCommands &commands, TickLinkState links, TSource *source,
                                  TSymbolSource *symbol, qint64 timeStart, qint64 interval)
{
    if (!links.mainUp)
        return TickRequestResult::MainLinkDown;
    if (!links.tickUp)
        return TickRequestResult::TickLinkDown;
    if (!source)
        return TickRequestResult::NoSource;
    // The symbol must be the very one the source holds under that key, not just any symbol
    // carrying the same key.
    if (!symbol || source->GetSymbol(symbol->PK_SymbolSource) != symbol)
        return TickRequestResult::NoSymbol;

    // The records of the last reply go; the view shows its own copy of them.
    for (const auto &each : source->ListSymbol())
        each->ListTick.clear();
    // The load window is reset inverted, start set high and finish set low, so it covers no time
    // at all until something widens it.
    source->time_load_start_Glob = 2147483647;
    source->time_load_finish_Glob = -2147483647;

    // Cleared before sending, so a refused send leaves no request outstanding and replies to an
    // earlier request no longer match.
    m_outstanding = false;
    if (!commands.RefreshTick(source->PK_SOURCE, symbol->PK_SymbolSource, timeStart, interval))
        return TickRequestResult::NotSent;
    m_request = {source->PK_SOURCE, symbol->PK_SymbolSource, timeStart, interval};
    m_outstanding = true;
    return TickRequestResult::Sent;
}

bool TickQuery::acceptReply(const TSource &source, const TSymbolSource &symbol)
{
    if (!m_outstanding || source.PK_SOURCE != m_request.pkSource ||
        symbol.PK_SymbolSource != m_request.pkSymbol)
        return false;
    const qint64 from = m_request.from();
    const qint64 to = m_request.to();
    // An empty ListTick passes this check, so an empty reply for the asked symbol answers the
    // request. Example: timeStart 1000 and interval 60 give the window 940 to 1060; a single
    // record at 900 makes the reply not match.
    const bool inWindow = std::all_of(symbol.ListTick.cbegin(), symbol.ListTick.cend(),
                                      [&](const TTickSaveRec &record) {
                                          return record.timeTick >= from && record.timeTick <= to;
                                      });
    if (!inWindow)
        return false;
    m_outstanding = false;
    return true;
}

bool TickQuery::acceptFailure(const TSource &source)
{
    if (!m_outstanding || source.PK_SOURCE != m_request.pkSource)
        return false;
    m_outstanding = false;
    return true;
}
