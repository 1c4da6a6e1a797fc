#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QSpinBox;

// The delay and scaling of an account's copied trades as the dialog edits them. The spin boxes
// have ranges; a stored value outside them is shown clipped but kept as it is unless the
// manager edits that field, so opening and saving never changes a value nobody touched.
class CopySettingsEdit final
{
public:
    static constexpr int DelayMinimum = 0;
    static constexpr int DelayMaximum = 999999; // the bridge's units
    static constexpr double ScalingMinimum = 0.01;
    static constexpr double ScalingMaximum = 10;
    static constexpr double ScalingStep = 0.01;

    CopySettingsEdit(int storedDelay, double storedScaling);

    // What the fields show: the stored values within the ranges.
    int shownDelay() const;
    double shownScaling() const;
    // A field edited by the manager (the value clipped to its range, as the field does).
    void editDelay(int delay);
    void editScaling(double scaling);

    // The values to store: an edited field's value, else the stored one.
    int delay() const { return m_delayEdited ? m_delay : m_storedDelay; }
    double scaling() const { return m_scalingEdited ? m_scaling : m_storedScaling; }
    // Whether saving would store anything: a value differs from the stored one (scaling as it is
    // stored, with two decimals).
    bool delayChanged() const;
    bool scalingChanged() const;
    bool changed() const { return delayChanged() || scalingChanged(); }

private:
    int m_storedDelay;
    double m_storedScaling;
    int m_delay = 0;
    double m_scaling = 1;
    bool m_delayEdited = false;
    bool m_scalingEdited = false;
};

// "Edit delay user": "Delay copy in B regim" (whole number, "mc") and "scaling" (0.01 to 10).
// "Save" closes with OK only when a value changed; saving unchanged values closes as cancelled,
// so nothing is written or sent.
class TFormEditDelayUser final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormEditDelayUser)

public:
    TFormEditDelayUser(int storedDelay, double storedScaling, QWidget *parent = nullptr);

    const CopySettingsEdit &edit() const { return m_edit; }
    QSpinBox *delayField() const { return m_delayField; }
    QDoubleSpinBox *scalingField() const { return m_scalingField; }
    void saveClicked();

private:
    CopySettingsEdit m_edit;
    QSpinBox *m_delayField = nullptr;
    QDoubleSpinBox *m_scalingField = nullptr;
};
