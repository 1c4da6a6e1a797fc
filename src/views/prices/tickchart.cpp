/*
 * Maps a tick reply onto a Qt Charts view whose x axis counts the seconds of the requested window.
 * The functions in TickChart do the arithmetic: rounding, zoom, pixel and index conversion, grid
 * row lookup, axis labels and min/max thinning. TickChartView uses them: setPoints or clearPoints
 * resets the visible range, redraw thins both sides to the plot's pixel width and replaces the
 * series, and paintEvent draws time labels, cross-hair and marker over the chart. Mouse positions
 * become point indexes through the same visible range the lines were drawn with, and m_step must
 * be recomputed whenever geometry or the window changes.
 */
#include "views/prices/tickchart.h"

#include "foundation/texts.h"

#include <QChart>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace TickChart {

int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5)
        return int(floor) + 1;
    if (rest < 0.5)
        return int(floor);
    // Exactly a half: fmod gives 0 only for an even floor, so 2.5 becomes 2, 3.5 becomes 4, and
    // −0.5 (floor −1, fmod −1) becomes 0.
    return (std::fmod(floor, 2.0) == 0) ? int(floor) : int(floor) + 1;
}

Range ZoomRange(Range remembered, int slider)
{
    // from − to is negative, so a is negative and both ends move inwards: remembered {0, 600} with
    // slider 100 gives a = −200 and {200, 400}; slider 50 gives {100, 500}; slider 0 leaves the
    // range unchanged.
    const int a = RoundHalfEven(double(slider) * double(remembered.from - remembered.to) / 300.0);
    return {remembered.from - a, remembered.to + a};
}

double XOfIndex(const QRectF &plotArea, Range visible, double index)
{
    const int span = visible.to - visible.from;
    // A one-point range has no width to spread over, so every index sits at the left edge.
    if (span <= 0)
        return plotArea.left();
    // With the plot's left edge at 50, a width of 600 and visible {0, 600}, index 300 lands at x
    // 350.
    return plotArea.left() + (index - visible.from) * plotArea.width() / span;
}

int IndexOfX(const QRectF &plotArea, Range visible, double x)
{
    // A plot without width cannot be inverted, so the range's first index stands in.
    if (plotArea.width() <= 0)
        return visible.from;
    // The inverse of XOfIndex, rounded to the nearest index: with the same plot, x 350 gives 300.
    return RoundHalfEven(visible.from +
                         (x - plotArea.left()) * (visible.to - visible.from) / plotArea.width());
}

int RowAtIndex(const QList<TTickSaveRec> &rows, const Window &window, int index)
{
    const qint64 time = window.timeOfIndex(index);
    // Linear scan from the top, returning the first row in list order whose time reaches the
    // point's second.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].timeTick >= time)
            return int(row);
    }
    return -1;
}

QString AxisLabel(const Window &window, int index, int step)
{
    // The step-0 test comes first, so the modulo never divides by zero.
    if (step == 0 || index % step != 0)
        return {};
    return UnixToDateTime(window.timeOfIndex(index)).toString(QStringLiteral("mm:ss"));
}

QList<QPointF> ThinnedSeries(const QList<TickChartPoint> &points, Side side, Range visible,
                             int columns)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    // One point beyond each end, so the lines run to the plot's edges.
    const qsizetype from = std::clamp<qsizetype>(qsizetype(visible.from) - 1, 0, points.size() - 1);
    const qsizetype to = std::clamp<qsizetype>(qsizetype(visible.to) + 1, 0, points.size() - 1);
    if (to < from)
        return out;
    const auto value = [&](qsizetype i) {
        return side == Side::Bid ? points[i].bid : points[i].ask;
    };
    const qint64 count = to - from + 1;
    columns = std::max(columns, 1);
    // Thinning to two points per column would not shrink a range this small, so every defined
    // point is kept: 601 points over 600 columns stays 601.
    if (count <= 2 * qint64(columns)) {
        out.reserve(count);
        for (qsizetype i = from; i <= to; ++i) {
            if (points[i].defined)
                out.append(QPointF(double(i), value(i)));
        }
        return out;
    }
    out.reserve(2 * columns);
    qsizetype i = from;
    for (qint64 column = 0; column < columns && i <= to; ++column) {
        // Points of this pixel column: [i, end).
        const qsizetype end = from + qsizetype((column + 1) * count / columns);
        qsizetype low = -1;
        qsizetype high = -1;
        for (; i < end && i <= to; ++i) {
            if (!points[i].defined)
                continue;
            // The comparisons are strict, so on ties the earliest index of the extreme is kept.
            if (low < 0 || value(i) < value(low))
                low = i;
            if (high < 0 || value(i) > value(high))
                high = i;
        }
        // A column without defined points adds nothing, and the line joins its neighbours straight
        // across it.
        if (low < 0)
            continue;
        // The two extremes are appended in index order, so x never runs backwards within a column.
        const qsizetype firstKept = std::min(low, high);
        const qsizetype secondKept = std::max(low, high);
        out.append(QPointF(double(firstKept), value(firstKept)));
        if (secondKept != firstKept)
            out.append(QPointF(double(secondKept), value(secondKept)));
    }
    // The line ends where the points end, whatever the last column's extremes were.
    qsizetype last = to;
    while (last >= from && !points[last].defined)
        --last;
    // If the last column's extremes were at 7195 and 7198 but the last defined point is 7200, 7200
    // is appended; an already appended last point is not repeated.
    if (last >= from && (out.isEmpty() || out.last().x() < double(last)))
        out.append(QPointF(double(last), value(last)));
    return out;
}

} // namespace TickChart

