/*
 * Qt Test cases for exposure lines, which net orders by symbol and side. An ExposureFixture opens
 * orders on its accounts. An ExposureBook, or an ExposureModel that shows one as table rows, is
 * given a source and ExposureRules, then rebuilt. The tests check which orders each rule mix
 * counts, how prices, pips and amounts are written as text, and that volume-weighted averages
 * hold. They also check that rows stay put across a rebuild and which orders are picked for
 * sending to clearing. One case makes random changes, drains the SourceList change feed, groups it
 * by source, feeds it to refreshTick and compares the result with a fresh full rebuild.
 */
#include "model/changefeed.h"
#include "model/groupserver.h"
#include "support/exposurefixture.h"
#include "support/fullrights.h"
#include "views/exposure/exposuremodel.h"
#include "views/exposure/exposurerows.h"
#include "views/window/refreshdriver.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <map>

using TestSupport::ExposureFixture;

namespace {

// The fixture's orders: covered and uncovered A-book buys, an A-book sell, a pending order, an
// order of a symbol the source does not list, B-book, moving-book, hidden and filtered ones.
struct Book
{
    // The order of these opens matters, because lines appear in the order the walk first meets
    // them. Only the four orders other tests touch directly are kept in fields.
    explicit Book(SourceList &list) : fx(list)
    {
        aCovered = fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10000);
        // Covering aCovered makes it the single covered order, so every line below that includes
        // it reads 1 in the covered count and 100000 in the covered volume.
        aCover = fx.cover(aCovered, 1.10005);
        aUncovered = fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10020);
        aSell = fx.open(fx.aBook, "EURUSD", ORDER_SELL_BRIDGE, 50000, 1.10100);
        // The pending limit buy is never counted. With both books the EURUSD Buy line counts 4:
        // aCovered, aUncovered, the B-book buy and the hidden buy, 100000 + 100000 + 200000 +
        // 500000 = 900000.
        fx.open(fx.aBook, "EURUSD", ORDER_BUY_LIMIT_BRIDGE, 100000, 1.09000);
        fx.open(fx.aBook, "XAGEUR", ORDER_BUY_BRIDGE, 10000, 20.5);
        fx.open(fx.bBook, "EURUSD", ORDER_BUY_BRIDGE, 200000, 1.10010);
        fx.open(fx.bBook, "GBPUSD", ORDER_SELL_BRIDGE, 100000, 1.25100);
        fx.open(fx.moving, "EURUSD", ORDER_SELL_BRIDGE, 30000, 1.10200);
        fx.open(fx.hidden, "EURUSD", ORDER_BUY_BRIDGE, 500000, 1.09000);
        fx.open(fx.filtered, "GBPUSD", ORDER_SELL_BRIDGE, 70000, 1.25200);
    }
    ExposureFixture fx;
    TOrderMainNew *aCovered = nullptr;
    TOrderMainNew *aCover = nullptr;
    TOrderMainNew *aUncovered = nullptr;
    TOrderMainNew *aSell = nullptr;
};

// "symbol side counted/covered volume coveredVolume", row by row.
QStringList lineTexts(const ExposureBook &book)
{
    // Each row becomes one string, so a whole book compares against a QStringList in a single
    // QCOMPARE and prints readably on failure.
    QStringList texts;
    for (int row = 0; row < book.lineCount(); ++row) {
        const ExposureLine &line = book.line(row);
        const ExposureFigures &f = line.figures();
        texts << QStringLiteral("%1 %2 %3/%4 %5 %6")
                     .arg(line.key().symbol, ExposureSideText(line.key().side))
                     .arg(f.count)
                     .arg(f.countCH)
                     .arg(f.value)
                     .arg(f.valueCH);
    }
    return texts;
}

