/*
 * Exercises the clearing panel's row builders and item models against sources held in memory. It
 * covers clearing-order cell text and colours, FIX summary and order netting, terminal exposure,
 * duplicate marks, the selected-row colour and the history cut-off. Each test builds a fresh Book,
 * whose helpers add priced symbols, accounts and open or closed orders. It then calls a free cell
 * function or a model's rebuild, feeds changes through applyOrders, updateAccounts, forgetOrder or
 * forgetUser, and checks rows, texts and the signals caught by QSignalSpy. Every model runs under
 * QAbstractItemModelTester, which fails the test on any inconsistent index or signal.
 */
#include "foundation/texts.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/viewfilter.h"
#include "views/trades/clearingmodels.h"
#include "views/trades/clearingrows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Every tick is stamped at Today, and an order given no time is created at Today plus its ticket,
// so tickets also fix creation order.
constexpr std::int64_t Today = 1700006400; // 15.11.2023 00:00
// Seconds in a day, the unit of the history cut-off: ClearingHistoryCutoff(Today, 3) is expected
// to equal Today - 3 * 86400.
constexpr std::int64_t Day = 86400;

// The viewing manager passed to every row function and rebuild below, built from a name and the
// flag true.
const ViewingManager Admin{QStringLiteral("admin"), true};

// Sources of every kind the panel meets, with symbols priced, accounts and orders made to order.
struct Book
{
    // Owns the sources; the raw pointers below stay valid as long as the Book lives.
    SourceList list;
    TSource *mt4 = nullptr;      // client trading server
    TSource *terminal = nullptr; // clearing through an MT4 terminal: Orders and Exposure pages
    TSource *lmax = nullptr;     // FIX clearing venue: FIX pages
    // Same SOURCE parameter as the third source, but in lower case; the summary test expects it as
    // its own venue line.
    TSource *venue2 = nullptr;   // a second FIX clearing venue

    Book()
    {
        mt4 = addSource(1, "MT4", {"SOURCE=MT4_SERVER"});
        // Its login parameter, 7001, is the login the tests give the clearing account on this
        // source.
        terminal = addSource(2, "Terminal", {"SOURCE=MT4_TERMINAL", "login_MT4=7001"});
        lmax = addSource(3, "LMAX Clearing", {"SOURCE=LMAX"});
        venue2 = addSource(4, "Second venue", {"SOURCE=lmax"});
    }

    // Symbol keys start at pk * 100 and are pre-incremented, so source 3 gets 301, 302 and 303.
    // Each symbol gets a bid/ask tick at Today, so profits and close prices below are computed
    // from these quotes.
    TSource *addSource(int pk, const char *name, const QStringList &params)
    {
        TSource *source =
            list.AddSource(std::make_unique<TSource>(pk, QString::fromLatin1(name), params));
        int pkSymbol = pk * 100;
        for (const auto &[symbolName, bid, ask, digits] :
             {std::tuple{"EURUSD", 1.1000, 1.1002, 5}, std::tuple{"GBPUSD", 1.3000, 1.3002, 5},
              std::tuple{"USDJPY", 150.00, 150.02, 3}}) {
            auto symbol = std::make_unique<TSymbolSource>();
            symbol->PK_SymbolSource = ++pkSymbol;
            symbol->PK_SOURCE = pk;
            symbol->Name_many = QString::fromLatin1(symbolName);
            // Digits set the decimals of shown prices: five for EURUSD gives "1.10020", three for
            // USDJPY gives "150.020".
            symbol->SetDigits(digits);
            TSymbolSource *added = source->AddSymbol(std::move(symbol));
            source->ApplyTick(added->PK_SymbolSource, bid, ask, Today);
        }
        return source;
    }

    // Adds an account with no orders to the given source and returns the source's pointer to it.
    TUserBridge *account(TSource *source, int pk, int login)
    {
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = pk;
        user->Login = login;
        return source->AddUser(std::move(user));
    }

    // The symbol is looked up by name on the account's own source, so the name must be one of the
    // three added by addSource.
    static TOrderMainNew *order(TUserBridge *user, int ticket, TTypeOrderBridge type, int units,
                                double open, const char *symbolName = "EURUSD",
                                const QString &comment = QString(), std::int32_t time = 0)
    {
        auto order = std::make_unique<TOrderMainNew>();
        order->IdentOrder = ticket;
        order->IdentUser = user->Login;
        order->TypeOrder = type;
        order->ValueOrder = units;
        order->PriceOpen = open;
        order->Comment = comment;
        // A time of zero means "not given", so no order can be created at time 0 through this
        // helper.
        order->TimeOrderCreate = time ? time : std::int32_t(Today + ticket);
        order->SymbolSource = user->Parent->GetSymbol(QString::fromLatin1(symbolName));
        order->InfoMany = order->SymbolSource->Name_many;
        return user->AddOpenOrder(std::move(order));
    }

