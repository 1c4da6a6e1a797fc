/*
 * Feeds the Exposure grid from an ExposureBook. The model passes the source choice, rebuilds and
 * refresh ticks to the book, and turns what the book reports into row inserts, removals and
 * redraws. Row i of the grid is line i of the book, so each row change runs inside the grid's
 * bracketing call together with its book change. The source list's about-to-remove signals reach
 * the book and the sent-order list while the object still exists. Every change ends with
 * linesChanged so the caption can follow.
 */
#include "views/exposure/exposuremodel.h"

#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "views/window/refreshdriver.h"

#include <QHash>

#include <limits>

ExposureModel::ExposureModel(SourceList &sources, QObject *parent) : ConsoleGridModel(parent)
{
    // These connections let the book and the sent list drop an order, account or source before the
    // source list removes it.
    connect(&sources, &SourceList::aboutToRemoveOrder, this, &ExposureModel::onOrderRemoved);
    connect(&sources, &SourceList::aboutToRemoveUser, this, &ExposureModel::onAccountRemoved);
    connect(&sources, &SourceList::aboutToRemoveSource, this, &ExposureModel::onSourceRemoved);
}

void ExposureModel::setSource(const TSource *source)
{
    // The same source again is a no-op, so the grid is not reset and the sent orders are kept.
    if (source == m_book.source())
        return;
    // The book switches inside rebuildGrid, so the view gets one reset and never draws stale rows;
    // sent orders belong to the old source and are cleared.
    rebuildGrid([&] { m_book.setSource(source); });
    m_sent.clear();
    emit linesChanged();
}

void ExposureModel::rebuild()
{
    rebuildGrid([&] { m_book.rebuild(); });
    emit linesChanged();
}

void ExposureModel::refreshTick(const TSource *source, const SourceChanges &changes)
{
    // With no source there are no lines, so the tick is ignored.
    if (!m_book.source())
        return;
    // Changed orders reach the book before the ticked symbols; applySettled then turns the book's
    // pending work into row changes in one pass.
    for (TOrderMainNew *order : changes.orders)
        m_book.orderChanged(order);
    m_book.symbolsTicked(source, changes.symbols);
    applySettled();
}

void ExposureModel::applySettled()
{
    // settle() gives the lines whose figures were recomputed; emptyRows() gives the rows that no
    // longer count any order.
    const std::vector<const ExposureLine *> recomputed = m_book.settle();
    const std::vector<int> empty = m_book.emptyRows();
    for (const int row : empty)
        removeGridRows(row, 1, [&] { m_book.removeLine(row); });
    const int first = m_book.lineCount();
    // Fresh lines go after the surviving ones: with 4 lines left and 2 fresh, rows 4 and 5 are
    // inserted and adoptFresh moves them into the book.
    insertGridRows(first, m_book.freshCount(), [&] { m_book.adoptFresh(); });
    // Only recomputed lines can show other figures; row numbers are drawn by the view.
    if (!recomputed.empty()) {
        // The map is built once over the rows kept before the insert, so each recomputed line is
        // found without scanning every row.
        QHash<const ExposureLine *, int> rowOf;
        for (int row = 0; row < first; ++row)
            rowOf.insert(&m_book.line(row), row);
        for (const ExposureLine *line : recomputed) {
            const auto found = rowOf.constFind(line);
            // A recomputed line that is not among those rows, because it was removed or is fresh
            // and already drawn, is skipped.
            if (found != rowOf.constEnd())
                refreshRows(*found, *found);
        }
    }
    emit linesChanged();
}

void ExposureModel::onOrderRemoved(TOrderMainNew *order)
{
    m_book.orderRemoved(order);
    // Both the book and the sent list forget the order, so neither keeps its pointer.
    m_sent.forget(order);
}

void ExposureModel::onAccountRemoved(TUserBridge *account)
{
    m_book.accountRemoved(account);
}

void ExposureModel::onSourceRemoved(TSource *source)
{
    // Removing the shown source empties the grid through setSource(nullptr); any other source may
    // cover the shown one's orders, so the book only drops what it held from it.
    if (source && source == m_book.source()) {
        setSource(nullptr);
        return;
    }
    m_book.sourceRemoved(source);
}

const ExposureLine *ExposureModel::lineAt(int row) const
{
    // A row out of range gives null, which cell, sortValue and rowKey treat as an empty row.
    return row >= 0 && row < m_book.lineCount() ? &m_book.line(row) : nullptr;
}