// Relative tolerance of 1e-9 against the larger magnitude, floored at 1. Near zero this allows an
// absolute 1e-9; for values around 1e6 it allows 1e-3, so sums built in a different order still
// match.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Collects every figure outside tolerance as "name x != y", using 17 significant digits so the two
// doubles can be told apart. An empty string means all figures match.
QString differences(const ExposureFigures &a, const ExposureFigures &b)
{
    QStringList out;
    const auto check = [&](const char *name, double x, double y) {
        if (!near(x, y))
            out << QStringLiteral("%1 %2 != %3")
                       .arg(QLatin1String(name))
                       .arg(x, 0, 'g', 17)
                       .arg(y, 0, 'g', 17);
    };
    check("value", a.value, b.value);
    check("priceOpen", a.priceOpen, b.priceOpen);
    check("priceClose", a.priceClose, b.priceClose);
    check("profit", a.profit, b.profit);
    check("valueCH", a.valueCH, b.valueCH);
    check("profitCH", a.profitCH, b.profitCH);
    check("priceOpenCH", a.priceOpenCH, b.priceOpenCH);
    // The counts are compared as doubles through the same tolerance check.
    check("count", a.count, b.count);
    check("countCH", a.countCH, b.countCH);
    return out.join(QStringLiteral(", "));
}

// The batch of a drain by source, as the refresh cycle hands it to the views.
std::map<TSource *, SourceChanges> bySource(const ChangeBatch &batch)
{
    // Entries are keyed by source pointer; std::map orders them by pointer value, not by batch
    // order.
    std::map<TSource *, SourceChanges> changes;
    // Each source named in the batch gets an entry even if nothing else refers to it, so a bare
    // source mark still reaches refreshTick with empty lists.
    for (TSource *source : batch.sources)
        changes[source];
    for (const ChangedSymbol &item : batch.symbols)
        changes[item.source].symbols.push_back(item.symbol);
    for (TOrderMainNew *order : batch.orders) {
        // An order is filed under ParentOrder, or else ParentOrderbridge. An order with neither is
        // dropped from the result.
        TSource *source = order->ParentOrder ? order->ParentOrder : order->ParentOrderbridge;
        if (source)
            changes[source].orders.push_back(order);
    }
    return changes;
}

} // namespace

class TestExposureRows final : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void priceText_data();
    void priceText();
    void pipsText_data();
    void pipsText();
    void pipSize_data();
    void pipSize();
    void pipsOfTheSymbols_data();
    void pipsOfTheSymbols();
    void workedExample();
    void averageWeightsByVolume();
    void rebuildKeepsRowsAndAppendsNewLines();
    void incrementalEqualsRebuild_data();
    void incrementalEqualsRebuild();
    void sendTakesTheUncoveredCountedOrders();
};

// The seven flags are, in order: admin rights, A copy, B copy, clearing source, filter on,
// clearing account visible, and the filtered account moved to a hidden group.
void TestExposureRows::lines_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("aCopy");
    QTest::addColumn<bool>("bCopy");
    QTest::addColumn<bool>("clearing");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<bool>("clearingVisible");
    QTest::addColumn<bool>("hiddenGroup");
    QTest::addColumn<QStringList>("expected");

    // Lines come in the order the walk first meets them: accounts, then their orders.
    QTest::newRow("both books, netted per symbol and side")
        << true << true << true << false << false << true << false
        << QStringList{"EURUSD Buy 4/1 900000 100000", "EURUSD Sell 2/0 80000 0",
                       "XAGEUR Buy 1/0 10000 0", "GBPUSD Sell 2/0 170000 0"};
    // Without B copy the B-book buy leaves the EURUSD Buy line, 900000 − 200000 = 700000. GBPUSD
    // keeps only the filtered account's 70000, and the moving account's 30000 sell stays.
    QTest::newRow("A copy only: moving book stays")
        << true << true << false << false << false << true << false
        << QStringList{"EURUSD Buy 3/1 700000 100000", "EURUSD Sell 2/0 80000 0",
                       "XAGEUR Buy 1/0 10000 0", "GBPUSD Sell 1/0 70000 0"};
    // Only the B-book orders and the moving account remain. The moving sell comes last because its
    // account is walked after the B-book.
    QTest::newRow("B copy only") << true << false << true << false << false << true << false
                                 << QStringList{"EURUSD Buy 1/0 200000 0",
                                                "GBPUSD Sell 1/0 100000 0",
                                                "EURUSD Sell 1/0 30000 0"};
    QTest::newRow("neither box: only the moving book")
        << true << false << false << false << false << true << false
        << QStringList{"EURUSD Sell 1/0 30000 0"};
    // Dealer rights drop the hidden account's 500000 buy: 900000 − 500000 = 400000, with counts 4
    // to 3.
    QTest::newRow("dealer: hidden account left out")
        << false << true << true << false << false << true << false
        << QStringList{"EURUSD Buy 3/1 400000 100000", "EURUSD Sell 2/0 80000 0",
                       "XAGEUR Buy 1/0 10000 0", "GBPUSD Sell 2/0 170000 0"};
    // Filtering aSell leaves EURUSD Sell with only the moving 30000. It now appears after GBPUSD
    // because it is first met at the moving account. Filtering the account removes its 70000
    // GBPUSD sell.
    QTest::newRow("filter hides an account and an order")
        << true << true << true << false << true << true << false
        << QStringList{"EURUSD Buy 4/1 900000 100000", "XAGEUR Buy 1/0 10000 0",
                       "GBPUSD Sell 1/0 100000 0", "EURUSD Sell 1/0 30000 0"};
    // With a clearing source only aCovered counts, as 1/1 with 100000 in both volumes, even though
    // both copy boxes are off.
    QTest::newRow("clearing source: only covered orders, boxes ignored")
        << true << false << false << true << false << true << false
        << QStringList{"EURUSD Buy 1/1 100000 100000"};
    // Dealer rights plus a clearing account with an emptied Listparam give no lines at all.
    QTest::newRow("clearing source, its account hidden from the dealer")
        << false << true << true << true << false << false << false << QStringList{};
    // Putting the filtered account in the group with getShow false removes its 70000 GBPUSD sell,
    // leaving 100000.
    QTest::newRow("account of a hidden MT4 group left out")
        << true << true << true << false << false << true << true
        << QStringList{"EURUSD Buy 4/1 900000 100000", "EURUSD Sell 2/0 80000 0",
                       "XAGEUR Buy 1/0 10000 0", "GBPUSD Sell 1/0 100000 0"};
}

