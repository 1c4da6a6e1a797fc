/*
 * Exercises the order ticket at two levels: OrderTicketModel, which checks volume, price, stops
 * and comment and writes them into a TOrderMainNew on send, and TFormParamOrders, the dialog whose
 * fields, sliders and buttons drive that model. Each test builds a ConsoleSession with one source
 * and its symbols through TicketFixture and addSymbol, opens a ticket, edits it, sends, and then
 * checks both the order and what was persisted to settings. A refused send must leave the order's
 * fields at their defaults. Because send remembers volume, symbol and comments in settings, init
 * gives every test a fresh settings folder so nothing remembered leaks from one test into the
 * next.
 */
#include "views/trades/orderticket.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "support/harness.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Symbol values for the fixtures; tests override only the fields they vary. The defaults give a
// market of bid 1.1000 and ask 1.1002 with a step of 0.0001, no stop level, lots from 0.01 to
// 100000 in steps of 0.01, and a contract of 100000 units per lot. Fields are listed in the order
// that brace initialisation fills them.
struct SymbolSpec
{
    QString name = QStringLiteral("EURUSD");
    int digits = 4;
    double bid = 1.1000;
    double ask = 1.1002;
    int stopLevel = 0;
    double minLot = 0.01;
    double stepLot = 0.01;
    double maxLot = 100000;
    double contract = 100000;
    int groupSlot = 0;
};

// Copies the spec onto a new symbol tied to the source's PK and hands ownership to the source; the
// returned pointer lets tests move bid and ask afterwards.
TSymbolSource *addSymbol(TSource &source, int pk, const SymbolSpec &spec)
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = pk;
    symbol->PK_SOURCE = source.PK_SOURCE;
    symbol->Name_many = spec.name;
    symbol->SetDigits(spec.digits);
    symbol->value_1 = spec.bid;
    symbol->value_2 = spec.ask;
    symbol->Level_SL_TP = spec.stopLevel;
    symbol->MinLotInt = spec.minLot;
    symbol->StepLotInt = spec.stepLot;
    symbol->MaxLotInt = spec.maxLot;
    symbol->val_contract = spec.contract;
    symbol->G_type = spec.groupSlot;
    return source.AddSymbol(std::move(symbol));
}

// A session holding one clearing source with one symbol, and a new order on it as the trades
// view hands it to the ticket.
struct TicketFixture
{
    // The source's name, "Clearing", is the suffix of the settings keys read back later, such as
    // Select_value_Clearing. The order is bound to the source both as ParentOrder and
    // ParentOrderbridge, and ORDER_CREATE makes the ticket treat it as a new order.
    explicit TicketFixture(const SymbolSpec &spec = {}, const QString &kind = "LMAX")
    {
        source = session.addSource(std::make_unique<TSource>(
            5, QStringLiteral("Clearing"), QStringList{QStringLiteral("SOURCE=") + kind}));
        symbol = addSymbol(*source, 50, spec);
        order.ParentOrder = source;
        order.ParentOrderbridge = source;
        order.typeOperation = ORDER_CREATE;
    }
    // Declared first so that it is destroyed last: the pointers below point into sources the
    // session owns.
    ConsoleSession session;
    TSource *source = nullptr;
    TSymbolSource *symbol = nullptr;
    TOrderMainNew order;
};

} // namespace

class TestOrderTicket final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void volumeFollowsTheSymbol_data();
    void volumeFollowsTheSymbol();
    void stopBounds_data();
    void stopBounds();
    void boundsFollowThePriceUntilSend();
    void pendingPriceAgainstTheMarket_data();
    void pendingPriceAgainstTheMarket();
    void noPriceNoSend();
    void typeButtonsOpenAndCloseThePrice();
    void volumeFieldStepsByStepLot();
    void mt4ServerOffersTheGroupsSymbols();
    void remembersVolumeSymbolAndComments();
    void modificationKeepsTypeAndSymbol();
    void volumeMaximumFromTheContract_data();
    void volumeMaximumFromTheContract();
    void commentTheWireCannotCarry_data();
    void commentTheWireCannotCarry();
    void commentWarnedWhileTyping();

private:
    // Replaced in every init; the previous folder goes with the old QTemporaryDir, which removes
    // its directory on destruction.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestOrderTicket::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    SetSettingsFolderForTests(m_settings->path());
}

