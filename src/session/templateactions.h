#pragma once

#include "session/actionresult.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BridgeCommands;
class ConsoleSession;
class ManagerRights;
class TGroupBridge;
class TShablonBridge;

// The "Template" tab's actions: deleting and storing templates and the book moves a stored
// template forces. Each asks the edit right "Shablon" where it runs; a refused action writes and
// sends nothing.
namespace TemplateActions {

// Key_modif of a template in the templates view.
inline constexpr int Unchanged = 0;
inline constexpr int Changed = 2;
inline constexpr int MarkedForDeletion = 3;

// The names of the dealing groups whose template is `pkShablon`, in list order.
QStringList GroupsUsing(const std::vector<std::unique_ptr<TGroupBridge>> &groups, int pkShablon);

// Why the template may not be deleted: no right, or dealing groups still use it (named, so the
// manager knows which groups to give another template first); empty when it may.
QString DeleteRefusal(const ManagerRights &rights, const ConsoleSession &session,
                      const TShablonBridge &shablon);

enum class Answer
{
    Yes,   // store the template and move the accounts
    No,    // store the template, move nobody
    Cancel // leave this template unsaved
};
// Asked before a stored template that forces a book moves any account.
using Ask = std::function<Answer(const QString &question)>;

struct SaveOutcome
{
    ActionResult result = ActionResult::Saved; // Refused: nothing was done
    int deleted = 0;
    int stored = 0;
    int moved = 0;
    QStringList messages; // what to tell the manager: failures, refusals, moves not made
    int problems = 0;     // what was asked for and did not fully happen (not the moves declined)
    bool anyChange() const { return deleted > 0 || stored > 0 || moved > 0; }
    void problem(const QString &message)
    {
        messages.append(message);
        ++problems;
    }
};

// "Save" of the templates view, in this order:
// 1. the session's templates marked for deletion, last to first, are deleted (code 4 with the
//    key negated) and leave the session's list; one that dealing groups use is kept, unmarked,
//    with a message naming the groups;
// 2. the templates of `shown` (the view's display order) that are changed are stored (code 4).
//    A template of `unsaved` (made by "Add", owned by the view) joins the session's list once
//    it is stored; one never stored stays with the view, so the session's list only ever holds
//    stored templates;
// 3. for a stored template that forces a book ("SetRegim" on), the accounts of its dealing
//    groups on every source that are not on the target book are planned first and `ask`ed
//    about with their count; on Yes each is moved (statement, code 1 and the update notice).
//    A template whose write failed never drives the moves.
// The question names the start mode: "Close OP for this account on Clearing NOW" closes the
// accounts' positions on the clearing side at once.
SaveOutcome SaveTemplates(const ManagerRights &rights, ConsoleSession &session,
                          BridgeCommands &commands, const std::vector<TShablonBridge *> &shown,
                          std::vector<std::unique_ptr<TShablonBridge>> &unsaved, const Ask &ask);

// The question asked before a template's accounts move ("Save template …: Move 3 accounts to
// the B book: …? Start mode …").
QString MoveQuestion(const TShablonBridge &shablon, const QString &planQuestion, int startMode);

} // namespace TemplateActions
