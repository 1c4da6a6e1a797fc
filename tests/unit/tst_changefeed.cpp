// The change feed: a change is handed out once per drain, a removed object never, nothing is
// kept after a drain, and the refresh cycle drains it whether or not anybody listens.

#include "model/changefeed.h"
#include "session/consolesession.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Chooses which of the fixture's objects `mark` touches.
enum class Kind
{
    Source,
    Symbol,
    Account,
    Order
};

// One source with two symbols, two accounts of two open orders each.
struct Fixture
{
    // Symbols 10 "EURUSD" and 11 "GBPUSD"; accounts 100 and 101 with logins 1000 and 1001; each
    // account buys 100000 at 1.1 once on each symbol. Order idents are 10a + o + 1, giving 1, 2,
    // 11, 12, so orders[0] and orders[1] belong to accounts[0], orders[2] and orders[3] to
    // accounts[1], and orders[0] and orders[2] are on symbols[0].
    Fixture()
    {
        source = list.AddSource(std::make_unique<TSource>(
            1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        for (const auto &[pk, name] : {std::pair{10, "EURUSD"}, std::pair{11, "GBPUSD"}}) {
            auto symbol = std::make_unique<TSymbolSource>();
            symbol->PK_SymbolSource = pk;
            symbol->Name_many = QString::fromLatin1(name);
            symbols.push_back(source->AddSymbol(std::move(symbol)));
        }
        for (int a = 0; a < 2; ++a) {
            auto user = std::make_unique<TUserBridge>();
            user->PK_USER = 100 + a;
            user->Login = 1000 + a;
            TUserBridge *added = source->AddUser(std::move(user));
            accounts.push_back(added);
            for (int o = 0; o < 2; ++o) {
                auto order = std::make_unique<TOrderMainNew>();
                order->IdentOrder = 10 * a + o + 1;
                order->TypeOrder = ORDER_BUY_BRIDGE;
                order->ValueOrder = 100000;
                order->PriceOpen = 1.1;
                order->SymbolSource = symbols[std::size_t(o)];
                order->InfoMany = order->SymbolSource->Name_many;
                orders.push_back(added->AddOpenOrder(std::move(order)));
            }
        }
    }

    // `at` indexes the symbol, account or order list; it is ignored for Kind::Source, as there is
    // one source. A symbol is marked together with its source.
    void mark(Kind kind, int at)
    {
        switch (kind) {
        case Kind::Source:
            markChanged(source);
            break;
        case Kind::Symbol:
            markChanged(source, symbols[std::size_t(at)]);
            break;
        case Kind::Account:
            markChanged(accounts[std::size_t(at)]);
            break;
        case Kind::Order:
            markChanged(orders[std::size_t(at)]);
            break;
        }
    }

    SourceList list;
    TSource *source = nullptr;
    std::vector<TSymbolSource *> symbols;
    std::vector<TUserBridge *> accounts;
    std::vector<TOrderMainNew *> orders;
};

} // namespace

// Lets QTest::addColumn<Kind> and QFETCH carry Kind values in the data-driven tests.
Q_DECLARE_METATYPE(Kind)

namespace {

// Linear search by value, here by pointer identity.
template <class T> bool holds(const std::vector<T> &list, const T &item)
{
    return std::find(list.cbegin(), list.cend(), item) != list.cend();
}

} // namespace

class TestChangeFeed final : public QObject
{
    Q_OBJECT

private slots:
    void changeSeenOncePerDrain_data();
    void changeSeenOncePerDrain();
    void removalWhileMarked_data();
    void removalWhileMarked();
    void orderMarkedAfterARemovalAtItsAddress();
    void nothingRetainedAfterDrain();
    void tickMarksHoldersAtTheDrain();
    void refreshCycleDrainsWithoutAListener();
    void refreshCycleNeverRunsInsideItself();
    void sessionDrainsFromItsCreation();
};

void TestChangeFeed::changeSeenOncePerDrain_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("source") << Kind::Source;
    QTest::newRow("symbol") << Kind::Symbol;
    QTest::newRow("account") << Kind::Account;
    QTest::newRow("order") << Kind::Order;
}

