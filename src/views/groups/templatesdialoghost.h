#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the "Template" tab asks of its dialogs and of the manager. The application installs one
// that opens the real windows; tests install one that answers at once.
class TemplatesDialogHost
{
public:
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };

    virtual ~TemplatesDialogHost() = default;

    // "Symbol for template" on the template's symbols; the symbols on "Save", none on "Cancel".
    virtual std::optional<QStringList> templateSymbols(const QStringList &symbols) = 0;
    // A question with Yes, No and Cancel (the book moves of a saved template).
    virtual Answer ask(const QString &question) = 0;
    // A question with Yes and No.
    virtual bool confirm(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
