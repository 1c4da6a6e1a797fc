/*
 * Checks that the outbound command builders produce exact little-endian byte layouts, that the
 * delayB and scaling parsers pick the right fallbacks, and that BridgeCommands sends each message
 * to the right link and reports failure. Golden rows compare whole messages as spaced hex. The
 * order tests tie a TOrderMainNew to the hand-written orderVector in both directions: going out
 * through buildOrderCommand or SendOrder, and coming in through TcommandSendOrder::decode plus
 * TOrderMainNew::CreateSocket. RecordingSender keeps main and tick messages in separate lists and
 * counts attempts. BridgeLinkSender is run against a freshly built BridgeLink whose links are
 * down.
 */
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/outbound.h"
#include "link/wirerecords.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "support/recordingsender.h"

#include <QTest>

namespace {

// Hex with blanks between the fields for reading; fromHex skips the blanks.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The hand-written order command of the tests: move code 14 for source 3.
const char *const orderVector = "0e000000 90000000 03000000"        // code, length, source
                                "29230000 01000000 40e20100"        // pk_order, ident_oper, ticket
                                "2a000000 90d00300"                 // symbol key, volume
                                "000000000000f83f 0000000000000040" // open 1.5, close 2.0
                                "00f15365 3cf15365"                 // open and close times
                                "000000000000e03f 000000000000f03f" // sl 0.5, tp 1.0
                                "01000000 e9030000 05000000 01000000" // buy, login, group, book
                                "00000000000000c0 000000000000e03f 000000000000f03f" // profit..
                                "6869000000000000 0000000000000000"                  // comment "hi"
                                "0000000000000000 0000000000000000";

} // namespace

// Each slot is one Qt Test case; a slot ending in _data feeds rows to the slot of the same name,
// which reads them with QFETCH or QTEST.
class TestOutbound final : public QObject
{
    Q_OBJECT
private slots:
    void goldenBytes_data();
    void goldenBytes();
    void delayField_data();
    void delayField();
    void scalingField_data();
    void scalingField();
    void deltaABFromAccount();
    void symbolListText();

    void orderRecordDecodesHandWrittenVector();
    void orderCommandFromOrder();
    void orderRecordRoundTrip_data();
    void orderRecordRoundTrip();
    void orderCommentCut();
    void orderFromLinkRecord();

    void sendersUseTheirLinks();
    void senderReportsFailure();
    void bridgeLinkSenderWhileDown();
};

