/*
 * Tests that netting fills one account and symbol at a time gives the same result as netting the
 * whole source. Random lists check NetFillsFifo against TSource::CreateHystOrderFIX, and example
 * streams go through ApplyOrderEvent on a venue in AccountSymbol scope. Random message streams are
 * fed to two Models, one in AccountSymbol scope and one in Source scope, and compared after every
 * message. Each Model holds three sources with three symbols and three accounts each, plus an
 * InboundIndex over its SourceList that ApplyOrderEvent keeps in step. describe flattens every
 * open and closed order into one line, so the comparisons check every field.
 */
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/fillnetting.h"
#include "model/inboundindex.h"
#include "model/order.h"
#include "model/orderlifecycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

// Fills of a FIX clearing or QOR_FIX source netted where they land (the message's account and
// symbol) must give what netting every account of the source gives after every message.
namespace {

// The time origin; fill times are set as Base plus seconds, or plus 60 seconds per minute in the
// example rows.
constexpr int Base = 1700000000;
// Symbol index s stands for pk_symbol 10 + s, both in Model and in orderRecord.
const char *const SymbolNames[] = {"EURUSD", "GBPUSD", "USDJPY"};
constexpr int Logins[] = {101, 102, 103};

struct SourceSpec
{
    int pk;
    const char *kind;
};
// A FIX clearing venue, the bridge's own FIX front end, and a server that never nets.
constexpr SourceSpec Sources[] = {{1, "LMAX"}, {2, "QOR_FIX"}, {3, "MT4_SERVER"}};

// Builds a bare order; crc and Status_order keep their defaults unless the caller sets them.
std::unique_ptr<TOrderMainNew> makeOrder(int ticket, int symbol, TTypeOrderBridge type, int volume,
                                         int time, double price)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = ticket;
    order->InfoMany = QString::fromLatin1(SymbolNames[symbol]);
    order->TypeOrder = type;
    order->ValueOrder = volume;
    order->TimeOrderCreate = time;
    order->PriceOpen = price;
    return order;
}

// Builds an order message for source `pkSource`. Its symbol PK is 10 + symbol, its close price is
// 0.001 above the open price, and its profit is 7, so a close carries values that differ from the
// open.
TcommandSendOrder orderRecord(int pkSource, TOperationOrder op, int ticket, int login, int symbol,
                              int type, int volume, int time, double price)
{
    TcommandSendOrder record;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pkSource};
    record.ident_oper = op;
    record.ident_order = ticket;
    record.login_user = login;
    record.pk_symbol = 10 + symbol;
    record.type_order = type;
    record.value_order = volume;
    record.time_open = time;
    record.Price_open = price;
    record.Price_close = price + 0.001;
    record.profit = 7;
    return record;
}

// A null order prints "-". %.12g prints enough digits that prices differing beyond a pip still
// compare unequal.
QString describeOrder(const TOrderMainNew *order)
{
    if (!order)
        return QStringLiteral("-");
    return QString::asprintf("#%d %s type %d vol %d crc %d open %d@%.12g close %d@%.12g profit "
                             "%.12g closes #%d op %d comm %.12g swap %.12g",
                             order->IdentOrder, qPrintable(order->InfoMany), int(order->TypeOrder),
                             order->ValueOrder, int(order->crc), order->TimeOrderCreate,
                             order->PriceOpen, order->TimeOrderClose, order->PriceClose,
                             order->profit, order->IdentOrder_Close, int(order->typeOperation),
                             order->Comission, order->storage);
}

class Model
{
public:
    // `index` is built over `list`, which works only because `list` is declared before `index` and
    // so is constructed first.
    explicit Model(NettingScope nettingScope) : scope(nettingScope), index(list)
    {
        for (const SourceSpec &spec : Sources) {
            TSource *source = list.AddSource(
                std::make_unique<TSource>(spec.pk, QStringLiteral("S%1").arg(spec.pk),
                                          QStringList{QStringLiteral("SOURCE=") + spec.kind}));
            for (int s = 0; s < int(std::size(SymbolNames)); ++s) {
                auto symbol = std::make_unique<TSymbolSource>();
                symbol->PK_SymbolSource = 10 + s;
                symbol->Name_many = QString::fromLatin1(SymbolNames[s]);
                symbol->SetDigits(5);
                symbol->value_1 = 1.1;
                symbol->value_2 = 1.1002;
                source->AddSymbol(std::move(symbol));
            }
            for (const int login : Logins)
                addAccount(source, login);
        }
    }

