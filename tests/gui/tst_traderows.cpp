// The trading grids' rows without widgets: cell texts and colours of the positions and
// pending-orders rows, the rule of which orders get a row, and the summary strip's figures kept
// from changes against a walk of the whole model.

#include "foundation/texts.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/managerrights.h"
#include "session/viewfilter.h"
#include "support/fullrights.h"
#include "tradebook.h"
#include "views/trades/headfigures.h"
#include "views/trades/traderows.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Default cell background the rows expect wherever no rule gives a colour.
QColor white()
{
    return QColor(255, 255, 255);
}
// Selection background, read through WindowsColor so it follows the palette that windowsColors
// pins down.
QColor selection()
{
    return WindowsColor(TradeColors::Selection);
}
QColor red()
{
    return QColor(255, 0, 0);
}
QColor black()
{
    return QColor(Qt::black);
}

// Hides one account or one order, as a manager's filter would.
struct HidingFilter final : ViewFilter
{
    // Matched by address, so only this very object is hidden, not another account with equal
    // fields.
    const TUserBridge *account = nullptr;
    const TOrderMainNew *order = nullptr;
    // Compares addresses only. With both pointers null nothing is hidden, which is the filter's
    // state in most whichOrdersGetARow rows.
    bool hidesAccount(const TUserBridge &user) const override { return &user == account; }
    bool hidesOrder(const TOrderMainNew &o) const override { return &o == order; }
};

// A dealer who sees only accounts whose own list names him.
LoggedInRights dealerRights()
{
    // Grants show and edit of trades. In the "seen" case the account must also carry
    // "manager_view_dealer=on" in its own Listparam before the order gets a row.
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 7;
    manager.Manager_name = QStringLiteral("dealer");
    manager.ListParamManager = {QStringLiteral("ShowTrade=on"), QStringLiteral("EditTrade=on")};
    return LoggedInRights(manager);
}

// How a row's order is set up before its cell is read.
enum class Setup
{
    Plain,
    StopLoss,
    TakeProfit,
    InProfit,
    AtLoss,
    NoPrice,
    Covered,
    LinkError,
    Selected,
    SelectedLinkError,
};

// Opens a buy on the book's first account and shapes it for one cell check. The open price sets
// the profit sign against a bid of 1.10000: 1.09900 gives a positive profit and 1.10100 a negative
// one. Commission -3.5 and swap 1.25 are set on every setup, so the Commis and Swap cells always
// read "-3.50" and "1.25".
TOrderMainNew *prepare(TradeBook &book, Setup setup)
{
    double price = 1.10000; // a buy at the bid: profit 0
    if (setup == Setup::InProfit)
        price = 1.09900;
    if (setup == Setup::AtLoss)
        price = 1.10100;
    TOrderMainNew *order = book.open(book.account, ORDER_BUY_BRIDGE, price);
    order->Comission = -3.5;
    order->storage = 1.25;
    switch (setup) {
    case Setup::StopLoss:
        order->ValueSL = 1.09;
        break;
    case Setup::TakeProfit:
        order->ValueTP = 1.12;
        break;
    case Setup::NoPrice:
        // Both the symbol source and the stored close price are cleared, so the Close cell has no
        // price to show and falls back to "*****".
        order->SymbolSource = nullptr;
        order->PriceClose = 0;
        break;
    case Setup::Covered:
        // Gives the order a counterpart. The counterpart columns then show its lots 1.00, profit
        // 0.00 and ticket 1002, the next ticket after 1001.
        book.cover(order);
        break;
    case Setup::LinkError:
    case Setup::SelectedLinkError:
        // A link error turns the row's foreground red, and the selected variant checks that red
        // outlasts the selection's white text.
        order->Key_error_CL = true;
        break;
    default:
        break;
    }
    return order;
}

// Selection lives in TradeRow, not on the order, so the setups are turned into that flag here.
bool selectedSetup(Setup setup)
{
    return setup == Setup::Selected || setup == Setup::SelectedLinkError;
}

} // namespace

// Lets Setup be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Setup)

