/*
 * Turns order-type, operation and A/B codes into display texts by indexing fixed tables with the
 * code. pick returns an empty text for a negative code or one past the table's end.
 */
#include "foundation/vocabulary.h"

#include <array>

namespace {

template <std::size_t N> QString pick(const std::array<const char *, N> &table, int code)
{
    if (code < 0 || static_cast<std::size_t>(code) >= N)
        return {};
    return QString::fromLatin1(table[static_cast<std::size_t>(code)]);
}

} // namespace

QString TypeOrderText(int typeOrder)
{
    static constexpr std::array<const char *, 6> names = {
        "SELL       ", "BUY        ", "BUY_LIMIT  ", "SELL_LIMIT ", "BUY_STOP   ", "SELL_STOP  ",
    };
    return pick(names, typeOrder);
}

QString TypeOrderLogText(int typeOrder)
{
    // Codes 7 and 8 have empty entries, so they read the same as out-of-range codes.
    static constexpr std::array<const char *, 10> names = {
        "SELL       ",
        "BUY        ",
        "BUY  LIMIT ",
        "SELL LIMIT ",
        "BUY STOP   ",
        "SELL STOP  ",
        "ERROR      ",
        "",
        "",
        "ORDER NULL ",
    };
    return pick(names, typeOrder);
}

QString OperationLogText(int operation)
{
    // Only codes 0 to 4 have log texts; the spelling "ACTUVE " is what the log shows.
    static constexpr std::array<const char *, 5> names = {
        "CREATE ", "CLOSE  ", "MODIFY ", "ACTUVE ", "DELETE ",
    };
    return pick(names, operation);
}

QString OperationName(int operation)
{
    // Index n must hold the name of the TOperationOrder enumerator with value n, so a change to
    // either side needs the other changed too.
    static constexpr std::array<const char *, 15> names = {
        "ORDER_CREATE",    "ORDER_CLOSE",     "ORDER_MODIFY",     "ORDER_ACTIVE",    "ORDER_DELETE",
        "ORDER_SWAP",      "ORDER_REJECT",    "ORDER_CREATE_OLD", "ORDER_MODIF_OLD", "ORDER_NONE",
        "ORDER_MODIFY_AB", "ORDER_CLOSE_ALL", "ORDER_DELETE_OLD", "ORDER_PART",      "FILLED_ORDER",
    };
    return pick(names, operation);
}

QString TypeABName(int typeAB)
{
    static constexpr std::array<const char *, 4> names = {
        "A_TYPE",
        "B_TYPE",
        "A_TYPE_MOVE",
        "B_TYPE_MOVE",
    };
    return pick(names, typeAB);
}
