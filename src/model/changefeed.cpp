/*
 * Collects which sources, symbol prices, accounts and orders of one list changed, so they can be
 * handed out together. Sources, symbols and accounts keep a vector plus an index in the object's
 * FeedSlot: a second mark does nothing, and unmarking nulls the entry in place. Orders keep only a
 * flag, and addresses removed while marked go into a set. drain settles account figures, moves the
 * live entries out and resets flags and slots. The free markChanged functions route to the feed of
 * the object's list, or only set the flag when there is none.
 */
#include "model/changefeed.h"

#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <algorithm>
#include <utility>

namespace {

ChangeFeed *feedOf(const TSource *source)
{
    // Null when there is no source or the source belongs to no list; the callers then fall back to
    // setting flags only.
    return source && source->List() ? &source->List()->changes() : nullptr;
}

// These per-kind overloads let the templates below reach each kind's slot, null test and flag.
FeedSlot &slotOf(TSource *source)
{
    return source->changeSlot;
}
FeedSlot &slotOf(const ChangedSymbol &changed)
{
    return changed.symbol->changeSlot;
}
FeedSlot &slotOf(TUserBridge *user)
{
    return user->changeSlot;
}

bool isEmptySlot(TSource *source)
{
    return source == nullptr;
}
bool isEmptySlot(const ChangedSymbol &changed)
{
    return changed.symbol == nullptr;
}
bool isEmptySlot(TUserBridge *user)
{
    return user == nullptr;
}

// The design's flag of each kind; orders have none.
void clearFlag(TSource *source)
{
    source->key_delta_source = false;
}
void clearFlag(const ChangedSymbol &changed)
{
    changed.symbol->Key_delta_price = false;
}
void clearFlag(TUserBridge *user)
{
    user->key_delta_PL = false;
}

} // namespace

// Empties a marked list (dropping the empty slots) into `out`; the feed keeps no capacity.
template <class T> void ChangeFeed::take(std::vector<T> &list, std::vector<T> &out)
{
    // Entries nulled by unmark are dropped here, so the batch holds only live objects.
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const T &item) { return isEmptySlot(item); }),
        list.end());
    for (const T &item : list) {
        clearFlag(item);
        // Every slot goes back to -1 before the list is emptied; otherwise a later push would
        // treat the object as still marked.
        slotOf(item).m_at = -1;
    }
    // Exchanging with a fresh vector leaves the list empty and without capacity, while out
    // receives the old storage.
    out = std::exchange(list, {});
}

template <class T> void ChangeFeed::push(std::vector<T> &list, FeedSlot &slot, T item)
{
    // An object already marked keeps its first position, so the batch lists it once, in order of
    // first mark.
    if (slot.m_at >= 0)
        return;
    // Indices only grow until take compacts the list, and take resets every slot, so m_at always
    // indexes this object's entry.
    slot.m_at = std::int32_t(list.size());
    list.push_back(item);
}

template <class T> void ChangeFeed::clear(std::vector<T> &list, FeedSlot &slot)
{
    if (slot.m_at < 0)
        return;
    // The entry is nulled rather than erased so the indices held in other objects' slots stay
    // valid.
    list[std::size_t(slot.m_at)] = T{};
    slot.m_at = -1;
}

void ChangeFeed::markSource(TSource *source)
{
    if (!source)
        return;
    source->key_delta_source = true;
    push(m_sources, source->changeSlot, source);
}

void ChangeFeed::markSymbol(TSource *source, TSymbolSource *symbol)
{
    if (!symbol)
        return;
    symbol->Key_delta_price = true;
    push(m_symbols, symbol->changeSlot, ChangedSymbol{source, symbol});
}

void ChangeFeed::markAccount(TUserBridge *user)
{
    if (!user)
        return;
    user->key_delta_PL = true;
    push(m_accounts, user->changeSlot, user);
}

void ChangeFeed::markOrder(TOrderMainNew *order)
{
    if (!order)
        return;
    if (order->user_order)
        order->user_order->invalidateSums(order->SymbolSource);
    if (order->m_changeMarked)
        return;
    order->m_changeMarked = true;
    // A new order at the address of one removed while marked: the old entry stands for it.
    if (!m_goneOrders.isEmpty() && m_goneOrders.remove(order))
        return;
    m_orders.push_back(order);
}

void ChangeFeed::unmark(TSource *source)
{
    clear(m_sources, source->changeSlot);
}

