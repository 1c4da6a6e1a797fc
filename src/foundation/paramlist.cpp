/*
 * Reads and edits parameter lists held as QStringList lines of "name=value" and converts them to
 * and from CR LF text. Names match case-insensitively on the text before the first "=", and the
 * first matching line wins. GetParamValue and SetParamValue underlie the typed getters and setters
 * for integers, reals, on/off flags and strings. Setting an empty value removes the line.
 */
#include "foundation/paramlist.h"

#include <QLocale>

#include <algorithm>

#include <cmath>
#include <optional>

namespace {

// Used on update so the stored line keeps its own spelling of the name.
QString lineName(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

qsizetype findLine(const QStringList &list, const QString &name)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const qsizetype eq = list[i].indexOf(u'=');
        if (eq >= 0 && QStringView(list[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Strict decimal integer: optional sign and digits, within 32 bits.
std::optional<int> parseInt(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only ASCII digits and a leading sign pass, so " 5" and "1e3" fail here; a lone "+"
        // passes the loop but not toLongLong.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// "1.2300" gives "1.23" and "5.000" gives "5"; text without a dot is left alone, so "100" keeps
// its zeros.
QString stripZeros(QString text)
{
    if (!text.contains(u'.'))
        return text;
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
bool isParamControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

} // namespace

bool HasParamControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isParamControl);
}

QString CleanParamValue(const QString &value)
{
    if (!HasParamControl(value))
        return value;
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value) {
        if (!isParamControl(c))
            clean += c;
    }
    return clean;
}

bool IsParamName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'=') && !HasParamControl(name);
}

// Each line is cleaned and ended with CR LF; then every double and single quote in the text
// becomes a blank.
QString ParamListToText(const QStringList &list)
{
    QString text;
    for (const QString &line : list) {
        text += CleanParamValue(line);
        text += QLatin1String("\r\n");
    }
    text.replace(u'"', u' ');
    text.replace(u'\'', u' ');
    return text;
}

// Breaks are CR LF, CR or LF: "a\r\nb" gives ["a","b"], "a\n\nb" keeps the empty middle line, and
// a trailing break adds no empty last line.
void ParamTextToList(const QString &text, QStringList &list)
{
    list.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        list.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        list.append(text.mid(start));
}

QStringList ParamTextToList(const QString &text)
{
    QStringList list;
    ParamTextToList(text, list);
    return list;
}

QString GetParamValue(const QStringList &list, const QString &name)
{
    const qsizetype i = findLine(list, name);
    if (i < 0)
        return {};
    // Everything after the first "=", so a value may itself hold "=".
    return list[i].mid(list[i].indexOf(u'=') + 1);
}

bool SetParamValue(QStringList &list, const QString &name, const QString &rawValue)
{
    // An invalid name changes nothing and returns false.
    if (!IsParamName(name))
        return false;
    const QString value = CleanParamValue(rawValue);
    const qsizetype i = findLine(list, name);
    // A value that is empty after cleaning removes the first matching line; only the first match
    // is ever replaced or removed.
    if (value.isEmpty()) {
        if (i >= 0)
            list.removeAt(i);
        return true;
    }
    if (i >= 0)
        list[i] = lineName(list[i]) + u'=' + value;
    else
        list.append(name + u'=' + value);
    return true;
}

int GetParamIntDef(const QStringList &list, const QString &name, int defaultValue)
{
    return parseInt(GetParamValue(list, name)).value_or(defaultValue);
}

int GetParamInt(const QStringList &list, const QString &name)
{
    return GetParamIntDef(list, name, 0);
}

int GetParamIntRange(const QStringList &list, const QString &name, int defaultValue, int minimum,
                     int maximum)
{
    // The value is trimmed here, unlike in GetParamIntDef. Unreadable text gives defaultValue
    // without clamping, and a maximum of -1 means no upper bound. With 1 and 10, "0" gives 1 and
    // "12" gives 10.
    const std::optional<int> v = parseInt(GetParamValue(list, name).trimmed());
    if (!v)
        return defaultValue;
    if (*v < minimum)
        return minimum;
    if (maximum != -1 && *v > maximum)
        return maximum;
    return *v;
}

void SetParamInt(QStringList &list, const QString &name, int value)
{
    SetParamValue(list, name, QString::number(value));
}

double GetParamFloat(const QStringList &list, const QString &name)
{
    QString text = GetParamValue(list, name).trimmed();
    // A decimal comma is accepted, so "1,5" reads as 1.5; unreadable or infinite values give 0.
    text.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString ParamFloatText(double value)
{
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0");
    // The decimal exponent after rounding to ten significant digits.
    const QString sci = QString::number(value, 'e', 9);
    const qsizetype ePos = sci.indexOf(u'e');
    const int exponent = sci.mid(ePos + 1).toInt();
    // 9999999999.6 rounds to exponent 10 and goes scientific. Otherwise fixed notation keeps ten
    // significant digits: 1234.5 has exponent 3, so 6 decimals give "1234.500000", stripped to
    // "1234.5".
    if (std::fabs(value) < 0.00001 || exponent >= 10) {
        const auto scientific = [](const QString &form) {
            const qsizetype e = form.indexOf(u'e');
            const int exp = form.mid(e + 1).toInt();
            const QString digits =
                QStringLiteral("%1").arg(std::abs(exp), 4, 10, QLatin1Char('0'));
            // Mantissa without trailing zeros, "E", sign and a four-digit exponent: 0.000001 gives
            // "1E-0006".
            return stripZeros(form.left(e)) + u'E' + (exp < 0 ? u'-' : u'+') + digits;
        };
        QString text = scientific(sci);
        // Ten digits round the largest reals past the largest double, and such a text would
        // read back as 0: those keep all their digits.
        bool readable = false;
        QLocale::c().toDouble(text, &readable);
        if (!readable)
            text = scientific(QString::number(value, 'e', 16));
        return text;
    }
    return stripZeros(QString::number(value, 'f', 9 - exponent));
}

void SetParamFloat(QStringList &list, const QString &name, double value)
{
    SetParamValue(list, name, ParamFloatText(value));
}

bool GetParamOnOff(const QStringList &list, const QString &name, bool defaultValue)
{
    const QString v = GetParamValue(list, name);
    // Only exact, lower-case "on" and "off" count; anything else, including absence, gives
    // defaultValue.
    if (v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("off"))
        return false;
    return defaultValue;
}

bool GetParamNotOff(const QStringList &list, const QString &name)
{
    // True for any value but exactly "off", including absence.
    return GetParamValue(list, name) != QLatin1String("off");
}

void SetParamOnOff(QStringList &list, const QString &name, bool value)
{
    SetParamValue(list, name, value ? QStringLiteral("on") : QStringLiteral("off"));
}

QString GetParamString(const QStringList &list, const QString &name, const QString &defaultValue)
{
    const QString v = GetParamValue(list, name).trimmed();
    // Blank values fall back to defaultValue.
    return v.isEmpty() ? defaultValue : v;
}

NameValue SplitNameValue(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {};
    // The name before the first "=" and at most 100 characters after it; a line without "=" gives
    // a value-initialised NameValue.
    return {line.left(eq), line.mid(eq + 1, 100)};
}

QString ValueAfterEquals(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // At most 1000 characters after the first "="; empty when the line has none.
    return eq < 0 ? QString() : line.mid(eq + 1, 1000);
}
