#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/settings.h"
#include "foundation/bytestream.h"
#include "link/bridgelink.h"
#include "model/records.h"
#include "model/refreshcycle.h"
#include "session/actionresult.h"
#include "session/consolesession.h"
#include "support/exposurefixture.h"
#include "support/fullrights.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/exposure/exposuremodel.h"
#include "views/exposure/exposureview.h"
#include "views/trades/orderdialoghost.h"
#include "views/window/refreshdriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTest>

#include <map>

using TestSupport::ExposureFixture;

namespace {

// Answers questions as told and keeps what the view asked and said.
struct AnsweringHost final : OrderDialogHost
{
    bool answer = true;
    QStringList questions;
    QStringList told;
    bool newOrderTicket(TOrderMainNew &) override { return false; }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &question) override
    {
        questions << question;
        return answer;
    }
    void tell(const QString &message) override { told << message; }
};

struct SentCommand
{
    qint32 code = 0;
    qint32 pkSource = 0;
    qint32 ticket = 0;
    qint32 operation = -1;
};

QList<SentCommand> sentCommands(const QList<QByteArray> &messages)
{
    QList<SentCommand> commands;
    for (const QByteArray &message : messages) {
        ByteReader reader(message);
        const TcommandSendOrder record = TcommandSendOrder::decode(reader);
        commands.append({record.head.kod_command, record.head.PK_Source, record.ident_order,
                         record.ident_oper});
    }
    return commands;
}

QList<qint32> tickets(const QList<SentCommand> &commands)
{
    QList<qint32> out;
    for (const SentCommand &command : commands)
        out << command.ticket;
    return out;
}

// A view on the fixture's MT4 source with a recording link and an answering host.
struct ViewBench
{
    ViewBench() : fx(session.sources())
    {
        covered = fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10000);
        fx.cover(covered, 1.10005);
        first = fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10020);
        second = fx.open(fx.moving, "EURUSD", ORDER_BUY_BRIDGE, 200000, 1.10010);
        bBook = fx.open(fx.bBook, "EURUSD", ORDER_BUY_BRIDGE, 50000, 1.10000);
        hidden = fx.open(fx.hidden, "EURUSD", ORDER_BUY_BRIDGE, 70000, 1.10000);
        gbp = fx.open(fx.aBook, "GBPUSD", ORDER_SELL_BRIDGE, 100000, 1.25);
        for (TOrderMainNew *order : {covered, first, second, bBook, hidden})
            order->typeOperation = ORDER_MODIFY;
        view.setRights(&TestSupport::FullRights());
        view.setLinkSender(&link);
        view.setDialogHost(&host);
        view.reloadSources();
        view.setSource(fx.mt4);
    }
    QCheckBox *box(const char *name) const { return view.findChild<QCheckBox *>(name); }
    QPushButton *button() const { return view.findChild<QPushButton *>("BitBtnCopyerExposure"); }
    const ExposureLine *line(const ExposureKey &key) const
    {
        return view.model()->lineAt(view.model()->rowOf(key));
    }

    ConsoleSession session;
    ExposureFixture fx;
    TestSupport::SetFilter filter;
    TExposureView view{session, filter};
    RecordingSender link;
    AnsweringHost host;
    TOrderMainNew *covered = nullptr;
    TOrderMainNew *first = nullptr;
    TOrderMainNew *second = nullptr;
    TOrderMainNew *bBook = nullptr;
    TOrderMainNew *hidden = nullptr;
    TOrderMainNew *gbp = nullptr;
};

const ExposureKey EurBuy{QStringLiteral("EURUSD"), ORDER_BUY_BRIDGE};

// The drained changes by source, handed to the view as the window does.
void feed(TExposureView &view, const ChangeBatch &batch)
{
    std::map<TSource *, SourceChanges> changes;
    for (TSource *source : batch.sources)
        changes[source];
    for (const ChangedSymbol &item : batch.symbols)
        changes[item.source].symbols.push_back(item.symbol);
    for (TOrderMainNew *order : batch.orders) {
        if (TSource *source = order->ParentOrder ? order->ParentOrder : order->ParentOrderbridge)
            changes[source].orders.push_back(order);
    }
    for (const auto &[source, sourceChanges] : changes)
        view.refreshTick(source, sourceChanges);
}

} // namespace

