/*
 * Tests the dialog that acts on an existing open order, together with the pure helpers behind it:
 * the command list built from the close and re-open choices, and the price fields with their
 * bounds. The pure tests are table driven and use fixed market figures, so every expected value
 * can be worked out by hand. The session tests load the demo data, take the first open market
 * order of the clearing source, and send through a RecordingSender, whose raw records readCode22
 * decodes. The simulator tests start a bridge process and wait for its confirmations to change the
 * model. Every session test calls shutdown on the session at its end.
 */
#include "views/trades/existingorder.h"
#include "views/trades/orderticket.h"
#include "foundation/bytestream.h"
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "database/dbsession.h"
#include "session/consolesession.h"
#include "session/orderactions.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"

#include <QComboBox>
#include <QSet>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using TestSupport::SeededSession;

// Joins the commands as "action sl tp price" with "; " between them, which is the form the
// dealCommandList table uses. An empty vector gives an empty string, which matches the "both
// closed" row.
QString commandsText(const std::vector<DealCommand> &commands)
{
    QStringList parts;
    for (const DealCommand &command : commands)
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(command.action)
                     .arg(command.stopLoss)
                     .arg(command.takeProfit)
                     .arg(command.price);
    return parts.join(QStringLiteral("; "));
}

// The demo data set loaded for its administrator; no bridge unless the test starts one.
bool loadDemo(SeededSession &seeded, QString *error)
{
    // On a failed create the error text is left as create set it. Only the login and model steps
    // below write their own messages.
    if (!seeded.create(true, error))
        return false;
    // Anything other than LoggedIn counts as a failure, including any status that would ask for
    // more input.
    if (seeded.session
            .login(QStringLiteral("admin"), TestSupport::DemoPassword, LoginPlace::StartUp)
            .status != LoginStatus::LoggedIn) {
        *error = QStringLiteral("the demo administrator could not log in");
        return false;
    }
    // The model is loaded only after the login succeeds, so the sources and orders the tests walk
    // exist from this point on.
    if (!seeded.session.loadModel()) {
        *error = QStringLiteral("the demo model did not load");
        return false;
    }
    return true;
}

// Returns the first source whose GetClearingFIX is true, in ListSource order, or nullptr when
// there is none. The callers check for nullptr with QVERIFY.
TSource *clearingSource(ConsoleSession &session)
{
    for (const auto &source : session.ListSource())
        if (source->GetClearingFIX())
            return source.get();
    return nullptr;
}

// Open market orders of the source (the clearing account's covers), in list order.
QList<TOrderMainNew *> marketOrders(const TSource &source)
{
    QList<TOrderMainNew *> orders;
    // Walks every user of the source and every order of each user. It keeps an order only if it is
    // not pending and has a symbol, so later dereferences of SymbolSource do not meet null.
    for (const auto &user : source.ListUser())
        for (const auto &order : user->ListOrderUser())
            if (!order->IsPending() && order->SymbolSource)
                orders.append(order.get());
    return orders;
}

// Mirrors the fixed layout of one outbound record as the tests read it back: six 32-bit integers
// followed by three doubles.
struct Code22
{
    // code and length form the record header. The tests expect 22 and 48, since 6 × 4 + 3 × 8 = 48
    // bytes, so the length covers the header as well.
    qint32 code, length, pkSource, ticket, type, action;
    double stopLoss, takeProfit, price;
};

// Reads the fields in their wire order. Swapping any two reads would shift every later field, so
// the comparisons would fail on garbage values.
Code22 readCode22(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    Code22 c{};
    c.code = reader.readInt32();
    c.length = reader.readInt32();
    c.pkSource = reader.readInt32();
    c.ticket = reader.readInt32();
    c.type = reader.readInt32();
    c.action = reader.readInt32();
    c.stopLoss = reader.readDouble();
    c.takeProfit = reader.readDouble();
    c.price = reader.readDouble();
    return c;
}

} // namespace

