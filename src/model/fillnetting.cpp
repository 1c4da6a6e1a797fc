#include "model/fillnetting.h"

#include "model/compare.h"
#include "model/inboundindex.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

#include <QHash>

#include <algorithm>

namespace {

bool isMarketFill(const TOrderMainNew *order)
{
    return order->TypeOrder == ORDER_SELL_BRIDGE || order->TypeOrder == ORDER_BUY_BRIDGE;
}

bool nettable(const TOrderMainNew *order)
{
    return order->crc <= 0 && order->Status_order <= 0 && isMarketFill(order) &&
           order->ValueOrder > 0;
}

// Nets fills of one symbol text, already in open-time order.
int netSymbol(const std::vector<TOrderMainNew *> &orders)
{
    const std::size_t count = orders.size();
    // The first pairable fill of each direction (buy, sell). Nothing before it can become
    // pairable again, so each cursor only moves forward, across passes too.
    std::size_t first[2] = {0, 0};
    const auto firstPairable = [&](TTypeOrderBridge type) {
        std::size_t &at = first[type == ORDER_BUY_BRIDGE ? 0 : 1];
        while (at < count && !(nettable(orders[at]) && orders[at]->TypeOrder == type))
            ++at;
        return at;
    };
    int pairings = 0;
    bool paired = true;
    while (paired) {
        paired = false;
        for (std::size_t i = 0; i < count; ++i) {
            TOrderMainNew *p = orders[i];
            if (!nettable(p))
                continue;
            const std::size_t j = firstPairable(
                p->TypeOrder == ORDER_BUY_BRIDGE ? ORDER_SELL_BRIDGE : ORDER_BUY_BRIDGE);
            if (j == count)
                continue;
            NetFillPair(p, orders[j], i < j);
            ++pairings;
            paired = true;
        }
    }
    return pairings;
}

std::vector<TOrderMainNew *> openOrders(const TUserBridge &user)
{
    std::vector<TOrderMainNew *> orders;
    orders.reserve(user.ListOrderUser().size());
    for (const auto &order : user.ListOrderUser())
        orders.push_back(order.get());
    return orders;
}

// Walks `walked` (open orders of the account in list order) from last to first: a closed trade
// gets its closing profit and goes to the history, a consumed fill or an order of a closed
// status is freed.
void takeSettled(TSource &source, TUserBridge &user, const std::vector<TOrderMainNew *> &walked,
                 InboundIndex &index, QList<std::int64_t> &moved, TOrderMainNew **watched)
{
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
        TOrderMainNew *order = *it;
        if (order->Status_order <= 0 && order->crc <= 0)
            continue;
        moved.append(TicketKey(source.PK_SOURCE, order->IdentOrder));
        order->typeOperation = ORDER_CLOSE;
        if (order->Status_order <= 0 && order->crc == 1) {
            order->KalkProfitClose();
            user.MoveToHistory(order);
            index.setOpen(order, false);
        } else {
            if (watched && *watched == order)
                *watched = nullptr;
            user.TakeOrder(order);
        }
    }
}

// Nets the groups of one account (every group when `names` is empty) and takes what netting
// closed or consumed out of the open list, last to first in the account's list order.
void settleAccount(TSource &source, TUserBridge &user, const QStringList &names,
                   InboundIndex &index, QList<std::int64_t> &moved, TOrderMainNew **watched)
{
    std::vector<TOrderMainNew *> walked;
    if (names.isEmpty()) {
        walked = openOrders(user);
        std::vector<TOrderMainNew *> netted = walked;
        NetFillsFifo(netted);
    } else {
        for (const QString &name : names) {
            const QList<TOrderMainNew *> &group = index.openOrdersOfAccountSymbol(&user, name);
            std::vector<TOrderMainNew *> netted(group.cbegin(), group.cend());
            NetFillsFifo(netted);
            if (names.size() == 1)
                walked.assign(group.cbegin(), group.cend());
        }
        // Several groups of one account leave the open list in the account's order, as a
        // netting of the whole account would take them.
        if (names.size() > 1)
            walked = openOrders(user);
    }
    takeSettled(source, user, walked, index, moved, watched);
}

