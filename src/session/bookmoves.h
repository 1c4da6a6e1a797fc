#pragma once

#include "session/actionresult.h"

#include <QLatin1String>
#include <QString>

#include <memory>
#include <vector>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TShablonBridge;
class TSource;
class TUserBridge;

// The accounts a dealing-group template moves between books, planned before anything is
// written so the manager can be told how many accounts move, on which sources, and how many of
// them he cannot see (a template governs every account of its groups, seen or not).
//
// TYPE_DELTA_GROUP holds one thing only: the book the group's template put the account on. Every
// writer here stores the book in it and sends the template's start mode ("SetDeltaRegim") as the
// start type of the A/B change (code 1).
struct BookMovePlan
{
    // An account by its keys: the plan is held across the manager's question, while the bridge
    // may remove accounts and sources.
    struct Move
    {
        int pkSource = -1;
        int pkUser = -1;
        QString sourceName; // for the question
    };

    int book = 0;      // the target AB_COPYER ("SetGroupRegim")
    int startMode = 0; // the start type sent with the change ("SetDeltaRegim")
    std::vector<Move> moves; // in source order, then account order
    int hidden = 0;    // moves of accounts the manager cannot see

    bool empty() const { return moves.empty(); }
    int count() const { return int(moves.size()); }
    // "3 accounts to the B book: 2 on MT4 Live, 1 on MT4 Demo (1 of them not visible to you)."
    QString describe() const;
    // The question asked before the moves run: "Move 3 accounts to the B book: …?"
    QString question() const;
};

// The template's book setting when its "SetRegim" is "on": book and start mode read as
// integers (0 when unreadable); false when the template forces no book.
bool TemplateForcesBook(const TShablonBridge &shablon, int &book, int &startMode);

// Every account of `sources` whose dealing group is one of `groupKeys` and whose book differs
// from the template's (accounts already on the target book are skipped). Empty when the
// template forces no book.
BookMovePlan PlanBookMoves(const std::vector<std::unique_ptr<TSource>> &sources,
                           const std::vector<int> &groupKeys, const TShablonBridge &shablon,
                           const ManagerRights &rights);

struct BookMoveOutcome
{
    int moved = 0;       // written (and the bridge told, or not: see unannounced)
    int unannounced = 0; // written, but a notice could not be sent
    int failed = 0;      // the write failed: the account kept its book
    int gone = 0;        // removed since the plan was made: nothing written
    ActionResult result = ActionResult::Saved; // Refused when the right was off
    // What to tell the manager when not everything went through; empty otherwise.
    QString report() const;
};

// Runs the plan with the edit right `editRight` (the tab's right: templates or dealing groups),
// asked once: per account the bound write of book, TYPE_DELTA_GROUP and dealing group, the
// account taking them in memory only after a successful write, then the A/B change (code 1)
// with the start mode and the update notice. Each account is found again by its keys: one
// removed since the plan was made is skipped (counted in `gone`).
BookMoveOutcome ExecuteBookMoves(const ManagerRights &rights, QLatin1String editRight,
                                 DbSession &db, BridgeCommands *bridge,
                                 const std::vector<std::unique_ptr<TSource>> &sources,
                                 const BookMovePlan &plan);
