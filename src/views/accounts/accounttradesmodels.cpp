/*
 * Keeps the account window's order grids and its deposits grid. The base order model holds the
 * rows as a vector of order pointers and reconciles it with each list the window hands in: it
 * removes rows, inserts rows, recomputes the subclass totals, applies the remembered sort and then
 * refreshes the rows and the header. The row vector changes only inside the callbacks given to
 * removeGridRows, insertGridRows and rebuildGrid. The positions, pending and history subclasses
 * turn each row's order into cells, sort values and header totals through the row functions. The
 * deposits model replaces all its entries and their sum in one rebuild.
 */
#include "views/accounts/accounttradesmodels.h"

#include "model/order.h"

#include <QSet>

#include <algorithm>

AccountOrderGridModel::AccountOrderGridModel(QObject *parent) : ConsoleGridModel(parent) {}

void AccountOrderGridModel::setOrders(const std::vector<TOrderMainNew *> &orders)
{
    // The count taken before the update, so countChanged fires only when the number of rows really
    // differs.
    const int before = objectCount();
    // The set gives quick membership tests for the removal pass; an order listed twice collapses
    // to one entry.
    const QSet<const TOrderMainNew *> wanted(orders.cbegin(), orders.cend());
    // Rows of orders that left, last first so the rows before keep their places.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!wanted.contains(m_rows[std::size_t(row)]))
            removeGridRows(row, 1, [this, row] { m_rows.erase(m_rows.begin() + row); });
    }
    // The orders that still have a row. Each inserted order is added to this set, so an order that
    // appears twice in `orders` gets only one row.
    QSet<const TOrderMainNew *> held(m_rows.cbegin(), m_rows.cend());
    bool added = false;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        TOrderMainNew *order = orders[i];
        if (held.contains(order))
            continue;
        // A new row goes at the order's index in `orders`, capped at the current row count. With
        // rows {A, C} and orders {A, B, C}, B has i = 1 and goes in at min(1, 2) = 1, giving {A,
        // B, C}. With no rows and orders {X, Y}, X goes in at 0 and Y at min(1, 1) = 1.
        const int row = int(std::min(i, m_rows.size()));
        insertGridRows(row, 1, [this, row, order] { m_rows.insert(m_rows.begin() + row, order); });
        held.insert(order);
        added = true;
    }
    // The totals are recomputed before the header refresh below, so the header shows the sums of
    // the new rows.
    updateTotals();
    // Only added rows can break the sorted order, since removals keep the rest in place. A
    // negative sort column means no sort is remembered, and the rows then stay in the order of
    // `orders`.
    if (added && sortColumn() >= 0)
        sort(sortColumn(), sortOrder());
    // Rows that were kept still point to orders whose fields may have changed in place, so every
    // row is refreshed.
    refreshRows();
    refreshHeader();
    if (objectCount() != before)
        emit countChanged(objectCount());
}

void AccountOrderGridModel::orderRemoved(const TOrderMainNew *order)
{
    // An order without a row, which gives -1, is ignored.
    const int row = rowOf(order);
    if (row < 0)
        return;
    removeGridRows(row, 1, [this, row] { m_rows.erase(m_rows.begin() + row); });
    updateTotals();
    refreshHeader();
    // One row has just left, so the count has always changed here.
    emit countChanged(objectCount());
}

void AccountOrderGridModel::clear()
{
    // An empty model skips the rebuild and the countChanged(0) it would otherwise emit.
    if (m_rows.empty())
        return;
    rebuildGrid([this] { m_rows.clear(); });
    updateTotals();
    refreshHeader();
    emit countChanged(0);
}

TOrderMainNew *AccountOrderGridModel::orderAt(int row) const
{
    // A row outside 0..count-1 yields null, and every cell and sort function below then returns an
    // empty value.
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)] : nullptr;
}

