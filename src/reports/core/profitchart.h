#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <cstdint>
#include <utility>
#include <vector>

// The profit chart of one account: closed trades of a period summed into hour or day buckets,
// with the running total. The account window's "Performance" page and the profit history report
// draw it from the same function.

// One closed trade as the chart reads it.
struct ProfitTrade
{
    std::int64_t timeClose = 0; // Unix seconds, bridge time (no time-zone shift)
    double profit = 0;
};

// The period list of the chart, in list order: "Today", "Last 3 days", "Last week", "Last
// month", "Last 3 month", "All".
const QStringList &ProfitChartPeriods();
// The start date of a period entry counted back from `today` (0, 3, 7, 30, 90 or 1000 days);
// an index out of the list reads as "Last week".
QDate ProfitChartPeriodStart(int period, const QDate &today);

// The half-open span [from, to) of the dates `start` to `finish`, both whole days: from is the
// first day at 00:00, to the day after the last at 00:00, as Unix seconds without time-zone
// shift. Reversed dates are taken in their calendar order.
std::pair<std::int64_t, std::int64_t> ProfitChartSpan(const QDate &start, const QDate &finish);

struct ProfitChart
{
    bool hourBuckets = false; // else day buckets
    int bucketSeconds = 86400;
    std::int64_t timeStart = 0; // from of the span: the start of bucket 0
    std::int64_t timeEnd = 0;   // to of the span, not included
    QVector<double> profit;     // per bucket, all buckets of the span
    QVector<double> total;      // running total of `profit`
    // The buckets shown: from the bucket before the first with a profit (or the first one)
    // through the last with a profit; both 0 when no bucket has one.
    int first = 0;
    int last = 0;
    // The value ranges: ± the largest absolute value of each series (0 for an empty chart).
    double profitScale = 0;
    double totalScale = 0;
    QString axisTitle; // "date time (dd hh)" or "date (dd:mm)"

    int bucketCount() const { return int(profit.size()); }
    int shownCount() const { return last - first + 1; }
};

// Sums the trades of [ProfitChartSpan(start, finish)) into buckets: hours for a span of up to
// four days, days above that. A trade closed before the span or at its end or later counts in
// no bucket, so every index stays inside the buckets whatever the trades say.
ProfitChart BuildProfitChart(const std::vector<ProfitTrade> &trades, const QDate &start,
                             const QDate &finish);

// Every how many shown points the time axis gets a label, for a plot `plotWidth` pixels wide:
// about one label per 24 pixels, rounded half to even, plus one. 0 (no labels yet) while the
// plot has no width.
int ProfitChartLabelStep(const ProfitChart &chart, int plotWidth);

// The label of shown point `point` (0 is the bucket `first`): for hour buckets day and hour
// ("05 13", at midnight the day alone "05"), for day buckets day and month ("05:03"). Empty for
// a point outside the shown buckets.
QString ProfitChartLabel(const ProfitChart &chart, int point);
