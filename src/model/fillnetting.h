#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class InboundIndex;
class TOrderMainNew;
class TSource;
class TUserBridge;

// FIX fill netting, first in first out, of a list of orders: the same pairings, fields and count
// as TSource::CreateHystOrderFIX(list) on a FIX clearing or QOR_FIX source, for any list. Sorts
// the list by open time (stable). A pass costs linear time, not quadratic: fills of one symbol
// pair only with each other, a fill pairs with the first unpaired fill of the other direction,
// and that first fill only ever moves forward, since netting never makes an order pairable.
int NetFillsFifo(std::vector<TOrderMainNew *> &orders);

// Nets one pair of opposite fills of one symbol, `p` listed before `q` exactly when `pFirst`:
// the closed trade (crc 1) opens with the earlier fill and closes with the later one, whichever
// of the two objects carries it, and holds the matched volume; the other keeps what is left, or
// is consumed (crc 2) when the volumes are equal.
void NetFillPair(TOrderMainNew *p, TOrderMainNew *q, bool pFirst);

// After an order event of a FIX clearing or QOR_FIX source: nets the open fills of `user` in the
// symbol named `name`, and those of every group the index holds unsettled; the whole source when
// it is not settled yet (after a load). `changed` is the order of that group the event added or
// changed (none when it changed none, as a close). Then, as the whole-source netting does for the
// accounts it visits, walks the netted open orders from last to first: a closed trade gets its
// closing profit and goes to the history, a consumed fill or an order of a closed status is
// freed; each gets the operation ORDER_CLOSE. The index is kept in step in place. Returns the
// TicketKeys of the orders that left the open list. `watched`, when given, is set to none if its
// order is freed.
QList<std::int64_t> SettleFills(TSource &source, TUserBridge *user, const QString &name,
                                TOrderMainNew *changed, InboundIndex &index,
                                TOrderMainNew **watched = nullptr);
