/*
 * Drives InboundHandlers with bridge messages built in the test and checks what each one leaves in
 * the model, in the change feed, in signals and in the DebugLog. init builds a SourceList with a
 * server source and a terminal source, each holding two 5-digit symbols priced 1.1 / 1.1002, and
 * three accounts, of which Hidden is in a group the viewer may not see. It then pins the handler
 * clock to 1700000500. Messages go in as LinkMessage views of whole byte arrays through handleMain
 * or handleTick. Many tests first call drain() or logTexts() to empty the change feed and the log,
 * so that only the step under test is checked.
 */
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/inboundindex.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr int Server = 1; // MT4 server "MT4 one"
constexpr int Cover = 2;  // MT4 terminal "Cover"
constexpr int Eurusd = 11;
constexpr int Gbpusd = 12;
constexpr int Client = 5001;
constexpr int Hidden = 5002; // an account of a group nobody may see
constexpr int CoverLogin = 9001;

// Builds one message: a header whose length is 12 plus the body size, then the body.
QByteArray message(qint32 code, qint32 pk, const QByteArray &body)
{
    ByteWriter writer;
    TcommandSend{code, qint32(TcommandSend::Size + body.size()), pk}.encode(writer);
    writer.writeBytes(body);
    return writer.take();
}

// The view holds the whole byte array, header included, with the code, length and source key taken
// from its first 12 bytes.
LinkMessage view(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    return LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes};
}

// Defaults give a buy of 100000 on EURUSD for Client at 1.1; each test changes only the fields it
// needs.
struct OrderFields
{
    TOperationOrder op = ORDER_CREATE;
    int ticket = 1;
    int login = Client;
    int symbol = Eurusd;
    TTypeOrderBridge type = ORDER_BUY_BRIDGE;
    double open = 1.1;
    double close = 0;
    double sl = 0;
    double tp = 0;
    double profit = 0;
    int value = 100000;
    int timeOpen = 1700000000;
    int timeClose = 0;
    double commission = 0;
    double swap = 0;
};

// The header length is the full order record size, so the message is one complete record.
QByteArray orderMessage(int pk, const OrderFields &f)
{
    TcommandSendOrder record;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pk};
    record.ident_oper = f.op;
    record.ident_order = f.ticket;
    record.pk_symbol = f.symbol;
    record.value_order = f.value;
    record.Price_open = f.open;
    record.Price_close = f.close;
    record.time_open = f.timeOpen;
    record.time_close = f.timeClose;
    record.value_sl = f.sl;
    record.value_tp = f.tp;
    record.type_order = f.type;
    record.login_user = f.login;
    record.profit = f.profit;
    record.comission = f.commission;
    record.storage = f.swap;
    return record.encoded();
}

QByteArray ints(std::initializer_list<qint32> values)
{
    ByteWriter writer;
    for (const qint32 value : values)
        writer.writeInt32(value);
    return writer.take();
}

// The body is the sub-code, the account key, then the full account record.
QByteArray accountMessage(int pk, int subCode, int pkUser, const TUserRecord &record)
{
    ByteWriter writer;
    writer.writeInt32(subCode);
    writer.writeInt32(pkUser);
    record.encode(writer);
    return message(LinkCode::AccountEvent, pk, writer.take());
}

// The header's source key is 0, and the source key the handler uses comes from the body; 77 goes
// in as the second source key.
QByteArray logMessage(int kind, double days, int pkSource, const QString &text)
{
    ByteWriter writer;
    writer.writeInt32(kind);
    writer.writeDouble(days);
    writer.writeInt32(0);
    writer.writeInt32(pkSource);
    writer.writeInt32(77);
    QByteArray utf16(1024, '\0');
    // Writes UTF-16 little-endian, low byte first, and stops at 512 units, so a 512-unit text
    // leaves no terminating zero.
    for (qsizetype i = 0; i < text.size() && i < 512; ++i) {
        utf16[2 * i] = char(text.at(i).unicode() & 0xff);
        utf16[2 * i + 1] = char(text.at(i).unicode() >> 8);
    }
    writer.writeBytes(utf16);
    return message(LinkCode::ServerLogLine, 0, writer.take());
}

// The body is the symbol key followed by each 24-byte tick record.
QByteArray historyMessage(int pk, int pkSymbol, const QList<TTickSaveRec> &records)
{
    ByteWriter writer;
    writer.writeInt32(pkSymbol);
    for (const TTickSaveRec &record : records)
        record.encode(writer);
    return message(LinkCode::TickHistory, pk, writer.take());
}

// Names two groups, key 7 "visible" and key 8 "hidden"; only group 7 may be used by the viewing
// manager, which makes Hidden's accounts invisible.
class OneVisibleGroup final : public GroupMT4Directory
{
public:
    int GroupKey(const QString &name) const override
    {
        // Any other name gets key -1.
        return name == "visible" ? 7 : name == "hidden" ? 8 : -1;
    }
    QString GroupName(int pk) const override
    {
        return pk == 7 ? QStringLiteral("visible") : pk == 8 ? QStringLiteral("hidden") : QString();
    }
    std::optional<bool> UseForManager(int pk, const ViewingManager &) const override
    {
        return pk == 7;
    }
    std::optional<bool> Show(int) const override { return true; }
    std::optional<QStringList> UserParams(int) const override { return QStringList(); }
};

} // namespace

class TestInbound final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void orderCreateAddsPricesAndQueues();
    void orderCreateBeforeFirstTickKeepsBridgeProfit();
    void orderSkipPaths();
    void orderCreateDuplicateIsNotQueued();
    void orderClose();
    void orderCloseUnknownTicketOnlyLogs();
    void orderModifyIsQueued();
    void filledPendingOrderPricesAgainstItsOpenPrice();
    void filledPendingOrderTakesTheFillsTimeAndCharges();
    void orderModifyUnknownTicketQueuesNothing();
    void orderActive();
    void nettingFreesTheNewFill();
    void orderModifyAB();
    void clearingCopyLinksBothOrders();
    void accountConnection();
    void accountAdded();
    void accountAddedTwiceIsUpdated();
    void accountRemoved();
    void accountChanged_data();
    void accountChanged();
    void accountEventUnknownLogin();
    void serverLogLine();
    void serverLogLineErrorIndicatorOnlyForReadableLines();
    void serverLogLineWithShowLogOff();
    void accountRiskText();
    void symbolPrecisionText();
    void clearingOrderChanged();
    void clearingOrderRemoved();
    void lastPriceWithoutDatabaseLogsTheCount();
    void configRowOtherKindDoesNothing();
    void shortMessagesAreSkipped_data();
    void shortMessagesAreSkipped();
    void tickRepricesOnlyThatSymbolOnThatSource();
    void tickWithSamePricesOnlyCounts();
    void tickRepricingFollowsCloseAndRemoval();
    void accountFigures();
    void tickHistoryKeepsChangesAndReplaces();
    void tickHistoryUnknownSymbol();
    void nonFiniteTickNeitherChangesNorPoisons_data();
    void nonFiniteTickNeitherChangesNorPoisons();
    void nonFiniteOrderRecordRefused_data();
    void nonFiniteOrderRecordRefused();
    void nonFiniteAccountFiguresRefused_data();
    void nonFiniteAccountFiguresRefused();
    void nonFiniteAccountRecordFigures();
    void nonFiniteTickHistoryRecordsDropped();