    TUserBridge *addAccount(TSource *source, int login)
    {
        auto user = std::make_unique<TUserBridge>();
        // PK_USER is the source PK times 1000 plus the login; login 102 on source 2 gets 2102,
        // unique across sources.
        user->PK_USER = source->PK_SOURCE * 1000 + login;
        user->Login = login;
        return source->AddUser(std::move(user));
    }

    OrderEventResult apply(const TcommandSendOrder &record)
    {
        // The source is found by the PK in the record head, so records may only name sources 1 to
        // 3. The log callback drops every message.
        TSource *source = list.GetSourcePK(record.head.PK_Source);
        return ApplyOrderEvent(*source, record, index, scope, [](const QString &) {});
    }

    // Open and closed orders of every account, in list order, with every field netting sets.
    QStringList describe() const
    {
        QStringList lines;
        for (const auto &source : list.Sources()) {
            for (const auto &user : source->ListUser()) {
                const QString at = QStringLiteral("%1/%2 ").arg(source->PK_SOURCE).arg(user->Login);
                for (const auto &order : user->ListOrderUser())
                    lines.append(at + QStringLiteral("open ") + describeOrder(order.get()));
                for (const auto &order : user->ListOrderHyst())
                    lines.append(at + QStringLiteral("closed ") + describeOrder(order.get()));
            }
        }
        return lines;
    }

    // Declared in this order on purpose: the constructor hands `list` to `index`.
    NettingScope scope;
    SourceList list;
    InboundIndex index;
};

} // namespace

class TestFillNetting final : public QObject
{
    Q_OBJECT
private slots:
    void fastNettingEqualsPlainNetting_data();
    void fastNettingEqualsPlainNetting();
    void fillNettedInItsGroup_data();
    void fillNettedInItsGroup();
    void modifiedFillNetsWithTheNextFill();
    void accountSymbolEqualsWholeSource_data();
    void accountSymbolEqualsWholeSource();
};

void TestFillNetting::fastNettingEqualsPlainNetting_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make every failing row reproducible.
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// The linear netting of a list against the plain quadratic one, on lists that mix symbols,
// directions, pending orders, equal times, empty volumes and orders paired or closed already.
void TestFillNetting::fastNettingEqualsPlainNetting()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const auto source = std::make_unique<TSource>(1, QStringLiteral("venue"),
                                                  QStringList{QStringLiteral("SOURCE=LMAX")});
    int pairings = 0;
    for (int round = 0; round < 20; ++round) {
        // Two owners hold twin copies of each order, so the two netting routines never see each
        // other's changes.
        std::vector<std::unique_ptr<TOrderMainNew>> plainOwned;
        std::vector<std::unique_ptr<TOrderMainNew>> fastOwned;
        std::vector<TOrderMainNew *> plain;
        std::vector<TOrderMainNew *> fast;
        const int count = random.bounded(30);
        for (int i = 0; i < count; ++i) {
            const int pick = random.bounded(20);
            // 9 in 20 orders are buys, 9 in 20 are sells, and the rest take pending types 2 to 5.
            const TTypeOrderBridge type =
                pick < 9
                    ? ORDER_BUY_BRIDGE
                    : (pick < 18 ? ORDER_SELL_BRIDGE : TTypeOrderBridge(2 + random.bounded(4)));
            // About one order in 15 has volume 0; the others have 10 to 50.
            const int volume = random.bounded(15) == 0 ? 0 : 10 * (1 + random.bounded(5));
            const int symbol = random.bounded(2);
            // Times within ten seconds of each other make equal creation times common.
            const int time = Base + random.bounded(10);
            const double price = 1.1 + random.bounded(50) * 1e-4;
            const int state = random.bounded(20);
            for (auto *owned : {&plainOwned, &fastOwned}) {
                owned->push_back(makeOrder(i + 1, symbol, type, volume, time, price));
                // About one order in ten starts with crc 1 or 2, the rest with -1; one in twenty
                // gets Status_order 1.
                owned->back()->crc = state == 0 ? 1 : (state == 1 ? 2 : -1);
                owned->back()->Status_order = state == 2 ? 1 : 0;
            }
            plain.push_back(plainOwned.back().get());
            fast.push_back(fastOwned.back().get());
        }
        // The pairing counts must match, and so must every order, field by field.
        const int plainPairings = source->CreateHystOrderFIX(plain);
        QCOMPARE(NetFillsFifo(fast), plainPairings);
        pairings += plainPairings;
        for (std::size_t i = 0; i < plain.size(); ++i)
            QCOMPARE(describeOrder(fast[i]), describeOrder(plain[i]));
    }
    // At least one pairing across the 20 rounds, or the comparison shows nothing.
    QVERIFY(pairings > 0);
}

