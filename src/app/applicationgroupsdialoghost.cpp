/*
 * Answers the Groups tab's questions with message boxes and a colour dialog, all opened modally
 * over the parent widget.
 */
#include "app/applicationgroupsdialoghost.h"

#include <QColorDialog>
#include <QMessageBox>

ApplicationGroupsDialogHost::ApplicationGroupsDialogHost(QWidget *parent) : m_parent(parent) {}

QColor ApplicationGroupsDialogHost::chooseColor(const QColor &initial)
{
    // QColorDialog::getColor returns an invalid colour when the user cancels, so callers must
    // check isValid before using it.
    return QColorDialog::getColor(initial, m_parent);
}

bool ApplicationGroupsDialogHost::confirm(const QString &question)
{
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

GroupsDialogHost::Unsaved ApplicationGroupsDialogHost::askUnsaved(const QString &question)
{
    // Save is the default button, so pressing Enter keeps the changes.
    const auto answer = QMessageBox::question(
        m_parent, QStringLiteral("Unsaved changes"), question,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return Unsaved::Save;
    if (answer == QMessageBox::Discard)
        return Unsaved::Discard;
    // Cancel, closing the box or any other answer keeps the user where they are.
    return Unsaved::Stay;
}

void ApplicationGroupsDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Groups"), message);
}