private:
    TOrderMainNew *create(const OrderFields &fields, int pk = Server);
    void main(const QByteArray &bytes) { m_handlers->handleMain(view(bytes)); }
    void tick(const QByteArray &bytes) { m_handlers->handleTick(view(bytes)); }
    QStringList logTexts();
    // What the short-message checks compare: every place a main-link message leaves a trace.
    QStringList traces();
    // What the change feed holds of one source, and a refresh cycle's drain.
    QList<TOrderMainNew *> markedOrders(const TSource *source) const;
    QList<TUserBridge *> markedAccounts(const TSource *source) const;
    ChangeBatch drain() { return m_list->changes().drain(); }

    std::unique_ptr<SourceList> m_list;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<InboundHandlers> m_handlers;
    OneVisibleGroup m_groups;
    TSource *m_server = nullptr;
    TSource *m_cover = nullptr;
    // Client's account on the server, key 100, group 7.
    TUserBridge *m_client = nullptr;
    // The server's second account, key 101, in the group the manager may not see.
    TUserBridge *m_hidden = nullptr;
    TUserBridge *m_coverUser = nullptr;
};

void TestInbound::init()
{
    m_list = std::make_unique<SourceList>();
    m_log = std::make_unique<DebugLog>();
    m_server = m_list->AddSource(
        std::make_unique<TSource>(Server, "MT4 one", QStringList{"SOURCE=MT4_SERVER"}));
    m_cover = m_list->AddSource(
        std::make_unique<TSource>(Cover, "Cover", QStringList{"SOURCE=MT4_TERMINAL"}));
    m_server->SetGroupsMT4(&m_groups);
    for (TSource *source : {m_server, m_cover}) {
        for (const auto &[pk, name] : {std::pair{Eurusd, "EURUSD"}, std::pair{Gbpusd, "GBPUSD"}}) {
            auto symbol = std::make_unique<TSymbolSource>();
            symbol->PK_SymbolSource = pk;
            symbol->PK_SOURCE = source->PK_SOURCE;
            symbol->Name_many = name;
            symbol->SetDigits(5);
            symbol->value_1 = 1.1;
            symbol->value_2 = 1.1002;
            source->AddSymbol(std::move(symbol));
        }
    }
    const auto account = [](TSource *source, int pk, int login, int group) {
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = pk;
        user->Login = login;
        user->PK_GROUP_MT4 = group;
        return source->AddUser(std::move(user));
    };
    m_client = account(m_server, 100, Client, 7);
    m_hidden = account(m_server, 101, Hidden, 8);
    m_coverUser = account(m_cover, 200, CoverLogin, 0);
    // The handlers work on the list and log owned by the test, so both must outlive them; cleanup
    // resets the handlers first.
    m_handlers = std::make_unique<InboundHandlers>(*m_list, m_log.get());
    // A fixed clock, so timestamps the handlers set, such as a symbol's time_last_modif, can be
    // compared exactly.
    m_handlers->setClock([] { return std::int64_t(1700000500); });
    InboundViewer viewer;
    viewer.manager.name = "dealer";
    m_handlers->setViewer(viewer);
}

void TestInbound::cleanup()
{
    m_handlers.reset();
    m_list.reset();
    m_log.reset();
}

TOrderMainNew *TestInbound::create(const OrderFields &fields, int pk)
{
    // Sends the record, then finds the order through its source, account and ticket; it returns
    // nullptr if any of them is missing.
    main(orderMessage(pk, fields));
    TSource *source = m_list->GetSourcePK(pk);
    TUserBridge *user = source ? source->GetUserLogin(fields.login) : nullptr;
    return user ? user->GetOrderIdent(fields.ticket) : nullptr;
}

QList<TOrderMainNew *> TestInbound::markedOrders(const TSource *source) const
{
    QList<TOrderMainNew *> orders;
    // The change feed holds every source's orders, and each test checks only one source's.
    for (TOrderMainNew *order : m_list->changes().markedOrders()) {
        if (order->ParentOrder == source)
            orders.append(order);
    }
    return orders;
}

QList<TUserBridge *> TestInbound::markedAccounts(const TSource *source) const
{
    QList<TUserBridge *> accounts;
    for (TUserBridge *user : m_list->changes().markedAccounts()) {
        if (user->Parent == source)
            accounts.append(user);
    }
    return accounts;
}

QStringList TestInbound::logTexts()
{
    QStringList texts;
    // takeLines empties the log, so each call returns only what came since the last one.
    for (const QString &line : m_log->takeLines())
        texts.append(line.mid(9)); // after "hh:mm:ss "
    return texts;
}

void TestInbound::orderCreateAddsPricesAndQueues()
{
    OrderFields fields;
    fields.ticket = 31;
    fields.profit = 55;
    // The bridge's profit of 55 is replaced here, since the symbol already has a price.
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    QCOMPARE(order->user_order, m_client);
    QCOMPARE(order->ParentOrder, m_server);
    QCOMPARE(order->InfoMany, QStringLiteral("EURUSD"));
    // Priced against the symbol once the account holds it: 100000 × (1.1 − 1.1).
    QCOMPARE(order->Profit(), 100000 * (1.1 - 1.1));
    QCOMPARE(m_server->count_order, 1);
    // Creating an order flags the source as changed as well as queueing the order and its account.
    QVERIFY(m_server->key_delta_source);
    QCOMPARE(markedOrders(m_server), QList<TOrderMainNew *>{order});
    QCOMPARE(markedAccounts(m_server), QList<TUserBridge *>{m_client});
    const QStringList lines = logTexts();
    QVERIFY(lines.contains("ORDER_CREATE  MT4 one   " + order->GetString()));

    // A second create moves the price: the profit follows the symbol, not the bridge.
    m_server->GetSymbol(Eurusd)->value_1 = 1.1010;
    fields.ticket = 32;
    TOrderMainNew *second = create(fields);
    QVERIFY(second);
    QVERIFY(qAbs(second->Profit() - 100000 * (1.1010 - 1.1)) < 1e-6);
}

void TestInbound::orderCreateBeforeFirstTickKeepsBridgeProfit()
{
    // A zeroed bid and ask count as no price yet.
    m_server->GetSymbol(Eurusd)->value_1 = 0;
    m_server->GetSymbol(Eurusd)->value_2 = 0;
    OrderFields fields;
    fields.profit = 12.5;
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    // With no symbol price the order keeps the bridge's profit.
    QCOMPARE(order->Profit(), 12.5);
}

void TestInbound::orderSkipPaths()
{
    OrderFields fields;
    // An order for unknown source 99 leaves no count and no log line.
    main(orderMessage(99, fields));
    QCOMPARE(m_server->count_order, 0);
    QVERIFY(logTexts().isEmpty());

    fields.login = 4242;
    main(orderMessage(Server, fields));
    // An unknown login still counts the order on the source, but no account gets it and nothing is
    // queued.
    QCOMPARE(m_server->count_order, 1);
    QVERIFY(markedOrders(m_server).isEmpty());
    QVERIFY(markedAccounts(m_server).isEmpty());
    QVERIFY(logTexts().contains("tmp_user = nil socket "));
    for (const auto &user : m_server->ListUser())
        QVERIFY(user->ListOrderUser().empty());
}

void TestInbound::orderCreateDuplicateIsNotQueued()
{
    OrderFields fields;
    fields.ticket = 40;
    TOrderMainNew *first = create(fields);
    QVERIFY(first);
    drain();
    // The same ticket again: the account keeps a single order and nothing new is queued.
    main(orderMessage(Server, fields));
    QCOMPARE(m_client->ListOrderUser().size(), size_t(1));
    QVERIFY(markedOrders(m_server).isEmpty());
    QVERIFY(markedAccounts(m_server).isEmpty());
}

