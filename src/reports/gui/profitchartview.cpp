#include "reports/gui/profitchartview.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QResizeEvent>
#include <QValueAxis>

namespace {

// A range that shows something also when every value is 0.
double scaleOf(double largest)
{
    return largest > 0 ? largest : 1.0;
}

} // namespace

// The view is built on its own chart: given one later through setChart, it would give up its
// built-in empty chart without freeing it.
ProfitChartView::ProfitChartView(QWidget *parent) : QChartView(new QChart, parent)
{
    setObjectName(QStringLiteral("ChartProfit"));
    setRenderHint(QPainter::Antialiasing);
    QChart *chart = this->chart();
    chart->legend()->hide();
    m_bars = new QBarSeries(chart);
    m_profit = new QBarSet(QStringLiteral("Profit"));
    m_bars->append(m_profit);
    m_total = new QLineSeries(chart);
    m_total->setName(QStringLiteral("Total"));
    // Apart from the green level line and the bars.
    m_total->setPen(QPen(QColor(200, 80, 0), 2));
    m_level = new QLineSeries(chart);
    m_level->setPen(QPen(Qt::green, 1));
    chart->addSeries(m_bars);
    chart->addSeries(m_total);
    chart->addSeries(m_level);
    m_axisX = new QBarCategoryAxis(chart);
    m_axisX->setLabelsAngle(-90);
    m_axisProfit = new QValueAxis(chart);
    m_axisTotal = new QValueAxis(chart);
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisProfit, Qt::AlignLeft);
    chart->addAxis(m_axisTotal, Qt::AlignRight);
    m_bars->attachAxis(m_axisX);
    m_bars->attachAxis(m_axisProfit);
    m_total->attachAxis(m_axisX);
    m_total->attachAxis(m_axisTotal);
    m_level->attachAxis(m_axisX);
    m_level->attachAxis(m_axisProfit);
    showChart(ProfitChart{});
}

void ProfitChartView::showChart(const ProfitChart &profitChart)
{
    m_chart = profitChart;
    const int shown = m_chart.bucketCount() > 0 ? m_chart.shownCount() : 0;
    QList<qreal> bars;
    QList<QPointF> totals;
    bars.reserve(shown);
    totals.reserve(shown);
    for (int point = 0; point < shown; ++point) {
        const int bucket = m_chart.first + point;
        bars.append(m_chart.profit.at(bucket));
        totals.append(QPointF(point, m_chart.total.at(bucket)));
    }
    m_profit->remove(0, m_profit->count());
    m_profit->append(bars);
    m_total->replace(totals);
    if (shown > 0)
        m_level->replace({QPointF(0, bars.first()), QPointF(shown - 1, bars.first())});
    else
        m_level->clear();
    const double profitScale = scaleOf(m_chart.profitScale);
    const double totalScale = scaleOf(m_chart.totalScale);
    m_axisProfit->setRange(-profitScale, profitScale);
    m_axisTotal->setRange(-totalScale, totalScale);
    m_axisX->setTitleText(m_chart.axisTitle);
    applyLabels();
}

QStringList ProfitChartView::axisLabels() const
{
    return m_axisX->categories();
}

void ProfitChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    applyLabels();
}

void ProfitChartView::applyLabels()
{
    const int shown = m_chart.bucketCount() > 0 ? m_chart.shownCount() : 0;
    // The plot's width without the axes; nothing while the view is not laid out.
    const int plotWidth = int(chart()->plotArea().width());
    m_step = ProfitChartLabelStep(m_chart, isVisible() ? plotWidth : 0);
    QStringList labels;
    labels.reserve(shown);
    for (int point = 0; point < shown; ++point) {
        // Categories must differ: an unlabelled point gets blanks of its own length.
        const bool labelled = m_step > 0 && point % m_step == 0;
        labels.append(labelled ? ProfitChartLabel(m_chart, point) : QString(point + 1, u' '));
    }
    if (labels != m_axisX->categories()) {
        m_axisX->clear();
        m_axisX->append(labels);
    }
}
