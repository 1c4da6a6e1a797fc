/*
 * Moves the accounts of one source between bridge dealing groups and maintains those groups.
 * DealingWorkingCopy holds one Entry per listed account, with the group it was loaded with and the
 * group it is edited to. It sorts entry indexes into rows of the chosen group (selected) and the
 * rest (available). PlanSave turns changed entries into group changes plus the book moves that
 * group templates force. Save writes each account, marks the copy saved, then runs book moves only
 * for accounts whose group was stored.
 */
#include "session/dealingactions.h"

#include "database/dealingstore.h"
#include "database/groupbridgestore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/managerrights.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/groupactions.h"
#include "session/viewfilter.h"

#include <QStringList>

#include <algorithm>

namespace {

QString accountsText(int count)
{
    // Example: 1 gives "1 account", 3 gives "3 accounts", 0 gives "0 accounts".
    return count == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(count);
}

// Linear search by key; null when no group has that key, which PlanSave treats as no forced book.
const TGroupBridge *findGroup(const std::vector<std::unique_ptr<TGroupBridge>> &groups, int pk)
{
    for (const auto &group : groups) {
        if (group->PK_GROUP == pk)
            return group.get();
    }
    return nullptr;
}

const TShablonBridge *findShablon(const std::vector<std::unique_ptr<TShablonBridge>> &templates,
                                  int pk)
{
    // Keys of zero or below mean no template, so they return null without searching.
    if (pk <= 0)
        return nullptr;
    for (const auto &shablon : templates) {
        if (shablon->PK_SHABLON == pk)
            return shablon.get();
    }
    return nullptr;
}

} // namespace

// --- DealingWorkingCopy

bool DealingWorkingCopy::Listed(const TUserBridge &user, const ManagerRights &rights,
                                const ViewFilter &filter)
{
    // An account is listed only when the rights show it, the filter keeps it and it is under the
    // viewing manager's control; only then does its MT4 group's Show flag decide.
    if (!ActionRights::SeesAccount(rights, &user) || filter.hidesAccount(user))
        return false;
    if (!user.GetUserInManagerControl(ViewingManager{rights.managerName(), rights.isMainAdmin()}))
        return false;
    const GroupMT4Directory *groups = user.Parent ? user.Parent->GroupsMT4() : nullptr;
    // Without a group directory for the account's source there is nothing to hide by, so the
    // account is listed.
    if (!groups)
        return true;
    const int key = groups->GroupKey(user.group_mt4);
    // An unknown MT4 group (negative key) or a group with no Show value counts as shown; only an
    // explicit false hides the account.
    return key < 0 || groups->Show(key).value_or(true);
}

void DealingWorkingCopy::load(TSource *source, const ManagerRights &rights,
                              const ViewFilter &filter)
{
    m_source = source;
    m_entries.clear();
    if (source) {
        for (const auto &user : source->ListUser()) {
            if (!Listed(*user, rights, filter))
                continue;
            // A fresh entry takes the stored dealing group as both its loaded and edited group, so
            // it starts as no change.
            m_entries.push_back(
                {user.get(), user->PK_GROUP_BRIDGE_Dealing, user->PK_GROUP_BRIDGE_Dealing, false});
        }
    }
    // Also runs for a null source, leaving both row lists empty.
    partition();
}

void DealingWorkingCopy::setGroup(int pkGroup)
{
    // Changing the chosen group re-sorts every entry between the two row lists.
    m_group = pkGroup;
    partition();
}

void DealingWorkingCopy::partition(bool keepTicks)
{
    m_available.clear();
    m_selected.clear();
    // Rows hold indexes into m_entries, so views address entries by row while m_entries keeps load
    // order.
    for (int i = 0; i < int(m_entries.size()); ++i) {
        Entry &entry = m_entries[size_t(i)];
        if (!keepTicks)
            entry.ticked = false;
        // Example: with m_group 5, an entry edited to 5 is selected and one edited to -1 or 7 is
        // available; with m_group -1 every entry is available.
        if (m_group >= 0 && entry.edited == m_group)
            m_selected.push_back(i);
        else
            m_available.push_back(i);
    }
}

const DealingWorkingCopy::Entry *DealingWorkingCopy::availableAt(int row) const
{
    // Out-of-range rows give null, so callers must check before use.
    if (row < 0 || row >= int(m_available.size()))
        return nullptr;
    return &m_entries[size_t(m_available[size_t(row)])];
}