void TestInbound::orderClose()
{
    OrderFields fields;
    fields.ticket = 50;
    TOrderMainNew *order = create(fields);
    // The change feed and the log are emptied, so only the close is checked.
    drain();
    logTexts();
    fields.op = ORDER_CLOSE;
    fields.close = 1.1050;
    fields.timeClose = 1700000900;
    fields.profit = -3.25;
    fields.commission = -7;
    fields.swap = -0.4;
    main(orderMessage(Server, fields));
    QVERIFY(m_client->ListOrderUser().empty());
    QCOMPARE(m_client->ListOrderHyst().size(), size_t(1));
    // Closing moves the same order object from the open list to the history list.
    QCOMPARE(m_client->ListOrderHyst().front().get(), order);
    QCOMPARE(order->TimeOrderClose, 1700000900);
    QCOMPARE(order->PriceClose, 1.1050);
    QCOMPARE(order->typeOperation, ORDER_CLOSE);
    QCOMPARE(order->profit, -3.25);
    // Commission and swap of the closed trade are the bridge's final ones, as it stores them.
    QCOMPARE(order->Comission, -7.0);
    QCOMPARE(order->storage, -0.4);
    QCOMPARE(markedOrders(m_server), QList<TOrderMainNew *>{order});
    const QStringList lines = logTexts();
    QCOMPARE(lines.size(), 1);
    // The close log line starts with the ticket after the source name.
    QVERIFY(lines.first().startsWith("ORDER_CLOSE  MT4 one   50 "));
}

void TestInbound::orderCloseUnknownTicketOnlyLogs()
{
    OrderFields fields;
    // ORDER_DELETE of an unknown ticket writes an ORDER_CLOSE line and moves nothing.
    fields.op = ORDER_DELETE;
    fields.ticket = 404;
    main(orderMessage(Server, fields));
    QVERIFY(m_client->ListOrderHyst().empty());
    QVERIFY(markedOrders(m_server).isEmpty());
    const QStringList lines = logTexts();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("ORDER_CLOSE  MT4 one   404 "));
}

void TestInbound::orderModifyIsQueued()
{
    OrderFields fields;
    fields.ticket = 60;
    TOrderMainNew *order = create(fields);
    drain();
    fields.op = ORDER_MODIFY;
    fields.sl = 1.09;
    fields.tp = 1.12;
    main(orderMessage(Server, fields));
    // A modification takes the record's SL and TP.
    QCOMPARE(order->ValueSL, 1.09);
    QCOMPARE(order->ValueTP, 1.12);
    QCOMPARE(order->typeOperation, ORDER_MODIFY);
    QCOMPARE(markedOrders(m_server), QList<TOrderMainNew *>{order});
    QCOMPARE(markedAccounts(m_server), QList<TUserBridge *>{m_client});
    // A second modification before the refresh does not repeat the order in the queue.
    main(orderMessage(Server, fields));
    // Still one entry: a queued order is not added twice.
    QCOMPARE(markedOrders(m_server).size(), 1);
}

