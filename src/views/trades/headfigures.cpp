/*
 * Keeps the summary strip's totals up to date without walking every order. Each order and account
 * gets a part, its share of the counts, lots and profits worked out from its own state. Non-empty
 * parts are stored in `m_orders` or `m_accounts` and added to `m_sums`; when the item changes, its
 * old part is taken away before the new one is added. Removing an order queues its partners in
 * `m_recheck`, and they are counted again at the start of the next change call. `texts` turns the
 * sums into the strip's strings according to the manager's flags.
 */
#include "views/trades/headfigures.h"

#include "foundation/texts.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "views/trades/traderows.h"

#include <utility>

namespace {

double lots(const TOrderMainNew &order)
{
    // Hundredths to lots: 150 becomes 1.5.
    return order.LotHundredths() / 100.0;
}

bool isEmpty(const HeadFigures::Sums &sums)
{
    // An all-zero part adds nothing and is not stored, so the hashes only hold entries that moved
    // the sums.
    return sums.serverCount == 0 && sums.clearingCount1 == 0 && sums.clearingCount2 == 0 &&
           sums.serverVolume == 0 && sums.clearingVolume == 0 && sums.serverProfit == 0 &&
           sums.serverAProfit == 0 && sums.clearingProfit == 0;
}

// An account of an MT4 server counts when its MT4 group exists and is shown.
bool shownServerAccount(const TUserBridge &user)
{
    // Needs an owning source, that source being an MT4 server, and the account's group being
    // found.
    return user.Parent && user.Parent->GetServerMT4() && user.GetUserGroup();
}

} // namespace

HeadFigures::Sums &HeadFigures::Sums::operator+=(const Sums &other)
{
    // Every field must appear here and in `-=` alike, so that taking away a stored part restores
    // the sums exactly.
    serverCount += other.serverCount;
    serverVolume += other.serverVolume;
    clearingCount1 += other.clearingCount1;
    clearingCount2 += other.clearingCount2;
    clearingVolume += other.clearingVolume;
    serverProfit += other.serverProfit;
    serverAProfit += other.serverAProfit;
    clearingProfit += other.clearingProfit;
    return *this;
}

HeadFigures::Sums &HeadFigures::Sums::operator-=(const Sums &other)
{
    serverCount -= other.serverCount;
    serverVolume -= other.serverVolume;
    clearingCount1 -= other.clearingCount1;
    clearingCount2 -= other.clearingCount2;
    clearingVolume -= other.clearingVolume;
    serverProfit -= other.serverProfit;
    serverAProfit -= other.serverAProfit;
    clearingProfit -= other.clearingProfit;
    return *this;
}

// Nothing is counted for an order without an account or source, or for an order of an aggregator
// source. Otherwise, which fields the order fills depends on whether its source is an MT4 server
// or a clearing source.
HeadFigures::Sums HeadFigures::orderPart(const TOrderMainNew &order)
{
    Sums part;
    const TUserBridge *user = order.user_order;
    const TSource *source = order.ParentOrder;
    if (!user || !source || source->IsAggregator())
        return part;
    if (source->GetServerMT4()) {
        // MT4 server side: only an open market order of a shown account that is `Order_CL` or
        // copyable counts, once, with its lots.
        if (order.IsOpen() && IsMarketType(order.TypeOrder) && shownServerAccount(*user) &&
            (order.Order_CL || IsCopyable(order))) {
            part.serverCount = 1;
            part.serverVolume = lots(order);
        }
        return part;
    }
    // Clearing side: an open order that is `Order_CL` or from a clearing FIX source counts in both
    // counts. A closed `Order_CL` order counts only in `clearingCount1`; for example, a closed
    // 2.00-lot one adds count1 1, count2 0 and volume 2.
    if (order.IsOpen()) {
        if (order.Order_CL || source->GetClearingFIX()) {
            part.clearingVolume = lots(order);
            part.clearingCount1 = 1;
            part.clearingCount2 = 1;
        }
    } else if (order.Order_CL) {
        part.clearingVolume = lots(order);
        part.clearingCount1 = 1;
    }
    return part;
}

// A clearing account adds its active PL as `clearingProfit`. A shown MT4 account adds its active
// PL plus the profit of its A-type orders.
HeadFigures::Sums HeadFigures::accountPart(const TUserBridge &user) const
{
    Sums part;
    const TSource *source = user.Parent;
    if (!source || source->IsAggregator())
        return part;
    if (!source->GetServerMT4()) {
        part.clearingProfit = user.GetPL_active();
        return part;
    }
    if (!shownServerAccount(user))
        return part;
    part.serverProfit = user.GetPL_active();
    // Reads the orders' stored parts, so an account's orders must be set before the account
    // itself, as `rebuild`, `ordersChanged` and `recheckPartners` do.
    for (const auto &order : user.ListOrderUser()) {
        // A server order counts when it is copied or covered: its own part says so.
        if (order->AB_COPYER == A_TYPE && m_orders.value(order.get()).serverCount == 1)
            part.serverAProfit += order->Profit();
    }
    return part;
}

// Passing an empty part removes the order's entry and its share entirely.
void HeadFigures::setOrder(const TOrderMainNew *order, const Sums &part)
{
    const auto it = m_orders.find(order);
    if (it != m_orders.end()) {
        m_sums -= *it;
        m_orders.erase(it);
    }
    if (!isEmpty(part)) {
        m_orders.insert(order, part);
        m_sums += part;
    }
}