void TestOrderTicket::volumeFollowsTheSymbol_data()
{
    QTest::addColumn<double>("minLot");
    QTest::addColumn<double>("stepLot");
    QTest::addColumn<double>("maxLot");
    QTest::addColumn<double>("contract");
    QTest::addColumn<double>("lots");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: Send goes
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("remembered"); // "Select_value_": hundredths of a lot

    // 0.3 lots at a contract of 100000 gives 30000 units, and 30 hundredths are remembered.
    QTest::newRow("step 0.1, 0.3 lots")
        << 0.1 << 0.1 << 100.0 << 100000.0 << 0.3 << "" << 30000 << 30;
    // 0.25 is not 0.1 plus a whole number of 0.1 steps.
    QTest::newRow("step 0.1, 0.25 lots is off the step")
        << 0.1 << 0.1 << 100.0 << 100000.0 << 0.25 << "steps of 0.1" << 0 << -1;
    QTest::newRow("below MinLot") << 0.1 << 0.1 << 100.0 << 100000.0 << 0.05 << "at least 0.1" << 0
                                  << -1;
    QTest::newRow("at MaxLot") << 0.01 << 0.01 << 5.0 << 100000.0 << 5.0 << "" << 500000 << 500;
    QTest::newRow("above MaxLot") << 0.01 << 0.01 << 5.0 << 100000.0 << 5.01 << "at most 5" << 0
                                  << -1;
    // A small contract scales the units, not the lots: 0.5 lots × 100 = 50 units.
    QTest::newRow("contract 100, 0.5 lots")
        << 0.01 << 0.01 << 100.0 << 100.0 << 0.5 << "" << 50 << 50;
    // Steps count from the minimum: 0.02 + 2 × 0.05 = 0.12 is accepted although 0.12 is not a
    // multiple of 0.05.
    QTest::newRow("min 0.02 step 0.05: 0.12")
        << 0.02 << 0.05 << 100.0 << 100000.0 << 0.12 << "" << 12000 << 12;
    // The order carries units in 32 bits: the contract size bounds the lots, never a silent clip.
    QTest::newRow("the most units the order carries")
        << 0.01 << 0.01 << 100000.0 << 100000.0 << 21474.83 << "" << 2147483000 << 2147483;
    QTest::newRow("more units than the order carries")
        << 0.01 << 0.01 << 100000.0 << 100000.0 << 25000.0 << "at most 21474.83" << 0 << -1;
    // With 10000000 units per lot the limit is 2147483647 / 10000000 ≈ 214.748, cut down to 214.74
    // lots.
    QTest::newRow("large contract, beyond the field")
        << 0.01 << 0.01 << 100000.0 << 10000000.0 << 300.0 << "at most 214.74" << 0 << -1;
}

void TestOrderTicket::volumeFollowsTheSymbol()
{
    QFETCH(double, minLot);
    QFETCH(double, stepLot);
    QFETCH(double, maxLot);
    QFETCH(double, contract);
    QFETCH(double, lots);
    QFETCH(QString, refusal);
    QFETCH(int, units);
    QFETCH(int, remembered);

    SymbolSpec spec;
    spec.minLot = minLot;
    spec.stepLot = stepLot;
    spec.maxLot = maxLot;
    spec.contract = contract;
    TicketFixture fixture(spec);
    OrderTicketModel ticket(fixture.session, fixture.order);
    QVERIFY(ticket.open());
    // Opening starts the volume at MinLot and steps it by StepLot.
    QCOMPARE(ticket.volume(), minLot);
    QCOMPARE(ticket.volumeStep(), stepLot);
    ticket.setVolume(lots);
    QString why;
    // Rows with an empty refusal must send; for them the contains check below holds for any text.
    QCOMPARE(ticket.send(&why), refusal.isEmpty());
    QVERIFY2(why.contains(refusal), qPrintable(why));
    if (refusal.isEmpty()) {
        QCOMPARE(fixture.order.ValueOrder, units);
        QCOMPARE(fixture.order.LotHundredths(), remembered);
        QCOMPARE(fixture.order.SymbolSource, fixture.symbol);
        QCOMPARE(fixture.order.InfoMany, QString("EURUSD"));
    } else {
        QCOMPARE(fixture.order.ValueOrder, 0); // a refused Send leaves the order alone
    }
    // Only a successful send remembers the volume; the refused rows expect -1, meaning nothing was
    // stored.
    QCOMPARE(ReadSettingInt("Select_value_Clearing"), remembered);
}