void TestInbound::filledPendingOrderPricesAgainstItsOpenPrice()
{
    OrderFields fields;
    fields.ticket = 70;
    fields.type = ORDER_BUY_LIMIT_BRIDGE;
    // A pending order sent with open price 0.
    fields.open = 0;
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    m_server->GetSymbol(Eurusd)->value_1 = 1.1030;
    // The fill changes the type to a buy and sets the fill's open price.
    fields.op = FILLED_ORDER;
    fields.type = ORDER_BUY_BRIDGE;
    fields.open = 1.1010;
    main(orderMessage(Server, fields));
    QCOMPARE(order->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(order->PriceOpen, 1.1010);
    // A buy closes at the bid, here 1.1030.
    QCOMPARE(order->ClosePrice(), 1.1030);
    // Against the open price it now has, not against 0.
    QVERIFY(qAbs(order->Profit() - 100000 * (1.1030 - 1.1010)) < 1e-6);
}

// A pending order announced with its trigger price, filled later: the position's open time,
// commission and swap are the fill's (a plain modification keeps them).
void TestInbound::filledPendingOrderTakesTheFillsTimeAndCharges()
{
    OrderFields fields;
    fields.ticket = 71;
    fields.type = ORDER_BUY_STOP_BRIDGE;
    fields.open = 1.1050;
    fields.timeOpen = 1700000000;
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    QCOMPARE(order->Comission, 0.0);

    fields.op = ORDER_MODIFY;
    fields.sl = 1.09;
    // The modification carries a new time and commission, which must not be taken.
    fields.timeOpen = 1700000100;
    fields.commission = -9;
    main(orderMessage(Server, fields));
    QCOMPARE(order->ValueSL, 1.09);
    QCOMPARE(order->TimeOrderCreate, 1700000000);
    QCOMPARE(order->Comission, 0.0);

    fields.op = FILLED_ORDER;
    fields.type = ORDER_BUY_BRIDGE;
    fields.open = 1.1052;
    fields.timeOpen = 1700000500;
    fields.commission = -3.5;
    fields.swap = -0.2;
    main(orderMessage(Server, fields));
    QCOMPARE(order->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(order->PriceOpen, 1.1052);
    // The fill takes the record's open time, commission and swap.
    QCOMPARE(order->TimeOrderCreate, 1700000500);
    QCOMPARE(order->Comission, -3.5);
    QCOMPARE(order->storage, -0.2);

    // A fill record without a time keeps the time the order has.
    fields.timeOpen = 0;
    main(orderMessage(Server, fields));
    QCOMPARE(order->TimeOrderCreate, 1700000500);
}

void TestInbound::orderModifyUnknownTicketQueuesNothing()
{
    OrderFields fields;
    fields.op = ORDER_MODIFY;
    fields.ticket = 404;
    main(orderMessage(Server, fields));
    QVERIFY(markedOrders(m_server).isEmpty());
    QVERIFY(markedAccounts(m_server).isEmpty());
    // The unknown ticket is logged as an ORDER_MODIFY line.
    QVERIFY(logTexts().first().startsWith("ORDER_MODIFY  MT4 one   404 "));
}

void TestInbound::orderActive()
{
    OrderFields fields;
    fields.ticket = 80;
    fields.type = ORDER_SELL_LIMIT_BRIDGE;
    TOrderMainNew *order = create(fields);
    drain();
    logTexts();
    fields.op = ORDER_ACTIVE;
    // ORDER_ACTIVE on a known ticket updates its open price and SL.
    fields.open = 1.2;
    fields.sl = 1.3;
    main(orderMessage(Server, fields));
    QCOMPARE(order->PriceOpen, 1.2);
    QCOMPARE(order->ValueSL, 1.3);
    QCOMPARE(markedOrders(m_server), QList<TOrderMainNew *>{order});

    drain();
    fields.ticket = 81;
    main(orderMessage(Server, fields));
    const QStringList lines = logTexts();
    QVERIFY(lines.at(0).startsWith("ORDER_ACTIVE  MT4 one   80 "));
    QVERIFY(lines.at(1).startsWith("ORDER_ACTIVE  MT4 one   81 "));
    // The unknown ticket 81 gets its normal line and then an error line.
    QVERIFY(lines.at(2).startsWith("ORDER_ACTIVE ERROR 81 "));
    // The orphan is dropped, not queued.
    QVERIFY(markedOrders(m_server).isEmpty());
    // The account keeps only ticket 80.
    QCOMPARE(m_client->ListOrderUser().size(), size_t(1));
}

void TestInbound::nettingFreesTheNewFill()
{
    // A third source, key 3, whose SOURCE param selects the behaviour under test; its symbol has
    // no price set.
    TSource *qor =
        m_list->AddSource(std::make_unique<TSource>(3, "QOR", QStringList{"SOURCE=QOR_FIX"}));
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = Eurusd;
    symbol->Name_many = "EURUSD";
    qor->AddSymbol(std::move(symbol));
    auto account = std::make_unique<TUserBridge>();
    account->PK_USER = 300;
    account->Login = 7001;
    TUserBridge *user = qor->AddUser(std::move(account));
    OrderFields fields;
    fields.login = 7001;
    fields.ticket = 1;
    TOrderMainNew *opening = create(fields, 3);
    QVERIFY(opening);
    // An opposite fill of the same volume closes the first and is consumed (freed) itself.
    fields.ticket = 2;
    fields.type = ORDER_SELL_BRIDGE;
    // The opposite sell of the same volume closes the buy, and no open order is left for the sell
    // itself.
    main(orderMessage(3, fields));
    QVERIFY(user->ListOrderUser().empty());
    QCOMPARE(user->ListOrderHyst().size(), size_t(1));
    // History holds the buy, so the sell fill left no entry of its own.
    QCOMPARE(user->ListOrderHyst().front().get(), opening);
    // Only live orders are queued.
    for (TOrderMainNew *queued : markedOrders(qor))
        QCOMPARE(queued, opening);
    // A tick after the netting must not reach the consumed fill.
    tick(buildTickPrice(3, Eurusd, 1.2, 1.2002));
}

void TestInbound::orderModifyAB()
{
    OrderFields fields;
    fields.ticket = 90;
    TOrderMainNew *order = create(fields);
    // A new order takes the account's A/B type, A_TYPE here.
    QCOMPARE(order->AB_COPYER, A_TYPE);
    drain();
    m_client->AB_Copyer = B_TYPE;
    fields.op = ORDER_MODIFY_AB;
    // ORDER_MODIFY_AB copies the account's current type, B_TYPE, onto the order.
    main(orderMessage(Server, fields));
    QCOMPARE(order->AB_COPYER, B_TYPE);
    // The A/B change leaves nothing in the change feed.
    QVERIFY(markedOrders(m_server).isEmpty());
}

void TestInbound::clearingCopyLinksBothOrders()
{
    OrderFields client;
    client.ticket = 10;
    TOrderMainNew *clientOrder = create(client);
    OrderFields cover;
    cover.ticket = 20;
    cover.login = CoverLogin;
    TOrderMainNew *coverOrder = create(cover, Cover);
    QVERIFY(clientOrder && coverOrder);
    QCOMPARE(clientOrder->Order_CL, nullptr);
    drain();

    // The body names the client source, the cover source, the client ticket and the cover ticket.
    main(message(LinkCode::ClearingCopy, Server, ints({Server, Cover, 10, 20})));
    QCOMPARE(m_server->ListCompareOrder().size(), size_t(1));
    // Each order then points at the other, and the server source holds one compare pair.
    QCOMPARE(clientOrder->Order_CL, coverOrder);
    QCOMPARE(coverOrder->Order_CL, clientOrder);
    QCOMPARE(markedOrders(m_server), QList<TOrderMainNew *>{clientOrder});
    QCOMPARE(markedOrders(m_cover), QList<TOrderMainNew *>{coverOrder});
    // The client order is marked as modified, and the cover source is flagged as changed.
    QCOMPARE(clientOrder->typeOperation, ORDER_MODIFY);
    QVERIFY(m_cover->key_delta_source);

    // Once the client order is closed, both still find each other.
    client.op = ORDER_CLOSE;
    main(orderMessage(Server, client));
    QVERIFY(!clientOrder->IsOpen());
    QCOMPARE(clientOrder->Order_CL, coverOrder);
    QCOMPARE(coverOrder->Order_CL, clientOrder);

    // An unknown source adds no pair.
    main(message(LinkCode::ClearingCopy, 99, ints({99, Cover, 1, 2})));
    QCOMPARE(m_server->ListCompareOrder().size(), size_t(1));
}

void TestInbound::accountConnection()
{
    // The first int is the account key (100 is Client's PK_USER), the second the connect state.
    main(message(LinkCode::AccountConnection, Server, ints({100, 1})));
    QCOMPARE(m_client->ActiveConnect, 1);
    QCOMPARE(markedAccounts(m_server), QList<TUserBridge *>{m_client});
    main(message(LinkCode::AccountConnection, Server, ints({999, 1})));
    // An unknown key and an unknown source both leave the state at 1.
    main(message(LinkCode::AccountConnection, 99, ints({100, 0})));
    QCOMPARE(m_client->ActiveConnect, 1);
}

void TestInbound::accountAdded()
{
    QSignalSpy added(m_handlers.get(), &InboundHandlers::accountsChanged);
    QSignalSpy row(m_handlers.get(), &InboundHandlers::accountRowChanged);
    TUserRecord record;
    record.login = 6001;
    record.name = "New Client";
    record.group = "visible";
    record.leverage = 200;
    record.send_reports = 4;
    record.enable_change_password = B_TYPE;
    // Sub-code 0 adds the account, with key 300.
    main(accountMessage(Server, 0, 300, record));
    TUserBridge *user = m_server->GetUserLogin(6001);
    QVERIFY(user);
    QCOMPARE(user->PK_USER, 300);
    QCOMPARE(m_server->GetUserPK(300), user);
    QCOMPARE(user->name_user, QStringLiteral("New Client"));
    QCOMPARE(user->leverage, 200);
    // The group name is turned into key 7 through the group directory.
    QCOMPARE(user->PK_GROUP_MT4, 7);
    // The record's send_reports goes to PK_GROUP_BRIDGE_Dealing, and enable_change_password to
    // AB_Copyer.
    QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, 4);
    QCOMPARE(user->AB_Copyer, int(B_TYPE));
    QCOMPARE(user->operation_user, 0);
    QCOMPARE(added.count(), 1);
    QCOMPARE(row.count(), 1);
    // The row signal's second argument is the added account.
    QCOMPARE(row.at(0).at(1).value<TUserBridge *>(), user);

    // Without a database a key of -1 stays -1.
    record.login = 6002;
    // An added account takes the given key, even -1.
    main(accountMessage(Server, 0, -1, record));
    QCOMPARE(m_server->GetUserLogin(6002)->PK_USER, -1);
}

void TestInbound::accountAddedTwiceIsUpdated()
{
    TUserRecord record;
    record.login = Client;
    record.name = "Renamed";
    record.group = "visible";
    record.leverage = 50;
    // Sub-code 0 for a login already held updates that account in place.
    main(accountMessage(Server, 0, 100, record));
    // Two accounts: Client and Hidden, with none added.
    QCOMPARE(m_server->ListUser().size(), size_t(2));
    QCOMPARE(m_server->GetUserLogin(Client), m_client);
    QCOMPARE(m_client->name_user, QStringLiteral("Renamed"));
    QCOMPARE(m_client->leverage, 50);
    // operation_user 2 marks an update, where a new account gets 0.
    QCOMPARE(m_client->operation_user, 2);
}

void TestInbound::accountRemoved()
{
    OrderFields fields;
    fields.ticket = 10;
    create(fields);
    QSignalSpy removing(m_list.get(), &SourceList::aboutToRemoveUser);
    QSignalSpy changed(m_handlers.get(), &InboundHandlers::accountsChanged);
    TUserRecord record;
    record.login = Client;
    // Sub-code 1 removes the account named by the record's login.
    main(accountMessage(Server, 1, 100, record));
    QCOMPARE(removing.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_server->GetUserLogin(Client), nullptr);
    // The removed account's order is taken out of the change feed as well.
    QVERIFY(markedOrders(m_server).isEmpty());
    // A tick after the removal touches no freed order.
    tick(buildTickPrice(Server, Eurusd, 1.2, 1.2002));
}

void TestInbound::accountChanged_data()
{
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("login");
    QTest::addColumn<int>("leverage");
    QTest::addColumn<double>("closedPL");
    QTest::addColumn<int>("marginState");
    QTest::addColumn<int>("operation");
    // Sub-codes 2 and 3 on a visible account take leverage, name and group, and set operation_user
    // to 2.
    QTest::newRow("2 visible") << 2 << Client << 300 << 0.0 << 0 << 2;
    QTest::newRow("3 visible") << 3 << Client << 300 << 0.0 << 0 << 2;
    // On the invisible account nothing is taken, and operation_user is expected to stay -1.
    QTest::newRow("2 invisible") << 2 << Hidden << 0 << 0.0 << 0 << -1;
    // Sub-code 4 takes only the closed result, from the record's interestrate field, even for the
    // invisible account.
    QTest::newRow("4 closed result") << 4 << Client << 0 << 812.5 << 0 << -1;
    QTest::newRow("4 invisible too") << 4 << Hidden << 0 << 812.5 << 0 << -1;
    // Sub-codes 25–27 set status_margin to 0, 1 and 2 and take no leverage.
    QTest::newRow("25") << 25 << Client << 0 << 0.0 << 0 << 2;
    QTest::newRow("26") << 26 << Client << 0 << 0.0 << 1 << 2;
    QTest::newRow("27") << 27 << Client << 0 << 0.0 << 2 << 2;
}

void TestInbound::accountChanged()
{
    QFETCH(int, subCode);
    QFETCH(int, login);
    TUserBridge *user = m_server->GetUserLogin(login);
    // Seeded with 9 so the margin-state rows show that it changes.
    user->status_margin = 9;
    TUserRecord record;
    record.login = login;
    record.leverage = 300;
    record.name = "Changed";
    record.group = "visible";
    record.interestrate = 812.5;
    QSignalSpy row(m_handlers.get(), &InboundHandlers::accountRowChanged);
    // An account key of 0; the account is found by the record's login.
    main(accountMessage(Server, subCode, 0, record));
    QFETCH(int, leverage);
    QFETCH(double, closedPL);
    QFETCH(int, marginState);
    QFETCH(int, operation);
    QCOMPARE(user->leverage, leverage);
    QCOMPARE(user->PL_CLH_Close, closedPL);
    QCOMPARE(user->operation_user, operation);
    if (subCode >= 25)
        QCOMPARE(user->status_margin, marginState);
    if (leverage != 0) {
        QCOMPARE(user->name_user, QStringLiteral("Changed"));
        QCOMPARE(user->group_mt4, QStringLiteral("visible"));
    }
    // Each sub-code emits the row signal once.
    QCOMPARE(row.count(), 1);
}

void TestInbound::accountEventUnknownLogin()
{
    QSignalSpy row(m_handlers.get(), &InboundHandlers::accountRowChanged);
    TUserRecord record;
    record.login = 4242;
    // An unknown login on a known source emits the row signal with a null account.
    main(accountMessage(Server, 2, 0, record));
    // An unknown source emits nothing, so the count is 1.
    main(accountMessage(99, 2, 0, record));
    QCOMPARE(row.count(), 1);
    QCOMPARE(row.at(0).at(1).value<TUserBridge *>(), nullptr);
}

void TestInbound::serverLogLine()
{
    QSignalSpy queued(m_handlers.get(), &InboundHandlers::serverLogLineQueued);
    // The text after %%% is cut off; 0.75 of a day comes out as 18:00:00.
    main(logMessage(1, 45000.75, Server, "copied 1 lot%%%internal detail"));
    QCOMPARE(queued.count(), 1);
    const QList<TFormLogMain> lines = m_handlers->takeLogLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).type_message, 1);
    QCOMPARE(lines.at(0).log_string, QStringLiteral("copied 1 lot"));
    QCOMPARE(lines.at(0).time_string, QStringLiteral("15.03.2023 18:00:00"));
    QCOMPARE(lines.at(0).PK_Source, Server);
    QCOMPARE(lines.at(0).PK_Source_src, 77);
    // A line of kind 1 is queued for the Log tab but not added to ListLogTimer.
    QVERIFY(m_handlers->ListLogTimer().isEmpty());

    // A text of the full 512 units has no terminating zero.
    main(logMessage(0, 45000, Server, QString(512, u'x')));
    QCOMPARE(m_handlers->takeLogLines().at(0).log_string, QString(512, u'x'));
}