class TestExposureView final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    // Both boxes ticked at the start of each test.
    void init()
    {
        WriteSettingOnOff("ATypeExp", true);
        WriteSettingOnOff("BTypeExp", true);
    }
    void sendTakesTheSelectedLineAfterRebuild();
    void secondPressAndDeclinedQuestionSendNothing();
    void linkDownMarksNothing();
    void refusedWithoutTheRight();
    void buttonFollowsUncoveredOrders();
    void sendReachesBridgeSim();
    void ordersWindowByKeys();
};

void TestExposureView::sendTakesTheSelectedLineAfterRebuild()
{
    ViewBench bench;
    // "B copy" off (and stored so); the dealer-hidden account is the admin's to see.
    bench.box("CheckBoxBTypeExp")->click();
    QCOMPARE(ReadSetting("BTypeExp"), QString("off"));
    QVERIFY(bench.view.selectLine(EurBuy));
    QVERIFY(bench.button()->isEnabled());
    // Rows move: a line sorted above it, and a rebuild.
    bench.view.model()->sort(int(ExposureModel::Column::Symbol), Qt::AscendingOrder);
    bench.fx.open(bench.fx.aBook, "AUDUSD", ORDER_BUY_BRIDGE, 100000, 0.65);
    bench.view.rebuild();
    QCOMPARE(bench.view.model()->lineAt(0)->key().symbol, QString("AUDUSD"));
    QCOMPARE(*bench.view.selectedLine(), EurBuy);

    QCOMPARE(bench.view.sendToClearing(), 3);
    QCOMPARE(bench.host.questions,
             QStringList{"Send EURUSD Buy to clearing at market: 3 orders, 3.70 lots?"});
    const QList<SentCommand> sent = sentCommands(bench.link.main);
    // Exactly the counted, uncovered orders: not the covered one, not the B-book one.
    QCOMPARE(tickets(sent), QList<qint32>({bench.first->IdentOrder, bench.second->IdentOrder,
                                           bench.hidden->IdentOrder}));
    for (const SentCommand &command : sent) {
        QCOMPARE(command.code, 7);
        QCOMPARE(command.pkSource, bench.fx.mt4->PK_SOURCE);
        QCOMPARE(command.operation, int(ORDER_CREATE));
    }
    // The live orders keep what the bridge last said.
    QCOMPARE(bench.first->typeOperation, ORDER_MODIFY);
    QVERIFY(bench.host.told.isEmpty());
}

void TestExposureView::secondPressAndDeclinedQuestionSendNothing()
{
    ViewBench bench;
    bench.view.rebuild();
    QVERIFY(bench.view.selectLine(EurBuy));
    bench.host.answer = false;
    QCOMPARE(bench.view.sendToClearing(), 0);
    QCOMPARE(bench.host.questions.size(), 1);
    QVERIFY(bench.link.main.isEmpty());

    bench.host.answer = true;
    QCOMPARE(bench.view.sendToClearing(), 4);
    QCOMPARE(bench.link.main.size(), 4);
    // Sent and not yet covered: a second press sends nothing and says why.
    QCOMPARE(bench.view.sendToClearing(), 0);
    QCOMPARE(bench.link.main.size(), 4);
    QCOMPARE(bench.host.questions.size(), 2);
    QCOMPARE(bench.host.told.size(), 1);
    QVERIFY(bench.host.told.first().contains("wait for their cover"));
    // One gets covered and a new order joins the line: only the new one goes.
    bench.fx.cover(bench.first, 1.1);
    TOrderMainNew *late = bench.fx.open(bench.fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 10000, 1.1);
    markChanged(bench.first);
    markChanged(late);
    feed(bench.view, bench.session.sources().changes().drain());
    QCOMPARE(bench.view.sendToClearing(), 1);
    QCOMPARE(sentCommands(bench.link.main).last().ticket, late->IdentOrder);
}

void TestExposureView::linkDownMarksNothing()
{
    ViewBench bench;
    bench.view.rebuild();
    QVERIFY(bench.view.selectLine(EurBuy));
    bench.link.linkDown = true;
    QCOMPARE(bench.view.sendToClearing(), 0);
    QCOMPARE(bench.link.attempts, 1);
    QCOMPARE(bench.view.model()->sentOrders().size(), 0);
    QCOMPARE(bench.host.told.size(), 1);
    QVERIFY(bench.host.told.first().contains("link is down"));
    // Back up: everything goes, nothing was held back as sent.
    bench.link.linkDown = false;
    QCOMPARE(bench.view.sendToClearing(), 4);
}