    // Every closed order is a 1000-unit EURUSD buy from 1.1 to 1.2, created ten minutes before its
    // close; only ticket, close time and profit vary.
    static TOrderMainNew *closed(TUserBridge *user, int ticket, std::int64_t closeTime,
                                 double profit)
    {
        auto order = std::make_unique<TOrderMainNew>();
        order->IdentOrder = ticket;
        order->IdentUser = user->Login;
        order->TypeOrder = ORDER_BUY_BRIDGE;
        order->ValueOrder = 1000;
        order->PriceOpen = 1.1;
        order->PriceClose = 1.2;
        order->profit = profit;
        order->TimeOrderCreate = std::int32_t(closeTime - 600);
        order->TimeOrderClose = std::int32_t(closeTime);
        order->SymbolSource = user->Parent->GetSymbol(QStringLiteral("EURUSD"));
        order->InfoMany = QStringLiteral("EURUSD");
        return user->AddClosedOrder(std::move(order));
    }
};

// A filter that hides chosen orders.
struct HidingFilter final : ViewFilter
{
    // Matched by address, so only the exact object inserted is hidden, not another order with the
    // same ticket.
    QSet<const TOrderMainNew *> hidden;
    bool hidesOrder(const TOrderMainNew &order) const override { return hidden.contains(&order); }
};

// Shortcut for the text of one cell of any grid model, used to compare rows as strings.
QString cellText(const ConsoleGridModel &model, int row, int column)
{
    return model.cell(row, column).text;
}

} // namespace

class TestClearingRows final : public QObject
{
    Q_OBJECT
private slots:
    void sourceColumnText_data();
    void sourceColumnText();
    void orderRowColours_data();
    void orderRowColours();
    void fixSummaryNetsPerAccountAndVenue();
    void fixSummaryClosesAtTheOtherSide_data();
    void fixSummaryClosesAtTheOtherSide();
    void fixOrdersNetCopiesOnly();
    void exposureNetsBuysAgainstSells();
    void selectedRowTextRedOnLinkError();
    void duplicateMarksRealOnly();
    void ordersModelFollowsTheFeed();
    void historyRowsAndCutoff_data();
    void historyRowsAndCutoff();
    void historyModelTakesClosedOrders();
};

// One row per branch of the Source column. namesClientOrder is true only where the text names a
// client order, that is, where a duplicate key is expected.
void TestClearingRows::sourceColumnText_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("namesClientOrder");

    QTest::newRow("partner") << "partner"
                             << "601/1001" << true;
    // Five stars: the partner exists but belongs to no account.
    QTest::newRow("partner without account") << "orphan partner"
                                             << "*****" << false;
    QTest::newRow("Br_ pair, client loaded") << "error loaded"
                                             << "Clr 602/1001" << true;
    // A link to a ticket that no client account holds shows just "Clr" and the ticket.
    QTest::newRow("Br_ pair, client not loaded") << "error missing"
                                                 << "Clr 999" << true;
    QTest::newRow("Br_ without pair") << "error none"
                                      << "Not found" << false;
    QTest::newRow("own comment") << "manual"
                                 << "Manual" << false;
    // Six stars, one more than the orphan partner case: the order belongs to no account at all.
    QTest::newRow("no owning source") << "sourceless"
                                      << "******" << false;
}

void TestClearingRows::sourceColumnText()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(bool, namesClientOrder);

    // Client order 601 is the partner or comment target; 602 exists only as the target of the
    // "error loaded" link.
    Book book;
    TUserBridge *client = book.account(book.mt4, 10, 1001);
    TOrderMainNew *position = Book::order(client, 601, ORDER_BUY_BRIDGE, 100000, 1.1);
    Book::order(client, 602, ORDER_BUY_BRIDGE, 100000, 1.1);
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    // Only the three "error" setups carry the comment that names client ticket 601.
    const QString comment = setup.startsWith("error") ? QStringLiteral("Br_601") : QString();
    std::unique_ptr<TOrderMainNew> loose;
    TOrderMainNew *order = nullptr;
    // The sourceless order is owned by the test, not by any account, so it has no parent source.
    if (setup == "sourceless") {
        loose = std::make_unique<TOrderMainNew>();
        loose->IdentOrder = 900;
        order = loose.get();
    } else {
        order = Book::order(clearing, 900, ORDER_SELL_BRIDGE, 100000, 1.1, "EURUSD", comment);
    }
    std::unique_ptr<TOrderMainNew> orphan;
    if (setup == "partner") {
        book.list.SetPartner(order, position);
    } else if (setup == "orphan partner") {
        orphan = std::make_unique<TOrderMainNew>();
        orphan->IdentOrder = 777;
        book.list.SetPartner(order, orphan.get());
    } else if (setup == "error loaded") {
        // Links client ticket 602 to clearing ticket 900 between source keys 1 and 2, even though
        // the comment names 601; the expected "Clr 602/1001" shows the link wins.
        book.mt4->AddCompare(TCompareObject::CreateLink(1, 2, 602, 900));
    } else if (setup == "error missing") {
        book.mt4->AddCompare(TCompareObject::CreateLink(1, 2, 999, 900));
    }

    // The same text must come from both the dedicated cell function and the generic order cell for
    // the Source column.
    const ClearingSourceText cell = ClearingSourceCell(*order);
    QCOMPARE(cell.text, text);
    QCOMPARE(!cell.duplicateKey.isEmpty(), namesClientOrder);
    QCOMPARE(ClearingOrderCell(*order, int(ClearingOrderColumn::Source), false).text, text);
    // orphan is destroyed before book, so the partner link to it is cleared first.
    if (orphan)
        book.list.SetPartner(order, nullptr);
}