void TestInbound::serverLogLineErrorIndicatorOnlyForReadableLines()
{
    InboundViewer viewer = m_handlers->viewer();
    // The viewer may read every line except those of the server source.
    viewer.logLineVisible = [](const QString &, int pkSource) { return pkSource != Server; };
    m_handlers->setViewer(viewer);
    QSignalSpy errors(m_handlers.get(), &InboundHandlers::serverErrorLogged);
    // A line the manager may not read raises nothing: leaving the Log tab could not clear it.
    main(logMessage(3, 45000, Server, "venue down"));
    QCOMPARE(errors.count(), 0);
    QVERIFY(m_handlers->ListLogTimer().isEmpty());
    // Kind 3 from a readable source raises the error signal and goes into ListLogTimer.
    main(logMessage(3, 45000, Cover, "venue down"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_handlers->ListLogTimer().size(), 1);
    // Other kinds never raise it.
    main(logMessage(4, 45000, Cover, "warning"));
    QCOMPARE(errors.count(), 1);
    // The main administrator sees every line.
    viewer.mainAdmin = true;
    m_handlers->setViewer(viewer);
    // With mainAdmin the hidden server line is taken too, and the kind 2 line makes the list 3.
    main(logMessage(2, 45000, Server, "warning"));
    QCOMPARE(m_handlers->ListLogTimer().size(), 3);
    main(logMessage(3, 45000, Server, "venue down"));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(m_handlers->ListLogTimer().size(), 4);
    // Without the Log tab nothing is queued and nothing raised.
    viewer.showLog = false;
    m_handlers->setViewer(viewer);
    // With showLog off the error line is neither listed nor signalled.
    main(logMessage(3, 45000, Server, "venue down"));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(m_handlers->ListLogTimer().size(), 4);
}

void TestInbound::serverLogLineWithShowLogOff()
{
    InboundViewer viewer = m_handlers->viewer();
    viewer.showLog = false;
    m_handlers->setViewer(viewer);
    main(logMessage(0, 45000, Server, "work"));
    QVERIFY(m_handlers->ListLogTimer().isEmpty());
}

void TestInbound::accountRiskText()
{
    QSignalSpy risk(m_handlers.get(), &InboundHandlers::accountRiskReceived);
    // The body is the account key and then the raw risk text to the end of the message.
    main(message(LinkCode::AccountRisk, Server, ints({100}) + QByteArray("risk 12%")));
    QCOMPARE(m_handlers->user_anse_risk(), 100);
    QCOMPARE(m_handlers->string_anse_risk(), QByteArray("risk 12%"));
    QCOMPARE(risk.count(), 1);
    // Invisible account: the key is kept, the text is not.
    main(message(LinkCode::AccountRisk, Server, ints({101}) + QByteArray("secret")));
    // Account key 101 is Hidden, invisible to the viewer.
    QCOMPARE(m_handlers->user_anse_risk(), 101);
    QCOMPARE(m_handlers->string_anse_risk(), QByteArray("risk 12%"));
    // An unknown source changes neither the key nor the text.
    main(message(LinkCode::AccountRisk, 99, ints({100}) + QByteArray("x")));
    QCOMPARE(m_handlers->user_anse_risk(), 101);
}

void TestInbound::symbolPrecisionText()
{
    main(buildPrecisionReply(Server, "1,EURUSD,x,5\n"));
    // The reply text is stored byte for byte.
    QCOMPARE(m_handlers->StringAnse(), QByteArray("1,EURUSD,x,5\n"));
    main(buildPrecisionReply(99, "other"));
    QCOMPARE(m_handlers->StringAnse(), QByteArray("1,EURUSD,x,5\n"));
}

void TestInbound::clearingOrderChanged()
{
    OrderFields fields;
    fields.ticket = 10;
    create(fields);
    logTexts();
    QSignalSpy stale(m_handlers.get(), &InboundHandlers::clearingPanelStale);
    // The body is login, ticket, and a zero; only a known, visible login with a known ticket marks
    // the panel stale.
    main(message(LinkCode::ClearingOrderChanged, Server, ints({Client, 10, 0})));
    QCOMPARE(stale.count(), 1);
    main(message(LinkCode::ClearingOrderChanged, Server, ints({4242, 10, 0})));
    main(message(LinkCode::ClearingOrderChanged, Server, ints({Client, 11, 0})));
    main(message(LinkCode::ClearingOrderChanged, Server, ints({Hidden, 10, 0})));
    main(message(LinkCode::ClearingOrderChanged, 99, ints({Client, 10, 0})));
    QCOMPARE(stale.count(), 1);
    // An unknown login and an unknown ticket each log a line, while the invisible account and the
    // unknown source log nothing.
    QCOMPARE(logTexts(), (QStringList{"221 tmp_user = nil 4242", "22 tmp_order = nil 11"}));
}

void TestInbound::clearingOrderRemoved()
{
    OrderFields fields;
    fields.ticket = 10;
    fields.type = ORDER_BUY_LIMIT_BRIDGE;
    TOrderMainNew *order = create(fields);
    fields.ticket = 11;
    fields.login = Hidden;
    create(fields);
    logTexts();
    QSignalSpy removed(m_handlers.get(), &InboundHandlers::clearingOrderRemoved);
    QSignalSpy announced(m_list.get(), &SourceList::aboutToRemoveOrder);
    // The body is only the ticket, looked up on that source.
    main(message(LinkCode::ClearingOrderRemoved, Server, ints({10})));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 10);
    // The third signal argument is true for this pending order.
    QCOMPARE(removed.at(0).at(2).toBool(), true);
    QCOMPARE(announced.count(), 1);
    // The list announces the order before it is removed.
    QCOMPARE(announced.at(0).at(0).value<TOrderMainNew *>(), order);
    QVERIFY(m_client->ListOrderUser().empty());
    QVERIFY(!markedOrders(m_server).contains(order));

    main(message(LinkCode::ClearingOrderRemoved, Server, ints({10})));
    // A second removal of the same ticket only logs.
    QCOMPARE(logTexts(), QStringList{"23 tmp_order = nil 10"});
    main(message(LinkCode::ClearingOrderRemoved, Server, ints({11})));
    // Ticket 11 belongs to the invisible account: it stays, and no signal is emitted.
    QCOMPARE(m_hidden->ListOrderUser().size(), size_t(1));
    QCOMPARE(removed.count(), 1);
    // A tick after removal must not reach the freed order.
    tick(buildTickPrice(Server, Eurusd, 1.3, 1.3002));
}