// Each row pairs a builder's output with the exact expected message, and every message opens with
// the header that TcommandSend::decode reads. The saved and deleted variants of the same key
// differ only in their last field, so the delete flag changes the encoded key but not the layout.
void TestOutbound::goldenBytes_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("1 account book")
        << buildDeltaAB(3, 17, 1, -1, 5, -1, 1.0)
        << hex("01000000 28000000 03000000 11000000 01000000 ffffffff 05000000 ffffffff"
               "000000000000f03f");
    QTest::newRow("4 template saved")
        << buildShablonChanged(12, false) << hex("04000000 10000000 00000000 0c000000");
    QTest::newRow("4 template deleted")
        << buildShablonChanged(12, true) << hex("04000000 10000000 00000000 f4ffffff");
    QTest::newRow("5 group template")
        << buildGroupShablon(12, 5) << hex("05000000 14000000 00000000 0c000000 05000000");
    QTest::newRow("6 account group")
        << buildUserGroup(3, 5, 17) << hex("06000000 14000000 03000000 05000000 11000000");
    QTest::newRow("9 clearing parameters")
        << buildClearingParams(3, 17) << hex("09000000 10000000 03000000 11000000");
    QTest::newRow("10 group, key in the source slot")
        << buildGroupChanged(5) << hex("0a000000 0c000000 05000000");
    QTest::newRow("16 check order")
        << buildCheckOrder(3, 123456) << hex("10000000 10000000 03000000 40e20100");
    QTest::newRow("17 precision request")
        << buildPrecisionRequest(3) << hex("11000000 0c000000 03000000");
    // The GBPUSD row is dropped for its empty third field, and the apostrophe in X'Y becomes a
    // space. The text follows the 12-byte header with no terminator, so the message is 12 + 19 +
    // 11 = 42 bytes, which goldenBytes checks against the length word.
    QTest::newRow("18 symbol list")
        << buildSymbolList(
               3,
               {{"1", "EURUSD", "100000", "5"}, {"2", "GBPUSD", "", "5"}, {"3", "X'Y", "1", "2"}})
        << hex("12000000 2a000000 03000000") + QByteArray("1,EURUSD,100000,5\r\n3,X Y,1,2\r\n");
    // The only row has an empty fourth field, so no text survives and just the 12-byte header goes
    // out.
    QTest::newRow("18 empty symbol list")
        << buildSymbolList(3, {{"1", "EURUSD", "100000", ""}}) << hex("12000000 0c000000 03000000");
    QTest::newRow("19 rule saved")
        << buildRuleChanged(3, 8, false) << hex("13000000 10000000 03000000 08000000");
    QTest::newRow("19 rule deleted")
        << buildRuleChanged(3, 8, true) << hex("13000000 10000000 03000000 f8ffffff");
    QTest::newRow("22 deal command")
        << buildDealCommand(3, 123456, 1, DealAction::ModifySLTP, 1.0, 2.0, 0.5)
        << hex("16000000 30000000 03000000 40e20100 01000000 02000000"
               "000000000000f03f 0000000000000040 000000000000e03f");
    QTest::newRow("23 delete pending")
        << buildDeletePending(3, 123456) << hex("17000000 10000000 03000000 40e20100");
    QTest::newRow("23 delete order with volume")
        << buildDeleteOrder(3, 123456, 250000)
        << hex("17000000 14000000 03000000 40e20100 90d00300");
    QTest::newRow("24 account changed") << buildUserNotice(OutboundCode::UpdateUser, 3, 17)
                                        << hex("18000000 10000000 03000000 11000000");
    QTest::newRow("26 lift stop-out") << buildUserNotice(OutboundCode::LiftStopOut, 3, 17)
                                      << hex("1a000000 10000000 03000000 11000000");
    // The request carries a start and an end time: 1700000000 minus and plus 60, the same window
    // RefreshTick builds for a 60-second span in sendersUseTheirLinks.
    QTest::newRow("12 tick history (tick link)")
        << buildTickHistoryRequest(3, 42, 1700000000 - 60, 1700000000 + 60)
        << hex("0c000000 18000000 03000000 2a000000 c4f05365 3cf15365");
}

// Comparing spaced hex rather than raw bytes makes a failing row print readable field-by-field
// differences. The header check also guards the hand-written vectors themselves: a row whose
// length word disagrees with its own size fails here.
void TestOutbound::goldenBytes()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
    ByteReader reader(built);
    const TcommandSend head = TcommandSend::decode(reader);
    QCOMPARE(head.length_command, built.size());
}

// DelayBField returns -1 when delayB is absent, empty or only blanks. It returns 0 when a value is
// present but is not a whole number, as with abc or 2.5. Otherwise it returns the parsed integer,
// sign included.
void TestOutbound::delayField_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("delay");
    QTest::newRow("missing") << QStringList{"scaling=1.00"} << -1;
    QTest::newRow("empty") << QStringList{"delayB="} << -1;
    QTest::newRow("blank") << QStringList{"delayB=  "} << -1;
    QTest::newRow("not a number") << QStringList{"delayB=abc"} << 0;
    QTest::newRow("not an integer") << QStringList{"delayB=2.5"} << 0;
    QTest::newRow("number") << QStringList{"delayB=250"} << 250;
    QTest::newRow("negative") << QStringList{"delayB=-3"} << -3;
}

// QTEST fetches the delay column by name itself, so only params needs QFETCH.
void TestOutbound::delayField()
{
    QFETCH(QStringList, params);
    QTEST(DelayBField(params), "delay");
}

