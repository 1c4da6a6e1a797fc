/*
 * Feeds the ticks grid from the model's own copy of a reply's records: each row is one record,
 * shown as formatted bid, ask and time of day. sortValue hands the grid the raw numbers, so
 * sorting is numeric rather than textual. setTicks and clear swap the data inside rebuildGrid, so
 * the grid goes through one rebuild with the new rows and format together.
 */
#include "views/prices/ticksmodel.h"

#include "foundation/texts.h"

TicksModel::TicksModel(QObject *parent) : ConsoleGridModel(parent)
{
    // Rows never change in place, and a reply may hold a hundred thousand of them.
    setChangeTracking(false);
}

GridCell TicksModel::TickCell(const TTickSaveRec &record, Column column,
                              const TInfoParaChar &format)
{
    GridCell cell;
    switch (column) {
    case Column::Bid:
        cell.text = format.GetValue(record.priceBid);
        break;
    case Column::Ask:
        cell.text = format.GetValue(record.priceAsk);
        break;
    case Column::Time:
        // Only the time of day of the tick's second is shown; the date is dropped.
        cell.text = TimeText(UnixToDateTime(record.timeTick).time());
        break;
    // The zero-width object column and the count marker get an empty cell.
    case Column::Object:
    case Column::ColumnCount:
        break;
    }
    return cell;
}

void TicksModel::setTicks(QList<TTickSaveRec> ticks, const TInfoParaChar &format)
{
    rebuildGrid([&] {
        m_ticks = std::move(ticks);
        m_format = format;
    });
}

void TicksModel::clear()
{
    rebuildGrid([&] { m_ticks.clear(); });
}

int TicksModel::gridColumnCount() const
{
    return int(Column::ColumnCount);
}

int TicksModel::objectCount() const
{
    return int(m_ticks.size());
}

QString TicksModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Bid:
        return QStringLiteral("Bid");
    case Column::Ask:
        return QStringLiteral("Ask");
    case Column::Time:
        return QStringLiteral("Time");
    case Column::Object:
    case Column::ColumnCount:
        break;
    }
    return {};
}

GridCell TicksModel::cell(int row, int column) const
{
    // Rows outside the list give an empty cell instead of an out-of-range access.
    if (row < 0 || row >= m_ticks.size())
        return {};
    return TickCell(m_ticks[row], Column(column), m_format);
}

QVariant TicksModel::sortValue(int row, int column) const
{
    // Bid and ask sort as prices and time as Unix seconds, not as their display text.
    if (row < 0 || row >= m_ticks.size())
        return {};
    const TTickSaveRec &record = m_ticks[row];
    switch (Column(column)) {
    case Column::Bid:
        return record.priceBid;
    case Column::Ask:
        return record.priceAsk;
    case Column::Time:
        return record.timeTick;
    case Column::Object:
    case Column::ColumnCount:
        break;
    }
    return {};
}

bool TicksModel::twoLineRow(int) const
{
    return false;
}
