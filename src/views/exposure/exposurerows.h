#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ManagerRights;
class TOrderMainNew;
class TSource;
class TSymbolSource;
class TUserBridge;
class ViewFilter;

// What decides which open orders of the exposure source a line counts.
struct ExposureRules
{
    const ManagerRights *rights = nullptr; // none: nothing is counted
    const ViewFilter *filter = nullptr;    // none: nothing hidden
    bool aCopy = true;                     // "A copy": A-book orders count
    bool bCopy = true;                     // "B copy": B-book orders count
    // A chosen clearing source: only orders covered on it count, whatever the A/B boxes say.
    const TSource *clearing = nullptr;
};

// Whether the orders of `account` may count at all: its MT4 group (when the source knows it) is
// shown, the manager sees the account, and the filter does not hide it.
bool ExposureWalksAccount(const ExposureRules &rules, const TUserBridge &account);
// Whether an order of a walked account counts: a market position (sell or buy), not hidden by
// the filter, of a ticked book (A_TYPE_MOVE and B_TYPE_MOVE always count), or, with a clearing
// source chosen, covered by an order of that source whose account the manager sees.
bool ExposureCountsOrder(const ExposureRules &rules, const TOrderMainNew &order);

// A line's identity: the symbol name as the orders carry it (exact) and the side (0 sell, 1 buy).
struct ExposureKey
{
    QString symbol;
    int side = 0;
    friend bool operator==(const ExposureKey &, const ExposureKey &) = default;
};
inline size_t qHash(const ExposureKey &key, size_t seed = 0)
{
    return ::qHash(key.symbol, seed) ^ size_t(key.side);
}

// What a line shows, from the orders it counts. Volumes in units of the base currency.
struct ExposureFigures
{
    double value = 0;       // volume of the counted orders
    double priceOpen = 0;   // their average open price, weighted by volume
    double priceClose = 0;  // the symbol's ask for a sell line, its bid for a buy line
    double profit = 0;      // their profits now
    double valueCH = 0;     // volume of their clearing counterparts
    double profitCH = 0;    // the counterparts' profits now
    double priceOpenCH = 0; // the counterparts' average open price, weighted by volume
    int count = 0;          // orders counted
    int countCH = 0;        // of which covered by a clearing counterpart
    bool hasSymbol = false; // the exposure source lists the symbol
    int decimals = 5;       // the symbol's decimals; 5 without a symbol
    double pipSize = 0;     // the symbol's pip (ExposurePipSize); 0 without a symbol
    friend bool operator==(const ExposureFigures &, const ExposureFigures &) = default;
};

// The figures of a set of orders of one symbol and side: `symbol` is the exposure source's
// symbol of that name, none when the source does not list it. The average open price is the
// volume-weighted one (the break-even price of the net position); a set whose volumes add up
// to 0 falls back to the plain mean.
ExposureFigures ExposureFiguresOf(const std::vector<TOrderMainNew *> &orders,
                                  const TSymbolSource *symbol, int side);

// Texts, with "." as decimal separator and no grouping.
QString ExposureSideText(int side);        // "Sell", "Buy", empty for other sides
QString ExposureAmountText(double amount); // two decimals: "1250.00"
// At most 8 significant digits, then padded with zeros to `decimals` decimals:
// 1234.56789 with 5 gives "1234.56790".
QString ExposurePriceText(double price, int decimals);
// A symbol's pip: ten price steps for 3- and 5-decimal quotes, one step for the others
// (0.0001 for EURUSD at 5 decimals, 0.01 for USDJPY at 3, 0.01 for XAUUSD at 2).
double ExposurePipSize(int digits, double step);
// Distance of the close price from the average open price in pips, positive when the close is
// above, the same for both sides; "*****" without a symbol or with a pip size, close or open
// price not above 0. Both prices are taken as shown (ExposurePriceText with `decimals`), and the
// quotient is rounded to the nearest integer, halves to the even neighbour.
QString ExposurePipsText(const ExposureFigures &figures);
// Lots of a set of orders: units divided by each order's contract size.
double ExposureLots(const std::vector<TOrderMainNew *> &orders);

// One line of the Exposure grid. It names its symbol and side and holds the orders it counted;
// the book drops an order from its line before the order is freed.
class ExposureLine final
{
public:
    explicit ExposureLine(ExposureKey key) : m_key(std::move(key)) {}
    const ExposureKey &key() const { return m_key; }
    const ExposureFigures &figures() const { return m_figures; }
    // The counted orders, in no particular order.
    const std::vector<TOrderMainNew *> &orders() const { return m_orders; }
    int uncoveredCount() const { return m_figures.count - m_figures.countCH; }

private:
    friend class ExposureBook;
    ExposureKey m_key;
    ExposureFigures m_figures;
    std::vector<TOrderMainNew *> m_orders;
    // Sources and symbol names of the counterparts, for telling which ticks move the line.
    std::vector<std::pair<const TSource *, QString>> m_counterpartSymbols;
    bool m_stale = true;
};