// All rows use a sell of 100000 on EURUSD, which closes at the ask 1.1002. Profit is therefore
// positive when the open price is above 1.1002 and negative below it.
void TestClearingRows::orderRowColours_data()
{
    QTest::addColumn<bool>("fixSource");
    QTest::addColumn<bool>("linkError");
    QTest::addColumn<double>("open");
    QTest::addColumn<QString>("orderText");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<QColor>("profitColour");

    // A sell at the ask 1.1002 closes in profit when opened above it.
    QTest::newRow("profit, link fine")
        << false << false << 1.2000 << "900" << ClearingColours::Plain << ClearingColours::ProfitUp;
    QTest::newRow("loss, link in error")
        << false << true << 1.0000 << "900" << ClearingColours::LinkError
        << ClearingColours::ProfitDown;
    // Open equals close, so profit is exactly 0, and zero counts as a loss colour.
    QTest::newRow("exactly even is red") << false << false << 1.1002 << "900"
                                         << ClearingColours::Plain << ClearingColours::ProfitDown;
    // On a FIX venue the Order column hides the ticket, but colours follow the same rules.
    QTest::newRow("FIX clearing ticket hidden")
        << true << false << 1.2000 << "******" << ClearingColours::Plain
        << ClearingColours::ProfitUp;
}

void TestClearingRows::orderRowColours()
{
    QFETCH(bool, fixSource);
    QFETCH(bool, linkError);
    QFETCH(double, open);
    QFETCH(QString, orderText);
    QFETCH(QColor, textColour);
    QFETCH(QColor, profitColour);

    Book book;
    TUserBridge *clearing = book.account(fixSource ? book.lmax : book.terminal, 20, 7001);
    TOrderMainNew *order = Book::order(clearing, 900, ORDER_SELL_BRIDGE, 100000, open);
    // Setting the link-error flag turns the text of every column from Order to Close red, while
    // the profit colour still follows the sign.
    order->Key_error_CL = linkError;

    QCOMPARE(ClearingOrderCell(*order, int(ClearingOrderColumn::Order), false).text, orderText);
    for (int column = int(ClearingOrderColumn::Order); column <= int(ClearingOrderColumn::Close);
         ++column)
        QCOMPARE(ClearingOrderCell(*order, column, false).foreground, textColour);
    const GridCell profit = ClearingOrderCell(*order, int(ClearingOrderColumn::Profit), false);
    QCOMPARE(profit.foreground, profitColour);
    // The profit cell holds two lines; the first is the profit formatted by the order's own
    // GetPrice.
    QCOMPARE(profit.text.count(u'\n'), 1);
    QCOMPARE(profit.text.section(u'\n', 0, 0), order->GetPrice(order->Profit()));
    const GridCell close = ClearingOrderCell(*order, int(ClearingOrderColumn::Close), false);
    // Both lines of the Close cell show the ask, since a sell closes at the ask.
    QCOMPARE(close.text, QString("1.10020\n1.10020"));
    // The last argument marks the row as a duplicate, which colours the Source cell whatever the
    // link state.
    QCOMPARE(ClearingOrderCell(*order, int(ClearingOrderColumn::Source), true).foreground,
             ClearingColours::Duplicate);
    QCOMPARE(ClearingOrderCell(*order, int(ClearingOrderColumn::Type), false).text,
             QString("SELL"));
}