class TestTradeRows final : public QObject
{
    Q_OBJECT

private slots:
    void windowsColors_data();
    void windowsColors();
    void positionCells_data();
    void positionCells();
    void pendingCells_data();
    void pendingCells();
    void dealingGroupCell();
    void orderWithoutAccountShowsNothing();
    void whichOrdersGetARow_data();
    void whichOrdersGetARow();
    void headFiguresFollowChanges();
    void headFigureTexts_data();
    void headFigureTexts();
};

// Pins each TradeColors index to its RGB value. The cell rows below compare against these same
// colours.
void TestTradeRows::windowsColors_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("expected");
    QTest::addRow("position stop loss") << TradeColors::PositionStopLoss << QColor(255, 182, 193);
    QTest::addRow("position take profit") << TradeColors::PositionTakeProfit << QColor(127, 255, 0);
    QTest::addRow("pending stop loss") << TradeColors::PendingStopLoss << QColor(255, 160, 160);
    QTest::addRow("pending take profit") << TradeColors::PendingTakeProfit << QColor(96, 240, 96);
    QTest::addRow("profit above") << TradeColors::ProfitAbove << QColor(0, 128, 0);
    QTest::addRow("profit below") << TradeColors::ProfitBelow << QColor(255, 0, 0);
    QTest::addRow("silver") << TradeColors::Silver << QColor(192, 192, 192);
    QTest::addRow("selection") << TradeColors::Selection << QColor(10, 36, 106);
}

void TestTradeRows::windowsColors()
{
    QFETCH(int, value);
    QFETCH(QColor, expected);
    QCOMPARE(WindowsColor(value), expected);
}

void TestTradeRows::positionCells_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text"); // "#profit": the order's Profit() as FloatText2
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground");
    using C = PositionColumn;
    // Casts the column enum to int because PositionCell takes a plain column index.
    const auto row = [](const char *name, Setup setup, C column, const QString &text,
                        const QColor &background, const QColor &foreground) {
        QTest::addRow("%s", name) << setup << int(column) << text << background << foreground;
    };
    row("login", Setup::Plain, C::Acc, "5001", white(), black());
    row("MT4 group", Setup::Plain, C::GroupMT4, "real", white(), black());
    row("ticket", Setup::Plain, C::Order, "1001", white(), black());
    row("time", Setup::Plain, C::Time, UnixToDateTimeText(1700000000), white(), black());
    row("type", Setup::Plain, C::Type, "BUY        ", white(), black());
    row("lots", Setup::Plain, C::Lot, "1.00", white(), black());
    row("open", Setup::Plain, C::Open, "1.10000", white(), black());
    row("close is the bid of a buy", Setup::Plain, C::Close, "1.10000", white(), black());
    row("close without any price", Setup::NoPrice, C::Close, "*****", white(), black());
    row("no stop loss", Setup::Plain, C::StopLoss, "0.00000", white(), black());
    row("stop loss", Setup::StopLoss, C::StopLoss, "1.09000", QColor(255, 182, 193), black());
    row("no take profit", Setup::Plain, C::TakeProfit, "0.00000", white(), black());
    row("take profit", Setup::TakeProfit, C::TakeProfit, "1.12000", QColor(127, 255, 0), black());
    row("commission", Setup::Plain, C::Commis, "-3.50", white(), black());
    row("swap", Setup::Plain, C::Swap, "1.25", white(), black());
    // Zero profit stays black. Only a nonzero sign picks green or red.
    row("profit 0 black", Setup::Plain, C::Profit, "0.00", white(), black());
    row("profit above green", Setup::InProfit, C::Profit, "#profit", white(), QColor(0, 128, 0));
    row("profit below red", Setup::AtLoss, C::Profit, "#profit", white(), red());
    // Counterpart columns are silver whether or not a counterpart exists. Without one their text
    // is "*****".
    row("no counterpart: lots", Setup::Plain, C::ClhLots, "*****", QColor(192, 192, 192), black());
    row("no counterpart: profit", Setup::Plain, C::ClhProfit, "*****", QColor(192, 192, 192),
        black());
    row("no counterpart: ticket", Setup::Plain, C::ClhOrder, "*****", QColor(192, 192, 192),
        black());
    row("counterpart lots", Setup::Covered, C::ClhLots, "1.00", QColor(192, 192, 192), black());
    row("counterpart profit", Setup::Covered, C::ClhProfit, "0.00", QColor(192, 192, 192), black());
    row("counterpart ticket", Setup::Covered, C::ClhOrder, "1002", QColor(192, 192, 192), black());
    row("link in error", Setup::LinkError, C::Symbol, "EURUSD", white(), red());
    row("link in error, commission", Setup::LinkError, C::Commis, "-3.50", white(), red());
    // A selected row gets the selection background and white text on plain cells.
    row("selected", Setup::Selected, C::Symbol, "EURUSD", selection(), QColor(Qt::white));
    row("selected swap", Setup::Selected, C::Swap, "1.25", selection(), QColor(Qt::white));
    // With a link error on a selected row, the selection background stays but the text stays red.
    row("selected, link in error", Setup::SelectedLinkError, C::Acc, "5001", selection(), red());
    // The stop-loss and profit cells of a selected row keep their own white background and black
    // text.
    row("selected keeps its stop-loss colour", Setup::Selected, C::StopLoss, "0.00000", white(),
        black());
    row("selected profit stays white", Setup::Selected, C::Profit, "0.00", white(), black());
}

