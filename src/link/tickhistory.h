#pragma once

#include "link/wirerecords.h"

#include <QList>

class TInfoParaChar;

// What the tick-history reply keeps and what the tick chart draws from it.

// Keeps a record when its bid or its ask, written with the symbol's decimals, differs from the
// last kept one; the first record is always kept.
QList<TTickSaveRec> KeepTickRecords(const QList<TTickSaveRec> &records,
                                    const TInfoParaChar &symbol);

// The chart's value range: lowest min(bid, ask) and highest max(bid, ask); 2147483647 and 0
// when there are no records.
struct TickChartRange
{
    double minimum = 2147483647;
    double maximum = 0;
};
TickChartRange TickChartRangeOf(const QList<TTickSaveRec> &kept);

// One point per second from timeStart − interval to timeStart + interval: the ask and bid of the
// first kept record of that second, else those of the last record found so far; undefined
// before the first record is found.
struct TickChartPoint
{
    bool defined = false;
    double ask = 0;
    double bid = 0;
};
QList<TickChartPoint> TickChartPoints(const QList<TTickSaveRec> &kept, int timeStart, int interval);

// StepDrawChart: interval × 48 ÷ (chart width − axis width), rounded half to even, plus 1; 1 for
// a chart without drawing width.
int TickChartStep(int interval, int chartWidth, int axisWidth);
