// The Trades tab with its widgets (offscreen): both grid models under QAbstractItemModelTester,
// rows that follow the change feed, the A/B boxes and page titles, sorting with the selection
// kept, the search, the menus' commands with their questions, "New order" on the clearing
// panel's source and "Check all orders" one request a second with its progress and cancel.
// The session is logged in on a seeded SQLite database; the link is a recording sender.

#include "database/dbsession.h"
#include "foundation/settingnames.h"
#include "foundation/texts.h"
#include "session/viewfilter.h"
#include "foundation/settings.h"
#include "link/outbound.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "tradebook.h"
#include "views/grid/consolegrid.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

struct TestHost final : OrderDialogHost
{
    bool answer = true;
    QStringList questions;
    QStringList told;
    std::function<bool(TOrderMainNew &)> ticket;
    bool newOrderTicket(TOrderMainNew &order) override { return ticket && ticket(order); }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &question) override
    {
        questions << question;
        return answer;
    }
    void tell(const QString &message) override { told << message; }
};

// A logged-in session (main administrator) holding the trade book, and the view on its server.
struct Fixture
{
    TestSupport::SeededSession seeded;
    std::unique_ptr<TradeBook> book;
    ViewFilter filter;
    RecordingSender sender;
    TestHost host;
    std::unique_ptr<TTradesView> view;

    bool create(QString *error)
    {
        if (!seeded.create(false, error))
            return false;
        if (seeded.session
                .login(QStringLiteral("admin"), TestSupport::DemoPassword, LoginPlace::StartUp)
                .status != LoginStatus::LoggedIn) {
            *error = QStringLiteral("login refused");
            return false;
        }
        if (!seeded.session.loadModel()) {
            *error = QStringLiteral("model not loaded");
            return false;
        }
        book = std::make_unique<TradeBook>(seeded.session.sources());
        view = std::make_unique<TTradesView>(seeded.session, filter);
        view->setCommandSender(&sender);
        view->setDialogHost(&host);
        view->setLinkUpQuery([] { return true; });
        view->resize(1200, 500);
        view->show();
        view->setSource(book->server);
        return true;
    }

    // The change feed's batch for the view's source, as the window hands it over.
    void tick(std::vector<TOrderMainNew *> orders, std::vector<TSymbolSource *> symbols = {})
    {
        SourceChanges changes;
        changes.orders = std::move(orders);
        changes.symbols = std::move(symbols);
        view->refreshTick(changes);
    }
};

#define FIXTURE(f)                                                                                 \
    Fixture f;                                                                                     \
    do {                                                                                           \
        QString error_;                                                                            \
        QVERIFY2(f.create(&error_), qPrintable(error_));                                           \
    } while (false)

QStringList orderTexts(const TradeGridModel &model)
{
    QStringList tickets;
    for (int row = 0; row < model.rowCount(); ++row)
        tickets << model.cell(row, int(PositionColumn::Order)).text;
    return tickets;
}

void selectRow(ConsoleGridView *grid, int row)
{
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 1),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestTradesView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void modelsUnderTester();
    void changedOrderRedrawsItsRow();
    void repeatedCreateMakesOneRow();
    void boxesAndTitles();
    void headerTotals();
    void sortKeepsTheSelection();
    void search_data();
    void search();
    void positionMenuCommands();
    void menusNeedLinkAndRight();
    void newOrderTradesTheClearingSource();
    void checkAllOrdersOneASecond();
    void linkSelection();
    void removedOrderLosesItsRow();
    void fixClearingViewNetsPerAccount();

private:
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestTradesView::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    SetSettingsFolderForTests(m_settings->path());
}

