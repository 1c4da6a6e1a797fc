#pragma once

class TOrderMainNew;
class TUserBridge;

// What a manager's filter panel hides from a view (the trades filter, the clearing filter, the
// FIX orders filter, the account filters). The views ask it for every account and order they
// would show; with no filter chosen nothing is hidden. The manager's visibility of accounts is
// not a filter: the views check it themselves (ActionRights::SeesAccount) whatever the filter
// says.
class ViewFilter
{
public:
    virtual ~ViewFilter() = default;
    virtual bool hidesAccount(const TUserBridge &) const { return false; }
    virtual bool hidesOrder(const TOrderMainNew &) const { return false; }
    // Hidden orders (status 4) are left out of every view unless the chosen filter lists them.
    virtual bool showsHiddenOrders() const { return false; }
};
