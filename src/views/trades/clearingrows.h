#pragma once

#include "foundation/vocabulary.h"
#include "model/order.h"
#include "views/grid/consolegrid.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SourceList;
class TOrderMainNew;
class TSource;
class TSymbolSource;
class TUserBridge;
class ViewFilter;
struct ViewingManager;

// The rows of the clearing side panel as pure functions of the domain objects: no widgets, no
// session. Column 0 of every grid is the narrow unnamed column that stands for the row's object.

enum class ClearingOrderColumn
{
    Object,
    Order,
    Symbol,
    Time,
    Type,
    Size,
    Open,
    Close,
    Profit,
    Source,
    ColumnCount
};

enum class ExposureColumn
{
    Object,
    Symbol,
    Type,
    Volume,
    Price,
    ColumnCount
};

enum class FixSummaryColumn
{
    Object,
    Symbol,
    Type,
    Size,
    Close,
    Profit,
    ColumnCount
};

enum class FixOrderColumn
{
    Object,
    Orders,
    Symbol,
    Type,
    Values,
    Time,
    Open,
    Close,
    Profit,
    Source,
    ColumnCount
};

enum class ClearingHistoryColumn
{
    Object,
    Order,
    TimeOpen,
    Type,
    Size,
    Symbol,
    PriceOpen,
    PriceClose,
    TimeClose,
    Profit,
    ColumnCount
};

namespace ClearingColours {
inline const QColor ProfitUp{0, 128, 0};   // a profit above 0
inline const QColor ProfitDown{255, 0, 0}; // 0 or a loss
inline const QColor LinkError{255, 0, 0};  // columns 1-7 of an order whose clearing link failed
inline const QColor Duplicate{255, 0, 0};  // a "Source" cell that another row names as well
inline const QColor Plain{0, 0, 0};
} // namespace ClearingColours

// The text of a selected row of the clearing Orders grid: red for an order whose clearing link
// is in error, else white.
QColor ClearingSelectedTextColour(const TOrderMainNew &order);

QString ClearingOrderTitle(int column);
QString ExposureTitle(int column);
QString FixSummaryTitle(int column);
QString FixOrderTitle(int column);
QString ClearingHistoryTitle(int column);

// The order a clearing row of `rowOrder` shows: its account's open order of that ticket, else
// its closed one; none when neither exists (an order without account has no row).
const TOrderMainNew *ClearingShownOrder(const TOrderMainNew &rowOrder);

// The first order with the ticket among all listed sources, a source's open orders before its
// history, sources in list order (GetOrderFromIdentBridgeMain); none when there is none.
const TOrderMainNew *GetOrderFromIdentBridgeMain(const SourceList &sources, int ticket);

// Column 9 ("Source") of a clearing order, and the client order it names. `duplicateKey` is
// empty for texts that name no client order ("Manual", "Not found", "*****", "******"), else
// the named order's source and ticket: two rows with the same key claim the same client order.
struct ClearingSourceText
{
    QString text;
    QString duplicateKey;
};
ClearingSourceText ClearingSourceCell(const TOrderMainNew &order);

// One cell of the clearing orders grid for `order` (the shown order), as SetOrderInGreed writes
// it. `duplicate` marks the "Source" cell red.
GridCell ClearingOrderCell(const TOrderMainNew &order, int column, bool duplicate);

// A volume in units as the "Size" columns show it: lots with two decimals on trading-server
// sources (MT4 server, MT4 terminal), whole units elsewhere.
QString ClearingVolumeText(const TSource *source, const TSymbolSource *symbol, double units);

// Objects whose keys are equal are duplicates. Kept from the rows that changed: setting or
// removing one object's key costs a hash lookup, and the answer names the objects whose mark
// may have changed, so a view redraws only those rows. Objects with an empty key are never
// marked.
class DuplicateMarks final
{
public:
    // Returns the objects whose mark may have changed (the object itself included).
    QList<const void *> set(const void *object, const QString &key);
    QList<const void *> remove(const void *object);
    bool marked(const void *object) const;
    void clear();

private:
    QHash<const void *, QString> m_keyOf;
    QHash<QString, QList<const void *>> m_holders;
};

