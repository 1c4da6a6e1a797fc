// The account window on the demo data (offscreen): its pages against the stored rows, "Setup
// user" with its checks and Save, the window closing when its account or source goes, and, with
// bridge-sim, the live positions opened from the Accounts tab.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "reports/gui/profitchartview.h"
#include "session/accountsetup.h"
#include "session/consolesession.h"
#include "session/orderactions.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/accounts/accountdialoghost.h"
#include "views/accounts/accountsmodel.h"
#include "views/accounts/accounttradesmodels.h"
#include "views/accounts/accounttradeswindow.h"
#include "views/accounts/accountsview.h"
#include "views/accounts/starttypechoice.h"
#include "views/grid/consolegrid.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

using TestSupport::DemoPassword;
using TestSupport::SeededSession;

// Names of the sources in the seeded demo data.
const QString Mt4Name = QStringLiteral("MT4 Live");
const QString FixName = QStringLiteral("Bridge FIX");

// Short-circuit: loadModel runs only after a login that reports LoggedIn.
bool loginAndLoad(ConsoleSession &session, const QString &manager)
{
    return session.login(manager, DemoPassword, LoginPlace::SettingsPage).status ==
               LoginStatus::LoggedIn &&
           session.loadModel();
}

// The first account of a source with open market positions (any account without `positions`).
TUserBridge *accountOf(ConsoleSession &session, const QString &sourceName, bool positions)
{
    // A missing source iterates over a default-constructed, empty list, so the function returns
    // nullptr.
    TSource *source = session.GetSourceName(sourceName);
    for (const auto &user : source ? source->ListUser() : decltype(source->ListUser()){}) {
        // Users whose PK_USER is not positive are never chosen.
        if (user->PK_USER <= 0)
            continue;
        // A market position is any order of the user that is not pending.
        const bool has = std::any_of(user->ListOrderUser().cbegin(), user->ListOrderUser().cend(),
                                     [](const auto &o) { return !o->IsPending(); });
        // With `positions` false the first user with a positive key is taken, with or without
        // positions.
        if (has || !positions)
            return user.get();
    }
    return nullptr;
}

// Binds the values in order to :V0, :V1 and so on, and returns whether ExecQuery succeeded.
bool exec(DbSession &db, const QString &sql, const QList<QVariant> &values)
{
    DbQuery query(db, sql);
    for (int i = 0; i < values.size(); ++i)
        query.bind(QStringLiteral(":V%1").arg(i), values[i]);
    return ExecQuery(query);
}

QString storedParams(DbSession &db, int pkUser)
{
    DbQuery query(db, QStringLiteral("SELECT PARAM_USER FROM USER_BRIDGE WHERE PK_USER = :PK"));
    query.bind(QStringLiteral(":PK"), pkUser);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<none>");
    return query.fieldText(QStringLiteral("PARAM_USER"));
}

std::int64_t bridgeNow()
{
    // The wall-clock time as Unix seconds, for comparison with close times the bridge stores.
    return DateTimeToUnix(QDateTime::currentDateTime());
}

} // namespace

class TestAccountTradesWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void pagesOfAnAccount();
    void setupUserOnAFixAccount();
    void readOnlyWithoutTheEditRight();
    void closesWhenItsAccountGoes_data();
    void closesWhenItsAccountGoes();
    void startTypeChoice();
    void liveFromBridgeSim();
};