// The slots run in the order they are declared. Each session test builds its own SeededSession, so
// no state carries from one test to the next.
class TestExistingOrder final : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test, so no test reads or writes the settings of the user running the
    // suite.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void dealCommandList_data();
    void dealCommandList();
    void priceFields_data();
    void priceFields();
    void dialogShowsAndSendsThroughTheSession();
    void sendChecksTheBoundsAgain_data();
    void sendChecksTheBoundsAgain();
    void orderRemovedWhileTheDialogIsOpen();
    void bridgeRemovesTheOrderUnderTheDialog();
    void sendReachesTheBridgeAndTheFiguresFollowItsConfirmation();
    void orderOpenedModifiedAndClosedFromTheDialogs();
};

void TestExistingOrder::dealCommandList_data()
{
    // The order: stop loss 1.05, take profit 1.2, open price 1.1.
    QTest::addColumn<bool>("closeEnabled");
    QTest::addColumn<int>("closeBy");
    QTest::addColumn<double>("closePrice");
    QTest::addColumn<bool>("reopenEnabled");
    QTest::addColumn<int>("reopenBy");
    QTest::addColumn<double>("reopenPrice");
    QTest::addColumn<QString>("commands"); // "action sl tp price; …"

    // With both choices at None, one action-2 command still goes out, carrying the order's own
    // stops and open price.
    QTest::newRow("None and None: one modification, stops unchanged")
        << true << int(CloseBy::None) << 0.0 << true << int(ReopenBy::None) << 0.0
        << "2 1.05 1.2 1.1";
    QTest::newRow("SL") << true << int(CloseBy::SL) << 1.08 << true << int(ReopenBy::None) << 0.0
                        << "2 1.08 1.2 1.1";
    QTest::newRow("TP") << true << int(CloseBy::TP) << 1.15 << true << int(ReopenBy::None) << 0.0
                        << "2 1.05 1.15 1.1";
    // The second command, action 4, repeats the new take profit 1.15 from the first and puts the
    // limit price 1.09 in the price slot.
    QTest::newRow("TP then a limit price: the second carries the new take profit")
        << true << int(CloseBy::TP) << 1.15 << true << int(ReopenBy::Limit) << 1.09
        << "2 1.05 1.15 1.1; 4 1.05 1.15 1.09";
    // With the close choice disabled, its SL of 1.08 is ignored. Only the action-5 command goes,
    // with the old stop loss 1.05 and the stop price 1.12.
    QTest::newRow("a stop price alone") << false << int(CloseBy::SL) << 1.08 << true
                                        << int(ReopenBy::Stop) << 1.12 << "5 1.05 1.2 1.12";
    // With the re-open choice disabled, its Stop price is ignored and the result matches the
    // None-and-None row.
    QTest::newRow("re-open choice closed") << true << int(CloseBy::None) << 0.0 << false
                                           << int(ReopenBy::Stop) << 1.12 << "2 1.05 1.2 1.1";
    // Both disabled yields no command, so the joined text is empty.
    QTest::newRow("both closed: nothing")
        << false << int(CloseBy::SL) << 1.08 << false << int(ReopenBy::Limit) << 1.09 << "";
}

void TestExistingOrder::dealCommandList()
{
    QFETCH(bool, closeEnabled);
    QFETCH(int, closeBy);
    QFETCH(double, closePrice);
    QFETCH(bool, reopenEnabled);
    QFETCH(int, reopenBy);
    QFETCH(double, reopenPrice);
    QFETCH(QString, commands);
    // The figures are stop loss, take profit and open price, in the order given by the comment in
    // the _data function.
    const DealFigures order{1.05, 1.2, 1.1};
    // CloseBy and ReopenBy travel through the table as int and are cast back here. The enum values
    // must therefore stay aligned with the ints used in the rows.
    QCOMPARE(commandsText(DealCommandList(order, closeEnabled, CloseBy(closeBy), closePrice,
                                          reopenEnabled, ReopenBy(reopenBy), reopenPrice)),
             commands);
}

