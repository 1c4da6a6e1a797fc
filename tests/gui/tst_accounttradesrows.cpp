// The account window's cell texts, colours, header sums, history selection and deposit rows as
// pure functions, and its models under QAbstractItemModelTester.

#include "foundation/texts.h"
#include "model/deposit.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "views/accounts/accounttradesmodels.h"
#include "views/accounts/accounttradesrows.h"
#include "views/trades/traderows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using P = AccountPositionColumn;
using H = AccountHistoryColumn;

constexpr std::int64_t Now = 1'700'000'000;
constexpr std::int64_t Hour = 3600;

// Builds a heap order for account 1001 on EURUSD, opened at 1.1 ten hours before Now. The swap
// goes into `storage` and the commission into `Comission`. Models only get raw pointers, so the
// returned owner must outlive any model that lists the order.
std::unique_ptr<TOrderMainNew> order(int ticket, TTypeOrderBridge type, double profit,
                                     double swap = 0, double commission = 0)
{
    auto o = std::make_unique<TOrderMainNew>();
    o->IdentOrder = ticket;
    o->IdentUser = 1001;
    o->TypeOrder = type;
    o->InfoMany = QStringLiteral("EURUSD");
    o->PriceOpen = 1.1;
    o->profit = profit;
    o->storage = swap;
    o->Comission = commission;
    o->TimeOrderCreate = std::int32_t(Now - 10 * Hour);
    return o;
}

} // namespace

class TestAccountTradesRows final : public QObject
{
    Q_OBJECT
private slots:
    void positionCells_data();
    void positionCells();
    void positionSumsCoverEveryRow();
    void historyByDays_data();
    void historyByDays();
    void historyCellsAndSums();
    void depositRows();
    void headTexts();
    void modelsFollowTheirOrders();
};

// Each row fixes a profit, whether the link error flag is set, a column, and the text and
// foreground that column must show.
void TestAccountTradesRows::positionCells_data()
{
    QTest::addColumn<double>("profit");
    QTest::addColumn<bool>("linkError");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("foreground");
    const QColor green = WindowsColor(TradeColors::ProfitAbove);
    const QColor red = WindowsColor(TradeColors::ProfitBelow);
    const QColor white = WindowsColor(TradeColors::White);
    // The profit colour splits three ways: above 0 is green, below 0 is red and exactly 0 is
    // white, so the zero row pins the boundary.
    QTest::newRow("profit above 0: green") << 12.5 << false << int(P::Profit) << "12.50" << green;
    QTest::newRow("loss: red") << -3.0 << false << int(P::Profit) << "-3.00" << red;
    QTest::newRow("exactly 0: white") << 0.0 << false << int(P::Profit) << "0.00" << white;
    // "77" is the ticket that positionCells passes to order(). The ticket is black normally and
    // turns red only when Key_error_CL is set.
    QTest::newRow("ticket") << 1.0 << false << int(P::Order) << "77" << QColor(Qt::black);
    QTest::newRow("ticket, link in error") << 1.0 << true << int(P::Order) << "77" << red;
    // The open price of 1.1 is written with five decimals.
    QTest::newRow("open price, link in error") << 1.0 << true << int(P::Open) << "1.10000" << red;
    // The swap of -0.4 set in positionCells shows with two decimals. An invalid QColor means the
    // cell sets no foreground.
    QTest::newRow("swap") << 1.0 << false << int(P::Swap) << "-0.40" << QColor();
    // The partner order (Order_CL) is never set here, so with an owning source the partner column
    // is empty rather than "******".
    QTest::newRow("no partner") << 1.0 << false << int(P::ClOrder) << "" << QColor();
}

void TestAccountTradesRows::positionCells()
{
    QFETCH(double, profit);
    QFETCH(bool, linkError);
    QFETCH(int, column);
    // The partner columns are compared against the owning source, which is a QOR_FIX source here.
    TSource source(1, QStringLiteral("S"), {QStringLiteral("SOURCE=QOR_FIX")});
    TUserBridge user(&source);
    auto o = order(77, ORDER_BUY_BRIDGE, profit, -0.4);
    // The link error flag is what turns the ticket and open-price cells red in the rows that set
    // it.
    o->Key_error_CL = linkError;
    o->ParentOrder = &source;
    // The column travels through the data table as an int and is cast back to
    // AccountPositionColumn.
    const GridCell cell = AccountPositionCell(*o, P(column));
    QTEST(cell.text, "text");
    QTEST(cell.foreground, "foreground");
    // Without an owning source the partner columns say so.
    o->ParentOrder = nullptr;
    for (const P c : {P::ClOrder, P::ClPrice, P::ClProfit})
        QCOMPARE(AccountPositionCell(*o, c).text, QStringLiteral("******"));
}

