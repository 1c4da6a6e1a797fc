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