const DealingWorkingCopy::Entry *DealingWorkingCopy::selectedAt(int row) const
{
    if (row < 0 || row >= int(m_selected.size()))
        return nullptr;
    return &m_entries[size_t(m_selected[size_t(row)])];
}

void DealingWorkingCopy::tickAvailable(int row, bool on)
{
    // Out-of-range rows are ignored without notice.
    if (row >= 0 && row < int(m_available.size()))
        m_entries[size_t(m_available[size_t(row)])].ticked = on;
}

void DealingWorkingCopy::tickSelected(int row, bool on)
{
    if (row >= 0 && row < int(m_selected.size()))
        m_entries[size_t(m_selected[size_t(row)])].ticked = on;
}

void DealingWorkingCopy::tickAllAvailable(bool on)
{
    for (const int index : m_available)
        m_entries[size_t(index)].ticked = on;
}

void DealingWorkingCopy::tickAllSelected(bool on)
{
    for (const int index : m_selected)
        m_entries[size_t(index)].ticked = on;
}

namespace {

// Moves the ticked rows of `from` to the end of `to`, in the order they were shown.
int moveTicked(std::vector<DealingWorkingCopy::Entry> &entries, std::vector<int> &from,
               std::vector<int> &to, int pkGroup)
{
    int moved = 0;
    std::vector<int> kept;
    kept.reserve(from.size());
    // Ticked entries take pkGroup as their edited group and lose the tick; unticked ones keep
    // their order in `from`. The -1 passed by moveOut puts an entry among the available rows at
    // the next partition.
    for (const int index : from) {
        DealingWorkingCopy::Entry &entry = entries[size_t(index)];
        if (!entry.ticked) {
            kept.push_back(index);
            continue;
        }
        entry.ticked = false;
        entry.edited = pkGroup;
        to.push_back(index);
        ++moved;
    }
    // The swap rebuilds `from` without the moved indexes in one pass instead of erasing each.
    from.swap(kept);
    return moved;
}

} // namespace

int DealingWorkingCopy::moveIn()
{
    // Without a chosen group there is no target, so nothing moves and the ticks stay.
    if (m_group < 0)
        return 0;
    return moveTicked(m_entries, m_available, m_selected, m_group);
}

int DealingWorkingCopy::moveOut()
{
    // Moved-out entries get -1 as their edited group, which Save later stores as the account's
    // dealing group.
    return moveTicked(m_entries, m_selected, m_available, -1);
}

std::vector<const DealingWorkingCopy::Entry *> DealingWorkingCopy::changes() const
{
    std::vector<const Entry *> result;
    for (const Entry &entry : m_entries) {
        // The pointers point into m_entries, so load, clear or removeUser make them invalid.
        if (entry.changed())
            result.push_back(&entry);
    }
    return result;
}

bool DealingWorkingCopy::hasChanges() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry &entry) { return entry.changed(); });
}

int DealingWorkingCopy::pendingInto(int pkGroup) const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry &entry) {
        // Only pending moves into the group are counted here; accounts already stored there are
        // counted from the sources by AccountsInGroup.
        return entry.changed() && entry.edited == pkGroup;
    }));
}

void DealingWorkingCopy::cancel()
{
    // Setting edited back to loaded undoes every move before the rows are re-sorted.
    for (Entry &entry : m_entries)
        entry.edited = entry.loaded;
    partition();
}

int DealingWorkingCopy::indexOf(const TUserBridge *user) const
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (m_entries[size_t(i)].user == user)
            return i;
    }
    return -1;
}

void DealingWorkingCopy::markSaved(const TUserBridge *user)
{
    const int index = indexOf(user);
    // Only after a stored write does loaded catch up with edited; an unknown account is ignored.
    if (index >= 0)
        m_entries[size_t(index)].loaded = m_entries[size_t(index)].edited;
}

bool DealingWorkingCopy::accountReloaded(const TUserBridge *user)
{
    const int index = indexOf(user);
    if (index < 0)
        return false;
    Entry &entry = m_entries[size_t(index)];
    // An account with a pending move keeps its edited group and only takes the new loaded value,
    // so a reload does not discard the manager's edit; an unchanged account follows the new group.
    // partition(true) keeps ticks.
    const bool moving = entry.changed();
    entry.loaded = user->PK_GROUP_BRIDGE_Dealing;
    if (!moving)
        entry.edited = entry.loaded;
    partition(true);
    return true;
}

