/*
 * Converts quick-button settings between their six-character stored form and TDefButton values,
 * and runs the setup dialog that edits them. QuickButtonSetupModel keeps the grid's texts as plain
 * strings. The dialog copies each cell edit into the model and, after Add or del, redraws the
 * whole grid from it. Save asks the model for the buttons and stores them in m_saved only when no
 * row is refused. LoadListFastOrders reads the stored forms through QuickButtons::StoredForms, and
 * FastButtonForms produces them again.
 */
#include "views/trades/quickbuttons.h"

#include "session/quickbuttons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives -1 for any text that toInt rejects, so "AAA" becomes -1 and "005" becomes 5.
int parsedValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}

QString storedValue(int value)
{
    // A value of 0 or less is written as "AAA", which parsedValue reads back as -1, so a stored 0
    // comes back as unset. Positive values are padded to three digits: 7 becomes "007".
    return value <= 0 ? QStringLiteral("AAA") : QString::number(value).rightJustified(3, u'0');
}

// Unlike parsedValue, this trims the text first and reports failure as no value. Empty or
// non-numeric text gives none, while negative text such as "-3" passes.
std::optional<int> cellInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<TDefButton> TDefButton::Create(const QString &stored)
{
    // Any other length, including an empty string, makes no button.
    if (stored.size() != 6)
        return std::nullopt;
    TDefButton button;
    button.val_add = parsedValue(stored.left(3));
    button.val_sub = parsedValue(stored.mid(3, 3));
    // At least one half must be readable. "AAA005" gives add -1 and sub 5, while "AAAAAA" gives
    // none.
    if (button.val_add < 0 && button.val_sub < 0)
        return std::nullopt;
    return button;
}

QString TDefButton::GetRezString() const
{
    // Add -1 and sub 3 give "AAA003".
    return storedValue(val_add) + storedValue(val_sub);
}

QString TDefButton::Caption() const
{
    QString caption;
    // The caption is empty when neither value is above 0. Sub 10 with add 0 gives just "(-10)".
    if (val_sub > 0)
        caption = QStringLiteral("(-%1)").arg(val_sub);
    if (val_add > 0)
        caption += QString::number(val_add);
    return caption;
}

std::vector<TDefButton> LoadListFastOrders(const QStringList &permission)
{
    std::vector<TDefButton> buttons;
    // Forms that Create rejects are dropped silently, and the rest keep their stored order.
    for (const QString &form : QuickButtons::StoredForms(permission))
        if (const auto button = TDefButton::Create(form))
            buttons.push_back(*button);
    return buttons;
}

QStringList FastButtonForms(const std::vector<TDefButton> &buttons)
{
    QStringList forms;
    for (const TDefButton &button : buttons)
        forms.append(button.GetRezString());
    return forms;
}

QuickButtonSetupModel::QuickButtonSetupModel(const std::vector<TDefButton> &buttons)
{
    // Unset values appear as the text "-1", which buttons() accepts again as an integer.
    for (const TDefButton &button : buttons)
        m_rows.append(Row{QString::number(button.val_add), QString::number(button.val_sub)});
    // The placeholder row has two empty cells, so buttons() skips it and addRow reuses it.
    if (m_rows.isEmpty())
        m_rows.append(Row{});
}

void QuickButtonSetupModel::setCell(int row, bool sub, const QString &text)
{
    // Rows out of range are ignored, so a stray grid signal cannot write past the list.
    if (row < 0 || row >= m_rows.size())
        return;
    (sub ? m_rows[row].sub : m_rows[row].add) = text;
}

int QuickButtonSetupModel::addRow()
{
    // Reuses the first row whose two cells are blank after trimming, before growing the list.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).add.trimmed().isEmpty() && m_rows.at(i).sub.trimmed().isEmpty()) {
            m_rows[i] = {QStringLiteral("0"), QStringLiteral("0")};
            return i;
        }
    }
    m_rows.append(Row{QStringLiteral("0"), QStringLiteral("0")});
    return int(m_rows.size()) - 1;
}

void QuickButtonSetupModel::removeRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Keeps the invariant of at least one row by blanking the last row instead of removing it.
    if (m_rows.size() == 1)
        m_rows[0] = Row{};
    else
        m_rows.removeAt(row);
}