namespace {

constexpr int LabelGap = 4;      // pixels between the plot's bottom and a time label
constexpr int NoAxisWidth = 600; // thinning width while the chart has no geometry yet

} // namespace

// The view is built on its own chart: given one later through setChart, it would give up its
// built-in empty chart without freeing it.
TickChartView::TickChartView(QWidget *parent)
    : QChartView(new QChart, parent), m_bid(new QLineSeries), m_ask(new QLineSeries),
      m_axisX(new QValueAxis), m_axisY(new QValueAxis)
{
    QChart *chart = this->chart();
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    m_bid->setName(QStringLiteral("Bid"));
    m_ask->setName(QStringLiteral("Ask"));
    m_bid->setPen(QPen(QColor(0, 0, 160), 1));
    m_ask->setPen(QPen(QColor(0, 128, 0), 1));
    chart->addSeries(m_bid);
    chart->addSeries(m_ask);
    // The series' own labels are never drawn: the time labels are painted below the plot.
    m_axisX->setLabelsVisible(false);
    m_axisX->setGridLineVisible(false);
    m_axisX->setTickCount(2);
    // Values on the y axis show five decimals.
    m_axisY->setLabelFormat(QStringLiteral("%.5f"));
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisY, Qt::AlignLeft);
    for (QLineSeries *series : {m_bid, m_ask}) {
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
    const QFontMetrics metrics(font());
    QMargins margins = chart->margins();
    // The labels are drawn turned by 90 degrees, so a label's text width becomes its height below
    // the plot; the margin holds the widest "00:00" plus a gap on each side.
    margins.setBottom(metrics.horizontalAdvance(QStringLiteral("00:00")) + 2 * LabelGap);
    chart->setMargins(margins);
    setRenderHint(QPainter::Antialiasing, false);
    // Tracking on both the view and its viewport makes mouseMoveEvent arrive without a pressed
    // button, which the cross-hair needs.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The thinning width and the label step both depend on the plot area, so each change of it
    // re-thins and recomputes.
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        updateStep();
        redraw();
    });
    // An x range of one unit keeps the axis valid before any points arrive.
    m_axisX->setRange(0, 1);
}

void TickChartView::setPoints(QList<TickChartPoint> points, const TickChart::Window &window,
                              double minimum, double maximum)
{
    m_points = std::move(points);
    m_window = window;
    // An interval of 300 gives {0, 600}; an interval of 0 gives the single point {0, 0}.
    m_visible = {0, std::max(window.pointCount() - 1, 0)};
    m_remembered = m_visible;
    // A marker index belongs to the previous reply's points, so it is dropped.
    m_marker = -1;
    // When minimum exceeds maximum (no prices) the y axis keeps its range.
    if (minimum <= maximum) {
        // A flat reply still gets a visible band.
        const double pad = minimum == maximum ? std::max(std::abs(minimum) * 1e-4, 1e-5) : 0.0;
        m_axisY->setRange(minimum - pad, maximum + pad);
    }
    updateStep();
    redraw();
}

void TickChartView::clearPoints(const TickChart::Window &window)
{
    m_points.clear();
    m_window = window;
    m_visible = {0, std::max(window.pointCount() - 1, 0)};
    m_remembered = m_visible;
    m_marker = -1;
    updateStep();
    redraw();
}

void TickChartView::setValueRange(double minimum, double maximum)
{
    // Equal or inverted bounds leave the axis as it was.
    if (minimum < maximum)
        m_axisY->setRange(minimum, maximum);
}

void TickChartView::zoom(int slider)
{
    if (!hasPoints())
        return;
    // The zoom always starts from the remembered range, not the current one, so each slider
    // position maps to one fixed range.
    m_visible = TickChart::ZoomRange(m_remembered, slider);
    redraw();
}

