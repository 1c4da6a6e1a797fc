/*
 * Holds the single table of "Dealing" controls and converts between a template's parameter lines
 * and typed control values. Controls() builds the table once. Its order fixes both the order in
 * which keys are written and the index of each value inside Form. ReadValue and WriteValue go
 * through the GetParam/SetParam helpers by kind. The symbol list has its own pair, which also
 * folds nameless follow-up lines into the one key. Form reads all values at once, keeps edits
 * unclamped and writes every control back; ShownValue only clamps what a widget displays.
 */
#include "views/groups/templateparams.h"

#include "foundation/paramlist.h"

#include <QRegularExpression>

#include <algorithm>

namespace TemplateParams {

namespace {

// The one key whose value may continue onto following lines without '='. It is read and written
// only through SymbolListValue and SetSymbolListValue.
constexpr QLatin1String SymbolKey("TemplateCCYValue");

Control flag(const char *object, const char *key)
{
    return {QLatin1String(object), QLatin1String(key), Kind::Flag};
}

// Integer controls always start at 0; only the upper bound differs (1000 for the price
// corrections, 10000 for the delay).
Control integer(const char *object, const char *key, int maximum)
{
    return {QLatin1String(object), QLatin1String(key), Kind::Integer, 0, double(maximum)};
}

// Number controls show two decimals; the range also bounds what ShownValue reports.
Control number(const char *object, const char *key, double minimum, double maximum, double step)
{
    return {QLatin1String(object), QLatin1String(key), Kind::Number, minimum, maximum, step, 2};
}

// The range spans the item indexes, so four items give 0 to 3. ShownValue checks Index and Combo
// against the item count directly rather than this range.
Control choice(const char *object, const char *key, Kind kind, const QStringList &items)
{
    return {
        QLatin1String(object), QLatin1String(key), kind, 0, double(items.size() - 1), 1, 0, items};
}

// The order here is the write order and the index of each value in Form::m_values. Both are always
// derived from this same table, so they stay aligned. The two condition combos use their object
// name as key.
std::vector<Control> makeControls()
{
    const QStringList conditions{QStringLiteral("NOP"), QStringLiteral("OR"),
                                 QStringLiteral("AND")};
    return {
        flag("CheckBoxsetRegim", "SetRegim"),
        choice("RadioGroupRegim", "SetGroupRegim", Kind::Index,
               {QStringLiteral("A-book"), QStringLiteral("B-book")}),
        choice("RadioGroupTypeStart", "SetDeltaRegim", Kind::Index,
               {QStringLiteral("Close OP for this account on Clearing NOW "),
                QStringLiteral("Start with New Position")}),
        flag("CheckBoxDeltaprofit", "SetDeltaprofit"),
        number("JvSpinEditDeltaprofit", "ValueDeltaprofit", 0, 999, 1),
        flag("CheckBoxValuesCopyer", "SetValuesCopyer"),
        number("JvSpinEditValuesCopyer", "ValueCopyer", 0, 999, 1),
        flag("CheckBoxActoiveAPrice", "ActoiveAPrice"),
        flag("CheckBoxUsePriceCliringA", "UsePriceCliringA"),
        flag("CheckBoxUsePendingPriceCliringA", "UsePendingPriceCliringA"),
        flag("CheckBoxRandomCorrectA", "RandomCorrectA"),
        integer("JvSpinEditCorrectCreateASell", "CorrectCreateASell", 1000),
        integer("JvSpinEditCorrectCloseASell", "CorrectCloseASell", 1000),
        integer("JvSpinEditCorrectCreateABuy", "CorrectCreateABuy", 1000),
        integer("JvSpinEditCorrectCloseABuy", "CorrectCloseABuy", 1000),
        flag("CheckBoxActoiveBPrice", "ActoiveBPrice"),
        flag("CheckBoxUsePriceCliringB", "UsePriceCliringB"),
        flag("CheckBoxUsePendingPriceCliringB", "UsePendingPriceCliringB"),
        flag("CheckBoxRandomCorrectB", "RandomCorrectB"),
        integer("JvSpinEditCorrectCreateBSell", "CorrectCreateBSell", 1000),
        integer("JvSpinEditCorrectCloseBSell", "CorrectCloseBSell", 1000),
        integer("JvSpinEditCorrectCreateBBuy", "CorrectCreateBBuy", 1000),
        integer("JvSpinEditCorrectCloseBBuy", "CorrectCloseBBuy", 1000),
        flag("CheckBoxActivateDelayB", "ActivateDelayB"),
        integer("JvSpinEditDelayB", "ValueDelayB", 10000),
        flag("CheckBoxsetCondition", "ConditionA"),
        choice("ComboBoxTemplateSize", "TemplateSize", Kind::Combo,
               {QStringLiteral("not used"), QStringLiteral(">"), QStringLiteral("<"),
                QStringLiteral("=")}),
        number("JvSpinEditTemplateSize", "TemplateSizeValue", 0.01, 10000, 0.1),
        choice("ComboBoxTemplateCCY", "TemplateCCY", Kind::Combo,
               {QStringLiteral("not used"), QStringLiteral("include"), QStringLiteral("exclude")}),
        {QLatin1String("MemoSymbol"), SymbolKey, Kind::SymbolList},
        choice("ComboBoxTemplateComment", "TemplateComment", Kind::Combo,
               {QStringLiteral("not used"), QStringLiteral("equal to"),
                QStringLiteral("not equal to"), QStringLiteral("contains"),
                QStringLiteral("does not contain")}),
        {QLatin1String("EditTemplateComent"), QLatin1String("TemplateCommentValue"), Kind::Text},
        choice("ComboBoxCondition1", "ComboBoxCondition1", Kind::Combo, conditions),
        choice("ComboBoxCondition2", "ComboBoxCondition2", Kind::Combo, conditions),
    };
}

// A linear search that ignores case, so "setregim" finds "SetRegim". The first match wins, and -1
// means the key is not in the table.
qsizetype controlIndex(const QString &key)
{
    const auto &controls = Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (key.compare(controls[i].key, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

// A line without '=' is nameless: it carries no key and, after the symbol key, counts as more
// symbols.
bool hasName(const QString &line)
{
    return line.contains(QLatin1Char('='));
}

// Returns the first line whose text before its first '=' equals key, ignoring case. Lines without
// '=' are skipped, and -1 means there is none.
qsizetype keyLine(const QStringList &params, const QString &key)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString &line = params[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Runs of commas and whitespace separate symbols, and empty pieces are dropped, so "EURUSD,
// ,GBPUSD\n" gives EURUSD and GBPUSD.
QStringList splitSymbols(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

} // namespace

// Built on first use and never changed afterwards, so pointers into it (as FindControl returns)
// stay valid for the program's life.
const std::vector<Control> &Controls()
{
    static const std::vector<Control> controls = makeControls();
    return controls;
}

const Control *FindControl(const QString &key)
{
    const qsizetype index = controlIndex(key);
    return index < 0 ? nullptr : &Controls()[size_t(index)];
}

QVariant ReadValue(const QStringList &params, const Control &control)
{
    switch (control.kind) {
    case Kind::Flag:
        return GetParamOnOff(params, control.key, false);
    case Kind::Index:
    case Kind::Integer:
        return GetParamInt(params, control.key);
    case Kind::Number:
        return GetParamFloat(params, control.key);
    case Kind::Combo:
        // The stored text is looked up among the items with case. Unknown text, or a missing key
        // (-1), becomes 0, the first item: "contains" gives 3, while "Contains" gives 0 ("not
        // used").
        return std::max<int>(0, int(control.items.indexOf(GetParamValue(params, control.key))));
    case Kind::Text:
        return GetParamValue(params, control.key);
    case Kind::SymbolList:
        return SymbolListValue(params);
    }
    // Reached only for a kind outside the enum; it gives an invalid value.
    return {};
}

// Only Index, Combo, Integer and Number are adjusted; other kinds pass through. An index outside
// the items becomes 0. Numbers are clamped, so a stored 1500 under a maximum of 1000 shows 1000,
// and a stored 0 under 0.01 shows 0.01.
QVariant ShownValue(const Control &control, const QVariant &value)
{
    switch (control.kind) {
    case Kind::Index:
    case Kind::Combo: {
        const int index = value.toInt();
        return index >= 0 && index < control.items.size() ? index : 0;
    }
    case Kind::Integer:
        return std::clamp(value.toInt(), int(control.minimum), int(control.maximum));
    case Kind::Number:
        return std::clamp(value.toDouble(), control.minimum, control.maximum);
    default:
        return value;
    }
}

void WriteValue(QStringList &params, const Control &control, const QVariant &value)
{
    switch (control.kind) {
    case Kind::Flag:
        SetParamOnOff(params, control.key, value.toBool());
        return;
    case Kind::Index:
    case Kind::Integer:
        SetParamInt(params, control.key, value.toInt());
        return;
    case Kind::Number:
        SetParamFloat(params, control.key, value.toDouble());
        return;
    case Kind::Combo:
        // An index outside the items writes the first item's text, the same fallback the reader
        // uses.
        SetParamValue(params, control.key,
                      control.items.value(value.toInt(), control.items.first()));
        return;
    case Kind::Text:
        SetParamValue(params, control.key, value.toString());
        return;
    case Kind::SymbolList:
        SetSymbolListValue(params, value.toStringList());
        return;
    }
}

// Without the key the list is empty, even if nameless lines exist elsewhere. Otherwise the key's
// value is split, and each following nameless line adds its symbols up to the next named line. For
// example, "TemplateCCYValue=EURUSD", "GBPUSD USDJPY", "TemplateComment=x" gives EURUSD, GBPUSD
// and USDJPY.
QStringList SymbolListValue(const QStringList &params)
{
    const qsizetype line = keyLine(params, SymbolKey);
    if (line < 0)
        return {};
    QStringList symbols = splitSymbols(GetParamValue(params, SymbolKey));
    for (qsizetype i = line + 1; i < params.size() && !hasName(params[i]); ++i)
        symbols += splitSymbols(params[i]);
    return symbols;
}

void SetSymbolListValue(QStringList &params, const QStringList &symbols)
{
    // The nameless lines after the key are removed before the value is set, so the list then lives
    // only in the key. With the example above, the line "GBPUSD USDJPY" goes and the key becomes
    // "EURUSD,GBPUSD,USDJPY". An empty list writes an empty value.
    const qsizetype line = keyLine(params, SymbolKey);
    if (line >= 0) {
        qsizetype end = line + 1;
        while (end < params.size() && !hasName(params[end]))
            ++end;
        // Removes end - line - 1 lines, which is zero when the next line already has a name.
        params.remove(line + 1, end - line - 1);
    }
    SetParamValue(params, SymbolKey, symbols.join(QLatin1Char(',')));
}

QStringList SymbolsFromMemo(const QString &text)
{
    return splitSymbols(text);
}

// The memo's direction: one symbol per line, so a list read from "EURUSD,GBPUSD" shows on two
// lines.
QString SymbolsToMemo(const QStringList &symbols)
{
    return symbols.join(QLatin1Char('\n'));
}

// One value per control in table order, so m_values[i] belongs to Controls()[i].
Form Form::read(const QStringList &params)
{
    Form form;
    for (const Control &control : Controls())
        form.m_values.push_back(ReadValue(params, control));
    return form;
}

// An unknown key, or a Form whose values were never read, gives an invalid QVariant.
QVariant Form::value(const QString &key) const
{
    const qsizetype index = controlIndex(key);
    return index < 0 || size_t(index) >= m_values.size() ? QVariant() : m_values[size_t(index)];
}

QVariant Form::shown(const QString &key) const
{
    const Control *control = FindControl(key);
    return control ? ShownValue(*control, value(key)) : QVariant();
}

// Unknown keys are ignored. The value is stored as given, not clamped. The edited set records the
// table's spelling of the key, and edited() must be asked with that spelling because QSet lookup
// is case-sensitive.
void Form::edit(const QString &key, const QVariant &value)
{
    const qsizetype index = controlIndex(key);
    if (index < 0)
        return;
    // A default-constructed Form has no values, so it is grown to the table size, leaving the
    // other controls as invalid values.
    if (m_values.size() < Controls().size())
        m_values.resize(Controls().size());
    m_values[size_t(index)] = value;
    m_edited.insert(QString(Controls()[size_t(index)].key));
}

// Writes every control, not only the edited ones, from the raw values. An untouched value outside
// its control's range is therefore written back as read, not as ShownValue would clamp it. Only as
// many controls as there are values are written.
void Form::writeTo(QStringList &params) const
{
    const auto &controls = Controls();
    for (size_t i = 0; i < controls.size() && i < m_values.size(); ++i)
        WriteValue(params, controls[i], m_values[i]);
}

} // namespace TemplateParams
