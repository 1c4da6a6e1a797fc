#pragma once

#include "views/grid/consolegrid.h"

#include <QColor>
#include <QVariant>

#include <vector>

class ManagerRights;
class TGroupBridge;
class TOrderMainNew;
class TSource;
class ViewFilter;

// Columns of the positions grid; column 0 holds the row's order and shows nothing.
enum class PositionColumn
{
    Object,
    Acc,
    BridgeGroups,
    GroupMT4,
    Order,
    Symbol,
    Time,
    Type,
    Lot,
    Open,
    Close,
    StopLoss,
    TakeProfit,
    Commis,
    Swap,
    Profit,
    ClhLots,
    ClhProfit,
    ClhOrder,
    ColumnCount
};

// Columns of the pending-orders grid.
enum class PendingColumn
{
    Object,
    Acc,
    BridgeGroups,
    GroupMT4,
    Order,
    Symbol,
    Time,
    Type,
    Lot,
    Open,
    Price,
    StopLoss,
    TakeProfit,
    ColumnCount
};

namespace TradeColors {
inline constexpr int Selection = 6956042; // the grids' selection colour
inline constexpr int White = 16777215;
inline constexpr int Silver = 12632256;
inline constexpr int PositionStopLoss = 12695295; // red 255, green 182, blue 193
inline constexpr int PositionTakeProfit = 65407;  // red 127, green 255, blue 0
inline constexpr int PendingStopLoss = 10526975;  // red 255, green 160, blue 160
inline constexpr int PendingTakeProfit = 6352992; // red 96, green 240, blue 96
inline constexpr int ProfitAbove = 32768;         // green
inline constexpr int ProfitBelow = 255;           // red
inline constexpr int LinkError = 255;             // red
} // namespace TradeColors

// One row of a trading grid: the order, its account's dealing group (none when it has none) and
// whether the row is the selected one (drawn in the selection colour by the model itself).
struct TradeRow
{
    const TOrderMainNew *order = nullptr;
    const TGroupBridge *dealingGroup = nullptr;
    bool selected = false;
};

// The cell of a positions row: texts, background and text colours. A row of no order, or of an
// order without account, is empty.
GridCell PositionCell(const TradeRow &row, int column);
// The cell of a pending-orders row.
GridCell PendingCell(const TradeRow &row, int column);
// Numbers sort as numbers, the rest as the shown text.
QVariant PositionSortValue(const TradeRow &row, int column);
QVariant PendingSortValue(const TradeRow &row, int column);
QString PositionTitle(int column);
QString PendingTitle(int column);

enum class TradePage
{
    Positions,
    Pending
};

// What decides which orders of the shown source get a row (and count in the page titles).
struct TradeRowRules
{
    const ManagerRights *rights = nullptr;
    const ViewFilter *filter = nullptr; // none hides nothing
    bool aCopy = true;                  // "A copy": A-book orders shown
    bool bCopy = true;                  // "B copy": B-book orders shown
};

// Whether `order` gets a row on `page`: an open order of the page's kind held by an account
// (an order without account gets none) that the manager may see and the filter does not hide,
// not hidden (status 4) unless the filter lists hidden orders, with an open price, and of a book
// whose box is ticked (moved books always show).
bool ShowsTradeOrder(const TOrderMainNew &order, const TradeRowRules &rules, TradePage page);

// The order's account is set up to copy its trades (GetTrueCopyer with its MT4 group's user
// parameters and the sources of its list).
bool IsCopyable(const TOrderMainNew &order);
// "Send to clearing at Market" may be offered: no partner and copyable.
bool CanSendToClearing(const TOrderMainNew &order);
