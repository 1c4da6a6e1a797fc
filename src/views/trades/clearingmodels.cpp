/*
 * Grid models for the clearing pages: open orders of one source, exposure per symbol, FIX summary
 * lines and FIX orders grouped per account, and closed-order history. Each model keeps its own row
 * list and changes it only inside the ConsoleGridModel callbacks (rebuildGrid, insertGridRows,
 * removeGridRows) or marks rows with refreshRows. A full rebuild fills a model from a source, and
 * applyOrders, updateAccounts or relist then patch it from the lists of changed orders and
 * accounts. The forget methods drop rows or pointers for orders, users and sources that are going
 * away.
 */
#include "views/trades/clearingmodels.h"

#include "foundation/texts.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/viewfilter.h"

#include <algorithm>

// --- Orders page

ClearingOrdersModel::ClearingOrdersModel(const ViewFilter &filter, QObject *parent)
    : ConsoleGridModel(parent), m_filter(filter)
{
}

// The user is checked for null before its Parent is read; an order of another source, a closed
// order or one the filter hides gets no row.
bool ClearingOrdersModel::takes(const TOrderMainNew &order) const
{
    const TUserBridge *user = order.user_order;
    return m_source && order.IsOpen() && user && user->Parent == m_source &&
           !m_filter.hidesAccount(*user) && !m_filter.hidesOrder(order);
}

void ClearingOrdersModel::rebuild(TSource *source)
{
    // The whole reset runs inside rebuildGrid's callback, and every cache is cleared together, so
    // nothing keeps pointers from the previous source.
    rebuildGrid([&] {
        m_source = source;
        m_rows.clear();
        m_swapOf.clear();
        m_swap = 0;
        m_duplicates.clear();
        if (source) {
            for (const auto &user : source->ListUser()) {
                for (const auto &order : user->ListOrderUser()) {
                    if (!takes(*order))
                        continue;
                    m_rows.push_back(order.get());
                    // m_swapOf records the storage each row added to m_swap, so later changes and
                    // removals adjust the running sum by a difference instead of summing all rows
                    // again.
                    m_swapOf.insert(order.get(), order->storage);
                    m_swap += order->storage;
                    // The list of touched orders that set returns is not used here, unlike in
                    // markDuplicates, because every row is being laid out anew.
                    m_duplicates.set(order.get(), ClearingSourceCell(*order).duplicateKey);
                }
            }
        }
        // The order-to-row index is not built here; the first rowOf call rebuilds it.
        m_indexStale = true;
    });
}

// Const, yet it refills m_rowOf and clears m_indexStale; it rebuilds only when a change has
// shifted rows, e.g. once after a sort, not on every lookup.
void ClearingOrdersModel::indexRows() const
{
    if (!m_indexStale)
        return;
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(m_rows.size()));
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_rowOf.insert(m_rows[row], int(row));
    m_indexStale = false;
}

int ClearingOrdersModel::rowOf(const TOrderMainNew *order) const
{
    indexRows();
    // Pointers without a row, including null, give -1.
    return m_rowOf.value(order, -1);
}

void ClearingOrdersDelegate::initStyleOption(QStyleOptionViewItem *option,
                                             const QModelIndex &index) const
{
    ConsoleGridDelegate::initStyleOption(option, index);
    // Unselected rows keep the base delegate's colours; only the highlighted text colour of a
    // selected order changes.
    if (!(option->state & QStyle::State_Selected))
        return;
    if (const TOrderMainNew *order = m_model.orderAt(index.row()))
        option->palette.setColor(QPalette::HighlightedText, ClearingSelectedTextColour(*order));
}

TOrderMainNew *ClearingOrdersModel::orderAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)] : nullptr;
}

