/*
 * Widget tests for the clearing panel. Each test builds a ConsoleSession, either bare or seeded
 * and logged in, and fills it with sources, accounts and open orders through the helpers below. It
 * then drives a TClearingPanel and checks its tabs, models, stored settings and the command bytes
 * it hands to a RecordingSender. TestHost answers every confirmation with a fixed answer and
 * records each question and message, so no dialog blocks a test. The panel always gets its sources
 * from reloadSources() before setSource() picks one, and the last test feeds it from the session's
 * refresh cycle against the bridge simulator.
 */
#include "database/dbsession.h"
#include "foundation/bytestream.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "model/order.h"
#include "model/records.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/trades/clearingmodels.h"
#include "views/trades/clearingpanel.h"
#include "views/grid/consolegrid.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using Page = TClearingPanel::Page;

// Answers the panel's questions at once and keeps what it was told.
struct TestHost final : OrderDialogHost
{
    // When unset, newOrderTicket returns false and the ticket is not filled.
    std::function<bool(TOrderMainNew &)> ticket;
    // Runs inside confirm() before the answer, so a test can change the model while the panel
    // waits on its question.
    std::function<void()> duringQuestion;
    // Every confirm() question and, below, every tell() message, each in the order they came.
    QStringList questions;
    QStringList told;
    // Counts existingOrder() calls.
    int dialogsOpened = 0;
    // The value every confirm() returns.
    bool answer = true;

    bool newOrderTicket(TOrderMainNew &order) override { return ticket && ticket(order); }
    void existingOrder(TSource &, const TOrderMainNew &) override { ++dialogsOpened; }
    bool confirm(const QString &question) override
    {
        questions << question;
        if (duringQuestion)
            duringQuestion();
        return answer;
    }
    void tell(const QString &message) override { told << message; }
};

TSource *addSource(ConsoleSession &session, int pk, const QString &name, const QString &kind,
                   const QStringList &extra = {})
{
    auto source = std::make_unique<TSource>(pk, name, QStringList{"SOURCE=" + kind} + extra);
    auto symbol = std::make_unique<TSymbolSource>();
    // Symbol keys are derived from the source's key: pk 3 gives 301, so symbols of different
    // sources never share a key.
    symbol->PK_SymbolSource = pk * 100 + 1;
    symbol->PK_SOURCE = pk;
    symbol->Name_many = QStringLiteral("EURUSD");
    symbol->SetDigits(5);
    TSource *added = session.addSource(std::move(source));
    TSymbolSource *eurusd = added->AddSymbol(std::move(symbol));
    added->ApplyTick(eurusd->PK_SymbolSource, 1.1, 1.1002, 1700000000);
    return added;
}

// An account keyed by pk and login; orders added to it name this login as their user.
TUserBridge *addAccount(TSource *source, int pk, int login)
{
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = pk;
    user->Login = login;
    return source->AddUser(std::move(user));
}

// An open EURUSD order at 1.1; its creation time is offset by the ticket, so ticket 11 gets
// 1700000011 and no two tickets share a time.
TOrderMainNew *addOrder(TUserBridge *user, int ticket, TTypeOrderBridge type, int units)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->IdentOrder = ticket;
    order->IdentUser = user->Login;
    order->TypeOrder = type;
    order->ValueOrder = units;
    order->PriceOpen = 1.1;
    order->TimeOrderCreate = 1700000000 + ticket;
    // Parent is the account's source, so the order takes that source's EURUSD added by addSource.
    order->SymbolSource = user->Parent->GetSymbol(QStringLiteral("EURUSD"));
    order->InfoMany = QStringLiteral("EURUSD");
    return user->AddOpenOrder(std::move(order));
}

// Names of the tabs currently visible, in tab order; hidden pages are left out.
QStringList visibleTabs(const QTabWidget *pages)
{
    QStringList names;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            names << pages->tabText(i);
    return names;
}

// Reads the bytes back as a whole order command, header first.
TcommandSendOrder decodeOrder(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    return TcommandSendOrder::decode(reader);
}

// The changes of one refresh round that concern `source`, as the window hands them to the panel.
SourceChanges changesOf(const ChangeBatch &batch, const TSource *source)
{
    // Keeps only the symbols, accounts and orders of the given source; an order with no user_order
    // is dropped.
    SourceChanges changes;
    for (const ChangedSymbol &symbol : batch.symbols)
        if (symbol.source == source)
            changes.symbols.push_back(symbol.symbol);
    for (TUserBridge *user : batch.accounts)
        if (user->Parent == source)
            changes.accounts.push_back(user);
    for (TOrderMainNew *order : batch.orders)
        if (order->user_order && order->user_order->Parent == source)
            changes.orders.push_back(order);
    return changes;
}