// Netting happens per account and venue on the display side only; the orders themselves are left
// untouched.
void TestClearingRows::fixSummaryNetsPerAccountAndVenue()
{
    Book book;
    TUserBridge *a = book.account(book.lmax, 30, 1);
    TUserBridge *b = book.account(book.lmax, 31, 2);
    TUserBridge *other = book.account(book.venue2, 40, 1);
    TOrderMainNew *buy = Book::order(a, 1, ORDER_BUY_BRIDGE, 100000, 1.1);
    TOrderMainNew *sell = Book::order(a, 2, ORDER_SELL_BRIDGE, 30000, 1.1);
    Book::order(a, 3, ORDER_BUY_BRIDGE, 50000, 1.3, "GBPUSD");
    // 50000 bought and 50000 sold on GBPUSD net to zero, so no GBPUSD line is expected.
    Book::order(a, 4, ORDER_SELL_BRIDGE, 50000, 1.3, "GBPUSD"); // cancels to 0: no line
    Book::order(a, 5, ORDER_BUY_LIMIT_BRIDGE, 70000, 1.0);      // pending: not a position
    Book::order(b, 6, ORDER_SELL_BRIDGE, 100000, 1.1);
    Book::order(other, 7, ORDER_SELL_BRIDGE, 70000, 1.1);

    // Account a's EURUSD orders: 100000 bought minus 30000 sold leaves a net 70000 buy. A net buy
    // is stored as a negative volume, -70000, but shown as BUY 70000 closing at the bid 1.10000.
    const std::vector<FixSummaryLine> linesA = FixSummaryLines(*a, Admin, nullptr);
    QCOMPARE(linesA.size(), std::size_t(1));
    QCOMPARE(linesA[0].symbol, QString("EURUSD"));
    QCOMPARE(linesA[0].volume, qint64(-70000)); // a net buy
    QCOMPARE(FixSummaryCell(linesA[0], int(FixSummaryColumn::Type)).text, QString("BUY"));
    QCOMPARE(FixSummaryCell(linesA[0], int(FixSummaryColumn::Size)).text, QString("70000"));
    QCOMPARE(FixSummaryCell(linesA[0], int(FixSummaryColumn::Close)).text, QString("1.10000"));
    // The line's profit is the sum of the netted orders' own profits.
    QVERIFY(qAbs(linesA[0].profit - (buy->Profit() + sell->Profit())) < 1e-9);
    // Display only: the orders keep their volumes and are not marked as netted.
    QCOMPARE(buy->ValueOrder, 100000);
    QCOMPARE(sell->ValueOrder, 30000);
    // crc of -1 on both orders shows neither was flagged as netted by building the summary.
    QCOMPARE(int(buy->crc), -1);
    QCOMPARE(int(sell->crc), -1);

    // Through the model over the aggregator's two members: one line per account and venue; a
    // sell of the other account or venue never cancels account A's buy.
    HidingFilter filter;
    // The filter hides nothing here; it only has to exist for the model's lifetime.
    FixSummaryModel model(filter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Lines of the first venue carry venue name and account login after the symbol; the second
    // venue's line shows only the venue name.
    model.rebuild({book.lmax, book.venue2}, true, Admin);
    QStringList labels;
    for (int row = 0; row < model.rowCount(); ++row)
        labels << cellText(model, row, int(FixSummaryColumn::Symbol)) + ' ' +
                      cellText(model, row, int(FixSummaryColumn::Type)) + ' ' +
                      cellText(model, row, int(FixSummaryColumn::Size));
    QCOMPARE(labels,
             QStringList({"EURUSD/LMAX Clearing/1 BUY 70000", "EURUSD/LMAX Clearing/2 SELL 100000",
                          "EURUSD/Second venue SELL 70000"}));

    // A new order of account B that flattens it drops its line; the others stay in place.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Account 2 buys back its 100000 sell, so its net is 0. Updating just that account must remove
    // one row and leave the other two lines in their order.
    TOrderMainNew *flat = Book::order(b, 8, ORDER_BUY_BRIDGE, 100000, 1.1);
    model.updateAccounts({flat->user_order});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cellText(model, 1, int(FixSummaryColumn::Symbol)), QString("EURUSD/Second venue"));
}

// Each row nets sells against buys on one account; the close is the bid for a net buy and the ask
// for a net sell.
void TestClearingRows::fixSummaryClosesAtTheOtherSide_data()
{
    // EURUSD bid 1.1000 ask 1.1002, USDJPY bid 150.00 ask 150.02.
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("sold");
    QTest::addColumn<int>("bought");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("close");
    QTest::newRow("net buy closes at the bid") << "EURUSD" << 0 << 50000 << "BUY"
                                               << "1.10000";
    QTest::newRow("net sell closes at the ask") << "EURUSD" << 50000 << 0 << "SELL"
                                                << "1.10020";
    // 80000 sold minus 30000 bought leaves a net 50000 sell, closing at the ask 1.10020.
    QTest::newRow("netted to a sell") << "EURUSD" << 80000 << 30000 << "SELL"
                                      << "1.10020";
    QTest::newRow("yen, net sell") << "USDJPY" << 10000 << 0 << "SELL"
                                   << "150.020";
    QTest::newRow("yen, net buy") << "USDJPY" << 0 << 10000 << "BUY"
                                  << "150.000";
}

