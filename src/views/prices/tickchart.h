#pragma once

#include "link/tickhistory.h"

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QLineSeries;
class QValueAxis;

// The geometry of the tick chart. The x axis counts chart points: point i (0 ≤ i ≤ 2 × interval)
// is the second timeStart − interval + i.
namespace TickChart {

struct Window
{
    qint64 timeStart = 0;
    int interval = 0; // seconds, half the window
    qint64 first() const { return timeStart - interval; }
    qint64 last() const { return timeStart + interval; }
    int pointCount() const { return 2 * interval + 1; }
    qint64 timeOfIndex(int index) const { return first() + index; }
    qint64 indexOfTime(qint64 time) const { return time - first(); }
};

// A visible range of point indexes, both ends included.
struct Range
{
    int from = 0;
    int to = 0;
    friend bool operator==(const Range &, const Range &) = default;
};

// Rounding to the nearest integer, a half to the even neighbour.
int RoundHalfEven(double value);

// The zoom slider (0 … 100) about the range remembered after the last reply: the range
// shrinks symmetrically, to the middle third at 100.
Range ZoomRange(Range remembered, int slider);

// Point index ↔ x pixel with the series rectangle (the plot area) showing `visible`.
double XOfIndex(const QRectF &plotArea, Range visible, double index);
int IndexOfX(const QRectF &plotArea, Range visible, double x);

// The grid row a chart click at point `index` selects: the first whose tick time is at least
// the point's second; -1 when none (a click right of the last tick).
int RowAtIndex(const QList<TTickSaveRec> &rows, const Window &window, int index);

// The time label of a point: "nn:ss" (minutes and seconds of its second) when `step` is not 0
// and the index is a multiple of it, else empty.
QString AxisLabel(const Window &window, int index, int step);

// One side of the points (bid or ask) over `visible`, thinned to `columns` pixel columns: where
// a column holds more than two points only its lowest and highest stay (in index order), so a
// spike of one second remains visible at any width. Undefined points are left out.
enum class Side
{
    Bid,
    Ask
};
QList<QPointF> ThinnedSeries(const QList<TickChartPoint> &points, Side side, Range visible,
                             int columns);

} // namespace TickChart

// The chart of the Ticks tab: bid and ask of the points as two lines, each replaced in one
// call; vertical "nn:ss" labels every `step` points below the plot; a cross-hair that reports
// the point under the mouse; a red marker at a chosen point; clicks reported as point indexes.
class TickChartView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TickChartView)

public:
    explicit TickChartView(QWidget *parent = nullptr);

    // A new reply: its points, window and value range. The visible range becomes the whole
    // window and is remembered for the zoom.
    void setPoints(QList<TickChartPoint> points, const TickChart::Window &window, double minimum,
                   double maximum);
    // Empties the chart and shows `window` (a new time selection, before any reply).
    void clearPoints(const TickChart::Window &window);
    // The value axis before a reply (the chosen symbol's bid ± 1 %).
    void setValueRange(double minimum, double maximum);
    // The zoom slider's value: the visible range about the remembered one. Nothing before the
    // first reply.
    void zoom(int slider);

    bool hasPoints() const { return !m_points.isEmpty(); }
    const QList<TickChartPoint> &points() const { return m_points; }
    const TickChart::Window &window() const { return m_window; }
    TickChart::Range visibleRange() const { return m_visible; }
    TickChart::Range rememberedRange() const { return m_remembered; }
    int step() const { return m_step; }
    // Points drawn per line after thinning.
    int drawnCount() const;
    QLineSeries *bidSeries() const { return m_bid; }
    QLineSeries *askSeries() const { return m_ask; }

    // The red marker at a point index; -1 for none.
    void setMarker(int index);
    int marker() const { return m_marker; }
    // The plot area in viewport pixels, and the conversions the view uses with it.
    QRectF plotRect() const;
    double xOfIndex(double index) const;
    int indexOfX(double x) const;

signals:
    // The mouse is over point `index` (defined, bid or ask not 0, index > 0).
    void pointHovered(int index);
    // A click (button released) at point `index` of the plot, at pixel x.
    void pointClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void redraw();
    void updateStep();

    QLineSeries *m_bid;
    QLineSeries *m_ask;
    QValueAxis *m_axisX;
    QValueAxis *m_axisY;
    QList<TickChartPoint> m_points;
    TickChart::Window m_window;
    TickChart::Range m_visible;
    TickChart::Range m_remembered;
    int m_step = 0;
    int m_marker = -1;
    int m_crossX = -1; // viewport x of the cross-hair, -1 when the mouse is outside the plot
};
