#pragma once

#include "views/grid/consolegrid.h"
#include "views/trades/traderows.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <vector>

class TGroupBridge;
class TOrderMainNew;
class TSource;
class TSymbolSource;
class TUserBridge;

// The rows of one trading grid: the orders of the shown source that ShowsTradeOrder gives a row
// on the grid's page. Rows follow the change feed: a changed order adds, removes or rewrites its
// own row (a row is found by a hash, never by a walk of the rows), and an order about to be
// freed loses its row first. Only a user's rebuild resets the model.
//
// Rows are kept in the remembered sort: a new row goes to its sorted place (appended without
// sort). Finding that place costs a binary search. An order keeps one slot while it has a row
// (a hash lookup), and the slot its row: when rows come or go, the rows after them are
// renumbered in a pass over two plain integer arrays, not over the hash.
class TradeGridModel : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradeGridModel)

public:
    using DealingGroupOf = std::function<const TGroupBridge *(const TUserBridge &)>;

    TradeGridModel(TradePage page, QObject *parent = nullptr);

    TradePage page() const { return m_page; }
    void setDealingGroupLookup(DealingGroupOf lookup) { m_dealingGroup = std::move(lookup); }
    void setRules(const TradeRowRules &rules) { m_rules = rules; }
    const TradeRowRules &rules() const { return m_rules; }
    // The source whose orders are shown; takes effect at the next rebuild.
    void setSource(TSource *source) { m_source = source; }
    TSource *source() const { return m_source; }

    // Every row again from the source (a user's choice, a new source, the boxes).
    void rebuild();
    // Every row again from `orders` instead of the source's own (the netted copies of the FIX
    // clearing view): those ShowsTradeOrder gives a row.
    void rebuildFrom(const std::vector<TOrderMainNew *> &orders);
    // One changed order of any source: its row comes, goes or is rewritten. Returns whether the
    // row count changed.
    bool orderChanged(TOrderMainNew *order);
    // The order is about to be freed (or its account or source): its row goes now.
    void orderRemoved(const TOrderMainNew *order);
    void accountRemoved(const TUserBridge *user);
    // Prices ticked: rows first..last whose symbol is among `symbols` are announced (all rows of
    // the range when `symbols` is none).
    void refreshPrices(int first, int last, const QSet<const TSymbolSource *> *symbols);

    int rowOf(const TOrderMainNew *order) const;
    TOrderMainNew *orderAt(int row) const;
    bool holdsOrder(const TOrderMainNew *order) const { return m_slotOf.contains(order); }

    // The selected order is drawn in the selection colour by the cells themselves.
    void setSelectedOrder(const TOrderMainNew *order);
    const TOrderMainNew *selectedOrder() const { return m_selected; }

    // ConsoleGridModel
    int gridColumnCount() const override;
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int) const override { return false; }
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }

signals:
    // The number of rows changed (the page title follows).
    void countChanged(int count);

protected:
    void permuteRows(const std::vector<int> &order) override;
    // The row's figures joined the grid (+1) or left it (-1): the totals follow.
    virtual void account(const TOrderMainNew &, int) {}
    virtual void resetTotals() {}
    TradeRow tradeRow(const TOrderMainNew *order) const;

private:
    void insertOrder(TOrderMainNew *order);
    void removeRow(int row);
    void renumberFrom(int row);
    std::uint32_t takeSlot(const TOrderMainNew *order);
    void clearRows();
    int sortedPlace(const TOrderMainNew *order) const;

    TradePage m_page;
    TradeRowRules m_rules;
    DealingGroupOf m_dealingGroup;
    TSource *m_source = nullptr;
    std::vector<TOrderMainNew *> m_rows;
    std::vector<std::uint32_t> m_rowSlots; // slot of each row
    QHash<const TOrderMainNew *, std::uint32_t> m_slotOf;
    std::vector<int> m_rowOfSlot; // row of each slot; -1 for a free slot
    std::vector<std::uint32_t> m_freeSlots;
    const TOrderMainNew *m_selected = nullptr;
};