// "Profit CL" and the other sums count every position, whatever rows are scrolled out of sight.
void TestAccountTradesRows::positionSumsCoverEveryRow()
{
    // Forty sells, each with profit 1.25, swap -0.5 and commission -0.25, each linked through
    // Order_CL to a buy partner with profit -2.0. `partners` keeps the partner orders alive for
    // the model.
    TSource source(1, QStringLiteral("S"), {QStringLiteral("SOURCE=QOR_FIX")});
    std::vector<std::unique_ptr<TOrderMainNew>> orders;
    std::vector<std::unique_ptr<TOrderMainNew>> partners;
    std::vector<TOrderMainNew *> rows;
    for (int i = 0; i < 40; ++i) {
        orders.push_back(order(100 + i, ORDER_SELL_BRIDGE, 1.25, -0.5, -0.25));
        orders.back()->ParentOrder = &source;
        partners.push_back(order(900 + i, ORDER_BUY_BRIDGE, -2.0));
        orders.back()->Order_CL = partners.back().get();
        rows.push_back(orders.back().get());
    }
    // The tester is attached before setOrders so that the row insertions are checked as they
    // happen.
    AccountPositionsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setOrders(rows);
    // The partner sum is 40 × -2.0 = -80.
    QCOMPARE(model.sums().partnerProfit, -80.0);
    // 40 × 0.5 = 20: profit with swap and commission taken off.
    QCOMPARE(model.sums().profitWithCharges(), 40 * (1.25 - 0.5 - 0.25));
    // Only a few rows re-priced (those in sight): the sums are still over all of them.
    partners.front()->profit = 18.0;
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    model.refreshPrices(0, 2);
    QCOMPARE(model.sums().partnerProfit, -80.0 + 20.0);
    // Position headers read title, newline, then the sum in parentheses with two decimals.
    QCOMPARE(model.headerData(int(P::ClProfit), Qt::Horizontal).toString(),
             QStringLiteral("Profit CL\n(-60.00)"));
    // Swap: 40 × -0.5 = -20.
    QCOMPARE(model.headerData(int(P::Swap), Qt::Horizontal).toString(),
             QStringLiteral("Swap\n(-20.00)"));
    // The Profit header shows profit with charges, 50 - 20 - 10 = 20, not the raw 40 × 1.25 = 50.
    QCOMPARE(model.headerData(int(P::Profit), Qt::Horizontal).toString(),
             QStringLiteral("Profit\n(20.00)"));
    // The check is at least one, since the number of header change signals per refresh is not
    // fixed.
    QVERIFY(headers.count() >= 1);
}

void TestAccountTradesRows::historyByDays_data()
{
    // 73 hours is just past 3 days (72 hours) and is hidden unless all history is on. Exactly 72
    // hours is still shown, so the limit is inclusive. A close 9000 days ago falls inside a
    // 9999-day window.
    QTest::addColumn<qint64>("closedHoursAgo");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("shown");
    QTest::newRow("73 hours, 3 days") << qint64(73) << 3 << false << false;
    QTest::newRow("73 hours, all history") << qint64(73) << 3 << true << true;
    QTest::newRow("exactly 3 days") << qint64(72) << 3 << false << true;
    QTest::newRow("1 hour, 1 day") << qint64(1) << 1 << false << true;
    QTest::newRow("long ago, 9999 days") << qint64(24 * 9000) << 9999 << false << true;
}

void TestAccountTradesRows::historyByDays()
{
    QFETCH(qint64, closedHoursAgo);
    QFETCH(int, days);
    QFETCH(bool, all);
    auto o = order(5, ORDER_BUY_BRIDGE, 1);
    // The close time is set relative to the fixed Now, which is then passed to HistoryShown, so
    // the result never depends on the wall clock.
    o->TimeOrderClose = std::int32_t(Now - closedHoursAgo * Hour);
    QTEST(HistoryShown(*o, days, all, Now), "shown");
}