void HeadFigures::setAccount(const TUserBridge *user, const Sums &part)
{
    const auto it = m_accounts.find(user);
    if (it != m_accounts.end()) {
        m_sums -= *it;
        m_accounts.erase(it);
    }
    if (!isEmpty(part)) {
        m_accounts.insert(user, part);
        m_sums += part;
    }
}

// History orders are walked too, since closed clearing orders count.
void HeadFigures::rebuild(const std::vector<std::unique_ptr<TSource>> &sources)
{
    m_orders.clear();
    m_accounts.clear();
    m_recheck.clear();
    m_sums = Sums();
    for (const auto &source : sources) {
        for (const auto &user : source->ListUser()) {
            for (const auto &order : user->ListOrderUser())
                setOrder(order.get(), orderPart(*order));
            for (const auto &order : user->ListOrderHyst())
                setOrder(order.get(), orderPart(*order));
            setAccount(user.get(), accountPart(*user));
        }
    }
}

void HeadFigures::recheckPartners()
{
    // The queue is swapped out empty before the loop, so anything queued while recounting waits
    // for the next call.
    const QSet<TOrderMainNew *> orders = std::exchange(m_recheck, {});
    for (TOrderMainNew *order : orders) {
        setOrder(order, orderPart(*order));
        if (order->user_order)
            setAccount(order->user_order, accountPart(*order->user_order));
    }
}

void HeadFigures::ordersChanged(const std::vector<TOrderMainNew *> &orders)
{
    // Orders whose partner went are recounted first, before the new changes are applied on top.
    recheckPartners();
    for (TOrderMainNew *order : orders) {
        if (!order)
            continue;
        setOrder(order, orderPart(*order));
        if (order->user_order)
            setAccount(order->user_order, accountPart(*order->user_order));
    }
}

void HeadFigures::accountsChanged(const std::vector<TUserBridge *> &accounts)
{
    recheckPartners();
    for (TUserBridge *user : accounts) {
        if (user)
            setAccount(user, accountPart(*user));
    }
}

void HeadFigures::orderRemoved(const TOrderMainNew *order)
{
    // The order's share goes, and it leaves the queue so it is never dereferenced after it is
    // gone.
    setOrder(order, Sums());
    // `const_cast` only matches the set's non-const key type; the set does not change the order.
    m_recheck.remove(const_cast<TOrderMainNew *>(order));
    // The orders it covers or is covered by lose their partner with it, unannounced.
    const SourceList *list = order->ParentOrder ? order->ParentOrder->List() : nullptr;
    if (list) {
        for (TOrderMainNew *partner : list->PartnersOf(order))
            m_recheck.insert(partner);
    }
}

void HeadFigures::accountRemoved(const TUserBridge *user)
{
    if (!user)
        return;
    // Each order's removal queues its partners; those partners that belong to this same account
    // are dropped from the queue below, since they go with it.
    for (const auto &order : user->ListOrderUser())
        orderRemoved(order.get());
    for (const auto &order : user->ListOrderHyst())
        orderRemoved(order.get());
    // Partners within the account go with it.
    for (const auto &order : user->ListOrderUser())
        m_recheck.remove(order.get());
    for (const auto &order : user->ListOrderHyst())
        m_recheck.remove(order.get());
    // The account's part is dropped last, after all its orders.
    setAccount(user, Sums());
}

HeadFigures::Sums HeadFigures::Walk(const std::vector<std::unique_ptr<TSource>> &sources)
{
    // A fresh instance runs the same path as `rebuild`, so the incremental sums can be compared
    // against a full walk.
    HeadFigures figures;
    figures.rebuild(sources);
    return figures.m_sums;
}

HeadFigureTexts HeadFigures::texts(bool keyUserClearing, bool keyUserClearingFIX) const
{
    HeadFigureTexts texts;
    const Sums &s = m_sums;
    if (keyUserClearing)
        texts.valueServer = QStringLiteral("Value Server/Clearing ") + FloatText2(s.serverVolume) +
                            u'/' + FloatText2(s.clearingVolume);
    else
        texts.valueServer = QStringLiteral("Value Server ") + FloatText2(s.serverVolume);
    // Without clearing, or with the FIX flag, only the server count shows.
    if (!keyUserClearing || keyUserClearingFIX) {
        texts.countOrder = QStringLiteral("Orders Server ") + QString::number(s.serverCount);
    } else {
        texts.countOrder =
            QStringLiteral("Orders Server/Clearing ") + QString::number(s.serverCount) + u'/' +
            QString::number(s.clearingCount1) + u'/' + QString::number(s.clearingCount2);
        // Red only when the server count differs from both clearing counts: 5/5/4 stays plain,
        // while 5/6/4 is red.
        texts.countOrderRed =
            s.serverCount != s.clearingCount1 && s.serverCount != s.clearingCount2;
    }
    if (keyUserClearing) {
        texts.plHead = QStringLiteral("PL ServerA/PL Server All/Clearing ");
        texts.plValue = FloatText2(s.serverAProfit) + u'/' + FloatText2(s.serverProfit) + u'/' +
                        FloatText2(s.clearingProfit);
    } else {
        texts.plHead = QStringLiteral("PL Server All ");
        texts.plValue = FloatText2(s.serverProfit);
    }
    return texts;
}