// Each round marks index 1 then index 0 three times: the batch holds each object once, in the
// order first marked, and the drain clears the object's own change flag. The second round shows a
// drained object can be handed out again.
void TestChangeFeed::changeSeenOncePerDrain()
{
    QFETCH(Kind, kind);
    Fixture f;
    for (int round = 0; round < 2; ++round) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            // Marking the same object again before a drain must not add a second entry.
            f.mark(kind, 1);
            f.mark(kind, 0);
        }
        const ChangeBatch batch = f.list.changes().drain();
        switch (kind) {
        case Kind::Source:
            QCOMPARE(batch.sources, std::vector<TSource *>{f.source});
            QVERIFY(!f.source->key_delta_source);
            break;
        case Kind::Symbol:
            QCOMPARE(batch.symbols, (std::vector<ChangedSymbol>{{f.source, f.symbols[1]},
                                                                {f.source, f.symbols[0]}}));
            QVERIFY(!f.symbols[0]->Key_delta_price && !f.symbols[1]->Key_delta_price);
            break;
        case Kind::Account:
            QCOMPARE(batch.accounts, (std::vector<TUserBridge *>{f.accounts[1], f.accounts[0]}));
            QVERIFY(!f.accounts[0]->key_delta_PL && !f.accounts[1]->key_delta_PL);
            break;
        case Kind::Order:
            // Orders 1 and 0 both belong to accounts[0], so that account appears once in the
            // batch's accounts.
            QCOMPARE(batch.orders, (std::vector<TOrderMainNew *>{f.orders[1], f.orders[0]}));
            // The refresh cycle redraws the accounts of changed orders too.
            QCOMPARE(batch.accounts, std::vector<TUserBridge *>{f.accounts[0]});
            QVERIFY(!isMarkedChanged(f.orders[0]));
            break;
        }
        // Seen once: the next drain is empty until something changes again.
        QVERIFY(f.list.changes().drain().isEmpty());
    }
}

void TestChangeFeed::removalWhileMarked_data()
{
    QTest::addColumn<QString>("removal");
    QTest::newRow("order") << QStringLiteral("order");
    QTest::newRow("order closed, then taken") << QStringLiteral("closed order");
    QTest::newRow("account") << QStringLiteral("account");
    QTest::newRow("symbol") << QStringLiteral("symbol");
    QTest::newRow("source") << QStringLiteral("source");
}

// Marks all nine objects, 4 orders, 2 accounts, 2 symbols and the source, then takes one away. Its
// mark and those of everything it holds must leave the feed at once; e.g. taking account 0 drops
// it and orders 0 and 1, so markCount falls from 9 to 6.
void TestChangeFeed::removalWhileMarked()
{
    QFETCH(QString, removal);
    Fixture f;
    for (int i = 0; i < 4; ++i)
        f.mark(Kind::Order, i);
    for (int i = 0; i < 2; ++i) {
        f.mark(Kind::Account, i);
        f.mark(Kind::Symbol, i);
    }
    f.mark(Kind::Source, 0);
    std::vector<const void *> gone;
    std::unique_ptr<TOrderMainNew> order;
    std::unique_ptr<TUserBridge> user;
    std::unique_ptr<TSymbolSource> symbol;
    std::unique_ptr<TSource> source;
    if (removal == QLatin1String("order")) {
        order = f.accounts[0]->TakeOrder(f.orders[0]);
        gone = {f.orders[0]};
    } else if (removal == QLatin1String("closed order")) {
        // The order moves to history first, so its mark must be dropped when it is taken from
        // there too.
        f.accounts[0]->MoveToHistory(f.orders[0]);
        order = f.accounts[0]->TakeOrder(f.orders[0]);
        gone = {f.orders[0]};
    } else if (removal == QLatin1String("account")) {
        user = f.source->TakeUser(f.accounts[0]);
        gone = {f.accounts[0], f.orders[0], f.orders[1]};
    } else if (removal == QLatin1String("symbol")) {
        symbol = f.source->TakeSymbol(f.symbols[0]);
        gone = {f.symbols[0]};
    } else {
        // Taking the source takes all nine marked objects with it, leaving no marks.
        source = f.list.TakeSource(f.source);
        gone = {f.source,    f.symbols[0], f.symbols[1], f.accounts[0], f.accounts[1],
                f.orders[0], f.orders[1],  f.orders[2],  f.orders[3]};
    }
    const qsizetype before = 4 + 2 + 2 + 1;
    QCOMPARE(f.list.changes().markCount(), before - qsizetype(gone.size()));
    // Freed before the drain: the drain must not touch it.
    order.reset();
    user.reset();
    symbol.reset();
    source.reset();
    const ChangeBatch batch = f.list.changes().drain();
    // Only addresses are compared; the casts read none of the freed objects.
    for (const void *object : gone) {
        QVERIFY(!holds(batch.sources, static_cast<TSource *>(const_cast<void *>(object))));
        QVERIFY(!holds(batch.accounts, static_cast<TUserBridge *>(const_cast<void *>(object))));
        QVERIFY(!holds(batch.orders, static_cast<TOrderMainNew *>(const_cast<void *>(object))));
        QVERIFY(std::none_of(batch.symbols.cbegin(), batch.symbols.cend(),
                             [object](const ChangedSymbol &c) { return c.symbol == object; }));
    }
    // The survivors are all handed out: the count must equal the nine marks less the removed ones,
    // so nothing is lost either.
    const std::size_t handed =
        batch.sources.size() + batch.symbols.size() + batch.accounts.size() + batch.orders.size();
    QCOMPARE(handed, std::size_t(before) - gone.size());
}