void TestExistingOrder::priceFields_data()
{
    // bid 1.1000, ask 1.1002, step 0.0001, stop level 3: D = 0.0003.
    QTest::addColumn<bool>("sell");
    QTest::addColumn<bool>("reopen"); // the re-open field (Limit for SL, Stop for TP)
    QTest::addColumn<int>("choice");  // CloseBy
    QTest::addColumn<int>("steps");   // 0: the choice's start value
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");

    const int sl = int(CloseBy::SL);
    const int tp = int(CloseBy::TP);
    // The upper bound of a field that has no market limit on its top side.
    const double top = DealPriceField::Largest;
    // Twice the ask, 2 × 1.1002, which is the upper bound for fields that lie above the market.
    const double twiceAsk = 2.2004;
    // Every bound keeps the stop distance D from the market, as the new-order ticket's.
    QTest::newRow("None") << true << false << int(CloseBy::None) << 0 << false << 0.0 << top << 0.0;
    // Sell SL lies above the ask: the minimum is 1.1002 + 0.0003 = 1.1005, and with steps 0 the
    // start value equals that minimum.
    QTest::newRow("sell SL") << true << false << sl << 0 << true << 1.1005 << twiceAsk << 1.1005;
    // Five steps above the ask gives 1.1002 + 5 × 0.0001 = 1.1007, which already lies beyond D, so
    // no clamping applies.
    QTest::newRow("sell SL 5") << true << false << sl << 5 << true << 1.1005 << twiceAsk << 1.1007;
    QTest::newRow("sell SL 20") << true << false << sl << 20 << true << 1.1005 << twiceAsk
                                << 1.1022;
    // Sell TP lies below the bid: the maximum is 1.1000 − 0.0003 = 1.0997. Ten steps below the bid
    // gives 1.0990 in the next row.
    QTest::newRow("sell TP") << true << false << tp << 0 << true << 0.0 << 1.0997 << 1.0997;
    QTest::newRow("sell TP 10") << true << false << tp << 10 << true << 0.0 << 1.0997 << 1.099;
    // Buy SL lies below the bid with the same 1.0997 bound as sell TP. Five steps below gives
    // 1.0995.
    QTest::newRow("buy SL") << false << false << sl << 0 << true << 0.0 << 1.0997 << 1.0997;
    QTest::newRow("buy SL 5") << false << false << sl << 5 << true << 0.0 << 1.0997 << 1.0995;
    // Two steps below the bid would be 1.0998, which lies within D of the market, so the value is
    // held at the bound 1.0997.
    QTest::newRow("buy SL 2 steps is inside D")
        << false << false << sl << 2 << true << 0.0 << 1.0997 << 1.0997;
    QTest::newRow("buy TP") << false << false << tp << 0 << true << 1.1005 << twiceAsk << 1.1005;
    // Two steps above the ask would be 1.1004, which is inside D, so the value rises to the
    // minimum 1.1005.
    QTest::newRow("buy TP 2 steps is inside D")
        << false << false << tp << 2 << true << 1.1005 << twiceAsk << 1.1005;
    QTest::newRow("buy TP 20") << false << false << tp << 20 << true << 1.1005 << twiceAsk
                               << 1.1022;
    // For a sell, an SL choice maps to Sell Limit, which sits above the ask: 1.1002 + 10 × 0.0001
    // = 1.1012.
    QTest::newRow("sell re-open Sell Limit 10")
        << true << true << sl << 10 << true << 1.1005 << twiceAsk << 1.1012;
    QTest::newRow("sell re-open Sell Stop")
        << true << true << tp << 0 << true << 0.0 << 1.0997 << 1.0997;
    // For a buy, a TP choice maps to Buy Stop, above the ask: 1.1002 + 5 × 0.0001 = 1.1007.
    QTest::newRow("buy re-open Buy Stop 5")
        << false << true << tp << 5 << true << 1.1005 << twiceAsk << 1.1007;
    QTest::newRow("buy re-open Buy Limit")
        << false << true << sl << 0 << true << 0.0 << 1.0997 << 1.0997;
}