QString ExposureModel::columnTitle(int column) const
{
    // The column index is cast straight onto the enum, so the titles follow its order; ColumnCount
    // or an index past the enum gives an empty title.
    switch (Column(column)) {
    case Column::Number:
        return QStringLiteral("№");
    case Column::Symbol:
        return QStringLiteral("Symbol");
    case Column::Side:
        return QStringLiteral("B/S");
    case Column::Lot:
        return QStringLiteral("Lot");
    case Column::NotClear:
        return QStringLiteral("Not Clear");
    case Column::AvOpen:
        return QStringLiteral("AvOpen");
    case Column::Close:
        return QStringLiteral("Close");
    case Column::Pips:
        return QStringLiteral("Pips");
    case Column::Profit:
        return QStringLiteral("Profit");
    case Column::ChLots:
        return QStringLiteral("CH_Lots");
    case Column::ChProfit:
        return QStringLiteral("CH_Profit");
    case Column::ChAvOpen:
        return QStringLiteral("CH_AvOpen");
    case Column::ColumnCount:
        break;
    }
    return QString();
}

GridCell ExposureModel::cell(int row, int column) const
{
    GridCell cell;
    const ExposureLine *line = lineAt(row);
    if (!line)
        return cell;
    const ExposureFigures &figures = line->figures();
    switch (Column(column)) {
    case Column::Number:
        // The view draws row numbers itself, so sorting never has to rewrite this column.
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case Column::Symbol:
        cell.text = line->key().symbol;
        break;
    case Column::Side:
        cell.text = ExposureSideText(line->key().side);
        break;
    case Column::Lot:
        cell.text = ExposureAmountText(figures.value);
        break;
    case Column::NotClear:
        // NotClear is the value not covered: a value of 5 with 3 covered shows 2.
        cell.text = ExposureAmountText(figures.value - figures.valueCH);
        break;
    case Column::AvOpen:
        cell.text = ExposurePriceText(figures.priceOpen, figures.decimals);
        break;
    case Column::Close:
        cell.text = ExposurePriceText(figures.priceClose, figures.decimals);
        break;
    case Column::Pips:
        cell.text = ExposurePipsText(figures);
        break;
    case Column::Profit:
        cell.text = ExposureAmountText(figures.profit);
        break;
    case Column::ChLots:
        cell.text = ExposureAmountText(figures.valueCH);
        break;
    case Column::ChProfit:
        cell.text = ExposureAmountText(figures.profitCH);
        break;
    case Column::ChAvOpen:
        cell.text = ExposurePriceText(figures.priceOpenCH, figures.decimals);
        break;
    case Column::ColumnCount:
        break;
    }
    return cell;
}

QVariant ExposureModel::sortValue(int row, int column) const
{
    const ExposureLine *line = lineAt(row);
    if (!line)
        return QVariant();
    const ExposureFigures &figures = line->figures();
    switch (Column(column)) {
    case Column::Lot:
        return figures.value;
    case Column::NotClear:
        return figures.value - figures.valueCH;
    case Column::AvOpen:
        return figures.priceOpen;
    case Column::Close:
        return figures.priceClose;
    // Pips are sorted by the text shown; text that is not a whole number sorts below every number.
    case Column::Pips: {
        bool ok = false;
        const qlonglong pips = ExposurePipsText(figures).toLongLong(&ok);
        return ok ? pips : std::numeric_limits<qlonglong>::min();
    }
    case Column::Profit:
        return figures.profit;
    case Column::ChLots:
        return figures.valueCH;
    case Column::ChProfit:
        return figures.profitCH;
    case Column::ChAvOpen:
        return figures.priceOpenCH;
    default:
        // Number, Symbol and Side use the base class's sort value.
        return ConsoleGridModel::sortValue(row, column);
    }
}

quintptr ExposureModel::rowKey(int row) const
{
    // The line's address keys the row across sorts; a row out of range gives 0.
    return quintptr(lineAt(row));
}

void ExposureModel::permuteRows(const std::vector<int> &order)
{
    // Sorting reorders the book's lines so that row i stays line i.
    m_book.permute(order);
}

QString ExposureCaption(int lines)
{
    return QStringLiteral("Exposure (%1)").arg(lines);
}
