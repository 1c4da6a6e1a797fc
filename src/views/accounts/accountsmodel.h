#pragma once

#include "views/accounts/accountrows.h"
#include "views/grid/consolegrid.h"

#include <QHash>

#include <vector>

class ManagerRights;
class TSource;
class TUserBridge;
class ViewFilter;

// The accounts grid: one row per listed account of one source (AccountRowShown), in the
// source's list order until sorted. Rows follow the model: an account added, changed or about
// to be removed is applied as it is announced, each one, and a refresh rewrites only the rows of
// the accounts it names (cells compared, changed rows signalled). A model reset happens only when
// the source changes or the page is filled again.
class AccountsModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountsModel)

public:
    AccountsModel(const ManagerRights &rights, const ViewFilter &filter, AccountRowContext context,
                  QObject *parent = nullptr);

    // Fills the grid with the listed accounts of `source` (none: empty); the remembered sort is
    // applied again.
    void setSource(TSource *source);
    TSource *source() const { return m_source; }
    // The rows of the current source again (the filter, rights or lists changed).
    void reload() { setSource(m_source); }
    // An empty grid with no source (the model is about to be freed).
    void clear();

    TUserBridge *account(int row) const;
    int rowOf(const TUserBridge *user) const; // -1 when it has no row

    // An account was added or changed: its row is rewritten, added (when it belongs to the
    // source and is listed now, at its sorted place) or removed (when it is no longer listed).
    void accountChanged(TUserBridge *user);
    // Before the account is freed or taken out of its source: its row goes.
    void accountRemoved(const TUserBridge *user);
    // The rows of these accounts rewritten where a cell changed; an account of the source whose
    // figures now pass or fail the filter gains or loses its row.
    void refreshAccounts(const std::vector<TUserBridge *> &accounts);
    // Every row compared and rewritten where a cell changed.
    void refreshAll() { refreshRows(); }

    // ConsoleGridModel
    int gridColumnCount() const override { return int(AccountColumn::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The manager sorted by a header (to be remembered).
    void sortChosen(int column, Qt::SortOrder order);

protected:
    void permuteRows(const std::vector<int> &order) override;

private:
    bool listed(const TUserBridge &user) const;
    int insertPosition(const TUserBridge &user) const;
    void indexRows() const;

    const ManagerRights &m_rights;
    const ViewFilter &m_filter;
    AccountRowContext m_context;
    TSource *m_source = nullptr;
    std::vector<TUserBridge *> m_rows;
    // Row of each account; rebuilt when rows moved since it was last read.
    mutable QHash<const TUserBridge *, int> m_rowOf;
    mutable bool m_rowOfStale = true;
};