// Logs the admin in at startup and loads the model; true only if both succeed.
bool logIn(TestSupport::SeededSession &seeded)
{
    return seeded.session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp).status ==
               LoginStatus::LoggedIn &&
           seeded.session.loadModel();
}

} // namespace

class TestClearingPanel final : public QObject
{
    Q_OBJECT
private slots:
    // Settings are isolated once for the whole run; init() then points them at a fresh folder for
    // each test.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void pagesPerSourceKind_data();
    void pagesPerSourceKind();
    void settingsAreKeptAndRestored();
    void figuresAndSourceRemoval();
    void commandsWithoutTheRightAreRefused();
    void clearingOrderMenuAndClose();
    void fixOrderMenuAndKeys();
    void historyDaysLoadWithoutDuplicates();
    void newOrderReachesTheBridge();

private:
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestClearingPanel::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // Each test starts from empty settings, so a value written by one test cannot steer the next.
    SetSettingsFolderForTests(m_settings->path());
}

void TestClearingPanel::pagesPerSourceKind_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("figures");
    QTest::addColumn<bool>("fixButtons");

    // The terminal shows its two clearing orders and its account figures; the LMAX venue and the
    // aggregator show FIX pages, and the aggregator counts the orders of both its members.
    QTest::newRow("MT4 terminal") << "Terminal"
                                  << QStringList({"Orders (2)", "Exposure", "History"}) << true
                                  << false;
    QTest::newRow("FIX clearing") << "LMAX" << QStringList({"FIX", "FIX order(1)", "FIX history"})
                                  << false << true;
    QTest::newRow("aggregator") << "Aggregator"
                                << QStringList({"FIX", "FIX order(2)", "FIX history"}) << false
                                << true;
}

// Besides the pages, checks which sources the combo lists, that the choice is stored, and what the
// history page shows.
void TestClearingPanel::pagesPerSourceKind()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, tabs);
    QFETCH(bool, figures);
    QFETCH(bool, fixButtons);

    ConsoleSession session;
    addSource(session, 1, "MT4", "MT4_SERVER");
    // login_MT4 names 7001, the login of the account added to this source below.
    TSource *terminal = addSource(session, 2, "Terminal", "MT4_TERMINAL", {"login_MT4=7001"});
    TSource *lmax = addSource(session, 3, "LMAX", "LMAX");
    // The kind is written in lower case here, and the source is still listed and taken as an
    // aggregator member with its order counted.
    TSource *venue = addSource(session, 4, "Venue", "lmax");
    TUserBridge *clearing = addAccount(terminal, 20, 7001);
    addOrder(clearing, 1, ORDER_BUY_BRIDGE, 100000);
    addOrder(clearing, 2, ORDER_SELL_BRIDGE, 100000);
    addOrder(addAccount(lmax, 30, 1), 3, ORDER_BUY_BRIDGE, 100000);
    addOrder(addAccount(venue, 40, 1), 4, ORDER_SELL_BRIDGE, 100000);
    // The aggregator gets a key of its own and takes both FIX sources as members.
    auto aggregator = TSource::CreateAgg();
    aggregator->PK_SOURCE = 99;
    aggregator->ListAgregator = {lmax, venue};
    session.addSource(std::move(aggregator));

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    panel.resize(500, 400);
    panel.show();
    panel.reloadSources();
    QStringList listed;
    for (int i = 0; i < panel.sourceCombo()->count(); ++i)
        listed << panel.sourceCombo()->itemText(i);
    // The MT4 server is not offered; the others appear in the order they were added.
    QCOMPARE(listed, QStringList({"Terminal", "LMAX", "Venue", "Aggregator"}));
    // Recorded from here, so only signals caused by setSource and showPage are seen.
    QSignalSpy follow(&panel, &TClearingPanel::linkFollowChanged);

    panel.setSource(session.GetSourceName(shown));
    QCOMPARE(panel.source(), session.GetSourceName(shown));
    QCOMPARE(visibleTabs(panel.pages()), tabs);
    QCOMPARE(panel.figuresStrip()->isVisible(), figures);
    QCOMPARE(panel.fixClearingButton()->isVisible(), fixButtons);
    // Following a link is offered only on the orders page or the FIX orders page.
    QVERIFY(panel.canFollowLink() == (panel.pages()->currentIndex() == int(Page::Orders) ||
                                      panel.pages()->currentIndex() == int(Page::FixOrders)));
    // The shown source's name is stored under SetupTradeOrder.
    QCOMPARE(ReadSetting(SettingName::SetupTradeOrder), shown);
    // The aggregator has no lamp: nothing is traded through it; a dark lamp neither.
    QVERIFY(!panel.newOrderButton()->isEnabled());

    // The history page of a source with one account counts its rows when shown; with none or
    // several it stays empty.
    panel.showPage(Page::History);
    // Switching page stores its index and, since history rows cannot be followed, emits
    // linkFollowChanged with false.
    QCOMPARE(ReadSettingInt(SettingName::SelectActivePageClearing), int(Page::History));
    QVERIFY(!panel.canFollowLink());
    QVERIFY(!follow.isEmpty());
    QCOMPARE(follow.last().at(0).toBool(), false);
    // Only for the terminal is Page::History one of the visible tabs, so its title is checked
    // there; no history was loaded, so the count is 0.
    if (shown == "Terminal")
        QCOMPARE(panel.pages()->tabText(int(Page::History)), QString("History(0)"));
    QCOMPARE(panel.historyModel()->rowCount(), 0);
}

