#pragma once

#include "session/filtervalue.h"
#include "session/viewfilter.h"

#include <functional>
#include <optional>

class TOrderMainNew;
class TUserBridge;

// The predicates of the filter family, pure functions of a read filter. None of them reads the
// stored text or the database, so a view may ask them for every row of every refresh.

// The name of an account's dealing group, or none when it has no (known) dealing group.
using DealingGroupName = std::function<const QString *(const TUserBridge &)>;

// Whether the filter hides the account. Accounts of the bridge's own main source are decided by
// the manager's sight alone and never hidden here. Otherwise: picked accounts only while
// "FilterOn" is on; then login, name, MT4 group, dealing group; then the member's own rule
// (the Accounts member's "Exclude" boxes). An unreadable filter hides nothing.
bool FilterHidesAccount(const FilterValue &filter, const TUserBridge &account,
                        const DealingGroupName &dealingGroup);
// The Accounts member's "Exclude" rule alone. "Never Traded" counts the orders the console
// holds: the open ones and the history of the loaded days.
bool AccountsRuleHides(const FilterValue &filter, const TUserBridge &account);
// The member's order rule: the Trades and Clearing members have one; the others hide no order.
// Open price 0 and the hidden status are the views' rule (see FilterShowsHiddenOrders).
bool FilterHidesOrder(const FilterValue &filter, const TOrderMainNew &order);
bool TradesRuleHides(const FilterValue &filter, const TOrderMainNew &order);
bool ClearingRuleHides(const FilterValue &filter, const TOrderMainNew &order);
// The export member's rule over a row of the export, with the clearing counterpart the export
// computed for it ("ExportRegimCopy": 0 only rows with one, 1 only rows without).
bool ExportRuleHides(const FilterValue &filter, bool hasPartner);
// Whether hidden orders (status 4) are listed: the Trades member's "Show hidden order", the FIX
// orders member's "Show hidden orders". Neither ever removes an order that is not hidden.
bool FilterShowsHiddenOrders(const FilterValue &filter);

// The settings of a chosen price filter that the last-price grid consults.
struct PriceFilterSettings
{
    bool onlyRealSymbol = true;
    QString suff;
};

// A panel's current filter as the views ask it: none ("Show all") or one read filter. The value
// is read once when the filter is chosen or saved; the predicates read only it.
class ChosenFilter final : public ViewFilter
{
public:
    explicit ChosenFilter(FilterMember member) : m_member(member) {}

    FilterMember member() const { return m_member; }
    void setDealingGroupLookup(DealingGroupName lookup) { m_dealingGroup = std::move(lookup); }
    // None: "Show all".
    void choose(const QStringList *params);
    const FilterValue *value() const { return m_value ? &*m_value : nullptr; }

    bool hidesAccount(const TUserBridge &account) const override;
    bool hidesOrder(const TOrderMainNew &order) const override;
    bool showsHiddenOrders() const override;
    std::optional<PriceFilterSettings> priceSettings() const;

private:
    FilterMember m_member;
    std::optional<FilterValue> m_value;
    DealingGroupName m_dealingGroup;
};
