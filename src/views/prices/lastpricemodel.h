#pragma once

#include "views/grid/consolegrid.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TSource;
class TSymbolSource;

// The two settings of a chosen price filter that the last-price grid consults.
struct PriceFilterChoice
{
    bool onlyRealSymbol = true; // "OnlyRealSymbol": read as on unless it is "off"
    QString suff;               // "Suff": a suffix of symbol names
};

// Whether the last-price grid shows a symbol. Without a chosen filter every symbol is shown.
// With one, a symbol whose price changed since start-up (`priced`) is shown only when its name
// ends with the non-empty suffix (letter case ignored): the suffix picks the real feed's
// symbols; a symbol without a price is shown unless "OnlyRealSymbol" is on.
bool LastPriceShows(const std::optional<PriceFilterChoice> &filter, const QString &name,
                    bool priced);

// What the filter panel answers the last-price grid; the panel implements it.
class LastPriceFilter
{
public:
    virtual ~LastPriceFilter() = default;
    // The chosen filter's settings; none while the panel has no filter chosen.
    virtual std::optional<PriceFilterChoice> chosenPriceFilter() const = 0;
};

// "Execution" of an execution mode: "Request", "Instant", "Market", empty for others.
QString ExecutionText(int exeMode);
// "Contract": fixed point without decimals.
QString ContractText(double contract);

// The "Last  price" grid: one row per shown symbol of one source, in the source's symbol order.
// Cells are pure functions of the symbol, the clock (`now`, Unix seconds) and whether the
// symbol's feed-delay alarm is on (the row then takes the alarm colour).
class LastPriceModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LastPriceModel)

public:
    enum class Column
    {
        Number,
        Symbol,
        Type,
        Bid,
        Ask,
        Delay,
        Set,
        Contract,
        Execution,
        ColumnCount
    };

    explicit LastPriceModel(QObject *parent = nullptr);

    // Whether a symbol's alarm is on (stale); none: no row is coloured.
    void setAlarmState(std::function<bool(const TSymbolSource *)> stale);

    // Fills the rows from the source's symbols that pass `filter` (none: empty).
    void fill(const TSource *source, const std::optional<PriceFilterChoice> &filter);
    void clear();
    const TSource *source() const { return m_source; }

    // The clock the "Delay" cells are computed for; set before a refresh.
    void setNow(std::int64_t now) { m_now = now; }
    std::int64_t now() const { return m_now; }
    // Rewrites the rows of these symbols (those not shown are skipped).
    void refreshSymbols(const std::vector<TSymbolSource *> &symbols);
    void refreshSymbol(const TSymbolSource *symbol);

    int rowOf(const TSymbolSource *symbol) const { return m_rowOf.value(symbol, -1); }
    TSymbolSource *symbolAt(int row) const;

    // ConsoleGridModel
    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int) const override { return false; }
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }

protected:
    void permuteRows(const std::vector<int> &order) override;

private:
    void reindex();

    const TSource *m_source = nullptr;
    std::vector<TSymbolSource *> m_rows;
    QHash<const TSymbolSource *, int> m_rowOf;
    std::int64_t m_now = 0;
    std::function<bool(const TSymbolSource *)> m_stale;
};
