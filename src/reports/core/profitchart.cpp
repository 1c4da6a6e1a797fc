/*
 * Turns closed trades into a profit chart: ProfitChartPeriodStart picks a period's first date,
 * ProfitChartSpan turns two dates into a half-open span of whole UTC days, and BuildProfitChart
 * sums each trade into an hour or day bucket of that span, then fills the running total, the shown
 * range and the scale of each series. ProfitChartLabelStep and ProfitChartLabel read a built
 * chart, relying on the first, last, hourBuckets and timeStart values BuildProfitChart set.
 */
#include "reports/core/profitchart.h"

#include "foundation/texts.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SecondsPerHour = 3600;
constexpr int SecondsPerDay = 86400;
// Above this many days the buckets are days.
constexpr qint64 MostHourDays = 4;

std::int64_t midnight(const QDate &date)
{
    // Taken in UTC, so the result is the date's midnight with no time-zone shift.
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

double largestMagnitude(const QVector<double> &values)
{
    // Starts at 0, so an empty series gives a scale of 0.
    double largest = 0;
    for (const double value : values)
        largest = std::max(largest, std::abs(value));
    return largest;
}

} // namespace

const QStringList &ProfitChartPeriods()
{
    static const QStringList periods = {
        QStringLiteral("Today"),      QStringLiteral("Last 3 days"),  QStringLiteral("Last week"),
        QStringLiteral("Last month"), QStringLiteral("Last 3 month"), QStringLiteral("All")};
    return periods;
}

QDate ProfitChartPeriodStart(int period, const QDate &today)
{
    static constexpr int Days[] = {0, 3, 7, 30, 90, 1000};
    // Any index outside the six entries falls back to entry 2, "Last week".
    if (period < 0 || period >= int(std::size(Days)))
        period = 2;
    return today.addDays(-Days[period]);
}

std::pair<std::int64_t, std::int64_t> ProfitChartSpan(const QDate &start, const QDate &finish)
{
    const QDate first = std::min(start, finish);
    const QDate last = std::max(start, finish);
    // One day is added to the later date so that day is included: the same date twice gives a span
    // of 86400 seconds.
    return {midnight(first), midnight(last.addDays(1))};
}

ProfitChart BuildProfitChart(const std::vector<ProfitTrade> &trades, const QDate &start,
                             const QDate &finish)
{
    ProfitChart chart;
    const auto [from, to] = ProfitChartSpan(start, finish);
    chart.timeStart = from;
    chart.timeEnd = to;
    // Worked: "Today" gives 1 day (24 hour buckets), "Last 3 days" gives today minus 3 through
    // today, 4 days (96 hour buckets), and "Last week" gives 8 days, so day buckets.
    const qint64 days = (to - from) / SecondsPerDay;
    chart.hourBuckets = days <= MostHourDays;
    chart.bucketSeconds = chart.hourBuckets ? SecondsPerHour : SecondsPerDay;
    chart.axisTitle = chart.hourBuckets ? QStringLiteral("date time (dd hh)")
                                        : QStringLiteral("date (dd:mm)");
    // The span is whole days, so it divides exactly into hour or day buckets.
    const qsizetype buckets = qsizetype((to - from) / chart.bucketSeconds);
    chart.profit.fill(0, buckets);
    for (const ProfitTrade &trade : trades) {
        // Half-open: the end of the span belongs to the next period.
        if (trade.timeClose < from || trade.timeClose >= to || !std::isfinite(trade.profit))
            continue;
        chart.profit[qsizetype((trade.timeClose - from) / chart.bucketSeconds)] += trade.profit;
    }
    chart.total.resize(buckets);
    double running = 0;
    int first = -1;
    int last = -1;
    for (qsizetype k = 0; k < buckets; ++k) {
        running += chart.profit.at(k);
        chart.total[k] = running;
        if (chart.profit.at(k) != 0) {
            if (first < 0)
                first = int(k);
            last = int(k);
        }
    }
    if (first < 0) {
        chart.first = 0;
        chart.last = 0;
    } else {
        // The chart begins with an empty bucket where there is one.
        chart.first = first > 0 ? first - 1 : 0;
        chart.last = last;
    }
    chart.profitScale = largestMagnitude(chart.profit);
    chart.totalScale = largestMagnitude(chart.total);
    return chart;
}

int ProfitChartLabelStep(const ProfitChart &chart, int plotWidth)
{
    if (plotWidth <= 0)
        return 0;
    // Worked: last - first = 99 on a 480-pixel plot gives 99 * 24 / 480 = 4.95, rounded to 5, so a
    // step of 6.
    const double wanted = double(chart.last - chart.first) * 24.0 / plotWidth;
    // Rounded half to even, as the axis has always rounded it.
    return int(std::nearbyint(wanted)) + 1;
}

QString ProfitChartLabel(const ProfitChart &chart, int point)
{
    if (point < 0 || point > chart.last - chart.first || chart.profit.isEmpty())
        return {};
    const QDateTime at =
        UnixToDateTime(chart.timeStart + std::int64_t(chart.first + point) * chart.bucketSeconds);
    if (!chart.hourBuckets)
        return at.toString(QStringLiteral("dd:MM"));
    if (at.time().hour() == 0)
        return at.toString(QStringLiteral("dd"));
    return at.toString(QStringLiteral("dd hh"));
}
