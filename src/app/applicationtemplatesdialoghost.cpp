/*
 * Shows the Template tab's dialogs titled "Template". The symbol input window is made on first use
 * and reused, so each call refills it with the given symbols before running it; questions and
 * messages are message boxes over the parent.
 */
#include "app/applicationtemplatesdialoghost.h"

#include "views/groups/templatesymbols.h"

#include <QMessageBox>

namespace {
const QString Title = QStringLiteral("Template");
}

ApplicationTemplatesDialogHost::~ApplicationTemplatesDialogHost()
{
    // Null if the parent already took the window with it; deleting null does nothing.
    delete m_symbols.data();
}

std::optional<QStringList> ApplicationTemplatesDialogHost::templateSymbols(const QStringList &symbols)
{
    // Also runs again after the parent deleted the window, making a fresh one.
    if (!m_symbols)
        m_symbols = new TFormInputSymbol(m_parent);
    // Must precede Execute, or the reused window would show the previous call's symbols.
    m_symbols->SetSymbol(symbols);
    if (!m_symbols->Execute())
        return std::nullopt;
    return m_symbols->GetSymbol();
}

TemplatesDialogHost::Answer ApplicationTemplatesDialogHost::ask(const QString &question)
{
    // Cancel is the default; closing the box or any answer other than Yes or No gives Cancel.
    switch (QMessageBox::question(m_parent, Title, question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool ApplicationTemplatesDialogHost::confirm(const QString &question)
{
    // Yes is the default here, so Enter confirms.
    return QMessageBox::question(m_parent, Title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void ApplicationTemplatesDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, Title, message);
}