void TestOutbound::scalingField_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<double>("scaling");
    QTest::newRow("missing") << QStringList{} << 1.0;
    QTest::newRow("empty") << QStringList{"scaling="} << 1.0;
    QTest::newRow("not a number") << QStringList{"scaling=abc"} << 1.0;
    QTest::newRow("two decimals") << QStringList{"scaling=1.50"} << 1.5;
    QTest::newRow("zero") << QStringList{"scaling=0.00"} << 0.0;
    QTest::newRow("comma") << QStringList{"scaling=0,25"} << 0.25;
}

void TestOutbound::scalingField()
{
    QFETCH(QStringList, params);
    QTEST(ScalingField(params), "scaling");
}

void TestOutbound::deltaABFromAccount()
{
    TSource source(3, "MT4", {"SOURCE=MT4_SERVER"});
    auto owned = std::make_unique<TUserBridge>();
    owned->PK_USER = 17;
    owned->AB_Copyer = B_TYPE;
    owned->PK_GROUP_BRIDGE_Dealing = 5;
    owned->Listparam = {"delayB=250", "scaling=1.50"};
    // The source takes ownership of the account; the returned pointer is what the test changes and
    // passes on.
    TUserBridge *user = source.AddUser(std::move(owned));

    RecordingSender sender;
    BridgeCommands commands(sender);
    QVERIFY(commands.SendDeltaAB(*user, 2));
    QCOMPARE(sender.main.size(), 1);
    QCOMPARE(sender.main.first().toHex(' '),
             hex("01000000 28000000 03000000 11000000 01000000 02000000 05000000 fa000000"
                 "000000000000f83f")
                 .toHex(' '));

    // Changing Listparam after the first send and seeing the new values in the second message
    // shows that SendDeltaAB reads the parameters at send time.
    user->Listparam = {"delayB=abc"};
    QVERIFY(commands.SendDeltaAB(*user, 0));
    ByteReader reader(sender.main.last());
    reader.seek(28);
    QCOMPARE(reader.readInt32(), 0);
    QCOMPARE(reader.readDouble(), 1.0);
}

// A row is kept only if it has four fields, a non-blank name and non-empty third and fourth
// fields. The three-field USDJPY row and the blank-named row are dropped, while an empty first
// field is kept as is. A double quote in a name becomes a space, and every kept row, the last
// included, ends with CRLF.
void TestOutbound::symbolListText()
{
    QCOMPARE(SymbolListText({{"1", "EURUSD", "100000", "5"},
                             {"", "GBPUSD", "100000", "4"},
                             {"3", "USDJPY", "100000"},
                             {"4", " ", "1", "2"},
                             {"5", "AUD\"USD", "1000", "3"}}),
             QStringLiteral("1,EURUSD,100000,5\r\n,GBPUSD,100000,4\r\n5,AUD USD,1000,3\r\n"));
}

// Decoding the vector without any builder ties TcommandSendOrder's field order and widths to the
// layout annotated in orderVector. Size must equal the vector's length, and decodeWireText turns
// the zero-padded comment field back into hi.
void TestOutbound::orderRecordDecodesHandWrittenVector()
{
    const QByteArray bytes = hex(orderVector);
    QCOMPARE(bytes.size(), TcommandSendOrder::Size);
    ByteReader reader(bytes);
    const TcommandSendOrder record = TcommandSendOrder::decode(reader);
    QVERIFY(!reader.failed());
    QCOMPARE(record.head.kod_command, 14);
    QCOMPARE(record.head.length_command, 144);
    QCOMPARE(record.head.PK_Source, 3);
    QCOMPARE(record.pk_order, 9001);
    QCOMPARE(record.ident_oper, 1);
    QCOMPARE(record.ident_order, 123456);
    QCOMPARE(record.pk_symbol, 42);
    QCOMPARE(record.value_order, 250000);
    QCOMPARE(record.Price_open, 1.5);
    QCOMPARE(record.Price_close, 2.0);
    QCOMPARE(record.time_open, 1700000000);
    QCOMPARE(record.time_close, 1700000060);
    QCOMPARE(record.value_sl, 0.5);
    QCOMPARE(record.value_tp, 1.0);
    QCOMPARE(record.type_order, 1);
    QCOMPARE(record.login_user, 1001);
    QCOMPARE(record.pk_group, 5);
    QCOMPARE(record.AB_Copyer, 1);
    QCOMPARE(record.profit, -2.0);
    QCOMPARE(record.storage, 0.5);
    QCOMPARE(record.comission, 1.0);
    QCOMPARE(decodeWireText(record.Comment), QStringLiteral("hi"));
}

