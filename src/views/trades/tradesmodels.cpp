/*
 * Provides the table models for the positions and pending grids, kept up to date by per-order
 * notifications instead of full rescans. It also holds a store of netted copies of an account's
 * market orders. TradeGridModel keeps the shown orders in m_rows in display order, with m_rowSlots
 * running parallel to it. Each order gets a slot through m_slotOf, and m_rowOfSlot maps each slot
 * to its current row, so rowOf is a hash lookup and an insertion or removal only renumbers the
 * rows after it. Running totals are kept through account(order, +1/-1), called on every insert,
 * removal and change. FixNettedPositions owns copies made by CreateOpenCopy, nets them with
 * NetFillsFifo and maps each surviving copy to its original in both directions.
 */
#include "views/trades/tradesmodels.h"

#include "foundation/texts.h"
#include "model/fillnetting.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <algorithm>

// ---- TradeGridModel --------------------------------------------------------------------------

TradeGridModel::TradeGridModel(TradePage page, QObject *parent)
    : ConsoleGridModel(parent), m_page(page)
{
    // Rows are announced by their own changes and by the prices of the rows in view: a digest
    // of every row would cost as much as the book.
    setChangeTracking(false);
}

// ColumnCount is each enum's last value: 19 columns for positions and 13 for pending.
int TradeGridModel::gridColumnCount() const
{
    return m_page == TradePage::Positions ? int(PositionColumn::ColumnCount)
                                          : int(PendingColumn::ColumnCount);
}

QString TradeGridModel::columnTitle(int column) const
{
    return m_page == TradePage::Positions ? PositionTitle(column) : PendingTitle(column);
}

// The dealing group is looked up only for an order with an account, and only when a lookup
// callback is set. Selection is a plain pointer comparison.
TradeRow TradeGridModel::tradeRow(const TOrderMainNew *order) const
{
    TradeRow row;
    row.order = order;
    if (order && order->user_order && m_dealingGroup)
        row.dealingGroup = m_dealingGroup(*order->user_order);
    row.selected = order && order == m_selected;
    return row;
}

GridCell TradeGridModel::cell(int row, int column) const
{
    if (row < 0 || row >= objectCount())
        return {};
    const TradeRow tr = tradeRow(m_rows[std::size_t(row)]);
    return m_page == TradePage::Positions ? PositionCell(tr, column) : PendingCell(tr, column);
}

QVariant TradeGridModel::sortValue(int row, int column) const
{
    if (row < 0 || row >= objectCount())
        return {};
    const TradeRow tr = tradeRow(m_rows[std::size_t(row)]);
    return m_page == TradePage::Positions ? PositionSortValue(tr, column)
                                          : PendingSortValue(tr, column);
}

quintptr TradeGridModel::rowKey(int row) const
{
    // The key is the order's address; invalid rows give 0.
    return row >= 0 && row < objectCount() ? quintptr(m_rows[std::size_t(row)]) : 0;
}

int TradeGridModel::rowOf(const TOrderMainNew *order) const
{
    // Orders not in the grid, including null, give -1.
    const auto it = m_slotOf.constFind(order);
    return it == m_slotOf.cend() ? -1 : m_rowOfSlot[*it];
}

std::uint32_t TradeGridModel::takeSlot(const TOrderMainNew *order)
{
    // Freed slots are reused last-in, first-out. A new slot maps to -1 until the caller runs
    // renumberFrom.
    std::uint32_t slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = std::uint32_t(m_rowOfSlot.size());
        m_rowOfSlot.push_back(-1);
    }
    m_slotOf.insert(order, slot);
    return slot;
}

void TradeGridModel::clearRows()
{
    // All slots are dropped, so numbering starts again from 0 on the next rebuild.
    m_rows.clear();
    m_rowSlots.clear();
    m_slotOf.clear();
    m_rowOfSlot.clear();
    m_freeSlots.clear();
}