const TUserBridge *DealingWorkingCopy::listedUser(int pkUser) const
{
    for (const Entry &entry : m_entries) {
        // Searches listed entries only; an account hidden by Listed gives null.
        if (entry.user->PK_USER == pkUser)
            return entry.user;
    }
    return nullptr;
}

void DealingWorkingCopy::removeUser(const TUserBridge *user)
{
    const int index = indexOf(user);
    if (index < 0)
        return;
    const auto dropFrom = [index](std::vector<int> &rows) {
        // Row lists store entry indexes, so after the erase every index above the removed one
        // shifts down. Example: removing index 2 turns rows {0,3,2,5} into {0,2,4}.
        rows.erase(std::remove(rows.begin(), rows.end(), index), rows.end());
        for (int &row : rows) {
            if (row > index)
                --row;
        }
    };
    dropFrom(m_available);
    dropFrom(m_selected);
    m_entries.erase(m_entries.begin() + index);
}

void DealingWorkingCopy::clear()
{
    // The chosen group is kept; only the source, the entries and the rows go.
    m_source = nullptr;
    m_entries.clear();
    m_available.clear();
    m_selected.clear();
}

// --- Save

QString DealingSavePlan::question() const
{
    // Example: with 3 changes the question reads "Save 3 accounts and move " followed by each book
    // plan's description, joined with "; ".
    if (bookMoves.empty())
        return QString();
    QStringList parts;
    for (const BookMovePlan &plan : bookMoves)
        parts.append(plan.describe());
    return QStringLiteral("Save %1 and move %2?")
        .arg(accountsText(int(changes.size())), parts.join(QStringLiteral("; ")));
}

QString DealingSaveOutcome::report() const
{
    // A refusal replaces the whole report with its refusal text.
    if (isRefused(result))
        return refusalText(result);
    // Example: failed 1 and gone 2 give "1 account could not be stored and kept the change
    // unsaved; 2 accounts removed meanwhile: nothing stored for them".
    QStringList parts;
    if (failed > 0)
        parts.append(QStringLiteral("%1 could not be stored and kept the change unsaved")
                         .arg(accountsText(failed)));
    if (unannounced > 0)
        parts.append(QStringLiteral("%1 stored but the bridge was not told (link down)")
                         .arg(accountsText(unannounced)));
    if (gone > 0)
        parts.append(QStringLiteral("%1 removed meanwhile: nothing stored for them")
                         .arg(accountsText(gone)));
    const QString bookText = books.report();
    if (!bookText.isEmpty())
        parts.append(bookText);
    return parts.join(QStringLiteral("; "));
}