// The lines of one exposure source: built by a full pass over its accounts and orders, then
// kept from the orders that change, the symbols that tick and the removals the source list
// announces, so that a refresh costs what changed, not the size of the book.
//
// Rows: `lines()` are the rows shown. A full pass keeps the rows that still count orders in
// place and appends lines met for the first time; between passes, lines of newly counted
// symbols and sides wait as fresh lines until adoptFresh(), and lines that count nothing more
// leave with removeLine(), so the grid can announce every row that comes and goes.
class ExposureBook final
{
public:
    ExposureBook() = default;
    ExposureBook(const ExposureBook &) = delete;
    ExposureBook &operator=(const ExposureBook &) = delete;

    // A new source (or none) empties the book.
    void setSource(const TSource *source);
    const TSource *source() const { return m_source; }
    void setRules(const ExposureRules &rules) { m_rules = rules; }
    const ExposureRules &rules() const { return m_rules; }

    // The full pass: every line recomputed, new lines appended, lines counting nothing removed.
    // Linear in the number of the source's open orders.
    void rebuild();

    // --- incremental upkeep (call settle() afterwards)
    // An order of any source changed: an order of the exposure source joins, leaves or moves
    // between lines; a clearing order makes the client order it covers count again.
    void orderChanged(TOrderMainNew *order);
    // Symbols of `source` ticked: the lines whose profits move with them become stale.
    void symbolsTicked(const TSource *source, const std::vector<TSymbolSource *> &symbols);
    // Before an order, an account or a source is freed. The lines let go of it at once; orders
    // that lose a counterpart through it are looked at again by the next settle().
    void orderRemoved(const TOrderMainNew *order);
    void accountRemoved(const TUserBridge *account);
    void sourceRemoved(const TSource *source);
    // Looks again at the orders that lost a counterpart and recomputes the stale lines; returns
    // the shown lines it recomputed.
    std::vector<const ExposureLine *> settle();
    // Rows of lines that count no order now, last first.
    std::vector<int> emptyRows() const;
    // Lines met since the last adoptFresh() that count orders.
    int freshCount() const;
    // Appends the fresh lines that still count orders to the rows.
    void adoptFresh();
    void removeLine(int row);

    // --- rows
    int lineCount() const { return int(m_lines.size()); }
    const ExposureLine &line(int row) const { return *m_lines[std::size_t(row)]; }
    // The row of the line with that key, -1 when none is shown.
    int rowOf(const ExposureKey &key) const;
    // Reorders the rows: new row i holds what row order[i] held.
    void permute(const std::vector<int> &order);
    // The exposure source's symbol of the line's name, none when it lists none.
    const TSymbolSource *symbolOf(const ExposureKey &key) const;
    // Whether the book counts `order` (and on which line).
    const ExposureLine *lineOf(const TOrderMainNew *order) const;

private:
    struct Slot
    {
        ExposureLine *line = nullptr;
        std::size_t at = 0;
    };
    ExposureLine *lineFor(const ExposureKey &key);
    void place(TOrderMainNew *order, ExposureLine *line);
    void unplace(const TOrderMainNew *order);
    bool counts(const TOrderMainNew &order) const;
    void recompute(ExposureLine &line) const;
    void clearLines();

    const TSource *m_source = nullptr;
    ExposureRules m_rules;
    std::vector<std::unique_ptr<ExposureLine>> m_lines;
    std::vector<std::unique_ptr<ExposureLine>> m_fresh;
    QHash<ExposureKey, ExposureLine *> m_byKey; // shown and fresh lines
    QHash<const TOrderMainNew *, Slot> m_slots;
    // Orders to look at again at the next settle (their counterpart went).
    QSet<TOrderMainNew *> m_recheck;
};

// Orders sent to clearing and waiting for their cover: a second press does not send them again
// while the wait lasts. An order covered, freed or waiting longer than `waitMs` can go again
// (the bridge may have refused the copy without a word).
class ExposureSentOrders final
{
public:
    static constexpr std::int64_t DefaultWaitMs = 30000;
    explicit ExposureSentOrders(std::int64_t waitMs = DefaultWaitMs) : m_waitMs(waitMs) {}
    void markSent(const TOrderMainNew *order, std::int64_t nowMs) { m_sent.insert(order, nowMs); }
    // Sent, still uncovered, and within the wait.
    bool isWaiting(const TOrderMainNew &order, std::int64_t nowMs) const;
    void forget(const TOrderMainNew *order) { m_sent.remove(order); }
    void clear() { m_sent.clear(); }
    int size() const { return int(m_sent.size()); }

private:
    std::int64_t m_waitMs;
    QHash<const TOrderMainNew *, std::int64_t> m_sent;
};

// The orders a press of "Send to clearing" takes from a line: those it counted that have no
// clearing counterpart and are not waiting for one, in the line's order.
std::vector<TOrderMainNew *>
ExposureOrdersToSend(const ExposureLine &line, const ExposureSentOrders &sent, std::int64_t nowMs);
// The question asked before sending: symbol, side, number of orders and lots.
QString ExposureSendQuestion(const ExposureKey &key, int orders, double lots);