// Positions, history by days and all history, deposits and the chart, each against its rows.
void TestAccountTradesWindow::pagesOfAnAccount()
{
    // Settings fix the history window at 3 days with all history off, the opening page as
    // Positions and the chart period as index 2.
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));
    TUserBridge *user = accountOf(session, Mt4Name, true);
    QVERIFY(user);
    WriteSettingInt(QLatin1String(SettingName::HistoryDay), 3);
    WriteSettingOnOff(QLatin1String(SettingName::AllHistory), false);
    WriteSettingInt(QLatin1String(SettingName::ControlTradesAcc), int(AccountPage::Positions));
    WriteSettingInt(QLatin1String(SettingName::SelectMainReportHistProfitAcc), 2);

    TFormTradesAcc window(session, *user);
    QStringList told;
    // Messages go into `told` instead of being shown, so the test can assert that nothing was
    // said.
    window.setTeller([&told](const QString &text) { told << text; });
    // A tester per model, attached before show() so the first load is checked too.
    QAbstractItemModelTester positions(window.positionsModel(),
                                       QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester pending(window.pendingModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester history(window.historyModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester deposits(window.depositsModel(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.pageWidget(AccountPage::Setup)); // an MT4 server account
    QVERIFY(!window.isReadOnly());
    QCOMPARE(window.windowTitle(), AccountWindowCaption(*user));
    // Market and pending orders of the account, counted to match the two grids and their captions.
    int market = 0;
    int waiting = 0;
    for (const auto &order : user->ListOrderUser())
        (order->IsPending() ? waiting : market) += 1;
    QCOMPARE(window.positionsModel()->rowCount(), market);
    QCOMPARE(window.pendingModel()->rowCount(), waiting);
    QCOMPARE(window.pageCaption(AccountPage::Positions), QStringLiteral("Trade (%1)").arg(market));
    QCOMPARE(window.pageCaption(AccountPage::Orders), QStringLiteral("Orders (%1)").arg(waiting));
    // Head label 2 holds the balance and label 5 the leverage.
    QCOMPARE(window.headLabel(2)->text(), QStringLiteral("Balanse ") + FloatText2(user->balance));
    QCOMPARE(window.headLabel(5)->text(),
             QStringLiteral("Leverage 1:") + QString::number(user->leverage));

    // A trade closed 73 hours ago, stored after the load: not within 3 days; "All history"
    // reads the account's whole history and lists it.
    std::unique_ptr<DbSession> writer = seeded.writer();
    // Closed 73 hours ago, opened 600 seconds before that, with profit 42 in the insert.
    const std::int64_t closed = bridgeNow() - 73 * 3600;
    QVERIFY(exec(*writer,
                 "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE, PK_SYMBOL,"
                 " TYPE_ORDER, ORDER_STATUS, VALUE_ORDER, PRICE_OPEN, PRICE_CLOSE, TIME_OPEN,"
                 " TIME_CLOSE, PROFIT) VALUES (:V0, :V1, :V2, 1, 1, 1, 100, 1.1, 1.2, :V3, :V4, 42)",
                 {987001, user->Parent->PK_SOURCE, user->PK_USER, qint64(closed - 600),
                  qint64(closed)}));
    window.showPage(AccountPage::History);
    QVERIFY(window.historyDaysBox()->isVisibleTo(&window));
    // The row was stored after the load, so the account's in-memory history does not hold it yet.
    QVERIFY(!user->GetOrderIdentHist(987001));
    const int within = window.historyModel()->rowCount();
    for (int row = 0; row < within; ++row)
        QVERIFY(window.historyModel()->orderAt(row)->TimeOrderClose >= bridgeNow() - 3 * 86400 - 5);
    // All history reads the whole history from the database, which brings ticket 987001 into the
    // account. It also disables the days box and stores the choice in settings.
    window.setAllHistory(true);
    TOrderMainNew *read = user->GetOrderIdentHist(987001);
    QVERIFY(read);
    QVERIFY(window.historyModel()->rowOf(read) >= 0);
    QVERIFY(!window.historyDaysBox()->isEnabled());
    QCOMPARE(window.pageCaption(AccountPage::History),
             QStringLiteral("History (%1)").arg(window.historyModel()->rowCount()));
    QVERIFY(ReadSettingOnOff(QLatin1String(SettingName::AllHistory), false));
    // Back to 3 days, 73 hours is out again. 4 days (96 hours) takes it back in, and the new day
    // count is stored.
    window.setAllHistory(false);
    QCOMPARE(window.historyModel()->rowOf(read), -1);
    QVERIFY(window.historyDaysBox()->isEnabled());
    window.setHistoryDays(4);
    QVERIFY(window.historyModel()->rowOf(read) >= 0);
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::HistoryDay), 0), 4);

    // Deposits: the stored entries of the account, with their sum in the header.
    window.showPage(AccountPage::Deposits);
    // Taken before the inserts. The +150 and -150 cancel, so the header must still show the
    // earlier sum while the row count grows by 2.
    const int entriesBefore = window.depositsModel()->rowCount();
    const double sumBefore = window.depositsModel()->sum();
    for (const double amount : {150.0, -150.0})
        QVERIFY(exec(*writer,
                     "INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER, DEPOSIT_TYPE, AMOUNT,"
                     " DEPOSIT_DATETIME, DEPOSIT_COMMENT, IDENT_ORDER) VALUES (:V0, :V1, 10, :V2,"
                     " :V3, 'test', -1)",
                     {user->Parent->PK_SOURCE, user->PK_USER, amount, qint64(closed)}));
    // Re-reads the deposit entries from the database.
    window.UpdateUserDeposite();
    QCOMPARE(window.depositsModel()->rowCount(), entriesBefore + 2);
    QCOMPARE(window.depositsModel()->headerData(int(AccountDepositColumn::Amount), Qt::Horizontal)
                 .toString(),
             QStringLiteral("Values") + HeaderTotal(sumBefore));

    // The chart reads the period from the database: the 42 of the trade above is in it.
    window.showPage(AccountPage::Performance);
    QVERIFY(window.chartView()->isVisible());
    const ProfitChart &chart = window.chartView()->profitChart();
    // Chart period 2 ("Last week") gives day buckets, 8 of them.
    QVERIFY(!chart.hourBuckets); // "Last week": days
    QCOMPARE(chart.bucketCount(), 8);
    // The last total includes the trade's 42. It must drop by exactly that after the row is
    // deleted and the report is re-read.
    const double withTrade = chart.total.last();
    QVERIFY(exec(*writer, "DELETE FROM ORDERS_MT4 WHERE IDENT_ORDER = 987001", {}));
    window.RefreshReport();
    QCOMPARE(window.chartView()->profitChart().total.last(), withTrade - 42);
    // Period 1 gives hour buckets: 4 × 24 = 96.
    window.setChartPeriod(1); // "Last 3 days": 96 hours
    QCOMPARE(window.chartView()->profitChart().bucketCount(), 96);
    QVERIFY(window.chartView()->labelStep() > 0);
    // No page raised a message along the way.
    QVERIFY(told.isEmpty());
    // Closing stores the page last shown, here Performance.
    window.close();
    QCOMPARE(ReadSettingInt(QLatin1String(SettingName::ControlTradesAcc), -1),
             int(AccountPage::Performance));
}

