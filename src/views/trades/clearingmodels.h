#pragma once

#include "model/user.h"
#include "views/trades/clearingrows.h"
#include "views/grid/consolegrid.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <vector>

class TOrderMainNew;
class TSource;
class TUserBridge;
class ViewFilter;

// The grids of the clearing side panel. Rows follow the change feed: a closed order's row goes,
// a changed one is rewritten, a new one is added; a row lets go of its object before the list
// frees it (forgetOrder / forgetUser, from SourceList::aboutToRemove…). Only rebuild() resets a
// model; a refresh tick never does.

// Orders page: the open orders of every account of one clearing source that the clearing
// filter lets through, in account order, written by SetOrderInGreed (ClearingOrderCell).
class ClearingOrdersModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClearingOrdersModel)

public:
    explicit ClearingOrdersModel(const ViewFilter &filter, QObject *parent = nullptr);

    void rebuild(TSource *source);
    TSource *source() const { return m_source; }
    // Orders of a tick (any source): rows added, removed or rewritten. True when rows came or
    // went (the page title counts them).
    bool applyOrders(const std::vector<TOrderMainNew *> &orders);
    void forgetOrder(const TOrderMainNew *order);
    void forgetUser(const TUserBridge *user);
    void forgetSource(const TSource *source);

    TOrderMainNew *orderAt(int row) const;
    int rowOf(const TOrderMainNew *order) const;
    bool duplicateMarked(const TOrderMainNew *order) const { return m_duplicates.marked(order); }
    // Sum_profitClearing: profit plus swap of the rows.
    double total() const;

    // ConsoleGridModel
    int gridColumnCount() const override { return int(ClearingOrderColumn::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    QString columnTotal(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int) const override { return true; }
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }

private:
    bool takes(const TOrderMainNew &order) const;
    void append(std::vector<TOrderMainNew *> orders);
    void removeRow(int row);
    void markDuplicates(TOrderMainNew *order, bool present);
    void indexRows() const;
    void permuteRows(const std::vector<int> &order) override;

    const ViewFilter &m_filter;
    TSource *m_source = nullptr;
    std::vector<TOrderMainNew *> m_rows;
    mutable QHash<const TOrderMainNew *, int> m_rowOf;
    mutable bool m_indexStale = false;
    QHash<const TOrderMainNew *, double> m_swapOf; // the swap counted for each row
    double m_swap = 0;
    DuplicateMarks m_duplicates;
};

// Exposure page: per symbol, the source's open buys netted against its open sells.
// The clearing Orders grid's cells, with the selected row's text red for an order whose
// clearing link is in error (the selection would draw it white otherwise).
class ClearingOrdersDelegate final : public ConsoleGridDelegate
{
    Q_OBJECT

public:
    ClearingOrdersDelegate(const ClearingOrdersModel &model, QObject *parent = nullptr)
        : ConsoleGridDelegate(parent), m_model(model)
    {
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const ClearingOrdersModel &m_model;
};

class ClearingExposureModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClearingExposureModel)