TOrderMainNew *TradeGridModel::orderAt(int row) const
{
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)] : nullptr;
}

// Collects every order of every account of the source. With no source the list is empty and the
// grid ends up cleared.
void TradeGridModel::rebuild()
{
    std::vector<TOrderMainNew *> orders;
    if (m_source) {
        for (const auto &user : m_source->ListUser()) {
            for (const auto &order : user->ListOrderUser())
                orders.push_back(order.get());
        }
    }
    rebuildFrom(orders);
}

void TradeGridModel::rebuildFrom(const std::vector<TOrderMainNew *> &orders)
{
    // The whole refill runs inside rebuildGrid, so views see one reset rather than row-by-row
    // changes.
    rebuildGrid([&] {
        clearRows();
        resetTotals();
        if (!m_source)
            return;
        for (TOrderMainNew *order : orders) {
            if (!ShowsTradeOrder(*order, m_rules, m_page))
                continue;
            m_rows.push_back(order);
            m_rowSlots.push_back(takeSlot(order));
            account(*order, +1);
        }
        // One renumbering pass after appending is enough, because every row was added at the end.
        renumberFrom(0);
    });
    // A selection whose order did not survive the rebuild is dropped.
    if (m_selected && !m_slotOf.contains(m_selected))
        m_selected = nullptr;
    emit countChanged(objectCount());
}

void TradeGridModel::renumberFrom(int row)
{
    // A negative start is clamped to 0. Removing row 2 of five renumbers the three remaining rows
    // from 2 on.
    const std::size_t rows = m_rowSlots.size();
    for (std::size_t at = std::size_t(std::max(row, 0)); at < rows; ++at)
        m_rowOfSlot[m_rowSlots[at]] = int(at);
}

