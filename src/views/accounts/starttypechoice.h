#pragma once

#include <QDialog>
#include <QString>

class QComboBox;

// The start type a block switch of an account of the bridge's own FIX front end goes with:
// 0 closes the account's open positions on the clearing side now, 1 starts with the next new
// position. The A/B change (code 1) carries it.
struct StartTypeEntry
{
    int startType = 0;
    QString text;
};
const QList<StartTypeEntry> &StartTypeEntries();

// "Start type": the two start types in a list and OK / Cancel.
class TFormStartType final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormStartType)

public:
    // `caption`: what is switched ("Block 1001"), shown above the list.
    explicit TFormStartType(const QString &caption, QWidget *parent = nullptr);

    int startType() const;
    QComboBox *choice() const { return m_choice; }

    // Asks; false when cancelled, else the chosen type in `startType`.
    static bool Choose(const QString &caption, int &startType, QWidget *parent = nullptr);

private:
    QComboBox *m_choice = nullptr;
};
