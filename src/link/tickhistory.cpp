/*
 * Filters a tick-history reply down to the records whose written bid or ask changed, then turns
 * the kept records into chart data: a value range, one point per second around a start time, and a
 * drawing step. The functions share no state, and KeepTickRecords' result is what the other three
 * read.
 */
#include "link/tickhistory.h"

#include "model/symbol.h"

#include <QHash>

#include <algorithm>
#include <cmath>

QList<TTickSaveRec> KeepTickRecords(const QList<TTickSaveRec> &records, const TInfoParaChar &symbol)
{
    // A reply repeats the same few prices thousands of times: each distinct value is written once.
    QHash<double, QString> written;
    const auto text = [&](double price) {
        // NaN never equals itself, so a cached NaN would never be found again and each one would
        // add a new entry; it is written directly instead.
        if (std::isnan(price))
            return symbol.GetValue(price);
        auto it = written.constFind(price);
        if (it == written.constEnd())
            it = written.insert(price, symbol.GetValue(price));
        return *it;
    };
    QList<TTickSaveRec> kept;
    QString lastBid;
    QString lastAsk;
    for (const TTickSaveRec &record : records) {
        const QString bid = text(record.priceBid);
        const QString ask = text(record.priceAsk);
        // The comparison is on GetValue's text, so two prices it writes alike count as unchanged;
        // the first record passes because kept is still empty.
        if (!kept.isEmpty() && bid == lastBid && ask == lastAsk)
            continue;
        kept.append(record);
        lastBid = bid;
        lastAsk = ask;
    }
    return kept;
}

TickChartRange TickChartRangeOf(const QList<TTickSaveRec> &kept)
{
    TickChartRange range;
    for (const TTickSaveRec &record : kept) {
        range.minimum = std::min(range.minimum, std::min(record.priceBid, record.priceAsk));
        range.maximum = std::max(range.maximum, std::max(record.priceBid, record.priceAsk));
    }
    return range;
}

QList<TickChartPoint> TickChartPoints(const QList<TTickSaveRec> &kept, int timeStart, int interval)
{
    QList<TickChartPoint> points;
    if (interval < 0)
        return points;
    QHash<qint64, const TTickSaveRec *> firstOfSecond;
    for (const TTickSaveRec &record : kept) {
        if (!firstOfSecond.contains(record.timeTick))
            firstOfSecond.insert(record.timeTick, &record);
    }
    points.reserve(2 * interval + 1);
    TickChartPoint held;
    // With timeStart 100 and interval 2 this runs t = 98 to 102, five points; held carries the
    // last found prices into seconds that have no record.
    for (qint64 t = qint64(timeStart) - interval; t <= qint64(timeStart) + interval; ++t) {
        if (const TTickSaveRec *record = firstOfSecond.value(t, nullptr))
            held = {true, record->priceAsk, record->priceBid};
        points.append(held);
    }
    return points;
}

int TickChartStep(int interval, int chartWidth, int axisWidth)
{
    const int width = chartWidth - axisWidth;
    if (width <= 0)
        return 1;
    // std::nearbyint in the default rounding mode: a half goes to the even neighbour.
    return int(std::nearbyint(double(interval) * 48.0 / width)) + 1;
}