void TestOrderTicket::stopBounds_data()
{
    // EURUSD bid 1.1000 ask 1.1002, stop level 10 steps: 0.0010 of distance.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("stopLoss");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<double>("slMin");
    QTest::addColumn<double>("slMax");
    QTest::addColumn<double>("tpMin");
    QTest::addColumn<double>("tpMax");
    QTest::addColumn<QString>("refusal");

    // For a sell at bid 1.1000 with a distance of 0.0010, the stop loss runs from 1.1010 to twice
    // the price, 2.2, and the take profit from 0 to 1.0990; for a buy at ask 1.1002 the stop loss
    // runs from 0 to 1.0992 and the take profit from 1.1012 to 2.2004.
    const int sell = ORDER_SELL_BRIDGE;
    const int buy = ORDER_BUY_BRIDGE;
    QTest::newRow("sell, no stops") << sell << 0.0 << 0.0 << 1.1010 << 2.2 << 0.0 << 1.0990 << "";
    QTest::newRow("sell, stops at the bounds")
        << sell << 1.1010 << 1.0990 << 1.1010 << 2.2 << 0.0 << 1.0990 << "";
    QTest::newRow("sell, stop loss inside the stop distance")
        << sell << 1.1009 << 0.0 << 1.1010 << 2.2 << 0.0 << 1.0990 << "stop loss";
    QTest::newRow("sell, take profit above the price")
        << sell << 0.0 << 1.1001 << 1.1010 << 2.2 << 0.0 << 1.0990 << "take profit";
    QTest::newRow("buy, stops at the bounds")
        << buy << 1.0992 << 1.1012 << 0.0 << 1.0992 << 1.1012 << 2.2004 << "";
    // 1.0995 lies above the buy's upper stop-loss bound of 1.1002 − 0.0010 = 1.0992.
    QTest::newRow("buy, stop loss above the price less the distance")
        << buy << 1.0995 << 0.0 << 0.0 << 1.0992 << 1.1012 << 2.2004 << "stop loss";
    QTest::newRow("buy, take profit beyond twice the price")
        << buy << 0.0 << 2.3 << 0.0 << 1.0992 << 1.1012 << 2.2004 << "take profit";
}

void TestOrderTicket::stopBounds()
{
    QFETCH(int, type);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    QFETCH(double, slMin);
    QFETCH(double, slMax);
    QFETCH(double, tpMin);
    QFETCH(double, tpMax);
    QFETCH(QString, refusal);

    SymbolSpec spec;
    spec.stopLevel = 10;
    TicketFixture fixture(spec);
    OrderTicketModel ticket(fixture.session, fixture.order);
    QVERIFY(ticket.open());
    ticket.chooseType(TTypeOrderBridge(type));
    // A market order's price is the bid for a sell and the ask for a buy.
    QCOMPARE(ticket.price(), type == ORDER_SELL_BRIDGE ? 1.1000 : 1.1002);
    const TicketBounds sl = ticket.stopLossBounds();
    const TicketBounds tp = ticket.takeProfitBounds();
    // Each side is shifted by 1 because qFuzzyCompare cannot compare a value against 0, and
    // several bounds are 0.
    QVERIFY(qFuzzyCompare(1 + sl.minimum, 1 + slMin));
    QVERIFY(qFuzzyCompare(1 + sl.maximum, 1 + slMax));
    QVERIFY(qFuzzyCompare(1 + tp.minimum, 1 + tpMin));
    QVERIFY(qFuzzyCompare(1 + tp.maximum, 1 + tpMax));

    ticket.setStopLoss(stopLoss);
    ticket.setTakeProfit(takeProfit);
    QString why;
    QCOMPARE(ticket.send(&why), refusal.isEmpty());
    QVERIFY2(why.contains(refusal), qPrintable(why));
    if (refusal.isEmpty()) {
        QCOMPARE(fixture.order.ValueSL, stopLoss);
        QCOMPARE(fixture.order.ValueTP, takeProfit);
        QCOMPARE(int(fixture.order.TypeOrder), type);
    }

    // Leaving a field clamps a non-zero value into its bounds; 0 (no stop) stays.
    ticket.setStopLoss(type == ORDER_SELL_BRIDGE ? 1.1001 : 1.1);
    ticket.clampStopLoss();
    // The sell's 1.1001 lies below its minimum, so it rises to slMin; the buy's 1.1 lies above its
    // maximum, so it drops to slMax.
    QVERIFY(qFuzzyCompare(ticket.stopLoss(), type == ORDER_SELL_BRIDGE ? slMin : slMax));
    ticket.setTakeProfit(0);
    ticket.clampTakeProfit();
    QCOMPARE(ticket.takeProfit(), 0.0);
}