void TestFillNetting::fillNettedInItsGroup_data()
{
    // Fills as "ticket:login:symbol:B|S:volume:minute:price" on the venue; after the last one the
    // account 101's open orders as "ticket:B|S:volume" and its closed trades as
    // "ticket:B|S:volume:open minute:close minute:open price:close price", in the order they
    // went to the history (the open list is walked from last to first).
    QTest::addColumn<QStringList>("fills");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("closed");
    QTest::newRow("equal volumes close the earlier fill, the later is consumed")
        << QStringList{"1:101:0:B:100:0:1.1", "2:101:0:S:100:5:1.2"} << QStringList{}
        << QStringList{"1:B:100:0:5:1.1:1.2"};
    QTest::newRow("earlier fill larger: the later carries the closed part")
        << QStringList{"1:101:0:B:300:0:1.1", "2:101:0:S:100:5:1.2"} << QStringList{"1:B:200"}
        << QStringList{"2:B:100:0:5:1.1:1.2"};
    QTest::newRow("earlier fill smaller: it is the closed trade")
        << QStringList{"1:101:0:S:100:0:1.2", "2:101:0:B:300:5:1.1"} << QStringList{"2:B:200"}
        << QStringList{"1:S:100:0:5:1.2:1.1"};
    // First in, first out: the sell of 150 closes all 100 of ticket 1 and 50 of ticket 2, leaving
    // 50 of ticket 2 open.
    QTest::newRow("first in first out over three fills")
        << QStringList{"1:101:0:B:100:0:1.1", "2:101:0:B:100:1:1.15", "3:101:0:S:150:5:1.2"}
        << QStringList{"2:B:50"} << QStringList{"3:B:50:1:5:1.15:1.2", "1:B:100:0:5:1.1:1.2"};
    QTest::newRow("another symbol stays open")
        << QStringList{"1:101:0:B:100:0:1.1", "2:101:1:S:100:5:1.2"}
        << QStringList{"1:B:100", "2:S:100"} << QStringList{};
    QTest::newRow("another account stays open")
        << QStringList{"1:101:0:B:100:0:1.1", "2:102:0:S:100:5:1.2"} << QStringList{"1:B:100"}
        << QStringList{};
}