public:
    explicit ClearingExposureModel(QObject *parent = nullptr);

    void rebuild(TSource *source);
    void applyOrders(const std::vector<TOrderMainNew *> &orders);
    void forgetOrder(const TOrderMainNew *order);
    void forgetSource(const TSource *source);
    const ClearingExposure &exposure() const { return m_exposure; }
    int rowOfSymbol(const QString &symbol) const;

    int gridColumnCount() const override { return int(ExposureColumn::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override { return ExposureTitle(column); }
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override { return quintptr(qHash(m_rows[std::size_t(row)])); }

private:
    void symbolsChanged(const QStringList &symbols);

    TSource *m_source = nullptr;
    ClearingExposure m_exposure;
    std::vector<QString> m_rows; // symbol names, in the order they first came
};

// Rows kept in groups per account: a changed account's group is listed again, rows whose key
// the new listing keeps are rewritten in place (the selection stays), the others removed, the
// new ones appended.
template <class Row> class AccountRowsModel : public ConsoleGridModel
{
public:
    using ConsoleGridModel::ConsoleGridModel;

    int objectCount() const override { return int(m_rows.size()); }
    quintptr rowKey(int row) const override
    {
        const Row &r = m_rows[std::size_t(row)];
        return quintptr(accountOf(r)) ^ quintptr(qHash(keyOf(r)) * 0x9E3779B97F4A7C15ull);
    }
    bool canSort() const override { return true; }
    const Row &rowAt(int row) const { return m_rows[std::size_t(row)]; }
    void forgetUser(const TUserBridge *user) { relist(user, {}); }

protected:
    virtual const TUserBridge *accountOf(const Row &row) const = 0;
    virtual QString keyOf(const Row &row) const = 0;
    void relist(const TUserBridge *account, std::vector<Row> fresh);
    void replaceAll(std::vector<Row> rows)
    {
        rebuildGrid([&] { m_rows = std::move(rows); });
    }
    void permuteRows(const std::vector<int> &order) override;

    std::vector<Row> m_rows;
};

// The accounts whose rows a tick may change: the accounts of the changed orders and those whose
// figures the tick moved.
struct ChangedAccounts
{
    QList<const TUserBridge *> accounts;
    static ChangedAccounts of(const std::vector<TOrderMainNew *> &orders,
                              const std::vector<TUserBridge *> &figures);
};

// FIX summary page of a FIX clearing source or the aggregator.
class FixSummaryModel final : public AccountRowsModel<FixSummaryLine>
{
public:
    explicit FixSummaryModel(const ViewFilter &filter, QObject *parent = nullptr);

    // `venues`: the source, or the aggregator's members.
    void rebuild(const QList<TSource *> &venues, bool aggregator, const ViewingManager &viewer);
    void updateAccounts(const QList<const TUserBridge *> &accounts);
    bool holdsVenue(const TSource *source) const { return m_venues.contains(source); }
    double total() const;

    int gridColumnCount() const override { return int(FixSummaryColumn::ColumnCount); }
    QString columnTitle(int column) const override { return FixSummaryTitle(column); }
    // Sum_profitClearing of a FIX clearing source: the lines' profits.
    QString columnTotal(int column) const override;
    GridCell cell(int row, int column) const override
    {
        return FixSummaryCell(m_rows[std::size_t(row)], column);
    }

protected:
    const TUserBridge *accountOf(const FixSummaryLine &row) const override { return row.account; }
    QString keyOf(const FixSummaryLine &row) const override { return row.symbol; }

private:
    std::vector<FixSummaryLine> linesOf(const TUserBridge &account) const;

    const ViewFilter &m_filter;
    QList<TSource *> m_venues;
    bool m_aggregator = false;
    ViewingManager m_viewer;
};

// FIX orders page: copies of the open orders of a FIX clearing source or the aggregator's
// members (ListOrderView), netted per account in the FIX clearing view.
class FixOrdersModel final : public AccountRowsModel<FixOrderRow>
{
public:
    explicit FixOrdersModel(const ViewFilter &filter, QObject *parent = nullptr);

    void rebuild(const QList<TSource *> &venues, bool aggregator, bool clearingView,
                 const ViewingManager &viewer);
    void updateAccounts(const QList<const TUserBridge *> &accounts);
    bool holdsVenue(const TSource *source) const { return m_venues.contains(source); }
    bool clearingView() const { return m_clearingView; }
    void forgetOrder(const TOrderMainNew *order);
    // The row made of `order`, -1 when none.
    int rowOfOriginal(const TOrderMainNew *order) const;

    int gridColumnCount() const override { return int(FixOrderColumn::ColumnCount); }
    QString columnTitle(int column) const override { return FixOrderTitle(column); }
    GridCell cell(int row, int column) const override
    {
        return FixOrderCell(m_rows[std::size_t(row)], column, m_clearingView, m_aggregator);
    }

protected:
    const TUserBridge *accountOf(const FixOrderRow &row) const override
    {
        return row.copy->user_order;
    }
    QString keyOf(const FixOrderRow &row) const override
    {
        return QString::number(row.copy->IdentOrder);
    }

private:
    const ViewFilter &m_filter;
    QList<TSource *> m_venues;
    bool m_aggregator = false;
    bool m_clearingView = true;
    ViewingManager m_viewer;
};

// History page: the closed orders of a source with one account, newest close first.
class ClearingHistoryModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClearingHistoryModel)

public:
    explicit ClearingHistoryModel(QObject *parent = nullptr);

    void rebuild(const TSource *source, std::int64_t cutoff, const ViewingManager &viewer);
    void clearRows();
    // Orders of a tick: an order of the account that closed is inserted at its place.
    bool applyOrders(const std::vector<TOrderMainNew *> &orders);
    void forgetOrder(const TOrderMainNew *order);
    void forgetUser(const TUserBridge *user);
    TOrderMainNew *orderAt(int row) const { return m_rows[std::size_t(row)]; }

    int gridColumnCount() const override { return int(ClearingHistoryColumn::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override { return ClearingHistoryTitle(column); }
    GridCell cell(int row, int column) const override
    {
        return ClearingHistoryCell(*m_rows[std::size_t(row)], column);
    }
    quintptr rowKey(int row) const override { return quintptr(m_rows[std::size_t(row)]); }

private:
    const TUserBridge *m_account = nullptr;
    std::int64_t m_cutoff = 0;
    ViewingManager m_viewer;
    std::vector<TOrderMainNew *> m_rows;
    QSet<const TOrderMainNew *> m_held;
};