void ChangeFeed::unmark(TSymbolSource *symbol)
{
    if (symbol->changeSlot.m_at >= 0) {
        m_symbols[std::size_t(symbol->changeSlot.m_at)] = ChangedSymbol{};
        symbol->changeSlot.m_at = -1;
    }
}

void ChangeFeed::unmark(TUserBridge *user)
{
    clear(m_accounts, user->changeSlot);
}

void ChangeFeed::unmark(TOrderMainNew *order)
{
    if (!order->m_changeMarked)
        return;
    order->m_changeMarked = false;
    // The entry in m_orders stays; the set makes drain and the readers skip it without touching
    // the order.
    m_goneOrders.insert(order);
}

bool ChangeFeed::handsOut(const TOrderMainNew *order) const
{
    // The set is tested first, so the memory of a freed order is never read: && stops before
    // m_changeMarked.
    return !m_goneOrders.contains(order) && order->m_changeMarked;
}

std::vector<TOrderMainNew *> ChangeFeed::markedOrders() const
{
    std::vector<TOrderMainNew *> orders;
    std::copy_if(m_orders.cbegin(), m_orders.cend(), std::back_inserter(orders),
                 [this](const TOrderMainNew *order) { return handsOut(order); });
    return orders;
}

std::vector<TUserBridge *> ChangeFeed::markedAccounts() const
{
    std::vector<TUserBridge *> accounts;
    std::copy_if(m_accounts.cbegin(), m_accounts.cend(), std::back_inserter(accounts),
                 [](const TUserBridge *user) { return user != nullptr; });
    return accounts;
}

qsizetype ChangeFeed::markCount() const
{
    const auto live = [](const auto &list) {
        return qsizetype(std::count_if(list.cbegin(), list.cend(),
                                       [](const auto &item) { return !isEmptySlot(item); }));
    };
    // Orders are counted through markedOrders, so the entries of removed orders do not count.
    return live(m_sources) + live(m_symbols) + live(m_accounts) + qsizetype(markedOrders().size());
}

void ChangeFeed::settleAccounts()
{
    // A price change concerns every account holding an order of the symbol, open or closed.
    for (const ChangedSymbol &changed : m_symbols) {
        // Slots emptied by unmark are skipped.
        if (!changed.symbol)
            continue;
        for (TUserBridge *user : changed.symbol->Holders())
            markAccount(user);
    }
    for (TOrderMainNew *order : m_orders) {
        if (handsOut(order) && order->user_order)
            markAccount(order->user_order);
    }
    // Runs after both marking loops, so accounts just marked for ticks or orders are brought up to
    // date too.
    for (TUserBridge *user : m_accounts) {
        if (user)
            user->FloatingProfit();
    }
}

ChangeBatch ChangeFeed::drain()
{
    // Settling first puts the accounts it marks into this same batch.
    settleAccounts();
    ChangeBatch batch;
    take(m_sources, batch.sources);
    take(m_symbols, batch.symbols);
    take(m_accounts, batch.accounts);
    batch.orders.reserve(m_orders.size());
    for (TOrderMainNew *order : m_orders) {
        if (handsOut(order)) {
            order->m_changeMarked = false;
            batch.orders.push_back(order);
        }
    }
    // Both order containers are reset together: once m_orders is empty, the gone addresses no
    // longer stand for any entry.
    m_orders = {};
    m_goneOrders = {};
    return batch;
}

void markChanged(TSource *source)
{
    if (!source)
        return;
    // With no feed the source only gets its flag, and no drain will hand it out.
    if (ChangeFeed *feed = feedOf(source))
        feed->markSource(source);
    else
        source->key_delta_source = true;
}

void markChanged(TSource *source, TSymbolSource *symbol)
{
    if (!symbol)
        return;
    if (ChangeFeed *feed = feedOf(source))
        feed->markSymbol(source, symbol);
    else
        symbol->Key_delta_price = true;
}

void markChanged(TUserBridge *user)
{
    if (!user)
        return;
    if (ChangeFeed *feed = feedOf(user->Parent))
        feed->markAccount(user);
    else
        user->key_delta_PL = true;
}

void markChanged(TOrderMainNew *order)
{
    if (!order)
        return;
    // The feed is the one of ParentOrder's list; without one the account still learns its sums are
    // stale, but the order's flag is not set.
    if (ChangeFeed *feed = feedOf(order->ParentOrder))
        feed->markOrder(order);
    else if (order->user_order)
        order->user_order->invalidateSums(order->SymbolSource);
}

bool isMarkedChanged(const TOrderMainNew *order)
{
    // True from a mark through the feed until drain or unmark clears the flag.
    return order && order->m_changeMarked;
}
