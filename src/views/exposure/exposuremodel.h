#pragma once

#include "views/grid/consolegrid.h"
#include "views/exposure/exposurerows.h"

#include <vector>

class SourceList;
class TOrderMainNew;
class TSource;
class TUserBridge;
struct SourceChanges;

// The Exposure grid: one row per line of the exposure source (symbol and side). A full rebuild
// (a user's choice, the tab shown) resets the model; a refresh tick inserts, removes and
// rewrites rows from the changed orders and the symbols that ticked. Rows hold only their line,
// and the line lets go of an order before the source list frees it.
class ExposureModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExposureModel)

public:
    enum class Column
    {
        Number,
        Symbol,
        Side,
        Lot,
        NotClear,
        AvOpen,
        Close,
        Pips,
        Profit,
        ChLots,
        ChProfit,
        ChAvOpen,
        ColumnCount
    };

    explicit ExposureModel(SourceList &sources, QObject *parent = nullptr);

    // The source whose accounts are summed (none empties the grid); rebuild() fills it.
    void setSource(const TSource *source);
    const TSource *source() const { return m_book.source(); }
    void setRules(const ExposureRules &rules) { m_book.setRules(rules); }
    const ExposureRules &rules() const { return m_book.rules(); }

    // Full rebuild: lines that still count orders keep their rows.
    void rebuild();
    // One refresh tick of `source` (the exposure source or any other, whose orders may cover
    // the exposure source's): only the lines of what changed are recomputed.
    void refreshTick(const TSource *source, const SourceChanges &changes);

    const ExposureBook &book() const { return m_book; }
    const ExposureLine *lineAt(int row) const;
    int rowOf(const ExposureKey &key) const { return m_book.rowOf(key); }
    // Orders sent to clearing from this grid and waiting for their cover.
    ExposureSentOrders &sentOrders() { return m_sent; }

    // ConsoleGridModel
    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return m_book.lineCount(); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    QVariant sortValue(int row, int column) const override;
    bool twoLineRow(int) const override { return false; }
    quintptr rowKey(int row) const override;
    bool canSort() const override { return true; }

signals:
    // Rows or figures changed (after a rebuild or a tick).
    void linesChanged();

protected:
    void permuteRows(const std::vector<int> &order) override;

private:
    void applySettled();
    void onOrderRemoved(TOrderMainNew *order);
    void onAccountRemoved(TUserBridge *account);
    void onSourceRemoved(TSource *source);

    ExposureBook m_book;
    ExposureSentOrders m_sent;
};

// The tab's caption for a number of lines: "Exposure (3)".
QString ExposureCaption(int lines);