void TestTradeRows::positionCells()
{
    QFETCH(Setup, setup);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    SourceList list;
    TradeBook book(list);
    TOrderMainNew *order = prepare(book, setup);
    // No dealing group is given; only the order and the selected flag matter to these columns.
    const GridCell cell = PositionCell(TradeRow{order, nullptr, selectedSetup(setup)}, column);
    // "#profit" stands for whatever Profit() computes. The check that it is not "0.00" makes sure
    // the colour rows really test a nonzero profit.
    if (text == QLatin1String("#profit")) {
        text = FloatText2(order->Profit());
        QVERIFY(text != QLatin1String("0.00"));
    }
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.background, background);
    QCOMPARE(cell.foreground, foreground);
}

void TestTradeRows::pendingCells_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("stopLoss");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("background");
    using C = PendingColumn;
    const auto row = [](const char *name, TTypeOrderBridge type, double sl, double tp, bool priced,
                        C column, const char *text, const QColor &background) {
        QTest::addRow("%s", name) << int(type) << sl << tp << priced << int(column)
                                  << QString::fromLatin1(text) << background;
    };
    // Type names are padded to eleven characters: "BUY_LIMIT  " here and "BUY" plus eight spaces
    // for positions.
    row("type", ORDER_BUY_LIMIT_BRIDGE, 0, 0, true, C::Type, "BUY_LIMIT  ", white());
    row("ticket", ORDER_SELL_STOP_BRIDGE, 0, 0, true, C::Order, "1001", white());
    // The Price column shows the market side the order triggers on, not its open price of 1.09.
    // Buys show the ask 1.10020 and sells the bid 1.10000.
    row("buy limit triggers at the ask", ORDER_BUY_LIMIT_BRIDGE, 0, 0, true, C::Price, "1.10020",
        white());
    row("sell limit triggers at the bid", ORDER_SELL_LIMIT_BRIDGE, 0, 0, true, C::Price, "1.10000",
        white());
    row("no price", ORDER_BUY_STOP_BRIDGE, 0, 0, false, C::Price, "*****", white());
    row("stop loss", ORDER_BUY_LIMIT_BRIDGE, 1.05, 0, true, C::StopLoss, "1.05000",
        QColor(255, 160, 160));
    row("no stop loss", ORDER_BUY_LIMIT_BRIDGE, 0, 1.2, true, C::StopLoss, "0.00000", white());
    row("take profit", ORDER_BUY_LIMIT_BRIDGE, 0, 1.2, true, C::TakeProfit, "1.20000",
        QColor(96, 240, 96));
    // Stop-loss and take-profit cells colour only when their own value is nonzero; the other level
    // being set does not matter.
    row("no take profit", ORDER_BUY_LIMIT_BRIDGE, 1.05, 0, true, C::TakeProfit, "0.00000", white());
}

