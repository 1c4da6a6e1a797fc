#pragma once

#include <QString>

#include <cstdint>

// Codes travel unchanged on the bridge link and in the database (TYPE_ORDER, AB_COPYER), so the
// enumerators keep the bridge's names and values.

enum TTypeOrderBridge : std::uint8_t
{
    ORDER_SELL_BRIDGE = 0,
    ORDER_BUY_BRIDGE = 1,
    ORDER_BUY_LIMIT_BRIDGE = 2,
    ORDER_SELL_LIMIT_BRIDGE = 3,
    ORDER_BUY_STOP_BRIDGE = 4,
    ORDER_SELL_STOP_BRIDGE = 5,
    ERROR_ORDER_BRIDGE = 6,
    ORDER_BALANCE = 7,
    ORDER_CREDIT = 8,
    ORDER_NULL = 9,
};

enum TOperationOrder : std::uint8_t
{
    ORDER_CREATE = 0,
    ORDER_CLOSE = 1,
    ORDER_MODIFY = 2,
    ORDER_ACTIVE = 3,
    ORDER_DELETE = 4,
    ORDER_SWAP = 5,
    ORDER_REJECT = 6,
    ORDER_CREATE_OLD = 7,
    ORDER_MODIF_OLD = 8,
    ORDER_NONE = 9,
    ORDER_MODIFY_AB = 10,
    ORDER_CLOSE_ALL = 11,
    ORDER_DELETE_OLD = 12,
    ORDER_PART = 13,
    FILLED_ORDER = 14,
};

enum TTypeAB : std::uint8_t
{
    A_TYPE = 0,
    B_TYPE = 1,
    A_TYPE_MOVE = 2,
    B_TYPE_MOVE = 3,
};

// Pending types are 2..5; the unsigned wrap makes codes 0 and 1 fall out too.
constexpr bool IsPendingType(int typeOrder)
{
    return static_cast<std::uint8_t>(typeOrder - 2) < 4;
}
constexpr bool IsMarketType(int typeOrder)
{
    return typeOrder >= 0 && typeOrder < 2;
}

// Eleven characters, left aligned: "SELL       ", "BUY_LIMIT  "; empty for codes 6 and above.
QString TypeOrderText(int typeOrder);
// The order log line's variant: blanks instead of underscores, plus "ERROR" and "ORDER NULL".
QString TypeOrderLogText(int typeOrder);
// Seven characters for the order log line: "CREATE ", "ACTUVE " …; empty for other codes.
QString OperationLogText(int operation);
// The enumerator's own name, for debug lines ("ORDER_CREATE").
QString OperationName(int operation);
QString TypeABName(int typeAB);