void TestOrderTicket::boundsFollowThePriceUntilSend()
{
    SymbolSpec spec;
    spec.stopLevel = 10;
    TicketFixture fixture(spec);
    // The dialog wraps the same order and exposes its model, so the model and field values can be
    // checked side by side.
    TFormParamOrders dialog(fixture.session, fixture.order);
    QVERIFY(dialog.prepare());
    dialog.chooseType(ORDER_SELL_BRIDGE);
    // A stop loss valid at bid 1.1000 (from 1.1010) …
    dialog.stopLossEdit()->setValue(1.1012);
    QCOMPARE(dialog.model().stopLoss(), 1.1012);
    // … is no longer valid once the bid moved to 1.1005 (from 1.1015): Send checks again.
    fixture.symbol->value_1 = 1.1005;
    fixture.symbol->value_2 = 1.1007;
    QVERIFY(!dialog.BitBtnSendClick());
    QVERIFY2(dialog.message().contains("stop loss must lie between 1.1015 and 2.2010"),
             qPrintable(dialog.message()));
    // The refused send has also moved the price field to the new bid.
    QCOMPARE(dialog.priceEdit()->value(), 1.1005);
    QCOMPARE(fixture.order.ValueSL, 0.0);
    QVERIFY(dialog.result() != QDialog::Accepted);

    // A pending price typed by hand moves the bounds with it.
    dialog.chooseType(ORDER_SELL_LIMIT_BRIDGE);
    QVERIFY(dialog.priceEdit()->isEnabled());
    dialog.priceEdit()->setValue(1.2000);
    // Bounds follow the typed pending price rather than the market: 1.2000 + 0.0010 for the stop
    // loss and 1.2000 − 0.0010 for the take profit.
    QVERIFY(qFuzzyCompare(dialog.model().stopLossBounds().minimum, 1.2010));
    QVERIFY(qFuzzyCompare(dialog.model().takeProfitBounds().maximum, 1.1990));
    dialog.stopLossEdit()->setValue(1.2020);
    dialog.takeProfitEdit()->setValue(1.1500);
    QVERIFY2(dialog.BitBtnSendClick(), qPrintable(dialog.message()));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fixture.order.TypeOrder, ORDER_SELL_LIMIT_BRIDGE);
    QCOMPARE(fixture.order.PriceOpen, 1.2000);
    QCOMPARE(fixture.order.ValueSL, 1.2020);
    QCOMPARE(fixture.order.ValueTP, 1.1500);
}

void TestOrderTicket::pendingPriceAgainstTheMarket_data()
{
    // bid 1.1000, ask 1.1002, step 0.0001.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("stopLevel");
    QTest::addColumn<bool>("valid");

    // A buy limit must be strictly below the ask, a buy stop strictly above it, a sell limit
    // strictly above the bid and a sell stop strictly below it.
    QTest::newRow("buy limit under the ask") << int(ORDER_BUY_LIMIT_BRIDGE) << 1.0990 << 0 << true;
    QTest::newRow("buy limit at the ask") << int(ORDER_BUY_LIMIT_BRIDGE) << 1.1002 << 0 << false;
    QTest::newRow("buy limit above the ask") << int(ORDER_BUY_LIMIT_BRIDGE) << 1.1010 << 0 << false;
    // A stop level of 20 steps means 0.0020, so a buy limit may be at most 1.1002 − 0.0020 =
    // 1.0982: 1.0990 is too close, while 1.0982 itself is accepted.
    QTest::newRow("buy limit inside the stop distance")
        << int(ORDER_BUY_LIMIT_BRIDGE) << 1.0990 << 20 << false;
    QTest::newRow("buy limit beyond the stop distance")
        << int(ORDER_BUY_LIMIT_BRIDGE) << 1.0982 << 20 << true;
    QTest::newRow("buy stop above the ask") << int(ORDER_BUY_STOP_BRIDGE) << 1.1003 << 0 << true;
    QTest::newRow("buy stop under the ask") << int(ORDER_BUY_STOP_BRIDGE) << 1.1001 << 0 << false;
    QTest::newRow("sell limit above the bid")
        << int(ORDER_SELL_LIMIT_BRIDGE) << 1.1001 << 0 << true;
    QTest::newRow("sell limit at the bid") << int(ORDER_SELL_LIMIT_BRIDGE) << 1.1000 << 0 << false;
    QTest::newRow("sell stop under the bid") << int(ORDER_SELL_STOP_BRIDGE) << 1.0990 << 0 << true;
    QTest::newRow("sell stop above the bid") << int(ORDER_SELL_STOP_BRIDGE) << 1.1001 << 0 << false;
    QTest::newRow("no price") << int(ORDER_SELL_STOP_BRIDGE) << 0.0 << 0 << false;
}