void TestInbound::lastPriceWithoutDatabaseLogsTheCount()
{
    QSignalSpy changed(m_handlers.get(), &InboundHandlers::lastPriceChanged);
    main(message(LinkCode::LastPriceChanged, Server, ints({Eurusd})));
    // Without a database the handler logs a record count of 0 and emits no signal.
    QCOMPARE(logTexts(), QStringList{"24 UniQueryRefresh.RecordCount <> 1 0"});
    main(message(LinkCode::LastPriceChanged, 99, ints({Eurusd})));
    QVERIFY(logTexts().isEmpty());
    QCOMPARE(changed.count(), 0);
}

void TestInbound::configRowOtherKindDoesNothing()
{
    QSignalSpy rows(m_handlers.get(), &InboundHandlers::configRowChanged);
    // A config row of key 103 leaves no signal and no log line.
    main(message(LinkCode::ConfigRowChanged, 103, ints({1})));
    // A group change on the server source also leaves no trace.
    main(message(LinkCode::GroupMt4Changed, Server, ints({7})));
    QCOMPARE(rows.count(), 0);
    QVERIFY(logTexts().isEmpty());
}

QStringList TestInbound::traces()
{
    // Counts that any main-link handler here could change, followed by the log lines; calling it
    // empties the log.
    return QStringList{QString::number(m_server->ListUser().size()),
                       QString::number(m_client->ListOrderUser().size()),
                       QString::number(m_client->ActiveConnect),
                       QString::number(m_server->ListCompareOrder().size()),
                       QString::number(m_handlers->ListLogTimer().size()),
                       QString::number(m_handlers->user_anse_risk())} +
           logTexts();
}

void TestInbound::shortMessagesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<int>("bodyBytes"); // what the short message's length admits of the body
    OrderFields order;
    order.ticket = 10;
    TUserRecord record;
    record.login = 6001;
    record.group = "visible";
    // An order message whose header admits only 100 bytes of its record.
    QTest::newRow("3") << orderMessage(Server, order) << 100;
    QTest::newRow("4") << message(LinkCode::ClearingCopy, Server, ints({Server, Cover, 10, 20}))
                       << 12;
    QTest::newRow("5") << message(LinkCode::AccountConnection, Server, ints({100, 1})) << 4;
    QTest::newRow("6") << accountMessage(Server, 0, 300, record) << 600;
    QTest::newRow("7") << logMessage(1, 45000, Server, "copied") << 20;
    QTest::newRow("13") << message(LinkCode::AccountRisk, Server, ints({100}) + "risk") << 2;
    QTest::newRow("22") << message(LinkCode::ClearingOrderChanged, Server, ints({Client, 10, 0}))
                        << 4;
    // A removal message whose header admits no body at all.
    QTest::newRow("23") << message(LinkCode::ClearingOrderRemoved, Server, ints({10})) << 0;
}

void TestInbound::shortMessagesAreSkipped()
{
    QFETCH(QByteArray, whole);
    QFETCH(int, bodyBytes);
    QVERIFY(TcommandSend::Size + bodyBytes < whole.size());
    // The short message stands in the receive buffer as the link hands it over: its header
    // admits `bodyBytes`, and the bytes behind it are the rest of a whole, valid record. A
    // handler that read past its message would find that record and apply it.
    QByteArray buffer = whole;
    const LinkMessage head = view(whole);
    ByteWriter shortHead;
    TcommandSend{head.code, qint32(TcommandSend::Size + bodyBytes), head.PK_Source}.encode(
        shortHead);
    buffer.replace(0, TcommandSend::Size, shortHead.take());
    const LinkMessage shortMessage{head.code, qint32(TcommandSend::Size + bodyBytes),
                                   head.PK_Source,
                                   QByteArrayView(buffer).first(TcommandSend::Size + bodyBytes)};

    const QStringList before = traces();
    m_handlers->handleMain(shortMessage);
    QCOMPARE(traces(), before);
    // The whole record does leave a trace, so the comparison above could have failed.
    main(whole);
    QVERIFY(traces() != before);
}

