#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

// One quick button of the existing-order dialog: ticks to add and to subtract, -1 when unset.
// The dialog draws it (45 pixels wide, captioned by Caption()); it has no click action.
class TDefButton final
{
public:
    static constexpr int Width = 45;
    static constexpr int Spacing = 5;    // between buttons of the row
    static constexpr int MaxValue = 999; // the stored form has three digits per value

    int val_add = -1;
    int val_sub = -1;

    // From a stored form: exactly six characters, the add value then the sub value, three
    // characters each, -1 where they are no integer ("AAA"). None unless a value is 0 or more.
    static std::optional<TDefButton> Create(const QString &stored);
    // Six characters: each value as three digits with leading zeros, "AAA" for 0 or less
    // (add 5, sub 10: "005010"). Both values at most MaxValue.
    QString GetRezString() const;
    // "(-10)" when something is subtracted, then the add value when above 0: "(-10)5".
    QString Caption() const;

    friend bool operator==(const TDefButton &, const TDefButton &) = default;
};

// The quick buttons of the manager's rights (keys "FastButton_0" … "FastButton_10", stopping at
// the first missing key); forms that make no button are left out.
std::vector<TDefButton> LoadListFastOrders(const QStringList &permission);
// The stored forms of the buttons, in order.
QStringList FastButtonForms(const std::vector<TDefButton> &buttons);

// The rows of the quick-button setup: the texts of "Add tick" and "Sub tick ". There is always
// at least one row; an empty row is filled before a new one is added.
class QuickButtonSetupModel final
{
public:
    struct Row
    {
        QString add;
        QString sub;
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit QuickButtonSetupModel(const std::vector<TDefButton> &buttons);

    const QList<Row> &rows() const { return m_rows; }
    void setCell(int row, bool sub, const QString &text);
    // "Add": 0 and 0 in the first empty row, or in a new last row. Returns the row.
    int addRow();
    // "del": the row goes; the only row is emptied instead.
    void removeRow(int row);
    // "Save": one button per row whose two cells are integers. None, with the reason in
    // *refusal, when a value has more than three digits or there are more than 11 buttons.
    std::optional<std::vector<TDefButton>> buttons(QString *refusal) const;

private:
    QList<Row> m_rows;
};

// "Setup ": edits the row of quick buttons.
class TFortSetupClearingOrders final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFortSetupClearingOrders)

public:
    explicit TFortSetupClearingOrders(const std::vector<TDefButton> &buttons,
                                      QWidget *parent = nullptr);

    // Modal; true when saved. The buttons are then those of buttons().
    bool Execute();
    const std::vector<TDefButton> &buttons() const { return m_saved; }
    QTableWidget *grid() const { return m_grid; }
    QString message() const;
    QuickButtonSetupModel &model() { return m_model; }

    // The three buttons' actions; a refused save shows why (message()) and keeps the dialog
    // open.
    void addClicked();
    void deleteClicked();
    bool saveClicked();

private:
    void fillGrid();

    QuickButtonSetupModel m_model;
    std::vector<TDefButton> m_saved;
    QTableWidget *m_grid;
    QLabel *m_message;
    bool m_filling = false;
};