// Settings written before the panel exists decide the source, page, FIX view and sort it starts
// with.
void TestClearingPanel::settingsAreKeptAndRestored()
{
    ConsoleSession session;
    TSource *lmax = addSource(session, 3, "LMAX", "LMAX");
    TUserBridge *user = addAccount(lmax, 30, 1);
    addOrder(user, 3, ORDER_BUY_BRIDGE, 100000);
    addOrder(user, 4, ORDER_SELL_BRIDGE, 40000);
    addSource(session, 5, "Other LMAX", "LMAX");
    WriteSetting(SettingName::SetupTradeOrder, "Other LMAX");
    WriteSettingInt(SettingName::SelectActivePageClearing, int(Page::FixOrders));
    WriteSettingInt(SettingName::TypeFIXView, 1);
    WriteSettingInt("AdvStringGridFIXOrders_sort_index", int(FixOrderColumn::Orders));
    WriteSettingInt("AdvStringGridFIXOrders_sort_direct", 1);

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    panel.reloadSources();
    // reloadSources picks the stored name over LMAX, which was added first.
    QCOMPARE(panel.source()->NameSource, QString("Other LMAX"));
    QCOMPARE(panel.pages()->currentIndex(), int(Page::FixOrders));
    // TypeFIXView 1 selects the FIX server view.
    QVERIFY(panel.fixServerButton()->isChecked());

    // FIX server view: both fills as they are, sorted by ticket descending as stored.
    panel.setSource(lmax);
    QCOMPARE(panel.fixOrdersModel()->rowCount(), 2);
    // Sorted by the Orders column, descending as stored, ticket 4 comes above ticket 3.
    QCOMPARE(panel.fixOrdersModel()->cell(0, int(FixOrderColumn::Orders)).text, QString("4"));
    // FIX clearing view: netted, stored as 0.
    panel.fixClearingButton()->click();
    QCOMPARE(ReadSettingInt(SettingName::TypeFIXView), 0);
    QCOMPARE(panel.fixOrdersModel()->rowCount(), 1);
    // The clearing view nets the buy of 100000 against the sell of 40000 on EURUSD into one row of
    // 60000, and the tab title follows the new count.
    QCOMPARE(panel.fixOrdersModel()->cell(0, int(FixOrderColumn::Values)).text, QString("60000"));
    QCOMPARE(panel.pages()->tabText(int(Page::FixOrders)), QString("FIX order(1)"));
    // A header click stores the sort keys.
    panel.gridOf(Page::FixOrders)->sortByColumn(int(FixOrderColumn::Symbol), Qt::AscendingOrder);
    // A header sort writes the column index and direction; ascending is stored as 0.
    QCOMPARE(ReadSettingInt("AdvStringGridFIXOrders_sort_index"), int(FixOrderColumn::Symbol));
    QCOMPARE(ReadSettingInt("AdvStringGridFIXOrders_sort_direct"), 0);
}