void TestTradeRows::pendingCells()
{
    QFETCH(int, type);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    QFETCH(bool, priced);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QColor, background);
    SourceList list;
    TradeBook book(list);
    TOrderMainNew *order = book.open(book.account, TTypeOrderBridge(type), 1.09);
    order->ValueSL = stopLoss;
    order->ValueTP = takeProfit;
    // Without a symbol source there is no quote, so the Price cell shows "*****".
    if (!priced)
        order->SymbolSource = nullptr;
    const GridCell cell = PendingCell(TradeRow{order, nullptr, false}, column);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.background, background);
}

void TestTradeRows::dealingGroupCell()
{
    SourceList list;
    TradeBook book(list);
    TOrderMainNew *order = book.open(book.account, ORDER_SELL_BRIDGE, 1.1);
    // The same index is handed to PendingCell below, so both grids are expected to colour the
    // group cell alike.
    const int column = int(PositionColumn::BridgeGroups);
    // Without a dealing group: white and empty, selected or not.
    for (bool selected : {false, true}) {
        const GridCell none = PositionCell(TradeRow{order, nullptr, selected}, column);
        QCOMPARE(none.text, QString());
        QCOMPARE(none.background, white());
    }
    TGroupBridge group;
    group.name_group = QStringLiteral("Scalpers");
    // Windows colours keep red in the low byte: 0x00ffff is red 255, green 255, blue 0, which the
    // checks read as QColor(255, 255, 0).
    group.Color_group = 0x00ffff; // yellow, Windows order
    // With a group, the group colour replaces selection, so both loops expect the same background.
    for (bool selected : {false, true}) {
        const GridCell cell = PositionCell(TradeRow{order, &group, selected}, column);
        QCOMPARE(cell.text, QStringLiteral("Scalpers"));
        QCOMPARE(cell.background, QColor(255, 255, 0));
        const GridCell pending = PendingCell(TradeRow{order, &group, selected}, column);
        QCOMPARE(pending.background, QColor(255, 255, 0));
    }
}

void TestTradeRows::orderWithoutAccountShowsNothing()
{
    SourceList list;
    TradeBook book(list);
    // An order of no account: no cell of it, nor of any other order, is shown.
    TOrderMainNew stray;
    stray.IdentOrder = 77;
    stray.IdentUser = 5001;
    stray.PriceOpen = 1.1;
    stray.InfoMany = QStringLiteral("EURUSD");
    for (int column = 0; column < int(PositionColumn::ColumnCount); ++column) {
        const GridCell cell = PositionCell(TradeRow{&stray, nullptr, false}, column);
        QVERIFY(cell.text.isEmpty());
        // An unshown cell has a default, invalid colour, not white, so the grid applies no colour
        // at all.
        QVERIFY(!cell.background.isValid());
    }
    for (int column = 0; column < int(PendingColumn::ColumnCount); ++column)
        QVERIFY(PendingCell(TradeRow{&stray, nullptr, false}, column).text.isEmpty());
    // Even full rights do not make an ownerless order shown.
    QVERIFY(
        !ShowsTradeOrder(stray, TradeRowRules{&TestSupport::FullRights()}, TradePage::Positions));
}