void TestExistingOrder::priceFields()
{
    QFETCH(bool, sell);
    QFETCH(bool, reopen);
    QFETCH(int, choice);
    QFETCH(int, steps);
    QFETCH(bool, enabled);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);

    // Bid, ask, step and the stop distance D = 3 steps = 0.0003, the figures the _data rows are
    // worked from.
    const DealMarket market{1.1000, 1.1002, 0.0001, 3 * 0.0001};
    DealPriceField field;
    // The re-open table reuses the CloseBy column: SL selects Limit and TP selects Stop, matching
    // the mapping in the rows.
    if (reopen) {
        const ReopenBy by = CloseBy(choice) == CloseBy::SL ? ReopenBy::Limit : ReopenBy::Stop;
        field =
            steps ? ReopenStepField(sell, by, market, steps) : ReopenPriceField(sell, by, market);
    } else {
        field = steps ? CloseStepField(sell, CloseBy(choice), market, steps)
                      : ClosePriceField(sell, CloseBy(choice), market);
    }
    QCOMPARE(field.enabled, enabled);
    // The doubles are compared with QCOMPARE's fuzzy equality, so sums such as 1.1002 + 0.0005
    // still match the literal values.
    QCOMPARE(field.minimum, minimum);
    QCOMPARE(field.maximum, maximum);
    QCOMPARE(field.value, value);
}

void TestExistingOrder::dialogShowsAndSendsThroughTheSession()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    const QList<TOrderMainNew *> orders = marketOrders(*clearing);
    QVERIFY(!orders.isEmpty());
    TOrderMainNew *order = orders.first();
    // Without a bridge no tick arrives: the symbol gets a price of its own.
    order->SymbolSource->ApplyTick(1.25, 1.2503, 0);
    // Both stops are captured before the dialog exists, so the checks at the end can show the
    // dialog never writes them back.
    const double stopLoss = order->ValueSL;
    const double takeProfit = order->ValueTP;

    // The recorder stands in for the link. setLinkSender must be called before any send, or the
    // bytes would not reach it.
    RecordingSender sender;
    TFormParamOrdersNew dialog(session, *clearing, *order);
    dialog.model().setLinkSender(&sender);
    QVERIFY(dialog.model().isValid());
    QCOMPARE(dialog.windowTitle(), "Deal existing order " + QString::number(order->IdentOrder));
    const TSymbolSource *symbol = order->SymbolSource;
    QCOMPARE(dialog.findChild<QLabel *>("LabelPriceSell")->text(),
             symbol->GetValue(symbol->value_1));
    QCOMPARE(dialog.findChild<QLabel *>("LabelPriceBye")->text(),
             symbol->GetValue(symbol->value_2));
    // Column 0 shows the lot as hundredths divided by 100, column 1 the open price in the symbol's
    // format, and column 6 the source's name.
    QCOMPARE(dialog.orderGrid()->item(0, 0)->text(), FloatText2(order->LotHundredths() / 100.0));
    QCOMPARE(dialog.orderGrid()->item(0, 1)->text(), symbol->GetValue(order->PriceOpen));
    QCOMPARE(dialog.orderGrid()->item(0, 6)->text(), clearing->NameSource);
    const bool sell = order->TypeOrder == ORDER_SELL_BRIDGE;
    // Items 1 and 2 of the re-open box carry the order's own direction, so a sell order offers
    // Sell Limit and Sell Stop.
    QCOMPARE(dialog.reopenByBox()->itemText(1), QString(sell ? "Sell Limit" : "Buy Limit"));
    QCOMPARE(dialog.reopenByBox()->itemText(2), QString(sell ? "Sell Stop" : "Buy Stop"));
    QVERIFY(!dialog.closePriceEdit()->isEnabled()); // both choices start at "None"

    // The source's lamp is dark: nothing may act, and nothing goes when tried.
    session.sources().SetLamp(clearing, LampState::Dark);
    // The button is disabled while the lamp is dark, yet sendClicked is called directly. This
    // shows the send path repeats the check itself, with a message and zero attempts.
    QVERIFY(!dialog.sendButton()->isEnabled());
    dialog.sendClicked();
    QVERIFY2(dialog.message().contains("is down"), qPrintable(dialog.message()));
    QCOMPARE(sender.attempts, 0);

    // Lit, but the link refuses the bytes: the dialog stays open and says so.
    session.sources().SetLamp(clearing, LampState::Lit);
    QVERIFY(dialog.sendButton()->isEnabled());
    // With linkDown set, the recorder refuses the bytes. The dialog reports the failure and is not
    // accepted, so the user can try again.
    sender.linkDown = true;
    dialog.sendClicked();
    QVERIFY2(dialog.message().contains("could not be sent"), qPrintable(dialog.message()));
    QVERIFY(dialog.result() != QDialog::Accepted);

    // Send with "None" and "None": one modification with the stops as they are.
    sender.linkDown = false;
    // The link is back and both choices are still None, which gives one action-2 record.
    dialog.sendClicked();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // main holds every record the recorder has accepted. The refused attempt above added nothing.
    QCOMPARE(sender.main.size(), 1);
    const Code22 sent = readCode22(sender.main.first());
    QCOMPARE(sent.code, 22);
    QCOMPARE(sent.length, 48);
    QCOMPARE(sent.pkSource, clearing->PK_SOURCE);
    QCOMPARE(sent.ticket, order->IdentOrder);
    QCOMPARE(sent.type, int(order->TypeOrder));
    // Action 2 is the modification command, the same one the None-and-None row of dealCommandList
    // expects.
    QCOMPARE(sent.action, 2);
    QCOMPARE(sent.stopLoss, stopLoss);
    QCOMPARE(sent.takeProfit, takeProfit);
    QCOMPARE(sent.price, order->PriceOpen);

    // Close by SL 10 steps off the market, then a re-open at a limit price: two commands.
    TFormParamOrdersNew second(session, *clearing, *order);
    second.model().setLinkSender(&sender);
    second.closeByChosen(int(CloseBy::SL));
    second.closeStepsClicked(10);
    const double newStop = second.closePriceEdit()->value();
    const double step = symbol->Lever_round;
    // value_1 is the bid and value_2 is the ask, as the price labels show. A sell's stop loss lies
    // 10 steps above the ask, a buy's 10 steps below the bid.
    QCOMPARE(newStop, sell ? symbol->value_2 + 10 * step : symbol->value_1 - 10 * step);
    second.reopenByChosen(int(ReopenBy::Limit));
    const double newPrice = second.reopenPriceEdit()->value();
    second.sendClicked();
    // A close by SL followed by a Limit re-open sends an action-2 record, then an action-4 record
    // that carries the same new stop loss.
    QCOMPARE(sender.main.size(), 3);
    const Code22 modify = readCode22(sender.main.at(1));
    const Code22 price = readCode22(sender.main.at(2));
    QCOMPARE(modify.action, 2);
    QCOMPARE(modify.stopLoss, newStop);
    QCOMPARE(price.action, 4);
    QCOMPARE(price.stopLoss, newStop);
    QCOMPARE(price.price, newPrice);
    // The dialog never writes into the order: its figures wait for the bridge.
    QCOMPARE(order->ValueSL, stopLoss);

    session.shutdown();
}

