#pragma once

#include "views/grid/consolegrid.h"

#include <QHash>

#include <cstdint>
#include <functional>
#include <vector>

class TSource;

// The "Connect" grid: one row per source loaded from the database (the console's aggregator has
// none), in list order, with its tick and order counters. The "Tick" cell shows the counter it
// last took, and takes the live one at most once a second per source unless the refresh is
// full; a refresh that the second held back is remembered, so the last figure is always shown
// once the second has passed (takePending).
class ConnectModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectModel)

public:
    enum class Column
    {
        Number,
        Name,
        Type,
        Tick,
        Orders,
        ColumnCount
    };
    // The least time between two rewrites of a source's "Tick" cell, in milliseconds.
    static constexpr std::int64_t TickInterval = 1000;

    explicit ConnectModel(QObject *parent = nullptr);

    // A monotonic clock in milliseconds; tests set one they move.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

    // The rows again from these sources (aggregators left out); every "Tick" cell takes its
    // counter.
    void setSources(const std::vector<TSource *> &sources);
    void addSource(TSource *source);
    void removeSource(const TSource *source);

    // One source's counters; "Tick" follows the once-a-second rule unless `full`.
    void refreshSource(const TSource *source, bool full);
    void refreshAll();
    // Milliseconds until the earliest held-back "Tick" may be written; -1 when none is held.
    std::int64_t pendingDelay() const;
    // Writes the held-back "Tick" cells whose second has passed.
    void takePending();

    int rowOf(const TSource *source) const;
    TSource *sourceAt(int row) const;
    // What the "Tick" cell shows.
    int shownTicks(int row) const;

    // ConsoleGridModel
    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int) const override { return false; }
    quintptr rowKey(int row) const override;

private:
    struct Row
    {
        TSource *source = nullptr;
        int shownTicks = 0;
        std::int64_t writtenAt = 0; // clock of the last rewrite of "Tick"
        bool pending = false;       // a refresh was held back by the second
    };
    void takeTicks(Row &row, bool full);

    std::vector<Row> m_rows;
    std::function<std::int64_t()> m_clock;
};