void TestTradeRows::whichOrdersGetARow_data()
{
    // Names the single change applied to a fresh order before both pages are asked. An empty text
    // keeps the order as opened.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("positions");
    QTest::addColumn<bool>("pending");
    QTest::addRow("market order") << "" << int(ORDER_BUY_BRIDGE) << true << false;
    QTest::addRow("pending order") << "" << int(ORDER_SELL_LIMIT_BRIDGE) << false << true;
    QTest::addRow("hidden status 4") << "hidden" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("hidden pending") << "hidden" << int(ORDER_BUY_STOP_BRIDGE) << false << false;
    QTest::addRow("open price 0") << "price 0" << int(ORDER_SELL_BRIDGE) << false << false;
    QTest::addRow("pending, open price 0")
        << "price 0" << int(ORDER_BUY_LIMIT_BRIDGE) << false << false;
    // An A-book order is dropped when the A box is off, while the B box has no effect on it.
    QTest::addRow("A book, A box off") << "A off" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("A book, B box off") << "B off" << int(ORDER_BUY_BRIDGE) << true << false;
    // B-book orders, market or pending, follow the B box instead.
    QTest::addRow("B book, B box off")
        << "B book, B off" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("B book pending, B box off")
        << "B book, B off" << int(ORDER_SELL_STOP_BRIDGE) << false << false;
    QTest::addRow("B book, A box off") << "B book, A off" << int(ORDER_BUY_BRIDGE) << true << false;
    // A B_TYPE_MOVE order stays on the positions page even with both boxes off.
    QTest::addRow("moved book, both off")
        << "moved, both off" << int(ORDER_BUY_BRIDGE) << true << false;
    QTest::addRow("closed") << "closed" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("account not seen") << "not seen" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("account seen by a dealer") << "seen" << int(ORDER_BUY_BRIDGE) << true << false;
    QTest::addRow("account filtered")
        << "filter account" << int(ORDER_BUY_BRIDGE) << false << false;
    QTest::addRow("order filtered")
        << "filter order" << int(ORDER_BUY_LIMIT_BRIDGE) << false << false;
    // Default-built rights stand for nobody logged in, and then no order is shown.
    QTest::addRow("nobody logged in") << "logged out" << int(ORDER_BUY_BRIDGE) << false << false;
}

void TestTradeRows::whichOrdersGetARow()
{
    QFETCH(QString, change);
    QFETCH(int, type);
    QFETCH(bool, positions);
    QFETCH(bool, pending);
    SourceList list;
    TradeBook book(list);
    TOrderMainNew *order = book.open(book.account, TTypeOrderBridge(type), 1.1);
    HidingFilter filter;
    const LoggedInRights dealer = dealerRights();
    const LoggedInRights nobody;
    // Full rights, the hiding filter, and the A and B copy boxes both on; each case below changes
    // only one of these.
    TradeRowRules rules{&TestSupport::FullRights(), &filter, true, true};
    if (change == QLatin1String("hidden"))
        order->Status_order = 4;
    else if (change == QLatin1String("price 0"))
        order->PriceOpen = 0;
    else if (change == QLatin1String("A off"))
        rules.aCopy = false;
    else if (change == QLatin1String("B off"))
        rules.bCopy = false;
    else if (change.startsWith(QLatin1String("B book"))) {
        order->AB_COPYER = B_TYPE;
        // The suffix of the change text picks which box is cleared for the B-book cases.
        rules.aCopy = !change.endsWith(QLatin1String("A off"));
        rules.bCopy = !change.endsWith(QLatin1String("B off"));
    } else if (change == QLatin1String("moved, both off")) {
        order->AB_COPYER = B_TYPE_MOVE;
        rules.aCopy = rules.bCopy = false;
    } else if (change == QLatin1String("closed"))
        book.account->MoveToHistory(order);
    else if (change == QLatin1String("not seen"))
        rules.rights = &dealer;
    else if (change == QLatin1String("seen")) {
        rules.rights = &dealer;
        book.account->Listparam = {QStringLiteral("manager_view_dealer=on")};
    } else if (change == QLatin1String("filter account"))
        filter.account = book.account;
    else if (change == QLatin1String("filter order"))
        filter.order = order;
    else if (change == QLatin1String("logged out"))
        rules.rights = &nobody;
    // Each order is asked for both pages: at most one should take it, depending on its type.
    QCOMPARE(ShowsTradeOrder(*order, rules, TradePage::Positions), positions);
    QCOMPARE(ShowsTradeOrder(*order, rules, TradePage::Pending), pending);
}