void TestInbound::tickRepricesOnlyThatSymbolOnThatSource()
{
    OrderFields fields;
    fields.ticket = 1;
    TOrderMainNew *buy = create(fields);
    fields.ticket = 2;
    fields.type = ORDER_BUY_LIMIT_BRIDGE;
    TOrderMainNew *buyLimit = create(fields);
    fields.ticket = 3;
    // A sell, priced at the ask.
    fields.type = ORDER_SELL_BRIDGE;
    TOrderMainNew *sell = create(fields);
    fields.ticket = 4;
    fields.symbol = Gbpusd;
    TOrderMainNew *otherSymbol = create(fields);
    OrderFields cover;
    cover.ticket = 5;
    cover.login = CoverLogin;
    TOrderMainNew *otherSource = create(cover, Cover);
    fields.ticket = 6;
    fields.symbol = Eurusd;
    fields.op = ORDER_CREATE;
    // Ticket 6 is created and then closed at 1.05 below, to show that closed orders are not
    // repriced.
    TOrderMainNew *closed = create(fields);
    fields.op = ORDER_CLOSE;
    fields.close = 1.05;
    main(orderMessage(Server, fields));
    // An account that holds only a closed order of the symbol.
    fields.ticket = 7;
    fields.login = Hidden;
    fields.op = ORDER_CREATE;
    create(fields);
    fields.op = ORDER_CLOSE;
    main(orderMessage(Server, fields));
    QVERIFY(buy && buyLimit && sell && otherSymbol && otherSource && closed);
    QVERIFY(m_hidden->ListOrderUser().empty());
    const double otherProfit = otherSymbol->Profit();
    const double otherClose = otherSymbol->ClosePrice();
    const double otherSourceClose = otherSource->ClosePrice();
    drain();

    tick(buildTickPrice(Server, Eurusd, 1.2000, 1.2003));
    const TSymbolSource *symbol = m_server->GetSymbol(Eurusd);
    QCOMPARE(symbol->value_1, 1.2000);
    QCOMPARE(symbol->value_2, 1.2003);
    QVERIFY(symbol->Key_delta_price);
    // The symbol's change time comes from the pinned clock.
    QCOMPARE(symbol->time_last_modif, 1700000500);
    QCOMPARE(buy->ClosePrice(), 1.2000);
    // A buy closes at the bid: 100000 × (1.2 − 1.1) is about 10000.
    QVERIFY(qAbs(buy->Profit() - 100000 * (1.2000 - 1.1)) < 1e-6);
    QCOMPARE(buyLimit->ClosePrice(), 1.2003);
    // A buy limit takes the ask as its close price and has no profit.
    QCOMPARE(buyLimit->Profit(), 0.0);
    QCOMPARE(sell->ClosePrice(), 1.2003);
    // A sell closes at the ask: 100000 × (1.1 − 1.2003) is about −10030.
    QVERIFY(qAbs(sell->Profit() - 100000 * (1.1 - 1.2003)) < 1e-6);
    QCOMPARE(otherSymbol->ClosePrice(), otherClose);
    QCOMPARE(otherSymbol->Profit(), otherProfit);
    QCOMPARE(otherSource->ClosePrice(), otherSourceClose);
    QCOMPARE(closed->ClosePrice(), 1.05);
    // The source's tick count rises by one per tick.
    QCOMPARE(m_server->count_tick, 1);

    // The refresh cycle marks every account holding the symbol, open or closed, and no other.
    const ChangeBatch batch = drain();
    QCOMPARE(batch.symbols, (std::vector<ChangedSymbol>{{m_server, m_server->GetSymbol(Eurusd)}}));
    const auto marked = [&batch](const TUserBridge *user) {
        return std::find(batch.accounts.cbegin(), batch.accounts.cend(), user) !=
               batch.accounts.cend();
    };
    QVERIFY(marked(m_client));
    // Hidden holds only a closed EURUSD order and is still marked.
    QVERIFY(marked(m_hidden));
    QVERIFY(!marked(m_coverUser));
    QVERIFY(!m_client->key_delta_PL);
    // Draining clears the account's and the symbol's change flags.
    QVERIFY(!symbol->Key_delta_price);
    // The floating profit sums the account's open orders only.
    QCOMPARE(m_client->FloatingProfit(), buy->Profit() + sell->Profit() + otherSymbol->Profit());
}

void TestInbound::tickWithSamePricesOnlyCounts()
{
    OrderFields fields;
    create(fields);
    drain();
    const std::uint64_t stamp = m_server->GetSymbol(Eurusd)->PriceStamp();
    // A tick with the same bid and ask counts and flags the source, but leaves the price stamp and
    // the symbol's change flag alone.
    tick(buildTickPrice(Server, Eurusd, 1.1, 1.1002));
    QCOMPARE(m_server->count_tick, 1);
    QVERIFY(m_server->key_delta_source);
    QCOMPARE(m_server->GetSymbol(Eurusd)->PriceStamp(), stamp);
    QVERIFY(!m_server->GetSymbol(Eurusd)->Key_delta_price);
    QVERIFY(drain().symbols.empty());
    // Unknown symbol and unknown source.
    tick(buildTickPrice(Server, 999, 1, 2));
    tick(buildTickPrice(99, Eurusd, 1, 2));
    QCOMPARE(m_server->count_tick, 2);
}

void TestInbound::tickRepricingFollowsCloseAndRemoval()
{
    OrderFields fields;
    fields.ticket = 1;
    TOrderMainNew *first = create(fields);
    fields.ticket = 2;
    create(fields);
    fields.op = ORDER_CLOSE;
    fields.close = 1.05;
    main(orderMessage(Server, fields));
    // The removal message takes ticket 1 off the account, so no open order is left.
    main(message(LinkCode::ClearingOrderRemoved, Server, ints({1})));
    QVERIFY(m_client->ListOrderUser().empty());
    // Neither the closed nor the removed order is re-priced; nothing freed is touched.
    tick(buildTickPrice(Server, Eurusd, 1.3, 1.3002));
    drain();
    QCOMPARE(m_client->ListOrderHyst().front()->ClosePrice(), 1.05);
    // No open orders remain, so the floating profit is 0.
    QCOMPARE(m_client->FloatingProfit(), 0.0);
    Q_UNUSED(first);

    // Orders added behind the link's back price themselves too.
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = 3;
    order->TypeOrder = ORDER_BUY_BRIDGE;
    order->InfoMany = "EURUSD";
    order->SymbolSource = m_server->GetSymbol(Eurusd);
    order->ValueOrder = 1000;
    order->PriceOpen = 1.3;
    // An order added straight to the account, not through a message, is still repriced by the next
    // tick.
    TOrderMainNew *loaded = m_client->AddOpenOrder(std::move(order));
    tick(buildTickPrice(Server, Eurusd, 1.31, 1.3102));
    QCOMPARE(loaded->ClosePrice(), 1.31);
    drain();
    QCOMPARE(m_client->FloatingProfit(), loaded->Profit());
}

void TestInbound::accountFigures()
{
    drain();
    // The values are balance, equity, margin and free margin, in that order.
    tick(buildAccountFigures(Server, Client, 1000, 1100, 200, 900));
    QCOMPARE(m_client->balance, 1000.0);
    QCOMPARE(m_client->equity, 1100.0);
    QCOMPARE(m_client->margin, 200.0);
    QCOMPARE(m_client->freemargin, 900.0);
    // The account takes the message's source key.
    QCOMPARE(m_client->PK_SOURCE, Server);
    QVERIFY(m_server->key_delta_source);
    QCOMPARE(markedAccounts(m_server), QList<TUserBridge *>{m_client});
    tick(buildAccountFigures(Server, 4242, 1, 1, 1, 1));
    // An unknown login and an unknown source change nothing, and the queue still holds one
    // account.
    tick(buildAccountFigures(99, Client, 1, 1, 1, 1));
    QCOMPARE(m_client->balance, 1000.0);
    QCOMPARE(markedAccounts(m_server).size(), 1);
}

void TestInbound::tickHistoryKeepsChangesAndReplaces()
{
    QSignalSpy received(m_handlers.get(), &InboundHandlers::tickHistoryReceived);
    QList<TTickSaveRec> records;
    // Ten records whose shown prices never change (differences below the fifth decimal).
    for (int i = 0; i < 10; ++i)
        records.append({Eurusd, 1.123451 + i * 1e-7, 1.123461, 1700000000 + i});
    tick(historyMessage(Server, Eurusd, records));
    TSymbolSource *symbol = m_server->GetSymbol(Eurusd);
    // A record whose shown prices equal the previous one's is dropped, so only the first record is
    // kept.
    QCOMPARE(symbol->ListTick.size(), 1);
    QCOMPARE(symbol->ListTick.at(0).timeTick, 1700000000);
    QCOMPARE(received.count(), 1);
    QCOMPARE(logTexts(), QStringList{"b1 = 12"});

    // The next reply replaces the list: bid moves, ask moves, nothing moves.
    tick(historyMessage(Server, Eurusd,
                        {{Eurusd, 1.2, 1.3, 1},
                         {Eurusd, 1.20001, 1.3, 2},
                         {Eurusd, 1.20001, 1.30001, 3},
                         {Eurusd, 1.20001, 1.30001, 4}}));
    // Four records: the first, a bid change, an ask change, and an exact repeat that is dropped,
    // leaving 3.
    QCOMPARE(symbol->ListTick.size(), 3);
    QCOMPARE(symbol->ListTick.at(2).timeTick, 3);
}

