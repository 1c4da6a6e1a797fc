/*
 * Maintains lookups of orders and order pairs beside the model. Every indexed order has an
 * OrderEntry in m_entries recording where it was placed, so removal and open/closed changes undo
 * exactly those placements in m_bySymbol, m_openByAccountSymbol and m_byTicket. Changes arrive
 * from callers and from the source list's removal signals. While m_valid is false, adds are
 * ignored, and lookups such as openOrdersOfSymbol call ensure(), which rebuilds every map from the
 * model and also resets the netting marks.
 */
#include "model/inboundindex.h"

#include "model/compare.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

namespace {

// 0 for a buy, 1 for a sell, -1 for other types.
int sideOf(const TOrderMainNew *order)
{
    if (order->TypeOrder == ORDER_BUY_BRIDGE)
        return 0;
    return order->TypeOrder == ORDER_SELL_BRIDGE ? 1 : -1;
}

// The owning source is the account's Parent when the order has an account with one, otherwise
// ParentOrder; with neither, addOrder skips the order.
TSource *accountSource(const TOrderMainNew *order)
{
    if (order->user_order && order->user_order->Parent)
        return order->user_order->Parent;
    return order->ParentOrder;
}

} // namespace

InboundIndex::InboundIndex(SourceList &sources, QObject *parent)
    : QObject(parent), m_sources(sources)
{
    connect(&sources, &SourceList::aboutToRemoveOrder, this,
            [this](TOrderMainNew *order) { removeOrder(order); });
    // An account's orders are announced one by one before the account goes.
    connect(&sources, &SourceList::aboutToRemoveSource, this,
            [this](TSource *source) { dropSource(source); });
    connect(&sources, &SourceList::aboutToRemoveUser, this,
            [this](TUserBridge *user) { dropUser(user); });
}

void InboundIndex::ensure()
{
    if (!m_valid)
        rebuild();
}

void InboundIndex::rebuild()
{
    m_entries.clear();
    m_bySymbol.clear();
    m_byTicket.clear();
    m_recipients.clear();
    m_origins.clear();
    m_openByAccountSymbol.clear();
    m_nettingSettled.clear();
    m_unsettled.clear();
    // Set before the loops because addOrder and addPair do nothing while m_valid is false;
    // m_nextSeq is not reset, so seq keeps growing across rebuilds.
    m_valid = true;
    for (const auto &source : m_sources.Sources()) {
        for (const auto &user : source->ListUser()) {
            // Open orders come from ListOrderUser and closed ones from ListOrderHyst, each in list
            // order, so seq follows each account's list order.
            for (const auto &order : user->ListOrderUser())
                addOrder(order.get(), true);
            for (const auto &order : user->ListOrderHyst())
                addOrder(order.get(), false);
        }
        for (const auto &pair : source->ListCompareOrder())
            addPair(*pair);
    }
}

// Closed orders only raise their account's count, so closedHoldersOfSymbol lists an account once
// however many closed orders it has.
void InboundIndex::placeBySymbol(TOrderMainNew *order, OrderEntry &entry)
{
    SymbolOrders &orders = m_bySymbol[entry.symbol];
    if (entry.open) {
        orders.open.insert(order);
        // Orders join an account's open list at its end, so appending keeps the list order.
        if (entry.user) {
            Group &group = m_openByAccountSymbol[AccountSymbol{entry.user, entry.symbol.name}];
            group.open.append(order);
            // Side and time are kept in the entry so the exact fill key can be erased later, even
            // after the order's type or open time changed; orders of neither side get no key.
            entry.side = sideOf(order);
            entry.time = order->TimeOrderCreate;
            if (entry.side >= 0)
                group.fills[entry.side].insert(FillKey{entry.time, entry.seq, order});
        }
    } else if (entry.user)
        ++orders.closedCount[entry.user];
}

