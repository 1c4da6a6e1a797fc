/*
 * Offers the start types as a modal choice. StartTypeEntries holds the two code and text pairs,
 * and the constructor fills a combo box with them, keeping each code as the item's data. Choose
 * runs the dialog and reads the code back through startType only when OK was pressed; on Cancel it
 * leaves `startType` untouched.
 */
#include "views/accounts/starttypechoice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

const QList<StartTypeEntry> &StartTypeEntries()
{
    // Built once on the first call and shared by every dialog. The list order is the combo order,
    // so the first entry is the one preselected.
    static const QList<StartTypeEntry> entries = {
        {0, QStringLiteral("Close OP for this account on Clearing NOW")},
        {1, QStringLiteral("Start with New Position")}};
    return entries;
}

TFormStartType::TFormStartType(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormStartType"));
    setWindowTitle(QStringLiteral("Start type"));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("ComboBoxStartType"));
    for (const StartTypeEntry &entry : StartTypeEntries())
        m_choice->addItem(entry.text, entry.startType);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(caption, this));
    layout->addWidget(m_choice);
    layout->addWidget(buttons);
}

int TFormStartType::startType() const
{
    return m_choice->currentData().toInt();
}

bool TFormStartType::Choose(const QString &caption, int &startType, QWidget *parent)
{
    TFormStartType dialog(caption, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    startType = dialog.startType();
    return true;
}