namespace DealingActions {

DealingSavePlan PlanSave(const DealingWorkingCopy &copy, const ManagerRights &rights,
                         const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                         const std::vector<std::unique_ptr<TShablonBridge>> &templates)
{
    DealingSavePlan plan;
    const TSource *source = copy.source();
    // Without a source the plan stays empty and pkSource keeps its default.
    if (!source)
        return plan;
    plan.pkSource = source->PK_SOURCE;
    // Each changed entry becomes a pair of user key and edited group; moves out carry -1 and are
    // stored too.
    for (const DealingWorkingCopy::Entry *entry : copy.changes())
        plan.changes.push_back({entry->user->PK_USER, entry->edited});
    // One book plan per group that accounts move into and whose template forces a book.
    std::vector<int> groupKeys;
    for (const DealingSavePlan::Change &change : plan.changes) {
        // Negative keys (moves out) never force a book, and each target group is checked once even
        // when several accounts move into it.
        if (change.pkGroup >= 0 &&
            std::find(groupKeys.cbegin(), groupKeys.cend(), change.pkGroup) == groupKeys.cend())
            groupKeys.push_back(change.pkGroup);
    }
    for (const int pkGroup : groupKeys) {
        const TGroupBridge *group = findGroup(groups, pkGroup);
        const TShablonBridge *shablon = group ? findShablon(templates, group->PK_Shablon) : nullptr;
        BookMovePlan books;
        // TemplateForcesBook fills the book and start mode; a group without a template, or whose
        // template forces no book, gets no book plan.
        if (!shablon || !TemplateForcesBook(*shablon, books.book, books.startMode))
            continue;
        for (const DealingSavePlan::Change &change : plan.changes) {
            const TUserBridge *user = source->GetUserPK(change.pkUser);
            // Accounts no longer in the source, or already on the forced book, need no move.
            if (change.pkGroup != pkGroup || !user || user->AB_Copyer == books.book)
                continue;
            books.moves.push_back({plan.pkSource, change.pkUser, source->NameSource});
            // Accounts the rights do not show are still planned; hidden only counts them.
            if (!ActionRights::SeesAccount(rights, user))
                ++books.hidden;
        }
        if (!books.empty())
            plan.bookMoves.push_back(std::move(books));
    }
    return plan;
}

DealingSaveOutcome Save(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        const std::vector<std::unique_ptr<TSource>> &sources,
                        const DealingSavePlan &plan, DealingWorkingCopy &copy)
{
    DealingSaveOutcome outcome;
    // Without the GroupBridge right nothing is written and the refusal is the whole result.
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        outcome.result = *refused;
        return outcome;
    }
    const int pkSource = plan.pkSource;
    // Found again by key: the manager was asked, and the bridge may have removed accounts or
    // blocked the source meanwhile. The working copy let go of those when they were announced.
    const auto listed = std::find_if(sources.cbegin(), sources.cend(),
                                     [&](const auto &s) { return s->PK_SOURCE == pkSource; });
    // A source gone meanwhile makes every change count as gone.
    const TSource *source = listed == sources.cend() ? nullptr : listed->get();
    std::vector<int> stored;
    for (const DealingSavePlan::Change &change : plan.changes) {
        TUserBridge *found = source ? source->GetUserPK(change.pkUser) : nullptr;
        if (!found) {
            ++outcome.gone;
            continue;
        }
        TUserBridge &user = *found;
        // A refusal for one account counts as a failure rather than stopping the save, so the
        // other accounts still go through.
        if (ActionRights::Refusal(rights, EditRight::GroupBridge, &user)) {
            ++outcome.failed;
            continue;
        }
        if (!SaveDealingGroup(db, user, change.pkGroup)) {
            ++outcome.failed;
            continue;
        }
        // Memory changes only after the store succeeded; markSaved then stops the entry counting
        // as a change.
        user.PK_GROUP_BRIDGE_Dealing = change.pkGroup;
        ++outcome.saved;
        stored.push_back(user.PK_USER);
        copy.markSaved(&user);
        // With no bridge the change is still stored and saved but counted unannounced.
        if (!bridge || !bridge->SendUserGroup(pkSource, user))
            ++outcome.unannounced;
    }
    for (const BookMovePlan &planned : plan.bookMoves) {
        // A copy, so the caller's plan stays as it was shown to the manager.
        BookMovePlan books = planned;
        // Only the accounts whose group was stored take the group's book.
        books.moves.erase(std::remove_if(books.moves.begin(), books.moves.end(),
                                         [&](const BookMovePlan::Move &move) {
                                             return std::find(stored.cbegin(), stored.cend(),
                                                              move.pkUser) == stored.cend();
                                         }),
                          books.moves.end());
        if (books.empty())
            continue;
        const BookMoveOutcome ran =
            ExecuteBookMoves(rights, EditRight::GroupBridge, db, bridge, sources, books);
        outcome.books.moved += ran.moved;
        outcome.books.unannounced += ran.unannounced;
        outcome.books.failed += ran.failed;
        outcome.books.gone += ran.gone;
    }
    // Failed or unannounced book moves mark the book part SavedNotAnnounced, which then downgrades
    // the whole outcome as well.
    if (outcome.books.failed > 0 || outcome.books.unannounced > 0)
        outcome.books.result = ActionResult::SavedNotAnnounced;
    // Example: 2 changes with 0 saved and 2 gone give NotSaved; 2 saved and 1 failed give
    // SavedNotAnnounced. An empty plan leaves the default result.
    if (outcome.saved == 0 && (outcome.failed > 0 || outcome.gone > 0))
        outcome.result = ActionResult::NotSaved;
    else if (outcome.failed > 0 || outcome.unannounced > 0 ||
             outcome.books.result != ActionResult::Saved)
        outcome.result = ActionResult::SavedNotAnnounced;
    return outcome;
}

// --- group maintenance

