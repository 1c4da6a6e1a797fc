#pragma once

#include "views/groups/mt4groupsdialoghost.h"

#include <QPointer>

#include <memory>

class QWidget;
class TFormSetupGroup;

// The "MT4" tab's dialogs as the application shows them: modal over `parent`. The group setup
// is made once and kept, so its copy buffer lasts for the whole run.
class ApplicationMt4GroupsDialogHost final : public Mt4GroupsDialogHost
{
public:
    explicit ApplicationMt4GroupsDialogHost(QWidget *parent = nullptr);
    ~ApplicationMt4GroupsDialogHost() override;
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void groupSetup(ConsoleSession &session, TSource &server, TGroupServer &group, bool readOnly,
                    const SaveSetup &save) override;
    std::optional<QStringList>
    aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &sources,
                     const TGroupServer &group) override;
    bool confirm(const QString &question) override;
    void tell(const QString &message) override;

private:
    QWidget *m_parent;
    ConsoleSession *m_setupSession = nullptr;
    // Owned by the parent widget when there is one; the host deletes what is left.
    QPointer<TFormSetupGroup> m_setup;
};