// Checks the account figure labels, and what happens when the shown source or a member of the
// shown aggregator is taken out of the session.
void TestClearingPanel::figuresAndSourceRemoval()
{
    ConsoleSession session;
    TSource *terminal = addSource(session, 2, "Terminal", "MT4_TERMINAL", {"login_MT4=7001"});
    TSource *lmax = addSource(session, 3, "LMAX", "LMAX");
    TSource *venue = addSource(session, 4, "Venue", "lmax");
    TUserBridge *clearing = addAccount(terminal, 20, 7001);
    addOrder(clearing, 1, ORDER_BUY_BRIDGE, 100000);
    TUserBridge *lmaxAccount = addAccount(lmax, 30, 1);
    addOrder(lmaxAccount, 3, ORDER_BUY_BRIDGE, 100000);
    addOrder(addAccount(venue, 40, 1), 4, ORDER_SELL_BRIDGE, 100000);
    auto made = TSource::CreateAgg();
    made->PK_SOURCE = 99;
    made->ListAgregator = {lmax, venue};
    TSource *aggregator = session.addSource(std::move(made));

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    panel.reloadSources();
    panel.setSource(terminal);
    clearing->balance = 1234.5;
    clearing->equity = 1200.25;
    clearing->margin = 10;
    panel.showAccountFigures(*clearing);
    lmaxAccount->balance = 99;
    // This account belongs to LMAX, not the shown terminal, so its balance of 99 must not replace
    // 1234.50.
    panel.showAccountFigures(*lmaxAccount); // another source's account: not this header's
    // Figures are shown with two decimals: a margin of 10 reads 10.00.
    QCOMPARE(panel.balanceLabel()->text(), QString("1234.50"));
    QCOMPARE(panel.equityLabel()->text(), QString("1200.25"));
    QCOMPARE(panel.marginLabel()->text(), QString("10.00"));

    // The shown source goes: its rows and its combo entry go before it is freed.
    std::unique_ptr<TSource> gone = session.sources().TakeSource(terminal);
    // Taking the source out clears the panel's source, its models and its combo entry while the
    // source still exists in `gone`.
    QVERIFY(!panel.source());
    QCOMPARE(panel.ordersModel()->rowCount(), 0);
    QCOMPARE(panel.exposureModel()->rowCount(), 0);
    QCOMPARE(panel.sourceCombo()->findText("Terminal"), -1);

    // A member of the shown aggregator goes: the other member's rows stay.
    panel.setSource(aggregator);
    // Both members' orders are listed: ticket 3 on LMAX and ticket 4 on Venue.
    QCOMPARE(panel.fixOrdersModel()->rowCount(), 2);
    std::unique_ptr<TSource> member = session.sources().TakeSource(venue);
    QCOMPARE(panel.source(), aggregator);
    QCOMPARE(panel.fixOrdersModel()->rowCount(), 1);
    // Aggregator rows label a ticket with its member source's name, as ticket/source.
    QCOMPARE(panel.fixOrdersModel()->cell(0, int(FixOrderColumn::Orders)).text, QString("3/LMAX"));
    QCOMPARE(panel.fixSummaryModel()->rowCount(), 1);
}

// The lamp is lit and the ticket is ready, so only the missing right can stop the order.
void TestClearingPanel::commandsWithoutTheRightAreRefused()
{
    // Nobody logged in: no trading right.
    ConsoleSession session;
    TSource *terminal = addSource(session, 2, "Terminal", "MT4_TERMINAL", {"login_MT4=7001"});
    TOrderMainNew *order = addOrder(addAccount(terminal, 20, 7001), 1, ORDER_BUY_BRIDGE, 100000);
    session.sources().SetLamp(terminal, LampState::Lit);
    ViewFilter none;
    TClearingPanel panel(session, none, none);
    RecordingSender sender;
    panel.setCommandSender(&sender);
    TestHost host;
    host.ticket = [](TOrderMainNew &ticket) {
        ticket.TypeOrder = ORDER_BUY_BRIDGE;
        ticket.ValueOrder = 1000;
        return true;
    };
    panel.setDialogHost(&host);
    panel.reloadSources();
    panel.setSource(terminal);
    QVERIFY(panel.newOrderButton()->isEnabled());
    // Selecting needs the right too: nothing is chosen, no menu offered.
    panel.gridOf(Page::Orders)->selectRow(0);
    // Without the right, selecting a row sets no order to delete and builds no menu.
    QVERIFY(!panel.OrderForDelete());
    QVERIFY(!panel.ordersMenu());

    panel.newOrderButton()->click();
    // The refusal is told through the host and nothing reaches the sender, not even an attempt.
    QCOMPARE(host.told, QStringList({"No rights for this action"}));
    QVERIFY(sender.main.isEmpty());
    QCOMPARE(sender.attempts, 0);
    // The existing order's operation stays at ORDER_CREATE.
    QCOMPARE(order->typeOperation, ORDER_CREATE);
}