namespace {

// Builds a source holding one symbol (key 42, EURUSD) and one account (PK_USER 17, login 1001,
// book B_TYPE, dealing group 5). It then adds an order whose fields mirror orderVector, so
// SendOrder with OrderMove::Close reproduces the vector byte for byte. The symbol and account are
// moved into the source and the order into the account; user and order are raw pointers to those
// owned objects.
struct OrderFixture
{
    TSource source{3, "LMAX", {"SOURCE=LMAX"}};
    TUserBridge *user = nullptr;
    TOrderMainNew *order = nullptr;

    OrderFixture()
    {
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->PK_SymbolSource = 42;
        symbol->Name_many = "EURUSD";
        source.AddSymbol(std::move(symbol));
        auto account = std::make_unique<TUserBridge>();
        account->PK_USER = 17;
        account->Login = 1001;
        account->AB_Copyer = B_TYPE;
        account->PK_GROUP_BRIDGE_Dealing = 5;
        user = source.AddUser(std::move(account));

        auto built = std::make_unique<TOrderMainNew>();
        built->PK_ORDERS_MT4 = 9001;
        built->typeOperation = ORDER_CLOSE;
        built->IdentOrder = 123456;
        // The order names its symbol, while the encoded record carries key 42, the key of the
        // symbol registered in this source.
        built->InfoMany = "EURUSD";
        built->ValueOrder = 250000;
        built->PriceOpen = 1.5;
        built->PriceClose = 2.0;
        built->TimeOrderCreate = 1700000000;
        built->TimeOrderClose = 1700000060;
        built->ValueSL = 0.5;
        built->ValueTP = 1.0;
        built->TypeOrder = ORDER_BUY_BRIDGE;
        built->IdentUser = 1001;
        built->profit = -2.0;
        built->storage = 0.5;
        built->Comission = 1.0;
        built->Comment = "hi";
        built->ParentOrderbridge = &source;
        built->SetupAllParam();
        order = user->AddOpenOrder(std::move(built));
    }
};

} // namespace

// Going out, PK_ORDERS_MT4 9001, ticket 123456 and volume 250000 become pk_order, ident_order and
// value_order, and ORDER_CLOSE becomes ident_oper 1. The order sets no group, yet group 5 and book
// 1 appear in the vector, taken from the account. Exactly one message reaches the main link.
void TestOutbound::orderCommandFromOrder()
{
    OrderFixture fixture;
    RecordingSender sender;
    BridgeCommands commands(sender);
    QVERIFY(commands.SendOrder(fixture.source, *fixture.order, OrderMove::Close));
    QCOMPARE(sender.main.size(), 1);
    QCOMPARE(sender.main.first().toHex(' '), hex(orderVector).toHex(' '));
}

// The move code and the operation vary independently: the delete-pending row sends ORDER_DELETE
// under OrderMove::Copy, and a clearing close carries ORDER_MODIFY.
void TestOutbound::orderRecordRoundTrip_data()
{
    QTest::addColumn<int>("moveCode");
    QTest::addColumn<int>("operation");
    QTest::newRow("new order") << OrderMove::New << int(ORDER_CREATE);
    QTest::newRow("copy") << OrderMove::Copy << int(ORDER_CREATE);
    QTest::newRow("delete pending") << OrderMove::Copy << int(ORDER_DELETE);
    QTest::newRow("close") << OrderMove::Close << int(ORDER_CLOSE);
    QTest::newRow("close clearing") << OrderMove::CloseClearing << int(ORDER_MODIFY);
}