void TestExposureRows::lines()
{
    QFETCH(bool, admin);
    QFETCH(bool, aCopy);
    QFETCH(bool, bCopy);
    QFETCH(bool, clearing);
    QFETCH(bool, filter);
    QFETCH(bool, clearingVisible);
    QFETCH(bool, hiddenGroup);
    QFETCH(QStringList, expected);

    SourceList list;
    Book book(list);
    // Emptying Listparam is how the clearing account is made invisible to the dealer in the
    // matching row.
    if (!clearingVisible)
        book.fx.clearingAccount->Listparam.clear();
    // Accounts of a shown group and of a group the source does not know are walked.
    const auto addGroup = [&](const QString &name, int pk, bool show) {
        auto group = std::make_unique<TGroupServer>();
        group->name_group = name;
        group->PK_GROUP_MT4 = pk;
        group->getShow = show;
        book.fx.mt4->ListGroupMT4().add(std::move(group));
    };
    addGroup("retail", 7, true);
    addGroup("hidden", 8, false);
    // The A-book is in a shown group and the B-book names a group the source does not know. The
    // expected rows keep both, so an unknown group is not a reason to skip an account.
    book.fx.aBook->group_mt4 = "retail";
    book.fx.bBook->group_mt4 = "unknown";
    if (hiddenGroup)
        book.fx.filtered->group_mt4 = "hidden";
    const LoggedInRights dealer = TestSupport::DealerRights();
    TestSupport::SetFilter hiding;
    if (filter) {
        hiding.accounts.insert(book.fx.filtered);
        hiding.orders.insert(book.aSell);
    }
    ExposureBook lines;
    lines.setSource(book.fx.mt4);
    // The rules fields are, in order: rights, filter, A copy, B copy, and the clearing source
    // (fx.lmax, or null when clearing is off).
    lines.setRules(ExposureRules{admin ? &TestSupport::FullRights() : &dealer, &hiding, aCopy,
                                 bCopy, clearing ? book.fx.lmax : nullptr});
    lines.rebuild();
    QCOMPARE(lineTexts(lines), expected);
    // After a full rebuild no line is reported as fresh.
    QCOMPARE(lines.freshCount(), 0);
}