void ClearingOrdersModel::markDuplicates(TOrderMainNew *order, bool present)
{
    // Both calls return the orders whose duplicate mark may have changed, which can include orders
    // other than this one that share its key.
    const QList<const void *> touched =
        present ? m_duplicates.set(order, ClearingSourceCell(*order).duplicateKey)
                : m_duplicates.remove(order);
    for (const void *object : touched) {
        // When removing, the order itself is skipped because its row is about to go; only the rows
        // that shared its key need redrawing.
        if (object == order && !present)
            continue;
        // Orders that have no row are skipped.
        const int row = rowOf(static_cast<const TOrderMainNew *>(object));
        if (row >= 0)
            refreshRows(row, row);
    }
}

void ClearingOrdersModel::append(std::vector<TOrderMainNew *> orders)
{
    // An empty list returns before insertGridRows, so no zero-row insertion is announced.
    if (orders.empty())
        return;
    const int first = int(m_rows.size());
    insertGridRows(first, int(orders.size()), [&] {
        for (TOrderMainNew *order : orders) {
            // The index is extended instead of marked stale because the new rows go at the end and
            // no existing row moves; if it is already stale, the next lookup rebuilds it anyway.
            m_rowOf.insert(order, int(m_rows.size()));
            m_rows.push_back(order);
            m_swapOf.insert(order, order->storage);
            m_swap += order->storage;
        }
    });
    // Duplicates are marked only after insertion so that rowOf finds the new rows, and older rows
    // sharing a key get refreshed too.
    for (TOrderMainNew *order : orders)
        markDuplicates(order, true);
}

void ClearingOrdersModel::removeRow(int row)
{
    // The row must be valid; there is no bounds check.
    TOrderMainNew *order = m_rows[std::size_t(row)];
    // The duplicate marks go first, while every row index still matches, so the rows that shared
    // this order's key are refreshed at their right positions.
    markDuplicates(order, false);
    removeGridRows(row, 1, [&] {
        m_rows.erase(m_rows.begin() + row);
        m_swap -= m_swapOf.take(order);
        m_rowOf.remove(order);
        // Every later row has moved up one place, so the whole index must be rebuilt.
        m_indexStale = true;
    });
}

// Each order falls into one case: has a row but no longer qualifies, so it is removed; has a row
// and qualifies, so it is updated in place; or qualifies without a row, so it is collected for
// appending. The result is true only when rows were added or removed.
bool ClearingOrdersModel::applyOrders(const std::vector<TOrderMainNew *> &orders)
{
    if (!m_source)
        return false;
    bool rowsChanged = false;
    std::vector<TOrderMainNew *> added;
    for (TOrderMainNew *order : orders) {
        const int row = rowOf(order);
        const bool wanted = takes(*order);
        if (row >= 0 && !wanted) {
            removeRow(row);
            rowsChanged = true;
        } else if (row >= 0) {
            // Swap changes apply as a difference: a recorded 2.5 that is now 4.0 adds 1.5 to
            // m_swap.
            m_swap += order->storage - m_swapOf.value(order);
            m_swapOf.insert(order, order->storage);
            // The duplicate key is set again because the order's fields may have changed its key.
            markDuplicates(order, true);
            refreshRows(row, row);
        } else if (wanted && std::find(added.cbegin(), added.cend(), order) == added.cend()) {
            added.push_back(order);
        }
    }
    if (!added.empty()) {
        append(std::move(added));
        rowsChanged = true;
        // New rows are appended at the end, so the list is sorted again when a sort column is
        // active (a negative column means unsorted).
        if (sortColumn() >= 0)
            sort(sortColumn(), sortOrder());
    }
    if (rowsChanged)
        refreshHeader();
    return rowsChanged;
}

void ClearingOrdersModel::forgetOrder(const TOrderMainNew *order)
{
    const int row = rowOf(order);
    if (row >= 0) {
        removeRow(row);
        refreshHeader();
    }
}

void ClearingOrdersModel::forgetUser(const TUserBridge *user)
{
    // Walking backwards keeps the rows still to be visited at their indices while removeRow
    // erases.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row)
        if (m_rows[std::size_t(row)]->user_order == user)
            removeRow(row);
    // The header is refreshed even when no row was removed.
    refreshHeader();
}

void ClearingOrdersModel::forgetSource(const TSource *source)
{
    if (source == m_source)
        rebuild(nullptr);
}

