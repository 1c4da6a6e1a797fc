/*
 * Guards each order command a manager sends to the bridge. A shared refusal helper asks
 * ActionRights for an edit right against the order's account as found on the given source. Only
 * when nothing is refused is the BridgeCommands call made, and sent turns the bridge's boolean
 * answer into Saved or NotSaved. SetBCopyer is the exception: it writes to the database first and
 * tells the bridge only after that write succeeded.
 */
#include "session/orderactions.h"

#include "database/orderstore.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"

namespace OrderActions {

namespace {

std::optional<ActionResult> refusal(const ManagerRights &rights, const TSource &source,
                                    const TOrderMainNew &order,
                                    QLatin1String editRight = EditRight::Trade)
{
    // The edit right defaults to trading; the SendOrder overload with editRight passes another
    // right, while the account being looked up stays the same.
    return ActionRights::Refusal(rights, editRight, ActionRights::OrderAccount(order, source));
}

ActionResult sent(bool taken)
{
    // A boolean is enough, since these commands write nothing: the only outcome is whether the
    // link took the command.
    return taken ? ActionResult::Saved : ActionResult::NotSaved;
}

} // namespace

ActionResult SendDealCommand(const ManagerRights &rights, BridgeCommands *bridge,
                             const TSource &source, const TOrderMainNew &order, qint32 action,
                             double stopLoss, double takeProfit, double price)
{
    if (auto refused = refusal(rights, source, order))
        return *refused;
    // The && short-circuits, so a null bridge gives NotSaved without any call.
    return sent(bridge && bridge->SendDealCommand(source.PK_SOURCE, order, action, stopLoss,
                                                  takeProfit, price));
}

ActionResult SendDeletePending(const ManagerRights &rights, BridgeCommands *bridge,
                               const TSource &source, const TOrderMainNew &order)
{
    if (auto refused = refusal(rights, source, order))
        return *refused;
    return sent(bridge && bridge->SendDeletePending(source.PK_SOURCE, order));
}

ActionResult SendDeleteOrder(const ManagerRights &rights, BridgeCommands *bridge,
                             const TSource &source, const TOrderMainNew &order)
{
    if (auto refused = refusal(rights, source, order))
        return *refused;
    return sent(bridge && bridge->SendDeleteOrder(source.PK_SOURCE, order));
}

ActionResult SendCheckOrder(const ManagerRights &rights, BridgeCommands *bridge,
                            const TSource &source, const TOrderMainNew &order)
{
    if (auto refused = refusal(rights, source, order))
        return *refused;
    return sent(bridge && bridge->SendCheckOrder(source.PK_SOURCE, order.IdentOrder));
}

ActionResult SendOrder(const ManagerRights &rights, BridgeCommands *bridge, const TSource &source,
                       const TOrderMainNew &order, qint32 moveCode)
{
    if (auto refused = refusal(rights, source, order))
        return *refused;
    return sent(bridge && bridge->SendOrder(source, order, moveCode));
}

ActionResult SetBCopyer(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TOrderMainNew &order)
{
    // Here the rights check gets the order's account pointer directly instead of looking it up on
    // a source.
    if (auto refused = ActionRights::Refusal(rights, EditRight::Trade, order.user_order))
        return *refused;
    // A missing account stops the action before the write. The write comes first so that memory
    // and the bridge only follow a stored change.
    if (!order.user_order || !SetOrderBookB(db, order))
        return ActionResult::NotSaved;
    markChanged(&order);
    // The bridge hears of the account's A/B change with start type 0; savedAndSent turns the
    // send's answer into the result after a good write.
    return savedAndSent(bridge && bridge->SendDeltaAB(*order.user_order, 0));
}

ActionResult SendOrder(const ManagerRights &rights, BridgeCommands *bridge, const TSource &source,
                       const TOrderMainNew &order, qint32 moveCode, QLatin1String editRight)
{
    // Same path as the five-argument SendOrder; only the right asked for differs.
    if (auto refused = refusal(rights, source, order, editRight))
        return *refused;
    return sent(bridge && bridge->SendOrder(source, order, moveCode));
}

} // namespace OrderActions