void TestExposureRows::priceText_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // 1.2345678 rounds to 1.23457 at five decimals.
    QTest::newRow("cut to the decimals") << 1.2345678 << 5 << "1.23457";
    // Only eight significant digits are kept, 1234.5679, and the remaining decimal places are
    // padded with zeros.
    QTest::newRow("eight digits, then zeros") << 1234.56789 << 5 << "1234.56790";
    QTest::newRow("zero") << 0.0 << 5 << "0.00000";
    // Negative zero is written without a minus sign.
    QTest::newRow("negative zero") << -0.0 << 5 << "0.00000";
    QTest::newRow("three decimals") << 150.0126 << 3 << "150.013";
    QTest::newRow("large") << 98765.4321 << 2 << "98765.43";
}

void TestExposureRows::priceText()
{
    QFETCH(double, price);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(ExposurePriceText(price, decimals), text);
}

void TestExposureRows::pipsText_data()
{
    QTest::addColumn<bool>("hasSymbol");
    QTest::addColumn<double>("pipSize");
    QTest::addColumn<double>("close");
    QTest::addColumn<double>("open");
    QTest::addColumn<QString>("text");
    // (1.10030 − 1.10010) / 0.0001 = 2 pips.
    QTest::newRow("worked example") << true << 0.0001 << 1.10030 << 1.10010 << "2";
    QTest::newRow("close below the average") << true << 0.0001 << 1.09990 << 1.10010 << "-2";
    // 1.5 pips rounds to the even 2.
    QTest::newRow("half goes to even, up") << true << 0.0001 << 1.10030 << 1.10015 << "2";
    // 0.5 pips rounds to the even 0.
    QTest::newRow("half goes to even, down") << true << 0.0001 << 1.10030 << 1.10025 << "0";
    // −1.5 pips rounds to the even −2.
    QTest::newRow("negative half to even") << true << 0.0001 << 1.10030 << 1.10045 << "-2";
    // Prices count as shown at five decimals, 1.10030 and 1.10010, which gives 2.
    QTest::newRow("taken as shown") << true << 0.0001 << 1.100304 << 1.1001049 << "2";
    // 0.125 / 0.01 = 12.5 pips, which rounds to the even 12.
    QTest::newRow("yen") << true << 0.01 << 150.125 << 150.000 << "12";
    // A missing symbol, pip size, close or open price gives the placeholder "*****" instead of a
    // number.
    QTest::newRow("no symbol") << false << 0.0001 << 1.1003 << 1.1001 << "*****";
    QTest::newRow("no pip size") << true << 0.0 << 1.1003 << 1.1001 << "*****";
    QTest::newRow("no close price") << true << 0.0001 << 0.0 << 1.1001 << "*****";
    QTest::newRow("no open price") << true << 0.0001 << 1.1003 << 0.0 << "*****";
}

void TestExposureRows::pipsText()
{
    QFETCH(bool, hasSymbol);
    QFETCH(double, pipSize);
    QFETCH(double, close);
    QFETCH(double, open);
    QFETCH(QString, text);
    ExposureFigures figures;
    figures.hasSymbol = hasSymbol;
    figures.pipSize = pipSize;
    // The decimals follow the pip size, so yen prices use three and the rest five.
    figures.decimals = pipSize == 0.01 ? 3 : 5;
    figures.priceClose = close;
    figures.priceOpen = open;
    QCOMPARE(ExposurePipsText(figures), text);
}

void TestExposureRows::pipSize_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("pip");
    // Five decimals give a step of 0.00001, and the pip is ten steps, 0.0001. With four or fewer
    // decimals the pip equals the step.
    QTest::newRow("5 decimals: ten steps") << 5 << 0.0001;
    QTest::newRow("3 decimals: ten steps") << 3 << 0.01;
    QTest::newRow("4 decimals: one step") << 4 << 0.0001;
    QTest::newRow("2 decimals: one step") << 2 << 0.01;
    QTest::newRow("1 decimal: one step") << 1 << 0.1;
    QTest::newRow("whole units") << 0 << 1.0;
}

void TestExposureRows::pipSize()
{
    QFETCH(int, digits);
    QFETCH(double, pip);
    TSymbolSource symbol;
    symbol.SetDigits(digits);
    // SetDigits fills count_decimal and Lever_round, which is what ExposurePipSize reads.
    // qFuzzyCompare absorbs the rounding of the computed double.
    QVERIFY(qFuzzyCompare(ExposurePipSize(symbol.count_decimal, symbol.Lever_round), pip));
}