void TestAccountTradesWindow::setupUserOnAFixAccount()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));
    TSource *fix = session.GetSourceName(FixName);
    QVERIFY(fix && fix->ListUser().size() >= 2);
    TUserBridge *user = fix->ListUser().at(0).get();
    TUserBridge *other = fix->ListUser().at(1).get();
    // The other account takes sender TAKEN and target GATE, so the edited account can collide with
    // it.
    SetParamValue(other->Listparam, QStringLiteral("SenderCompID"), QStringLiteral("TAKEN"));
    SetParamValue(other->Listparam, QStringLiteral("TargetCompID"), QStringLiteral("GATE"));
    SetParamValue(user->Listparam, QStringLiteral("password"), QStringLiteral("pw-1"));

    // Collects the messages the window sends over the link; `main` is checked after the save.
    RecordingSender sender;
    TFormTradesAcc window(session, *user);
    window.setLinkSender(&sender);
    QStringList told;
    window.setTeller([&told](const QString &text) { told << text; });
    window.showPage(AccountPage::Setup);
    window.show();
    QVERIFY(window.pageWidget(AccountPage::Setup));
    QCOMPARE(window.passwordEdit()->text(), QStringLiteral("pw-1"));
    QCOMPARE(window.passwordEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(window.managerList()->count() > 0); // a main administrator chooses who sees it
    // An admin gets the manager list and an enabled Change button on this account.
    QVERIFY(window.changeButton()->isEnabled());

    // "Save" only with the four fields filled.
    window.senderEdit()->setText(QString());
    // Clearing one of the four fields disables Save.
    QVERIFY(!window.saveButton()->isEnabled());
    // These differ from the other account's values only in case, and the save is refused as
    // repeated. The stored params and the open window stay as they were.
    window.senderEdit()->setText(QStringLiteral("taken"));
    window.targetEdit()->setText(QStringLiteral("gate"));
    QVERIFY(window.saveButton()->isEnabled());
    const QString before = storedParams(*seeded.writer(), user->PK_USER);
    QCOMPARE(window.saveClicked(), ActionResult::NotSaved);
    QCOMPARE(told, QStringList{QStringLiteral("options are repeated")});
    QCOMPARE(storedParams(*seeded.writer(), user->PK_USER), before);
    QVERIFY(window.isVisible());

    window.senderEdit()->setText(QStringLiteral("FRESH-1"));
    // A quote in the password is refused even though the sender is now unique.
    window.passwordEdit()->setText(QStringLiteral("pa'ss"));
    QCOMPARE(window.saveClicked(), ActionResult::NotSaved);
    QCOMPARE(told.last(),
             QStringLiteral("The password may not hold a quote or a control character"));

    // Another console stores a delay meanwhile: it stays.
    QVERIFY(exec(*seeded.writer(),
                 "UPDATE USER_BRIDGE SET PARAM_USER = :V0 WHERE PK_USER = :V1",
                 {before + QStringLiteral("delayB=250\r\n"), user->PK_USER}));
    // The save merges into the row as now stored, so delayB=250, written meanwhile, survives next
    // to the new fields.
    window.passwordEdit()->setText(QStringLiteral("pw-2"));
    window.commissionEdit()->setText(QStringLiteral("2.5"));
    window.leverageBox()->setCurrentText(QStringLiteral("1:500"));
    // A successful save sends one notice after the write, hides the window and marks it changed.
    QCOMPARE(window.saveClicked(), ActionResult::Saved);
    QCOMPARE(sender.main.size(), 1); // the update notice, after the write
    QVERIFY(!window.isVisible());
    QVERIFY(window.changed());
    const QStringList stored = ParamTextToList(storedParams(*seeded.writer(), user->PK_USER));
    QCOMPARE(GetParamValue(stored, "SenderCompID"), QStringLiteral("FRESH-1"));
    QCOMPARE(GetParamValue(stored, "password"), QStringLiteral("pw-2"));
    QCOMPARE(GetParamValue(stored, "Comission"), QStringLiteral("2.5"));
    QCOMPARE(GetParamValue(stored, "delayB"), QStringLiteral("250"));
    // "1:500" in the box becomes leverage 500 on the account, and the in-memory params match the
    // stored ones.
    QCOMPARE(user->leverage, 500);
    QCOMPARE(user->Listparam, stored);
}

