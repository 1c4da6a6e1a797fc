/*
 * Saves the template list a manager edited: templates marked for deletion are deleted first, then
 * each shown, changed template is stored, and where its groups' accounts would need a book move
 * the manager is asked whether to move them. New templates stay in the caller's unsaved vector
 * until their first successful store, when ownership passes to the session. Each failure becomes a
 * problem line in SaveOutcome and the walk goes on with the next template.
 */
#include "session/templateactions.h"

#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "session/actionrights.h"
#include "session/bookmoves.h"
#include "session/consolesession.h"
#include "session/groupactions.h"

#include <algorithm>

namespace TemplateActions {

namespace {

// The template's name in double quotes, for messages.
QString quoted(const TShablonBridge &shablon)
{
    return QStringLiteral("\"%1\"").arg(shablon.name_shablon);
}

// Keys of the dealing groups bound to pkShablon, for PlanBookMoves; GroupsUsing gives their names
// instead.
std::vector<int> groupKeysUsing(const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                                int pkShablon)
{
    std::vector<int> keys;
    for (const auto &group : groups) {
        if (group->PK_Shablon == pkShablon)
            keys.push_back(group->PK_GROUP);
    }
    return keys;
}

// Compares addresses only, across the caller's unsaved templates and the session's list, so a
// pointer to a template removed meanwhile is never dereferenced.
bool isKnown(const ConsoleSession &session,
             const std::vector<std::unique_ptr<TShablonBridge>> &unsaved,
             const TShablonBridge *shablon)
{
    const auto held = [shablon](const auto &owned) { return owned.get() == shablon; };
    return std::any_of(unsaved.cbegin(), unsaved.cend(), held) ||
           std::any_of(session.ListShablonBridge().cbegin(), session.ListShablonBridge().cend(),
                       held);
}

bool isChanged(const TShablonBridge &shablon)
{
    // A template that is unchanged or marked for deletion is not stored; deletion is left to
    // deleteMarked.
    return shablon.Key_modif != Unchanged && shablon.Key_modif != MarkedForDeletion;
}

void deleteMarked(const ManagerRights &rights, ConsoleSession &session, BridgeCommands &commands,
                  SaveOutcome &outcome)
{
    // Pointers are collected first because removeShablon changes the session's list during the
    // loop below; walking from the back handles them last to first.
    std::vector<TShablonBridge *> marked;
    const auto &templates = session.ListShablonBridge();
    for (auto it = templates.rbegin(); it != templates.rend(); ++it) {
        if ((*it)->Key_modif == MarkedForDeletion)
            marked.push_back(it->get());
    }
    for (TShablonBridge *shablon : marked) {
        const QStringList users = GroupsUsing(session.ListGroupBridge(), shablon->PK_SHABLON);
        // A template still used by a group loses its deletion mark, and a problem line names the
        // groups holding it.
        if (!users.isEmpty()) {
            shablon->Key_modif = Unchanged;
            outcome.problem(DeleteRefusal(rights, session, *shablon));
            continue;
        }
        const ActionResult result =
            GroupActions::DeleteShablon(rights, *session.database(), commands, *shablon);
        // A failed delete keeps the mark and the template, so a later save tries again.
        if (!isSaved(result)) {
            outcome.problem(
                QStringLiteral("Template %1 could not be deleted.").arg(quoted(*shablon)));
            continue;
        }
        // SavedNotAnnounced still counts as deleted; only a note is added.
        if (result == ActionResult::SavedNotAnnounced)
            outcome.problem(
                QStringLiteral("Template %1 was deleted, but the bridge was not told (link down).")
                    .arg(quoted(*shablon)));
        ++outcome.deleted;
        // Removed from the session only after the database delete succeeded.
        session.removeShablon(shablon);
    }
}

// The template joins the session's list when the view held it; answers the template as the
// session holds it.
void adoptIfUnsaved(ConsoleSession &session, TShablonBridge *shablon,
                    std::vector<std::unique_ptr<TShablonBridge>> &unsaved)
{
    const auto it = std::find_if(unsaved.begin(), unsaved.end(),
                                 [shablon](const auto &held) { return held.get() == shablon; });
    // A template already in the session's list stays where it is.
    if (it == unsaved.end())
        return;
    std::unique_ptr<TShablonBridge> owned = std::move(*it);
    unsaved.erase(it);
    session.adoptShablon(std::move(owned));
}

void storeAndMove(const ManagerRights &rights, ConsoleSession &session, BridgeCommands &commands,
                  TShablonBridge &shablon, std::vector<std::unique_ptr<TShablonBridge>> &unsaved,
                  const Ask &ask, SaveOutcome &outcome)
{
    const auto &sources = session.sources().Sources();
    BookMovePlan plan;
    // A new template (NotStored key) has no groups yet, so no book moves are planned for it.
    if (shablon.PK_SHABLON != TShablonBridge::NotStored)
        plan = PlanBookMoves(sources, groupKeysUsing(session.ListGroupBridge(), shablon.PK_SHABLON),
                             shablon, rights);
    Answer answer = Answer::No;
    if (!plan.empty()) {
        // Without an ask callback a needed question answers Cancel, so the template is not saved.
        answer = ask ? ask(MoveQuestion(shablon, plan.question(), plan.startMode)) : Answer::Cancel;
        if (answer == Answer::Cancel) {
            outcome.problem(QStringLiteral("Template %1 was not saved.").arg(quoted(shablon)));
            return;
        }
    }

    const ActionResult result =
        GroupActions::SaveShablon(rights, *session.database(), commands, shablon);
    if (!isSaved(result)) {
        // The template keeps its key (-1 for a new one) and its mark: the next "Save" tries again.
        shablon.Key_modif = Changed;
        outcome.problem(QStringLiteral("Template %1 could not be saved.").arg(quoted(shablon)));
        return;
    }
    ++outcome.stored;
    if (result == ActionResult::SavedNotAnnounced)
        outcome.problem(
            QStringLiteral("Template %1 was saved, but the bridge was not told (link down).")
                .arg(quoted(shablon)));
    // Adoption follows a successful store, so a failed store leaves a new template with the
    // caller.
    adoptIfUnsaved(session, &shablon, unsaved);

    if (plan.empty())
        return;
    // No: the template is saved but its accounts are not moved; the message counts them, e.g. "3
    // accounts" or "1 account".
    if (answer == Answer::No) {
        outcome.messages.append(QStringLiteral("Template %1 was saved; %2 kept their book.")
                                    .arg(quoted(shablon))
                                    .arg(plan.count() == 1
                                             ? QStringLiteral("1 account")
                                             : QStringLiteral("%1 accounts").arg(plan.count())));
        return;
    }
    const BookMoveOutcome moves =
        ExecuteBookMoves(rights, EditRight::Shablon, *session.database(), &commands, sources, plan);
    outcome.moved += moves.moved;
    if (const QString report = moves.report(); !report.isEmpty())
        outcome.problem(report);
}

} // namespace

QStringList GroupsUsing(const std::vector<std::unique_ptr<TGroupBridge>> &groups, int pkShablon)
{
    QStringList names;
    // A template never stored has no groups to name.
    if (pkShablon == TShablonBridge::NotStored)
        return names;
    for (const auto &group : groups) {
        if (group->PK_Shablon == pkShablon)
            names.append(group->name_group);
    }
    return names;
}

QString DeleteRefusal(const ManagerRights &rights, const ConsoleSession &session,
                      const TShablonBridge &shablon)
{
    // The missing right is reported before the usage check, so a manager without it sees only the
    // refusal.
    if (auto refused = ActionRights::Refusal(rights, EditRight::Shablon))
        return refusalText(*refused);
    const QStringList users = GroupsUsing(session.ListGroupBridge(), shablon.PK_SHABLON);
    // An empty text means the deletion is not refused.
    if (users.isEmpty())
        return QString();
    // Singular or plural follows the count: one group gives "group G: give it", two give "groups
    // A, B: give them".
    return QStringLiteral("Template %1 is used by the dealing group%2 %3: give %4 another "
                          "template first.")
        .arg(quoted(shablon), users.size() == 1 ? QString() : QStringLiteral("s"),
             users.join(QStringLiteral(", ")),
             users.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString MoveQuestion(const TShablonBridge &shablon, const QString &planQuestion, int startMode)
{
    // startMode 0 is the closing mode; any other value gets the new-position text.
    const QString mode =
        startMode == 0
            ? QStringLiteral("Start mode \"Close OP for this account on Clearing NOW\": the "
                             "open positions of these accounts are closed on clearing now.")
            : QStringLiteral("Start mode \"Start with New Position\": open positions stay as "
                             "they are.");
    return QStringLiteral("Save template %1. %2\n%3\n\nYes: save and move. No: save without "
                          "moving. Cancel: do not save this template.")
        .arg(quoted(shablon), planQuestion, mode);
}

SaveOutcome SaveTemplates(const ManagerRights &rights, ConsoleSession &session,
                          BridgeCommands &commands, const std::vector<TShablonBridge *> &shown,
                          std::vector<std::unique_ptr<TShablonBridge>> &unsaved, const Ask &ask)
{
    SaveOutcome outcome;
    // A refused manager gets both the refusal result and its text; nothing is deleted or saved.
    if (auto refused = ActionRights::Refusal(rights, EditRight::Shablon)) {
        outcome.result = *refused;
        outcome.problem(refusalText(*refused));
        return outcome;
    }
    if (!session.database()) {
        outcome.result = ActionResult::NotSaved;
        outcome.problem(QStringLiteral("No database session: nothing was saved."));
        return outcome;
    }
    // Deletions run first; a template whose deletion was refused is Unchanged afterwards and is
    // not stored in the loop below.
    deleteMarked(rights, session, commands, outcome);
    for (TShablonBridge *shablon : shown) {
        // A question is a modal window: a notice read meanwhile may have removed a template.
        if (shablon && isKnown(session, unsaved, shablon) && isChanged(*shablon))
            storeAndMove(rights, session, commands, *shablon, unsaved, ask, outcome);
    }
    // When anything was stored or deleted, the result keeps the value it had, problems or not;
    // only problems with nothing stored or deleted turn it NotSaved.
    if (outcome.problems > 0 && outcome.stored + outcome.deleted == 0)
        outcome.result = ActionResult::NotSaved;
    return outcome;
}

} // namespace TemplateActions