void TestExistingOrder::sendChecksTheBoundsAgain_data()
{
    QTest::addColumn<bool>("reopen"); // the re-open field (Limit for SL, Stop for TP)
    QTest::addColumn<int>("choice");  // CloseBy
    QTest::addColumn<int>("move");    // price steps the market moves towards the chosen price
    QTest::addColumn<bool>("sent");
    const int sl = int(CloseBy::SL);
    const int tp = int(CloseBy::TP);
    QTest::newRow("stop loss, market still") << false << sl << 0 << true;
    QTest::newRow("stop loss, market came inside the distance") << false << sl << 1 << false;
    QTest::newRow("stop loss, market went away") << false << sl << -3 << true;
    QTest::newRow("take profit, market came inside the distance") << false << tp << 2 << false;
    QTest::newRow("take profit, market went away") << false << tp << -1 << true;
    QTest::newRow("re-open limit, market came inside the distance") << true << sl << 1 << false;
    QTest::newRow("re-open stop, market came inside the distance") << true << tp << 1 << false;
    QTest::newRow("re-open stop, market still") << true << tp << 0 << true;
}

void TestExistingOrder::sendChecksTheBoundsAgain()
{
    QFETCH(bool, reopen);
    QFETCH(int, choice);
    QFETCH(int, move);
    QFETCH(bool, sent);
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    TOrderMainNew *order = marketOrders(*clearing).value(0);
    QVERIFY(order);
    TSymbolSource *symbol = order->SymbolSource;
    // Sets the stop distance to five steps, so the field's start value lies exactly five steps
    // from the market.
    symbol->Level_SL_TP = 5;
    symbol->ApplyTick(1.25, 1.2503, 0);
    const double step = symbol->Lever_round;
    session.sources().SetLamp(clearing, LampState::Lit);

    RecordingSender sender;
    TFormParamOrdersNew dialog(session, *clearing, *order);
    dialog.model().setLinkSender(&sender);
    QDoubleSpinBox *edit = reopen ? dialog.reopenPriceEdit() : dialog.closePriceEdit();
    if (reopen)
        dialog.reopenByChosen(
            int(CloseBy(choice) == CloseBy::SL ? ReopenBy::Limit : ReopenBy::Stop));
    else
        dialog.closeByChosen(choice);
    // The field starts at its bound nearest the market: exactly the stop distance off it.
    const bool sell = dialog.model().sellOrder();
    // The field lies above the market for a sell with SL or a buy with TP, and below it otherwise.
    // Above it is measured from the ask 1.2503, below it from the bid 1.25.
    const bool above = (CloseBy(choice) == CloseBy::SL) == sell;
    const double chosen = edit->value();
    // The half-step tolerance absorbs rounding in the price sums.
    QVERIFY(qAbs(qAbs(chosen - (above ? 1.2503 : 1.25)) - 5 * step) < step / 2);

    // The market moves before Send; the field keeps what was chosen.
    const double shift = (above ? 1 : -1) * move * step;
    symbol->ApplyTick(1.25 + shift, 1.2503 + shift, 1);
    dialog.sendClicked();
    // A send that passes the bounds must have put at least one record in main.
    if (sent) {
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.message()));
        QVERIFY(!sender.main.isEmpty());
    } else {
        // A refusal is decided before the link is used, so the attempts count stays at zero.
        QVERIFY2(dialog.message().contains("must lie between"), qPrintable(dialog.message()));
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(sender.attempts, 0);
        QVERIFY(sender.main.isEmpty());
    }
    session.shutdown();
}