// A manager who sees the account but may not edit it gets the window without the password and
// without Save.
void TestAccountTradesWindow::readOnlyWithoutTheEditRight()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    // The support login sees this account through manager_view_support but lacks the right to edit
    // it.
    QVERIFY(loginAndLoad(session, QStringLiteral("support")));
    TUserBridge *user = session.GetSourceName(FixName)->ListUser().at(0).get();
    SetParamValue(user->Listparam, QStringLiteral("manager_view_support"), QStringLiteral("on"));
    SetParamValue(user->Listparam, QStringLiteral("password"), QStringLiteral("secret"));
    TFormTradesAcc window(session, *user);
    QStringList told;
    window.setTeller([&told](const QString &text) { told << text; });
    QVERIFY(window.isReadOnly());
    // The password, set to "secret" above, is not shown read-only.
    QVERIFY(window.passwordEdit()->text().isEmpty());
    QVERIFY(!window.saveButton()->isEnabled());
    QVERIFY(!window.changeButton()->isEnabled());
    QVERIFY(!window.loginEdit()->isEnabled());
    // The action refuses as well, whatever the button says.
    window.loginEdit()->setText(QStringLiteral("x"));
    window.passwordEdit()->setText(QStringLiteral("y"));
    // saveClicked checks the right itself, so filled fields still give Refused.
    QCOMPARE(window.saveClicked(), ActionResult::Refused);
    QCOMPARE(told, QStringList{QStringLiteral("No rights for this action")});
}