void TestTradesView::modelsUnderTester()
{
    FIXTURE(f);
    QAbstractItemModelTester positions(f.view->positionsModel(),
                                       QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester pending(f.view->pendingModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    TradeBook &book = *f.book;
    std::vector<TOrderMainNew *> orders;
    for (int i = 0; i < 6; ++i) {
        orders.push_back(book.open(i % 2 ? book.account : book.second,
                                   i % 3 ? ORDER_BUY_BRIDGE : ORDER_SELL_LIMIT_BRIDGE,
                                   1.1 + i / 1000.0));
    }
    f.tick(orders);
    f.view->positionsModel()->sort(int(PositionColumn::Open), Qt::DescendingOrder);
    orders.push_back(book.open(book.account, ORDER_BUY_BRIDGE, 1.1025));
    orders.back()->ValueSL = 1.05;
    book.account->MoveToHistory(orders[1]);
    orders[2]->AB_COPYER = B_TYPE;
    f.view->bCopyBox()->setChecked(false);
    f.tick({orders.back(), orders[1], orders[2]});
    book.tick(1.1010, 1.1012);
    f.tick({}, {book.symbol});
    book.account->TakeOrder(orders[4]);
    f.view->rebuild();
    QCOMPARE(f.view->positionsModel()->rowCount() + f.view->pendingModel()->rowCount(),
             int(book.account->ListOrderUser().size() + book.second->ListOrderUser().size()) - 1);
}

void TestTradesView::changedOrderRedrawsItsRow()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    TOrderMainNew *first = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    TOrderMainNew *second = book.open(book.account, ORDER_SELL_BRIDGE, 1.1);
    f.view->rebuild();
    PositionsModel *model = f.view->positionsModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    second->ValueSL = 1.2;
    f.tick({second});
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    const int row = model->rowOf(second);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), row);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), row);
    QCOMPARE(model->cell(row, int(PositionColumn::StopLoss)).text, QStringLiteral("1.20000"));
    QCOMPARE(model->cell(row, int(PositionColumn::StopLoss)).background, QColor(255, 182, 193));
    QVERIFY(model->rowOf(first) >= 0);
    // A tick of its symbol announces the rows in view, never a reset.
    changed.clear();
    book.tick(1.1005, 1.1007);
    f.tick({}, {book.symbol});
    QCOMPARE(reset.count(), 0);
    QVERIFY(!changed.isEmpty());
    // A tick of another symbol touches nothing.
    changed.clear();
    f.tick({}, {book.clearingSymbol});
    QCOMPARE(changed.count(), 0);
}

void TestTradesView::repeatedCreateMakesOneRow()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    PositionsModel *model = f.view->positionsModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    TOrderMainNew *order = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    order->typeOperation = ORDER_CREATE;
    f.tick({order, order});
    f.tick({order});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(f.view->pages()->tabText(0), QStringLiteral("Position (1)"));
    // A new order respects the boxes as a rebuild would.
    f.view->bCopyBox()->setChecked(false);
    TOrderMainNew *bBook = book.open(book.account, ORDER_BUY_BRIDGE, 1.1, B_TYPE);
    f.tick({bBook});
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(f.view->pages()->tabText(0), QStringLiteral("Position (1)"));
}