void TestExistingOrder::orderRemovedWhileTheDialogIsOpen()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    session.sources().SetLamp(clearing, LampState::Lit);
    TOrderMainNew *order = marketOrders(*clearing).value(0);
    QVERIFY(order);
    order->SymbolSource->ApplyTick(1.25, 1.2503, 0);
    const int ticket = order->IdentOrder;

    RecordingSender sender;
    TFormParamOrdersNew dialog(session, *clearing, *order);
    dialog.model().setLinkSender(&sender);
    // The refresh brings in the tick applied above, so Send is enabled before the order
    // disappears.
    dialog.RefreshPriceSymbol();
    QVERIFY(dialog.sendButton()->isEnabled());
    // The model frees the order (as a removal from the bridge does).
    order->user_order->TakeOrder(order).reset();
    // Cleared so nothing in the test touches the freed object again.
    order = nullptr;
    // One refresh cycle is enough for the dialog to notice the order is gone and to disable its
    // actions.
    session.refreshCycle().runOnce();
    QVERIFY2(dialog.message().contains(QString("Order %1 is no longer open").arg(ticket)),
             qPrintable(dialog.message()));
    QVERIFY(!dialog.sendButton()->isEnabled());
    // Each action is tried after the removal. None of them may reach the freed order or the link,
    // and the message must still name the order as no longer open.
    dialog.closeByChosen(int(CloseBy::TP));
    dialog.closeStepsClicked(5);
    dialog.sendClicked();
    dialog.closeClicked();
    dialog.reopenClicked();
    dialog.deleteClicked();
    QVERIFY(dialog.message().contains("no longer open"));
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(sender.attempts, 0);
    session.shutdown();
}

