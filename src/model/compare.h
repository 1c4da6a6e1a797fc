#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class TSource;

// One row of COMPARE_ORDER: an order on one source and the order the bridge placed for it on
// another (a client order and its cover, or the reverse).
class TCompareObject final
{
public:
    TCompareObject() = default;
    Q_DISABLE_COPY_MOVE(TCompareObject)

    // From the current row of a COMPARE_ORDER query; missing columns read as 0.
    template <class Row> static std::unique_ptr<TCompareObject> CreateSQL(const Row &row);
    // A pair announced on the link: the order numbers are known at once.
    static std::unique_ptr<TCompareObject> CreateLink(int pkSourceSrc, int pkSourceDst,
                                                      int orderSrc, int orderDst);

    std::int32_t pk_compare = 0;
    std::int32_t pk_source_src = 0; // source of the originating order
    std::int32_t pk_source_dst = 0; // source of the recipient order
    std::int32_t order_src = 0;     // 0 for a row of the table
    std::int32_t order_dst = 0;
    std::int32_t pk_order_src = 0; // ticket on the originating source
    std::int32_t pk_order_dst = 0; // ticket on the recipient source

    // Set by the owning source: the owner and the position in its list (larger is later).
    TSource *Owner = nullptr;
    std::uint32_t ListSeq = 0;
};

template <class Row> std::unique_ptr<TCompareObject> TCompareObject::CreateSQL(const Row &row)
{
    auto pair = std::make_unique<TCompareObject>();
    pair->pk_compare = row.fieldInt(QStringLiteral("PK_COMPARE_ORDER"), 0);
    pair->pk_source_src = row.fieldInt(QStringLiteral("PK_SOURCE"), 0);
    pair->pk_source_dst = row.fieldInt(QStringLiteral("PK_RECIPIENT"), 0);
    pair->pk_order_src = row.fieldInt(QStringLiteral("ORDER_SOURCE"), 0);
    pair->pk_order_dst = row.fieldInt(QStringLiteral("ORDER_RECIPIENT"), 0);
    return pair;
}

// Key of a ticket on a source, for the pairing indexes.
inline std::int64_t TicketKey(std::int32_t pkSource, std::int32_t ticket)
{
    return (std::int64_t(pkSource) << 32) | std::uint32_t(ticket);
}

inline std::int32_t TicketKeySource(std::int64_t key)
{
    return std::int32_t(key >> 32);
}

inline std::int32_t TicketKeyTicket(std::int64_t key)
{
    return std::int32_t(std::uint32_t(key));
}

// What the pairing indexes keep beside the first pair of a ticket, so that the usual single pair
// of an order is answered without visiting the pair itself. The fields read are fixed while the
// pair is listed (its tickets are the keys of those indexes, its owner is set before).
struct PairRecipientNote
{
    std::int64_t operator()(const TCompareObject *pair) const
    {
        return TicketKey(pair->pk_source_dst, pair->pk_order_dst);
    }
};

struct PairOrigin
{
    const TSource *owner = nullptr;
    std::int64_t ticketKey = 0; // of the originating order
};

struct PairOriginNote
{
    PairOrigin operator()(const TCompareObject *pair) const
    {
        return {pair->Owner, TicketKey(pair->pk_source_src, pair->pk_order_src)};
    }
};
