#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <set>

class SourceList;
class TCompareObject;
class TOrderMainNew;
class TSource;
class TUserBridge;

// The lookups order messages need and the model does not keep itself: open orders by symbol name
// per source (re-pricing on a tick), open orders by account and symbol name (fill netting), every
// order of a ticket on a source and the order pairs by either end (incremental partner links).
//
// The order lifecycle keeps it in step with what an order event changes, fill netting included.
// Removals announced by the source list are followed at once, so the index never holds a freed
// order. Anything else that changes order or pair lists wholesale (a load, a reload of the pairs)
// calls `invalidate()`; the next use rebuilds from the model.
//
// It also knows which open fills of a FIX clearing or QOR_FIX source may still pair. Netting
// leaves an account's fills of one symbol with no opposite pair ("settled"); a group stays so
// until an order event adds to it or changes a fill's type, price or volume outside netting. A
// source becomes settled when every group of it was netted once after the last rebuild, so the
// first netting after a load covers the whole source and later ones only their own group.
class InboundIndex final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboundIndex)

public:
    explicit InboundIndex(SourceList &sources, QObject *parent = nullptr);

    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }

    void addOrder(TOrderMainNew *order, bool open);
    void removeOrder(TOrderMainNew *order);
    // An open order went to the history (or back).
    void setOpen(TOrderMainNew *order, bool open);
    void addPair(const TCompareObject &pair);

    // Open orders of one account whose symbol name is exactly `name`, in the account's list order.
    const QList<TOrderMainNew *> &openOrdersOfAccountSymbol(TUserBridge *user, const QString &name);

    // An open buy or sell of a group by open time, then list order (`seq` grows with it).
    struct FillKey
    {
        std::int32_t time = 0;
        std::uint64_t seq = 0;
        TOrderMainNew *order = nullptr;
        bool operator<(const FillKey &other) const
        {
            return time != other.time ? time < other.time : seq < other.seq;
        }
    };
    // The group's open buys (`buys`) or sells, oldest first. An open order's type and open time
    // are keys here: whoever changes them outside netting calls refreshFill().
    const std::set<FillKey> &openFillsOfAccountSymbol(TUserBridge *user, const QString &name,
                                                      bool buys);
    // The key of an indexed order (seq 0 for an order the index does not hold).
    FillKey fillKey(TOrderMainNew *order) const;
    void refreshFill(TOrderMainNew *order);

    // Fill netting bookkeeping (see above). A group is an account and an exact symbol name.
    struct AccountSymbol
    {
        TUserBridge *user = nullptr;
        QString name;
        friend bool operator==(const AccountSymbol &, const AccountSymbol &) = default;
        friend size_t qHash(const AccountSymbol &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.user, key.name);
        }
    };
    // Whether every group of the source was netted since the last rebuild.
    bool isNettingSettled(const TSource *source);
    void setNettingSettled(const TSource *source);
    // A fill of the group changed outside netting: net the group again at the next fill.
    void markUnsettled(TUserBridge *user, const QString &name);
    // The groups of the source marked since they were last taken, in the order they were marked.
    QList<AccountSymbol> takeUnsettled(const TSource *source);

    // Open orders of the source whose symbol name is exactly `name` (any account order).
    const QSet<TOrderMainNew *> &openOrdersOfSymbol(const TSource *source, const QString &name);
    // Accounts holding a closed order of that symbol on the source.
    QList<TUserBridge *> closedHoldersOfSymbol(const TSource *source, const QString &name);
    // Every order, open or closed, of a ticket (TicketKey of source key and ticket) held by the
    // accounts of that source.
    const QList<TOrderMainNew *> &ordersOfTicket(std::int64_t ticketKey);
    // The other ends (TicketKey) of the pairs whose originating (recipient) end is the ticket on
    // the source with that key. Ends, not pairs: a reload of the pairs cannot leave a dangling
    // pointer here, at worst a stale end that costs one needless recomputation.
    const QList<std::int64_t> &recipientsOf(std::int64_t ticketKey);
    const QList<std::int64_t> &originsOf(std::int64_t ticketKey);

private:
    struct SymbolKey
    {
        const TSource *source = nullptr;
        QString name;
        friend bool operator==(const SymbolKey &, const SymbolKey &) = default;
        friend size_t qHash(const SymbolKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.source, key.name);
        }
    };
    struct SymbolOrders
    {
        QSet<TOrderMainNew *> open;
        QHash<TUserBridge *, int> closedCount;
    };
    struct OrderEntry
    {
        SymbolKey symbol;
        std::int64_t ticket = 0;
        TUserBridge *user = nullptr;
        bool open = true;
        std::uint64_t seq = 0;
        // The fill key the order is listed under in its group, side -1 for none.
        int side = -1;
        std::int32_t time = 0;
    };
    struct Group
    {
        QList<TOrderMainNew *> open; // in the account's list order
        std::set<FillKey> fills[2];  // buys, sells
    };

    void ensure();
    void rebuild();
    void placeBySymbol(TOrderMainNew *order, OrderEntry &entry);
    void unplaceBySymbol(TOrderMainNew *order, const OrderEntry &entry);
    void dropSource(TSource *source);
    void dropUser(TUserBridge *user);

    SourceList &m_sources;
    bool m_valid = false;
    QHash<TOrderMainNew *, OrderEntry> m_entries;
    QHash<SymbolKey, SymbolOrders> m_bySymbol;
    QHash<std::int64_t, QList<TOrderMainNew *>> m_byTicket;
    QHash<std::int64_t, QList<std::int64_t>> m_recipients;
    QHash<std::int64_t, QList<std::int64_t>> m_origins;
    QHash<AccountSymbol, Group> m_openByAccountSymbol;
    std::uint64_t m_nextSeq = 1;
    QSet<const TSource *> m_nettingSettled;
    struct Unsettled
    {
        QList<AccountSymbol> groups; // in the order they were marked
        QSet<AccountSymbol> marked;
    };
    QHash<const TSource *, Unsettled> m_unsettled;
};
