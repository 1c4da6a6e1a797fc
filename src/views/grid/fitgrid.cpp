#include "views/grid/fitgrid.h"

#include "foundation/utilities.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// Dynamic properties of the view: the width of the last fit (-1 or absent: fit on the next
// call) and the guard against fitting inside a fit.
constexpr char RememberedWidthProperty[] = "fitGridWidth";
constexpr char FittingProperty[] = "fitGridBusy";

class FittingGuard final
{
public:
    explicit FittingGuard(QTableView *view) : m_view(view)
    {
        m_view->setProperty(FittingProperty, true);
    }
    ~FittingGuard() { m_view->setProperty(FittingProperty, QVariant()); }
    FittingGuard(const FittingGuard &) = delete;
    FittingGuard &operator=(const FittingGuard &) = delete;

private:
    QTableView *m_view;
};

Qt::ScrollBarPolicy policyFor(bool show)
{
    // "No bar" stays "as needed": rows or columns added after the fit must still be reachable.
    return show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
}

class ResizeFitter final : public QObject
{
public:
    ResizeFitter(QTableView *view, bool hideFirstColumn)
        : QObject(view), m_view(view), m_hideFirstColumn(hideFirstColumn)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize)
            FitGridColumns(m_view, m_hideFirstColumn);
        return false;
    }

private:
    QTableView *m_view;
    bool m_hideFirstColumn;
};

} // namespace

int FitGridRememberedWidth(const QTableView *view)
{
    bool ok = false;
    const int width = view->property(RememberedWidthProperty).toInt(&ok);
    return ok ? width : -1;
}

void ResetFitGridWidth(QTableView *view)
{
    view->setProperty(RememberedWidthProperty, -1);
}

void FitGridColumns(QTableView *view, bool hideFirstColumn)
{
    if (view == nullptr || view->model() == nullptr || view->property(FittingProperty).toBool())
        return;
    const FittingGuard guard(view);

    QHeaderView *columns = view->horizontalHeader();
    QHeaderView *rows = view->verticalHeader();
    const QRect area = view->contentsRect();
    // The same header sizes the view itself reserves around its viewport.
    const int rowHeaderWidth =
        rows->isHidden() ? 0 : qMax(rows->minimumWidth(), rows->sizeHint().width());
    const int columnHeaderHeight =
        columns->isHidden() ? 0 : qMax(columns->minimumHeight(), columns->sizeHint().height());

    FitGridInput input;
    input.gridWidth = area.width() - rowHeaderWidth;
    input.gridHeight = area.height() - columnHeaderHeight;
    input.rowCount = view->model()->rowCount(view->rootIndex());
    input.defaultRowHeight = rows->defaultSectionSize();
    const QStyle *style = view->style();
    input.scrollBarWidth =
        style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
    if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, view))
        input.scrollBarWidth +=
            style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, view);
    input.rememberedWidth = FitGridRememberedWidth(view);
    // Measuring the content is the costly part; skip it when the arithmetic would stop anyway.
    if (input.gridWidth == input.rememberedWidth)
        return;

    // Columns the view hides stay hidden and take no share.
    QList<int> fitted;
    for (int column = 0; column < columns->count(); ++column) {
        if (!view->isColumnHidden(column))
            fitted.append(column);
    }
    input.hideFirstColumn = hideFirstColumn && !fitted.isEmpty() && fitted.first() == 0;
    // The header never makes a section narrower than its minimum; a hidden first column needs
    // that minimum lowered to its one pixel.
    if (input.hideFirstColumn && columns->minimumSectionSize() > 1)
        columns->setMinimumSectionSize(1);
    const int minimumWidth = columns->minimumSectionSize();
    const QAbstractItemView *itemView = view;
    for (const int column : std::as_const(fitted)) {
        const int header = columns->isHidden() ? 0 : columns->sectionSizeHint(column);
        input.contentWidths.append(
            std::max({itemView->sizeHintForColumn(column), header, minimumWidth}));
    }

    const FitGridResult result = FitGridColumns(input);
    view->setProperty(RememberedWidthProperty, result.rememberedWidth);
    if (result.nothingToDo)
        return;

    for (qsizetype i = 0; i < fitted.size(); ++i)
        columns->resizeSection(fitted.at(i), result.columnWidths.at(i));
    const Qt::ScrollBarPolicy vertical = policyFor(result.verticalScrollBar);
    if (view->verticalScrollBarPolicy() != vertical)
        view->setVerticalScrollBarPolicy(vertical);
    const Qt::ScrollBarPolicy horizontal = policyFor(result.horizontalScrollBar);
    if (view->horizontalScrollBarPolicy() != horizontal)
        view->setHorizontalScrollBarPolicy(horizontal);
}

void FitGridColumnsOnResize(QTableView *view, bool hideFirstColumn)
{
    view->installEventFilter(new ResizeFitter(view, hideFirstColumn));
}