void TestTradesView::boxesAndTitles()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    book.open(book.account, ORDER_SELL_BRIDGE, 1.1, B_TYPE);
    book.open(book.second, ORDER_SELL_BRIDGE, 1.1, B_TYPE);
    book.open(book.account, ORDER_BUY_LIMIT_BRIDGE, 1.09);
    book.open(book.second, ORDER_SELL_STOP_BRIDGE, 1.09, B_TYPE);
    book.open(book.second, ORDER_SELL_STOP_BRIDGE, 0, B_TYPE); // no open price: no row
    f.view->rebuild();
    QTabWidget *pages = f.view->pages();
    QCOMPARE(pages->tabText(0), QStringLiteral("Position (3)"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Orders (2)"));
    f.view->aCopyBox()->setChecked(false);
    QCOMPARE(pages->tabText(0), QStringLiteral("Position (2)"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Orders (1)"));
    QCOMPARE(ReadSetting(QLatin1String(SettingName::ATypeTrade)), QStringLiteral("off"));
    f.view->bCopyBox()->setChecked(false);
    QCOMPARE(pages->tabText(0), QStringLiteral("Position (0)"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Orders (0)"));
    QCOMPARE(ReadSetting(QLatin1String(SettingName::BTypeTrade)), QStringLiteral("off"));
    f.view->aCopyBox()->setChecked(true);
    QCOMPARE(pages->tabText(0), QStringLiteral("Position (1)"));

    // The boxes come back as stored.
    TTradesView again(f.seeded.session, f.filter);
    QVERIFY(again.aCopyBox()->isChecked());
    QVERIFY(!again.bCopyBox()->isChecked());
}

void TestTradesView::headerTotals()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    TOrderMainNew *buy = book.open(book.account, ORDER_BUY_BRIDGE, 1.0990);
    TOrderMainNew *sell = book.open(book.second, ORDER_SELL_BRIDGE, 1.1010);
    buy->Comission = -2;
    sell->Comission = -3;
    sell->storage = 1.5;
    f.view->rebuild();
    PositionsModel *model = f.view->positionsModel();
    const auto header = [model](PositionColumn column) {
        return model->headerData(int(column), Qt::Horizontal).toString();
    };
    const auto expectedProfit = [&] {
        return FloatText2(buy->Comission + sell->Comission + sell->storage + buy->Profit() +
                          sell->Profit());
    };
    QCOMPARE(header(PositionColumn::Commis), QStringLiteral("Commis\n-5.00"));
    QCOMPARE(header(PositionColumn::Swap), QStringLiteral("Swap\n1.50"));
    QCOMPARE(header(PositionColumn::Profit), QStringLiteral("Profit\n") + expectedProfit());
    // A tick moves the profit sum; a changed row its charges.
    book.tick(1.1030, 1.1032);
    sell->Comission = -4;
    f.tick({sell}, {book.symbol});
    QCOMPARE(header(PositionColumn::Commis), QStringLiteral("Commis\n-6.00"));
    QCOMPARE(header(PositionColumn::Profit), QStringLiteral("Profit\n") + expectedProfit());
    book.account->MoveToHistory(buy);
    f.tick({buy});
    QCOMPARE(header(PositionColumn::Commis), QStringLiteral("Commis\n-4.00"));
    QCOMPARE(header(PositionColumn::Profit),
             QStringLiteral("Profit\n") + FloatText2(-4 + 1.5 + sell->Profit()));
}

void TestTradesView::sortKeepsTheSelection()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    std::vector<TOrderMainNew *> orders;
    for (int i = 0; i < 5; ++i)
        orders.push_back(book.open(book.account, ORDER_BUY_BRIDGE, 1.1 + i / 1000.0));
    f.view->rebuild();
    ConsoleGridView *grid = f.view->positionsGrid();
    PositionsModel *model = f.view->positionsModel();
    selectRow(grid, model->rowOf(orders[1]));
    QCOMPARE(f.view->selectedPosition(), orders[1]);

    // A click on the "Order" header sorts, is remembered, and keeps the selected order.
    const int column = int(PositionColumn::Order);
    grid->horizontalHeader()->setSortIndicator(column, Qt::DescendingOrder);
    emit grid->horizontalHeader()->sectionClicked(column);
    QCOMPARE(orderTexts(*model).first(), QString::number(orders.back()->IdentOrder));
    QCOMPARE(f.view->selectedPosition(), orders[1]);
    QCOMPARE(grid->currentIndex().row(), model->rowOf(orders[1]));
    QCOMPARE(model->rowOf(orders[1]), 3);
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::AdvStringGridMainPosition_sort_index)),
             column);
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::AdvStringGridMainPosition_sort_direct)), 1);

    // A new order goes to its sorted place; the selection stays.
    TOrderMainNew *late = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    f.tick({late});
    QCOMPARE(model->rowOf(late), 0);
    QCOMPARE(grid->currentIndex().row(), model->rowOf(orders[1]));

    // A new view sorts as remembered.
    TTradesView again(f.seeded.session, f.filter);
    again.setSource(book.server);
    QCOMPARE(orderTexts(*again.positionsModel()), orderTexts(*model));
}

void TestTradesView::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("found"); // index of the order selected; -1 none
    QTest::addRow("ticket") << "1003" << 0 << 2;
    QTest::addRow("ticket with blanks") << " 1002 " << 0 << 1;
    QTest::addRow("not an integer") << "12a" << 0 << -1;
    QTest::addRow("no such ticket") << "999" << 0 << -1;
    QTest::addRow("pending ticket on its page") << "1005" << 1 << 4;
    QTest::addRow("pending ticket on the positions page") << "1005" << 0 << -1;
}

