#pragma once

#include <QColor>
#include <QString>

// What the Groups tab asks of the manager. The application installs a host that opens real
// dialogs; tests install one that answers at once.
class GroupsDialogHost
{
public:
    // The answer to unsaved account moves when the tab is left or its source changes.
    enum class Unsaved
    {
        Save,
        Discard,
        Stay
    };

    virtual ~GroupsDialogHost() = default;

    // A colour choice starting at `initial`; an invalid colour when cancelled.
    virtual QColor chooseColor(const QColor &initial) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &question) = 0;
    // Save, discard or stay, for `question`.
    virtual Unsaved askUnsaved(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
