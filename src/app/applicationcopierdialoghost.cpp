/*
 * Shows the Copier tab's settings dialogs and questions over the parent widget. Each settings
 * dialog is filled from the current parameters, and an empty optional means the user cancelled, so
 * the caller keeps what it had.
 */
#include "app/applicationcopierdialoghost.h"

#include "views/copier/copiersetup.h"
#include "views/copier/symbolmapping.h"
#include "model/rules.h"
#include "model/source.h"

#include <QMessageBox>

std::optional<QStringList> ApplicationCopierDialogHost::ruleSettings(const TRULES &rule)
{
    // Copied before the dialog runs: the rule may be freed while it is open.
    const QStringList params = rule.ParametrCopy;
    TFormSetupCopyUser dialog(m_parent);
    dialog.setForm(RuleSettingsForm::fromParams(params));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The accepted form is merged into the copied parameter list, so entries the form does not
    // edit come back unchanged.
    return dialog.form().applyTo(params);
}

std::optional<QStringList> ApplicationCopierDialogHost::copierDefaults(const TSource &master)
{
    TFormSetupCopyer dialog(m_parent);
    dialog.setForm(CopierDefaultsForm::fromParams(master.ListParamSource));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the form's edits are returned, not the source's whole parameter list.
    return dialog.form().edits();
}

std::optional<MappingChoice> ApplicationCopierDialogHost::symbolMapping(const TSource &master,
                                                                const TSource &slave)
{
    TFormSetupMapping dialog(m_parent);
    // The mapping dialog returns its own optional, empty when cancelled, and it is passed on as
    // is.
    return dialog.Execure(master, slave);
}

CopierDialogHost::Answer ApplicationCopierDialogHost::ask(const QString &question)
{
    // Cancel is the default button; any result other than Yes or No, such as closing the box,
    // gives Cancel.
    switch (QMessageBox::question(m_parent, QStringLiteral("Copier"), question,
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

void ApplicationCopierDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Copier"), message);
}
