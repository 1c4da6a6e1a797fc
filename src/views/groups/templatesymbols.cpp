/*
 * Builds a symbol dialog with a memo that does not wrap, above Save and Cancel buttons. The stored
 * list becomes memo text on SetSymbol and on each Execute. Memo text becomes the list again only
 * through BitBtnSaveClick. Cancel rejects and leaves the list as it was.
 */
#include "views/groups/templatesymbols.h"

#include "views/groups/templateparams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormInputSymbol::TFormInputSymbol(QWidget *parent)
    : QDialog(parent), m_memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("FormInputSymbol"));
    setWindowTitle(QStringLiteral("Symbol for template"));
    m_memo->setObjectName(QStringLiteral("MemoSymbol"));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("BitBtnSave"));
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(save, &QPushButton::clicked, this, &TFormInputSymbol::BitBtnSaveClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("One symbol per line:"), this));
    layout->addWidget(m_memo);
    layout->addLayout(buttons);
    resize(260, 320);
}

void TFormInputSymbol::SetSymbol(const QStringList &symbols)
{
    m_listSymbol = symbols;
    m_memo->setPlainText(TemplateParams::SymbolsToMemo(m_listSymbol));
}

bool TFormInputSymbol::Execute()
{
    // Refilling the memo from the list here drops any text left from an opening that ended with
    // Cancel, so each run starts from the last saved or set symbols.
    m_memo->setPlainText(TemplateParams::SymbolsToMemo(m_listSymbol));
    return exec() == QDialog::Accepted;
}

void TFormInputSymbol::BitBtnSaveClick()
{
    // The list is replaced before accept, so a caller that sees Execute return true can read the
    // new symbols straight away through GetSymbol.
    m_listSymbol = TemplateParams::SymbolsFromMemo(m_memo->toPlainText());
    accept();
}
