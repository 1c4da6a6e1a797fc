/*
 * Unit tests for the source model: how a source's kind text sets its role flags, how fills of one
 * symbol net into closed trades, how client orders pair with cover orders through compare links,
 * how removing an order, account or source clears every pointer and mark that referred to it, and
 * how status lamps age. Most tests build a SourceList, add sources, accounts and orders through
 * the helpers below, then call the model and check the pointers, counters and signals it leaves.
 * Data-driven tests pair a _data slot that fills QTest rows with a slot that reads them through
 * QFETCH or QTEST.
 */
#include "model/compare.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The parameter list starts with SOURCE=<kind>, then any extra parameters. The name is S plus the
// key, so key 1 gives S1, which is the name that control_margin=S1 refers to later.
std::unique_ptr<TSource> makeSource(int pk, const QString &kind, const QStringList &more = {})
{
    QStringList params{QStringLiteral("SOURCE=") + kind};
    params += more;
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk), params);
}

// The account is handed to the source, and the pointer AddUser gives back is returned. The source
// owns the account, so the test must never delete it.
TUserBridge *addUser(TSource &source, int pk, int login, const QStringList &params = {})
{
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = pk;
    user->Login = login;
    user->Listparam = params;
    return source.AddUser(std::move(user));
}

// Tickets double as the identifiers that compare links name. The open flag picks the account's
// open or closed list, and the side defaults to a buy.
TOrderMainNew *addOrder(TUserBridge &user, int ticket, bool open = true,
                        TTypeOrderBridge type = ORDER_BUY_BRIDGE)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = ticket;
    order->TypeOrder = type;
    return open ? user.AddOpenOrder(std::move(order)) : user.AddClosedOrder(std::move(order));
}

// A fill of the netting tests: symbol, direction, volume, open time (minutes), price.
std::unique_ptr<TOrderMainNew> fill(int ticket, const QString &symbol, TTypeOrderBridge type,
                                    int volume, int minute, double price)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = ticket;
    order->InfoMany = symbol;
    order->TypeOrder = type;
    order->ValueOrder = volume;
    // Open time is counted in seconds of the day from 09:00, so minute 5 gives 32400 + 300 =
    // 32700.
    order->TimeOrderCreate = 9 * 3600 + minute * 60;
    order->PriceOpen = price;
    return order;
}

// Group directory with one known group, key 7 named G1. It is used for the manager, hidden, and
// gives its accounts Control_login=500. Every other key yields -1, an empty name or nullopt.
class FakeGroups final : public GroupMT4Directory
{
public:
    int GroupKey(const QString &name) const override { return name == "G1" ? 7 : -1; }
    QString GroupName(int pk) const override { return pk == 7 ? QStringLiteral("G1") : QString(); }
    std::optional<bool> UseForManager(int pk, const ViewingManager &) const override
    {
        return pk == 7 ? std::optional<bool>(true) : std::nullopt;
    }
    std::optional<bool> Show(int pk) const override
    {
        return pk == 7 ? std::optional<bool>(false) : std::nullopt;
    }
    std::optional<QStringList> UserParams(int pk) const override
    {
        if (pk == 7)
            return QStringList{QStringLiteral("Control_login=500")};
        return std::nullopt;
    }
};

} // namespace