int TradeGridModel::sortedPlace(const TOrderMainNew *order) const
{
    // With no valid sort column, a new order goes to the end.
    const int column = sortColumn();
    if (column < 0 || column >= gridColumnCount())
        return objectCount();
    const QVariant value = m_page == TradePage::Positions
                               ? PositionSortValue(tradeRow(order), column)
                               : PendingSortValue(tradeRow(order), column);
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // After every row it does not sort before, as a stable sort would place it.
    int low = 0;
    int high = objectCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const QPartialOrdering order = QVariant::compare(value, sortValue(middle, column));
        const bool before =
            ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
        if (before)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TradeGridModel::insertOrder(TOrderMainNew *order)
{
    const int row = sortedPlace(order);
    // The slot is taken before renumberFrom(row) so the new row and every later row get their
    // current numbers.
    insertGridRows(row, 1, [&] {
        m_rows.insert(m_rows.begin() + row, order);
        m_rowSlots.insert(m_rowSlots.begin() + row, takeSlot(order));
        renumberFrom(row);
        account(*order, +1);
    });
}

void TradeGridModel::removeRow(int row)
{
    // The row must be valid; the order is read before the list changes.
    TOrderMainNew *order = m_rows[std::size_t(row)];
    removeGridRows(row, 1, [&] {
        // Totals are subtracted first, using the figures recorded when the order was added.
        account(*order, -1);
        const std::uint32_t slot = m_rowSlots[std::size_t(row)];
        m_slotOf.remove(order);
        // The freed slot is marked -1 so a stale slot never reports a row.
        m_rowOfSlot[slot] = -1;
        m_freeSlots.push_back(slot);
        m_rows.erase(m_rows.begin() + row);
        m_rowSlots.erase(m_rowSlots.begin() + row);
        renumberFrom(row);
        if (m_selected == order)
            m_selected = nullptr;
    });
}

bool TradeGridModel::orderChanged(TOrderMainNew *order)
{
    if (!order || !m_source)
        return false;
    const int row = rowOf(order);
    // An order of another source never shows, even when it passes every other rule.
    const bool shows = order->ParentOrder == m_source && ShowsTradeOrder(*order, m_rules, m_page);
    if (shows && row < 0) {
        insertOrder(order);
        emit countChanged(objectCount());
        return true;
    }
    if (!shows && row >= 0) {
        removeRow(row);
        emit countChanged(objectCount());
        return true;
    }
    // The row stays visible, so its totals are re-added with the new figures and only that row is
    // repainted. The count is unchanged, hence the false result.
    if (row >= 0) {
        account(*order, -1);
        account(*order, +1);
        refreshRows(row, row);
    }
    return false;
}

void TradeGridModel::orderRemoved(const TOrderMainNew *order)
{
    const int row = rowOf(order);
    if (row < 0)
        return;
    removeRow(row);
    emit countChanged(objectCount());
}

void TradeGridModel::accountRemoved(const TUserBridge *user)
{
    if (!user)
        return;
    bool removed = false;
    // Removes every shown order of the account, then announces the count once.
    for (const auto &order : user->ListOrderUser()) {
        const int row = rowOf(order.get());
        if (row >= 0) {
            removeRow(row);
            removed = true;
        }
    }
    if (removed)
        emit countChanged(objectCount());
}

void TradeGridModel::refreshPrices(int first, int last, const QSet<const TSymbolSource *> *symbols)
{
    // The range is clamped to the existing rows; an empty grid makes last -1 and the loop does
    // nothing.
    first = std::max(first, 0);
    last = std::min(last, objectCount() - 1);
    const int columns = gridColumnCount();
    int runStart = -1;
    // The loop runs one past last so a run ending at last is closed. Ticked rows 1, 2 and 4 of 0
    // to 4 emit rows 1 to 2, then 4 to 4.
    for (int row = first; row <= last + 1; ++row) {
        // With no symbol set, every row counts. Otherwise a row counts when its own symbol, or its
        // partner's symbol, is in the set.
        const bool ticked =
            row <= last && (!symbols || symbols->contains(m_rows[std::size_t(row)]->SymbolSource) ||
                            (m_rows[std::size_t(row)]->Order_CL &&
                             symbols->contains(m_rows[std::size_t(row)]->Order_CL->SymbolSource)));
        if (ticked && runStart < 0)
            runStart = row;
        if (!ticked && runStart >= 0) {
            emit dataChanged(index(runStart, 0), index(row - 1, columns - 1));
            runStart = -1;
        }
    }
}

void TradeGridModel::setSelectedOrder(const TOrderMainNew *order)
{
    if (order == m_selected)
        return;
    const int old = rowOf(m_selected);
    // An order not in the grid clears the selection instead.
    m_selected = rowOf(order) >= 0 ? order : nullptr;
    const int now = rowOf(m_selected);
    const int columns = gridColumnCount();
    // Both the old and the new row are repainted across every column, because selection changes
    // the whole row's colours.
    if (old >= 0)
        emit dataChanged(index(old, 0), index(old, columns - 1));
    if (now >= 0)
        emit dataChanged(index(now, 0), index(now, columns - 1));
}

// order[i] names the old row that becomes row i, and it must list every row exactly once. Slots
// move with their orders, so after renumbering rowOf still finds each order.
void TradeGridModel::permuteRows(const std::vector<int> &order)
{
    std::vector<TOrderMainNew *> rows;
    std::vector<std::uint32_t> newSlots;
    rows.reserve(order.size());
    newSlots.reserve(order.size());
    for (const int from : order) {
        rows.push_back(m_rows[std::size_t(from)]);
        newSlots.push_back(m_rowSlots[std::size_t(from)]);
    }
    m_rows = std::move(rows);
    m_rowSlots = std::move(newSlots);
    renumberFrom(0);
}

// ---- PositionsModel --------------------------------------------------------------------------

PositionsModel::PositionsModel(QObject *parent) : TradeGridModel(TradePage::Positions, parent) {}

// Adding records a snapshot of the order's figures; any other sign subtracts that snapshot, so
// later edits to the order cannot skew the totals.
void PositionsModel::account(const TOrderMainNew &order, int sign)
{
    if (sign > 0) {
        RowFigures figures;
        figures.symbol = order.SymbolSource;
        figures.commission = order.Comission;
        figures.swap = order.storage;
        figures.volume = double(order.ValueOrder);
        figures.cost = double(order.ValueOrder) * order.PriceOpen;
        figures.stored = order.profit;
        figures.sell = order.TypeOrder == ORDER_SELL_BRIDGE;
        m_figures.insert(&order, figures);
        m_commission += figures.commission;
        m_swap += figures.swap;
        // Buy and sell keep separate volume and cost so profitTotal can price each side with one
        // quote per symbol.
        SymbolSums &sums = m_symbols[figures.symbol];
        (figures.sell ? sums.sellVolume : sums.buyVolume) += figures.volume;
        (figures.sell ? sums.sellCost : sums.buyCost) += figures.cost;
        sums.stored += figures.stored;
        ++sums.rows;
        return;
    }
    const auto it = m_figures.constFind(&order);
    // An order that was never added changes nothing.
    if (it == m_figures.cend())
        return;
    const RowFigures figures = *it;
    m_figures.erase(it);
    m_commission -= figures.commission;
    m_swap -= figures.swap;
    const auto sums = m_symbols.find(figures.symbol);
    if (sums == m_symbols.end())
        return;
    (figures.sell ? sums->sellVolume : sums->buyVolume) -= figures.volume;
    (figures.sell ? sums->sellCost : sums->buyCost) -= figures.cost;
    sums->stored -= figures.stored;
    // A symbol's entry goes with its last row, so profitTotal visits only symbols with rows.
    if (--sums->rows == 0)
        m_symbols.erase(sums);
}

void PositionsModel::resetTotals()
{
    m_figures.clear();
    m_symbols.clear();
    m_commission = 0;
    m_swap = 0;
}

double PositionsModel::profitTotal() const
{
    double total = 0;
    for (auto it = m_symbols.cbegin(); it != m_symbols.cend(); ++it) {
        const TSymbolSource *symbol = it.key();
        const SymbolSums &sums = it.value();
        // Without a symbol, a price or a source, the orders' stored profit is used instead.
        if (!symbol || !symbol->HasPrice() || !source()) {
            total += sums.stored;
            continue;
        }
        const double bid = symbol->value_1;
        const double ask = symbol->value_2;
        // Each side's profit is linear in the price: the sum of the rows' ProfitAt.
        const QuoteConversion conversion = ConversionAt(*symbol, *source(), bid, ask);
        // Buy profit is the bid times the volume, minus the cost. Volume 2 opened at 1.10 with bid
        // 1.12 gives 2.24 - 2.20 = 0.04. The sell side uses cost minus ask times volume.
        total += conversion.apply(bid * sums.buyVolume - sums.buyCost, false);
        total += conversion.apply(sums.sellCost - ask * sums.sellVolume, true);
    }
    return total;
}

QString PositionsModel::columnTotal(int column) const
{
    switch (PositionColumn(column)) {
    case PositionColumn::Commis:
        // The slots are 0 for commission, 1 for swap and 2 for profit, as filled by refreshTotals.
        return m_shownTotals[0];
    case PositionColumn::Swap:
        return m_shownTotals[1];
    case PositionColumn::Profit:
        return m_shownTotals[2];
    default:
        return {};
    }
}

bool PositionsModel::refreshTotals()
{
    // The profit total also includes commission and swap.
    const QString texts[3] = {FloatText2(m_commission), FloatText2(m_swap),
                              FloatText2(m_commission + m_swap + profitTotal())};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // The comparison is on formatted text, so the header is refreshed only when a shown total
        // actually changes.
        if (m_shownTotals[i] != texts[i]) {
            m_shownTotals[i] = texts[i];
            changed = true;
        }
    }
    if (changed)
        refreshHeader();
    return changed;
}