void TestOrderTicket::pendingPriceAgainstTheMarket()
{
    QFETCH(int, type);
    QFETCH(double, price);
    QFETCH(int, stopLevel);
    QFETCH(bool, valid);

    // The free check gets the same market as the fixture's default symbol, with the distance given
    // in price as stopLevel × 0.0001, so both paths must agree on every row.
    QCOMPARE(PendingPriceValid(TTypeOrderBridge(type), price, 1.1000, 1.1002, stopLevel * 0.0001,
                               0.0001),
             valid);
    SymbolSpec spec;
    spec.stopLevel = stopLevel;
    TicketFixture fixture(spec);
    OrderTicketModel ticket(fixture.session, fixture.order);
    QVERIFY(ticket.open());
    ticket.chooseType(TTypeOrderBridge(type));
    ticket.setPrice(price);
    QString why;
    QCOMPARE(ticket.send(&why), valid);
    // Every refused row, including the one with no price, gives the same side-of-the-market
    // reason.
    if (!valid)
        QVERIFY2(why.contains("side of the market"), qPrintable(why));
    else
        QCOMPARE(fixture.order.PriceOpen, price);
}

void TestOrderTicket::noPriceNoSend()
{
    SymbolSpec spec;
    // A zero bid and ask count as no price at all.
    spec.bid = 0;
    spec.ask = 0;
    TicketFixture fixture(spec);
    TFormParamOrders dialog(fixture.session, fixture.order);
    QVERIFY(dialog.prepare());
    QVERIFY(!dialog.sendButton()->isEnabled());
    QVERIFY(!dialog.BitBtnSendClick());
    QVERIFY2(dialog.message().contains("EURUSD has no price"), qPrintable(dialog.message()));
    QCOMPARE(fixture.order.ValueOrder, 0);

    // The first price arrives; the next refresh round opens Send and shows the bid.
    fixture.symbol->value_1 = 1.2345;
    fixture.symbol->value_2 = 1.2347;
    // Editing the symbol alone is not expected to update the dialog; one round of the session's
    // refresh cycle makes it pick up the new quote.
    fixture.session.refreshCycle().runOnce();
    QVERIFY(dialog.sendButton()->isEnabled());
    QCOMPARE(dialog.priceEdit()->value(), 1.2345);
    QVERIFY2(dialog.BitBtnSendClick(), qPrintable(dialog.message()));
}

void TestOrderTicket::typeButtonsOpenAndCloseThePrice()
{
    TicketFixture fixture;
    TFormParamOrders dialog(fixture.session, fixture.order);
    QVERIFY(dialog.prepare());
    // A new ticket opens as a market sell, with the price field locked to the bid.
    QCOMPARE(dialog.windowTitle(), QString("New market order"));
    QVERIFY(dialog.typeButton(ORDER_SELL_BRIDGE)->isChecked());
    QVERIFY(!dialog.priceEdit()->isEnabled());
    QCOMPARE(dialog.priceEdit()->value(), 1.1000);

    // Pending types unlock the price field so that it can be typed.
    dialog.typeButton(ORDER_BUY_LIMIT_BRIDGE)->click();
    QVERIFY(dialog.typeButton(ORDER_BUY_LIMIT_BRIDGE)->isChecked());
    QVERIFY(!dialog.typeButton(ORDER_SELL_BRIDGE)->isChecked());
    QVERIFY(dialog.priceEdit()->isEnabled());
    dialog.priceEdit()->setValue(1.0900);
    dialog.stopLossEdit()->setValue(1.0800);

    dialog.typeButton(ORDER_BUY_BRIDGE)->click();
    QVERIFY(!dialog.priceEdit()->isEnabled());
    QCOMPARE(dialog.priceEdit()->value(), 1.1002); // the ask
    // Switching back to a market type locks the price to the new side's quote and clears the stop
    // loss typed for the limit.
    QCOMPARE(dialog.stopLossEdit()->value(), 0.0); // a type change resets the stops
    QCOMPARE(dialog.model().type(), ORDER_BUY_BRIDGE);
}

