// Parameter-list texts: splitting into lines, the stored form, and reading and writing values by
// name. The first 8 bytes also serve as a real for the number text.
#include "fuzzcheck.h"

#include "foundation/paramlist.h"

#include <QLocale>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

void checkFloatText(double value)
{
    const QString text = ParamFloatText(value);
    FUZZ_CHECK(!text.isEmpty() && !text.contains(u','));
    bool ok = false;
    const double back = QLocale::c().toDouble(text, &ok);
    FUZZ_CHECK(ok);
    if (!std::isfinite(value) || value == 0.0) {
        FUZZ_CHECK(back == 0.0);
        return;
    }
    // Ten significant digits.
    FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 1e-9);
    QStringList list;
    SetParamFloat(list, QStringLiteral("ratio"), value);
    FUZZ_CHECK(GetParamFloat(list, QStringLiteral("RATIO")) == back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data, 8);
        checkFloatText(std::bit_cast<double>(bits));
    }
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList list = ParamTextToList(text);
    for (const QString &line : list)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));

    // The stored form reads back as the same lines, quotes turned into blanks and control
    // characters dropped: never a line more or less.
    QStringList unquoted = list;
    for (QString &line : unquoted)
        line = CleanParamValue(line).replace(u'"', u' ').replace(u'\'', u' ');
    FUZZ_CHECK(ParamTextToList(ParamListToText(list)) == unquoted);

    for (const QString &line : list) {
        const NameValue pair = SplitNameValue(line);
        FUZZ_CHECK(pair.value.size() <= 100);
        FUZZ_CHECK(ValueAfterEquals(line).size() <= 1000);
        if (!line.contains(u'='))
            continue;
        const QString name = pair.name;
        const int clamped = GetParamIntRange(list, name, 5, -10, 10);
        FUZZ_CHECK(clamped >= -10 && clamped <= 10);
        const double number = GetParamFloat(list, name);
        FUZZ_CHECK(std::isfinite(number));
        GetParamOnOff(list, name, true);
        GetParamNotOff(list, name);
        GetParamString(list, name, QStringLiteral("x"));

        // Writing a value by that name and reading it back; a name that could split or fake a
        // line is refused and leaves the list as it was.
        QStringList changed = list;
        if (!IsParamName(name)) {
            FUZZ_CHECK(!SetParamValue(changed, name, QStringLiteral("v=1")));
            FUZZ_CHECK(changed == list);
            continue;
        }
        FUZZ_CHECK(SetParamValue(changed, name, QStringLiteral("v=1\r\nx=2")));
        FUZZ_CHECK(GetParamValue(changed, name) == QStringLiteral("v=1x=2"));
        SetParamValue(changed, name, QStringLiteral("v=1"));
        FUZZ_CHECK(changed.size() == list.size());
        FUZZ_CHECK(GetParamValue(changed, name) == QStringLiteral("v=1"));
        SetParamInt(changed, name, -42);
        FUZZ_CHECK(GetParamInt(changed, name) == -42);
        SetParamOnOff(changed, name, false);
        FUZZ_CHECK(!GetParamOnOff(changed, name, true));
        SetParamValue(changed, name, QString());
        FUZZ_CHECK(changed.size() == list.size() - 1);
    }
    return 0;
}