// The clearing exposure of one source: per symbol name, its open buys netted against its open
// sells. Kept per order, so a changed order costs two hash lookups.
struct ClearingExposureLine
{
    QString symbol;
    TTypeOrderBridge type = ORDER_NULL; // buy or sell by the sign of the net, ORDER_NULL when flat
    double volume = 0;                  // units, the net's size
    // The volume-weighted open price of the side that remains; 0 when flat.
    double price = 0;
};
class ClearingExposure final
{
public:
    // Counts (again) an order: open buys and sells of an account count, anything else is taken
    // out. Returns the symbol names whose line changed.
    QStringList update(const TOrderMainNew &order);
    QStringList remove(const TOrderMainNew *order);
    void clear();
    // The line of a symbol, none when the symbol has no open order.
    std::optional<ClearingExposureLine> line(const QString &symbol) const;
    QStringList symbols() const { return m_sums.keys(); }

private:
    struct Sums
    {
        qint64 buyVolume = 0;
        qint64 sellVolume = 0;
        double buyCost = 0;
        double sellCost = 0;
        int orders = 0;
    };
    struct Counted
    {
        QString symbol;
        bool buy = false;
        qint64 volume = 0;
        double cost = 0;
    };
    QHash<QString, Sums> m_sums;
    QHash<const TOrderMainNew *, Counted> m_counted;
};
GridCell ExposureCell(const ClearingExposureLine &line, const TSource *source, int column);

// One line of the FIX summary: the open market orders of one account in one symbol (by
// StandardSymbolName), sells adding their volume and buys taking it away. Netting stays within
// the account, so neither two accounts nor two aggregator members are ever netted together.
struct FixSummaryLine
{
    const TSource *venue = nullptr;
    const TUserBridge *account = nullptr;
    QString symbol;      // StandardSymbolName
    QString venueSymbol; // the venue's own name of the symbol, to read its prices
    qint64 volume = 0;   // units; above 0 a net sell
    double profit = 0;   // the orders' profits summed
    QString label;       // what the "Symbol" column shows (set by the view)
};
// The lines of one account: open market orders visible to the manager and not hidden by the
// filter; a line netting to 0 is dropped. Reads the orders, changes nothing.
std::vector<FixSummaryLine> FixSummaryLines(const TUserBridge &account,
                                            const ViewingManager &viewer, const ViewFilter *filter);
GridCell FixSummaryCell(const FixSummaryLine &line, int column);

// One row of the FIX orders page: a copy of an open order (netted in the FIX clearing view),
// which the model owns; later messages change the copy only when its account is listed again.
struct FixOrderRow
{
    std::unique_ptr<TOrderMainNew> copy;     // no partner pointer: the partner may be freed
    const TOrderMainNew *original = nullptr; // the order the copy was made of, while it exists
    QString partnerText;     // GetTextCLOrder of the original, with the partner it had
    double correctPrice = 0; // CorrectPrice of the original
};
// The rows of one account: open orders visible to the manager (GetUserInManagerCL), not hidden
// (status 4; the FIX orders filter may list them) and not hidden by the filter, copied. In the FIX
// clearing view the copies are netted first in first out and closed trades, consumed fills and
// closed statuses dropped; the account's own orders keep their volumes. In the FIX server view an
// order without partner shows the client order that names it (GetOrder_CL_Revers).
std::vector<FixOrderRow> FixOrderRows(const TUserBridge &account, bool clearingView,
                                      const ViewingManager &viewer, const ViewFilter *filter);
// `withSourceName`: the panel shows the aggregator, so tickets carry their venue's name.
GridCell FixOrderCell(const FixOrderRow &row, int column, bool clearingView, bool withSourceName);

// Profit and closing price of an order at its symbol's current prices: the live figures for an
// open order, for a copy those it would have if it were open; the stored ones without prices.
double LiveProfit(const TOrderMainNew &order);
double LiveClosePrice(const TOrderMainNew &order);

// History page: the cut-off (today 00:00 minus `days`, Unix seconds) and the rows: the closed
// orders of a source with exactly one account, visible to the manager, closed not before the
// cut-off, newest close first. Any other number of accounts gives no rows.
std::int64_t ClearingHistoryCutoff(std::int64_t todayUnix, int days);
bool ClearingHistoryTakes(const TOrderMainNew &order, std::int64_t cutoff,
                          const ViewingManager &viewer);
std::vector<TOrderMainNew *> ClearingHistoryOrders(const TSource &source, std::int64_t cutoff,
                                                   const ViewingManager &viewer);
GridCell ClearingHistoryCell(const TOrderMainNew &order, int column);