void TestOrderTicket::volumeFieldStepsByStepLot()
{
    SymbolSpec spec;
    spec.minLot = 0.1;
    spec.stepLot = 0.1;
    spec.maxLot = 50;
    TicketFixture fixture(spec);
    TFormParamOrders dialog(fixture.session, fixture.order);
    QVERIFY(dialog.prepare());
    QDoubleSpinBox *volume = dialog.volumeEdit();
    QCOMPARE(volume->value(), 0.1);
    QCOMPARE(volume->minimum(), 0.1);
    QCOMPARE(volume->maximum(), 50.0);
    QCOMPARE(volume->singleStep(), 0.1);
    // Two steps of 0.1 from the minimum of 0.1 give 0.3.
    volume->stepBy(2);
    QCOMPARE(volume->value(), 0.3);
    QCOMPARE(dialog.volumeSlider()->value(), 30); // the slider counts hundredths
    dialog.volumeSlider()->setValue(120);
    QCOMPARE(volume->value(), 1.2);
    // The stop-loss slider runs over the bounds in price steps (a sell's from the bid, 1.1000)
    // and moves its field, and the field the slider.
    QSlider *slider = dialog.stopLossSlider();
    // Slider positions are price divided by the 0.0001 step: a sell's stop loss spans 1.1000 to
    // 2.2000 with no stop level, so the range is 11000 to 22000, and 11020 maps to 1.1020.
    QCOMPARE(slider->minimum(), 11000);
    QCOMPARE(slider->maximum(), 22000);
    slider->setValue(11020);
    QCOMPARE(dialog.stopLossEdit()->value(), 1.102);
    QCOMPARE(dialog.model().stopLoss(), 1.102);
    dialog.stopLossEdit()->setValue(1.1035);
    QCOMPARE(slider->value(), 11035);
}

