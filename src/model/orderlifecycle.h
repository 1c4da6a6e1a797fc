#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class InboundIndex;
class TOrderMainNew;
class TSource;
struct TcommandSendOrder;

// How far fill netting reaches after an order event on a FIX clearing or QOR_FIX source.
enum class NettingScope
{
    // The message's account and symbol, and the groups the index holds unsettled.
    AccountSymbol,
    // Every account of the source, the index rebuilt and every partner link recomputed: the
    // plain rule, kept to check the other against.
    Source
};

// What an order event did, for the caller's refresh queues and partner links.
struct OrderEventResult
{
    // The order the event leaves behind for the views (none when it was dropped or freed); the
    // caller queues it and its account.
    TOrderMainNew *order = nullptr;
    // A modification (ORDER_MODIFY or FILLED_ORDER) of an open order: the caller marks it
    // ORDER_MODIFY unless it is queued already.
    bool modified = false;
    // TicketKeys whose orders came, moved or went: the partner links that can have changed.
    QList<std::int64_t> movedTickets;
    // The whole source was netted: every partner link of every source must be recomputed.
    bool allPartners = false;
};

// Debug lines of the order lifecycle, in the order they are written.
using OrderEventLog = std::function<void(const QString &)>;

// Applies one order event (main link code 3) of `source` to the model: builds the order from the
// record; by its operation creates, closes or deletes, modifies or fills, activates, or changes
// the book of the account's order; on a FIX clearing or QOR_FIX source a create, close, delete or
// activation nets the fills. Keeps `index` in step.
OrderEventResult ApplyOrderEvent(TSource &source, const TcommandSendOrder &record,
                                 InboundIndex &index, NettingScope scope, const OrderEventLog &log);
