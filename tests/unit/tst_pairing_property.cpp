// Every indexed lookup and pairing answer against a plain walk of the lists in their order, on
// random sources, accounts, orders and pairs, through additions and removals.

#include "model/compare.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

// The source an order belongs to: its bridge parent when that is set, otherwise its plain parent.
// The result is null when neither is set, and the scans below treat that as having no partner.
const TSource *ownSource(const TOrderMainNew *order)
{
    return order->ParentOrderbridge ? order->ParentOrderbridge : order->ParentOrder;
}

// Reference for SourceList::GetSourcePK: a plain walk that returns the first source in list order
// with the key, or null. In World keys are never reused, so at most one source can match.
TSource *scanSourcePK(const SourceList &list, int pk)
{
    for (const auto &source : list.Sources()) {
        if (source->PK_SOURCE == pk)
            return source.get();
    }
    return nullptr;
}

// Within one source: the first account in list order holding the ticket open (its oldest) or
// closed (oldest, or newest with `newest`).
TOrderMainNew *scanAccounts(const TSource &source, int ticket, bool withOpen, bool withClosed,
                            bool newest, bool *fromHistory = nullptr)
{
    // Cleared before the walk so that every miss leaves the flag false.
    if (fromHistory)
        *fromHistory = false;
    // Accounts are visited in list order, and within one account the open list is searched before
    // the history. So an account's open copy of a ticket beats its own closed copy, but an earlier
    // account's closed copy beats a later account's open one.
    for (const auto &user : source.ListUser()) {
        if (withOpen) {
            for (const auto &order : user->ListOrderUser()) {
                if (order->IdentOrder == ticket)
                    return order.get();
            }
        }
        if (withClosed) {
            TOrderMainNew *found = nullptr;
            // Without `newest` the loop stops at the first match in the history. With it the loop
            // runs on, so the last match in list order is the one kept.
            for (const auto &order : user->ListOrderHyst()) {
                if (order->IdentOrder == ticket) {
                    found = order.get();
                    if (!newest)
                        break;
                }
            }
            if (found) {
                if (fromHistory)
                    *fromHistory = true;
                return found;
            }
        }
    }
    return nullptr;
}

// Reference for GetOrder_CL. Sources are walked in list order and each source's pairs newest
// first. A pair counts when its source side names this ticket and the owning source's key. Its
// recipient must be loaded and, if `preferred` is given, be that source. With `closedOnly` only
// the recipient's history is searched, keeping the newest match; otherwise open orders come first,
// then the oldest closed one. A pair whose recipient holds no such ticket is passed over and the
// walk goes on.
TOrderMainNew *scanOrderCL(const SourceList &list, const TOrderMainNew *order,
                           const TSource *preferred, bool closedOnly)
{
    const TSource *own = ownSource(order);
    // A ticket of -1 or an order with no owning source has no partner in either direction.
    if (order->IdentOrder == -1 || !own)
        return nullptr;
    for (const auto &source : list.Sources()) {
        const auto &pairs = source->ListCompareOrder();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            const TCompareObject &pair = **it;
            if (pair.pk_order_src != order->IdentOrder || pair.pk_source_src != own->PK_SOURCE)
                continue;
            const TSource *recipient = scanSourcePK(list, pair.pk_source_dst);
            if (!recipient || (preferred && recipient != preferred))
                continue;
            if (TOrderMainNew *found =
                    scanAccounts(*recipient, pair.pk_order_dst, !closedOnly, true, closedOnly))
                return found;
        }
    }
    return nullptr;
}

// Reference for GetOrder_CL_Revers, which searches the other way. Pairs whose destination side
// names this order are followed back to their origin source. Pairs held by the order's own source
// are skipped. The origin's open orders are always searched and its history only with `history`.
// `fromHistory` reports which list the result came from.
TOrderMainNew *scanRevers(const SourceList &list, const TOrderMainNew *order, bool history,
                          bool *fromHistory)
{
    *fromHistory = false;
    const TSource *own = ownSource(order);
    if (order->IdentOrder == -1 || !own)
        return nullptr;
    for (const auto &source : list.Sources()) {
        if (source.get() == own)
            continue;
        const auto &pairs = source->ListCompareOrder();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            const TCompareObject &pair = **it;
            if (pair.pk_order_dst != order->IdentOrder || pair.pk_source_dst != own->PK_SOURCE)
                continue;
            const TSource *origin = scanSourcePK(list, pair.pk_source_src);
            if (!origin)
                continue;
            if (TOrderMainNew *found =
                    scanAccounts(*origin, pair.pk_order_src, true, history, false, fromHistory))
                return found;
        }
    }
    return nullptr;
}

// Reference for GetOrder_CL_Revers_Error. It returns the source ticket of the newest matching
// reverse pair, without checking that the origin is loaded or holds that ticket. It returns 0 when
// no pair matches.
int scanReversError(const SourceList &list, const TOrderMainNew *order)
{
    const TSource *own = ownSource(order);
    for (const auto &source : list.Sources()) {
        if (source.get() == own)
            continue;
        const auto &pairs = source->ListCompareOrder();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            if ((*it)->pk_order_dst == order->IdentOrder && (*it)->pk_source_dst == own->PK_SOURCE)
                return (*it)->pk_order_src;
        }
    }
    return 0;
}