// On a logged-in seeded session, the terminal's order menu and edit button wait for a lit lamp,
// and closing sends its commands through the RecordingSender.
void TestClearingPanel::clearingOrderMenuAndClose()
{
    TestSupport::SeededSession seeded;
    QString error;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    QVERIFY(logIn(seeded));
    ConsoleSession &session = seeded.session;
    TSource *terminal = addSource(session, 50, "Terminal", "MT4_TERMINAL", {"login_MT4=7001"});
    TUserBridge *clearing = addAccount(terminal, 500, 7001);
    TOrderMainNew *first = addOrder(clearing, 11, ORDER_BUY_BRIDGE, 100000);
    addOrder(clearing, 12, ORDER_SELL_BRIDGE, 50000);

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    panel.resize(600, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    RecordingSender sender;
    panel.setCommandSender(&sender);
    TestHost host;
    panel.setDialogHost(&host);
    panel.reloadSources();
    panel.setSource(terminal);
    // Counted from here, so the one selection below gives exactly one orderChosen.
    QSignalSpy chosen(&panel, &TClearingPanel::orderChosen);

    // A dark lamp offers nothing.
    panel.gridOf(Page::Orders)->selectRow(panel.ordersModel()->rowOf(first));
    // Selecting works with the lamp dark; only the menu and the edit button wait for the lamp.
    QCOMPARE(panel.OrderForDelete(), first);
    QCOMPARE(chosen.size(), 1);
    QVERIFY(!panel.ordersMenu());
    QVERIFY(!panel.editOrderButton()->isEnabled());
    // Lighting the lamp enables the edit button at once, without selecting the row again.
    session.sources().SetLamp(terminal, LampState::Lit);
    QVERIFY(panel.editOrderButton()->isEnabled());
    std::unique_ptr<QMenu> menu = panel.ordersMenu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *action : menu->actions())
        items << action->text();
    // Both actions are offered, in this order.
    QCOMPARE(items, QStringList({"Close order", "Edit order"}));
    panel.editOrderButton()->click();
    QCOMPARE(host.dialogsOpened, 1);

    // Search: an integer selects its row, anything else nothing.
    panel.searchEdit()->setText("12a");
    // "12a" is not an integer, so the selection stays on ticket 11.
    panel.searchClearing();
    QCOMPARE(panel.OrderForDelete(), first);
    panel.searchEdit()->setText("12");
    panel.searchClearing();
    QCOMPARE(panel.OrderForDelete()->IdentOrder, 12);
    panel.gridOf(Page::Orders)->selectRow(panel.ordersModel()->rowOf(first));

    // "Close order": asked first, then move code 25 with the terminal's login; the order
    // itself waits for the bridge.
    panel.closeClearingOrder();
    QCOMPARE(host.questions, QStringList({"Close orders?"}));
    QCOMPARE(sender.main.size(), 1);
    const TcommandSendOrder sent = decodeOrder(sender.main.first());
    QCOMPARE(sent.head.kod_command, 25);
    QCOMPARE(sent.head.PK_Source, 50);
    QCOMPARE(sent.ident_order, 11);
    QCOMPARE(sent.ident_oper, qint32(ORDER_CLOSE));
    QCOMPARE(sent.login_user, 7001);
    QCOMPARE(first->typeOperation, ORDER_CREATE);
    QCOMPARE(first->IdentUser, 7001);

    // Link down: said, not pretended.
    sender.linkDown = true;
    // With the link down the host is told the command was not sent; exactly one message means the
    // earlier close told nothing.
    panel.closeClearingOrder();
    QCOMPARE(host.told.size(), 1);
    QVERIFY(host.told.last().contains("not sent"));
    sender.linkDown = false;

    // Closing from outside (PopupDeleteOrderClearingClick): move code 3 on the Trades source,
    // at the price the sell would close at.
    TSource *trades = session.ListSource().front().get();
    panel.setTradesSource(trades);
    panel.searchEdit()->setText("12");
    panel.searchClearing();
    panel.PopupDeleteOrderClearingClick();
    QCOMPARE(sender.main.size(), 2);
    const TcommandSendOrder outside = decodeOrder(sender.main.last());
    QCOMPARE(outside.head.kod_command, 3);
    QCOMPARE(outside.head.PK_Source, trades->PK_SOURCE);
    QCOMPARE(outside.ident_order, 12);
    QCOMPARE(outside.ident_oper, qint32(ORDER_CLOSE));
    // Ticket 12 is a sell, so its close price is 1.1002, the higher of the two prices addSource
    // set.
    QCOMPARE(outside.Price_close, 1.1002);
    // Dropped so the sender again holds only the first close, which the later count of 1 relies
    // on.
    sender.main.removeLast();
    panel.gridOf(Page::Orders)->selectRow(panel.ordersModel()->rowOf(first));

    // A tick: a new order gets its row and the title its count; a price moves the rows in view.
    TOrderMainNew *third = addOrder(clearing, 13, ORDER_BUY_BRIDGE, 10000);
    // A batch naming only the new order is enough to give it a row.
    SourceChanges changes;
    changes.orders = {third};
    panel.refreshTick(changes);
    // Tickets 11 and 12 plus the new 13 give the count of 3.
    QCOMPARE(panel.pages()->tabText(int(Page::Orders)), QString("Orders (3)"));
    QSignalSpy repainted(panel.ordersModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy header(panel.ordersModel(), &QAbstractItemModel::headerDataChanged);
    TSymbolSource *eurusd = terminal->GetSymbol(QStringLiteral("EURUSD"));
    // A new tick of 1.2 and 1.2002 on EURUSD; the batch below then names only the symbol.
    terminal->ApplyTick(eurusd->PK_SymbolSource, 1.2, 1.2002, 1700000100);
    changes = {};
    changes.symbols = {eurusd};
    panel.refreshTick(changes);
    QVERIFY(!repainted.isEmpty());
    QVERIFY(!header.isEmpty());
    // The Profit header's text includes the model's total as FloatText2 formats it.
    QVERIFY(panel.ordersModel()
                ->headerData(int(ClearingOrderColumn::Profit), Qt::Horizontal)
                .toString()
                .contains(FloatText2(panel.ordersModel()->total())));

    // The bridge takes the order away while the question is open: said, nothing sent.
    std::unique_ptr<TOrderMainNew> taken;
    // The order is taken out of the account while confirm() runs, after the panel has picked it.
    host.duringQuestion = [&] { taken = clearing->TakeOrder(first); };
    panel.closeClearingOrder();
    // The panel no longer points at the taken order.
    QVERIFY(panel.OrderForDelete() != taken.get());
    // Still only the earlier close: nothing was sent for the taken order.
    QCOMPARE(sender.main.size(), 1);
    QCOMPARE(host.told.last(), QString("Order 11 is no longer open"));
    // Tickets 12 and 13 remain after 11 was taken.
    QCOMPARE(panel.ordersModel()->rowCount(), 2);
    session.shutdown();
}

// The FIX orders page of an LMAX venue: its context menu, the D key, and closing a market order.
void TestClearingPanel::fixOrderMenuAndKeys()
{
    TestSupport::SeededSession seeded;
    QString error;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    QVERIFY(logIn(seeded));
    ConsoleSession &session = seeded.session;
    TSource *lmax = addSource(session, 60, "Venue", "LMAX");
    TUserBridge *user = addAccount(lmax, 600, 1);
    TOrderMainNew *market = addOrder(user, 21, ORDER_BUY_BRIDGE, 100000);
    TOrderMainNew *limit = addOrder(user, 22, ORDER_BUY_LIMIT_BRIDGE, 30000);
    session.sources().SetLamp(lmax, LampState::Lit);

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    RecordingSender sender;
    panel.setCommandSender(&sender);
    TestHost host;
    panel.setDialogHost(&host);
    panel.reloadSources();
    panel.setSource(lmax);
    panel.showPage(Page::FixOrders);
    ConsoleGridView *grid = panel.gridOf(Page::FixOrders);
    QCOMPARE(panel.fixOrdersModel()->rowCount(), 2);

    auto menuItems = [&] {
        QStringList items;
        if (std::unique_ptr<QMenu> menu = panel.fixOrdersMenu())
            for (QAction *action : menu->actions())
                items << action->text() + (action->isEnabled() ? "" : " (off)");
        return items;
    };
    grid->selectRow(0);
    QCOMPARE(menuItems(), QStringList({"D-Delete from list", "Close order"}));
    // The limit order, ticket 22, offers Cancel and Edit instead of Close, both disabled.
    grid->selectRow(panel.fixOrdersModel()->rowOfOriginal(limit));
    QCOMPARE(menuItems(),
             QStringList({"D-Delete from list", "Cancel order (off)", "Edit order (off)"}));

    // The key D deletes from the list: code 23 with the volume, on the panel's source.
    QTest::keyClick(grid, Qt::Key_D);
    // D sends one command at once; no question is asked, as the single question below shows.
    QCOMPARE(sender.main.size(), 1);
    ByteReader reader(sender.main.first());
    // Only the header is decoded; the rest of the command is not checked.
    const TcommandSend head = TcommandSend::decode(reader);
    QCOMPARE(head.kod_command, 23);
    QCOMPARE(head.length_command, 20);
    QCOMPARE(head.PK_Source, 60);

    // "Close order" on the market order: asked, then move code 14.
    grid->selectRow(0);
    // Row 0 is the market order, ticket 21.
    panel.closeFixOrder();
    QCOMPARE(host.questions, QStringList({"Close orders?"}));
    QCOMPARE(sender.main.size(), 2);
    const TcommandSendOrder close = decodeOrder(sender.main.last());
    QCOMPARE(close.head.kod_command, 14);
    QCOMPARE(close.ident_order, 21);
    QCOMPARE(close.ident_oper, qint32(ORDER_CLOSE));
    // A close that goes out tells the host nothing.
    QVERIFY(host.told.isEmpty());

    // The bridge takes the order away while the question is open: said, nothing sent.
    grid->selectRow(panel.fixOrdersModel()->rowOfOriginal(market));
    std::unique_ptr<TOrderMainNew> taken;
    host.duringQuestion = [&] { taken = user->TakeOrder(market); };
    panel.closeFixOrder();
    QVERIFY(taken);
    // Still two commands, the D command and the first close; nothing was sent for the taken order.
    QCOMPARE(sender.main.size(), 2);
    QCOMPARE(host.told.last(), QString("Order 21 is no longer open"));
    session.shutdown();
}

// Widening the history window reads again days already held; afterwards no ticket may appear twice
// in one account.
void TestClearingPanel::historyDaysLoadWithoutDuplicates()
{
    TestSupport::SeededSession seeded;
    QString error;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    QVERIFY(logIn(seeded));
    ConsoleSession &session = seeded.session;
    // Counts distinct history tickets over all accounts, or returns -1 as soon as any account
    // holds a ticket twice.
    auto historyCount = [&] {
        qsizetype count = 0;
        for (const auto &source : session.ListSource()) {
            for (const auto &user : source->ListUser()) {
                QSet<int> tickets;
                for (const auto &order : user->ListOrderHyst()) {
                    if (tickets.contains(order->IdentOrder))
                        return qsizetype(-1); // a ticket twice in one account
                    tickets.insert(order->IdentOrder);
                }
                count += tickets.size();
            }
        }
        return count;
    };
    const qsizetype before = historyCount();
    QVERIFY(before >= 0);

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    TestHost host;
    panel.setDialogHost(&host);
    panel.reloadSources();
    // The box starts at 3 days, the session's current window.
    QCOMPARE(panel.historyDaysBox()->value(), 3);
    // Leaving the box unchanged loads nothing.
    panel.historyDaysEdited();
    // The window stays at 3 days.
    QCOMPARE(session.Count_day_Hist(), 3);
    // More days: the window read again covers the days already held (up to today), and
    // none of those rows becomes a second copy.
    panel.historyDaysBox()->setValue(40);
    // Going from 3 to 40 days loads more, stores 40 under HistoryDayCL and leaves the box enabled.
    panel.historyDaysEdited();
    QCOMPARE(session.Count_day_Hist(), 40);
    QCOMPARE(ReadSettingInt(SettingName::HistoryDayCL), 40);
    QVERIFY(panel.historyDaysBox()->isEnabled());
    const qsizetype after = historyCount();
    // More history may arrive but none may be lost; a duplicate would make the count -1, which is
    // below before and fails too.
    QVERIFY2(after >= before, "a history order was lost or doubled");
    QVERIFY(host.told.isEmpty());
    session.shutdown();
}

// End to end against the bridge simulator: a new order clicked in the panel must come back as an
// open FIX row whose profit moves with ticks.
void TestClearingPanel::newOrderReachesTheBridge()
{
    // Without the simulator's path the test is skipped, or fails in CI.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    TestSupport::SeededSession seeded;
    QString error;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    TestSupport::SimProcess bridge;
    // No client trading: the venue's account changes only through this test's order.
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0", "--seed", "7"}, &error),
             qPrintable(error));
    QVERIFY(logIn(seeded));
    ConsoleSession &session = seeded.session;
    session.startAfterLogin();

    // The first source that has a FIX clearing is used.
    TSource *venue = nullptr;
    for (const auto &source : session.ListSource())
        if (!venue && source->GetClearingFIX())
            venue = source.get();
    QVERIFY(venue);
    QVERIFY(!venue->ListUser().empty());

    ViewFilter none;
    TClearingPanel panel(session, none, none);
    TestHost host;
    panel.setDialogHost(&host);
    panel.resize(700, 500);
    panel.show();
    panel.reloadSources();
    panel.setSource(venue);
    panel.fixServerButton()->click(); // every fill as it is, none netted away in the view
    panel.showPage(Page::FixOrders);
    // The session's refresh cycle drives the panel, as the window's tick does.
    connect(
        &session.refreshCycle(), &RefreshCycle::refreshed, &panel,
        [&panel, venue](const ChangeBatch &batch) { panel.refreshTick(changesOf(batch, venue)); });
    // Started only after the connection, so the panel hears every refresh batch.
    session.refreshCycle().start();

    // A symbol the venue's accounts hold no sell of, so the buy is not netted on arrival.
    QSet<QString> sold;
    for (const auto &user : venue->ListUser())
        for (const auto &order : user->ListOrderUser())
            if (order->TypeOrder == ORDER_SELL_BRIDGE)
                sold.insert(order->InfoMany);
    TSymbolSource *symbol = nullptr;
    for (const auto &candidate : venue->ListSymbol())
        if (!symbol && !sold.contains(candidate->Name_many))
            symbol = candidate.get();
    QVERIFY(symbol);
    // Tickets already open, so the new order's row can be told apart from them.
    QSet<int> ticketsBefore;
    for (const auto &user : venue->ListUser())
        for (const auto &order : user->ListOrderUser())
            ticketsBefore.insert(order->IdentOrder);

    // The ticket fills the order as the manager would.
    host.ticket = [symbol](TOrderMainNew &order) {
        order.TypeOrder = ORDER_BUY_BRIDGE;
        order.SymbolSource = symbol;
        order.InfoMany = symbol->Name_many;
        order.ValueOrder = std::int32_t(symbol->val_contract); // one lot
        return true;
    };
    // The click needs the new-order button enabled, so it waits for the venue's lamp as well.
    WAIT_UNTIL(venue->GetStatus_JvLED() && panel.newOrderButton()->isEnabled(), 20000);
    panel.newOrderButton()->click();
    QVERIFY2(host.told.isEmpty(), qPrintable(host.told.join("; ")));

    FixOrdersModel *model = panel.fixOrdersModel();
    // Finds the row whose ticket was not open before and whose symbol is the chosen one; -1 until
    // it arrives.
    auto newRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const TOrderMainNew &copy = *model->rowAt(row).copy;
            if (!ticketsBefore.contains(copy.IdentOrder) && copy.InfoMany == symbol->Name_many)
                return row;
        }
        return -1;
    };
    WAIT_UNTIL(newRow() >= 0, 20000);
    const int row = newRow();
    const TOrderMainNew *filled = model->rowAt(row).original;
    QVERIFY(filled);
    QVERIFY(filled->IsOpen());
    QCOMPARE(filled->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(model->cell(row, int(FixOrderColumn::Type)).text, QString("BUY"));
    QCOMPARE(panel.pages()->tabText(int(Page::FixOrders)),
             QString("FIX order(%1)").arg(model->rowCount()));

    // Its profit moves with the next ticks, and the grid hears of it.
    const int profit = int(FixOrderColumn::Profit);
    // newRow() is called again each time, since the row's index may shift as other rows change.
    const QString first = model->cell(newRow(), profit).text;
    // Only rows in view are drawn again on a tick: bring it into view.
    ConsoleGridView *grid = panel.gridOf(Page::FixOrders);
    grid->scrollTo(model->index(newRow(), int(FixOrderColumn::Orders)));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    WAIT_UNTIL(model->cell(newRow(), profit).text != first, 30000);
    // Some dataChanged range must cover the new row's current index: its first row at or above it,
    // its last at or below it.
    WAIT_UNTIL(std::any_of(changed.cbegin(), changed.cend(),
                           [&](const QList<QVariant> &signal) {
                               const int at = newRow();
                               return qvariant_cast<QModelIndex>(signal[0]).row() <= at &&
                                      qvariant_cast<QModelIndex>(signal[1]).row() >= at;
                           }),
               10000);
    // The session is shut down before the simulator and seeded session go out of scope.
    session.shutdown();
}

QTEST_MAIN(TestClearingPanel)
#include "tst_clearingpanel.moc"