// Figures kept from the changed orders and accounts equal a walk of the whole model after a
// random stream of changes (opens, closes, books, partners, prices), and the stream really
// moved every figure.
void TestTradeRows::headFiguresFollowChanges()
{
    SourceList list;
    TradeBook book(list);
    // The server's accounts are in a shown MT4 group whose accounts are copied to the terminal.
    auto group = std::make_unique<TGroupServer>();
    group->PK_GROUP_MT4 = 30;
    group->name_group = QStringLiteral("real");
    group->ListParamGroupUser = {QStringLiteral("copy_%1=on").arg(TradeBook::ClearingKey)};
    book.server->ListGroupMT4().add(std::move(group))->getShow = true;
    for (TUserBridge *user : {book.account, book.second})
        user->PK_GROUP_MT4 = 30;
    // Checks that the accounts resolve to that group before any figure is compared.
    QVERIFY(book.account->GetUserGroup());

    HeadFigures figures;
    figures.rebuild(list.Sources());
    // A fixed seed makes the 400-step stream repeat the same way on every run.
    QRandomGenerator random(14);
    HeadFigures::Sums first = figures.sums();
    // One flag per figure, set once the stream has changed that figure at least once.
    bool moved[6] = {};
    for (int step = 0; step < 400; ++step) {
        std::vector<TOrderMainNew *> changed;
        std::vector<TUserBridge *> accounts;
        const int what = random.bounded(6);
        TUserBridge *const users[] = {book.account, book.second, book.clearingAccount};
        TUserBridge *user = users[random.bounded(3)];
        const auto &open = user->ListOrderUser();
        // When the chosen account has no open order, an open is forced, so the other branches
        // always have an order to work on.
        if (what == 0 || open.empty()) {
            const TTypeOrderBridge type = random.bounded(2) ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE;
            changed.push_back(book.open(user, type, 1.09 + random.bounded(200) / 10000.0));
        } else {
            // Picks one open order of the chosen account at random.
            TOrderMainNew *order = open[std::size_t(random.bounded(int(open.size())))].get();
            if (what == 1) {
                user->MoveToHistory(order);
            } else if (what == 2) {
                order->AB_COPYER = order->AB_COPYER == A_TYPE ? B_TYPE : A_TYPE;
            } else if (what == 3 && !order->Order_CL) {
                changed.push_back(book.cover(order));
            } else if (what == 4) {
                const double bid = 1.09 + random.bounded(300) / 10000.0;
                // A new quote moves the profit of every account, so all three are recomputed and
                // reported.
                book.tick(bid, bid + 0.0002);
                for (TUserBridge *each : {book.account, book.second, book.clearingAccount}) {
                    each->KalkEquity();
                    accounts.push_back(each);
                }
            } else {
                // The figures are told about the removal while the order is still in the account's
                // list. The pointer is then cleared so the removed order is not also passed to
                // ordersChanged.
                figures.orderRemoved(order);
                user->TakeOrder(order);
                order = nullptr;
                accounts.push_back(user);
            }
            if (order)
                changed.push_back(order);
        }
        // The acting account is always recomputed and reported, even when the step only edited one
        // of its orders.
        user->KalkEquity();
        accounts.push_back(user);
        // Orders are reported before accounts, on every step and even when a list is empty.
        figures.ordersChanged(changed);
        figures.accountsChanged(accounts);

        // Walk recomputes everything from scratch as the reference. Counts must match exactly;
        // sums are allowed 1e-6, because adding and removing terms leaves different rounding than
        // a fresh total.
        const HeadFigures::Sums walked = HeadFigures::Walk(list.Sources());
        const HeadFigures::Sums &kept = figures.sums();
        QCOMPARE(kept.serverCount, walked.serverCount);
        QCOMPARE(kept.clearingCount1, walked.clearingCount1);
        QCOMPARE(kept.clearingCount2, walked.clearingCount2);
        QVERIFY(qAbs(kept.serverVolume - walked.serverVolume) < 1e-6);
        QVERIFY(qAbs(kept.clearingVolume - walked.clearingVolume) < 1e-6);
        QVERIFY(qAbs(kept.serverProfit - walked.serverProfit) < 1e-6);
        QVERIFY(qAbs(kept.serverAProfit - walked.serverAProfit) < 1e-6);
        QVERIFY(qAbs(kept.clearingProfit - walked.clearingProfit) < 1e-6);
        moved[0] |= kept.serverCount != first.serverCount;
        // Two of the flags compare figures with each other: the two clearing counts must differ at
        // some step, and server profit must differ from the A-book profit.
        moved[1] |= kept.clearingCount1 != kept.clearingCount2;
        moved[2] |= kept.serverAProfit != first.serverAProfit;
        moved[3] |= kept.clearingProfit != first.clearingProfit;
        moved[4] |= kept.serverProfit != kept.serverAProfit;
        moved[5] |= kept.clearingVolume != first.clearingVolume;
    }
    for (int i = 0; i < 6; ++i)
        QVERIFY2(moved[i], qPrintable(QString::number(i)));
}

