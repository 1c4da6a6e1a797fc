#pragma once

#include <QtGlobal>

class BridgeCommands;
class ConsoleSession;
class TSource;
class TSymbolSource;

// The tick-history request of the Ticks tab and the matching of its reply. The reply (tick link
// code 12) names only the source and the symbol, and the session replaces the symbol's ListTick
// with whatever arrives; so the view asks here whether a reply answers what it asked last, and
// keeps its own copy of the records it shows (a later request or reply never frees a grid row).

// Why a request was or was not sent.
enum class TickRequestResult
{
    Sent,
    MainLinkDown, // the bridge is not connected: nothing is sent
    TickLinkDown, // the request goes on the tick link, which is down
    NoSource,
    NoSymbol,
    NotSent, // the link refused the bytes
};

// The connection state a request depends on.
struct TickLinkState
{
    bool mainUp = false;
    bool tickUp = false;
};
TickLinkState TickLinkStateOf(const ConsoleSession &session);

// What was asked: the source and symbol keys and the window of Unix seconds
// [timeStart − interval, timeStart + interval].
struct TickRequest
{
    int pkSource = 0;
    int pkSymbol = 0;
    qint64 timeStart = 0;
    qint64 interval = 0;
    qint64 from() const { return timeStart - interval; }
    qint64 to() const { return timeStart + interval; }
};

class TickQuery final
{
public:
    // Checks the links, the source and the symbol, empties the kept records of every symbol of
    // the source, resets the source's load window and sends code 12. Only a request that was
    // sent becomes the one replies are matched against; a refused one leaves no request
    // outstanding.
    TickRequestResult send(BridgeCommands &commands, TickLinkState links, TSource *source,
                           TSymbolSource *symbol, qint64 timeStart, qint64 interval);

    bool outstanding() const { return m_outstanding; }
    const TickRequest &request() const { return m_request; }

    // Whether a reply answers the outstanding request: same source and symbol, and every kept
    // record inside the asked window (a late reply to an earlier window of the same symbol is
    // told apart by its times). An answered request is no longer outstanding.
    bool acceptReply(const TSource &source, const TSymbolSource &symbol);
    // A reply for a symbol the source does not know: answers the request when it came from the
    // asked source.
    bool acceptFailure(const TSource &source);
    // Drops the outstanding request (its source went away, the model was reloaded).
    void forget() { m_outstanding = false; }

private:
    TickRequest m_request;
    bool m_outstanding = false;
};