void TestExposureView::refusedWithoutTheRight()
{
    ViewBench bench;
    const LoggedInRights readOnly = TestSupport::DealerRights(false);
    bench.view.setRights(&readOnly);
    bench.view.rebuild();
    QVERIFY(bench.view.selectLine(EurBuy));
    QVERIFY(!bench.button()->isEnabled());
    QCOMPARE(bench.view.sendToClearing(), 0);
    QCOMPARE(bench.link.attempts, 0);
    QVERIFY(bench.host.questions.isEmpty());
    QCOMPARE(bench.host.told, QStringList{refusalText(ActionResult::Refused)});
    // The dealer with the right: the hidden account's order is not the line's, so not sent.
    const LoggedInRights dealer = TestSupport::DealerRights(true);
    bench.view.setRights(&dealer);
    bench.view.rebuild();
    QVERIFY(bench.view.selectLine(EurBuy));
    QCOMPARE(bench.view.sendToClearing(), 3);
    QVERIFY(!tickets(sentCommands(bench.link.main)).contains(bench.hidden->IdentOrder));
}

void TestExposureView::buttonFollowsUncoveredOrders()
{
    ViewBench bench;
    // The buy line nets to zero against a large cover, yet one order has none.
    bench.fx.open(bench.fx.aBook, "USDJPY", ORDER_BUY_BRIDGE, 100000, 150.0);
    TOrderMainNew *coveredBig =
        bench.fx.open(bench.fx.aBook, "USDJPY", ORDER_BUY_BRIDGE, 100000, 150.0);
    TOrderMainNew *cover = bench.fx.cover(coveredBig, 150.0);
    cover->ValueOrder = 200000;
    bench.view.rebuild();
    const ExposureKey yen{"USDJPY", ORDER_BUY_BRIDGE};
    QVERIFY(bench.view.selectLine(yen));
    QCOMPARE(bench.line(yen)->figures().value - bench.line(yen)->figures().valueCH, 0.0);
    QVERIFY(bench.button()->isEnabled());
    // Every order covered: disabled.
    QVERIFY(bench.view.selectLine(ExposureKey{"GBPUSD", ORDER_SELL_BRIDGE}));
    QVERIFY(bench.button()->isEnabled());
    bench.fx.cover(bench.gbp, 1.25);
    bench.view.rebuild();
    QVERIFY(!bench.button()->isEnabled());
    // A clearing source chosen: the boxes and the button are off.
    QVERIFY(bench.view.selectLine(yen));
    auto *clearing = bench.view.findChild<QComboBox *>("ComboBoxExposureSrc");
    QCOMPARE(clearing->count(), 2);
    clearing->setCurrentIndex(1);
    emit clearing->activated(1);
    QVERIFY(!bench.box("CheckBoxATypeExp")->isEnabled());
    QVERIFY(!bench.button()->isEnabled());
    QCOMPARE(bench.view.sendToClearing(), 0);
    QVERIFY(bench.link.main.isEmpty());
}

