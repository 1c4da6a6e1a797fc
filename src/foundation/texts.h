#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// Number texts always use "." and never group digits, whatever the user's locale.
QString FloatText5(double value);
QString FloatText2(double value);
QString FloatText1(double value);
QString FloatText0(double value);
QString FloatTextN(double value, int decimals);

// Cut to the width (keeping the first characters) or pad to it.
QString PadRight(const QString &text, int width);
QString PadRightZeros(const QString &text, int width);
QString PadLeftZeros(const QString &text, int width);

// Bridge times are 32-bit Unix seconds of the bridge server's clock; they are shown as they are,
// without a time-zone shift.
QDateTime UnixToDateTime(std::int64_t unixSeconds);
std::int64_t DateTimeToUnix(const QDateTime &dateTime);
// "yyyy.MM.dd hh:mm:ss"; 0 gives an empty text.
QString UnixToText(std::int64_t unixSeconds);
// The console's date and time forms: 31.12.2017, 23:05:09, "31.12.2017 23:05:09".
QString DateText(const QDate &date);
QString TimeText(const QTime &time);
QString DateTimeText(const QDateTime &dateTime);
// Unix seconds as the console's date-and-time text (no time-zone shift).
QString UnixToDateTimeText(std::int64_t unixSeconds);

// Canonical name under which symbols of different venues are matched: "EUR/USD" → "EURUSD",
// "EURUSD.pro" → "EURUSD"; names holding no known pair come back as they are.
QString StandardSymbolName(const QString &name);
const QStringList &StandardSymbols();