// The allocator hands a freed order's memory to the next order: marking that one must hand it
// out once, whether or not it took the address.
void TestChangeFeed::orderMarkedAfterARemovalAtItsAddress()
{
    Fixture f;
    f.mark(Kind::Order, 0);
    f.mark(Kind::Order, 1);
    const TOrderMainNew *freed = f.orders[0];
    // Taking and destroying order 0 drops its mark at once, so before the new order is marked only
    // order 1 remains.
    f.accounts[0]->TakeOrder(f.orders[0]).reset();
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = 99;
    order->SymbolSource = f.symbols[0];
    TOrderMainNew *added = f.accounts[0]->AddOpenOrder(std::move(order));
    QCOMPARE(f.list.changes().markedOrders(), std::vector<TOrderMainNew *>{f.orders[1]});
    // Marked twice, handed out once: the batch holds order 1 and the new order, two in all.
    markChanged(added);
    markChanged(added);
    const ChangeBatch batch = f.list.changes().drain();
    QCOMPARE(std::count(batch.orders.cbegin(), batch.orders.cend(), added), 1);
    QCOMPARE(batch.orders.size(), std::size_t(2));
    QVERIFY(holds(batch.orders, f.orders[1]));
    // Only reports whether the address was reused; the checks hold either way.
    if (added == freed)
        qInfo("the new order took the freed one's address");
    QVERIFY(!isMarkedChanged(added));
}

void TestChangeFeed::nothingRetainedAfterDrain()
{
    Fixture f;
    ChangeFeed &feed = f.list.changes();
    // Marks are bounded by the objects, not by the changes.
    for (int round = 0; round < 1000; ++round) {
        for (int i = 0; i < 4; ++i)
            f.mark(Kind::Order, i);
        f.mark(Kind::Account, round % 2);
    }
    QCOMPARE(feed.markCount(), 4 + 2);
    feed.drain();
    QCOMPARE(feed.markCount(), 0);
    QVERIFY(feed.markedOrders().empty());
    QVERIFY(feed.markedAccounts().empty());
    for (TOrderMainNew *order : f.orders)
        QVERIFY(!isMarkedChanged(order));
    // A drained object marks again like a new one.
    f.mark(Kind::Order, 2);
    QCOMPARE(feed.drain().orders, std::vector<TOrderMainNew *>{f.orders[2]});
}