void TestTradesView::search()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(int, found);
    FIXTURE(f);
    TradeBook &book = *f.book;
    std::vector<TOrderMainNew *> orders;
    for (int i = 0; i < 4; ++i)
        orders.push_back(book.open(book.account, ORDER_BUY_BRIDGE, 1.1));
    orders.push_back(book.open(book.account, ORDER_BUY_LIMIT_BRIDGE, 1.09));
    f.view->rebuild();
    f.view->pages()->setCurrentIndex(page);
    ConsoleGridView *grid = page == 0 ? f.view->positionsGrid() : f.view->pendingGrid();
    selectRow(grid, 0);
    const TOrderMainNew *before =
        page == 0 ? f.view->selectedPosition() : f.view->selectedPending();
    f.view->searchEdit()->setText(text);
    QTest::keyClick(f.view->searchEdit(), Qt::Key_Return);
    const TOrderMainNew *selected =
        page == 0 ? f.view->selectedPosition() : f.view->selectedPending();
    QCOMPARE(selected, found < 0 ? before : orders[std::size_t(found)]);
}

void TestTradesView::positionMenuCommands()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    TOrderMainNew *order = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    f.view->rebuild();
    selectRow(f.view->positionsGrid(), 0);
    std::unique_ptr<QMenu> menu = f.view->positionsMenu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 5);
    // "D - Delete order from list" is for the bridge's own FIX source only.
    QVERIFY(!menuAction(menu.get(), "D - Delete order from list")->isEnabled());

    // "Close order" asks first; No sends nothing.
    f.host.answer = false;
    menuAction(menu.get(), "Close order")->trigger();
    QCOMPARE(f.host.questions, QStringList{"Close orders?"});
    QCOMPARE(f.sender.attempts, 0);
    f.host.answer = true;
    menuAction(menu.get(), "Close order")->trigger();
    QCOMPARE(f.sender.main.size(), 1);
    std::unique_ptr<TOrderMainNew> expected = TOrderMainNew::CreateCopy(*order);
    expected->typeOperation = ORDER_CLOSE;
    QCOMPARE(f.sender.main.first(), buildOrderCommand(*book.server, *expected, OrderMove::Close));
    // The order itself keeps what the bridge last said.
    QCOMPARE(order->typeOperation, ORDER_CREATE);

    // "Check order" goes on the order's own source.
    menuAction(menu.get(), "Check order")->trigger();
    QCOMPARE(f.sender.main.last(), buildCheckOrder(TradeBook::ServerKey, order->IdentOrder));

    // The key D on a source other than the bridge's FIX front end sends nothing.
    const int sent = f.sender.attempts;
    QTest::keyClick(f.view->positionsGrid(), Qt::Key_D);
    QCOMPARE(f.sender.attempts, sent);
    QVERIFY(f.host.told.isEmpty());

    // A link that drops: the manager hears the command did not go.
    f.sender.linkDown = true;
    menuAction(menu.get(), "Check order")->trigger();
    QCOMPARE(f.host.told.size(), 1);
}

void TestTradesView::menusNeedLinkAndRight()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    book.open(book.account, ORDER_BUY_LIMIT_BRIDGE, 1.09);
    f.view->rebuild();
    QVERIFY(!f.view->positionsMenu()); // nothing selected
    selectRow(f.view->positionsGrid(), 0);
    selectRow(f.view->pendingGrid(), 0);
    QVERIFY(f.view->positionsMenu());
    QVERIFY(f.view->pendingMenu());
    bool up = false;
    f.view->setLinkUpQuery([&up] { return up; });
    QVERIFY(!f.view->positionsMenu());
    QVERIFY(!f.view->pendingMenu());
    up = true;
    std::unique_ptr<QMenu> pending = f.view->pendingMenu();
    QVERIFY(pending);
    menuAction(pending.get(), "Delete order")->trigger();
    QCOMPARE(f.host.questions.last(), QStringLiteral("Delete orders?"));
    QCOMPARE(f.sender.main.size(), 1);
    QCOMPARE(f.sender.main.first().mid(0, 4), QByteArray::fromHex("07000000"));
}

void TestTradesView::newOrderTradesTheClearingSource()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    f.view->setClearingSource(book.clearing);
    QVERIFY(f.view->newOrderButton()->isEnabled());
    TSource *owner = nullptr;
    f.host.ticket = [&](TOrderMainNew &order) {
        owner = order.ParentOrder;
        order.TypeOrder = ORDER_BUY_BRIDGE;
        order.InfoMany = QStringLiteral("EURUSD");
        order.ValueOrder = 100000;
        return true;
    };
    f.view->newOrderButton()->click();
    QCOMPARE(owner, book.clearing);
    QCOMPARE(f.sender.main.size(), 1);
    const QByteArray &sent = f.sender.main.first();
    QCOMPARE(sent.mid(0, 4), QByteArray::fromHex("03000000")); // move code 3
    QCOMPARE(sent.mid(8, 4), QByteArray::fromHex("14000000")); // the clearing source, 20
    // A ticket left with Cancel sends nothing.
    f.host.ticket = [](TOrderMainNew &) { return false; };
    f.view->newOrderButton()->click();
    QCOMPARE(f.sender.main.size(), 1);
}