// Works from the entry's stored values, so callers must run it before changing the entry; emptied
// groups, counts and symbol records are erased.
void InboundIndex::unplaceBySymbol(TOrderMainNew *order, const OrderEntry &entry)
{
    const auto it = m_bySymbol.find(entry.symbol);
    if (it == m_bySymbol.end())
        return;
    if (entry.open) {
        it->open.remove(order);
        if (entry.user) {
            const auto group = m_openByAccountSymbol.find({entry.user, entry.symbol.name});
            if (group != m_openByAccountSymbol.end()) {
                group->open.removeOne(order);
                if (entry.side >= 0)
                    group->fills[entry.side].erase(FillKey{entry.time, entry.seq, order});
                if (group->open.isEmpty())
                    m_openByAccountSymbol.erase(group);
            }
        }
    } else if (entry.user) {
        const auto count = it->closedCount.find(entry.user);
        // Example: two closed orders give a count of 2; the account leaves the list only when the
        // second one is removed or reopened.
        if (count != it->closedCount.end() && --*count <= 0)
            it->closedCount.erase(count);
    }
    if (it->open.isEmpty() && it->closedCount.isEmpty())
        m_bySymbol.erase(it);
}

void InboundIndex::addOrder(TOrderMainNew *order, bool open)
{
    // While invalid, the order is left for the next rebuild to read from the model; an order
    // already indexed is not added twice.
    if (!m_valid || !order || m_entries.contains(order))
        return;
    TSource *source = accountSource(order);
    if (!source)
        return;
    OrderEntry entry;
    entry.symbol = {source, order->InfoMany};
    entry.ticket = TicketKey(source->PK_SOURCE, order->IdentOrder);
    entry.user = order->user_order;
    entry.open = open;
    // Each order takes the next sequence number, which breaks ties between fills of equal open
    // time.
    entry.seq = m_nextSeq++;
    placeBySymbol(order, entry);
    m_byTicket[entry.ticket].append(order);
    m_entries.insert(order, entry);
}

void InboundIndex::removeOrder(TOrderMainNew *order)
{
    const auto it = m_entries.find(order);
    if (it == m_entries.end())
        return;
    unplaceBySymbol(order, *it);
    const auto ticket = m_byTicket.find(it->ticket);
    if (ticket != m_byTicket.end()) {
        ticket->removeOne(order);
        if (ticket->isEmpty())
            m_byTicket.erase(ticket);
    }
    m_entries.erase(it);
}

// An unknown order is simply added; otherwise it is unplaced under its old state and placed under
// the new one, keeping its seq and ticket entry.
void InboundIndex::setOpen(TOrderMainNew *order, bool open)
{
    const auto it = m_entries.find(order);
    if (it == m_entries.end()) {
        addOrder(order, open);
        return;
    }
    if (it->open == open)
        return;
    unplaceBySymbol(order, *it);
    it->open = open;
    placeBySymbol(order, *it);
}

void InboundIndex::addPair(const TCompareObject &pair)
{
    if (!m_valid)
        return;
    const std::int64_t src = TicketKey(pair.pk_source_src, pair.pk_order_src);
    const std::int64_t dst = TicketKey(pair.pk_source_dst, pair.pk_order_dst);
    m_recipients[src].append(dst);
    m_origins[dst].append(src);
}

void InboundIndex::dropSource(TSource *source)
{
    // Rare: the next use rebuilds without the source.
    Q_UNUSED(source);
    // With m_valid false, addOrder, addPair and markUnsettled ignore calls, and the next lookup's
    // ensure() rebuilds every map.
    m_valid = false;
    m_entries.clear();
    m_bySymbol.clear();
    m_byTicket.clear();
    m_openByAccountSymbol.clear();
    m_nettingSettled.clear();
    m_unsettled.clear();
}

void InboundIndex::dropUser(TUserBridge *user)
{
    // The account's orders are announced one by one; only the marks name the account itself.
    const TSource *source = user->Parent;
    const auto it = m_unsettled.find(source);
    if (it == m_unsettled.end())
        return;
    // The ordered list and the lookup set are filtered alike so they keep the same groups; an
    // emptied record is erased.
    it->groups.removeIf([user](const AccountSymbol &group) { return group.user == user; });
    it->marked.removeIf([user](const AccountSymbol &group) { return group.user == user; });
    if (it->groups.isEmpty())
        m_unsettled.erase(it);
}

const QSet<TOrderMainNew *> &InboundIndex::openOrdersOfSymbol(const TSource *source,
                                                              const QString &name)
{
    // A missing key returns this static empty set, so a reference can be returned in every case;
    // the lookups below follow the same pattern after ensure().
    static const QSet<TOrderMainNew *> none;
    ensure();
    const auto it = m_bySymbol.constFind(SymbolKey{source, name});
    return it == m_bySymbol.cend() ? none : it->open;
}