double ClearingOrdersModel::total() const
{
    if (!m_source)
        return 0;
    // When every open order has a row, the accounts' running sums give the profit without
    // pricing each row; otherwise the rows are summed.
    qsizetype open = 0;
    double profit = 0;
    for (const auto &user : m_source->ListUser()) {
        open += qsizetype(user->ListOrderUser().size());
        profit += user->FloatingProfit();
    }
    // With 3 and 2 open orders across two accounts and 5 rows, the accounts' sums are used; if the
    // filter hid one order, 4 rows differ from 5 and the rows' own profits are summed instead.
    if (open != qsizetype(m_rows.size())) {
        profit = 0;
        for (const TOrderMainNew *order : m_rows)
            profit += order->Profit();
    }
    // The tracked swap is added in both cases.
    return profit + m_swap;
}

QString ClearingOrdersModel::columnTitle(int column) const
{
    return ClearingOrderTitle(column);
}

QString ClearingOrdersModel::columnTotal(int column) const
{
    return column == int(ClearingOrderColumn::Profit) ? FloatText2(total()) : QString();
}

GridCell ClearingOrdersModel::cell(int row, int column) const
{
    const TOrderMainNew *order = m_rows[std::size_t(row)];
    // When there is no order to show, the cell stays empty; the duplicate mark is still looked up
    // by the row's own order, not the shown one.
    const TOrderMainNew *shown = ClearingShownOrder(*order);
    if (!shown)
        return {};
    return ClearingOrderCell(*shown, column, m_duplicates.marked(order));
}

QVariant ClearingOrdersModel::sortValue(int row, int column) const
{
    const TOrderMainNew *order = m_rows[std::size_t(row)];
    // Sorting uses the raw values rather than the cell text; other columns use the base model's
    // value.
    switch (ClearingOrderColumn(column)) {
    case ClearingOrderColumn::Order:
        return order->IdentOrder;
    case ClearingOrderColumn::Time:
        return order->TimeOrderCreate;
    case ClearingOrderColumn::Size:
        return order->ValueOrder;
    case ClearingOrderColumn::Open:
        return order->PriceOpen;
    case ClearingOrderColumn::Close:
        return order->ClosePrice();
    case ClearingOrderColumn::Profit:
        return order->Profit();
    default:
        return ConsoleGridModel::sortValue(row, column);
    }
}

quintptr ClearingOrdersModel::rowKey(int row) const
{
    // The order's address is the row key, so a row keeps its key across sorts.
    return quintptr(m_rows[std::size_t(row)]);
}

