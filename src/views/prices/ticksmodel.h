#pragma once

#include "model/records.h"
#include "model/symbol.h"
#include "views/grid/consolegrid.h"

#include <QList>

// The ticks grid of the Ticks tab: one row per kept record of the last accepted reply. The
// model holds its own copy of the records (and of the symbol's price format), so a later
// request, which empties the symbols' ListTick, or a removed source never leaves a row pointing
// at freed memory.
class TicksModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicksModel)

public:
    enum class Column
    {
        Object, // width 0: the row's record
        Bid,
        Ask,
        Time,
        ColumnCount
    };

    explicit TicksModel(QObject *parent = nullptr);

    // The cell of a record: bid and ask as price text of the symbol, the time of day.
    static GridCell TickCell(const TTickSaveRec &record, Column column,
                             const TInfoParaChar &format);

    // Replaces every row (one model reset).
    void setTicks(QList<TTickSaveRec> ticks, const TInfoParaChar &format);
    void clear();
    const QList<TTickSaveRec> &ticks() const { return m_ticks; }

    int gridColumnCount() const override;
    int objectCount() const override;
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int row) const override;

private:
    QList<TTickSaveRec> m_ticks;
    TInfoParaChar m_format;
};
