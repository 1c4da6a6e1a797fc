/*
 * Grid model of the accounts page: it keeps the listed accounts of one source in display order and
 * keeps them in step with account changes. setSource and clear rebuild the whole row list, while
 * accountChanged, accountRemoved and refreshAccounts repaint, insert or remove single rows. Row
 * lookup goes through a pointer-to-row index that every change to m_rows marks stale and rowOf
 * rebuilds on demand, so any code that edits m_rows must also set m_rowOfStale.
 */
#include "views/accounts/accountsmodel.h"

#include "model/source.h"
#include "model/user.h"

#include <algorithm>

AccountsModel::AccountsModel(const ManagerRights &rights, const ViewFilter &filter,
                             AccountRowContext context, QObject *parent)
    : ConsoleGridModel(parent), m_rights(rights), m_filter(filter), m_context(std::move(context))
{
}

bool AccountsModel::listed(const TUserBridge &user) const
{
    // The page right is checked again for every account, so without it no row is listed.
    return AccountsPageShown(m_rights) && AccountRowShown(user, m_rights, m_filter);
}

void AccountsModel::setSource(TSource *source)
{
    // All row changes happen inside rebuildGrid's callback, so the grid is told of the reset
    // around them.
    rebuildGrid([&] {
        m_source = source;
        m_rows.clear();
        if (source) {
            for (const auto &user : source->ListUser()) {
                if (listed(*user))
                    m_rows.push_back(user.get());
            }
        }
        m_rowOfStale = true;
    });
    // Column 6's title follows the source's kind.
    refreshHeader();
}

void AccountsModel::clear()
{
    rebuildGrid([&] {
        m_source = nullptr;
        m_rows.clear();
        m_rowOfStale = true;
    });
}

TUserBridge *AccountsModel::account(int row) const
{
    // Rows out of range, negative ones included, give null.
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)] : nullptr;
}

void AccountsModel::indexRows() const
{
    if (!m_rowOfStale)
        return;
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(m_rows.size()));
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_rowOf.insert(m_rows[row], int(row));
    m_rowOfStale = false;
}

int AccountsModel::rowOf(const TUserBridge *user) const
{
    indexRows();
    return m_rowOf.value(user, -1);
}

int AccountsModel::insertPosition(const TUserBridge &user) const
{
    const int column = sortColumn();
    // With no valid sort column a new row goes last.
    if (column < 0 || column >= gridColumnCount())
        return objectCount();
    const QVariant value = AccountSortValue(user, AccountColumn(column), m_context);
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // After the rows that sort before it or equal to it, as a stable sort would place it last
    // among equals.
    const auto after = [&](TUserBridge *row) {
        const QPartialOrdering order =
            QVariant::compare(value, AccountSortValue(*row, AccountColumn(column), m_context));
        return ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
    };
    // A linear scan for the first row the new account must precede; with none it is appended.
    // Example: ascending by login over 1001, 1003, 1003, 1005, a new 1003 stops at 1005 and lands
    // at position 3.
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), after);
    return int(it - m_rows.begin());
}

void AccountsModel::accountChanged(TUserBridge *user)
{
    // Only accounts of the shown source are handled; changes to accounts of other sources are
    // ignored.
    if (!user || !m_source || user->Parent != m_source)
        return;
    const int row = rowOf(user);
    const bool shown = listed(*user);
    // Four cases: listed and still shown is repainted, listed but now hidden is removed, unlisted
    // but now shown is inserted at its sort place, and unlisted and hidden does nothing.
    if (row >= 0 && shown) {
        refreshRows(row, row);
    } else if (row >= 0) {
        removeGridRows(row, 1, [&] {
            m_rows.erase(m_rows.begin() + row);
            m_rowOfStale = true;
        });
    } else if (shown) {
        const int at = insertPosition(*user);
        insertGridRows(at, 1, [&] {
            m_rows.insert(m_rows.begin() + at, user);
            m_rowOfStale = true;
        });
    }
}

void AccountsModel::accountRemoved(const TUserBridge *user)
{
    // An account that was never listed, or null, has row -1 and is ignored.
    const int row = rowOf(user);
    if (row < 0)
        return;
    removeGridRows(row, 1, [&] {
        m_rows.erase(m_rows.begin() + row);
        m_rowOfStale = true;
    });
}

void AccountsModel::refreshAccounts(const std::vector<TUserBridge *> &accounts)
{
    // Each account is handled on its own: a change in whether it is listed goes through
    // accountChanged, otherwise a listed row is only repainted.
    for (TUserBridge *user : accounts) {
        const int row = rowOf(user);
        // Figures the filter reads (balance, credit, open trades) may show or hide the row.
        if (user && m_source && user->Parent == m_source && (row >= 0) != listed(*user))
            accountChanged(user);
        else if (row >= 0)
            refreshRows(row, row);
    }
}

QString AccountsModel::columnTitle(int column) const
{
    return AccountColumnTitle(AccountColumn(column), m_source);
}

GridCell AccountsModel::cell(int row, int column) const
{
    return AccountCell(*m_rows[std::size_t(row)], AccountColumn(column), m_context);
}

QVariant AccountsModel::sortValue(int row, int column) const
{
    return AccountSortValue(*m_rows[std::size_t(row)], AccountColumn(column), m_context);
}

quintptr AccountsModel::rowKey(int row) const
{
    return quintptr(m_rows[std::size_t(row)]);
}

void AccountsModel::sort(int column, Qt::SortOrder order)
{
    // The number column holds nothing to sort by: its numbers follow whatever order is shown.
    if (column == int(AccountColumn::Number))
        return;
    // sortChosen is emitted only when the column or direction actually changes, after the base
    // class has sorted.
    const bool changed = column != sortColumn() || order != sortOrder();
    ConsoleGridModel::sort(column, order);
    if (changed)
        emit sortChosen(column, order);
}

void AccountsModel::permuteRows(const std::vector<int> &order)
{
    std::vector<TUserBridge *> rows;
    rows.reserve(order.size());
    // order[i] is the old row of the new row i; the pointer index is rebuilt on the next lookup.
    for (int from : order)
        rows.push_back(m_rows[std::size_t(from)]);
    m_rows = std::move(rows);
    m_rowOfStale = true;
}
