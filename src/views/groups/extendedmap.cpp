/*
 * Edits an ordered list of pattern strings. The line edit mirrors the selected item and writes
 * each keystroke straight back into it. Selecting a row, including through Add or setPatterns, is
 * what refills the editor. Execute loads the patterns, runs the dialog modally and, on Save, reads
 * them back from the list.
 */
#include "views/groups/extendedmap.h"

#include "model/groupsymbolmap.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormExtended::TFormExtended(QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Extended map symbol"));
    m_list->setObjectName(QStringLiteral("ListBoxExtended"));
    m_edit->setObjectName(QStringLiteral("EditExtended"));
    auto *add = new QPushButton(QStringLiteral("Add"), this);
    auto *remove = new QPushButton(QStringLiteral("Delete"), this);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &TFormExtended::addPattern);
    connect(remove, &QPushButton::clicked, this, &TFormExtended::deletePattern);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The editor's signals are blocked while it is loaded from the list, so only typing
        // reaches the item.
        const QSignalBlocker block(m_edit);
        m_edit->setText(row < 0 ? QString() : m_list->item(row)->text());
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // With no current row, the typed text is not stored anywhere.
        if (QListWidgetItem *item = m_list->currentItem())
            item->setText(text);
    });
}

void TFormExtended::setPatterns(const QStringList &patterns)
{
    m_list->clear();
    m_list->addItems(patterns);
    // The editor is cleared here because an empty list selects no row and so never refills it.
    m_edit->clear();
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

QStringList TFormExtended::patterns() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->text());
    return out;
}

std::optional<QStringList> TFormExtended::Execute(const QStringList &patterns)
{
    setPatterns(patterns);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return this->patterns();
}

void TFormExtended::addPattern()
{
    // Making the new row current loads it into the editor, ready to be overwritten.
    m_list->addItem(QLatin1String(GroupSymbolMap::NewPattern));
    m_list->setCurrentRow(m_list->count() - 1);
}

void TFormExtended::deletePattern()
{
    const int row = m_list->currentRow();
    // takeItem hands the item over, so it is deleted here; with nothing selected, nothing happens.
    if (row >= 0)
        delete m_list->takeItem(row);
}
