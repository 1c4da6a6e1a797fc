/*
 * Opens the MT4 tab's dialogs over the parent widget. The group setup window is made lazily,
 * reused across calls and replaced only when a different session is passed; the aggregator choice
 * is a new stack dialog on each call, and questions default to No.
 */
#include "app/mt4groupsdialoghost.h"

#include "dialogs/aggregatorchoice.h"
#include "dialogs/groupsetup.h"

#include <QMessageBox>

AppMt4GroupsDialogHost::AppMt4GroupsDialogHost(QWidget *parent) : m_parent(parent) {}

AppMt4GroupsDialogHost::~AppMt4GroupsDialogHost()
{
    // Null when the parent has already deleted the window; deleting null does nothing.
    delete m_setup.data();
}

void AppMt4GroupsDialogHost::groupSetup(ConsoleSession &session, TSource &server,
                                        TGroupServer &group, bool readOnly, const SaveSetup &save)
{
    // The kept window was built on one session, so another session needs a new one; for the same
    // session the window is run again with its state.
    if (!m_setup || m_setupSession != &session) {
        delete m_setup.data();
        m_setup = new TFormSetupGroup(session, m_parent);
        m_setupSession = &session;
    }
    m_setup->Execute(server, group, readOnly, save);
}

std::optional<QStringList>
AppMt4GroupsDialogHost::aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &sources,
                                         const TGroupServer &group)
{
    // A rejected choice gives an empty optional, so the group's aggregators stay as they were.
    TFormSelectClearingAgregator dialog(sources, &group, m_parent);
    if (!dialog.Execute())
        return std::nullopt;
    return dialog.edits();
}

bool AppMt4GroupsDialogHost::confirm(const QString &question)
{
    // No is the default button, so Enter or closing the box declines.
    return QMessageBox::question(m_parent, QStringLiteral("MT4"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void AppMt4GroupsDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("MT4"), message);
}