// ---- PendingOrdersModel ----------------------------------------------------------------------

PendingOrdersModel::PendingOrdersModel(QObject *parent) : TradeGridModel(TradePage::Pending, parent)
{
}

// ---- FixNettedPositions ---------------------------------------------------------------------

FixNettedPositions::~FixNettedPositions() = default;

void FixNettedPositions::unmap(const Copies &copies)
{
    // take removes the copy's mapping and returns null for a copy that was never mapped.
    for (const auto &copy : copies) {
        if (TOrderMainNew *original = m_originalOf.take(copy.get()))
            m_copyOf.remove(original);
    }
}

FixNettedPositions::Copies FixNettedPositions::renet(const TUserBridge &account,
                                                     const TOrderMainNew *leaving)
{
    // The account's previous copies are unmapped and handed back to the caller, who then owns
    // them.
    Copies previous = forget(&account);
    Copies fresh;
    std::vector<TOrderMainNew *> netted;
    QHash<const TOrderMainNew *, TOrderMainNew *> originalOf;
    for (const auto &order : account.ListOrderUser()) {
        // The leaving order and every non-market order are kept out of netting.
        if (order.get() == leaving || !IsMarketType(order->TypeOrder))
            continue;
        std::unique_ptr<TOrderMainNew> copy = TOrderMainNew::CreateOpenCopy(*order);
        // A copy must not point at the leaving order as its partner.
        if (copy->Order_CL == leaving)
            copy->Order_CL = nullptr;
        originalOf.insert(copy.get(), order.get());
        netted.push_back(copy.get());
        fresh.push_back(std::move(copy));
    }
    NetFillsFifo(netted);
    // What stays keeps its place in the account's list.
    fresh.erase(std::remove_if(fresh.begin(), fresh.end(),
                               [](const std::unique_ptr<TOrderMainNew> &copy) {
                                   // Copies that netting left with Status_order above 0, or crc 1
                                   // or 2, are destroyed here. remove_if keeps the survivors in
                                   // their original order.
                                   return copy->Status_order > 0 || copy->crc == 1 ||
                                          copy->crc == 2;
                               }),
                fresh.end());
    for (const auto &copy : fresh) {
        TOrderMainNew *original = originalOf.value(copy.get());
        m_originalOf.insert(copy.get(), original);
        m_copyOf.insert(original, copy.get());
    }
    // An account with no surviving copy gets no entry, so copiesOf returns an empty list for it.
    if (!fresh.empty())
        m_copies[&account] = std::move(fresh);
    return previous;
}

