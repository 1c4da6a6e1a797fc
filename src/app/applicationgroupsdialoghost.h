#pragma once

#include "views/groups/groupsdialoghost.h"

class QWidget;

// The application's questions and colour chooser of the Groups tab.
class ApplicationGroupsDialogHost final : public GroupsDialogHost
{
public:
    explicit ApplicationGroupsDialogHost(QWidget *parent);

    QColor chooseColor(const QColor &initial) override;
    bool confirm(const QString &question) override;
    Unsaved askUnsaved(const QString &question) override;
    void tell(const QString &message) override;

private:
    QWidget *m_parent;
};