void TestFillNetting::fillNettedInItsGroup()
{
    QFETCH(QStringList, fills);
    QFETCH(QStringList, open);
    QFETCH(QStringList, closed);
    // Nets only the account and symbol a message lands on.
    Model model(NettingScope::AccountSymbol);
    TSource *venue = model.list.GetSourcePK(1);
    // A settled venue: what follows must not need the whole-source netting.
    model.apply(orderRecord(1, ORDER_ACTIVE, 99, 103, 0, ORDER_BUY_BRIDGE, 1, Base, 1));
    QVERIFY(model.index.isNettingSettled(venue));

    QSet<std::int64_t> left;
    for (const QString &text : fills) {
        const QStringList f = text.split(':');
        const OrderEventResult result =
            model.apply(orderRecord(1, ORDER_CREATE, f[0].toInt(), f[1].toInt(), f[2].toInt(),
                                    f[3] == "B" ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE,
                                    f[4].toInt(), Base + 60 * f[5].toInt(), f[6].toDouble()));
        // Every fill must report its own moved tickets instead of asking for all partners. The
        // tickets collected in `left` are checked against the closed trades below.
        QVERIFY(!result.allPartners);
        for (const std::int64_t key : result.movedTickets)
            left.insert(key);
    }
    // The index followed in place: it was never thrown away, and it agrees with the lists.
    QVERIFY(model.index.isValid());
    QVERIFY(model.index.isNettingSettled(venue));
    TUserBridge *user = venue->GetUserLogin(101);
    // The index's open group for account 101 and EURUSD must equal the open list filtered by
    // symbol, in the same order.
    const QList<TOrderMainNew *> &group = model.index.openOrdersOfAccountSymbol(user, "EURUSD");
    QList<TOrderMainNew *> scanned;
    for (const auto &order : user->ListOrderUser()) {
        if (order->InfoMany == "EURUSD")
            scanned.append(order.get());
    }
    QCOMPARE(group, scanned);

    QStringList gotOpen;
    for (const auto &order : user->ListOrderUser())
        gotOpen.append(QStringLiteral("%1:%2:%3")
                           .arg(order->IdentOrder)
                           .arg(order->TypeOrder == ORDER_BUY_BRIDGE ? "B" : "S")
                           .arg(order->ValueOrder));
    QCOMPARE(gotOpen, open);
    QStringList gotClosed;
    for (const auto &order : user->ListOrderHyst()) {
        // Every closed trade carries crc 1 and ORDER_CLOSE.
        QCOMPARE(int(order->crc), 1);
        QCOMPARE(order->typeOperation, ORDER_CLOSE);
        gotClosed.append(QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                             .arg(order->IdentOrder)
                             .arg(order->TypeOrder == ORDER_BUY_BRIDGE ? "B" : "S")
                             .arg(order->ValueOrder)
                             .arg((order->TimeOrderCreate - Base) / 60)
                             .arg((order->TimeOrderClose - Base) / 60)
                             .arg(order->PriceOpen)
                             .arg(order->PriceClose));
        // Every ticket netting closed is among those whose partner links are recomputed.
        QVERIFY(left.contains(TicketKey(1, order->IdentOrder)));
    }
    QCOMPARE(gotClosed, closed);
}

// A modification turns a pending order into a fill outside netting; the venue's next fill, in
// any account, nets it, as the whole-source netting would.
void TestFillNetting::modifiedFillNetsWithTheNextFill()
{
    Model model(NettingScope::AccountSymbol);
    TSource *venue = model.list.GetSourcePK(1);
    // A buy fill of 100 followed by a sell limit of 100, a pending order that netting leaves open.
    model.apply(orderRecord(1, ORDER_CREATE, 1, 101, 0, ORDER_BUY_BRIDGE, 100, Base, 1.1));
    model.apply(
        orderRecord(1, ORDER_CREATE, 2, 101, 0, ORDER_SELL_LIMIT_BRIDGE, 100, Base + 5, 1.2));
    QCOMPARE(venue->GetUserLogin(101)->ListOrderUser().size(), std::size_t(2));
    const OrderEventResult modified =
        model.apply(orderRecord(1, FILLED_ORDER, 2, 101, 0, ORDER_SELL_BRIDGE, 100, Base + 5, 1.2));
    QVERIFY(modified.modified);
    QVERIFY(modified.movedTickets.isEmpty());
    QCOMPARE(venue->GetUserLogin(101)->ListOrderUser().size(), std::size_t(2));

    const OrderEventResult next =
        model.apply(orderRecord(1, ORDER_CREATE, 3, 102, 1, ORDER_BUY_BRIDGE, 100, Base + 9, 1.3));
    QVERIFY(venue->GetUserLogin(101)->ListOrderUser().empty());
    QCOMPARE(venue->GetUserLogin(101)->ListOrderHyst().size(), std::size_t(1));
    QVERIFY(next.movedTickets.contains(TicketKey(1, 1)));
    QVERIFY(next.movedTickets.contains(TicketKey(1, 2)));
    QCOMPARE(venue->GetUserLogin(102)->ListOrderUser().size(), std::size_t(1));
}