void TestChangeFeed::tickMarksHoldersAtTheDrain()
{
    Fixture f;
    // The second account holds the first symbol only in its history.
    f.accounts[1]->MoveToHistory(f.orders[2]);
    f.accounts[1]->TakeOrder(f.orders[3]).reset();
    // An account of another symbol only.
    auto other = std::make_unique<TUserBridge>();
    other->Login = 3000;
    TUserBridge *bystander = f.source->AddUser(std::move(other));
    auto order = std::make_unique<TOrderMainNew>();
    order->TypeOrder = ORDER_SELL_BRIDGE;
    order->ValueOrder = 1000;
    order->SymbolSource = f.symbols[1];
    bystander->AddOpenOrder(std::move(order));
    // Clears the marks made while building the setup, so the batch below holds only what the tick
    // caused.
    f.list.changes().drain();

    TSource *source = f.source;
    // The tick on symbol key 10 returns that symbol. Accounts are not marked yet at the tick; they
    // appear at the drain: both holders of symbols[0], open or in history, and not the bystander
    // of symbols[1].
    QCOMPARE(source->ApplyTick(10, 1.2, 1.2002, 1700000000), f.symbols[0]);
    QCOMPARE(f.list.changes().markedAccounts().size(), std::size_t(0));
    const ChangeBatch batch = f.list.changes().drain();
    QCOMPARE(batch.sources, std::vector<TSource *>{source});
    QVERIFY(holds(batch.accounts, f.accounts[0]));
    QVERIFY(holds(batch.accounts, f.accounts[1]));
    QVERIFY(!holds(batch.accounts, bystander));
    // The account's sums stand at the new price: 100000 × (1.2 − 1.1) for the open order of it.
    QVERIFY(qAbs(f.accounts[0]->FloatingProfit() -
                 (f.orders[0]->Profit() + f.orders[1]->Profit())) < 1e-9);
    // Order 0 opened at 1.1 and the new price is 1.2, so 100000 × 0.1 gives a profit of 10000.
    QVERIFY(qAbs(f.orders[0]->Profit() - 100000 * (1.2 - 1.1)) < 1e-6);
}

void TestChangeFeed::refreshCycleDrainsWithoutAListener()
{
    Fixture f;
    // start() runs the cycle on its timer; within 2000 ms, ten periods of 200 ms, the marks are
    // drained even though no slot is connected.
    RefreshCycle cycle(f.list);
    f.mark(Kind::Order, 0);
    f.mark(Kind::Source, 0);
    cycle.start();
    QCOMPARE(RefreshCycle::PeriodMs, 200);
    QTRY_COMPARE_WITH_TIMEOUT(f.list.changes().markCount(), 0, 2000);

    // The spy connects after the first drain and gets the batch of a later mark as the first
    // argument of refreshed.
    QSignalSpy refreshed(&cycle, &RefreshCycle::refreshed);
    f.mark(Kind::Symbol, 1);
    QVERIFY(refreshed.wait(2000));
    const auto batch = refreshed.takeFirst().at(0).value<ChangeBatch>();
    QCOMPARE(batch.symbols, (std::vector<ChangedSymbol>{{f.source, f.symbols[1]}}));
}

void TestChangeFeed::refreshCycleNeverRunsInsideItself()
{
    Fixture f;
    RefreshCycle cycle(f.list);
    int rounds = 0;
    // Starts true, so the check below proves the nested runOnce ran and returned false.
    bool inner = true;
    connect(&cycle, &RefreshCycle::refreshed, this, [&](const ChangeBatch &) {
        ++rounds;
        f.mark(Kind::Account, 0);
        // Called from inside refreshed, runOnce must return false and do nothing, so rounds stays
        // 1 and the account mark waits for the next round.
        inner = cycle.runOnce();
    });
    f.mark(Kind::Order, 1);
    QVERIFY(cycle.runOnce());
    QCOMPARE(rounds, 1);
    QVERIFY(!inner);
    // What the listener marked waits for the next round.
    QCOMPARE(f.list.changes().markedAccounts(), std::vector<TUserBridge *>{f.accounts[0]});
}

void TestChangeFeed::sessionDrainsFromItsCreation()
{
    // The session starts its refresh cycle at construction: a mark is cleared within 2000 ms
    // without any start() call.
    ConsoleSession session;
    QVERIFY(session.refreshCycle().isActive());
    TSource *source = session.addSource(std::make_unique<TSource>(
        1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
    markChanged(source);
    QVERIFY(source->key_delta_source);
    QTRY_VERIFY_WITH_TIMEOUT(!source->key_delta_source, 2000);
    QCOMPARE(session.sources().changes().markCount(), 0);
}

QTEST_GUILESS_MAIN(TestChangeFeed)
#include "tst_changefeed.moc"
