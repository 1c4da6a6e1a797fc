/*
 * Converts between copier settings kept as "name=value" parameter lines and two modal editing
 * dialogs. fromParams reads each key with a fallback, and edits and applyTo write the values back
 * as text. The dialogs only move a form struct into and out of their widgets through setForm and
 * form. Numbers are clamped to 0..9999 and written with six decimals and a "." separator, so what
 * the spin box shows and what is stored agree. Both dialogs share the choice lists, the number
 * field setup and the Save and Cancel button box.
 */
#include "views/copier/copiersetup.h"

#include "foundation/paramlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// This is the upper bound both for parsed numbers and for the spin boxes, so a stored value that
// the field could not show is clamped on read.
constexpr double NumberMaximum = 9999;
// Both the spin boxes and CopierNumberText use this, so a value written back has exactly the
// digits the field holds.
constexpr int NumberDecimals = 6;

double numberOf(const QStringList &params, const QString &name, double def)
{
    QString text = GetParamValue(params, name).trimmed();
    // A comma becomes a point before parsing with the C locale, so "1,5" and "1.5" both read as
    // 1.5 under any system locale.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Text that is not a number, such as empty text, takes the default, as do inf and nan.
    // Anything else is clamped: "-3" gives 0 and "12000" gives 9999.
    if (!ok || !std::isfinite(value))
        return def;
    return qBound(0.0, value, NumberMaximum);
}

int choiceOf(const QStringList &params, const QString &name, int def, int count)
{
    bool ok = false;
    const int value = GetParamValue(params, name).trimmed().toInt(&ok);
    // A value that is not an integer or lies outside 0..count-1 takes the default. With the three
    // round modes, "3" or "x" gives `def`.
    return ok && value >= 0 && value < count ? value : def;
}

QDoubleSpinBox *numberField(QWidget *parent)
{
    auto *field = new QDoubleSpinBox(parent);
    field->setLocale(QLocale::c()); // the text is stored as shown: "." whatever the locale
    field->setRange(0, NumberMaximum);
    field->setDecimals(NumberDecimals);
    return field;
}

QComboBox *choiceField(const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

QDialogButtonBox *saveCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Save is wired to accept and Cancel to reject, so an accepted result means the manager
    // pressed Save.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The item order is the stored code: index 0 is "in most", 1 is "a lower" and 2 is "do not
// change". fromParams bounds each code by its list's size.
const QStringList RoundModes{QStringLiteral("in most"), QStringLiteral("a lower"),
                             QStringLiteral("do not change")};
const QStringList ScallingModes{QStringLiteral("Ratio"), QStringLiteral("Balanse")};

} // namespace

// Uses fixed notation with six decimals, so 1.5 becomes "1.500000". QString::number ignores the
// locale, so the separator is always ".".
QString CopierNumberText(double value)
{
    return QString::number(value, 'f', NumberDecimals);
}

CopierDefaultsForm CopierDefaultsForm::fromParams(const QStringList &params)
{
    CopierDefaultsForm form;
    // The fallbacks, round mode 1 and scaling 0, match the struct's defaults, so a list without
    // these keys shows the same form as a fresh one.
    form.roundMode = choiceOf(params, QStringLiteral("CopyerRoundMode"), 1, int(RoundModes.size()));
    form.scalling =
        choiceOf(params, QStringLiteral("CopyerScalling"), 0, int(ScallingModes.size()));
    form.ratio = numberOf(params, QStringLiteral("CopyerRatioValue"), 1);
    form.balance = numberOf(params, QStringLiteral("CopyerBalance"), 1);
    // Only the exact text "on" ticks the box; any other text, including "On" or "1", leaves it
    // unticked.
    form.queryValueOrder =
        GetParamValue(params, QStringLiteral("QueryValueOrder")) == QLatin1String("on");
    return form;
}

QStringList CopierDefaultsForm::edits() const
{
    // The five lines come in a fixed order, and QueryValueOrder is written as "on" or "off" so
    // that fromParams reads it back the same way.
    return {QStringLiteral("CopyerRoundMode=") + QString::number(roundMode),
            QStringLiteral("CopyerScalling=") + QString::number(scalling),
            QStringLiteral("CopyerRatioValue=") + CopierNumberText(ratio),
            QStringLiteral("CopyerBalance=") + CopierNumberText(balance),
            QStringLiteral("QueryValueOrder=") +
                (queryValueOrder ? QStringLiteral("on") : QStringLiteral("off"))};
}