void TestFillNetting::accountSymbolEqualsWholeSource_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 20; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Random fill streams: creates (mostly market fills), closes, deletes, modifications and fills
// of pending orders, activations; fills loaded before the first message; reloads, removed orders
// and removed accounts in between. After every message both models must hold the same open
// lists and the same closed trades, field by field, and leave the same order for the views.
void TestFillNetting::accountSymbolEqualsWholeSource()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The same stream goes to both models; any difference is a netting difference.
    Model local(NettingScope::AccountSymbol);
    Model whole(NettingScope::Source);

    // Fills loaded from the database are not netted until the source's first fill.
    for (Model *model : {&local, &whole}) {
        // A fresh generator with the same seed gives both models the same loaded orders: tickets
        // 500 to 503 per account, created before Base.
        QRandomGenerator load(seed);
        for (const auto &source : model->list.Sources()) {
            for (const auto &user : source->ListUser()) {
                for (int i = 0; i < 4; ++i) {
                    user->AddOpenOrder(
                        makeOrder(500 + i, load.bounded(2),
                                  load.bounded(2) ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE,
                                  10 * (1 + load.bounded(3)), Base - 100 + load.bounded(50), 1.1));
                }
            }
        }
    }
    // Loading alone nets nothing, so the models start equal.
    QCOMPARE(local.describe(), whole.describe());

    // 5 of the 11 entries are creates, so most messages are fills.
    static const TOperationOrder ops[] = {ORDER_CREATE, ORDER_CREATE, ORDER_CREATE,   ORDER_CREATE,
                                          ORDER_CREATE, ORDER_CLOSE,  ORDER_DELETE,   ORDER_MODIFY,
                                          FILLED_ORDER, ORDER_ACTIVE, ORDER_MODIFY_AB};
    int closedTrades = 0;
    int otherGroupsNetted = 0;
    QStringList previous = local.describe();
    for (int step = 0; step < 300; ++step) {
        const int pick = random.bounded(100);
        QString own;
        QString ownSymbol;
        if (pick < 3) {
            // A reload: the index is rebuilt and knows nothing settled.
            local.index.invalidate();
        } else if (pick < 6) {
            // An order removed by the bridge (code 23), in both models.
            const int pk = Sources[random.bounded(2)].pk;
            const int login = Logins[random.bounded(3)];
            const int ticket = 1 + random.bounded(30);
            for (Model *model : {&local, &whole}) {
                TUserBridge *user = model->list.GetSourcePK(pk)->GetUserLogin(login);
                // The ticket may not exist in the account, and then nothing is taken.
                if (TOrderMainNew *order = user ? user->GetOrderIdent(ticket) : nullptr)
                    user->TakeOrder(order);
            }
        } else if (pick < 8) {
            // An account goes and comes back empty.
            const int pk = Sources[random.bounded(2)].pk;
            const int login = Logins[random.bounded(3)];
            for (Model *model : {&local, &whole}) {
                TSource *source = model->list.GetSourcePK(pk);
                // The account is taken if present and added back empty under the same login and
                // PK_USER.
                if (TUserBridge *user = source->GetUserLogin(login))
                    source->TakeUser(user);
                model->addAccount(source, login);
            }
        } else {
            // One message in ten goes to source 3, the MT4 server.
            const int pk = random.bounded(10) == 0 ? 3 : Sources[random.bounded(2)].pk;
            const TOperationOrder op = ops[random.bounded(int(std::size(ops)))];
            // One message in eight has a pending type from 2 to 5; the others are buys (0) or
            // sells (1).
            const int type = random.bounded(8) == 0 ? 2 + random.bounded(4) : random.bounded(2);
            const TcommandSendOrder record = orderRecord(
                pk, op, 1 + random.bounded(30), Logins[random.bounded(3)], random.bounded(2), type,
                10 * (1 + random.bounded(4)), Base + random.bounded(200),
                random.bounded(5) == 0 ? 0 : 1.1 + random.bounded(100) * 1e-4);

            const OrderEventResult got = local.apply(record);
            const OrderEventResult want = whole.apply(record);
            // Both models must also return the same order for the message.
            QCOMPARE(describeOrder(got.order), describeOrder(want.order));
            // The account prefix and symbol name of the message's group, used below to spot lines
            // that changed in other groups.
            own = QStringLiteral("%1/%2 ").arg(pk).arg(record.login_user);
            ownSymbol = QString::fromLatin1(SymbolNames[record.pk_symbol - 10]);
        }
        const QStringList got = local.describe();
        const QStringList want = whole.describe();
        if (!own.isEmpty()) {
            // Lines of groups other than the message's that changed: deferred groups at work.
            const QSet<QString> before(previous.cbegin(), previous.cend());
            for (const QString &line : got) {
                // A new line outside the message's account and symbol shows netting of another
                // group.
                if (!before.contains(line) && !(line.startsWith(own) && line.contains(ownSymbol)))
                    ++otherGroupsNetted;
            }
        }
        previous = got;
        // Print every line that differs before failing, so the failing step can be read.
        if (got != want) {
            for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
                if (got.value(i) != want.value(i))
                    qWarning().noquote() << "step" << step << "\n  got " << got.value(i)
                                         << "\n  want" << want.value(i);
            }
            QFAIL("netting where the fill lands differs from netting the whole source");
        }
    }
    // The index's groups, kept in place through the stream, against a plain walk of the lists.
    for (const auto &source : local.list.Sources()) {
        for (const auto &user : source->ListUser()) {
            for (const char *symbol : SymbolNames) {
                const QString name = QString::fromLatin1(symbol);
                QList<TOrderMainNew *> open;
                std::vector<TOrderMainNew *> buys;
                std::vector<TOrderMainNew *> sells;
                // Only orders of this symbol are kept. Market buys and sells are also split by
                // side, and pending types go to neither side.
                for (const auto &order : user->ListOrderUser()) {
                    if (order->InfoMany != name)
                        continue;
                    open.append(order.get());
                    if (order->TypeOrder == ORDER_BUY_BRIDGE)
                        buys.push_back(order.get());
                    else if (order->TypeOrder == ORDER_SELL_BRIDGE)
                        sells.push_back(order.get());
                }
                QCOMPARE(local.index.openOrdersOfAccountSymbol(user.get(), name), open);
                for (auto *side : {&buys, &sells}) {
                    // Within a side the fills are ordered by creation time, with ties keeping the
                    // open list's order; the index's fills must come out in the same order.
                    std::stable_sort(side->begin(), side->end(), [](auto *a, auto *b) {
                        return a->TimeOrderCreate < b->TimeOrderCreate;
                    });
                    std::vector<TOrderMainNew *> indexed;
                    for (const auto &key :
                         local.index.openFillsOfAccountSymbol(user.get(), name, side == &buys))
                        indexed.push_back(key.order);
                    QVERIFY(indexed == *side);
                }
            }
        }
    }
    for (const QString &line : local.describe())
        closedTrades +=
            line.contains(QLatin1String(" closed ")) && line.contains(QLatin1String(" crc 1 "));
    // The streams netted fills, and netted groups other than the message's (loaded fills,
    // modified fills, reloads), or the comparison proves little.
    QVERIFY(closedTrades > 0);
    // Both counts must be positive: netting happened, and some of it reached groups other than the
    // message's.
    QVERIFY(otherGroupsNetted > 0);
}

QTEST_GUILESS_MAIN(TestFillNetting)
#include "tst_fillnetting.moc"