void TestTradesView::checkAllOrdersOneASecond()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    std::vector<TOrderMainNew *> orders;
    for (int i = 0; i < 4; ++i)
        orders.push_back(book.open(book.account, ORDER_BUY_BRIDGE, 1.1));
    f.view->rebuild();
    // The clearing panel shows another source: each check still goes on the order's own.
    f.view->setClearingSource(book.clearing);
    f.view->checkAllButton()->click();
    QCOMPARE(f.host.questions, QStringList{"Check all orders?"});
    QCOMPARE(f.sender.main.size(), 1);
    QCOMPARE(f.sender.main.first(), buildCheckOrder(TradeBook::ServerKey, orders[0]->IdentOrder));
    QVERIFY(f.view->checkAllRunning());
    QVERIFY(!f.view->checkAllButton()->isEnabled());
    QVERIFY(f.view->checkAllProgress()->isVisible());
    QCOMPARE(f.view->checkAllProgress()->maximum(), 4);
    QCOMPARE(f.view->checkAllProgress()->value(), 1);
    // The event loop runs between requests: the next one comes by the timer.
    WAIT_UNTIL(f.sender.main.size() == 2, 5000);
    QCOMPARE(f.sender.main.last(), buildCheckOrder(TradeBook::ServerKey, orders[1]->IdentOrder));
    QCOMPARE(f.view->checkAllProgress()->value(), 2);
    // An order that closed meanwhile is skipped.
    book.account->MoveToHistory(orders[2]);
    f.tick({orders[2]});
    WAIT_UNTIL(f.view->checkAllProgress()->value() == 3, 5000);
    QCOMPARE(f.sender.main.size(), 2);
    f.view->checkAllCancelButton()->click();
    QVERIFY(!f.view->checkAllRunning());
    QVERIFY(f.view->checkAllButton()->isEnabled());
    QVERIFY(!f.view->checkAllProgress()->isVisible());
    QTest::qWait(1500);
    QCOMPARE(f.sender.main.size(), 2);

    // Run to the end: every remaining position once, then the button is back.
    f.view->checkAllOrders();
    WAIT_UNTIL(!f.view->checkAllRunning(), 6000);
    QCOMPARE(f.sender.main.size(), 5);
    QVERIFY(f.view->checkAllButton()->isEnabled());
}

void TestTradesView::linkSelection()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    TOrderMainNew *first = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    TOrderMainNew *second = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    TOrderMainNew *stray = book.open(book.clearingAccount, ORDER_BUY_BRIDGE, 1.1);
    book.cover(second);
    f.view->rebuild();
    QSignalSpy chosen(f.view.get(), &TTradesView::positionChosen);
    selectRow(f.view->positionsGrid(), f.view->positionsModel()->rowOf(second));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().value<TOrderMainNew *>(), second);
    // Selecting for the panel does not echo back.
    QVERIFY(f.view->selectPosition(first));
    QCOMPARE(f.view->selectedPosition(), first);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!f.view->selectPosition(stray));
    // The switch is remembered.
    f.view->linkSwitch()->setChecked(true);
    QVERIFY(f.view->linkSwitchOn());
    QCOMPARE(ReadSetting(QLatin1String(SettingName::LinkOnOff)), QStringLiteral("on"));
    // "Send to clearing at Market" only for a position without partner that is copied.
    QVERIFY(!f.view->sendToClearingButton()->isEnabled());
}