void TestExposureView::sendReachesBridgeSim()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    TestSupport::SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));

    // Uncover every open A-book position of one symbol and side before the bridge reads the
    // database: its covers are no longer paired with them.
    std::unique_ptr<DbSession> writer = seeded.writer();
    DbQuery pick(*writer, "SELECT o.PK_SOURCE, o.PK_SYMBOL, o.TYPE_ORDER FROM ORDERS_MT4 o "
                          "JOIN COMPARE_ORDER c ON c.PK_SOURCE = o.PK_SOURCE AND "
                          "c.ORDER_SOURCE = o.IDENT_ORDER WHERE o.TIME_CLOSE = 0 AND "
                          "o.TYPE_ORDER IN (0, 1) ORDER BY o.IDENT_ORDER");
    QVERIFY(OpenQuery(pick) && pick.next());
    const int pkSource = pick.fieldInt("PK_SOURCE", 0);
    const int pkSymbol = pick.fieldInt("PK_SYMBOL", 0);
    const int side = pick.fieldInt("TYPE_ORDER", 0);
    DbQuery uncover(*writer, "DELETE FROM COMPARE_ORDER WHERE PK_SOURCE = :SRC AND ORDER_SOURCE "
                             "IN (SELECT IDENT_ORDER FROM ORDERS_MT4 WHERE PK_SOURCE = :SRC2 AND "
                             "PK_SYMBOL = :SYM AND TYPE_ORDER = :SIDE AND TIME_CLOSE = 0)");
    uncover.bind(":SRC", pkSource);
    uncover.bind(":SRC2", pkSource);
    uncover.bind(":SYM", pkSymbol);
    uncover.bind(":SIDE", side);
    QVERIFY(ExecQuery(uncover));
    writer.reset();

    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0", "--seed", "3"}, &error),
             qPrintable(error));
    ConsoleSession &session = seeded.session;
    const LoginResult login =
        session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp);
    QVERIFY2(session.isLoggedIn(), qPrintable(login.message));
    QVERIFY(session.loadModel());
    TSource *source = session.GetSourcePK(pkSource);
    QVERIFY(source);
    const ExposureKey key{source->GetSymbol(pkSymbol)->Name_many, side};

    TestSupport::SetFilter noFilter;
    TExposureView view(session, noFilter);
    AnsweringHost host;
    view.setDialogHost(&host);
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, &view,
            [&view](const ChangeBatch &batch) { feed(view, batch); });
    view.reloadSources();
    view.setSource(source);
    // "A copy" only: the line is the A-book's (and the moving books').
    view.findChild<QCheckBox *>("CheckBoxBTypeExp")->setChecked(false);
    view.rebuild();
    const auto line = [&] { return view.model()->lineAt(view.model()->rowOf(key)); };
    QVERIFY(line());
    const int uncovered = line()->uncoveredCount();
    QVERIFY(uncovered > 0);

    session.startAfterLogin();
    WAIT_UNTIL(session.link()->isMainConnected(), 20000);
    QVERIFY(view.selectLine(key));
    QCOMPARE(view.sendToClearing(), uncovered);
    QVERIFY2(host.told.isEmpty(), qPrintable(host.told.join("; ")));
    // bridge-sim covers each on the clearing venue; the pairs come back and the line follows.
    WAIT_UNTIL(line() && line()->uncoveredCount() == 0, 30000);
    QCOMPARE(line()->figures().countCH, line()->figures().count);
    session.shutdown();
}

QTEST_MAIN(TestExposureView)

// A double click hands over the line's keys, found again after the rows moved; the window reads
// the source afresh, lists what the line counts and follows its own A/B boxes.
void TestExposureView::ordersWindowByKeys()
{
    WriteSettingOnOff("ATypeOrder", true);
    WriteSettingOnOff("BTypeOrder", true);
    ViewBench bench;
    std::optional<ExposureOrdersRequest> asked;
    connect(&bench.view, &TExposureView::exposureOrdersRequested, this,
            [&asked](const ExposureOrdersRequest &request) { asked = request; });
    bench.view.model()->sort(int(ExposureModel::Column::Symbol), Qt::DescendingOrder);
    const int row = bench.view.model()->rowOf(EurBuy);
    QVERIFY(row >= 0);
    QVERIFY(!bench.view.openOrders(bench.view.model()->rowCount() + 5));
    QVERIFY(!asked);
    QVERIFY(bench.view.openOrders(row));
    QVERIFY(asked);
    QCOMPARE(asked->pkSource, bench.fx.mt4->PK_SOURCE);
    QCOMPARE(asked->key, EurBuy);
    QCOMPARE(asked->pkClearing, -1);

    TFormShowExposureOrder window(bench.session, bench.filter, *asked);
    window.setRights(&TestSupport::FullRights());
    QCOMPARE(window.windowTitle(), QString("Exposure orders EURUSD  BYE"));
    QAbstractItemModelTester tester(window.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window.model()->rowCount(), 5);
    QCOMPARE(window.lotLabel()->text(), QString("Lot 5.20"));
    // A rebuild of the tab frees and makes lines; the window holds none of them.
    bench.fx.open(bench.fx.aBook, "AUDUSD", ORDER_BUY_BRIDGE, 100000, 0.65);
    bench.view.rebuild();
    window.aBox()->click(); // A-book orders go: the covered one, the first and the hidden one
    QCOMPARE(ReadSetting("ATypeOrder"), QString("off"));
    QCOMPARE(window.model()->rowCount(), 2);
    QCOMPARE(window.lotLabel()->text(), QString("Lot 2.50"));
}

#include "tst_exposureview.moc"
