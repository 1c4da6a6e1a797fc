#pragma once

#include "reports/core/profitchart.h"

#include <QChartView>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QLineSeries;
class QValueAxis;

// Draws a ProfitChart: the profit of each shown bucket as bars on the left axis, the running
// total as a line on the right one, each scaled to ± its largest magnitude, a green line at the
// height of the first shown bucket's profit, and a time label every ProfitChartLabelStep points
// (recomputed when the chart is resized; none before it has a width).
class ProfitChartView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfitChartView)

public:
    explicit ProfitChartView(QWidget *parent = nullptr);

    void showChart(const ProfitChart &chart);
    const ProfitChart &profitChart() const { return m_chart; }
    // The label step in use and the axis labels as shown (an empty text where none is drawn).
    int labelStep() const { return m_step; }
    QStringList axisLabels() const;
    QLineSeries *totalSeries() const { return m_total; }
    QBarSet *profitSet() const { return m_profit; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLabels();

    ProfitChart m_chart;
    int m_step = 0;
    QBarSeries *m_bars = nullptr;
    QBarSet *m_profit = nullptr;
    QLineSeries *m_total = nullptr;
    QLineSeries *m_level = nullptr;
    QBarCategoryAxis *m_axisX = nullptr;
    QValueAxis *m_axisProfit = nullptr;
    QValueAxis *m_axisTotal = nullptr;
};