void TestExistingOrder::bridgeRemovesTheOrderUnderTheDialog()
{
    // Without a simulator program the test is skipped, or fails under CI. The next two tests use
    // the same guard.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    // A trade interval of 0 and a status interval of 0.5 are passed to the simulator as shown.
    // Both bridge tests that follow use the same arguments.
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0", "--status-interval", "0.5"}, &error),
             qPrintable(error));
    session.startAfterLogin();
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    // Waits up to 20 seconds for the main link and for the source's status flag before looking for
    // orders.
    WAIT_UNTIL(session.link()->isMainConnected() && clearing->GetStatus_JvLED(), 20000);
    TOrderMainNew *order = marketOrders(*clearing).value(0);
    QVERIFY(order);
    const int ticket = order->IdentOrder;

    TFormParamOrdersNew dialog(session, *clearing, *order);
    dialog.show();
    // Waits until the dialog's refresh has enabled Send, so the removal below happens while the
    // dialog is fully usable.
    WAIT_UNTIL(dialog.sendButton()->isEnabled(), 5000);
    // Another part of the console deletes the order on the bridge (code 23).
    BridgeLinkSender link(*session.link());
    BridgeCommands commands(link);
    QCOMPARE(OrderActions::SendDeleteOrder(session.rights(), &commands, *clearing, *order),
             ActionResult::Saved);
    order = nullptr; // the bridge's answer frees or moves it
    // Waits until the source no longer finds the ticket, then until the dialog's refresh reports
    // it.
    WAIT_UNTIL(!clearing->GetOrderFromIdentBridge(ticket), 20000);
    WAIT_UNTIL(dialog.message().contains("no longer open"), 5000);
    QVERIFY(!dialog.sendButton()->isEnabled());
    dialog.closeByChosen(int(CloseBy::SL));
    dialog.closeStepsClicked(20);
    dialog.sendClicked();
    dialog.closeClicked();
    dialog.deleteClicked();
    dialog.reopenClicked();
    QVERIFY2(dialog.message().contains(QString("Order %1 is no longer open").arg(ticket)),
             qPrintable(dialog.message()));
    // A removed order leaves the dialog open with its message, rather than closing it.
    QVERIFY(dialog.isVisible());
    session.shutdown();
}

void TestExistingOrder::sendReachesTheBridgeAndTheFiguresFollowItsConfirmation()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0", "--status-interval", "0.5"}, &error),
             qPrintable(error));
    session.startAfterLogin();
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    WAIT_UNTIL(session.link()->isMainConnected() && clearing->GetStatus_JvLED(), 20000);
    TOrderMainNew *order = marketOrders(*clearing).value(0);
    QVERIFY(order);
    // The order's symbol needs a live price, or steps off the market would have nothing to count
    // from.
    WAIT_UNTIL(order->SymbolSource->HasPrice(), 20000);
    const int ticket = order->IdentOrder;
    const double stopLoss = order->ValueSL;

    TFormParamOrdersNew dialog(session, *clearing, *order);
    dialog.show();
    WAIT_UNTIL(dialog.sendButton()->isEnabled(), 5000);
    dialog.closeByChosen(int(CloseBy::SL));
    dialog.closeStepsClicked(20);
    const double newStop = dialog.closePriceEdit()->value();
    // The new stop must be a real price that differs from the old one, or the wait below would
    // pass without any change.
    QVERIFY(newStop > 0 && newStop != stopLoss);
    dialog.sendClicked();
    QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.message()));
    // Sent, not yet confirmed: the order shows what the bridge last said.
    QCOMPARE(order->ValueSL, stopLoss);
    // The order is looked up again by ticket at each poll, since the bridge's answer may replace
    // the object. The 1e-9 tolerance absorbs rounding over the link.
    WAIT_UNTIL(clearing->GetOrderFromIdentBridge(ticket) &&
                   qAbs(clearing->GetOrderFromIdentBridge(ticket)->ValueSL - newStop) < 1e-9,
               20000);
    session.shutdown();
}

