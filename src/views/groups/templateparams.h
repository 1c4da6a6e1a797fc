#pragma once

#include <QLatin1String>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The template editor's controls and the parameter keys they edit, without widgets: what each
// control shows for a template's list (the reading rules) and what it writes back.
namespace TemplateParams {

enum class Kind
{
    Flag,       // check box: "on" / "off"
    Index,      // radio group: the chosen item's index as decimal text
    Integer,    // whole-number spin box
    Number,     // real spin box: general format, up to 10 significant digits, "."
    Combo,      // combo box: the chosen item's text
    Text,       // line edit: the text as shown
    SymbolList, // the symbols chosen with "Symbol" (see SymbolListValue)
};

struct Control
{
    QLatin1String object; // the control's object name in the view
    QLatin1String key;    // the parameter key
    Kind kind;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    int decimals = 0;
    QStringList items; // combo and radio items, in order; the first is the fallback
};

// Every control of the "Dealing" page, in the order the keys are written.
const std::vector<Control> &Controls();
// The control of `key` (compared without regard to case), or none.
const Control *FindControl(const QString &key);

// The value a control holds, by kind: Flag bool, Index / Combo int (item index), Integer int,
// Number double, Text QString, SymbolList QStringList.
QVariant ReadValue(const QStringList &params, const Control &control);
// The value put into the range of the control (what a spin box can show).
QVariant ShownValue(const Control &control, const QVariant &value);
void WriteValue(QStringList &params, const Control &control, const QVariant &value);

// The symbol list of one template is kept in the single value of "TemplateCCYValue" as the
// symbols joined by "," ("EURUSD,GBPUSD"): a list stored as lines cannot hold a line break
// inside a value, and a single symbol stays exactly as it was. Reading also takes the nameless
// lines that follow the key, which is how a list of several lines used to end up stored;
// writing removes them, so the list lives in the key only.
QStringList SymbolListValue(const QStringList &params);
void SetSymbolListValue(QStringList &params, const QStringList &symbols);
// The memo of "Symbol for template": one symbol per line; blank lines are dropped and a line
// holding several symbols separated by "," or blanks gives each of them.
QStringList SymbolsFromMemo(const QString &text);
QString SymbolsToMemo(const QStringList &symbols);

// One template's controls as the editor holds them: read from a list, edited control by
// control, written back whole. A value the control cannot show (outside its range, such as a
// stored 0 under a minimum of 0.01) is written back as read until the control is edited, so
// loading and saving a template never changes what the manager did not touch.
class Form final
{
public:
    static Form read(const QStringList &params);

    QVariant value(const QString &key) const;
    // What the control shows: the value put into its range.
    QVariant shown(const QString &key) const;
    // The control was changed by the manager (the shown value is the new value).
    void edit(const QString &key, const QVariant &value);
    bool edited(const QString &key) const { return m_edited.contains(key); }
    // Every key of the table written from the form, in table order.
    void writeTo(QStringList &params) const;

private:
    std::vector<QVariant> m_values; // by index into Controls()
    QSet<QString> m_edited;
};

} // namespace TemplateParams
