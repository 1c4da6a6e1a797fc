#pragma once

#include "model/deposit.h"
#include "views/accounts/accounttradesrows.h"
#include "views/grid/consolegrid.h"

#include <vector>

class TOrderMainNew;

// The rows of one order page of the account window: orders of the one account. The window hands
// the orders the page shows (setOrders) whenever the refresh cycle says the account or one of its
// orders changed; rows of orders that left go, new orders get a row, the others are compared and
// rewritten only where a cell changed. An order about to be freed loses its row at once
// (orderRemoved). The model resets only when it is cleared.
class AccountOrderGridModel : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountOrderGridModel)

public:
    explicit AccountOrderGridModel(QObject *parent = nullptr);

    // `orders` in the order new rows take; the remembered sort applies after.
    void setOrders(const std::vector<TOrderMainNew *> &orders);
    void orderRemoved(const TOrderMainNew *order);
    void clear();

    TOrderMainNew *orderAt(int row) const;
    int rowOf(const TOrderMainNew *order) const;
    const std::vector<TOrderMainNew *> &orders() const { return m_rows; }

    // ConsoleGridModel
    int objectCount() const override { return int(m_rows.size()); }
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }
    bool twoLineRow(int) const override { return false; }

signals:
    void countChanged(int count);

protected:
    void permuteRows(const std::vector<int> &order) override;
    // The sums of the headers follow the rows.
    virtual void updateTotals() {}

private:
    std::vector<TOrderMainNew *> m_rows;
};

// "Position": the open market orders, with the sums of swap, of swap + commission + profit and of
// the partners' profits in the headers "Swap", "Profit" and "Profit CL", each over every row.
class AccountPositionsModel final : public AccountOrderGridModel
{
    Q_OBJECT

public:
    using AccountOrderGridModel::AccountOrderGridModel;

    const PositionSums &sums() const { return m_sums; }
    // Prices ticked: the sums again, and the rows first..last compared (all when last < 0).
    void refreshPrices(int first = 0, int last = -1);

    int gridColumnCount() const override { return int(AccountPositionColumn::ColumnCount); }
    QString columnTitle(int column) const override;
    QString columnTotal(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;

protected:
    void updateTotals() override;

private:
    PositionSums m_sums;
};

// "Orders": the pending orders.
class AccountPendingModel final : public AccountOrderGridModel
{
    Q_OBJECT

public:
    using AccountOrderGridModel::AccountOrderGridModel;

    int gridColumnCount() const override { return int(AccountPendingColumn::ColumnCount); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
};

// "History": the closed orders shown, newest close first until sorted otherwise, with the sums
// of profit, commission, swap and the partners' profits in their headers.
class AccountHistoryModel final : public AccountOrderGridModel
{
    Q_OBJECT

public:
    using AccountOrderGridModel::AccountOrderGridModel;

    const HistorySums &sums() const { return m_sums; }

    int gridColumnCount() const override { return int(AccountHistoryColumn::ColumnCount); }
    QString columnTitle(int column) const override;
    QString columnTotal(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;

protected:
    void updateTotals() override;

private:
    HistorySums m_sums;
};

// "Deposite": the ACC_DEPOSIT entries that count for the account, read when the page is shown;
// the header of the amounts reads "Values(" + their sum + ")".
class AccountDepositsModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountDepositsModel)

public:
    explicit AccountDepositsModel(QObject *parent = nullptr) : ConsoleGridModel(parent) {}

    void setEntries(std::vector<DepositEntry> entries);
    double sum() const { return m_sum; }

    int gridColumnCount() const override { return int(AccountDepositColumn::ColumnCount); }
    int objectCount() const override { return int(m_entries.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    bool twoLineRow(int) const override { return false; }

private:
    std::vector<DepositEntry> m_entries;
    double m_sum = 0;
};