int AccountOrderGridModel::rowOf(const TOrderMainNew *order) const
{
    // A linear scan over the rows; the index is the distance from the start, or -1 when the order
    // is absent.
    const auto it = std::find(m_rows.cbegin(), m_rows.cend(), order);
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

quintptr AccountOrderGridModel::rowKey(int row) const
{
    // The key is the order's address, so a row keeps its key across sorts and inserts; a row out
    // of range gives 0.
    return quintptr(orderAt(row));
}

void AccountOrderGridModel::permuteRows(const std::vector<int> &order)
{
    // order[i] names the old index of the row that ends up at i: rows {A, B, C} with order {2, 0,
    // 1} become {C, A, B}. Every index is used unchecked, so each must be below the row count.
    std::vector<TOrderMainNew *> rows;
    rows.reserve(order.size());
    for (const int from : order)
        rows.push_back(m_rows[std::size_t(from)]);
    m_rows = std::move(rows);
}

// --- positions

void AccountPositionsModel::refreshPrices(int first, int last)
{
    // The sums come first, so the header shows fresh totals, and only then are the chosen rows
    // compared.
    updateTotals();
    refreshHeader();
    refreshRows(first, last);
}

void AccountPositionsModel::updateTotals()
{
    // The sums are rebuilt from zero over every row, so a removed order's amounts never linger.
    m_sums = {};
    for (const TOrderMainNew *order : orders())
        m_sums.add(*order);
}

QString AccountPositionsModel::columnTitle(int column) const
{
    return AccountPositionTitle(AccountPositionColumn(column));
}

QString AccountPositionsModel::columnTotal(int column) const
{
    // Only Swap, Profit and ClProfit have a total; every other column gets an empty string.
    switch (AccountPositionColumn(column)) {
    case AccountPositionColumn::Swap:
        return HeaderTotal(m_sums.swap);
    case AccountPositionColumn::Profit:
        return HeaderTotal(m_sums.profitWithCharges());
    case AccountPositionColumn::ClProfit:
        return HeaderTotal(m_sums.partnerProfit);
    default:
        return {};
    }
}

GridCell AccountPositionsModel::cell(int row, int column) const
{
    const TOrderMainNew *order = orderAt(row);
    // A row without an order gives an empty cell.
    return order ? AccountPositionCell(*order, AccountPositionColumn(column)) : GridCell{};
}

QVariant AccountPositionsModel::sortValue(int row, int column) const
{
    const TOrderMainNew *order = orderAt(row);
    return order ? AccountPositionSortValue(*order, AccountPositionColumn(column)) : QVariant();
}

// --- pending orders

QString AccountPendingModel::columnTitle(int column) const
{
    return AccountPendingTitle(AccountPendingColumn(column));
}

GridCell AccountPendingModel::cell(int row, int column) const
{
    const TOrderMainNew *order = orderAt(row);
    return order ? AccountPendingCell(*order, AccountPendingColumn(column)) : GridCell{};
}

// --- history

void AccountHistoryModel::updateTotals()
{
    m_sums = {};
    for (const TOrderMainNew *order : orders())
        m_sums.add(*order, order->Order_CL);
}

QString AccountHistoryModel::columnTitle(int column) const
{
    return AccountHistoryTitle(AccountHistoryColumn(column));
}

QString AccountHistoryModel::columnTotal(int column) const
{
    switch (AccountHistoryColumn(column)) {
    case AccountHistoryColumn::Profit:
        return HeaderTotal(m_sums.profit);
    case AccountHistoryColumn::Commission:
        return HeaderTotal(m_sums.commission);
    case AccountHistoryColumn::Swap:
        return HeaderTotal(m_sums.swap);
    case AccountHistoryColumn::ClProfit:
        return HeaderTotal(m_sums.partnerProfit);
    default:
        return {};
    }
}

GridCell AccountHistoryModel::cell(int row, int column) const
{
    const TOrderMainNew *order = orderAt(row);
    return order ? AccountHistoryCell(*order, order->Order_CL, AccountHistoryColumn(column))
                 : GridCell{};
}

QVariant AccountHistoryModel::sortValue(int row, int column) const
{
    const TOrderMainNew *order = orderAt(row);
    return order ? AccountHistorySortValue(*order, order->Order_CL, AccountHistoryColumn(column))
                 : QVariant();
}

// --- deposits

void AccountDepositsModel::setEntries(std::vector<DepositEntry> entries)
{
    // `entries` is moved into the model inside the rebuild callback, and its sum is computed there
    // too, so the rows and the Amount total change together.
    rebuildGrid([this, &entries] {
        m_entries = std::move(entries);
        m_sum = 0;
        for (const DepositEntry &entry : m_entries)
            m_sum += entry.amount;
    });
    // The Amount title carries the sum, so the header is refreshed after the rebuild.
    refreshHeader();
}

QString AccountDepositsModel::columnTitle(int column) const
{
    // The Amount title gets the total appended: a sum of 12.5 gives the "Values" title followed by
    // "(" + FloatText2(12.5) + ")".
    if (AccountDepositColumn(column) == AccountDepositColumn::Amount)
        return AccountDepositTitle(AccountDepositColumn::Amount) + HeaderTotal(m_sum);
    return AccountDepositTitle(AccountDepositColumn(column));
}

GridCell AccountDepositsModel::cell(int row, int column) const
{
    // Rows outside 0..count-1 give an empty cell instead of indexing past the entries.
    if (row < 0 || row >= objectCount())
        return {};
    return AccountDepositCell(m_entries[std::size_t(row)], AccountDepositColumn(column));
}