void TestClearingRows::fixSummaryClosesAtTheOtherSide()
{
    QFETCH(QString, symbol);
    QFETCH(int, sold);
    QFETCH(int, bought);
    Book book;
    TUserBridge *account = book.account(book.lmax, 30, 1);
    // The byte array outlives the two order calls, which need a C string for the symbol name.
    const QByteArray name = symbol.toLatin1();
    if (sold > 0)
        Book::order(account, 1, ORDER_SELL_BRIDGE, sold, 1.0, name.constData());
    if (bought > 0)
        Book::order(account, 2, ORDER_BUY_BRIDGE, bought, 1.0, name.constData());
    const std::vector<FixSummaryLine> lines = FixSummaryLines(*account, Admin, nullptr);
    QCOMPARE(lines.size(), std::size_t(1));
    QTEST(FixSummaryCell(lines[0], int(FixSummaryColumn::Type)).text, "type");
    QTEST(FixSummaryCell(lines[0], int(FixSummaryColumn::Close)).text, "close");
}

// Creation times 1000, 2000 and 1500 are given explicitly instead of the ticket-based default.
void TestClearingRows::fixOrdersNetCopiesOnly()
{
    Book book;
    TUserBridge *a = book.account(book.lmax, 30, 1);
    TUserBridge *b = book.account(book.lmax, 31, 2);
    TOrderMainNew *buy = Book::order(a, 1, ORDER_BUY_BRIDGE, 100000, 1.1, "EURUSD", {}, 1000);
    TOrderMainNew *sell = Book::order(a, 2, ORDER_SELL_BRIDGE, 30000, 1.2, "EURUSD", {}, 2000);
    Book::order(b, 3, ORDER_SELL_BRIDGE, 100000, 1.1, "EURUSD", {}, 1500);

    // FIX clearing view: account A's buy keeps 70000 open, its sell became a closed trade;
    // account B's sell is not netted against A's buy.
    const std::vector<FixOrderRow> rowsA = FixOrderRows(*a, true, Admin, nullptr);
    QCOMPARE(rowsA.size(), std::size_t(1));
    QCOMPARE(rowsA[0].copy->IdentOrder, 1);
    QCOMPARE(rowsA[0].copy->ValueOrder, 70000);
    QCOMPARE(rowsA[0].original, buy);
    // On this venue the Source column of a netted row shows six stars.
    QCOMPARE(FixOrderCell(rowsA[0], int(FixOrderColumn::Source), true, false).text,
             QString("******"));
    QCOMPARE(FixOrderRows(*b, true, Admin, nullptr).size(), std::size_t(1));
    // The copy carries the netted volume, while the original orders keep theirs and are not
    // marked: crc stays -1 and the status 0.
    QCOMPARE(buy->ValueOrder, 100000);
    QCOMPARE(sell->ValueOrder, 30000);
    QCOMPARE(int(sell->crc), -1);
    QCOMPARE(sell->Status_order, 0);

    // FIX server view: every order, as it is.
    QCOMPARE(FixOrderRows(*a, false, Admin, nullptr).size(), std::size_t(2));

    // The model: netted rows, the venue's name beside the ticket for the aggregator, the row
    // of a changed account rewritten in place.
    HidingFilter filter;
    FixOrdersModel model(filter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Rows are A's netted buy and B's sell. The Orders column joins the ticket and the venue name
    // with a slash.
    model.rebuild({book.lmax}, true, true, Admin);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cellText(model, 0, int(FixOrderColumn::Orders)), QString("1/LMAX Clearing"));
    QCOMPARE(cellText(model, 0, int(FixOrderColumn::Values)), QString("70000"));
    // rowOfOriginal maps the real order back to the row of its netted copy.
    QCOMPARE(model.rowOfOriginal(buy), 0);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Shrinking the sell from 30000 to 10000 leaves 100000 - 10000 = 90000 on the buy. The
    // existing row is rewritten with one dataChanged and no insert.
    sell->ValueOrder = 10000;
    model.updateAccounts({a});
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(cellText(model, 0, int(FixOrderColumn::Values)), QString("90000"));
    // An order the filter hides gets no row.
    filter.hidden.insert(buy);
    model.updateAccounts({a});
    QCOMPARE(model.rowCount(), 2); // A's sell alone now, and B's
    QCOMPARE(cellText(model, 1, int(FixOrderColumn::Orders)), QString("2/LMAX Clearing"));
    // Dropping account A removes its row and leaves only B's.
    model.forgetUser(a);
    QCOMPARE(model.rowCount(), 1);
}