// The move code must land in kod_command and the operation in ident_oper. Decoding and then
// re-encoding must give the same bytes, which exercises every field of the record in both
// directions for each row.
void TestOutbound::orderRecordRoundTrip()
{
    QFETCH(int, moveCode);
    QFETCH(int, operation);
    OrderFixture fixture;
    // The column holds a plain int, so OperationFromCode turns it back into the order's operation
    // type.
    fixture.order->typeOperation = OperationFromCode(operation);
    const QByteArray bytes = buildOrderCommand(fixture.source, *fixture.order, moveCode);
    QCOMPARE(bytes.size(), TcommandSendOrder::Size);
    ByteReader reader(bytes);
    const TcommandSendOrder decoded = TcommandSendOrder::decode(reader);
    QVERIFY(!reader.failed());
    QCOMPARE(decoded.head.kod_command, moveCode);
    QCOMPARE(decoded.ident_oper, operation);
    QCOMPARE(decoded.encoded(), bytes);
}

// OrderCommandRecord cuts a 40-character comment to CommentSize - 1 bytes, so the field keeps a
// terminating zero: 31 'c' bytes start at offset 112, and the record's last byte is zero.
// TcommandSendOrder::encoded on its own fills all 32 comment bytes, as orderCommentIsCutOrPadded
// shows.
void TestOutbound::orderCommentCut()
{
    OrderFixture fixture;
    fixture.order->Comment = QString(40, u'c');
    const TcommandSendOrder record =
        OrderCommandRecord(fixture.source, *fixture.order, OrderMove::New);
    QCOMPARE(record.Comment.size(), TcommandSendOrder::CommentSize - 1);
    const QByteArray bytes = record.encoded();
    QCOMPARE(bytes.size(), TcommandSendOrder::Size);
    QCOMPARE(bytes.at(TcommandSendOrder::Size - 1), '\0');
    QCOMPARE(bytes.mid(112, 31), QByteArray(31, 'c'));
}