void TestInbound::tickHistoryUnknownSymbol()
{
    QSignalSpy failed(m_handlers.get(), &InboundHandlers::tickHistoryFailed);
    // An unknown symbol on a known source emits the failed signal.
    tick(historyMessage(Server, 999, {{999, 1, 1, 1}}));
    QCOMPARE(failed.count(), 1);
    tick(historyMessage(99, Eurusd, {{Eurusd, 1, 1, 1}}));
    QCOMPARE(failed.count(), 1);
    // Both replies log the same line, even the one from the unknown source.
    QCOMPARE(logTexts(), (QStringList{"b1 = 12", "b1 = 12"}));
}

void TestInbound::nonFiniteTickNeitherChangesNorPoisons_data()
{
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("nan bid") << nan << 1.2002;
    QTest::newRow("nan ask") << 1.2 << nan;
    QTest::newRow("infinite bid") << inf << 1.2002;
    QTest::newRow("minus infinite ask") << 1.2 << -inf;
}

void TestInbound::nonFiniteTickNeitherChangesNorPoisons()
{
    QFETCH(double, bid);
    QFETCH(double, ask);
    OrderFields fields;
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    // A good tick first, so there are last good prices to keep.
    tick(buildTickPrice(Server, Eurusd, 1.2, 1.2002));
    drain();
    TSymbolSource *symbol = m_server->GetSymbol(Eurusd);
    const std::uint64_t stamp = symbol->PriceStamp();
    const double profit = m_client->FloatingProfit();
    QVERIFY(std::isfinite(profit));
    // The same bad tick again and again: never a change, the last good prices stay.
    for (int i = 0; i < 3; ++i) {
        // Each bad tick is dropped as a whole, even when only one of its two prices is bad.
        tick(buildTickPrice(Server, Eurusd, bid, ask));
        QVERIFY(drain().symbols.empty());
    }
    QCOMPARE(symbol->PriceStamp(), stamp);
    QCOMPARE(symbol->value_1, 1.2);
    QCOMPARE(symbol->value_2, 1.2002);
    // The symbol still counts as priced.
    QVERIFY(symbol->HasPrice());
    QCOMPARE(order->ClosePrice(), 1.2);
    QCOMPARE(m_client->FloatingProfit(), profit);
}

void TestInbound::nonFiniteOrderRecordRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row puts NaN or minus infinity into a single price or money field of the record.
    for (const char *field : {"open", "close", "sl", "tp", "profit", "swap", "commission"}) {
        QTest::addRow("%s nan", field) << field << nan;
        QTest::addRow("%s infinite", field) << field << -inf;
    }
}

void TestInbound::nonFiniteOrderRecordRefused()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    OrderFields fields;
    fields.ticket = 41;
    const QHash<QString, double *> fieldOf{{"open", &fields.open},
                                         {"close", &fields.close},
                                         {"sl", &fields.sl},
                                         {"tp", &fields.tp},
                                         {"profit", &fields.profit},
                                         {"swap", &fields.swap},
                                         {"commission", &fields.commission}};
    *fieldOf.value(field) = value;
    drain();
    logTexts();
    // A create with a non-finite field is refused and logs one line with the ticket.
    QCOMPARE(create(fields), nullptr);
    QVERIFY(m_client->ListOrderUser().empty());
    QVERIFY(drain().orders.empty());
    QCOMPARE(logTexts(), QStringList{"3 not a number in order 41"});

    // Nor does it change an order already open.
    fields.open = 1.1;
    // Resets every field, since one of them was made non-finite above.
    fields.close = fields.sl = fields.tp = fields.profit = fields.swap = fields.commission = 0;
    TOrderMainNew *order = create(fields);
    QVERIFY(order);
    fields.op = ORDER_MODIFY;
    fields.sl = 1.05;
    *fieldOf.value(field) = value;
    main(orderMessage(Server, fields));
    // The modification is refused, so the order keeps its open price and a finite profit.
    QCOMPARE(order->PriceOpen, 1.1);
    QVERIFY(std::isfinite(order->Profit()));
    QVERIFY(std::isfinite(m_client->FloatingProfit()));
}

void TestInbound::nonFiniteAccountFiguresRefused_data()
{
    QTest::addColumn<int>("which");
    for (int which = 0; which < 4; ++which)
        QTest::addRow("figure %d", which) << which;
}

void TestInbound::nonFiniteAccountFiguresRefused()
{
    QFETCH(int, which);
    tick(buildAccountFigures(Server, Client, 1000, 1100, 200, 900));
    drain();
    double figures[4] = {5, 6, 7, 8};
    // A single NaN among the four figures refuses the whole record.
    figures[which] = std::numeric_limits<double>::quiet_NaN();
    tick(buildAccountFigures(Server, Client, figures[0], figures[1], figures[2], figures[3]));
    QCOMPARE(m_client->balance, 1000.0);
    QCOMPARE(m_client->equity, 1100.0);
    QCOMPARE(m_client->margin, 200.0);
    QCOMPARE(m_client->freemargin, 900.0);
    // The refused record queues no account.
    QVERIFY(markedAccounts(m_server).isEmpty());
}

void TestInbound::nonFiniteAccountRecordFigures()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TUserRecord record;
    record.login = 6001;
    record.group = "visible";
    record.balance = nan;
    main(accountMessage(Server, 0, 300, record));
    TUserBridge *added = m_server->GetUserLogin(6001);
    QVERIFY(added);
    // A new account with a NaN balance gets 0 for balance and for equity.
    QCOMPARE(added->balance, 0.0);
    QCOMPARE(added->equity, 0.0);

    // An account known already keeps its balance; a closed result that is no number is refused.
    m_client->balance = 500;
    m_client->PL_CLH_Close = 12;
    record.login = Client;
    main(accountMessage(Server, 0, 100, record));
    // For an account already known, the NaN balance is refused and 500 is kept.
    QCOMPARE(m_client->balance, 500.0);
    record.interestrate = -std::numeric_limits<double>::infinity();
    // Sub-code 4 with a non-finite closed result is refused; a finite one is taken.
    main(accountMessage(Server, 4, 100, record));
    QCOMPARE(m_client->PL_CLH_Close, 12.0);
    record.interestrate = 20;
    main(accountMessage(Server, 4, 100, record));
    QCOMPARE(m_client->PL_CLH_Close, 20.0);
}

void TestInbound::nonFiniteTickHistoryRecordsDropped()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tick(historyMessage(Server, Eurusd,
                        {{Eurusd, 1.2, 1.3, 1},
                         {Eurusd, nan, 1.3, 2},
                         {Eurusd, 1.25, std::numeric_limits<double>::infinity(), 3},
                         {Eurusd, 1.21, 1.31, 4}}));
    const QList<TTickSaveRec> kept = m_server->GetSymbol(Eurusd)->ListTick;
    // The NaN and infinite records are dropped, and the first and last records are kept.
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).timeTick, 1);
    QCOMPARE(kept.at(1).timeTick, 4);
}

QTEST_GUILESS_MAIN(TestInbound)
#include "tst_inbound.moc"