void TestExposureRows::pipsOfTheSymbols_data()
{
    // Whole lines through the book: the pip of the symbol, not its price step.
    QTest::addColumn<QString>("symbol");
    // The side is stored as an int and cast back to TTypeOrderBridge when the order is opened.
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("open");
    QTest::addColumn<QString>("pips");
    // EURUSD 5 decimals, bid 1.10030 ask 1.10040.
    QTest::newRow("EURUSD buy, 2 pips up") << "EURUSD" << int(ORDER_BUY_BRIDGE) << 1.10010 << "2";
    // The sell closes at the ask, 1.10040 − 1.10010 = +3. The pip count is close minus open for
    // both sides, with no sign flip.
    QTest::newRow("EURUSD sell at the ask, 3 pips")
        << "EURUSD" << int(ORDER_SELL_BRIDGE) << 1.10010 << "3";
    // USDJPY 3 decimals, bid 150.000 ask 150.020: 25.2 pips down, not 252.
    QTest::newRow("USDJPY buy, 25 pips down")
        << "USDJPY" << int(ORDER_BUY_BRIDGE) << 150.252 << "-25";
}

void TestExposureRows::pipsOfTheSymbols()
{
    QFETCH(QString, symbol);
    QFETCH(int, side);
    QFETCH(double, open);
    SourceList list;
    ExposureFixture fx(list);
    fx.open(fx.aBook, symbol, TTypeOrderBridge(side), 100000, open);
    ExposureBook book;
    book.setSource(fx.mt4);
    book.setRules(ExposureRules{&TestSupport::FullRights(), nullptr, true, true, nullptr});
    book.rebuild();
    QCOMPARE(book.lineCount(), 1);
    // QTEST compares the result with the current row's "pips" column.
    QTEST(ExposurePipsText(book.line(0).figures()), "pips");
}

void TestExposureRows::workedExample()
{
    // Two buys of 100000 at 1.10000 and 1.10020 without counterparts, bid 1.10030, pip 0.0001.
    SourceList list;
    ExposureFixture fx(list);
    fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10000);
    fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10020);
    fx.open(fx.aBook, "XAGEUR", ORDER_SELL_BRIDGE, 5000, 20.5);
    ExposureModel model(list);
    // The tester checks the model's consistency after each signal, failing the test through QtTest
    // if a row or index contract breaks.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The rules and source are both set before rebuild builds the rows.
    model.setRules(ExposureRules{&TestSupport::FullRights(), nullptr, true, true, nullptr});
    model.setSource(fx.mt4);
    model.rebuild();
    QCOMPARE(model.rowCount(), 2);
    const auto text = [&](int row, ExposureModel::Column column) {
        return model.index(row, int(column)).data().toString();
    };
    using C = ExposureModel::Column;
    QCOMPARE(model.headerData(int(C::NotClear), Qt::Horizontal).toString(), QString("Not Clear"));
    QCOMPARE(text(0, C::Symbol), QString("EURUSD"));
    QCOMPARE(text(0, C::Side), QString("Buy"));
    QCOMPARE(text(0, C::Lot), QString("200000.00"));
    QCOMPARE(text(0, C::NotClear), QString("200000.00"));
    // Volume-weighted open: (100000 × 1.10000 + 100000 × 1.10020) / 200000 = 1.10010.
    QCOMPARE(text(0, C::AvOpen), QString("1.10010"));
    QCOMPARE(text(0, C::Close), QString("1.10030"));
    // (1.10030 − 1.10010) / 0.0001 = 2.
    QCOMPARE(text(0, C::Pips), QString("2"));
    // 200000 × (1.10030 − 1.10010) = 40.00.
    QCOMPARE(text(0, C::Profit), QString("40.00"));
    // No order is covered, so the covered columns read zero and Not Clear equals the full 200000
    // lot.
    QCOMPARE(text(0, C::ChLots), QString("0.00"));
    QCOMPARE(text(0, C::ChProfit), QString("0.00"));
    QCOMPARE(text(0, C::ChAvOpen), QString("0.00000"));
    // A symbol the source does not list: a line of its own, without price or pips.
    QCOMPARE(text(1, C::Symbol), QString("XAGEUR"));
    QCOMPARE(text(1, C::Side), QString("Sell"));
    QCOMPARE(text(1, C::Lot), QString("5000.00"));
    QCOMPARE(text(1, C::AvOpen), QString("20.50000"));
    QCOMPARE(text(1, C::Close), QString("0.00000"));
    QCOMPARE(text(1, C::Pips), QString("*****"));
    // The caption carries the row count in brackets.
    QCOMPARE(ExposureCaption(model.rowCount()), QString("Exposure (2)"));
}