void TestTradesView::removedOrderLosesItsRow()
{
    FIXTURE(f);
    QAbstractItemModelTester tester(f.view->positionsModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    TradeBook &book = *f.book;
    TOrderMainNew *client = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    book.open(book.second, ORDER_SELL_BRIDGE, 1.1);
    book.cover(client);
    f.view->rebuild();
    selectRow(f.view->positionsGrid(), f.view->positionsModel()->rowOf(client));
    QCOMPARE(f.view->positionsModel()->rowCount(), 2);
    // The order goes (announced first): its row and its selection go with it, and the row
    // the view moves to is no choice of the user's.
    QSignalSpy chosen(f.view.get(), &TTradesView::positionChosen);
    book.account->TakeOrder(client);
    QCOMPARE(f.view->positionsModel()->rowCount(), 1);
    QVERIFY(f.view->selectedPosition() != client);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(f.view->pages()->tabText(0), QStringLiteral("Position (1)"));
    // A whole account, and a whole source.
    f.seeded.session.sources().TakeSource(book.server);
    QCOMPARE(f.view->positionsModel()->rowCount(), 0);
    QVERIFY(!f.view->source());
}

// The bridge's own FIX source in the FIX clearing view: each account's fills are netted first
// in first out for display, never against another account's; the orders keep their volumes; a
// new fill nets again, a removed order leaves without a dangling row; the FIX server view lists
// the fills as they are.
void TestTradesView::fixClearingViewNetsPerAccount()
{
    FIXTURE(f);
    TradeBook &book = *f.book;
    SourceList &list = f.seeded.session.sources();
    TSource *qor = list.AddSource(std::make_unique<TSource>(
        30, QStringLiteral("Own FIX"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
    TradeBook::addSymbol(*qor, 300);
    qor->ApplyTick(300, 1.10000, 1.10020, 1700000000);
    TUserBridge *first = TradeBook::addAccount(*qor, 31, 7001);
    TUserBridge *other = TradeBook::addAccount(*qor, 32, 7002);
    const auto fill = [&](TUserBridge *user, TTypeOrderBridge type, int lots, int at) {
        TOrderMainNew *order = book.open(user, type, 1.1);
        order->ValueOrder = lots * 100000;
        order->TimeOrderCreate = 1700000000 + at;
        return order;
    };
    TOrderMainNew *bought = fill(first, ORDER_BUY_BRIDGE, 3, 1);
    TOrderMainNew *sold = fill(first, ORDER_SELL_BRIDGE, 1, 2);
    TOrderMainNew *otherSold = fill(other, ORDER_SELL_BRIDGE, 1, 3);

    WriteSettingInt(QLatin1String(SettingName::TypeFIXView), 0);
    f.view->setFixView(0);
    f.view->setSource(qor);
    PositionsModel *model = f.view->positionsModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(f.view->showsNettedPositions());
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < model->objectCount(); ++row) {
            const TOrderMainNew *order = model->orderAt(row);
            rows << QStringLiteral("%1:%2").arg(order->IdentOrder).arg(order->ValueOrder);
        }
        rows.sort();
        return rows;
    };
    const auto row = [](const TOrderMainNew *order, int units) {
        return QStringLiteral("%1:%2").arg(order->IdentOrder).arg(units);
    };
    // The first account nets to 2 lots bought; the other's sale stands on its own.
    QCOMPARE(shown(), (QStringList{row(bought, 200000), row(otherSold, 100000)}));
    QCOMPARE(bought->ValueOrder, 300000);
    QCOMPARE(sold->ValueOrder, 100000);
    QCOMPARE(f.view->pages()->tabText(0), QStringLiteral("Position (2)"));
    // A netted row stands for its order: selecting it selects the order.
    QVERIFY(f.view->selectPosition(bought));
    QCOMPARE(f.view->selectedPosition(), bought);

    // A new fill of 2 lots sold flattens the first account.
    TOrderMainNew *flat = fill(first, ORDER_SELL_BRIDGE, 2, 4);
    f.tick({flat});
    QCOMPARE(shown(), QStringList{row(otherSold, 100000)});
    QCOMPARE(f.view->pages()->tabText(0), QStringLiteral("Position (1)"));
    QVERIFY(f.view->selectedPosition() != bought);

    // The FIX server view: every fill as it is.
    f.view->setFixView(1);
    QVERIFY(!f.view->showsNettedPositions());
    QCOMPARE(model->objectCount(), 4);
    f.view->setFixView(0);

    // An order that goes takes its netted row with it.
    other->TakeOrder(otherSold);
    QCOMPARE(shown(), QStringList{});
    list.TakeSource(qor);
    QCOMPARE(model->rowCount(), 0);
}

QTEST_MAIN(TestTradesView)
#include "tst_tradesview.moc"