// Exposure sums each symbol's open market orders of the terminal source across all its accounts.
void TestClearingRows::exposureNetsBuysAgainstSells()
{
    Book book;
    TUserBridge *one = book.account(book.terminal, 20, 7001);
    TUserBridge *two = book.account(book.terminal, 21, 7002);
    Book::order(one, 1, ORDER_BUY_BRIDGE, 100000, 1.10);
    TOrderMainNew *second = Book::order(two, 2, ORDER_BUY_BRIDGE, 100000, 1.20);
    Book::order(one, 3, ORDER_SELL_BRIDGE, 50000, 1.30);
    Book::order(one, 4, ORDER_BUY_BRIDGE, 10000, 1.5, "GBPUSD");
    Book::order(one, 5, ORDER_SELL_BRIDGE, 10000, 1.6, "GBPUSD");
    Book::order(one, 6, ORDER_SELL_BRIDGE, 20000, 150.0, "USDJPY");
    Book::order(one, 7, ORDER_SELL_LIMIT_BRIDGE, 500000, 1.5); // pending: no exposure

    // The exposure model takes no filter, so nothing here is hidden.
    ClearingExposureModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.rebuild(book.terminal);
    // Joins the cells from Type to the last column, or returns "none" when the symbol has no row.
    auto line = [&](const QString &symbol) {
        const int row = model.rowOfSymbol(symbol);
        if (row < 0)
            return QString("none");
        QStringList cells;
        for (int column = int(ExposureColumn::Type); column < int(ExposureColumn::ColumnCount);
             ++column)
            cells << cellText(model, row, column);
        return cells.join(' ');
    };
    // Volumes in lots on a terminal, as its Size column shows them; the price is the
    // volume-weighted open price of the side that remains.
    QCOMPARE(line("EURUSD"), QString("BUY 1.50 1.15000"));
    // GBPUSD still has a row: its net is 0, so the type is empty, the size 0.00 and the price five
    // stars.
    QCOMPARE(line("GBPUSD"), QString(" 0.00 *****"));
    // A single 20000 sell on USDJPY, 0.20 lots, at its own open 150.0, shown with five decimals
    // here regardless of the symbol's digits.
    QCOMPARE(line("USDJPY"), QString("SELL 0.20 150.00000"));

    // A changed order counts again once; a freed one drops out.
    second->ValueOrder = 300000;
    model.applyOrders({second});
    model.applyOrders({second});
    QCOMPARE(line("EURUSD"), QString("BUY 3.50 1.17500"));
    // Without order 2 only the 100000 buy at 1.10 minus the 50000 sell remain: 0.50 lots at
    // 1.10000.
    model.forgetOrder(second);
    QCOMPARE(line("EURUSD"), QString("BUY 0.50 1.10000"));
}

// The selected row's text: red while the order's clearing link is in error, white otherwise;
// rows not selected keep their cell colours.
void TestClearingRows::selectedRowTextRedOnLinkError()
{
    Book book;
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    TOrderMainNew *fine = Book::order(clearing, 1, ORDER_SELL_BRIDGE, 100000, 1.1);
    TOrderMainNew *broken = Book::order(clearing, 2, ORDER_SELL_BRIDGE, 100000, 1.1);
    broken->Key_error_CL = true;
    QCOMPARE(ClearingSelectedTextColour(*fine), QColor(Qt::white));
    QCOMPARE(ClearingSelectedTextColour(*broken), ClearingColours::LinkError);

    HidingFilter filter;
    ClearingOrdersModel model(filter);
    model.rebuild(book.terminal);
    // The delegate reads the model's orders to colour the highlighted text of a selected row.
    ClearingOrdersDelegate delegate(model);
    // Starts each option with white highlighted text, so any other colour returned came from the
    // delegate.
    const auto highlighted = [&](const TOrderMainNew *order, int column, bool selected) {
        QStyleOptionViewItem option;
        option.palette.setColor(QPalette::HighlightedText, Qt::white);
        if (selected)
            option.state |= QStyle::State_Selected;
        // rowOf gives the model row of the order, used here to build the index the delegate
        // styles.
        delegate.initStyleOption(&option, model.index(model.rowOf(order), column));
        return option.palette.color(QPalette::HighlightedText);
    };
    const int symbol = int(ClearingOrderColumn::Symbol);
    QCOMPARE(highlighted(broken, symbol, true), ClearingColours::LinkError);
    // Red applies to every column of the row, the Profit column included, not just to the text
    // columns.
    QCOMPARE(highlighted(broken, int(ClearingOrderColumn::Profit), true),
             ClearingColours::LinkError);
    QCOMPARE(highlighted(fine, symbol, true), QColor(Qt::white));
    // The link mended: the same row selected is white again.
    broken->Key_error_CL = false;
    QCOMPARE(highlighted(broken, symbol, true), QColor(Qt::white));
    broken->Key_error_CL = true;
    // An unselected row keeps the palette it was given, even with the link in error.
    QCOMPARE(highlighted(broken, symbol, false), QColor(Qt::white));
}