void TestExposureRows::averageWeightsByVolume()
{
    SourceList list;
    ExposureFixture fx(list);
    // Volumes 1:3 make the weighted average differ from the plain mean.
    TOrderMainNew *small = fx.open(fx.aBook, "EURUSD", ORDER_SELL_BRIDGE, 100000, 1.10000);
    TOrderMainNew *large = fx.open(fx.aBook, "EURUSD", ORDER_SELL_BRIDGE, 300000, 1.10040);
    fx.cover(small, 1.10010);
    fx.cover(large, 1.10050);
    ExposureBook book;
    book.setSource(fx.mt4);
    book.setRules(ExposureRules{&TestSupport::FullRights(), nullptr, true, true, nullptr});
    book.rebuild();
    QCOMPARE(book.lineCount(), 1);
    const ExposureFigures &f = book.line(0).figures();
    // The break-even price of the position, not the plain mean 1.10020.
    QCOMPARE(ExposurePriceText(f.priceOpen, f.decimals), QString("1.10030"));
    // Covers at 1.10010 and 1.10050 average (110010 + 330150) / 400000 = 1.10040.
    QCOMPARE(ExposurePriceText(f.priceOpenCH, f.decimals), QString("1.10040"));
    // A sell line closes at the ask; profits at the current prices of both sides.
    QCOMPARE(ExposurePriceText(f.priceClose, f.decimals), QString("1.10040"));
    // For sells the profit is volume × (open − close), 400000 × (1.10030 − 1.10040) = −40.
    QCOMPARE(ExposureAmountText(f.profit), ExposureAmountText(400000 * (1.10030 - 1.10040)));
    QCOMPARE(ExposureAmountText(f.profitCH),
             ExposureAmountText(small->Order_CL->Profit() + large->Order_CL->Profit()));
    // Both sells are covered, so none of the volume is left uncovered and no order is counted as
    // uncovered.
    QCOMPARE(f.value - f.valueCH, 0.0);
    QCOMPARE(book.line(0).uncoveredCount(), 0);
}

void TestExposureRows::rebuildKeepsRowsAndAppendsNewLines()
{
    SourceList list;
    ExposureFixture fx(list);
    fx.open(fx.aBook, "GBPUSD", ORDER_BUY_BRIDGE, 100000, 1.25);
    TOrderMainNew *euro = fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.1);
    ExposureModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRules(ExposureRules{&TestSupport::FullRights(), nullptr, true, true, nullptr});
    model.setSource(fx.mt4);
    model.rebuild();
    // A new symbol at the bottom; the existing lines keep their rows; a line left without
    // orders goes.
    fx.open(fx.bBook, "USDJPY", ORDER_SELL_BRIDGE, 100000, 150.0);
    // The order taken off is held in gone so it stays alive through the rebuild.
    std::unique_ptr<TOrderMainNew> gone = fx.aBook->TakeOrder(euro);
    // The EURUSD line has lost its only order and is removed. GBPUSD keeps row 0 and USDJPY is
    // appended after it.
    model.rebuild();
    QStringList symbols;
    for (int row = 0; row < model.rowCount(); ++row)
        symbols << model.lineAt(row)->key().symbol;
    QCOMPARE(symbols, QStringList({"GBPUSD", "USDJPY"}));
}

void TestExposureRows::incrementalEqualsRebuild_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<quint32>("seed");
    // Rules 0, 1 and 2 pick full rights with both books, the dealer with A copy only, or full
    // rights with the clearing source. The fixed seeds make each random run repeatable.
    QTest::newRow("both books") << 0 << 11u;
    QTest::newRow("dealer, A copy only") << 1 << 12u;
    QTest::newRow("clearing source") << 2 << 13u;
}

