/*
 * Decides, from a parsed FilterValue alone, whether a view hides an account or an order, and wraps
 * those decisions in ChosenFilter so that a panel with no chosen filter hides nothing.
 * FilterHidesAccount runs the checks every member shares and then hands Accounts-member filters to
 * AccountsRuleHides; FilterHidesOrder dispatches by member to the Trades or Clearing rule. Each
 * entry point gives the "show" answer when the filter is unreadable.
 */
#include "session/filterrules.h"

#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

bool AccountsRuleHides(const FilterValue &filter, const TUserBridge &account)
{
    // Shared by two boxes: "No Open Trades" needs only this, while "Never Traded" also needs an
    // empty history.
    const bool noOpen = account.ListOrderUser().empty();
    return (filter.excludeReadOnly && account.Key_read_only == 1) ||
           (filter.excludeZeroBalance && account.balance == 0) ||
           (filter.excludeNeverTraded && noOpen && account.ListOrderHyst().empty()) ||
           (filter.excludeNegativeBalance && account.balance < 0) ||
           (filter.excludeNoOpenTrades && noOpen) ||
           (filter.excludeCreditIssued && account.credit != 0);
}

bool FilterHidesAccount(const FilterValue &filter, const TUserBridge &account,
                        const DealingGroupName &dealingGroup)
{
    if (!filter.readable)
        return false;
    // An account whose parent source answers GetMainQOR is kept before any filter rule is looked
    // at.
    if (account.Parent && account.Parent->GetMainQOR())
        return false;
    // While FilterOn is on, the picked list alone decides: login, name, group and exclude rules
    // are skipped. The key uses the parent source's PK when there is a parent, else the account's
    // own.
    if (filter.filterOn) {
        const int source = account.Parent ? account.Parent->PK_SOURCE : account.PK_SOURCE;
        return !filter.pickedAccount(source, account.Login);
    }
    // A login below 1, the default 0 included, means no login condition.
    if (filter.login >= 1 && filter.login != account.Login)
        return true;
    if (!filter.nameUser.isEmpty() && filter.nameUser != account.name_user)
        return true;
    if (!filter.mt4GroupShown(account.group_mt4))
        return true;
    const QString *group = dealingGroup ? dealingGroup(account) : nullptr;
    // An account with no dealing group name, or a filter with no lookup set, is shown only while
    // GroupBridgeNull is on; with a name, the bridge group keys decide.
    if (group ? !filter.bridgeGroupShown(*group) : !filter.groupBridgeNull)
        return true;
    return filter.member == FilterMember::Accounts && AccountsRuleHides(filter, account);
}

bool TradesRuleHides(const FilterValue &filter, const TOrderMainNew &order)
{
    // Status 4 is the hidden status. Then orders smaller than maxPositionTrade lots go: 0.5 gives
    // 50 hundredths, so an order of 40 is hidden and one of exactly 50 stays, the 1e-6 absorbing
    // rounding.
    if (order.Status_order == 4 && !filter.showHiddenOrderMain)
        return true;
    // "Show position >": lots, compared in the hundredths the order's size is counted in.
    if (filter.maxPositionTrade * 100.0 > double(order.LotHundredths()) + 1e-6)
        return true;
    // TypeShowClearing 1 hides orders without a clearing partner, 2 hides those with one, any
    // other value hides none here.
    bool unwanted = false; // the clearing condition
    if (filter.typeShowClearing == 1)
        unwanted = order.Order_CL == nullptr;
    else if (filter.typeShowClearing == 2)
        unwanted = order.Order_CL != nullptr;
    // TypeShowErrorOrders 1 also hides orders carrying the error flag, 2 those without it; other
    // values leave only the clearing condition.
    switch (filter.typeShowErrorOrders) {
    case 1:
        return unwanted || order.Key_error_CL;
    case 2:
        return unwanted || !order.Key_error_CL;
    default:
        return unwanted;
    }
}

bool ClearingRuleHides(const FilterValue &filter, const TOrderMainNew &order)
{
    // The clearing rule hides every order without a ParentOrder.
    if (!order.ParentOrder)
        return true;
    const TOrderMainNew *partner = order.Order_CL;
    // Cl_WithoutHyst hides orders that have a close time, Cl_successfully hides orders without a
    // partner, Cl_incorrect those with one.
    if ((filter.clWithoutHyst && order.TimeOrderClose > 0) || (filter.clSuccessfully && !partner) ||
        (filter.clIncorrect && partner))
        return true;
    if (!partner)
        return false;
    // A UserServer of 1 or more keeps only orders whose partner's IdentUser equals it; orders
    // without a partner were already decided above.
    return filter.userServer >= 1 && filter.userServer != partner->IdentUser;
}

bool ExportRuleHides(const FilterValue &filter, bool hasPartner)
{
    if (!filter.readable)
        return false;
    // ExportRegimCopy 0 hides rows lacking a partner, 1 hides rows having one; 2, the parsed
    // default, and any other value hide none.
    switch (filter.exportRegimCopy) {
    case 0:
        return !hasPartner;
    case 1:
        return hasPartner;
    default:
        return false;
    }
}

bool FilterHidesOrder(const FilterValue &filter, const TOrderMainNew &order)
{
    if (!filter.readable)
        return false;
    switch (filter.member) {
    case FilterMember::Trades:
        return TradesRuleHides(filter, order);
    case FilterMember::Clearing:
        return ClearingRuleHides(filter, order);
    default:
        return false;
    }
}

bool FilterShowsHiddenOrders(const FilterValue &filter)
{
    if (!filter.readable)
        return false;
    if (filter.member == FilterMember::Trades)
        return filter.showHiddenOrderMain;
    // The FIX orders member has its own switch; every other member lists no hidden orders.
    if (filter.member == FilterMember::FixOrders)
        return filter.showHiddenFix;
    return false;
}

// A null list means "Show all": the value is dropped, so every predicate below answers false.
void ChosenFilter::choose(const QStringList *params)
{
    if (params)
        m_value = ParseFilter(m_member, *params);
    else
        m_value.reset();
}

bool ChosenFilter::hidesAccount(const TUserBridge &account) const
{
    return m_value && FilterHidesAccount(*m_value, account, m_dealingGroup);
}

bool ChosenFilter::hidesOrder(const TOrderMainNew &order) const
{
    return m_value && FilterHidesOrder(*m_value, order);
}

bool ChosenFilter::showsHiddenOrders() const
{
    return m_value && FilterShowsHiddenOrders(*m_value);
}

// Settings exist only for a chosen, readable filter.
std::optional<PriceFilterSettings> ChosenFilter::priceSettings() const
{
    if (!m_value || !m_value->readable)
        return std::nullopt;
    return PriceFilterSettings{m_value->onlyRealSymbol, m_value->suff};
}
