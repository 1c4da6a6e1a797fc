#pragma once

#include "model/copiermapping.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TRULES;
class TSource;

// What the mapping dialog hands back on "Save": the master MT4 group (by key, since the dialog
// is modal and the model may change under it), the slave group's name and the pairs in the
// dialog's result order.
struct MappingChoice
{
    int pkMasterGroup = -1;
    QString slaveGroup;
    std::vector<SymbolPair> pairs;
};

// What the Copier tab asks of its dialogs and of the manager. The application installs one that
// opens the real dialogs; tests install one that answers at once. The dialogs only edit: the
// view stores what they hand back through the session's checked actions.
class CopierDialogHost
{
public:
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };

    virtual ~CopierDialogHost() = default;

    // "Setup copy " on a stored rule: the rule's whole settings list with the dialog's keys set,
    // none on "Cancel".
    virtual std::optional<QStringList> ruleSettings(const TRULES &rule) = 0;
    // "Setup Copyer default" of a master source: the edited keys as "name=value" lines, none on
    // "Cancel".
    virtual std::optional<QStringList> copierDefaults(const TSource &master) = 0;
    // "Setup mapping" from the master's symbols to the slave's; none on "Cancel".
    virtual std::optional<MappingChoice> symbolMapping(const TSource &master,
                                                       const TSource &slave) = 0;
    // A question with Yes, No and Cancel ("Save copyer param?").
    virtual Answer ask(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
