/*
 * Formats numbers, padded fields and dates into the console's fixed text forms, and maps symbol
 * names onto a fixed list of standard pairs. Every float formatter goes through fixed and every
 * pad through cutOrPad. Unix seconds become UTC date-times, so the text shows the bridge clock
 * unshifted, and DateTimeToUnix reads a date-time back as if it were UTC. StandardSymbolName
 * checks the list in order and returns the first pair found in the name.
 */
#include "foundation/texts.h"

#include <QTimeZone>

#include <algorithm>

namespace {

QString fixed(double value, int decimals)
{
    // For example -0.004 at two decimals gives "-0.00", which becomes "0.00"; "-0.01" keeps its
    // sign.
    QString text = QString::number(value, 'f', decimals);
    // Rounding a tiny negative amount must not show "-0.00" for a flat figure.
    if (text.startsWith(u'-') &&
        std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        text.remove(0, 1);
    return text;
}

// left pads at the front: PadLeftZeros("7", 3) is "007", PadRightZeros("7", 3) is "700". A longer
// text is cut to its first characters either way: "12345" at width 3 is "123".
QString cutOrPad(const QString &text, int width, QChar fill, bool left)
{
    if (width <= 0)
        return {};
    if (text.size() >= width)
        return text.left(width);
    return left ? text.rightJustified(width, fill) : text.leftJustified(width, fill);
}

} // namespace

QString FloatText5(double value)
{
    return fixed(value, 5);
}
QString FloatText2(double value)
{
    return fixed(value, 2);
}
QString FloatText1(double value)
{
    return fixed(value, 1);
}
QString FloatText0(double value)
{
    return fixed(value, 0);
}
QString FloatTextN(double value, int decimals)
{
    // Out-of-range counts are clamped: -2 gives 0 decimals, 20 gives 15.
    return fixed(value, qBound(0, decimals, 15));
}

QString PadRight(const QString &text, int width)
{
    return cutOrPad(text, width, u' ', false);
}
QString PadRightZeros(const QString &text, int width)
{
    return cutOrPad(text, width, u'0', false);
}
QString PadLeftZeros(const QString &text, int width)
{
    return cutOrPad(text, width, u'0', true);
}

QDateTime UnixToDateTime(std::int64_t unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
}

std::int64_t DateTimeToUnix(const QDateTime &dateTime)
{
    // A calendar value is taken as it reads, whatever time spec it carries.
    const QDateTime asUtc(dateTime.date(), dateTime.time(), QTimeZone::utc());
    // Because UnixToDateTime builds UTC values, DateTimeToUnix(UnixToDateTime(s)) returns s.
    return asUtc.toSecsSinceEpoch();
}

QString UnixToText(std::int64_t unixSeconds)
{
    if (unixSeconds == 0)
        return {};
    return UnixToDateTime(unixSeconds).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
QString TimeText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString DateTimeText(const QDateTime &dateTime)
{
    return DateText(dateTime.date()) + u' ' + TimeText(dateTime.time());
}

// Unlike UnixToText there is no zero check: 0 gives "01.01.1970 00:00:00".
QString UnixToDateTimeText(std::int64_t unixSeconds)
{
    return DateTimeText(UnixToDateTime(unixSeconds));
}

const QStringList &StandardSymbols()
{
    // Order matters: StandardSymbolName returns the first entry contained in the name.
    static const QStringList symbols = {
        "AUDCAD", "AUDCHF", "AUDJPY", "AUDNZD", "AUDUSD", "CADCHF", "CADJPY", "CHFJPY", "EURAUD",
        "EURCAD", "EURCHF", "EURGBP", "EURJPY", "EURNZD", "EURUSD", "GBPCHF", "GBPJPY", "GBPUSD",
        "NZDJPY", "NZDUSD", "SGDJPY", "USDCAD", "USDCHF", "USDDKK", "USDHKD", "USDJPY", "USDNOK",
        "USDSEK", "USDSGD", "XAGUSD", "XAUUSD", "AUDDKK", "AUDEUR", "AUDNOK", "AUDRUB", "AUDSEK",
        "AUDSGD", "CADRUB", "CHFNOK", "CHFRUB", "CHFSGD", "EURDKK", "EURHKD", "EURINR", "EURNOK",
        "EURRUB", "EURSEK", "EURSGD", "EURSTX", "GBPAUD", "GBPCAD", "GBPDKK", "GBPNOK", "GBPNZD",
        "GBPRUB", "GBPSEK", "GBPSGD", "HKDRUB", "NOKJPY", "NOKRUB", "NZDCAD", "NZDCHF", "NZDGBP",
        "NZDSGD", "RUBINR", "RUBJPY", "SEKJPY", "SEKRUB", "SENSEX", "USDAED", "USDBHD", "USDEGP",
        "USDINR", "USDJOD", "USDKWD", "USDOMR", "USDQAR", "USDRUB", "USDSAR", "USDSKK", "USDUAH",
        "USDZAR", "XDRUSD", "USDMXN", "USDTRY", "EURTRY", "GOLD",   "SILVER", "TRYJPY", "USDHUF",
        "USDCNH",
    };
    return symbols;
}

QString StandardSymbolName(const QString &name)
{
    QString result = name;
    // Only three letters after the slash are kept: "EUR/USD.pro" becomes "EURUSD". An unknown
    // "ABC/DEFX" comes back as "ABCDEF", not unchanged.
    if (name.size() > 3 && name[3] == u'/')
        result = name.left(3) + name.mid(4, 3);
    for (const QString &entry : StandardSymbols()) {
        // The match is case-sensitive, so "eurusd" matches no entry.
        if (result.contains(entry))
            return entry;
    }
    return result;
}