void TestExistingOrder::orderOpenedModifiedAndClosedFromTheDialogs()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(loadDemo(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0", "--status-interval", "0.5"}, &error),
             qPrintable(error));
    session.startAfterLogin();
    TSource *clearing = clearingSource(session);
    QVERIFY(clearing);
    WAIT_UNTIL(session.link()->isMainConnected() && clearing->GetStatus_JvLED(), 20000);
    // A symbol the clearing account holds nothing of, so that the venue's fill netting leaves
    // the new fill alone.
    QSet<int> before;
    // held collects the symbol names of every open order on the clearing account.
    QSet<QString> held;
    for (const TOrderMainNew *order : marketOrders(*clearing)) {
        before.insert(order->IdentOrder);
        held.insert(order->InfoMany);
    }
    TSymbolSource *symbol = nullptr;
    // Keeps the last symbol in list order that the account holds nothing of. If every symbol is
    // held, symbol stays null and the test fails.
    for (const auto &candidate : clearing->ListSymbol())
        if (!held.contains(candidate->Name_many))
            symbol = candidate.get();
    QVERIFY(symbol);
    WAIT_UNTIL(symbol->HasPrice(), 20000);

    // The ticket builds a buy of three minimum volumes (as the trades view hands it a new
    // order) …
    TOrderMainNew order;
    order.ParentOrder = clearing;
    order.ParentOrderbridge = clearing;
    TFormParamOrders ticket(session, order);
    QVERIFY(ticket.prepare());
    ticket.chooseSymbol(symbol->Name_many);
    ticket.chooseType(ORDER_BUY_BRIDGE);
    // Three times the ticket's own minimum volume. The filled order is later checked against the
    // same ValueOrder.
    ticket.volumeEdit()->setValue(3 * ticket.model().volumeMinimum());
    QVERIFY2(ticket.BitBtnSendClick(), qPrintable(ticket.message()));
    // … and the new-order command takes it to the bridge, which fills it.
    BridgeLinkSender link(*session.link());
    BridgeCommands commands(link);
    // The new-order command sends the order the ticket filled in. Saved means it left through the
    // link, not that the bridge has filled it.
    QCOMPARE(OrderActions::SendOrder(session.rights(), &commands, *clearing, order, OrderMove::New),
             ActionResult::Saved);
    TOrderMainNew *filled = nullptr;
    // Looks for a market order whose ticket was not open before the send. The lambda is wrapped in
    // parentheses so the macro takes it as a single argument.
    WAIT_UNTIL(([&] {
                   for (TOrderMainNew *candidate : marketOrders(*clearing))
                       if (!before.contains(candidate->IdentOrder))
                           filled = candidate;
                   return filled != nullptr;
               }()),
               20000);
    QCOMPARE(filled->InfoMany, symbol->Name_many);
    QCOMPARE(filled->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(filled->ValueOrder, order.ValueOrder);
    const int ticketNumber = filled->IdentOrder;

    // Modified: a take profit 20 steps above the ask.
    {
        // Each dialog lives in its own scope, so the first one is destroyed before the second is
        // built.
        TFormParamOrdersNew dialog(session, *clearing, *filled);
        QVERIFY(dialog.sendButton()->isEnabled());
        dialog.closeByChosen(int(CloseBy::TP));
        dialog.closeStepsClicked(20);
        const double takeProfit = dialog.closePriceEdit()->value();
        dialog.sendClicked();
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.message()));
        WAIT_UNTIL(clearing->GetOrderFromIdentBridge(ticketNumber) &&
                       qAbs(clearing->GetOrderFromIdentBridge(ticketNumber)->ValueTP - takeProfit) <
                           1e-9,
                   20000);
    }
    // Closed.
    {
        // The order is looked up again by ticket, since the confirmation of the take profit may
        // have replaced the object that filled pointed to.
        TFormParamOrdersNew dialog(session, *clearing,
                                   *clearing->GetOrderFromIdentBridge(ticketNumber));
        // The close needs no price choice. It is accepted once sent, and the order leaves the
        // source only after the bridge confirms it.
        dialog.closeClicked();
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.message()));
        WAIT_UNTIL(!clearing->GetOrderFromIdentBridge(ticketNumber), 20000);
    }
    session.shutdown();
}

QTEST_MAIN(TestExistingOrder)
#include "tst_existingorder.moc"