int TickChartView::drawnCount() const
{
    return int(m_bid->count());
}

void TickChartView::setMarker(int index)
{
    m_marker = index;
    viewport()->update();
}

QRectF TickChartView::plotRect() const
{
    // The scene's plot area in viewport pixels, the coordinates that mouse events and the viewport
    // painter use.
    return mapFromScene(chart()->plotArea()).boundingRect();
}

double TickChartView::xOfIndex(double index) const
{
    return TickChart::XOfIndex(plotRect(), m_visible, index);
}

int TickChartView::indexOfX(double x) const
{
    return TickChart::IndexOfX(plotRect(), m_visible, x);
}

void TickChartView::updateStep()
{
    const QRectF plot = plotRect();
    // The label step follows the window's half-width, the widget width and the plot's left edge,
    // and m_step = 0 turns the labels off.
    m_step = TickChartStep(m_window.interval, width(), int(plot.left()));
}

void TickChartView::redraw()
{
    const int plotWidth = int(plotRect().width());
    // One column per plot pixel; before the chart has geometry the fixed width stands in.
    const int columns = plotWidth > 1 ? plotWidth : NoAxisWidth;
    m_bid->replace(TickChart::ThinnedSeries(m_points, TickChart::Side::Bid, m_visible, columns));
    m_ask->replace(TickChart::ThinnedSeries(m_points, TickChart::Side::Ask, m_visible, columns));
    // The x range is kept at least one unit wide: visible {0, 0} shows 0 to 1.
    m_axisX->setRange(m_visible.from, std::max(m_visible.to, m_visible.from + 1));
    viewport()->update();
}

void TickChartView::paintEvent(QPaintEvent *event)
{
    // The chart is painted first so the labels, cross-hair and marker lie on top of it.
    QChartView::paintEvent(event);
    QPainter painter(viewport());
    const QRectF plot = plotRect();
    if (plot.width() <= 0)
        return;

    // Time labels, written upwards, hanging below the plot.
    if (m_step > 0 && m_window.interval > 0) {
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(painter.font());
        // The first multiple of m_step at or after the visible start: from 130 with step 60 gives
        // ((130 + 59) / 60) × 60 = 180.
        const int firstLabel = ((std::max(m_visible.from, 0) + m_step - 1) / m_step) * m_step;
        for (int index = firstLabel; index <= m_visible.to; index += m_step) {
            const QString text = TickChart::AxisLabel(m_window, index, m_step);
            const double x = xOfIndex(index);
            painter.save();
            // Turned by −90 degrees the text runs upwards from the origin and its glyphs extend
            // left, so half the ascent to the right centres it on x, and its top end stops a gap
            // below the plot.
            painter.translate(x + metrics.ascent() / 2.0,
                              plot.bottom() + LabelGap + metrics.horizontalAdvance(text));
            painter.rotate(-90);
            painter.drawText(0, 0, text);
            painter.restore();
        }
    }
    if (m_crossX >= 0) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.drawLine(QPointF(m_crossX, plot.top()), QPointF(m_crossX, plot.bottom()));
    }
    // The marker is drawn only while its index lies inside the visible range.
    if (m_marker >= 0 && m_marker >= m_visible.from && m_marker <= m_visible.to) {
        const double x = xOfIndex(m_marker);
        painter.setPen(QPen(Qt::red, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

void TickChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The plot area's own signal re-thins the lines; a resize alone also changes the widget width
    // that the step depends on.
    updateStep();
}

void TickChartView::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    const QPointF at = event->position();
    if (!plotRect().contains(at)) {
        // The viewport is repainted only when the cross-hair was showing, not on every move
        // outside the plot.
        if (m_crossX >= 0) {
            m_crossX = -1;
            viewport()->update();
        }
        return;
    }
    m_crossX = int(at.x());
    viewport()->update();
    const int index = indexOfX(at.x());
    // Only indexes from 1 up to the last point are reported; the window may also hold more seconds
    // than there are points.
    if (index <= 0 || index >= m_points.size())
        return;
    const TickChartPoint &point = m_points[index];
    // A defined point whose bid and ask are both 0 is not reported.
    if (point.defined && (point.bid != 0 || point.ask != 0))
        emit pointHovered(index);
}

void TickChartView::mouseReleaseEvent(QMouseEvent *event)
{
    QChartView::mouseReleaseEvent(event);
    // Only a left-button release inside the plot counts; the index is passed on unchecked.
    if (event->button() != Qt::LeftButton || !plotRect().contains(event->position()))
        return;
    emit pointClicked(indexOfX(event->position().x()));
}

void TickChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    m_crossX = -1;
    viewport()->update();
}