void TestAccountTradesWindow::closesWhenItsAccountGoes_data()
{
    // newAccount opens the window on an empty new account of the FIX source. That row always pairs
    // with a blocked source.
    QTest::addColumn<bool>("wholeSource");
    QTest::addColumn<bool>("newAccount");
    QTest::newRow("account deleted") << false << false;
    QTest::newRow("source blocked") << true << false;
    QTest::newRow("new account, source blocked") << true << true;
}

// The account (or its source) goes while the window is open: the window lets go at once, says
// so after the removal, and closes; nothing reads the freed account.
void TestAccountTradesWindow::closesWhenItsAccountGoes()
{
    QFETCH(bool, wholeSource);
    QFETCH(bool, newAccount);
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));
    // For a new account any FIX user will do; otherwise an MT4 account with positions is needed.
    TSource *source = session.GetSourceName(newAccount ? FixName : Mt4Name);
    TUserBridge *user = accountOf(session, source->NameSource, !newAccount);
    QVERIFY(user);
    // CreateEmpty builds an account on the same source that is not the one found above.
    std::unique_ptr<TFormTradesAcc> window =
        newAccount ? std::make_unique<TFormTradesAcc>(session, TUserBridge::CreateEmpty(source))
                   : std::make_unique<TFormTradesAcc>(session, *user);
    QStringList told;
    window->setTeller([&told](const QString &text) { told << text; });
    window->show();
    QVERIFY(window->account());
    QSignalSpy gone(window.get(), &TFormTradesAcc::accountGone);
    // The login is read while the user still exists, since the removal below frees it.
    const int login = user->Login;
    // The taken owner is reset on the spot, so the account or source is freed while the window is
    // still open.
    if (wholeSource)
        session.sources().TakeSource(source).reset();
    else
        source->TakeUser(user).reset();
    // accountGone fires once, and `told` is still empty: the message comes only after the removal
    // returns.
    QCOMPARE(gone.count(), 1);
    QVERIFY(told.isEmpty()); // nothing modal inside the announcement
    QVERIFY(!window->account());
    QCOMPARE(window->positionsModel()->rowCount(), 0);
    // A round of the refresh cycle and the buttons find nothing to act on.
    window->refreshFromFeed(session.sources().changes().drain());
    QCOMPARE(window->saveClicked(), ActionResult::NotSaved);
    // Closing is deferred, hence QTRY.
    QTRY_VERIFY(!window->isVisible());
    // On failure the joined messages are printed to show what was said instead.
    QVERIFY2(told.join(u'|').contains(wholeSource
                                          ? QStringLiteral("was removed: the account's window")
                                          : QStringLiteral("Account %1 was deleted").arg(login)),
             qPrintable(told.join(u'|')));
}

void TestAccountTradesWindow::startTypeChoice()
{
    // The first of the two entries has start type 0.
    QCOMPARE(StartTypeEntries().size(), 2);
    QCOMPARE(StartTypeEntries().at(0).startType, 0);
    QCOMPARE(StartTypeEntries().at(0).text,
             QStringLiteral("Close OP for this account on Clearing NOW"));
    QCOMPARE(StartTypeEntries().at(1).text, QStringLiteral("Start with New Position"));
    TFormStartType dialog(QStringLiteral("Block 1001"));
    // The dialog starts at type 0; picking entry 1 gives type 1.
    QCOMPARE(dialog.startType(), 0);
    dialog.choice()->setCurrentIndex(1);
    QCOMPARE(dialog.startType(), 1);
}