// A random world rebuilt identically from its seed. It owns the SourceList whose indexed lookups
// are checked against the scans above.
class World
{
public:
    explicit World(quint32 seed) : m_random(seed) {}

    SourceList list;

    // Returns 0..bound-1, because QRandomGenerator::bounded excludes its upper bound.
    int pick(int bound) { return int(m_random.bounded(bound)); }

    void build()
    {
        static const QStringList kinds = {"MT4_SERVER", "QOR_FIX", "LMAX", "MT4_TERMINAL"};
        // 3 + pick(4) gives 3 to 6 sources. After that, 400 growth steps fill them with accounts,
        // orders and pairs.
        const int sources = 3 + pick(4);
        for (int s = 0; s < sources; ++s)
            addSource(kinds.at(pick(kinds.size())));
        for (int step = 0; step < 400; ++step)
            grow();
    }

    void addSource(const QString &kind)
    {
        // Keys 1..6 so that a pair may name a source that is not loaded.
        const int pk = m_nextSourcePk++;
        // Each source is named "S" plus its key and carries one SOURCE= parameter of the drawn
        // kind.
        auto source = std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk),
                                                QStringList{QStringLiteral("SOURCE=") + kind});
        list.AddSource(std::move(source));
    }

    TSource *anySource()
    {
        const auto &sources = list.Sources();
        // Null only when the list is empty. Callers return without doing anything in that case.
        return sources.empty() ? nullptr : sources.at(pick(int(sources.size()))).get();
    }

    TUserBridge *anyUser(TSource *source)
    {
        const auto &users = source->ListUser();
        return users.empty() ? nullptr : users.at(pick(int(users.size()))).get();
    }

    void grow()
    {
        TSource *source = anySource();
        if (!source)
            return;
        // Six equal outcomes on one random source: 1 in 6 adds an account, 2 in 6 add an order and
        // 3 in 6 add a pair.
        switch (pick(6)) {
        case 0: {
            auto user = std::make_unique<TUserBridge>();
            // Only 20 keys and 10 logins are drawn, so accounts within a source often share them.
            // This exercises the first-in-list-order rule of the lookups.
            user->PK_USER = pick(20);
            user->Login = 1000 + pick(10);
            source->AddUser(std::move(user));
            break;
        }
        case 1:
        case 2: {
            TUserBridge *user = anyUser(source);
            if (!user)
                return;
            auto order = std::make_unique<TOrderMainNew>();
            // Tickets 1..25 repeat within and across accounts, and about one order in three goes
            // straight to the history.
            order->IdentOrder = 1 + pick(25);
            order->TypeOrder = pick(2) ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE;
            if (pick(3) == 0)
                user->AddClosedOrder(std::move(order));
            else
                user->AddOpenOrder(std::move(order));
            break;
        }
        default: {
            // pick(m_nextSourcePk) + 1 can reach the next unissued key. For example, with keys
            // 1..4 issued the counter is 5, and dst falls in 1..5, where 5 is loaded nowhere.
            const int dst = 1 + pick(m_nextSourcePk);
            // Two times in three the pair names its holding source as origin; otherwise any key in
            // the same range, which may be unloaded. The pair is stored in the holding source
            // either way.
            const int src = pick(3) ? source->PK_SOURCE : 1 + pick(m_nextSourcePk);
            source->AddCompare(TCompareObject::CreateLink(src, dst, 1 + pick(25), 1 + pick(25)));
            break;
        }
        }
    }

    // Eight equal outcomes: 1 in 8 takes a source, 1 in 8 an account, 2 in 8 move an open order to
    // history and 4 in 8 take an open or closed order.
    void shrink()
    {
        TSource *source = anySource();
        if (!source)
            return;
        switch (pick(8)) {
        case 0:
            // A source is taken only while more than two are loaded, so at least two always
            // remain.
            if (list.Sources().size() > 2)
                list.TakeSource(source);
            break;
        case 1:
            if (TUserBridge *user = anyUser(source))
                source->TakeUser(user);
            break;
        case 2:
        case 3:
            if (TUserBridge *user = anyUser(source); user && !user->ListOrderUser().empty())
                user->MoveToHistory(
                    user->ListOrderUser().at(pick(int(user->ListOrderUser().size()))).get());
            break;
        default:
            if (TUserBridge *user = anyUser(source)) {
                // A coin flip picks the open list or the history, and an empty pick does nothing.
                const auto &orders = pick(2) ? user->ListOrderUser() : user->ListOrderHyst();
                if (!orders.empty())
                    user->TakeOrder(orders.at(pick(int(orders.size()))).get());
            }
            break;
        }
    }

    // Every listed order, account by account, with open orders before closed ones. Both the
    // comparisons and the partner check iterate over it.
    QList<TOrderMainNew *> allOrders() const
    {
        QList<TOrderMainNew *> orders;
        for (const auto &source : list.Sources()) {
            for (const auto &user : source->ListUser()) {
                for (const auto &order : user->ListOrderUser())
                    orders.append(order.get());
                for (const auto &order : user->ListOrderHyst())
                    orders.append(order.get());
            }
        }
        return orders;
    }

