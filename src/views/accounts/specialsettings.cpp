/*
 * Defines the five special settings as a table of fields and builds the dialog from that table.
 * Each row gives a group, label, unit, range and a pointer to the SpecialSettingsValues member it
 * edits, so value and setValue work by index through that pointer. The dialog walks the table in
 * order and makes one spin box per row, which writes back to the model on every change. Save hands
 * the whole values struct to AccountActions::SaveSpecialSettings and closes only when the result
 * counts as saved.
 */
#include "views/accounts/specialsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

const std::array<SpecialSettingsModel::Field, 5> &SpecialSettingsModel::fields()
{
    using V = SpecialSettingsValues;
    // Rows of one group must stay next to each other, because the dialog opens a new box whenever
    // a row's group differs from the previous one. A row's index is its field number in value,
    // setValue and m_fields.
    static const std::array<Field, 5> table{{
        {"Scalper", "Orders  time", "sec", 1, 999, &V::timeOrderScalper},
        {"Scalper", "Ratio", "%", 0, 100, &V::ratioOrderScalper},
        {"Scalper", "For last", "days", 1, 999, &V::forLastDayScalper},
        {"Scalper", "Orders > ", "", 0, 100000, &V::countOrdersScalper},
        {"Profit", "Ratio Equity/Deposite", "%", 0, 100, &V::ratioEqDep},
    }};
    return table;
}

int SpecialSettingsModel::value(int field) const
{
    // field must be from 0 to 4, the table's indexes.
    return m_values.*(fields()[std::size_t(field)].value);
}

void SpecialSettingsModel::setValue(int field, int value)
{
    const Field &f = fields()[std::size_t(field)];
    // Clipped to the row's range: a direct call with 150 for the equity ratio stores 100.
    m_values.*(f.value) = std::clamp(value, f.minimum, f.maximum);
}

ActionResult SpecialSettingsModel::save(const ManagerRights &rights, DbSession *db,
                                        SourceList &sources) const
{
    return AccountActions::SaveSpecialSettings(rights, db, sources, m_values);
}

TFormSpecialSettings::TFormSpecialSettings(const ManagerRights &rights, DbSession *db,
                                           SourceList &sources, QWidget *parent)
    : QDialog(parent), m_rights(rights), m_db(db), m_sources(sources)
{
    setObjectName(QStringLiteral("TFormSpecialSettings"));
    setWindowTitle(QStringLiteral("Special Settings"));
    auto *layout = new QVBoxLayout(this);
    QGroupBox *box = nullptr;
    QFormLayout *form = nullptr;
    const auto &fields = SpecialSettingsModel::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SpecialSettingsModel::Field &f = fields[i];
        const QString group = QLatin1String(f.group);
        // A new box starts only when the group changes, so the four Scalper rows share one box and
        // Profit gets its own.
        if (!box || box->title() != group) {
            box = new QGroupBox(group, this);
            form = new QFormLayout(box);
            layout->addWidget(box);
        }
        auto *spin = new QSpinBox(box);
        spin->setRange(f.minimum, f.maximum);
        // The value is set before the connection below, so filling the field does not write back
        // into the model.
        spin->setValue(m_model.value(int(i)));
        // An empty unit gives no suffix; otherwise a space separates the number and the unit, as
        // in "30 sec".
        spin->setSuffix(*f.unit ? QLatin1Char(' ') + QLatin1String(f.unit) : QString());
        // i is captured by value, so each spin box writes its own field.
        connect(spin, &QSpinBox::valueChanged, this,
                [this, i](int value) { m_model.setValue(int(i), value); });
        form->addRow(QLatin1String(f.label), spin);
        m_fields[i] = spin;
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Accepted goes through saveClicked rather than straight to accept, so a failed store leaves
    // the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormSpecialSettings::saveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFormSpecialSettings::saveClicked()
{
    m_result = m_model.save(m_rights, m_db, m_sources);
    // On failure the result stays in m_result for lastResult(). The warning shows the refusal text
    // for a refused result, and a general message otherwise.
    if (isSaved(m_result)) {
        accept();
        return;
    }
    QMessageBox::warning(this, windowTitle(),
                         isRefused(m_result) ? refusalText(m_result)
                                             : QStringLiteral("The settings were not saved"));
}