// New row i is old row order[i]: {2,0,1} moves old row 2 to the top. Maps keyed by order are
// unaffected, but the row index becomes stale.
void ClearingOrdersModel::permuteRows(const std::vector<int> &order)
{
    std::vector<TOrderMainNew *> rows(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        rows[i] = m_rows[std::size_t(order[i])];
    m_rows = std::move(rows);
    m_indexStale = true;
}

// --- Exposure page

ClearingExposureModel::ClearingExposureModel(QObject *parent) : ConsoleGridModel(parent) {}

// update returns the symbols an order touched; each symbol becomes one row in first-seen order,
// and the seen set keeps repeats out.
void ClearingExposureModel::rebuild(TSource *source)
{
    rebuildGrid([&] {
        m_source = source;
        m_exposure.clear();
        m_rows.clear();
        // A null source leaves an empty model, which is how forgetSource clears it.
        if (!source)
            return;
        QSet<QString> seen;
        for (const auto &user : source->ListUser()) {
            for (const auto &order : user->ListOrderUser()) {
                for (const QString &symbol : m_exposure.update(*order)) {
                    if (!seen.contains(symbol)) {
                        seen.insert(symbol);
                        m_rows.push_back(symbol);
                    }
                }
            }
        }
    });
}

int ClearingExposureModel::rowOfSymbol(const QString &symbol) const
{
    const auto it = std::find(m_rows.cbegin(), m_rows.cend(), symbol);
    // A linear search; -1 when the symbol has no row.
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

// Per symbol: a row and a line means refresh, a row without a line means remove, and a line
// without a row means append at the end; with neither, nothing happens.
void ClearingExposureModel::symbolsChanged(const QStringList &symbols)
{
    for (const QString &symbol : symbols) {
        const int row = rowOfSymbol(symbol);
        const bool hasLine = m_exposure.line(symbol).has_value();
        if (row >= 0 && hasLine)
            refreshRows(row, row);
        else if (row >= 0)
            removeGridRows(row, 1, [&] { m_rows.erase(m_rows.begin() + row); });
        else if (hasLine)
            insertGridRows(int(m_rows.size()), 1, [&] { m_rows.push_back(symbol); });
    }
}

void ClearingExposureModel::applyOrders(const std::vector<TOrderMainNew *> &orders)
{
    if (!m_source)
        return;
    for (TOrderMainNew *order : orders) {
        const TUserBridge *user = order->user_order;
        // Orders without a user, or of another source, are ignored.
        if (user && user->Parent == m_source)
            symbolsChanged(m_exposure.update(*order));
    }
}

void ClearingExposureModel::forgetOrder(const TOrderMainNew *order)
{
    symbolsChanged(m_exposure.remove(order));
}

void ClearingExposureModel::forgetSource(const TSource *source)
{
    if (source == m_source)
        rebuild(nullptr);
}

GridCell ClearingExposureModel::cell(int row, int column) const
{
    // A symbol whose line has gone shows an empty cell.
    const std::optional<ClearingExposureLine> line = m_exposure.line(m_rows[std::size_t(row)]);
    return line ? ExposureCell(*line, m_source, column) : GridCell{};
}

// --- rows grouped per account

template <class Row>
void AccountRowsModel<Row>::relist(const TUserBridge *account, std::vector<Row> fresh)
{
    // Rows of one account are reconciled by key: with current keys {X, Y} and fresh {Y, Z}, Y is
    // replaced in place and refreshed, X is removed and Z is appended. Rows of other accounts are
    // left alone.
    QHash<QString, std::size_t> freshAt;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        freshAt.insert(keyOf(fresh[i]), i);
    // used lets each fresh row match at most one current row; if keys repeat, insert keeps the
    // last fresh index, and a second current row with that key is removed.
    std::vector<bool> used(fresh.size(), false);
    // Walking backwards keeps the rows still to be visited at their indices after a removal.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        Row &current = m_rows[std::size_t(row)];
        if (accountOf(current) != account)
            continue;
        const auto it = freshAt.constFind(keyOf(current));
        if (it != freshAt.cend() && !used[*it]) {
            used[*it] = true;
            current = std::move(fresh[*it]);
            refreshRows(row, row);
        } else {
            removeGridRows(row, 1, [&] { m_rows.erase(m_rows.begin() + row); });
        }
    }
    std::vector<Row> added;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (!used[i])
            added.push_back(std::move(fresh[i]));
    if (added.empty())
        return;
    insertGridRows(int(m_rows.size()), int(added.size()), [&] {
        for (Row &row : added)
            m_rows.push_back(std::move(row));
    });
    // Only appended rows can break the order, so the sort runs only after additions; replacing
    // rows in place never re-sorts.
    if (sortColumn() >= 0)
        sort(sortColumn(), sortOrder());
}

template <class Row> void AccountRowsModel<Row>::permuteRows(const std::vector<int> &order)
{
    // order is taken as a list of row indices: new row i is moved from old row order[i].
    std::vector<Row> rows;
    rows.reserve(order.size());
    for (const int at : order)
        rows.push_back(std::move(m_rows[std::size_t(at)]));
    m_rows = std::move(rows);
}

// The template bodies are defined in this file, so these explicit instantiations provide them for
// the two row types used.
template class AccountRowsModel<FixSummaryLine>;
template class AccountRowsModel<FixOrderRow>;

ChangedAccounts ChangedAccounts::of(const std::vector<TOrderMainNew *> &orders,
                                    const std::vector<TUserBridge *> &figures)
{
    // Accounts of the orders come first, then those in figures, each once and in first-seen order;
    // null users are skipped.
    ChangedAccounts changed;
    QSet<const TUserBridge *> seen;
    auto add = [&](const TUserBridge *user) {
        if (user && !seen.contains(user)) {
            seen.insert(user);
            changed.accounts.append(user);
        }
    };
    for (const TOrderMainNew *order : orders)
        add(order->user_order);
    for (const TUserBridge *user : figures)
        add(user);
    return changed;
}

// --- FIX summary

FixSummaryModel::FixSummaryModel(const ViewFilter &filter, QObject *parent)
    : AccountRowsModel<FixSummaryLine>(parent), m_filter(filter)
{
}

std::vector<FixSummaryLine> FixSummaryModel::linesOf(const TUserBridge &account) const
{
    std::vector<FixSummaryLine> lines = FixSummaryLines(account, m_viewer, &m_filter);
    // The login is appended only when the account's source has more than one user: in aggregator
    // mode a line for symbol ABC at venue V of login 7 reads ABC/V/7.
    const bool manyAccounts = account.Parent && account.Parent->ListUser().size() > 1;
    for (FixSummaryLine &line : lines) {
        line.label = line.symbol;
        if (m_aggregator && line.venue)
            line.label += u'/' + line.venue->NameSource;
        if (manyAccounts)
            line.label += u'/' + QString::number(account.Login);
    }
    return lines;
}

void FixSummaryModel::rebuild(const QList<TSource *> &venues, bool aggregator,
                              const ViewingManager &viewer)
{
    // The venues, mode and viewer are kept so that updateAccounts builds lines the same way as
    // this rebuild.
    m_venues = venues;
    m_aggregator = aggregator;
    m_viewer = viewer;
    std::vector<FixSummaryLine> rows;
    for (const TSource *venue : venues)
        for (const auto &user : venue->ListUser())
            for (FixSummaryLine &line : linesOf(*user))
                rows.push_back(std::move(line));
    replaceAll(std::move(rows));
}

void FixSummaryModel::updateAccounts(const QList<const TUserBridge *> &accounts)
{
    // Accounts whose source is not one of the rebuilt venues are ignored.
    for (const TUserBridge *user : accounts)
        if (m_venues.contains(user->Parent))
            relist(user, linesOf(*user));
    // The header carries the profit total, so it is refreshed after any relisting.
    refreshHeader();
}

QString FixSummaryModel::columnTotal(int column) const
{
    return column == int(FixSummaryColumn::Profit) ? FloatText2(total()) : QString();
}

double FixSummaryModel::total() const
{
    // Only the rows held, i.e. those the filter let through, are summed.
    double sum = 0;
    for (const FixSummaryLine &line : m_rows)
        sum += line.profit;
    return sum;
}

// --- FIX orders

FixOrdersModel::FixOrdersModel(const ViewFilter &filter, QObject *parent)
    : AccountRowsModel<FixOrderRow>(parent), m_filter(filter)
{
}

void FixOrdersModel::rebuild(const QList<TSource *> &venues, bool aggregator, bool clearingView,
                             const ViewingManager &viewer)
{
    m_venues = venues;
    m_aggregator = aggregator;
    m_clearingView = clearingView;
    m_viewer = viewer;
    std::vector<FixOrderRow> rows;
    for (const TSource *venue : venues)
        for (const auto &user : venue->ListUser())
            for (FixOrderRow &row : FixOrderRows(*user, clearingView, viewer, &m_filter))
                rows.push_back(std::move(row));
    replaceAll(std::move(rows));
}

void FixOrdersModel::updateAccounts(const QList<const TUserBridge *> &accounts)
{
    for (const TUserBridge *user : accounts)
        if (m_venues.contains(user->Parent))
            relist(user, FixOrderRows(*user, m_clearingView, m_viewer, &m_filter));
}

void FixOrdersModel::forgetOrder(const TOrderMainNew *order)
{
    // Most orders the bridge frees are not the panel's: those cost one look at their account.
    const TUserBridge *user = order->user_order;
    // An order without a user still has its rows checked.
    if (user && !m_venues.contains(user->Parent))
        return;
    // Rows keep their data but lose the pointer, so rowOfOriginal no longer finds them.
    for (FixOrderRow &row : m_rows)
        if (row.original == order)
            row.original = nullptr;
}

int FixOrdersModel::rowOfOriginal(const TOrderMainNew *order) const
{
    // A null order returns -1 at once, so rows whose original was cleared are never matched.
    if (!order)
        return -1;
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].original == order)
            return int(row);
    return -1;
}