std::optional<std::vector<TDefButton>> QuickButtonSetupModel::buttons(QString *refusal) const
{
    std::vector<TDefButton> result;
    // A row with either cell blank or non-numeric is skipped without a refusal, so a half-filled
    // row disappears on save.
    for (const Row &row : m_rows) {
        const auto add = cellInteger(row.add);
        const auto sub = cellInteger(row.sub);
        if (!add || !sub)
            continue;
        // The first oversized row stops the save and reports the larger of its two values. For
        // example, add 1200 with sub 5 reports 1200.
        if (*add > TDefButton::MaxValue || *sub > TDefButton::MaxValue) {
            if (refusal)
                *refusal = QStringLiteral("A tick value has at most three digits (%1 is too large)")
                               .arg(std::max(*add, *sub));
            return std::nullopt;
        }
        TDefButton button;
        button.val_add = *add;
        button.val_sub = *sub;
        result.push_back(button);
    }
    // The count covers only the rows that became buttons, so skipped rows do not count toward the
    // limit.
    if (qsizetype(result.size()) > QuickButtons::MaxCount) {
        if (refusal)
            *refusal = QStringLiteral("At most %1 quick buttons").arg(QuickButtons::MaxCount);
        return std::nullopt;
    }
    return result;
}

// m_saved starts as the given buttons, so buttons() returns them unchanged when the dialog is
// cancelled.
TFortSetupClearingOrders::TFortSetupClearingOrders(const std::vector<TDefButton> &buttons,
                                                   QWidget *parent)
    : QDialog(parent), m_model(buttons), m_saved(buttons), m_grid(new QTableWidget(this)),
      m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Setup "));
    m_grid->setObjectName(QStringLiteral("GridButtons"));
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Add tick"), QStringLiteral("Sub tick ")});
    m_grid->verticalHeader()->hide();
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));

    auto *add = new QPushButton(QStringLiteral("Add"), this);
    auto *del = new QPushButton(QStringLiteral("del"), this);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add->setObjectName(QStringLiteral("ButtonAdd"));
    del->setObjectName(QStringLiteral("ButtonDel"));
    save->setObjectName(QStringLiteral("ButtonSave"));
    connect(add, &QPushButton::clicked, this, &TFortSetupClearingOrders::addClicked);
    connect(del, &QPushButton::clicked, this, &TFortSetupClearingOrders::deleteClicked);
    // The dialog closes only when the model accepted the rows; otherwise it stays open showing the
    // refusal.
    connect(save, &QPushButton::clicked, this, [this] {
        if (saveClicked())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // cellChanged also fires while fillGrid places items, and m_filling keeps those from being
    // written back. Column 0 is the read-only row number; column 2 is the sub cell.
    connect(m_grid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_filling && column > 0)
            m_model.setCell(row, column == 2, m_grid->item(row, column)->text());
    });

    auto *buttonsRow = new QHBoxLayout;
    buttonsRow->addWidget(add);
    buttonsRow->addWidget(del);
    buttonsRow->addStretch();
    buttonsRow->addWidget(save);
    buttonsRow->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(m_message);
    layout->addLayout(buttonsRow);
    fillGrid();
}

bool TFortSetupClearingOrders::Execute()
{
    return exec() == QDialog::Accepted;
}

QString TFortSetupClearingOrders::message() const
{
    return m_message->text();
}

void TFortSetupClearingOrders::addClicked()
{
    // The new or reused row becomes current on its add cell.
    const int row = m_model.addRow();
    fillGrid();
    m_grid->setCurrentCell(row, 1);
}

void TFortSetupClearingOrders::deleteClicked()
{
    // With no current row, currentRow is -1, which removeRow ignores.
    m_model.removeRow(m_grid->currentRow());
    fillGrid();
}

bool TFortSetupClearingOrders::saveClicked()
{
    QString refusal;
    const auto buttons = m_model.buttons(&refusal);
    // Set on success too, so an empty refusal clears an earlier message.
    m_message->setText(refusal);
    if (!buttons)
        return false;
    m_saved = *buttons;
    return true;
}

void TFortSetupClearingOrders::fillGrid()
{
    // Every row is rebuilt from the model, so the grid always mirrors m_rows after Add and del.
    m_filling = true;
    const QList<QuickButtonSetupModel::Row> &rows = m_model.rows();
    m_grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(i, 0, number);
        m_grid->setItem(i, 1, new QTableWidgetItem(rows.at(i).add));
        m_grid->setItem(i, 2, new QTableWidgetItem(rows.at(i).sub));
    }
    m_filling = false;
}