void TestTradeRows::headFigureTexts_data()
{
    QTest::addColumn<bool>("clearing");
    QTest::addColumn<bool>("fix");
    QTest::addColumn<QString>("valueServer");
    QTest::addColumn<QString>("countOrder");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("plHead");
    QTest::addColumn<QString>("plValue");
    // A dealer sees server figures only. A clearing view adds clearing values and counts and a red
    // count. With FIX, the values and profits stay, but the count goes back to the server-only
    // text and is not red.
    QTest::addRow("dealer") << false << false << "Value Server 2.00"
                            << "Orders Server 2" << false << "PL Server All "
                            << "#server";
    QTest::addRow("clearing") << true << false << "Value Server/Clearing 2.00/1.00"
                              << "Orders Server/Clearing 2/1/1" << true
                              << "PL ServerA/PL Server All/Clearing "
                              << "#all";
    QTest::addRow("clearing FIX") << true << true << "Value Server/Clearing 2.00/1.00"
                                  << "Orders Server 2" << false
                                  << "PL ServerA/PL Server All/Clearing "
                                  << "#all";
}

void TestTradeRows::headFigureTexts()
{
    QFETCH(bool, clearing);
    QFETCH(bool, fix);
    QFETCH(QString, valueServer);
    QFETCH(QString, countOrder);
    QFETCH(bool, red);
    QFETCH(QString, plHead);
    QFETCH(QString, plValue);
    SourceList list;
    TradeBook book(list);
    auto group = std::make_unique<TGroupServer>();
    group->PK_GROUP_MT4 = 30;
    group->ListParamGroupUser = {QStringLiteral("copy_%1=on").arg(TradeBook::ClearingKey)};
    book.server->ListGroupMT4().add(std::move(group))->getShow = true;
    book.account->PK_GROUP_MT4 = 30;
    // Two copied server positions, one covered; a B-book one does not count.
    TOrderMainNew *covered = book.open(book.account, ORDER_BUY_BRIDGE, 1.099);
    book.cover(covered);
    book.open(book.account, ORDER_SELL_BRIDGE, 1.1012);
    // The B-book sell is opened but left out of the server value 2.00 and the count 2.
    book.open(book.account, ORDER_SELL_BRIDGE, 1.1012, B_TYPE);
    // Equity is computed before rebuild so the profit sums hold real figures.
    for (TUserBridge *user : {book.account, book.clearingAccount})
        user->KalkEquity();
    HeadFigures figures;
    figures.rebuild(list.Sources());
    const HeadFigures::Sums &sums = figures.sums();
    // Profit figures are formatted from the sums themselves, so these rows check how the text is
    // built rather than exact amounts.
    if (plValue == QLatin1String("#server"))
        plValue = FloatText2(sums.serverProfit);
    else
        plValue = FloatText2(sums.serverAProfit) + u'/' + FloatText2(sums.serverProfit) + u'/' +
                  FloatText2(sums.clearingProfit);
    // The two flags choose between the dealer, clearing and FIX layouts.
    const HeadFigureTexts texts = figures.texts(clearing, fix);
    QCOMPARE(texts.valueServer, valueServer);
    QCOMPARE(texts.countOrder, countOrder);
    QCOMPARE(texts.countOrderRed, red);
    QCOMPARE(texts.plHead, plHead);
    QCOMPARE(texts.plValue, plValue);
}

// Runs the tests without a GUI application, since no widget is built.
QTEST_GUILESS_MAIN(TestTradeRows)
#include "tst_traderows.moc"