// The positions grid, with the sums of commission, swap and commission + swap + profit in the
// headers of its columns 13, 14 and 15. The sums are kept from the rows that join and leave;
// the profit is summed per symbol from volumes and volume × open price of each side, so it
// follows a tick in the time of the symbols, not of the rows.
class PositionsModel final : public TradeGridModel
{
    Q_OBJECT

public:
    explicit PositionsModel(QObject *parent = nullptr);

    QString columnTotal(int column) const override;
    double commissionTotal() const { return m_commission; }
    double swapTotal() const { return m_swap; }
    // Profit of every row at the current prices (as the rows' Profit() would sum).
    double profitTotal() const;
    // Brings the header sums up to the current prices; true (and the header announced) when a
    // shown text changed.
    bool refreshTotals();

protected:
    void account(const TOrderMainNew &order, int sign) override;
    void resetTotals() override;

private:
    struct SymbolSums
    {
        double buyVolume = 0;
        double buyCost = 0;
        double sellVolume = 0;
        double sellCost = 0;
        double stored = 0; // stored profits: the figure while the symbol has no price
        int rows = 0;
    };
    // What a row added, so that it is taken away exactly when the row changes or goes.
    struct RowFigures
    {
        const TSymbolSource *symbol = nullptr;
        double commission = 0;
        double swap = 0;
        double volume = 0;
        double cost = 0;
        double stored = 0;
        bool sell = false;
    };
    QHash<const TOrderMainNew *, RowFigures> m_figures;
    QHash<const TSymbolSource *, SymbolSums> m_symbols;
    double m_commission = 0;
    double m_swap = 0;
    QString m_shownTotals[3];
};

// The pending-orders grid.
class PendingOrdersModel final : public TradeGridModel
{
    Q_OBJECT

public:
    explicit PendingOrdersModel(QObject *parent = nullptr);
};

// The positions of the bridge's own FIX source in the FIX clearing view: per account, copies of
// its open market orders netted first in first out (NetFillsFifo), closed trades, consumed
// fills and orders of a closed status dropped. Netting stays within the account, so two
// accounts are never netted together; the source's orders keep their volumes. A copy that
// stays is its order with what is left of its volume, so each row names the order it was made
// of, which the actions use.
class FixNettedPositions final
{
public:
    FixNettedPositions() = default;
    FixNettedPositions(const FixNettedPositions &) = delete;
    FixNettedPositions &operator=(const FixNettedPositions &) = delete;
    ~FixNettedPositions();

    using Copies = std::vector<std::unique_ptr<TOrderMainNew>>;
    // The account's copies made again, without `leaving` (an order about to be freed, also as
    // a partner). Returns the previous copies: the caller takes their rows out before they go.
    Copies renet(const TUserBridge &account, const TOrderMainNew *leaving = nullptr);
    // The account's copies, taken out (the account is about to be freed).
    Copies forget(const TUserBridge *account);
    // The copies of one account, and of all accounts in no particular order.
    std::vector<TOrderMainNew *> copiesOf(const TUserBridge *account) const;
    std::vector<TOrderMainNew *> all() const;
    // The order a row was made of; the row itself when it is no copy of this set.
    TOrderMainNew *originalOf(const TOrderMainNew *row) const;
    // The copy made of an order; none when it was netted away or is not listed.
    TOrderMainNew *copyOf(const TOrderMainNew *original) const;
    bool holdsAccount(const TUserBridge *account) const { return m_copies.count(account) > 0; }

private:
    void unmap(const Copies &copies);

    std::unordered_map<const TUserBridge *, Copies> m_copies;
    QHash<const TOrderMainNew *, TOrderMainNew *> m_originalOf; // copy -> order
    QHash<const TOrderMainNew *, TOrderMainNew *> m_copyOf;     // order -> copy
};