std::unique_ptr<TGroupBridge> NewGroup(const ManagerRights &rights, DbSession &db,
                                       const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                                       ActionResult *result)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge)) {
        if (result)
            *result = *refused;
        return nullptr;
    }
    // A null group means the store did not create one, reported as NotSaved.
    auto group = CreateNullGroupBridge(db, groups, -1);
    if (result)
        *result = group ? ActionResult::Saved : ActionResult::NotSaved;
    return group;
}

int AccountsInGroup(const std::vector<std::unique_ptr<TSource>> &sources,
                    const DealingWorkingCopy *copy, int pkGroup)
{
    // Stored members across all sources plus pending moves in the copy: a group with 0 stored
    // accounts and 2 moving in counts 2, so it is in use.
    int count = 0;
    for (const auto &source : sources) {
        for (const auto &user : source->ListUser()) {
            if (user->PK_GROUP_BRIDGE_Dealing == pkGroup)
                ++count;
        }
    }
    if (copy)
        count += copy->pendingInto(pkGroup);
    return count;
}

ActionResult DeleteGroup(const ManagerRights &rights, DbSession &db,
                         const std::vector<std::unique_ptr<TSource>> &sources,
                         const DealingWorkingCopy *copy, const TGroupBridge &group, int *inUse)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    const int users = AccountsInGroup(sources, copy, group.PK_GROUP);
    if (inUse)
        *inUse = users;
    // A group in use is never deleted; inUse tells the caller how many accounts block it.
    if (users > 0)
        return ActionResult::NotSaved;
    return ::DeleteGroup(db, group) ? ActionResult::Saved : ActionResult::NotSaved;
}

ActionResult SetDefault(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                        const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                        TGroupBridge &group, bool on)
{
    ActionResult result = GroupActions::SaveDefGroup(rights, db, bridge, group, on);
    // Only a saved turn-on clears the default mark of the other groups; turning off or a failed
    // save touches no other group.
    if (!isSaved(result) || !on)
        return result;
    for (const auto &other : groups) {
        if (other.get() == &group || !other->GetDefault())
            continue;
        const ActionResult off = GroupActions::SaveDefGroup(rights, db, bridge, *other, false);
        // A failed unset downgrades the result but the loop goes on through the remaining groups,
        // so a later problem overwrites an earlier one.
        if (off != ActionResult::Saved)
            result = isSaved(off) ? ActionResult::SavedNotAnnounced : off;
    }
    return result;
}

ActionResult Rename(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                    TGroupBridge &group, const QString &name)
{
    return GroupActions::RenameGroup(rights, db, bridge, group, name);
}

ActionResult SetColor(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                      TGroupBridge &group, int windowsColor)
{
    return GroupActions::SaveGroupColor(rights, db, bridge, group, windowsColor);
}

BookMovePlan PlanTemplateChoice(const ManagerRights &rights,
                                const std::vector<std::unique_ptr<TSource>> &sources,
                                const TGroupBridge &group, const TShablonBridge *shablon)
{
    // No template means no book moves to plan.
    if (!shablon)
        return BookMovePlan{};
    return PlanBookMoves(sources, {group.PK_GROUP}, *shablon, rights);
}

ActionResult ChooseTemplate(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            const std::vector<std::unique_ptr<TSource>> &sources,
                            TGroupBridge &group, int pkShablon, const BookMovePlan &plan,
                            BookMoveOutcome *books)
{
    if (auto refused = ActionRights::Refusal(rights, EditRight::GroupBridge))
        return *refused;
    // Without a bridge nothing is stored at all, unlike Save, which stores and counts the change
    // unannounced.
    if (!bridge)
        return ActionResult::NotSaved;
    const ActionResult result = GroupActions::SaveShablon(rights, db, *bridge, group, pkShablon);
    // Book moves run only after the template itself is saved.
    if (!isSaved(result) || plan.empty())
        return result;
    const BookMoveOutcome ran =
        ExecuteBookMoves(rights, EditRight::GroupBridge, db, bridge, sources, plan);
    if (books)
        *books = ran;
    // Any book result other than Saved reports the whole choice as SavedNotAnnounced, though the
    // template was stored; the details go to *books.
    if (ran.result != ActionResult::Saved)
        return ActionResult::SavedNotAnnounced;
    return result;
}

} // namespace DealingActions
