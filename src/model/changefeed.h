#pragma once

#include <QMetaType>
#include <QSet>
#include <QtGlobal>

#include <cstdint>
#include <vector>

class ChangeFeed;
class TOrderMainNew;
class TSource;
class TSymbolSource;
class TUserBridge;

// Where a marked object sits in its feed; unmarked while negative. Only the feed changes it; a
// copy of an object is a new object, unmarked.
class FeedSlot final
{
public:
    FeedSlot() = default;
    FeedSlot(const FeedSlot &) {}
    FeedSlot &operator=(const FeedSlot &) { return *this; }
    bool isMarked() const { return m_at >= 0; }

private:
    friend class ChangeFeed;
    std::int32_t m_at = -1;
};

// A symbol with the source that lists it (a symbol knows its source by key only).
struct ChangedSymbol
{
    TSource *source = nullptr;
    TSymbolSource *symbol = nullptr;
    friend bool operator==(const ChangedSymbol &, const ChangedSymbol &) = default;
};

// What changed between two drains: each object once, in the order it was first marked. The
// pointers are valid until the next change of the model (a removal announces itself first).
struct ChangeBatch
{
    std::vector<TSource *> sources;
    std::vector<ChangedSymbol> symbols; // prices changed
    std::vector<TUserBridge *> accounts;
    std::vector<TOrderMainNew *> orders;
    bool isEmpty() const
    {
        return sources.empty() && symbols.empty() && accounts.empty() && orders.empty();
    }
};

Q_DECLARE_METATYPE(ChangeBatch)

// The changes of one SourceList's objects since the last drain. Marking is O(1): the object's
// flag (key_delta_source, Key_delta_price, key_delta_PL) and its slot are set and the object is
// appended once; unmarking empties its slot. Orders, too many for a slot, carry a flag only; an
// order removed while marked leaves its address behind, and the drain skips that entry without
// reading it (an order marked later at the same address takes the entry over). A drain brings
// the accounts' figures up to date for the symbols that ticked, hands every marked object out
// once, clears the flags and keeps nothing.
class ChangeFeed final
{
public:
    ChangeFeed() = default;
    Q_DISABLE_COPY_MOVE(ChangeFeed)

    void markSource(TSource *source);
    void markSymbol(TSource *source, TSymbolSource *symbol);
    void markAccount(TUserBridge *user);
    // Also tells the order's account that its sums are stale.
    void markOrder(TOrderMainNew *order);

    // An object about to be freed or taken out of the list: never handed out afterwards.
    void unmark(TSource *source);
    void unmark(TSymbolSource *symbol);
    void unmark(TUserBridge *user);
    void unmark(TOrderMainNew *order);

    // Marked objects now (empty slots skipped), without draining; for checks and tests.
    std::vector<TOrderMainNew *> markedOrders() const;
    std::vector<TUserBridge *> markedAccounts() const;
    qsizetype markCount() const;

    // Accounts holding orders (open or closed) of a ticked symbol are marked and every marked
    // account's floating profit is brought up to date; then everything marked is handed out.
    ChangeBatch drain();

private:
    template <class T> static void push(std::vector<T> &list, FeedSlot &slot, T item);
    template <class T> static void clear(std::vector<T> &list, FeedSlot &slot);
    template <class T> static void take(std::vector<T> &list, std::vector<T> &out);
    // The order entries that stand for a marked, listed order.
    bool handsOut(const TOrderMainNew *order) const;
    void settleAccounts();

    std::vector<TSource *> m_sources;
    std::vector<ChangedSymbol> m_symbols;
    std::vector<TUserBridge *> m_accounts;
    std::vector<TOrderMainNew *> m_orders;
    QSet<const TOrderMainNew *> m_goneOrders; // removed while marked, since the last drain
};

// Marks through the feed of the list the object belongs to; an object of no list only gets its
// flag (and an order's account learns that its sums are stale).
void markChanged(TSource *source);
void markChanged(TSource *source, TSymbolSource *symbol);
void markChanged(TUserBridge *user);
void markChanged(TOrderMainNew *order);
bool isMarkedChanged(const TOrderMainNew *order);