// Coming in, CreateSocket attaches the order to the given source and maps symbol key 42 to that
// source's symbol and its name. user_order becomes the fixture account, whose Login matches the
// record's login_user 1001. The record's comment and pk_order are not carried over.
void TestOutbound::orderFromLinkRecord()
{
    OrderFixture fixture;
    const QByteArray bytes = hex(orderVector); // the reader only views its bytes
    ByteReader reader(bytes);
    const TcommandSendOrder record = TcommandSendOrder::decode(reader);
    const auto order = TOrderMainNew::CreateSocket(record, &fixture.source);
    QCOMPARE(order->ParentOrderbridge, &fixture.source);
    QCOMPARE(order->ParentOrder, nullptr); // until an account takes it
    QCOMPARE(order->typeOperation, ORDER_CLOSE);
    QCOMPARE(order->IdentOrder, 123456);
    QCOMPARE(order->SymbolSource, fixture.source.GetSymbol(42));
    QCOMPARE(order->InfoMany, QStringLiteral("EURUSD"));
    QCOMPARE(order->ValueOrder, 250000);
    QCOMPARE(order->PriceOpen, 1.5);
    QCOMPARE(order->PriceClose, 2.0);
    QCOMPARE(order->TimeOrderCreate, 1700000000);
    QCOMPARE(order->TimeOrderClose, 1700000060);
    QCOMPARE(order->ValueSL, 0.5);
    QCOMPARE(order->ValueTP, 1.0);
    QCOMPARE(order->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(order->IdentUser, 1001);
    QCOMPARE(order->profit, -2.0);
    QCOMPARE(order->storage, 0.5);
    QCOMPARE(order->Comission, 1.0);
    // Book and group come from the account, not from the record.
    QCOMPARE(order->user_order, fixture.user);
    QCOMPARE(order->AB_COPYER, B_TYPE);
    QCOMPARE(order->PK_GROUP_BRIDGE, 5);
    QVERIFY(order->Comment.isEmpty());
    QCOMPARE(order->PK_ORDERS_MT4, -1);
}

// Each sender's output is compared, in call order, with its builder called on the same values.
// Every call except RefreshTick goes to sender.main; RefreshTick alone goes to sender.tick.
// Senders that take an account or order read from it: SendUserGroup uses group 5 and PK_USER 17,
// SendDealCommand uses ticket 123456 and ORDER_BUY_BRIDGE, and SendDeleteOrder adds volume 250000.
// SendUpdateUser defaults to code 24 and sends 26 for LiftStopOut.
void TestOutbound::sendersUseTheirLinks()
{
    OrderFixture fixture;
    RecordingSender sender;
    BridgeCommands commands(sender);
    QVERIFY(commands.SendShablonChanged(12, true));
    QVERIFY(commands.SendGroupShablon(12, 5));
    QVERIFY(commands.SendUserGroup(3, *fixture.user));
    QVERIFY(commands.SendClearingParams(3, 17));
    QVERIFY(commands.SendGroupChanged(5));
    QVERIFY(commands.SendCheckOrder(3, 123456));
    QVERIFY(commands.SendSymbolPrecisionRequest(3));
    QVERIFY(commands.SendSymbolList(3, {}));
    QVERIFY(commands.SendRuleChanged(3, 8, false));
    QVERIFY(commands.SendDealCommand(3, *fixture.order, DealAction::Close, 0, 0, 1.25));
    QVERIFY(commands.SendDeletePending(3, *fixture.order));
    QVERIFY(commands.SendDeleteOrder(3, *fixture.order));
    QVERIFY(commands.SendUpdateUser(*fixture.user));
    QVERIFY(commands.SendUpdateUser(*fixture.user, OutboundCode::LiftStopOut));
    // A span of 60 around 1700000000 becomes the window 1699999940 to 1700000060.
    QVERIFY(commands.RefreshTick(3, 42, 1700000000, 60));

    const QList<QByteArray> expectedMain = {
        buildShablonChanged(12, true),
        buildGroupShablon(12, 5),
        buildUserGroup(3, 5, 17),
        buildClearingParams(3, 17),
        buildGroupChanged(5),
        buildCheckOrder(3, 123456),
        buildPrecisionRequest(3),
        buildSymbolList(3, {}),
        buildRuleChanged(3, 8, false),
        buildDealCommand(3, 123456, ORDER_BUY_BRIDGE, DealAction::Close, 0, 0, 1.25),
        buildDeletePending(3, 123456),
        buildDeleteOrder(3, 123456, 250000),
        buildUserNotice(24, 3, 17),
        buildUserNotice(26, 3, 17),
    };
    QCOMPARE(sender.main, expectedMain);
    QCOMPARE(sender.tick,
             QList<QByteArray>{buildTickHistoryRequest(3, 42, 1699999940, 1700000060)});

    // Times near the ends of the 32-bit range stay in range.
    QVERIFY(commands.RefreshTick(3, 42, 2147483600, 100));
    // 2147483600 + 100 would pass the int32 maximum, so the end time at offset 20 (header 12,
    // symbol 4, start 4) is held at 2147483647 rather than wrapping.
    ByteReader reader(sender.tick.last());
    reader.seek(20);
    QCOMPARE(reader.readInt32(), 2147483647);
}

// The three calls cover a fixed-size notice, the order record and a text message, and each one
// hands the failure back as false.
void TestOutbound::senderReportsFailure()
{
    OrderFixture fixture;
    RecordingSender sender;
    sender.linkDown = true;
    BridgeCommands commands(sender);
    QVERIFY(!commands.SendUpdateUser(*fixture.user));
    QVERIFY(!commands.SendOrder(fixture.source, *fixture.order, OrderMove::New));
    QVERIFY(!commands.SendSymbolList(3, {{"1", "EURUSD", "100000", "5"}}));
    QCOMPARE(sender.attempts, 3); // each tried once, none retried
}

// A BridgeLink built with only a DebugLog has neither link up, so BridgeLinkSender fails on the
// main path and on the tick path alike.
void TestOutbound::bridgeLinkSenderWhileDown()
{
    DebugLog log;
    BridgeLink link(&log);
    BridgeLinkSender sender(link);
    BridgeCommands commands(sender);
    QVERIFY(!commands.SendGroupChanged(5)); // main link down: lost, and the caller knows
    QVERIFY(!commands.RefreshTick(3, 42, 1700000000, 60)); // tick link down: the same
}

QTEST_GUILESS_MAIN(TestOutbound)
#include "tst_outbound.moc"
