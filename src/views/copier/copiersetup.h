#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

// Number fields of the copier setup: 0 to 9999 with six decimals, written with "." whatever the
// locale ("1.500000"), read with "." (or ",") as separator.
QString CopierNumberText(double value);

// The copier defaults of a master source (keys of its PARAM_PRICE list) as the dialog shows them.
struct CopierDefaultsForm
{
    int roundMode = 1;            // CopyerRoundMode: "in most", "a lower", "do not change"
    int scalling = 0;             // CopyerScalling: "Ratio", "Balanse"
    double ratio = 1;             // CopyerRatioValue
    double balance = 1;           // CopyerBalance
    bool queryValueOrder = false; // QueryValueOrder: only "on" ticks the box

    // Missing values, texts that are not numbers and choices out of range take the defaults.
    static CopierDefaultsForm fromParams(const QStringList &params);
    // The five keys as "name=value" lines, the only keys the dialog changes.
    QStringList edits() const;
    bool operator==(const CopierDefaultsForm &) const = default;
};

// The volume scaling of one copier rule (keys of the rule's list).
struct RuleSettingsForm
{
    int scalling = 0;   // CopyerScalling
    double ratio = 1;   // CopyerRatioValue
    double balance = 1; // CopyerBalance

    static RuleSettingsForm fromParams(const QStringList &params);
    // The rule's list with the three keys set (replaced in place or appended); the other lines
    // stay as they are.
    QStringList applyTo(QStringList params) const;
    bool operator==(const RuleSettingsForm &) const = default;
};

// "Setup Copyer default".
class TFormSetupCopyer final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSetupCopyer)

public:
    explicit TFormSetupCopyer(QWidget *parent = nullptr);
    void setForm(const CopierDefaultsForm &form);
    CopierDefaultsForm form() const;

private:
    QComboBox *m_roundMode;
    QComboBox *m_scalling;
    QDoubleSpinBox *m_ratio;
    QDoubleSpinBox *m_balance;
    QCheckBox *m_queryValueOrder;
};

// "Setup copy ": one rule's scaling.
class TFormSetupCopyUser final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSetupCopyUser)

public:
    explicit TFormSetupCopyUser(QWidget *parent = nullptr);
    void setForm(const RuleSettingsForm &form);
    RuleSettingsForm form() const;

private:
    QComboBox *m_scalling;
    QDoubleSpinBox *m_ratio;
    QDoubleSpinBox *m_balance;
};