void TestAccountTradesRows::historyCellsAndSums()
{
    // Profit 10.5, swap -1 and commission -0.5, reused for both cells and sums.
    auto closed = order(5, ORDER_BUY_BRIDGE, 10.5, -1, -0.5);
    closed->TimeOrderClose = std::int32_t(Now);
    closed->PriceClose = 1.2;
    closed->Comment = QStringLiteral("tp");
    auto partner = order(6, ORDER_SELL_BRIDGE, -9.75);
    // Without a partner the partner-profit cell is empty, not "0.00".
    QCOMPARE(AccountHistoryCell(*closed, nullptr, H::ClProfit).text, QString());
    QCOMPARE(AccountHistoryCell(*closed, partner.get(), H::ClProfit).text, QStringLiteral("-9.75"));
    QCOMPARE(AccountHistoryCell(*closed, nullptr, H::CloseTime).text, UnixToText(Now));
    QCOMPARE(AccountHistoryCell(*closed, nullptr, H::Close).text, QStringLiteral("1.20000"));
    QCOMPARE(AccountHistoryCell(*closed, nullptr, H::Comment).text, QStringLiteral("tp"));
    // The same order is added twice, once with a partner and once without. Profit 2 × 10.5 = 21,
    // swap -2 and commission -1 count both times, while the partner profit counts only the -9.75
    // of the one call that has a partner.
    HistorySums sums;
    sums.add(*closed, partner.get());
    sums.add(*closed, nullptr);
    QCOMPARE(sums.profit, 21.0);
    QCOMPARE(sums.swap, -2.0);
    QCOMPARE(sums.commission, -1.0);
    QCOMPARE(sums.partnerProfit, -9.75);
}

void TestAccountTradesRows::depositRows()
{
    // A deposit and a withdrawal of the same amount: both listed, the header sums to 0.
    std::vector<DepositEntry> entries = {{-1, Now, 10, 150.0, QStringLiteral("Deposite")},
                                         {4711, Now + 60, 10, -150.0, QStringLiteral("w")},
                                         {-1, Now + 120, 11, 0.0, QString()},
                                         {-1, Now + 180, 12, 0.0, QString()}};
    // An order ident of -1 shows as "Manager"; any other ident shows as its number.
    QCOMPARE(AccountDepositCell(entries[0], AccountDepositColumn::Order).text,
             QStringLiteral("Manager"));
    QCOMPARE(AccountDepositCell(entries[1], AccountDepositColumn::Order).text,
             QStringLiteral("4711"));
    // Type 10 reads "balance" and 11 reads "credit", while 12 gives an empty cell.
    QCOMPARE(AccountDepositCell(entries[0], AccountDepositColumn::Type).text,
             QStringLiteral("balance"));
    QCOMPARE(AccountDepositCell(entries[2], AccountDepositColumn::Type).text,
             QStringLiteral("credit"));
    QCOMPARE(AccountDepositCell(entries[3], AccountDepositColumn::Type).text, QString());
    QCOMPARE(AccountDepositCell(entries[1], AccountDepositColumn::Amount).text,
             QStringLiteral("-150.00"));
    // The amounts sum to 150 - 150 + 0 + 0 = 0. The deposits header has no newline, unlike the
    // position headers.
    AccountDepositsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries(entries);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.headerData(int(AccountDepositColumn::Amount), Qt::Horizontal).toString(),
             QStringLiteral("Values(0.00)"));

    // Which entries count: on a QOR_FIX source by its control, elsewhere all.
    TSource internal(1, QStringLiteral("F"),
                     {QStringLiteral("SOURCE=QOR_FIX"),
                      QStringLiteral("control_margin=Internal control")});
    TSource mt4Control(2, QStringLiteral("G"),
                       {QStringLiteral("SOURCE=QOR_FIX"), QStringLiteral("control_margin=MT4")});
    TSource server(3, QStringLiteral("M"), {QStringLiteral("SOURCE=MT4_SERVER")});
    // Under internal control only manager entries (ident -1) count, and under MT4 control only
    // entries tied to an order count. On an MT4 server source every entry counts.
    QVERIFY(DepositEntryCounts(internal, -1));
    QVERIFY(!DepositEntryCounts(internal, 4711));
    QVERIFY(!DepositEntryCounts(mt4Control, -1));
    QVERIFY(DepositEntryCounts(mt4Control, 4711));
    QVERIFY(DepositEntryCounts(server, -1));
    QVERIFY(DepositEntryCounts(server, 4711));
}

