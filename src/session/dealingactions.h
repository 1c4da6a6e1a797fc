#pragma once

#include "session/actionresult.h"
#include "session/bookmoves.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TGroupBridge;
class TShablonBridge;
class TSource;
class TUserBridge;
class ViewFilter;

// The assignment of one source's accounts to dealing groups as the Groups tab edits it. Nothing
// here touches an account: each listed account carries the group it was loaded with (the
// snapshot) and the group it is being moved to, until Save writes the differences or Cancel
// drops them. Rows keep the source's account order on a rebuild; moved rows are appended to the
// other side in the order they were shown.
class DealingWorkingCopy final
{
public:
    struct Entry
    {
        TUserBridge *user = nullptr;
        int loaded = -1; // the dealing group as stored (cmp_PK_GROUP_BRIDGE_Dealing)
        int edited = -1; // the dealing group being edited (PK_GROUP_BRIDGE_Dealing)
        bool ticked = false;
        bool changed() const { return loaded != edited; }
    };

    // Whether the Groups tab lists the account: the manager sees it, the filter does not hide it
    // and its MT4 group, where the source knows it, is shown.
    static bool Listed(const TUserBridge &user, const ManagerRights &rights,
                       const ViewFilter &filter);

    // A new snapshot of `source`'s listed accounts (none: empty); every change is dropped.
    void load(TSource *source, const ManagerRights &rights, const ViewFilter &filter);
    // The rows again for the selected group `pkGroup` (-1: none, every account is available),
    // keeping the edited groups; ticks are cleared.
    void setGroup(int pkGroup);
    TSource *source() const { return m_source; }
    int group() const { return m_group; }

    const std::vector<int> &available() const { return m_available; } // indexes of entries
    const std::vector<int> &selected() const { return m_selected; }
    const std::vector<Entry> &entries() const { return m_entries; }
    const Entry *availableAt(int row) const;
    const Entry *selectedAt(int row) const;

    void tickAvailable(int row, bool on);
    void tickSelected(int row, bool on);
    void tickAllAvailable(bool on);
    void tickAllSelected(bool on);
    // The ticked available accounts into the selected group (nothing while none is selected),
    // the ticked selected ones out of it (group -1). Answers how many moved.
    int moveIn();
    int moveOut();

    // Accounts whose edited group differs from the snapshot, in source order.
    std::vector<const Entry *> changes() const;
    bool hasChanges() const;
    // How many listed accounts are being moved into `pkGroup` and not saved yet.
    int pendingInto(int pkGroup) const;
    // Every change dropped; the rows rebuilt for the selected group.
    void cancel();
    // The account's change stored: its snapshot becomes the edited group.
    void markSaved(const TUserBridge *user);
    // The account's row was read again (another console moved it): its snapshot takes the
    // stored group, and so does its edited group unless the manager is moving it here. The rows
    // are placed again in source order; ticks stay. False when the copy does not list it.
    bool accountReloaded(const TUserBridge *user);
    // The listed account of a key; none when it is not listed.
    const TUserBridge *listedUser(int pkUser) const;
    // The account is about to be freed or taken out of its source.
    void removeUser(const TUserBridge *user);
    // The source is going: the copy becomes empty.
    void clear();

private:
    void partition(bool keepTicks = false);
    int indexOf(const TUserBridge *user) const;

    TSource *m_source = nullptr;
    int m_group = -1;
    std::vector<Entry> m_entries; // the source's listed accounts in source order
    std::vector<int> m_available;
    std::vector<int> m_selected;
};

// What the Groups tab's Save will do, worked out before anything is written so that the manager
// is asked once: the changed accounts and, per dealing group whose template forces a book, the
// accounts moving to that book.
struct DealingSavePlan
{
    // Accounts and the source by key: the plan is held across the manager's question, while
    // the bridge may remove accounts or block the source.
    struct Change
    {
        int pkUser = -1;
        int pkGroup = -1;
    };
    int pkSource = -1;
    std::vector<Change> changes; // in source order
    std::vector<BookMovePlan> bookMoves;

    bool empty() const { return changes.empty(); }
    // Empty when nothing moves between books (no question is needed).
    QString question() const;
};

struct DealingSaveOutcome
{
    ActionResult result = ActionResult::Saved;
    int saved = 0;       // accounts stored with their new group
    int failed = 0;      // writes that failed: the account keeps its change unsaved
    int unannounced = 0; // stored, code 6 not sent
    int gone = 0;        // removed (or their source blocked) since the plan was made
    BookMoveOutcome books;
    QString report() const; // empty when everything went through
};

// The manager's actions of the Groups tab. Each checks the edit right "GroupBridge" where it
// runs: a refused action writes and sends nothing and answers Refused. Writes are bound
// statements; a notice goes only after its write succeeded.
namespace DealingActions {

// The changes of `copy` with the book moves their groups' templates force (accounts already on
// the target book are skipped).
DealingSavePlan PlanSave(const DealingWorkingCopy &copy, const ManagerRights &rights,
                         const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                         const std::vector<std::unique_ptr<TShablonBridge>> &templates);

// Save: per changed account the bound update of its dealing group, then code 6 (the shown
// source's key, the new group, the account), then the account takes the group and the copy
// its new snapshot; then the book moves of the plan for the accounts that were stored.
DealingSaveOutcome Save(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        const std::vector<std::unique_ptr<TSource>> &sources,
                        const DealingSavePlan &plan, DealingWorkingCopy &copy);

// A new group stored as "Group" n (the smallest free n) without template; none when refused or
// not stored (`result` says which).
std::unique_ptr<TGroupBridge> NewGroup(const ManagerRights &rights, DbSession &db,
                                       const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                                       ActionResult *result);

// The accounts of every source (and unsaved moves of `copy`) that name the group.
int AccountsInGroup(const std::vector<std::unique_ptr<TSource>> &sources,
                    const DealingWorkingCopy *copy, int pkGroup);
// The group marked deleted. NotSaved without a write when any account of any source still
// names it (`inUse` gets their number). The caller drops the group from the list.
ActionResult DeleteGroup(const ManagerRights &rights, DbSession &db,
                         const std::vector<std::unique_ptr<TSource>> &sources,
                         const DealingWorkingCopy *copy, const TGroupBridge &group, int *inUse);

// The group's "Default" flag stored with the group notice; turning it on turns every other
// default group off the same way, so at most one group is the default.
ActionResult SetDefault(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                        const std::vector<std::unique_ptr<TGroupBridge>> &groups,
                        TGroupBridge &group, bool on);

// Name or colour (with its "Color" value, a Windows colour number) stored with the group notice
// (code 10). The group keeps the old value when the write did not happen.
ActionResult Rename(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                    TGroupBridge &group, const QString &name);
ActionResult SetColor(const ManagerRights &rights, DbSession &db, BridgeCommands &bridge,
                      TGroupBridge &group, int windowsColor);

// The book moves a template choice brings: the group's accounts on every source, planned for
// `shablon` (none: nothing moves).
BookMovePlan PlanTemplateChoice(const ManagerRights &rights,
                                const std::vector<std::unique_ptr<TSource>> &sources,
                                const TGroupBridge &group, const TShablonBridge *shablon);
// The template stored with the group-template notice (code 5), then the plan run.
ActionResult ChooseTemplate(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                            const std::vector<std::unique_ptr<TSource>> &sources,
                            TGroupBridge &group, int pkShablon, const BookMovePlan &plan,
                            BookMoveOutcome *books);

} // namespace DealingActions