class TestSource final : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect an exact upper-case match for MT4_SERVER and QOR_FIX, while LMAX and ADS
    // Securities are accepted in any case. MT4_TERMINAL counts as clearing but not as FIX
    // clearing, and Aggregator sets none of the four flags.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("serverMT4");
        QTest::addColumn<bool>("clearingFIX");
        QTest::addColumn<bool>("clearing");
        QTest::addColumn<bool>("mainQOR");
        QTest::newRow("MT4_SERVER") << "MT4_SERVER" << true << false << false << false;
        QTest::newRow("mt4_server is no server")
            << "Mt4_Server" << false << false << false << false;
        QTest::newRow("lmax lower case") << "lmax" << false << true << true << false;
        QTest::newRow("ADS Securities") << "ads securities" << false << true << true << false;
        QTest::newRow("terminal") << "MT4_TERMINAL" << false << false << true << false;
        QTest::newRow("QOR_FIX") << "QOR_FIX" << false << false << false << true;
        QTest::newRow("qor_fix lower") << "qor_fix" << false << false << false << false;
        QTest::newRow("Aggregator") << "Aggregator" << false << false << false << false;
    }

    void kinds()
    {
        QFETCH(QString, kind);
        const auto source = makeSource(1, kind);
        QTEST(source->GetServerMT4(), "serverMT4");
        QTEST(source->GetClearingFIX(), "clearingFIX");
        QTEST(source->GetClearing(), "clearing");
        QTEST(source->GetMainQOR(), "mainQOR");
        // In every row the combined flag must equal FIX clearing or main QOR.
        QCOMPARE(source->GetClearingFIX_QOR(), source->GetClearingFIX() || source->GetMainQOR());
    }

    void loginInt()
    {
        // The login comes from login_MT4 only for a terminal source. Text that is not a number
        // gives -1, and so does a server source.
        QCOMPARE(makeSource(1, "MT4_TERMINAL", {"login_MT4=777"})->GetLoginInt(), 777);
        QCOMPARE(makeSource(1, "MT4_TERMINAL", {"login_MT4=x"})->GetLoginInt(), -1);
        QCOMPARE(makeSource(1, "MT4_SERVER", {"login_MT4=777"})->GetLoginInt(), -1);
        QVERIFY(TSource::CreateAgg()->IsAggregator());
    }

    void netting_data()
    {
        // Fills "ticket:symbol:B|S:volume:minute:price", expected "ticket:crc:volume:open:close"
        // (open and close in minutes after 09:00, -1 for no close).
        QTest::addColumn<QStringList>("fills");
        QTest::addColumn<QStringList>("expected");
        // In each expected entry, crc 1 marks a closed trade, 2 a fill used up by the pairing, and
        // -1 a fill left open. The volume is what stays on the order after netting.
        QTest::newRow("equal") << QStringList{"1:EURUSD:B:100:0:1.1", "2:EURUSD:S:100:5:1.2"}
                               << QStringList{"1:1:100:0:5", "2:2:100:5:-1"};
        // A 300 buy meets two 100 sells. Each sell becomes a closed trade of 100 that carries the
        // buy's opening at minute 0, and the buy keeps 300 - 100 - 100 = 100 open.
        QTest::newRow("larger first")
            << QStringList{"1:EURUSD:B:300:0:1.1", "2:EURUSD:S:100:5:1.2", "3:EURUSD:S:100:7:1.3"}
            << QStringList{"1:-1:100:0:-1", "2:1:100:0:5", "3:1:100:0:7"};
        // A 100 sell is followed by a 250 buy, so the sell closes at minute 3 and the buy keeps
        // 250 - 100 = 150 open.
        QTest::newRow("smaller first")
            << QStringList{"1:EURUSD:S:100:0:1.1", "2:EURUSD:B:250:3:1.2"}
            << QStringList{"1:1:100:0:3", "2:-1:150:3:-1"};
        // Fills of different symbols never pair, and neither do two fills on the same side.
        QTest::newRow("other symbol") << QStringList{"1:EURUSD:B:100:0:1", "2:GBPUSD:S:100:1:1"}
                                      << QStringList{"1:-1:100:0:-1", "2:-1:100:1:-1"};
        QTest::newRow("two buys") << QStringList{"1:EURUSD:B:100:0:1", "2:EURUSD:B:100:1:1"}
                                  << QStringList{"1:-1:100:0:-1", "2:-1:100:1:-1"};
        // The expected entries follow the input order. Ticket 1 still pairs first although it is
        // listed second, so pairing goes by open time, not by list position.
        QTest::newRow("unsorted input")
            << QStringList{"2:EURUSD:S:100:5:1.2", "1:EURUSD:B:100:0:1.1"}
            << QStringList{"2:2:100:5:-1", "1:1:100:0:5"};
    }

    void netting()
    {
        QFETCH(QStringList, fills);
        QFETCH(QStringList, expected);
        // LMAX is a kind that nets. The orders are owned here and passed as raw pointers, so
        // netting changes them in place.
        auto source = makeSource(1, "LMAX");
        std::vector<std::unique_ptr<TOrderMainNew>> owned;
        std::vector<TOrderMainNew *> orders;
        for (const QString &text : fills) {
            // Fields are ticket, symbol, side, volume, minute and price.
            const QStringList f = text.split(':');
            owned.push_back(fill(f[0].toInt(), f[1],
                                 f[2] == "B" ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE, f[3].toInt(),
                                 f[4].toInt(), f[5].toDouble()));
            orders.push_back(owned.back().get());
        }
        source->CreateHystOrderFIX(orders);
        for (int i = 0; i < expected.size(); ++i) {
            const QStringList e = expected[i].split(':');
            // owned keeps the input order, so expected[i] describes the i-th listed fill.
            const TOrderMainNew *order = owned[i].get();
            QCOMPARE(order->IdentOrder, e[0].toInt());
            QCOMPARE(int(order->crc), e[1].toInt());
            QCOMPARE(order->ValueOrder, e[2].toInt());
            // Open and close times only mean something for closed trades, so the other states skip
            // the time checks.
            if (order->crc == 1) {
                QCOMPARE(order->TimeOrderCreate, 9 * 3600 + e[3].toInt() * 60);
                QCOMPARE(order->TimeOrderClose, 9 * 3600 + e[4].toInt() * 60);
                QVERIFY(order->TimeOrderClose >= order->TimeOrderCreate);
            }
        }
    }

    void nettingClosedTradeKeepsOpeningSide()
    {
        auto source = makeSource(1, "QOR_FIX");
        auto buy = fill(1, "EURUSD", ORDER_BUY_BRIDGE, 300, 0, 1.1);
        auto sell = fill(2, "EURUSD", ORDER_SELL_BRIDGE, 100, 5, 1.2);
        std::vector<TOrderMainNew *> orders{buy.get(), sell.get()};
        // The return value counts the pairs made, here one. The closing sell takes the buy's side
        // and opening price, and its own price becomes the close.
        QCOMPARE(source->CreateHystOrderFIX(orders), 1);
        QCOMPARE(sell->TypeOrder, ORDER_BUY_BRIDGE);
        QCOMPARE(sell->PriceOpen, 1.1);
        QCOMPARE(sell->PriceClose, 1.2);
        // Run again, as the trading view does on every rebuild: nothing more pairs.
        QCOMPARE(source->CreateHystOrderFIX(orders), 0);
        // The open buy keeps 300 - 100 = 200 after both runs, so a repeat run does not take the
        // volume twice.
        QCOMPARE(buy->ValueOrder, 200);
        auto mt4 = makeSource(2, "MT4_SERVER");
        auto b = fill(1, "EURUSD", ORDER_BUY_BRIDGE, 100, 0, 1.1);
        auto s = fill(2, "EURUSD", ORDER_SELL_BRIDGE, 100, 1, 1.1);
        std::vector<TOrderMainNew *> other{b.get(), s.get()};
        // An MT4 server source does not net, even for an equal buy and sell.
        QCOMPARE(mt4->CreateHystOrderFIX(other), 0);
    }

    void nettingOfAccounts()
    {
        SourceList list;
        TSource *source = list.AddSource(makeSource(1, "LMAX"));
        TUserBridge *user = addUser(*source, 1, 11);
        TOrderMainNew *buy = user->AddOpenOrder(fill(1, "EURUSD", ORDER_BUY_BRIDGE, 100, 0, 1.1));
        user->AddOpenOrder(fill(2, "EURUSD", ORDER_SELL_BRIDGE, 100, 5, 1.2));
        TOrderMainNew *rest = user->AddOpenOrder(fill(3, "GBPUSD", ORDER_SELL_BRIDGE, 10, 6, 1));
        list.changes().markOrder(buy);
        QSignalSpy removed(&list, &SourceList::aboutToRemoveOrder);
        // Without arguments, the call nets the open orders of the source's accounts. The closed
        // buy moves to the account history, the consumed sell is removed with one
        // aboutToRemoveOrder signal, and the GBPUSD sell stays open.
        source->CreateHystOrderFIX();
        QCOMPARE(user->ListOrderUser().size(), std::size_t(1));
        QCOMPARE(user->ListOrderUser().front().get(), rest);
        QCOMPARE(user->ListOrderHyst().size(), std::size_t(1));
        QCOMPARE(user->ListOrderHyst().front().get(), buy);
        QCOMPARE(buy->typeOperation, ORDER_CLOSE);
        QCOMPARE(removed.size(), 1); // the consumed fill
        // Ident lookups follow the move: ticket 1 is found only in history, and ticket 2 is found
        // nowhere.
        QCOMPARE(source->GetOrderFromIdentBridge(1), nullptr);
        QCOMPARE(source->GetOrderFromIdentBridgeHist(1), buy);
        QCOMPARE(source->GetOrderFromIdentBridge(2), nullptr);
        // still marked, now closed
        QCOMPARE(list.changes().markedOrders(), std::vector<TOrderMainNew *>{buy});
    }

    // Equal tickets on two servers: only the pair of the order's own source counts.
    void pairingOnlyFromOwnSource()
    {
        SourceList list;
        TSource *server1 = list.AddSource(makeSource(1, "MT4_SERVER"));
        TSource *server2 = list.AddSource(makeSource(2, "MT4_SERVER"));
        TSource *venue = list.AddSource(makeSource(3, "LMAX"));
        TOrderMainNew *client1 = addOrder(*addUser(*server1, 1, 100), 55);
        TOrderMainNew *client2 = addOrder(*addUser(*server2, 2, 200), 55);
        TUserBridge *cover = addUser(*venue, 3, 300);
        TOrderMainNew *cover1 = addOrder(*cover, 9001, true, ORDER_SELL_BRIDGE);
        TOrderMainNew *cover2 = addOrder(*cover, 9002, true, ORDER_SELL_BRIDGE);
        // The links go in the reverse order of the servers, yet each client still finds the cover
        // named by its own source's link. In these calls the arguments line up as client source
        // key, venue source key, client ticket and cover ticket.
        server2->AddCompare(TCompareObject::CreateLink(2, 3, 55, 9002));
        server1->AddCompare(TCompareObject::CreateLink(1, 3, 55, 9001));
        // Init_CL_Order runs on both sides, and each side ends up pointing at the other.
        client1->Init_CL_Order();
        client2->Init_CL_Order();
        cover1->Init_CL_Order();
        cover2->Init_CL_Order();
        QCOMPARE(client1->Order_CL, cover1);
        QCOMPARE(client2->Order_CL, cover2);
        QCOMPARE(cover1->Order_CL, client1);
        QCOMPARE(cover2->Order_CL, client2);
        // The reverse lookup from the second cover yields the client ticket 55.
        QCOMPARE(venue->GetOrder_CL_Revers_Error(cover2), 55);
        // The expected text gives the partner's state followed by its ticket.
        QCOMPARE(client1->GetTextCLOrder(), QStringLiteral(" Open  9001"));
    }

    // A client and its cover find each other whichever of them is closed.
    void partnersOfClosedOrders_data()
    {
        QTest::addColumn<bool>("clientOpen");
        QTest::addColumn<bool>("coverOpen");
        QTest::newRow("both open") << true << true;
        QTest::newRow("client closed") << false << true;
        QTest::newRow("cover closed") << true << false;
        QTest::newRow("both closed") << false << false;
    }

    void partnersOfClosedOrders()
    {
        QFETCH(bool, clientOpen);
        QFETCH(bool, coverOpen);
        SourceList list;
        TSource *server = list.AddSource(makeSource(1, "MT4_SERVER"));
        TSource *venue = list.AddSource(makeSource(2, "LMAX"));
        TOrderMainNew *client = addOrder(*addUser(*server, 1, 100), 8, clientOpen);
        TOrderMainNew *cover = addOrder(*addUser(*venue, 2, 200), 80, coverOpen, ORDER_SELL_BRIDGE);
        server->AddCompare(TCompareObject::CreateLink(1, 2, 8, 80));
        client->Init_CL_Order();
        cover->Init_CL_Order();
        QCOMPARE(client->Order_CL, cover);
        QCOMPARE(cover->Order_CL, client);
        // PartnersOf returns the single cover in all four open and closed combinations.
        QCOMPARE(list.PartnersOf(client), QList<TOrderMainNew *>{cover});
    }

    void pairingPrefersOpenAndFirstAccount()
    {
        SourceList list;
        TSource *server = list.AddSource(makeSource(1, "MT4_SERVER"));
        TSource *venue = list.AddSource(makeSource(2, "CFH"));
        TOrderMainNew *client = addOrder(*addUser(*server, 1, 100), 7);
        TUserBridge *first = addUser(*venue, 2, 200);
        TUserBridge *second = addUser(*venue, 3, 300);
        TOrderMainNew *closedFirst = addOrder(*first, 70, false);
        addOrder(*second, 70, true);
        server->AddCompare(TCompareObject::CreateLink(1, 2, 7, 70));
        // Ticket 70 exists closed in the first account and open in the second, and the closed one
        // in the first account is returned. Account order therefore comes before open state.
        QCOMPARE(server->GetOrder_CL(client, nullptr), closedFirst);
        TOrderMainNew *openFirst = addOrder(*first, 70, true);
        // Once the first account also holds an open 70, that open order wins over its closed one.
        QCOMPARE(server->GetOrder_CL(client, nullptr), openFirst);
        QCOMPARE(server->GetOrder_CL_Hist(client, nullptr), closedFirst);
        // Passing the client's own source as the second argument yields no partner.
        QCOMPARE(server->GetOrder_CL(client, server), nullptr);
        // The earlier lookups leave their result in Order_CL.
        QCOMPARE(client->Order_CL, openFirst);
        bool fromHistory = true;
        // The reverse lookup from the closed cover finds the open client and clears fromHistory.
        // fromHistory starts true, so the change can be seen.
        QCOMPARE(venue->GetOrder_CL_Revers(closedFirst, true, &fromHistory), client);
        QVERIFY(!fromHistory);
        // The last pair of a source wins.
        TOrderMainNew *other = addOrder(*first, 71);
        server->AddCompare(TCompareObject::CreateLink(1, 2, 7, 71));
        QCOMPARE(server->GetOrder_CL(client, nullptr), other);
    }

    void removalDropsEveryReference()
    {
        SourceList list;
        TSource *server = list.AddSource(makeSource(1, "MT4_SERVER"));
        TSource *venue = list.AddSource(makeSource(2, "LMAX"));
        // The aggregator lists the venue, so removing the venue can also be checked against that
        // list.
        TSource *aggregator = list.AddSource(TSource::CreateAgg());
        aggregator->ListAgregator = {venue};
        TUserBridge *clientUser = addUser(*server, 1, 100);
        TOrderMainNew *client = addOrder(*clientUser, 5);
        TUserBridge *coverUser = addUser(*venue, 2, 200);
        TOrderMainNew *cover = addOrder(*coverUser, 50);
        server->AddCompare(TCompareObject::CreateLink(1, 2, 5, 50));
        // Both sources hold the same link, so the pair is known from either side.
        venue->AddCompare(TCompareObject::CreateLink(1, 2, 5, 50));
        client->Init_CL_Order();
        cover->Init_CL_Order();
        QCOMPARE(client->Order_CL, cover);
        QCOMPARE(cover->Order_CL, client);
        list.changes().markOrder(cover);
        list.changes().markAccount(coverUser);

        QSignalSpy orders(&list, &SourceList::aboutToRemoveOrder);
        QSignalSpy users(&list, &SourceList::aboutToRemoveUser);
        // Taking the order out hands ownership to the test. Afterwards the partner's pointer, the
        // change marks and the ident lookup are all cleared, and one aboutToRemoveOrder has been
        // emitted.
        std::unique_ptr<TOrderMainNew> taken = coverUser->TakeOrder(cover);
        QCOMPARE(taken.get(), cover);
        QCOMPARE(client->Order_CL, nullptr);
        QCOMPARE(orders.size(), 1);
        QVERIFY(list.changes().markedOrders().empty());
        QVERIFY(!isMarkedChanged(cover));
        QCOMPARE(venue->GetOrderFromIdentBridge(50), nullptr);
        // The order is destroyed only after the checks, so any pointer still left to it would
        // dangle from here on.
        taken.reset();

        // A new order with the same ticket pairs again, which sets up the account-removal step.
        TOrderMainNew *again = addOrder(*coverUser, 50);
        client->Init_CL_Order();
        QCOMPARE(client->Order_CL, again);
        // Removing the account clears the same kinds of reference one level up and emits
        // aboutToRemoveUser once.
        auto user = venue->TakeUser(coverUser);
        QCOMPARE(users.size(), 1);
        QCOMPARE(client->Order_CL, nullptr);
        QVERIFY(list.changes().markedAccounts().empty());
        QCOMPARE(venue->GetUserLogin(200), nullptr);
        user.reset();

        TOrderMainNew *third = addOrder(*addUser(*venue, 3, 300), 50);
        client->Init_CL_Order();
        QCOMPARE(client->Order_CL, third);
        QSignalSpy sources(&list, &SourceList::aboutToRemoveSource);
        // Removing the whole source clears the partner pointer, empties the aggregator's list and
        // drops the source from the key lookup.
        auto gone = list.TakeSource(venue);
        QCOMPARE(sources.size(), 1);
        QCOMPARE(client->Order_CL, nullptr);
        QVERIFY(aggregator->ListAgregator.isEmpty());
        QCOMPARE(list.GetSourcePK(2), nullptr);
        gone.reset();
        // With the venue gone, the cover source named by the link no longer exists, so pairing
        // again finds nothing.
        client->Init_CL_Order();
        QCOMPARE(client->Order_CL, nullptr);
    }

    void controlLinksIdempotentAndRemoved()
    {
        SourceList list;
        FakeGroups groups;
        TSource *control = list.AddSource(makeSource(1, "MT4_TERMINAL"));
        // control_margin=S1 names the terminal source by its name. The group directory supplies
        // Control_login for group 7.
        TSource *qor = list.AddSource(makeSource(2, "QOR_FIX", {"control_margin=S1"}));
        qor->SetGroupsMT4(&groups);
        TUserBridge *direct = addUser(*control, 1, 400);
        TUserBridge *groupController = addUser(*control, 2, 500);
        TUserBridge *a = addUser(*qor, 3, 10, {"Control_login=400"});
        TUserBridge *b = addUser(*qor, 4, 11);
        b->PK_GROUP_MT4 = 7;
        TUserBridge *c = addUser(*qor, 5, 12);
        c->PK_GROUP_MT4 = 7;
        // Only the QOR source, whose parameter names the other one, reports the control link.
        QVERIFY(qor->getControlMarga(*control));
        QVERIFY(!control->getControlMarga(*qor));

        // Two runs must give the same links and the same controlled list, with no duplicates.
        for (int run = 0; run < 2; ++run) {
            qor->CreateControlUser_QOR_FIX();
            // Account a is linked both ways to the account whose login its own Control_login
            // names.
            QCOMPARE(a->UserBridgeQOR(), direct);
            QCOMPARE(direct->UserBridgeQOR(), a);
            // Accounts b and c have no key of their own, so they take Control_login=500 from group
            // 7. Both point at the login-500 account, which keeps them in its list but points at
            // nobody itself.
            QCOMPARE(b->UserBridgeQOR(), groupController);
            QCOMPARE(c->UserBridgeQOR(), groupController);
            QCOMPARE(groupController->UserBridgeQOR(), nullptr);
            QCOMPARE(groupController->List_Control(), (QList<TUserBridge *>{b, c}));
        }
        QCOMPARE(a->GetNameAB_Copyer(), QStringLiteral("Copy/400"));
        // Removing a controlled account drops it from the controller's list. Removing a controller
        // clears the pointers of the accounts it controlled.
        auto taken = qor->TakeUser(b);
        QCOMPARE(groupController->List_Control(), QList<TUserBridge *>{c});
        auto takenController = control->TakeUser(groupController);
        QCOMPARE(c->UserBridgeQOR(), nullptr);
        auto takenDirect = control->TakeUser(direct);
        QCOMPARE(a->UserBridgeQOR(), nullptr);
        // Without a linked account, the copier name reads Copy/Free instead of a login.
        QCOMPARE(a->GetNameAB_Copyer(), QStringLiteral("Copy/Free"));
    }

    void lamp()
    {
        SourceList list;
        TSource *source = list.AddSource(makeSource(1, "LMAX"));
        QSignalSpy changed(&list, &SourceList::lampChanged);
        // Status 1 lights the lamp and stores the time correction 30.
        list.ApplySourceStatus(source, 1, 30);
        QCOMPARE(source->lamp, LampState::Lit);
        QCOMPARE(source->correct_time, 30);
        QVERIFY(source->GetStatus_JvLED());
        // The same status again emits no further lampChanged.
        list.ApplySourceStatus(source, 1, 30);
        QCOMPARE(changed.size(), 1);
        // Ten ageing rounds keep a lit lamp lit. The eleventh darkens it and resets
        // interval_control to 0.
        for (int round = 0; round < 10; ++round)
            list.AgeLamps();
        QCOMPARE(source->lamp, LampState::Lit);
        list.AgeLamps();
        QCOMPARE(source->lamp, LampState::Dark);
        QCOMPARE(source->interval_control, 0);
        // Status 2 shows dark blue. That makes three changes in all: lit, dark and dark blue.
        list.ApplySourceStatus(source, 2, 0);
        QCOMPARE(source->lamp, LampState::DarkBlue);
        QCOMPARE(changed.size(), 3);
    }

    void lookupsAndQueues()
    {
        SourceList list;
        TSource *first = list.AddSource(makeSource(4, "LMAX"));
        // A second source with the same key 4 and name S4 is accepted, but both lookups keep
        // returning the first.
        list.AddSource(std::make_unique<TSource>(4, "S4"));
        QCOMPARE(list.GetSourcePK(4), first);
        QCOMPARE(list.GetSourceName("S4"), first);
        TUserBridge *user = addUser(*first, 1, 10);
        list.changes().markAccount(user);
        // Marking the same account twice keeps one entry. drain returns it and empties the marks.
        list.changes().markAccount(user);
        QCOMPARE(list.changes().drain().accounts, std::vector<TUserBridge *>{user});
        QVERIFY(list.changes().markedAccounts().empty());
        // A ticket of -1 finds no order.
        QCOMPARE(first->GetOrderFromIdentBridge(-1), nullptr);
    }
};

// Runs each private slot without a GUI application. The moc include is needed because the QObject
// class is declared in this file.
QTEST_GUILESS_MAIN(TestSource)
#include "tst_source.moc"
