// A filtered Trades tab against bridge-sim on the demo data: with a stored trades filter that
// switches one MT4 group off chosen at start, the bridge's client trading opens and closes
// positions in every group, and the tab, carried by the refresh cycle's change feed, keeps
// showing exactly the positions the filter lets through.

#include "database/dbsession.h"
#include "dialogs/filterpanel.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/filtervalue.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "views/trades/orderdialoghost.h"
#include "views/trades/traderows.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"
#include "views/window/refreshdriver.h"

#include <QComboBox>
#include <QSet>
#include <QTest>

namespace {

struct NoHost final : OrderDialogHost
{
    bool newOrderTicket(TOrderMainNew &) override { return false; }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &) override { return false; }
    void tell(const QString &) override {}
};

} // namespace

class TestTradesFilter final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void staysFilteredWhileOrdersArrive();
};

void TestTradesFilter::staysFilteredWhileOrdersArrive()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    TestSupport::SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded,
                          {"--status-interval", "0.5", "--trade-interval", "0.1", "--seed", "26"},
                          &error),
             qPrintable(error));
    QCOMPARE(session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp).status,
             LoginStatus::LoggedIn);
    QVERIFY(session.loadModel());

    TSource *server = nullptr;
    for (const auto &source : session.ListSource()) {
        if (source->GetServerMT4() && !server)
            server = source.get();
    }
    QVERIFY(server);
    // The group of the server's first account is switched off by the stored filter.
    QVERIFY(!server->ListUser().empty());
    const QString offGroup = server->ListUser().front()->group_mt4;
    QStringList params;
    SetParamOnOff(params, FilterGroupKey(QStringLiteral("GroupMT4"), offGroup), false);
    WriteSettingInt("Count_filterTrd", 1);
    WriteSetting("Name_filter_Trd_1", "Without " + offGroup);
    WriteSetting("Param_filter_Trd_1", ParamListToText(params));
    WriteSettingInt("select_filterTrd", 1);

    auto *panel = new TPanelFilter(session, FilterMember::Trades);
    QCOMPARE(panel->combo()->currentIndex(), 1);
    NoHost host;
    TTradesView view(session, panel->filter());
    view.setFilterPanel(panel);
    view.setDialogHost(&host);
    view.resize(1200, 600);
    view.show();
    view.reloadSources();
    view.setSource(server);
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, &view,
            [&view, server](const ChangeBatch &batch) {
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

    // The positions the filter lets through, by a plain scan of the model.
    const auto expected = [&] {
        TradeRowRules rules;
        rules.rights = &session.rights();
        rules.filter = &panel->filter();
        QSet<const TOrderMainNew *> shown;
        for (const auto &user : server->ListUser()) {
            for (const auto &order : user->ListOrderUser()) {
                if (ShowsTradeOrder(*order, rules, TradePage::Positions))
                    shown.insert(order.get());
            }
        }
        return shown;
    };
    const auto rows = [&] {
        QSet<const TOrderMainNew *> shown;
        for (int row = 0; row < view.positionsModel()->rowCount(); ++row)
            shown.insert(view.positionsModel()->orderAt(row));
        return shown;
    };
    QCOMPARE(rows(), expected());

    // Tickets open at the start: the bridge's new positions are told apart by them.
    QSet<int> before;
    for (const auto &user : server->ListUser()) {
        for (const auto &order : user->ListOrderUser())
            before.insert(order->IdentOrder);
    }
    session.startAfterLogin();
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->StatusConnectServer() == 1, 20000);

    // Wait for new positions both in the switched-off group and elsewhere.
    int newHidden = 0;
    int newShown = 0;
    const auto countNew = [&] {
        newHidden = newShown = 0;
        for (const auto &user : server->ListUser()) {
            for (const auto &order : user->ListOrderUser()) {
                if (before.contains(order->IdentOrder) || !IsMarketType(order->TypeOrder))
                    continue;
                (user->group_mt4 == offGroup ? newHidden : newShown) += 1;
            }
        }
        return newHidden > 0 && newShown > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(countNew(), 60000);
    // One more refresh cycle so the view holds what the model holds.
    session.refreshCycle().runOnce();
    QCOMPARE(rows(), expected());
    for (const TOrderMainNew *order : rows())
        QVERIFY(order->user_order->group_mt4 != offGroup);
    session.shutdown();
}

QTEST_MAIN(TestTradesFilter)
#include "tst_tradesfilter.moc"