void TestOrderTicket::mt4ServerOffersTheGroupsSymbols()
{
    // A session built by hand, because this case needs a server-kind source with a group and a
    // user instead of the fixture's single clearing source.
    ConsoleSession session;
    TSource *mt4 = session.addSource(std::make_unique<TSource>(
        1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
    SymbolSpec traded;
    traded.name = "GBPUSD";
    traded.groupSlot = 1;
    SymbolSpec closed;
    closed.name = "EURUSD";
    closed.groupSlot = 0;
    SymbolSpec outside;
    outside.name = "XAUUSD";
    outside.groupSlot = 40; // no such slot
    addSymbol(*mt4, 10, closed);
    addSymbol(*mt4, 11, traded);
    addSymbol(*mt4, 12, outside);
    auto group = std::make_unique<TGroupServer>();
    group->PK_GROUP_MT4 = 3;
    group->name_group = "retail";
    // Slot 0 is shown but not traded, slot 1 is both shown and traded, and slot 40 is not listed,
    // so only GBPUSD should be offered.
    group->ListParamGroupServer = QStringList{"trade0=0", "trade1=1", "show0=1", "show1=1"};
    group->ApplyParams();
    mt4->ListGroupMT4().add(std::move(group));
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = 20;
    user->Login = 1001;
    user->group_mt4 = "retail";
    user->PK_GROUP_MT4 = 3;
    mt4->AddUser(std::move(user));

    TOrderMainNew order;
    order.ParentOrder = mt4;
    // On this source the ticket finds the account through the order's IdentUser, which matches the
    // user's Login.
    order.IdentUser = 1001;
    OrderTicketModel ticket(session, order);
    QVERIFY(ticket.open());
    QCOMPARE(ticket.symbolNames(), QStringList{"GBPUSD"});
    QCOMPARE(ticket.symbolName(), QString("GBPUSD"));

    // An account the source does not know, or one without a known group: no ticket.
    TOrderMainNew stranger;
    stranger.ParentOrder = mt4;
    stranger.IdentUser = 999;
    QVERIFY(!OrderTicketModel(session, stranger).open());
    // The user's group PK and name now both name a group the source lacks, so the ticket cannot
    // work out which symbols to offer.
    mt4->GetUserLogin(1001)->PK_GROUP_MT4 = 8;
    mt4->GetUserLogin(1001)->group_mt4 = "gone";
    QVERIFY(!OrderTicketModel(session, order).open());
    // An order without a source: no ticket either.
    TOrderMainNew orphan;
    // Execute reports failure when the order has no source.
    QVERIFY(!TFormParamOrders(session, orphan).Execute());
}

void TestOrderTicket::remembersVolumeSymbolAndComments()
{
    TicketFixture fixture;
    // Positional initialisation in SymbolSpec's field order: name, digits, bid, ask, stop level,
    // minimum, step, maximum lot, contract and group slot.
    addSymbol(*fixture.source, 51,
              SymbolSpec{"GBPUSD", 4, 1.3000, 1.3002, 0, 0.01, 0.01, 100000, 100000, 0});
    {
        TFormParamOrders dialog(fixture.session, fixture.order);
        QVERIFY(dialog.prepare());
        // With nothing remembered yet, the first symbol added is selected.
        QCOMPARE(dialog.symbolBox()->currentText(), QString("EURUSD")); // the first
        dialog.chooseSymbol("GBPUSD");
        // Choosing a symbol moves the price field to that symbol's bid.
        QCOMPARE(dialog.priceEdit()->value(), 1.3000);
        dialog.volumeEdit()->setValue(0.07);
        dialog.commentBox()->setEditText("hedge");
        QVERIFY2(dialog.BitBtnSendClick(), qPrintable(dialog.message()));
    }
    QCOMPARE(fixture.order.Comment, QString("hedge"));
    // The remembered symbol is stored per source, under the prefix plus the source's name.
    QCOMPARE(ReadSetting(QLatin1String(SettingName::Select_symbol_) + "Clearing"),
             QString("GBPUSD"));
    QCOMPARE(ReadSettingInt("CommentCount"), 1);
    QCOMPARE(ReadSetting("CommentOrder0"), QString("hedge"));

    // A second, fresh order on the same source must start from the remembered symbol, volume and
    // comment history.
    TOrderMainNew next;
    next.ParentOrder = fixture.source;
    TFormParamOrders again(fixture.session, next);
    QVERIFY(again.prepare());
    QCOMPARE(again.symbolBox()->currentText(), QString("GBPUSD"));
    QCOMPARE(again.volumeEdit()->value(), 0.07);
    QCOMPARE(again.commentBox()->count(), 1);
    QCOMPARE(again.commentBox()->currentText(), QString("hedge"));
    again.commentBox()->setEditText("scalp");
    QVERIFY2(again.BitBtnSendClick(), qPrintable(again.message()));
    // The new comment is appended as entry 1, after the earlier entry 0.
    QCOMPARE(ReadSettingInt("CommentCount"), 2);
    QCOMPARE(ReadSetting("CommentOrder1"), QString("scalp"));
}

void TestOrderTicket::modificationKeepsTypeAndSymbol()
{
    TicketFixture fixture;
    // A modification must keep the order's type and symbol, so only the price, stops and volume
    // stay open for editing.
    fixture.order.typeOperation = ORDER_MODIFY;
    fixture.order.TypeOrder = ORDER_BUY_LIMIT_BRIDGE;
    fixture.order.InfoMany = "EURUSD";
    fixture.order.PriceOpen = 1.0950;
    fixture.order.ValueSL = 1.0900;
    fixture.order.ValueOrder = 20000;
    TFormParamOrders dialog(fixture.session, fixture.order);
    QVERIFY(dialog.prepare());
    QVERIFY(!dialog.symbolBox()->isEnabled());
    QVERIFY(!dialog.commentBox()->isEnabled());
    for (TTypeOrderBridge type : TicketTypes())
        QCOMPARE(dialog.typeButton(type)->isEnabled(), type == ORDER_BUY_LIMIT_BRIDGE);
    QVERIFY(dialog.priceEdit()->isEnabled());
    QCOMPARE(dialog.priceEdit()->value(), 1.0950);
    QCOMPARE(dialog.stopLossEdit()->value(), 1.0900);
    // 20000 units at the default contract of 100000 read back as 0.2 lots.
    QCOMPARE(dialog.volumeEdit()->value(), 0.2);
    dialog.chooseType(ORDER_SELL_BRIDGE); // not offered: nothing changes
    QCOMPARE(dialog.model().type(), ORDER_BUY_LIMIT_BRIDGE);
}

void TestOrderTicket::volumeMaximumFromTheContract_data()
{
    QTest::addColumn<double>("maxLot");
    QTest::addColumn<double>("contract");
    QTest::addColumn<double>("maximum");
    // The largest volume is MaxLot or the most lots whose units still fit into 32 bits, cut down
    // to hundredths, whichever is smaller.
    QTest::newRow("MaxLot below the field") << 50.0 << 100000.0 << 50.0;
    // 2147483647 / 100000 = 21474.83647, cut down to 21474.83.
    QTest::newRow("standard lot") << 100000.0 << 100000.0 << 21474.83;
    QTest::newRow("index contract") << 100000.0 << 10000000.0 << 214.74;
    // A zero contract is read as 100000 units per lot and gives the same limit as the standard
    // lot.
    QTest::newRow("no contract reads as standard") << 100000.0 << 0.0 << 21474.83;
    // With one unit per lot the 32-bit limit is far above MaxLot, so MaxLot decides.
    QTest::newRow("contract of one unit") << 100000.0 << 1.0 << 100000.0;
}

void TestOrderTicket::volumeMaximumFromTheContract()
{
    QFETCH(double, maxLot);
    QFETCH(double, contract);
    QFETCH(double, maximum);
    SymbolSpec spec;
    spec.maxLot = maxLot;
    spec.contract = contract;
    TicketFixture fixture(spec);
    TFormParamOrders ticket(fixture.session, fixture.order);
    QVERIFY(ticket.prepare());
    QCOMPARE(ticket.model().volumeMaximum(), maximum);
    // The field stops there too.
    QCOMPARE(ticket.volumeEdit()->maximum(), maximum);
    ticket.model().setVolume(maximum);
    QString why;
    QVERIFY2(ticket.model().send(&why), qPrintable(why));
    QVERIFY(fixture.order.ValueOrder > 0);
    // lround is used because maximum × 100 in double may land just below the whole number, and
    // int() alone would then lose a hundredth.
    QCOMPARE(fixture.order.LotHundredths(), int(std::lround(maximum * 100)));
}

void TestOrderTicket::commentTheWireCannotCarry_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("plain") << "hedge 1"
                           << "";
    // Accented Latin-1 letters are accepted, while any character outside Latin-1 refuses the whole
    // comment, even a single one among ASCII letters.
    QTest::newRow("Latin-1 accents") << QString::fromUtf8("réglé à Zürich") << "";
    // 31 characters is the longest comment accepted; 32 is refused.
    QTest::newRow("31 characters") << QString(31, u'x') << "";
    QTest::newRow("32 characters") << QString(32, u'x') << "at most 31 characters";
    QTest::newRow("Cyrillic") << QString::fromUtf8("хедж") << "cannot carry";
    QTest::newRow("one Cyrillic letter") << QString::fromUtf8("hedge ж") << "cannot carry";
    // The euro sign is outside Latin-1 and is refused like Cyrillic.
    QTest::newRow("euro sign") << QString::fromUtf8("fee 5€") << "cannot carry";
}

void TestOrderTicket::commentTheWireCannotCarry()
{
    QFETCH(QString, comment);
    QFETCH(QString, refusal);
    TicketFixture fixture;
    OrderTicketModel ticket(fixture.session, fixture.order);
    QVERIFY(ticket.open());
    ticket.setComment(comment);
    QString why;
    QCOMPARE(ticket.send(&why), refusal.isEmpty());
    QVERIFY2(why.contains(refusal), qPrintable(why));
    // Sent whole or not at all: never as "?" nor cut.
    QCOMPARE(fixture.order.Comment, refusal.isEmpty() ? comment : QString());
}

void TestOrderTicket::commentWarnedWhileTyping()
{
    TicketFixture fixture;
    TFormParamOrders ticket(fixture.session, fixture.order);
    QVERIFY(ticket.prepare());
    // The dialog checks the comment on every edit and shows the same reasons that send would give.
    ticket.commentBox()->setEditText(QString::fromUtf8("хедж"));
    QVERIFY2(ticket.message().contains("cannot carry"), qPrintable(ticket.message()));
    ticket.commentBox()->setEditText(QStringLiteral("hedge"));
    // A valid comment clears the warning completely.
    QCOMPARE(ticket.message(), QString());
    ticket.commentBox()->setEditText(QString(40, u'y'));
    QVERIFY(ticket.message().contains("at most 31"));
    // The warning does not stop the Send click from being tried; the click is refused for the same
    // reason and leaves the order's comment empty.
    QVERIFY(!ticket.BitBtnSendClick());
    QVERIFY(ticket.message().contains("at most 31"));
    QCOMPARE(fixture.order.Comment, QString());
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT test class is
// declared in this .cpp file.
QTEST_MAIN(TestOrderTicket)
#include "tst_orderticket.moc"