private:
    QRandomGenerator m_random;
    int m_nextSourcePk = 1;
};

} // namespace

class TestPairingProperty final : public QObject
{
    Q_OBJECT

private:
    void compareEverything(World &world)
    {
        const SourceList &list = world.list;
        // Key 0 is never issued, and keys above the highest issued key are not loaded either, so
        // misses are compared too.
        for (int pk = 0; pk <= 8; ++pk)
            QCOMPARE(list.GetSourcePK(pk), scanSourcePK(list, pk));
        for (const auto &source : list.Sources()) {
            // Keys 0..19 span the whole PK_USER range. Logins 1000..1019 include 1010..1019, which
            // no account can hold.
            for (int key = 0; key < 20; ++key) {
                TUserBridge *byKey = nullptr;
                TUserBridge *byLogin = nullptr;
                for (const auto &user : source->ListUser()) {
                    if (!byKey && user->PK_USER == key)
                        byKey = user.get();
                    if (!byLogin && user->Login == 1000 + key)
                        byLogin = user.get();
                }
                QCOMPARE(source->GetUserPK(key), byKey);
                QCOMPARE(source->GetUserLogin(1000 + key), byLogin);
            }
            // Tickets 0 and 26 lie outside the issued range 1..25, so both lookups must miss on
            // them.
            for (int ticket = 0; ticket <= 26; ++ticket) {
                QCOMPARE(source->GetOrderFromIdentBridge(ticket),
                         scanAccounts(*source, ticket, true, false, false));
                QCOMPARE(source->GetOrderFromIdentBridgeHist(ticket),
                         scanAccounts(*source, ticket, false, true, false));
                for (const auto &user : source->ListUser()) {
                    // Per account, GetOrderIdent is expected to give the last matching open order
                    // in that account's list. The source-wide lookups above expect the first.
                    TOrderMainNew *newestOpen = nullptr;
                    for (const auto &order : user->ListOrderUser())
                        newestOpen = order->IdentOrder == ticket ? order.get() : newestOpen;
                    QCOMPARE(user->GetOrderIdent(ticket), newestOpen);
                }
            }
        }
        const QList<TOrderMainNew *> orders = world.allOrders();
        for (TOrderMainNew *order : orders) {
            QCOMPARE(list.GetOrder_CL(order, nullptr, false),
                     scanOrderCL(list, order, nullptr, false));
            QCOMPARE(list.GetOrder_CL(order, nullptr, true),
                     scanOrderCL(list, order, nullptr, true));
            // A random preferred source that may or may not be the recipient, so both the filtered
            // hit and the filtered miss occur.
            TSource *preferred = world.anySource();
            QCOMPARE(list.GetOrder_CL(order, preferred, false),
                     scanOrderCL(list, order, preferred, false));
            for (const bool history : {false, true}) {
                bool indexedHistory = false;
                bool scannedHistory = false;
                QCOMPARE(list.GetOrder_CL_Revers(order, history, &indexedHistory),
                         scanRevers(list, order, history, &scannedHistory));
                // The flag is compared as well, including on misses, where both must stay false.
                QCOMPARE(indexedHistory, scannedHistory);
            }
            QCOMPARE(list.GetOrder_CL_Revers_Error(order), scanReversError(list, order));
        }
    }

    // No partner pointer leads to an order that is no longer listed.
    static void checkPartners(const World &world)
    {
        const QList<TOrderMainNew *> orders = world.allOrders();
        // Built from the lists as they stand now. An Order_CL outside this set points at an order
        // that has been taken out.
        const QSet<TOrderMainNew *> live(orders.cbegin(), orders.cend());
        for (TOrderMainNew *order : orders) {
            if (order->Order_CL)
                QVERIFY(live.contains(order->Order_CL));
        }
    }

private slots:
    void indexedEqualsScan_data()
    {
        QTest::addColumn<quint32>("seed");
        // Twelve fixed seeds give twelve reproducible worlds.
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    void indexedEqualsScan()
    {
        QFETCH(quint32, seed);
        World world(seed);
        world.build();
        compareEverything(world);
        // Partners are initialised on every order before removals begin, so the checks below see
        // pointers set before orders, accounts and sources are taken.
        for (TOrderMainNew *order : world.allOrders())
            order->Init_CL_Order();
        // Each round makes one removal and two additions, so the world tends to grow. Partners are
        // checked every round. A full comparison runs on rounds 4, 9, …, 29, and partners are then
        // re-initialised so later removals meet fresh pointers.
        for (int round = 0; round < 30; ++round) {
            world.shrink();
            world.grow();
            world.grow();
            checkPartners(world);
            if (round % 5 == 4) {
                compareEverything(world);
                for (TOrderMainNew *order : world.allOrders())
                    order->Init_CL_Order();
            }
        }
        compareEverything(world);
        checkPartners(world);
    }
};

QTEST_GUILESS_MAIN(TestPairingProperty)
#include "tst_pairing_property.moc"