RuleSettingsForm RuleSettingsForm::fromParams(const QStringList &params)
{
    RuleSettingsForm form;
    form.scalling =
        choiceOf(params, QStringLiteral("CopyerScalling"), 0, int(ScallingModes.size()));
    form.ratio = numberOf(params, QStringLiteral("CopyerRatioValue"), 1);
    form.balance = numberOf(params, QStringLiteral("CopyerBalance"), 1);
    return form;
}

// The caller's list is untouched: a copy is changed and returned.
QStringList RuleSettingsForm::applyTo(QStringList params) const
{
    SetParamValue(params, QStringLiteral("CopyerScalling"), QString::number(scalling));
    SetParamValue(params, QStringLiteral("CopyerRatioValue"), CopierNumberText(ratio));
    SetParamValue(params, QStringLiteral("CopyerBalance"), CopierNumberText(balance));
    return params;
}

// ---- TFormSetupCopyer ------------------------------------------------------------------------

TFormSetupCopyer::TFormSetupCopyer(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup Copyer default"));
    m_roundMode = choiceField(RoundModes, this);
    m_roundMode->setObjectName(QStringLiteral("ComboBoxRoundMode"));
    m_scalling = choiceField(ScallingModes, this);
    m_scalling->setObjectName(QStringLiteral("ComboBoxScalling"));
    m_ratio = numberField(this);
    m_ratio->setObjectName(QStringLiteral("EditRatioValue"));
    m_balance = numberField(this);
    m_balance->setObjectName(QStringLiteral("EditBalance"));
    m_queryValueOrder = new QCheckBox(QStringLiteral("Query size order"), this);
    m_queryValueOrder->setObjectName(QStringLiteral("CheckBoxQueryValueOrder"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Rounding mode"), m_roundMode);
    fields->addRow(QStringLiteral("Scalling lot"), m_scalling);
    fields->addRow(QStringLiteral("Ratio"), m_ratio);
    fields->addRow(QStringLiteral("Balanse"), m_balance);
    fields->addRow(m_queryValueOrder);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(saveCancel(this));
}

void TFormSetupCopyer::setForm(const CopierDefaultsForm &form)
{
    // The indices are used as given. A form from fromParams always holds indices within the lists,
    // so it always selects an item.
    m_roundMode->setCurrentIndex(form.roundMode);
    m_scalling->setCurrentIndex(form.scalling);
    // setValue keeps the value within the field's 0..9999 range and six decimals.
    m_ratio->setValue(form.ratio);
    m_balance->setValue(form.balance);
    m_queryValueOrder->setChecked(form.queryValueOrder);
}

CopierDefaultsForm TFormSetupCopyer::form() const
{
    CopierDefaultsForm form;
    // currentIndex is taken as the stored code, which relies on the combo items being in
    // RoundModes and ScallingModes order.
    form.roundMode = m_roundMode->currentIndex();
    form.scalling = m_scalling->currentIndex();
    form.ratio = m_ratio->value();
    form.balance = m_balance->value();
    form.queryValueOrder = m_queryValueOrder->isChecked();
    return form;
}

// ---- TFormSetupCopyUser ----------------------------------------------------------------------

TFormSetupCopyUser::TFormSetupCopyUser(QWidget *parent) : QDialog(parent)
{
    // Offers only the three rule keys; the round mode and QueryValueOrder appear only in the
    // defaults dialog.
    setWindowTitle(QStringLiteral("Setup copy "));
    m_scalling = choiceField(ScallingModes, this);
    m_scalling->setObjectName(QStringLiteral("ComboBoxScalling"));
    m_ratio = numberField(this);
    m_ratio->setObjectName(QStringLiteral("EditRatioValue"));
    m_balance = numberField(this);
    m_balance->setObjectName(QStringLiteral("EditBalance"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Scalling lot"), m_scalling);
    fields->addRow(QStringLiteral("Ratio"), m_ratio);
    fields->addRow(QStringLiteral("Balanse"), m_balance);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(saveCancel(this));
}

void TFormSetupCopyUser::setForm(const RuleSettingsForm &form)
{
    m_scalling->setCurrentIndex(form.scalling);
    m_ratio->setValue(form.ratio);
    m_balance->setValue(form.balance);
}

RuleSettingsForm TFormSetupCopyUser::form() const
{
    RuleSettingsForm form;
    form.scalling = m_scalling->currentIndex();
    form.ratio = m_ratio->value();
    form.balance = m_balance->value();
    return form;
}