void TestExposureRows::incrementalEqualsRebuild()
{
    QFETCH(int, rules);
    QFETCH(quint32, seed);
    SourceList list;
    Book book(list);
    ExposureFixture &fx = book.fx;
    const LoggedInRights dealer = TestSupport::DealerRights();
    const ExposureRules chosen =
        rules == 0   ? ExposureRules{&TestSupport::FullRights(), nullptr, true, true, nullptr}
        : rules == 1 ? ExposureRules{&dealer, nullptr, true, false, nullptr}
                     : ExposureRules{&TestSupport::FullRights(), nullptr, true, true, fx.lmax};
    ExposureModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRules(chosen);
    model.setSource(fx.mt4);
    model.rebuild();
    // Draining here throws away the changes made while setting up, so the first refresh sees only
    // the test's own changes.
    list.changes().drain();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The spies count row inserts, removes, cell changes and resets across all rounds.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QRandomGenerator random(seed);
    const auto pick = [&](int bound) { return int(random.bounded(bound)); };
    const QStringList symbols{"EURUSD", "GBPUSD", "USDJPY", "XAGEUR"};
    const std::vector<TUserBridge *> accounts{fx.aBook, fx.bBook, fx.moving, fx.hidden,
                                              fx.filtered};
    // Picks a random open order of the account, or null when it has none; cases that need an order
    // skip a null one.
    const auto anyOpen = [&](TUserBridge *user) -> TOrderMainNew * {
        const auto &open = user->ListOrderUser();
        return open.empty() ? nullptr : open[std::size_t(pick(int(open.size())))].get();
    };
    // Orders taken off accounts are kept here so pointers still held by the change feed or the
    // model stay valid until the test ends.
    std::vector<std::unique_ptr<TOrderMainNew>> freed;
    int covers = 0;
    int uncovers = 0;
    for (int round = 0; round < 80; ++round) {
        for (int step = 0; step < 4; ++step) {
            TUserBridge *user = accounts[std::size_t(pick(int(accounts.size())))];
            TOrderMainNew *order = anyOpen(user);
            // Cases 0 to 5 each make one kind of order change. Picks 6 and 7 both fall to the
            // price tick, so ticks are about a quarter of all steps.
            switch (pick(8)) {
            case 0: {
                const QString symbol = symbols.at(pick(int(symbols.size())));
                // The type is one of the first three TTypeOrderBridge values. The volume is 10000
                // to 200000, and the price is near 150 for USDJPY and near 1.1 otherwise.
                TOrderMainNew *added = fx.open(
                    user, symbol, TTypeOrderBridge(pick(3)), 10000 * (1 + pick(20)),
                    symbol == "USDJPY" ? 150.0 + pick(100) / 100.0 : 1.1 + pick(100) * 1e-4);
                markChanged(added);
                break;
            }
            case 1:
                if (order) {
                    order->ValueOrder = 10000 * (1 + pick(30));
                    order->PriceOpen += pick(10) * 1e-5;
                    if (pick(3) == 0)
                        order->TypeOrder = TTypeOrderBridge(1 - int(order->TypeOrder) % 2);
                    markChanged(order);
                }
                break;
            case 2:
                if (order) {
                    user->MoveToHistory(order);
                    markChanged(order);
                }
                break;
            case 3:
                // Removed orders are announced; their source is marked, as a close does.
                if (order) {
                    freed.push_back(user->TakeOrder(order));
                    markChanged(fx.mt4);
                }
                break;
            case 4:
                // Only a market order without a clearing order can be covered. Both the order and
                // its new cover are marked.
                if (order && !order->Order_CL && !order->IsPending()) {
                    TOrderMainNew *cover = fx.cover(order, order->PriceOpen + 1e-5);
                    markChanged(order);
                    markChanged(cover);
                    ++covers;
                }
                break;
            case 5:
                // A cover closes on the venue: only the clearing order is announced.
                if (order && order->Order_CL) {
                    freed.push_back(fx.clearingAccount->TakeOrder(order->Order_CL));
                    markChanged(fx.lmax);
                    ++uncovers;
                }
                break;
            default: {
                // Two picks in three tick the main source and one ticks fx.lmax.
                TSource *source = pick(3) ? fx.mt4 : fx.lmax;
                const auto &listed = source->ListSymbol();
                const TSymbolSource *symbol = listed[std::size_t(pick(int(listed.size())))].get();
                // The move is −10 to +10 price steps and is applied equally to bid and ask, so the
                // spread is unchanged. The round number is passed as the tick's time.
                const double move = (pick(21) - 10) * symbol->Lever_round;
                source->ApplyTick(symbol->PK_SymbolSource, symbol->value_1 + move,
                                  symbol->value_2 + move, round);
                break;
            }
            }
        }
        // The batch is handed to refreshTick one source at a time, as the refresh cycle does.
        for (const auto &[source, changes] : bySource(list.changes().drain()))
            model.refreshTick(source, changes);

        // A fresh book built from scratch under the same rules is the reference for this round.
        ExposureBook full;
        full.setSource(fx.mt4);
        full.setRules(chosen);
        full.rebuild();
        QVERIFY2(
            model.rowCount() == full.lineCount(),
            qPrintable(QStringLiteral("round %1: %2 against %3")
                           .arg(round)
                           .arg(lineTexts(model.book()).join(", "), lineTexts(full).join(", "))));
        for (int row = 0; row < full.lineCount(); ++row) {
            const ExposureLine &expected = full.line(row);
            // Lines are matched by key, not by row, because the model keeps older rows where they
            // are while the fresh book orders them by the walk.
            const int at = model.rowOf(expected.key());
            QVERIFY2(at >= 0, qPrintable(expected.key().symbol));
            const QString diff = differences(model.lineAt(at)->figures(), expected.figures());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("round %1, %2 %3: %4")
                                                    .arg(round)
                                                    .arg(expected.key().symbol)
                                                    .arg(expected.key().side)
                                                    .arg(diff)));
        }
    }
    // The stream went through every path: rows came and went, cells changed, no reset.
    QVERIFY(inserted.count() > 0);
    QVERIFY(removed.count() > 0);
    QVERIFY(changed.count() > 10);
    QCOMPARE(reset.count(), 0);
    // Covers and uncovers are only required to occur under the clearing rules, which count covered
    // orders.
    if (rules == 2) {
        QVERIFY(covers > 0);
        QVERIFY(uncovers > 0);
    }
}

