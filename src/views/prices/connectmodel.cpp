/*
 * Keeps one row per non-aggregator source, each with the tick count the grid shows, the clock of
 * its last rewrite and a held-back flag. Row changes go through the ConsoleGridModel helpers
 * (rebuildGrid, insertGridRows, removeGridRows, refreshRows), so attached views see them as model
 * changes. takeTicks decides whether a refresh may copy the live counter. pendingDelay and
 * takePending let the owning view run one timer for every held-back row.
 */
#include "views/prices/connectmodel.h"

#include "model/source.h"

#include <QElapsedTimer>

#include <algorithm>

ConnectModel::ConnectModel(QObject *parent) : ConsoleGridModel(parent)
{
    // The clock lambda holds the shared pointer, so the elapsed timer lives as long as any copy of
    // m_clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Starts past the interval, so a source's first refresh is written at once.
    m_clock = [timer] { return timer->elapsed() + TickInterval; };
}

void ConnectModel::setSources(const std::vector<TSource *> &sources)
{
    // Each row starts with writtenAt set to now, so a non-full refresh within the next second that
    // finds a changed counter is held back rather than written.
    rebuildGrid([&] {
        m_rows.clear();
        for (TSource *source : sources) {
            if (source && !source->IsAggregator())
                m_rows.push_back(Row{source, source->count_tick, m_clock(), false});
        }
    });
}

void ConnectModel::addSource(TSource *source)
{
    // Null pointers, aggregators and sources that already have a row are ignored, so repeated add
    // signals cannot duplicate a row.
    if (!source || source->IsAggregator() || rowOf(source) >= 0)
        return;
    // The new row goes at the end, so its index is the count before the append.
    const int row = objectCount();
    insertGridRows(row, 1, [&] {
        m_rows.push_back(Row{source, source->count_tick, m_clock(), false});
    });
}

void ConnectModel::removeSource(const TSource *source)
{
    const int row = rowOf(source);
    if (row < 0)
        return;
    removeGridRows(row, 1, [&] { m_rows.erase(m_rows.begin() + row); });
}

int ConnectModel::rowOf(const TSource *source) const
{
    // A few dozen rows at most: a scan is cheaper than keeping an index in step.
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [source](const Row &row) { return row.source == source; });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

TSource *ConnectModel::sourceAt(int row) const
{
    // Out-of-range rows give nullptr, which rowKey turns into key 0 and the view's edit actions
    // treat as no source.
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)].source : nullptr;
}

int ConnectModel::shownTicks(int row) const
{
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)].shownTicks : 0;
}

// Example: writtenAt 5000, now 5400, not full: 400 < 1000, so the row is only marked pending if
// the counter moved. At now 6000 the difference is 1000, no longer below the interval, and the
// counter is copied. writtenAt moves only when the figure changes, so after a quiet second the
// next change is written at once.
void ConnectModel::takeTicks(Row &row, bool full)
{
    const std::int64_t now = m_clock();
    if (!full && now - row.writtenAt < TickInterval) {
        row.pending = row.shownTicks != row.source->count_tick;
        return;
    }
    row.pending = false;
    if (row.shownTicks == row.source->count_tick)
        return;
    row.shownTicks = row.source->count_tick;
    row.writtenAt = now;
}

void ConnectModel::refreshSource(const TSource *source, bool full)
{
    const int row = rowOf(source);
    if (row < 0)
        return;
    takeTicks(m_rows[std::size_t(row)], full);
    // The row is repainted even when Tick was held back, so Orders and the other columns still
    // show live values.
    refreshRows(row, row);
}

void ConnectModel::refreshAll()
{
    for (Row &row : m_rows)
        takeTicks(row, true);
    refreshRows();
}

std::int64_t ConnectModel::pendingDelay() const
{
    // -1 means no row is pending; the loop keeps the smallest wait. Example: writtenAt 5000, now
    // 5400 gives 600. A deadline already past gives 0 through the max.
    std::int64_t delay = -1;
    const std::int64_t now = m_clock();
    for (const Row &row : m_rows) {
        if (!row.pending)
            continue;
        const std::int64_t wait = std::max<std::int64_t>(0, row.writtenAt + TickInterval - now);
        if (delay < 0 || wait < delay)
            delay = wait;
    }
    return delay;
}

void ConnectModel::takePending()
{
    for (int i = 0; i < objectCount(); ++i) {
        Row &row = m_rows[std::size_t(i)];
        if (!row.pending)
            continue;
        // A non-full take: a row whose second has not yet passed stays pending for the next
        // schedule.
        takeTicks(row, false);
        refreshRows(i, i);
    }
}

QString ConnectModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QStringLiteral("№");
    case Column::Name:
        return QStringLiteral("Name");
    case Column::Type:
        return QStringLiteral("Type");
    case Column::Tick:
        return QStringLiteral("Tick");
    case Column::Orders:
        return QStringLiteral("Orders");
    case Column::ColumnCount:
        break;
    }
    return {};
}

GridCell ConnectModel::cell(int row, int column) const
{
    // Out-of-range rows get a default cell. The Number column sets only the RowNumber kind and no
    // text, so the grid draws the number.
    GridCell cell;
    if (row < 0 || row >= objectCount())
        return cell;
    const Row &r = m_rows[std::size_t(row)];
    switch (Column(column)) {
    case Column::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case Column::Name:
        cell.text = r.source->NameSource;
        break;
    case Column::Type:
        cell.text = r.source->SourceKind();
        break;
    case Column::Tick:
        cell.text = QString::number(r.shownTicks);
        break;
    case Column::Orders:
        cell.text = QString::number(r.source->count_order);
        break;
    case Column::ColumnCount:
        break;
    }
    return cell;
}

QVariant ConnectModel::sortValue(int row, int column) const
{
    if (row < 0 || row >= objectCount())
        return {};
    const Row &r = m_rows[std::size_t(row)];
    switch (Column(column)) {
    // Number sorts by current row index, and Tick by the shown figure, not the live counter. Name
    // and Type fall through to the base class.
    case Column::Number:
        return row;
    case Column::Tick:
        return r.shownTicks;
    case Column::Orders:
        return r.source->count_order;
    default:
        return ConsoleGridModel::sortValue(row, column);
    }
}

quintptr ConnectModel::rowKey(int row) const
{
    return quintptr(sourceAt(row));
}
