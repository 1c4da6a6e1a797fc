/*
 * Edits an account's copy delay and scaling without changing stored values that nobody touched,
 * and provides the dialog for it. CopySettingsEdit keeps the stored pair as given and holds the
 * edited values separately, with a flag per field. The dialog fills its spin boxes from the
 * clipped values and passes each later change to the model. Save asks the model whether anything
 * would differ, and closes accepted only in that case.
 */
#include "views/accounts/copysettings.h"

#include "foundation/texts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

CopySettingsEdit::CopySettingsEdit(int storedDelay, double storedScaling)
    : m_storedDelay(storedDelay), m_storedScaling(storedScaling)
{
    // The working values start clipped, but delay() and scaling() ignore them until an edit sets
    // the flag: a stored delay of 1500000 shows as 999999 yet still saves as 1500000.
    m_delay = shownDelay();
    m_scaling = shownScaling();
}

int CopySettingsEdit::shownDelay() const
{
    return std::clamp(m_storedDelay, DelayMinimum, DelayMaximum);
}

double CopySettingsEdit::shownScaling() const
{
    // A NaN or infinite stored scaling is shown as 1, because clamp gives no meaningful result for
    // it.
    if (!std::isfinite(m_storedScaling))
        return 1;
    return std::clamp(m_storedScaling, ScalingMinimum, ScalingMaximum);
}

void CopySettingsEdit::editDelay(int delay)
{
    // Clipped again even though the spin box already limits it, because editDelay is public; a
    // direct call with 2000000 keeps 999999.
    m_delay = std::clamp(delay, DelayMinimum, DelayMaximum);
    m_delayEdited = true;
}

void CopySettingsEdit::editScaling(double scaling)
{
    m_scaling = std::isfinite(scaling) ? std::clamp(scaling, ScalingMinimum, ScalingMaximum) : 1;
    m_scalingEdited = true;
}

bool CopySettingsEdit::delayChanged() const
{
    // Compared with the unclipped stored value, so an edited 999999 against a stored 1500000
    // counts as changed.
    return delay() != m_storedDelay;
}

bool CopySettingsEdit::scalingChanged() const
{
    // Compared as FloatText2 texts rather than raw doubles, so two scalings that give the same
    // text count as unchanged.
    return FloatText2(scaling()) != FloatText2(m_storedScaling);
}

TFormEditDelayUser::TFormEditDelayUser(int storedDelay, double storedScaling, QWidget *parent)
    : QDialog(parent), m_edit(storedDelay, storedScaling)
{
    setObjectName(QStringLiteral("FormEditDelayUser"));
    setWindowTitle(QStringLiteral("Edit delay user"));

    m_delayField = new QSpinBox(this);
    m_delayField->setObjectName(QStringLiteral("JvSpinEditDelay"));
    m_delayField->setRange(CopySettingsEdit::DelayMinimum, CopySettingsEdit::DelayMaximum);
    m_delayField->setValue(m_edit.shownDelay());
    m_scalingField = new QDoubleSpinBox(this);
    m_scalingField->setObjectName(QStringLiteral("JvSpinEditScaling"));
    m_scalingField->setDecimals(2);
    m_scalingField->setRange(CopySettingsEdit::ScalingMinimum, CopySettingsEdit::ScalingMaximum);
    m_scalingField->setSingleStep(CopySettingsEdit::ScalingStep);
    m_scalingField->setValue(m_edit.shownScaling());
    // Connected after the fields got their first values: only the manager's edits count.
    connect(m_delayField, &QSpinBox::valueChanged, this,
            [this](int value) { m_edit.editDelay(value); });
    connect(m_scalingField, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { m_edit.editScaling(value); });

    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(m_delayField, 1);
    delayRow->addWidget(new QLabel(QStringLiteral("mc"), this));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Delay copy in B regim"), delayRow);
    form->addRow(QStringLiteral("scaling"), m_scalingField);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("BitBtnSave"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(save, &QPushButton::clicked, this, &TFormEditDelayUser::saveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TFormEditDelayUser::saveClicked()
{
    // Unchanged values close the same way as Cancel, so a caller that tests for Accepted writes
    // nothing.
    if (m_edit.changed())
        accept();
    else
        reject();
}
