#pragma once

#include "session/actionresult.h"

#include <memory>
#include <vector>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TRULES;
class TSource;
class TUserBridge;

// The copier view's working copy of a master source's rules (ListBufferRiles): the source's own
// rules, borrowed, plus new rules not yet stored, owned here until their insert succeeds. Adds
// and removes change only the working copy; save() makes the stored rules, the source's list
// and the working copy agree, as far as every write succeeded.
//
// The source's rules are borrowed: the holder calls drop() when the master source is announced
// to go, before its rules are freed.
class CopierWorkingCopy final
{
public:
    CopierWorkingCopy();
    ~CopierWorkingCopy();
    CopierWorkingCopy(const CopierWorkingCopy &) = delete;
    CopierWorkingCopy &operator=(const CopierWorkingCopy &) = delete;

    // The working copy becomes the source's rule list (none: empty); new rules are dropped and
    // the unsaved mark clears.
    void reload(TSource *master);
    // Forgets the source and every rule. True when unsaved edits were lost with them.
    bool drop();

    TSource *master() const { return m_master; }
    // In working-copy order: the source's rules as they were listed, then the added ones.
    const std::vector<TRULES *> &rules() const { return m_rules; }
    bool contains(const TRULES *rule) const;
    // KeySaveRules: an add or remove was asked since the last complete save or reload.
    bool hasUnsavedEdits() const { return m_unsaved; }

    enum class AddResult
    {
        Added,
        NoMaster,     // no master source chosen
        NoAccount,    // a side has no current account
        SameAccount,  // master and slave are one account (same source and login)
        AlreadyThere, // the working copy has a rule of that pair
    };
    // A new rule from the master account to the slave account, appended. It is made disabled:
    // the bridge must not copy at its default ratio before the rule's settings are saved. Every
    // call marks the working copy unsaved, whether or not a rule was added.
    AddResult add(const TUserBridge *master, const TUserBridge *slave, TRULES **added = nullptr);
    // Takes a rule out of the working copy (a new rule is freed); marks the copy unsaved.
    bool remove(const TRULES *rule);

    // What save() would write: settings of rules in both lists with key_delta (update) and rules
    // of the source that the working copy lost (delete), both from the source list's last rule
    // to its first; then the working copy's rules not yet stored, in order (insert).
    struct SavePlan
    {
        std::vector<TRULES *> updates;
        std::vector<TRULES *> deletes;
        std::vector<TRULES *> inserts;
    };
    SavePlan plan() const;

    struct SaveProblem
    {
        enum class Kind
        {
            Update,
            Delete,
            Insert
        };
        Kind kind;
        int pkMaster;
        int pkSlave;
        int pkRule;
    };
    struct SaveReport
    {
        // Refused: nothing more was written after the refusal.
        ActionResult refusal = ActionResult::Saved;
        std::vector<SaveProblem> failed; // the write did not happen; the rule is kept as it was
        int notAnnounced = 0;            // written, but the notice could not be sent
        bool complete() const { return !isRefused(refusal) && failed.empty(); }
    };
    // Runs the plan through the checked rule actions, each notice (code 19 with the master
    // source's key) after its write. A deleted rule leaves the source's list only after its
    // DELETE succeeded; an inserted one joins it only with the key its insert returned. The
    // unsaved mark clears only when every write succeeded.
    SaveReport save(const ManagerRights &rights, DbSession &session, BridgeCommands &commands);

private:
    std::unique_ptr<TRULES> takeOwned(const TRULES *rule);

    TSource *m_master = nullptr;
    std::vector<TRULES *> m_rules;
    std::vector<std::unique_ptr<TRULES>> m_owned; // new rules, not yet stored
    bool m_unsaved = false;
};
