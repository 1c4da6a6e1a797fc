// The Trades tab against bridge-sim on the demo data: a client position of the MT4 server,
// closed from the Positions menu ("Close order", confirmed), is closed by the bridge, moves to
// its account's history and its row goes, carried by the refresh cycle's change feed.

#include "database/dbsession.h"
#include "link/bridgelink.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"
#include "views/grid/consolegrid.h"

#include <QMenu>
#include <QTest>

namespace {

// Dialog host that says yes to every confirmation and records each question and message, so the
// close runs without a modal box and the test can check what was asked.
struct YesHost final : OrderDialogHost
{
    QStringList questions;
    QStringList told;
    // No new order ticket is opened and existing orders are ignored; only confirm and tell matter
    // to this test.
    bool newOrderTicket(TOrderMainNew &) override { return false; }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &question) override
    {
        questions << question;
        return true;
    }
    void tell(const QString &message) override { told << message; }
};

} // namespace

class TestTradesClose final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void closeFromThePositionsMenu();
};

void TestTradesClose::closeFromThePositionsMenu()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    TestSupport::SeededSession seeded;
    // Seeded demo data and a session on it; any error text becomes the failure message.
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--status-interval", "0.5", "--seed", "14"}, &error),
             qPrintable(error));
    QCOMPARE(session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp).status,
             LoginStatus::LoggedIn);
    QVERIFY(session.loadModel());

    TSource *server = nullptr;
    // The first source whose GetServerMT4() holds is taken; later ones are skipped by the null
    // check.
    for (const auto &source : session.ListSource()) {
        if (source->GetServerMT4() && !server)
            server = source.get();
    }
    QVERIFY(server);

    ViewFilter filter;
    YesHost host;
    TTradesView view(session, filter);
    view.setDialogHost(&host);
    view.resize(1200, 600);
    view.show();
    view.reloadSources();
    view.setSource(server);
    // The refresh cycle hands the view its source's changes, as the window does.
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, &view,
            [&view, server](const ChangeBatch &batch) {
                // Only orders whose ParentOrder is the chosen server, and symbols whose source is
                // that server, pass; other sources' changes are dropped before refreshTick.
                SourceChanges changes;
                for (TOrderMainNew *order : batch.orders) {
                    if (order->ParentOrder == server)
                        changes.orders.push_back(order);
                }
                for (const ChangedSymbol &symbol : batch.symbols) {
                    if (symbol.source == server)
                        changes.symbols.push_back(symbol.symbol);
                }
                view.refreshTick(changes);
            });
    session.startAfterLogin();
    // Polls the link's server status for up to 20 s, because the close below goes through this
    // connection.
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->StatusConnectServer() == 1, 20000);

    // A client position of the server, as its row shows it.
    PositionsModel *model = view.positionsModel();
    QVERIFY2(model->rowCount() > 0, "the demo's MT4 server has open positions");
    TOrderMainNew *position = model->orderAt(0);
    const int ticket = position->IdentOrder;
    TUserBridge *account = position->user_order;
    QVERIFY(account);
    // The ticket must not be in the account's history before the close, so finding it there later
    // proves the bridge moved it.
    QVERIFY(!account->GetOrderIdentHist(ticket));
    ConsoleGridView *grid = view.positionsGrid();
    // Selects the first row as a whole row through column 1; selectedPosition() must then give the
    // same order the model holds at row 0.
    grid->selectionModel()->setCurrentIndex(
        model->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(view.selectedPosition(), position);

    std::unique_ptr<QMenu> menu = view.positionsMenu();
    QVERIFY(menu);
    QAction *close = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Close order"))
            close = action;
    }
    QVERIFY(close);
    // Triggering the action runs the close path, which asks the host once; YesHost agrees, and an
    // empty told list means no error was reported.
    close->trigger();
    QCOMPARE(host.questions, QStringList{"Close orders?"});
    QVERIFY2(host.told.isEmpty(), qPrintable(host.told.join(u'\n')));

    // The bridge closes it: the account holds it as history and its row is gone.
    QTRY_VERIFY_WITH_TIMEOUT(account->GetOrderIdentHist(ticket) != nullptr, 20000);
    QVERIFY(!account->GetOrderIdent(ticket));
    // The row is looked up by the history order; a negative rowOf means the model no longer holds
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(model->rowOf(account->GetOrderIdentHist(ticket)) < 0, 5000);
    // Scans every remaining row so that no row of the same ticket on this server is left, whatever
    // object it points to.
    for (int row = 0; row < model->rowCount(); ++row)
        QVERIFY(model->orderAt(row)->IdentOrder != ticket ||
                model->orderAt(row)->ParentOrder != server);
    // The tab caption carries the row count, so it must follow the removed row: with 4 rows left
    // it reads "Position (4)".
    QCOMPARE(view.pages()->tabText(0), QStringLiteral("Position (%1)").arg(model->rowCount()));
    session.shutdown();
}

QTEST_MAIN(TestTradesClose)
#include "tst_tradesclose.moc"