// A group that netting left with no pairable fills, in which one order was added or changed: only
// that order can pair, with the group's fills of the other direction, oldest first, until its
// volume is used up. Netting it with just those fills gives what netting the whole group gives,
// since the fills it never reaches are never touched. False when the group needs the plain
// netting.
bool settleChanged(TSource &source, TUserBridge &user, const QString &name, TOrderMainNew *changed,
                   InboundIndex &index, QList<std::int64_t> &moved, TOrderMainNew **watched)
{
    using FillKey = InboundIndex::FillKey;
    if (changed->crc > 0 || changed->Status_order > 0)
        return false;
    if (!nettable(changed))
        return true;
    const FillKey self = index.fillKey(changed);
    if (self.seq == 0)
        return false;
    const std::set<FillKey> &opposite =
        index.openFillsOfAccountSymbol(&user, name, changed->TypeOrder == ORDER_SELL_BRIDGE);
    std::vector<FillKey> reached;
    std::int64_t volume = 0;
    for (auto it = opposite.begin(); it != opposite.end() && volume < changed->ValueOrder; ++it) {
        if (!nettable(it->order))
            continue;
        reached.push_back(*it);
        volume += it->order->ValueOrder;
    }
    if (reached.empty())
        return true;
    reached.insert(std::upper_bound(reached.begin(), reached.end(), self), self);
    std::vector<TOrderMainNew *> netted;
    netted.reserve(reached.size());
    for (const FillKey &fill : reached)
        netted.push_back(fill.order);
    netSymbol(netted);
    // What netting closed or consumed leaves in the account's list order.
    std::sort(reached.begin(), reached.end(),
              [](const FillKey &a, const FillKey &b) { return a.seq < b.seq; });
    std::vector<TOrderMainNew *> walked;
    walked.reserve(reached.size());
    for (const FillKey &fill : reached)
        walked.push_back(fill.order);
    takeSettled(source, user, walked, index, moved, watched);
    return true;
}

} // namespace

void NetFillPair(TOrderMainNew *p, TOrderMainNew *q, bool pFirst)
{
    const TOrderMainNew *opening = pFirst ? p : q;
    const TOrderMainNew *closing = pFirst ? q : p;
    const TTypeOrderBridge type = opening->TypeOrder;
    const std::int32_t openTime = opening->TimeOrderCreate;
    const double openPrice = opening->PriceOpen;
    const std::int32_t closeTime = closing->TimeOrderCreate;
    const double closePrice = closing->PriceOpen;
    const std::int32_t matched = std::min(p->ValueOrder, q->ValueOrder);
    TOrderMainNew *trade = nullptr;
    if (p->ValueOrder == q->ValueOrder) {
        trade = p;
        q->crc = 2;
        q->IdentOrder_Close = p->IdentOrder;
    } else if (p->ValueOrder > q->ValueOrder) {
        trade = q;
        p->ValueOrder -= matched;
    } else {
        trade = p;
        q->ValueOrder -= matched;
    }
    trade->crc = 1;
    trade->TypeOrder = type;
    trade->TimeOrderCreate = openTime;
    trade->PriceOpen = openPrice;
    trade->TimeOrderClose = closeTime;
    trade->PriceClose = closePrice;
    trade->ValueOrder = matched;
}

int NetFillsFifo(std::vector<TOrderMainNew *> &orders)
{
    std::stable_sort(orders.begin(), orders.end(), [](const auto *a, const auto *b) {
        return a->TimeOrderCreate < b->TimeOrderCreate;
    });
    const bool oneSymbol =
        std::all_of(orders.cbegin(), orders.cend(), [&](const TOrderMainNew *order) {
            return order->InfoMany == orders.front()->InfoMany;
        });
    if (oneSymbol)
        return netSymbol(orders);
    // Each symbol on its own, its fills in the order of the sorted list.
    QList<QString> names;
    QHash<QString, std::vector<TOrderMainNew *>> bySymbol;
    for (TOrderMainNew *order : orders) {
        auto it = bySymbol.find(order->InfoMany);
        if (it == bySymbol.end()) {
            names.append(order->InfoMany);
            it = bySymbol.insert(order->InfoMany, {});
        }
        it->push_back(order);
    }
    int pairings = 0;
    for (const QString &name : names)
        pairings += netSymbol(bySymbol.value(name));
    return pairings;
}

QList<std::int64_t> SettleFills(TSource &source, TUserBridge *user, const QString &name,
                                TOrderMainNew *changed, InboundIndex &index,
                                TOrderMainNew **watched)
{
    QList<std::int64_t> moved;
    if (!source.GetClearingFIX_QOR())
        return moved;
    if (!index.isNettingSettled(&source)) {
        for (const auto &account : source.ListUser())
            settleAccount(source, *account, {}, index, moved, watched);
        index.setNettingSettled(&source);
        return moved;
    }
    // The groups to net, by account in the order first named.
    const QList<InboundIndex::AccountSymbol> unsettled = index.takeUnsettled(&source);
    QList<TUserBridge *> accounts;
    QHash<TUserBridge *, QStringList> names;
    const auto add = [&](TUserBridge *account, const QString &symbol) {
        auto it = names.find(account);
        if (it == names.end()) {
            accounts.append(account);
            it = names.insert(account, {});
        }
        if (!it->contains(symbol))
            it->append(symbol);
    };
    for (const InboundIndex::AccountSymbol &group : unsettled)
        add(group.user, group.name);
    if (user) {
        // The message's group was settled unless marked, and the event changed at most one of
        // its orders; with other marked groups of the account it goes with them.
        const bool alone = !names.contains(user);
        bool done = alone && !changed;
        if (alone && changed && changed->user_order == user && changed->InfoMany == name) {
            done = settleChanged(source, *user, name, changed, index, moved, watched);
        }
        if (!done) {
            add(user, name);
            // The account of the message first, as it was named first.
            accounts.removeOne(user);
            accounts.prepend(user);
        }
    }
    for (TUserBridge *account : accounts)
        settleAccount(source, *account, names.value(account), index, moved, watched);
    return moved;
}