void TestAccountTradesRows::headTexts()
{
    // Only server accounts show a leverage text; the QOR_FIX user below gets an empty one.
    TSource server(3, QStringLiteral("M"), {QStringLiteral("SOURCE=MT4_SERVER")});
    TUserBridge user(&server);
    user.Login = 1001;
    user.name_user = QStringLiteral("Client");
    user.balance = 1200;
    user.deposite = 1000;
    user.deposite_add = 1500;
    user.deposite_sub = -500;
    user.equity = 1250.456;
    user.leverage = 200;
    user.group_mt4 = QStringLiteral("real\\pro");
    const AccountHeadTexts head = AccountHead(user, nullptr, nullptr);
    QCOMPARE(head.deposit, QStringLiteral("Deposit 1500.00"));
    QCOMPARE(head.withdrawal, QStringLiteral("Withdrawal -500.00"));
    QCOMPARE(head.balance, QStringLiteral("Balanse 1200.00"));
    // Equity 1250.456 is rounded to two decimals, giving 1250.46.
    QCOMPARE(head.equity, QStringLiteral("Equity 1250.46"));
    // Closed P/L 200 is balance 1200 less 1000. That 1000 equals both `deposite` and 1500 added
    // plus -500 taken, so these values don't tell the two apart.
    QCOMPARE(head.closedPL, QStringLiteral("Closed P/L 200.00"));
    QCOMPARE(head.leverage, QStringLiteral("Leverage 1:200"));
    QCOMPARE(head.groupMT4, QStringLiteral("Group MT4 real\\pro"));
    // With no dealing group or template passed (nullptr), both texts say "Empty".
    QCOMPARE(head.dealingGroup, QStringLiteral("Group Bridge Empty"));
    QCOMPARE(head.shablon, QStringLiteral("Template Empty"));
    QCOMPARE(AccountWindowCaption(user), QStringLiteral("Details 1001 Client"));
    TSource fix(1, QStringLiteral("F"), {QStringLiteral("SOURCE=QOR_FIX")});
    TUserBridge fixUser(&fix);
    QVERIFY(AccountHead(fixUser, nullptr, nullptr).leverage.isEmpty());
    // 500 is kept as it is, while 300 yields "1:100". Likewise "CHF" is kept and "XAU" yields
    // "USD".
    QCOMPARE(LeverageEntry(500), QStringLiteral("1:500"));
    QCOMPARE(LeverageEntry(300), QStringLiteral("1:100"));
    QCOMPARE(CurrencyEntry(QStringLiteral("CHF")), QStringLiteral("CHF"));
    QCOMPARE(CurrencyEntry(QStringLiteral("XAU")), QStringLiteral("USD"));
}

// Orders coming, going and freed: rows follow without a reset; the remembered sort holds.
void TestAccountTradesRows::modelsFollowTheirOrders()
{
    // Tickets 10 to 14 have profit i and close i hours before Now, so ticket 10 is the newest
    // close.
    std::vector<std::unique_ptr<TOrderMainNew>> orders;
    for (int i = 0; i < 5; ++i) {
        orders.push_back(order(10 + i, ORDER_BUY_BRIDGE, i));
        orders.back()->TimeOrderClose = std::int32_t(Now - i * Hour);
    }
    AccountHistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The sort is set before any rows exist, so the rows added later must follow the remembered
    // order.
    model.sort(int(H::CloseTime), Qt::DescendingOrder);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&model, &AccountOrderGridModel::countChanged);
    // The second call drops orders[4], adds orders[0] and orders[3] and keeps orders[2]. This must
    // be done with row inserts and removals only, never a reset.
    model.setOrders({orders[2].get(), orders[4].get()});
    model.setOrders({orders[0].get(), orders[2].get(), orders[3].get()});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.orderAt(0), orders[0].get()); // newest close first
    QCOMPARE(model.orderAt(2), orders[3].get());
    // Profits 0 + 2 + 3 = 5. After orders[2] goes, 0 + 3 = 3.
    QCOMPARE(model.headerData(int(H::Profit), Qt::Horizontal).toString(),
             QStringLiteral("Profit\n(5.00)"));
    model.orderRemoved(orders[2].get());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf(orders[2].get()), -1);
    QCOMPARE(model.headerData(int(H::Profit), Qt::Horizontal).toString(),
             QStringLiteral("Profit\n(3.00)"));
    QCOMPARE(resets.count(), 0);
    // countChanged fires once per change: two setOrders calls and one removal.
    QCOMPARE(counts.count(), 3);
    AccountPendingModel pending;
    QAbstractItemModelTester pendingTester(&pending,
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto limit = order(50, ORDER_BUY_LIMIT_BRIDGE, 0);
    pending.setOrders({limit.get()});
    // The Acc column comes from IdentUser, which order() sets to 1001.
    QCOMPARE(pending.cell(0, int(AccountPendingColumn::Acc)).text, QStringLiteral("1001"));
    QCOMPARE(pending.cell(0, int(AccountPendingColumn::Order)).text, QStringLiteral("50"));
    QCOMPARE(pending.columnTitle(int(AccountPendingColumn::Type)), QStringLiteral("B\\S"));
}

QTEST_MAIN(TestAccountTradesRows)
#include "tst_accounttradesrows.moc"
