/*
 * Decides from the manager's rights, read at each call, whether an action may run. The edit right
 * is checked first, then the sight of the account or of the MT4 group. The overloads start with
 * the one-argument Refusal, so a missing edit right answers Refused before visibility is asked.
 */
#include "session/actionrights.h"

#include "model/groupserver.h"
#include "model/managerrights.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

namespace ActionRights {

bool SeesAccount(const ManagerRights &rights, const TUserBridge *user)
{
    if (!rights.isLoggedIn())
        return false;
    if (rights.isMainAdmin())
        return true;
    if (!user)
        return false;
    // Anyone else sees the account when GetUseForManager accepts its parameter list or
    // GetUserInManager finds the manager's name among its viewers.
    return rights.GetUseForManager(user->Listparam) ||
           user->GetUserInManager(ViewingManager{rights.managerName(), false});
}

const TUserBridge *OrderAccount(const TOrderMainNew &order, const TSource &source)
{
    // The order's own account wins; the login is looked up on `source` only when the order carries
    // no account.
    if (order.user_order)
        return order.user_order;
    return source.GetUserLogin(order.IdentUser);
}

std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight)
{
    if (!rights.isLoggedIn() || !rights.GetParamEdit(editRight))
        return ActionResult::Refused;
    return std::nullopt;
}

std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight,
                                    const TUserBridge *user)
{
    if (auto refused = Refusal(rights, editRight))
        return refused;
    if (!SeesAccount(rights, user))
        return ActionResult::RefusedNotVisible;
    return std::nullopt;
}

std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight,
                                    const TGroupServer &group)
{
    if (auto refused = Refusal(rights, editRight))
        return refused;
    if (!group.GetUseForManager(rights.managerName(), rights.isMainAdmin()))
        return ActionResult::Refused;
    return std::nullopt;
}

} // namespace ActionRights