// --- History page

ClearingHistoryModel::ClearingHistoryModel(QObject *parent) : ConsoleGridModel(parent) {}

void ClearingHistoryModel::rebuild(const TSource *source, std::int64_t cutoff,
                                   const ViewingManager &viewer)
{
    rebuildGrid([&] {
        m_cutoff = cutoff;
        m_viewer = viewer;
        m_rows = source ? ClearingHistoryOrders(*source, cutoff, viewer)
                        : std::vector<TOrderMainNew *>{};
        // An account is tracked only when the source has exactly one user; otherwise applyOrders
        // does nothing until the next rebuild.
        m_account =
            source && source->ListUser().size() == 1 ? source->ListUser().front().get() : nullptr;
        // m_held mirrors m_rows so that membership checks need no linear search.
        m_held = QSet<const TOrderMainNew *>(m_rows.cbegin(), m_rows.cend());
    });
}

void ClearingHistoryModel::clearRows()
{
    // The viewer is kept, so a later rebuild need not supply it again.
    rebuild(nullptr, 0, m_viewer);
}

bool ClearingHistoryModel::applyOrders(const std::vector<TOrderMainNew *> &orders)
{
    if (!m_account)
        return false;
    bool changed = false;
    for (TOrderMainNew *order : orders) {
        if (order->user_order != m_account)
            continue;
        const bool held = m_held.contains(order);
        // Only closed orders that ClearingHistoryTakes accepts for the cutoff and viewer belong
        // here.
        const bool wanted = !order->IsOpen() && ClearingHistoryTakes(*order, m_cutoff, m_viewer);
        if (held && !wanted) {
            forgetOrder(order);
            changed = true;
        } else if (held) {
            // held means the order is in m_rows, so the search finds it.
            const auto it = std::find(m_rows.cbegin(), m_rows.cend(), order);
            const int row = int(it - m_rows.cbegin());
            refreshRows(row, row);
        } else if (wanted) {
            // Newest close first: after every row closed later or at the same time.
            const auto at = std::partition_point(
                m_rows.cbegin(), m_rows.cend(), [order](const TOrderMainNew *row) {
                    return row->TimeOrderClose >= order->TimeOrderClose;
                });
            // partition_point needs m_rows ordered newest close first: with closes 30, 20, 10 and
            // a new close of 20 it returns 2, so the new row goes below the existing 20.
            const int row = int(at - m_rows.cbegin());
            insertGridRows(row, 1, [&] {
                m_rows.insert(m_rows.begin() + row, order);
                m_held.insert(order);
            });
            changed = true;
        }
    }
    // Refreshed rows do not count; only insertions and removals set the result.
    return changed;
}

void ClearingHistoryModel::forgetOrder(const TOrderMainNew *order)
{
    // Orders never shown are ignored, so callers may forget any order.
    if (!m_held.contains(order))
        return;
    const auto it = std::find(m_rows.cbegin(), m_rows.cend(), order);
    const int row = int(it - m_rows.cbegin());
    removeGridRows(row, 1, [&] {
        m_rows.erase(m_rows.begin() + row);
        m_held.remove(order);
    });
}

void ClearingHistoryModel::forgetUser(const TUserBridge *user)
{
    // Only the single tracked account clears the page; other users leave it unchanged.
    if (user == m_account)
        clearRows();
}