FixNettedPositions::Copies FixNettedPositions::forget(const TUserBridge *account)
{
    Copies copies;
    const auto found = m_copies.find(account);
    if (found == m_copies.end())
        return copies;
    copies = std::move(found->second);
    m_copies.erase(found);
    unmap(copies);
    return copies;
}

std::vector<TOrderMainNew *> FixNettedPositions::copiesOf(const TUserBridge *account) const
{
    std::vector<TOrderMainNew *> copies;
    const auto found = m_copies.find(account);
    if (found != m_copies.end()) {
        for (const auto &copy : found->second)
            copies.push_back(copy.get());
    }
    return copies;
}

std::vector<TOrderMainNew *> FixNettedPositions::all() const
{
    std::vector<TOrderMainNew *> copies;
    for (const auto &[account, list] : m_copies) {
        for (const auto &copy : list)
            copies.push_back(copy.get());
    }
    return copies;
}

TOrderMainNew *FixNettedPositions::originalOf(const TOrderMainNew *row) const
{
    // A row that is not a copy is its own original.
    if (TOrderMainNew *original = m_originalOf.value(row))
        return original;
    return const_cast<TOrderMainNew *>(row);
}

TOrderMainNew *FixNettedPositions::copyOf(const TOrderMainNew *original) const
{
    // Null when the original has no surviving copy.
    return m_copyOf.value(original);
}