QList<TUserBridge *> InboundIndex::closedHoldersOfSymbol(const TSource *source, const QString &name)
{
    ensure();
    const auto it = m_bySymbol.constFind(SymbolKey{source, name});
    return it == m_bySymbol.cend() ? QList<TUserBridge *>() : it->closedCount.keys();
}

const QList<TOrderMainNew *> &InboundIndex::ordersOfTicket(std::int64_t ticketKey)
{
    static const QList<TOrderMainNew *> none;
    ensure();
    const auto it = m_byTicket.constFind(ticketKey);
    return it == m_byTicket.cend() ? none : *it;
}

const QList<std::int64_t> &InboundIndex::recipientsOf(std::int64_t ticketKey)
{
    static const QList<std::int64_t> none;
    ensure();
    const auto it = m_recipients.constFind(ticketKey);
    return it == m_recipients.cend() ? none : *it;
}

const QList<std::int64_t> &InboundIndex::originsOf(std::int64_t ticketKey)
{
    static const QList<std::int64_t> none;
    ensure();
    const auto it = m_origins.constFind(ticketKey);
    return it == m_origins.cend() ? none : *it;
}

const QList<TOrderMainNew *> &InboundIndex::openOrdersOfAccountSymbol(TUserBridge *user,
                                                                     const QString &name)
{
    static const QList<TOrderMainNew *> none;
    ensure();
    const auto it = m_openByAccountSymbol.constFind(AccountSymbol{user, name});
    return it == m_openByAccountSymbol.cend() ? none : it->open;
}

const std::set<InboundIndex::FillKey> &
InboundIndex::openFillsOfAccountSymbol(TUserBridge *user, const QString &name, bool buys)
{
    static const std::set<FillKey> none;
    ensure();
    const auto it = m_openByAccountSymbol.constFind(AccountSymbol{user, name});
    return it == m_openByAccountSymbol.cend() ? none : it->fills[buys ? 0 : 1];
}

InboundIndex::FillKey InboundIndex::fillKey(TOrderMainNew *order) const
{
    const auto it = m_entries.constFind(order);
    if (it == m_entries.cend())
        return FillKey{order->TimeOrderCreate, 0, order};
    return FillKey{order->TimeOrderCreate, it->seq, order};
}

// Only open orders with an account have a fill key. The old key is erased using the stored side
// and time because the order's fields may already be new; e.g. a buy turned sell leaves fills[0]
// and joins fills[1] under its new time, keeping its seq.
void InboundIndex::refreshFill(TOrderMainNew *order)
{
    const auto it = m_entries.find(order);
    if (it == m_entries.end() || !it->open || !it->user)
        return;
    const auto group = m_openByAccountSymbol.find({it->user, it->symbol.name});
    if (group == m_openByAccountSymbol.end())
        return;
    if (it->side >= 0)
        group->fills[it->side].erase(FillKey{it->time, it->seq, order});
    it->side = sideOf(order);
    it->time = order->TimeOrderCreate;
    if (it->side >= 0)
        group->fills[it->side].insert(FillKey{it->time, it->seq, order});
}

bool InboundIndex::isNettingSettled(const TSource *source)
{
    ensure();
    return m_nettingSettled.contains(source);
}

void InboundIndex::setNettingSettled(const TSource *source)
{
    ensure();
    m_nettingSettled.insert(source);
    // The full netting just done covered any marked groups, so their marks are dropped.
    m_unsettled.remove(source);
}

void InboundIndex::markUnsettled(TUserBridge *user, const QString &name)
{
    // Before a rebuild nothing is settled, so there is nothing to mark.
    if (!m_valid || !user || !m_nettingSettled.contains(user->Parent))
        return;
    Unsettled &marks = m_unsettled[user->Parent];
    AccountSymbol group{user, name};
    // The set keeps a group marked twice from appearing twice, so it stays at the place of its
    // first mark.
    if (!marks.marked.contains(group)) {
        marks.marked.insert(group);
        marks.groups.append(std::move(group));
    }
}

QList<InboundIndex::AccountSymbol> InboundIndex::takeUnsettled(const TSource *source)
{
    ensure();
    // take() removes the record, so a second call returns an empty list until groups are marked
    // again.
    return m_unsettled.take(source).groups;
}