void TestExposureRows::sendTakesTheUncoveredCountedOrders()
{
    SourceList list;
    Book book(list);
    const LoggedInRights dealer = TestSupport::DealerRights();
    ExposureBook lines;
    lines.setSource(book.fx.mt4);
    // The dealer with "A copy" only: B-book and hidden orders are not the line's.
    lines.setRules(ExposureRules{&dealer, nullptr, true, false, nullptr});
    lines.rebuild();
    const int row = lines.rowOf(ExposureKey{"EURUSD", ORDER_BUY_BRIDGE});
    QVERIFY(row >= 0);
    // The constructor argument is the wait, in the same units as the times passed below.
    ExposureSentOrders sent(1000);
    std::vector<TOrderMainNew *> orders = ExposureOrdersToSend(lines.line(row), sent, 0);
    QCOMPARE(orders, std::vector<TOrderMainNew *>{book.aUncovered});
    // One order of 100000 volume is written as 1.00 lots in the question text.
    QCOMPARE(ExposureSendQuestion(lines.line(row).key(), 1, ExposureLots(orders)),
             QString("Send EURUSD Buy to clearing at market: 1 order, 1.00 lots?"));
    // Sent: not taken again while it waits, taken again after the wait or never once covered.
    sent.markSent(book.aUncovered, 0);
    // It was marked at 0 with a wait of 1000, so at 500 it is still waiting and is not taken.
    QVERIFY(ExposureOrdersToSend(lines.line(row), sent, 500).empty());
    // At 1500 the wait has passed, so the order is taken again.
    QCOMPARE(ExposureOrdersToSend(lines.line(row), sent, 1500).size(), std::size_t(1));
    book.fx.cover(book.aUncovered, 1.1);
    // Once covered, the order no longer counts as waiting even at 500, and it is not taken at 1500
    // either.
    QVERIFY(!sent.isWaiting(*book.aUncovered, 500));
    QVERIFY(ExposureOrdersToSend(lines.line(row), sent, 1500).empty());
}

// QTEST_MAIN supplies main, which runs every private slot; the included moc file carries the
// generated meta-object code for Q_OBJECT.
QTEST_MAIN(TestExposureRows)
#include "tst_exposurerows.moc"