// Orders 1 and 2 both point at the same client position, so both are marked. Pairs with equal
// texts such as "Manual" or "Not found" are not, since their cells carry no client-order key.
void TestClearingRows::duplicateMarksRealOnly()
{
    Book book;
    TUserBridge *client = book.account(book.mt4, 10, 1001);
    TOrderMainNew *position = Book::order(client, 601, ORDER_BUY_BRIDGE, 100000, 1.1);
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    TOrderMainNew *first = Book::order(clearing, 1, ORDER_SELL_BRIDGE, 100000, 1.1);
    TOrderMainNew *second = Book::order(clearing, 2, ORDER_SELL_BRIDGE, 100000, 1.1);
    Book::order(clearing, 3, ORDER_SELL_BRIDGE, 1000, 1.1);                   // Manual
    Book::order(clearing, 4, ORDER_SELL_BRIDGE, 1000, 1.1);                   // Manual
    Book::order(clearing, 5, ORDER_SELL_BRIDGE, 1000, 1.1, "EURUSD", "Br_x"); // Not found
    Book::order(clearing, 6, ORDER_SELL_BRIDGE, 1000, 1.1, "EURUSD", "Br_y"); // Not found
    book.list.SetPartner(first, position);
    book.list.SetPartner(second, position);

    HidingFilter filter;
    ClearingOrdersModel model(filter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.rebuild(book.terminal);
    // All six terminal orders get rows; the filter hides none.
    QCOMPARE(model.rowCount(), 6);
    const int source = int(ClearingOrderColumn::Source);
    QStringList red;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.cell(row, source).foreground == ClearingColours::Duplicate)
            red << cellText(model, row, int(ClearingOrderColumn::Order));
    QCOMPARE(red, QStringList({"1", "2"}));

    // The second clearing order lets go of the client order: only its row and the first one's
    // are drawn again, neither is red any more.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Once order 2 releases the position, order 1 is the only one left naming it. Both rows lose
    // the mark, and only those two rows may be repainted.
    book.list.SetPartner(second, nullptr);
    model.applyOrders({second});
    QVERIFY(!model.duplicateMarked(first));
    QVERIFY(!model.duplicateMarked(second));
    QSet<int> rows;
    // Each dataChanged carries the top-left and bottom-right indexes; every row in between is
    // collected.
    for (const QList<QVariant> &signal : changed)
        for (int row = qvariant_cast<QModelIndex>(signal[0]).row();
             row <= qvariant_cast<QModelIndex>(signal[1]).row(); ++row)
            rows.insert(row);
    QCOMPARE(rows, QSet<int>({model.rowOf(first), model.rowOf(second)}));
    QCOMPARE(model.cell(model.rowOf(first), source).foreground, ClearingColours::Plain);
}

void TestClearingRows::ordersModelFollowsTheFeed()
{
    Book book;
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    TOrderMainNew *kept = Book::order(clearing, 1, ORDER_SELL_BRIDGE, 100000, 1.2);
    TOrderMainNew *hidden = Book::order(clearing, 2, ORDER_SELL_BRIDGE, 100000, 1.2);
    HidingFilter filter;
    filter.hidden.insert(hidden);
    ClearingOrdersModel model(filter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // forgetOrder runs on aboutToRemoveOrder, so the model drops the row while the order still
    // exists. TakeOrder below relies on this.
    connect(&book.list, &SourceList::aboutToRemoveOrder, &model,
            [&model](TOrderMainNew *order) { model.forgetOrder(order); });
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.rebuild(book.terminal);
    // Order 2 is hidden before rebuild, so only order 1 has a row.
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(reset.size(), 1);

    // A new order gets one row however often its create message comes.
    TOrderMainNew *added = Book::order(clearing, 3, ORDER_BUY_BRIDGE, 20000, 1.1);
    // applyOrders returns whether rows changed. The same order twice in one call, or once more
    // later, still yields one row.
    QVERIFY(model.applyOrders({added, added}));
    QVERIFY(!model.applyOrders({added}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf(added), 1);
    // Orders of other sources are no business of the panel.
    TUserBridge *client = book.account(book.mt4, 10, 1001);
    // The client account's order reuses ticket 3, but it belongs to another source, so the panel
    // ignores it and reports no change.
    QVERIFY(!model.applyOrders({Book::order(client, 3, ORDER_BUY_BRIDGE, 1000, 1.1)}));
    // Total: profit plus swap of the rows.
    added->storage = -2.5;
    model.applyOrders({added});
    QVERIFY(qAbs(model.total() - (kept->Profit() + added->Profit() - 2.5)) < 1e-6);
    // The footer of the Profit column shows the same total, formatted by FloatText2.
    QCOMPARE(model.columnTotal(int(ClearingOrderColumn::Profit)), FloatText2(model.total()));

    // A closed order's row goes; an order the bridge frees goes before it is freed.
    clearing->MoveToHistory(added);
    QVERIFY(model.applyOrders({added}));
    QCOMPARE(model.rowCount(), 1);
    // Taking the last open order out emits aboutToRemoveOrder, which empties the model through the
    // connection above. Rows leave by removal, so the reset count stays at one.
    std::unique_ptr<TOrderMainNew> taken = clearing->TakeOrder(kept);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.size(), 1); // never a reset on the way
}

// Ticket 13 closes before 10 but is listed last, so the expected lists show rows sorted by ticket
// close time, newest first.
void TestClearingRows::historyRowsAndCutoff_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("tickets");

    QTest::newRow("3 days") << 1 << 3 << QStringList({"12", "11", "10"});
    QTest::newRow("1 day") << 1 << 1 << QStringList({"12", "11"});
    QTest::newRow("10 days") << 1 << 10 << QStringList({"12", "11", "10", "13"});
    // With a second account on the terminal source, no history rows are expected at all.
    QTest::newRow("two accounts: none") << 2 << 10 << QStringList();
}

