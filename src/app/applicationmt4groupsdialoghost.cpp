/*
 * Opens the MT4 tab's dialogs. The group setup window is made lazily, kept between calls and made
 * again only for a different session, so its state lasts across setups; the aggregator choice is a
 * new stack dialog on each call.
 */
#include "app/applicationmt4groupsdialoghost.h"

#include "views/groups/aggregatorchoice.h"
#include "views/groups/groupsetup.h"

#include <QMessageBox>

ApplicationMt4GroupsDialogHost::ApplicationMt4GroupsDialogHost(QWidget *parent) : m_parent(parent) {}

ApplicationMt4GroupsDialogHost::~ApplicationMt4GroupsDialogHost()
{
    // The QPointer is null if the parent widget already deleted the window, and deleting null does
    // nothing.
    delete m_setup.data();
}

void ApplicationMt4GroupsDialogHost::groupSetup(ConsoleSession &session, TSource &server,
                                        TGroupServer &group, bool readOnly, const SaveSetup &save)
{
    // A window built for another session cannot be reused, so it is replaced; otherwise the kept
    // window, with its copy buffer, is run again.
    if (!m_setup || m_setupSession != &session) {
        delete m_setup.data();
        m_setup = new TFormSetupGroup(session, m_parent);
        m_setupSession = &session;
    }
    m_setup->Execute(server, group, readOnly, save);
}

std::optional<QStringList>
ApplicationMt4GroupsDialogHost::aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &sources,
                                         const TGroupServer &group)
{
    // A rejected choice gives an empty optional, so the caller leaves the group's aggregators as
    // they were.
    TFormSelectClearingAgregator dialog(sources, &group, m_parent);
    if (!dialog.Execute())
        return std::nullopt;
    return dialog.edits();
}

bool ApplicationMt4GroupsDialogHost::confirm(const QString &question)
{
    // No is the default, so Enter or closing the box declines.
    return QMessageBox::question(m_parent, QStringLiteral("MT4"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void ApplicationMt4GroupsDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("MT4"), message);
}
