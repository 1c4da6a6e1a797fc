/*
 * Plans and carries out moving every account of the chosen dealing groups to the book that a
 * template forces. PlanBookMoves records, by keys, each account not yet on that book and counts
 * those the manager cannot see; describe and question turn the plan into confirmation text.
 * ExecuteBookMoves later finds each account again by its keys, writes it, updates its book in
 * memory and sends the A/B change and update notices. It tallies everything into a
 * BookMoveOutcome, whose report lists only what did not fully succeed.
 */
#include "session/bookmoves.h"

#include "database/userstore.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"

#include <QStringList>

#include <algorithm>

namespace {

QString bookName(int book)
{
    // Any book other than 0 reads as B.
    return book == 0 ? QStringLiteral("A book") : QStringLiteral("B book");
}

QString accounts(int count)
{
    return count == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(count);
}

// The account of a move, found again by its keys; none when it was removed meanwhile.
TUserBridge *findMoved(const std::vector<std::unique_ptr<TSource>> &sources,
                       const BookMovePlan::Move &move)
{
    const auto source = std::find_if(sources.cbegin(), sources.cend(),
                                     [&](const auto &s) { return s->PK_SOURCE == move.pkSource; });
    // A source or account removed since the plan was made gives none, which the caller counts as
    // gone.
    return source == sources.cend() ? nullptr : (*source)->GetUserPK(move.pkUser);
}

} // namespace

QString BookMovePlan::describe() const
{
    QStringList perSource;
    // Groups runs of consecutive moves on one source. PlanBookMoves adds moves source by source,
    // so moves on sources 3, 3, 5 give two entries, with counts 2 and 1.
    for (size_t i = 0; i < moves.size();) {
        const int pkSource = moves[i].pkSource;
        const QString &name = moves[i].sourceName;
        int count = 0;
        for (; i < moves.size() && moves[i].pkSource == pkSource; ++i)
            ++count;
        perSource.append(QStringLiteral("%1 on %2").arg(count).arg(name));
    }
    QString text = QStringLiteral("%1 to the %2: %3").arg(accounts(count()), bookName(book),
                                                           perSource.join(QStringLiteral(", ")));
    // Hidden accounts stay in the plan and are moved; the text only tells the manager how many
    // there are.
    if (hidden > 0)
        text += QStringLiteral(" (%1 of them not visible to you)").arg(hidden);
    return text;
}

QString BookMovePlan::question() const
{
    return QStringLiteral("Move %1?").arg(describe());
}

bool TemplateForcesBook(const TShablonBridge &shablon, int &book, int &startMode)
{
    // Only a template whose SetRegim reads exactly "on" forces a book; a missing SetGroupRegim or
    // SetDeltaRegim reads as 0.
    if (GetParamValue(shablon.ListParamShablon, QStringLiteral("SetRegim")) != QLatin1String("on"))
        return false;
    book = GetParamIntDef(shablon.ListParamShablon, QStringLiteral("SetGroupRegim"), 0);
    startMode = GetParamIntDef(shablon.ListParamShablon, QStringLiteral("SetDeltaRegim"), 0);
    return true;
}

BookMovePlan PlanBookMoves(const std::vector<std::unique_ptr<TSource>> &sources,
                           const std::vector<int> &groupKeys, const TShablonBridge &shablon,
                           const ManagerRights &rights)
{
    BookMovePlan plan;
    if (!TemplateForcesBook(shablon, plan.book, plan.startMode))
        return plan;
    for (const auto &source : sources) {
        for (const auto &user : source->ListUser()) {
            if (std::find(groupKeys.cbegin(), groupKeys.cend(), user->PK_GROUP_BRIDGE_Dealing) ==
                groupKeys.cend())
                continue;
            // Accounts already on the target book are left out, so the plan can end up empty.
            if (user->AB_Copyer == plan.book)
                continue;
            plan.moves.push_back({source->PK_SOURCE, user->PK_USER, source->NameSource});
            // Accounts the manager cannot see are still planned, and are only counted in `hidden`.
            if (!ActionRights::SeesAccount(rights, user.get()))
                ++plan.hidden;
        }
    }
    return plan;
}

QString BookMoveOutcome::report() const
{
    if (result == ActionResult::Refused || result == ActionResult::RefusedNotVisible)
        return refusalText(result);
    QStringList parts;
    if (failed > 0)
        parts.append(QStringLiteral("%1 could not be stored and kept their book").arg(accounts(failed)));
    if (unannounced > 0)
        parts.append(
            QStringLiteral("%1 stored but the bridge was not told (link down)").arg(accounts(unannounced)));
    if (gone > 0)
        parts.append(QStringLiteral("%1 removed meanwhile").arg(accounts(gone)));
    // Empty when nothing failed, went unannounced or was gone, so nothing extra needs showing.
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Book moves: %1 moved; %2.").arg(moved).arg(parts.join(QStringLiteral("; ")));
}

BookMoveOutcome ExecuteBookMoves(const ManagerRights &rights, QLatin1String editRight,
                                 DbSession &db, BridgeCommands *bridge,
                                 const std::vector<std::unique_ptr<TSource>> &sources,
                                 const BookMovePlan &plan)
{
    BookMoveOutcome outcome;
    // Only the edit right is checked here, not each account's visibility, so hidden accounts in
    // the plan are moved too.
    if (auto refused = ActionRights::Refusal(rights, editRight)) {
        outcome.result = *refused;
        return outcome;
    }
    for (const BookMovePlan::Move &move : plan.moves) {
        TUserBridge *found = findMoved(sources, move);
        if (!found) {
            ++outcome.gone;
            continue;
        }
        TUserBridge &user = *found;
        // An account without a key (-1) cannot be written and counts as failed, as does a failed
        // write; memory changes only after a successful write.
        if (user.PK_USER == -1 || !::SetUserParamFromGroup(db, user, plan.book)) {
            ++outcome.failed;
            continue;
        }
        user.AB_Copyer = plan.book;
        // Both the book and the delta type take the plan's book.
        user.TYPE_DELTA_GROUP = plan.book;
        ++outcome.moved;
        // Both notices go even when the first fails: each is a separate chance to reach the bridge.
        const bool deltaSent = bridge && bridge->SendDeltaAB(user, plan.startMode);
        const bool noticeSent = bridge && bridge->SendUpdateUser(user);
        if (!deltaSent || !noticeSent)
            ++outcome.unannounced;
    }
    // NotSaved only when every write attempted failed. Any failure alongside a move, or any unsent
    // notice, gives SavedNotAnnounced: 2 moved and 1 failed gives SavedNotAnnounced. Otherwise the
    // result stays as BookMoveOutcome starts it.
    if (outcome.failed > 0 && outcome.moved == 0)
        outcome.result = ActionResult::NotSaved;
    else if (outcome.failed > 0 || outcome.unannounced > 0)
        outcome.result = ActionResult::SavedNotAnnounced;
    return outcome;
}