void TestClearingRows::historyRowsAndCutoff()
{
    QFETCH(int, accounts);
    QFETCH(int, days);
    QFETCH(QStringList, tickets);

    Book book;
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    // A close exactly at the 3-day cut-off counts as inside it, so the cut-off is inclusive.
    Book::closed(clearing, 10, Today - 3 * Day, 5); // on the cut-off of 3 days: kept
    // Closed one minute after the 1-day cut-off, so it survives even the shortest window.
    Book::closed(clearing, 11, Today - Day + 60, 6);
    Book::closed(clearing, 12, Today + 3600, -7);
    // One second before the 3-day cut-off: shown only in the 10-day window.
    Book::closed(clearing, 13, Today - 3 * Day - 1, 8); // a second before it
    if (accounts == 2)
        book.account(book.terminal, 21, 7002);

    QCOMPARE(ClearingHistoryCutoff(Today, days), Today - days * Day);
    QStringList shown;
    // Only the Order column's text, the ticket, is compared, in the order the function returns.
    for (const TOrderMainNew *order :
         ClearingHistoryOrders(*book.terminal, ClearingHistoryCutoff(Today, days), Admin))
        shown << ClearingHistoryCell(*order, int(ClearingHistoryColumn::Order)).text;
    QCOMPARE(shown, tickets);
}

void TestClearingRows::historyModelTakesClosedOrders()
{
    Book book;
    TUserBridge *clearing = book.account(book.terminal, 20, 7001);
    // Closes at Today - Day and Today + 60, both inside a 3-day window from Today.
    Book::closed(clearing, 10, Today - Day, 5);
    Book::closed(clearing, 11, Today + 60, 6);
    ClearingHistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.rebuild(book.terminal, ClearingHistoryCutoff(Today, 3), Admin);
    QCOMPARE(model.rowCount(), 2);

    // An order closing now goes on top; one closing between the two in the middle; an open
    // order is not history.
    TOrderMainNew *now = Book::order(clearing, 20, ORDER_BUY_BRIDGE, 1000, 1.1);
    // An open order is not history, so applying it changes nothing and returns false.
    QVERIFY(!model.applyOrders({now}));
    now->TimeOrderClose = std::int32_t(Today + 7200);
    clearing->MoveToHistory(now);
    // Closes at Today, between ticket 11 (Today + 60) and ticket 10 (Today - Day).
    TOrderMainNew *between = Book::order(clearing, 21, ORDER_BUY_BRIDGE, 1000, 1.1);
    between->TimeOrderClose = std::int32_t(Today);
    clearing->MoveToHistory(between);
    // Both moved orders go in once despite the repeated entry. Sorted by close time, newest first:
    // 20, 11, 21, 10.
    QVERIFY(model.applyOrders({now, between, now}));
    QStringList order;
    for (int row = 0; row < model.rowCount(); ++row)
        order << cellText(model, row, int(ClearingHistoryColumn::Order));
    QCOMPARE(order, QStringList({"20", "11", "21", "10"}));
    // The profit cell uses FloatText2 on the order's profit field, not on a recomputed profit.
    QCOMPARE(cellText(model, 0, int(ClearingHistoryColumn::Profit)), FloatText2(now->profit));
    std::unique_ptr<TOrderMainNew> taken;
    // No signal connection here, so the test forgets the order itself before taking it out of the
    // account; 4 rows become 3.
    model.forgetOrder(between);
    taken = clearing->TakeOrder(between);
    QCOMPARE(model.rowCount(), 3);
}

QTEST_MAIN(TestClearingRows)
#include "tst_clearingrows.moc"