// Against the stand-in bridge: "Trades" of the Accounts tab opens the window on the account's
// live positions, their profit moves with the prices, and a position the bridge closes moves to
// "History".
void TestAccountTradesWindow::liveFromBridgeSim()
{
    // BRIDGE_SIM must name the bridge-sim program, or the test skips (fails in CI).
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded,
                          {"--seed", "21", "--trade-interval", "0", "--account-interval", "0",
                           "--margin-interval", "0", "--tick-rate", "60"},
                          &error),
             qPrintable(error));
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));

    // Only accountTrades does anything: it builds and shows the window and keeps it in the host,
    // so the window outlives the call. Every other hook returns false, does nothing or, for
    // confirm, agrees.
    struct OpeningHost final : AccountDialogHost
    {
        ConsoleSession *session = nullptr;
        std::unique_ptr<TFormTradesAcc> window;
        bool specialSettings() override { return false; }
        bool accountTrades(TUserBridge &user) override
        {
            window = std::make_unique<TFormTradesAcc>(*session, user);
            window->resize(1000, 500);
            window->show();
            return false;
        }
        bool editAccount(TUserBridge &) override { return false; }
        bool newAccount(TSource &) override { return false; }
        bool copySettings(const TUserBridge &, int &, double &) override { return false; }
        bool startType(const TUserBridge &, int &) override { return false; }
        QColor chooseColor(const QColor &) override { return {}; }
        bool confirm(const QString &) override { return true; }
        void tell(const QString &) override {}
    } host;
    host.session = &session;
    ViewFilter filter;
    TAccountsView view(session, filter);
    view.setDialogHost(&host);
    view.reloadSources();
    view.setSource(session.GetSourceName(Mt4Name));
    TUserBridge *user = accountOf(session, Mt4Name, true);
    QVERIFY(user);
    const int row = view.model()->rowOf(user);
    QVERIFY(row >= 0);
    // A double click on the account's Login cell is what reaches accountTrades.
    emit view.grid()->doubleClicked(view.model()->index(row, int(AccountColumn::Login)));
    QVERIFY(host.window);
    TFormTradesAcc &window = *host.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractItemModelTester tester(window.positionsModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    AccountPositionsModel *positions = window.positionsModel();
    QVERIFY(positions->rowCount() > 0);
    // Rows must follow the feed through inserts and removals, never a reset.
    QSignalSpy resets(positions, &QAbstractItemModel::modelReset);

    // Waits up to 20 seconds for the tick link and for server status 1 before watching prices.
    session.startAfterLogin();
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->isTickConnected(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->StatusConnectServer() == 1, 20000);
    // The profit of a position moves as prices tick, carried by the refresh cycle.
    const int profitColumn = int(AccountPositionColumn::Profit);
    // The profit texts as they stand now. moved() compares only rows present in both the snapshot
    // and the model.
    QStringList before;
    for (int r = 0; r < positions->rowCount(); ++r)
        before << positions->cell(r, profitColumn).text;
    const auto moved = [&] {
        for (int r = 0; r < positions->rowCount() && r < before.size(); ++r)
            if (positions->cell(r, profitColumn).text != before.at(r))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(moved(), 30000);

    // The bridge closes a position: it leaves "Position" and shows on "History".
    TOrderMainNew *position = positions->orderAt(0);
    const int ticket = position->IdentOrder;
    BridgeLinkSender linkSender(*session.link());
    BridgeCommands commands(linkSender);
    QCOMPARE(OrderActions::SendDealCommand(session.rights(), &commands, *user->Parent, *position, 1,
                                           position->ValueSL, position->ValueTP, 0),
             ActionResult::Saved);
    // The ticket must reach the account's history, then the window's history grid, and leave the
    // positions grid. The caption must follow the new count, all without a reset.
    QTRY_VERIFY_WITH_TIMEOUT(user->GetOrderIdentHist(ticket) != nullptr, 20000);
    TOrderMainNew *closed = user->GetOrderIdentHist(ticket);
    QTRY_VERIFY_WITH_TIMEOUT(window.historyModel()->rowOf(closed) >= 0, 5000);
    for (int r = 0; r < positions->rowCount(); ++r)
        QVERIFY(positions->orderAt(r)->IdentOrder != ticket);
    QCOMPARE(window.pageCaption(AccountPage::Positions),
             QStringLiteral("Trade (%1)").arg(positions->rowCount()));
    QCOMPARE(resets.count(), 0);
    // Shuts the session down while the window is still alive.
    session.shutdown();
}

QTEST_MAIN(TestAccountTradesWindow)
#include "tst_accounttradeswindow.moc"
