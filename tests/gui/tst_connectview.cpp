// The "Connect" tab: one row per loaded source (the aggregator has none), the "Tick" cell at
// most once a second with the held-back figure written afterwards, "Clr Stat", "Edit" and the
// double click, the history clearing of a QOR FIX source, and the rows following "SOU".
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "session/actionresult.h"
#include "session/consolesession.h"
#include "support/fullrights.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "views/prices/connectmodel.h"
#include "views/prices/connectview.h"
#include "views/grid/consolegrid.h"
#include "views/prices/pricesdialoghost.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

TSource *addSource(ConsoleSession &session, int pk, const QString &name, const QString &kind)
{
    return session.addSource(
        std::make_unique<TSource>(pk, name, QStringList{QStringLiteral("SOURCE=") + kind}));
}

struct RecordingHost final : PricesDialogHost
{
    bool answer = true;
    QList<TSource *> edited;
    QStringList questions;
    QStringList told;
    bool feedAlarmSettings(TSymbolSource &) override { return false; }
    void priceHistory(TSource &, TSymbolSource &) override {}
    bool editSource(TSource &source) override
    {
        edited << &source;
        return false;
    }
    std::function<void()> whileAsking; // what happens while the question is open
    bool confirm(const QString &question) override
    {
        questions << question;
        if (whileAsking)
            whileAsking();
        return answer;
    }
    void tell(const QString &message) override { told << message; }
};

QStringList column(const ConnectModel &model, ConnectModel::Column c)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, int(c)).data().toString();
    return texts;
}

LoggedInRights rightsWith(const QStringList &lines)
{
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 1;
    manager.Manager_name = QStringLiteral("dealer");
    manager.ListParamManager = lines;
    return LoggedInRights(manager);
}

int countOrders(DbSession &db, int pkSource)
{
    DbQuery query(db, QStringLiteral("SELECT COUNT(*) AS N FROM ORDERS_MT4 WHERE PK_SOURCE = :PK"));
    query.bind(QStringLiteral(":PK"), pkSource);
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("N"), -1);
}

} // namespace

class TestConnectView final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void rowsAndCaption();
    void tickThrottleAndClearStatistics();
    void trailingRefreshOnTheViewsTimer();
    void editAndDoubleClick();
    void historyClearing();
    void rowsFollowTheDatabase();
};

void TestConnectView::rowsAndCaption()
{
    ConsoleSession session;
    TSource *mt4 = addSource(session, 1, "MT4", "MT4_SERVER");
    addSource(session, 2, "Venue", "LMAX");
    session.addSource(TSource::CreateAgg());
    TConnectView view(session);
    QStringList captions;
    connect(&view, &TConnectView::captionChanged, this, [&](const QString &c) { captions << c; });
    ConnectModel *model = view.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.reloadSources();
    QCOMPARE(captions, QStringList{"Connect (2)"});
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"№", "Name", "Type", "Tick", "Orders"}));
    QCOMPARE(column(*model, ConnectModel::Column::Name), (QStringList{"MT4", "Venue"}));
    QCOMPARE(column(*model, ConnectModel::Column::Type), (QStringList{"MT4_SERVER", "LMAX"}));
    QCOMPARE(column(*model, ConnectModel::Column::Tick), (QStringList{"0", "0"}));

    // A source added later gets its row; one taken away loses it before it is freed.
    TSource *late = addSource(session, 3, "Late", "QOR_FIX");
    emit session.sourceAdded(late);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(captions.last(), QString("Connect (3)"));
    std::unique_ptr<TSource> gone = session.sources().TakeSource(mt4);
    QCOMPARE(model->rowOf(mt4), -1);
    gone.reset();
    QCOMPARE(column(*model, ConnectModel::Column::Name), (QStringList{"Venue", "Late"}));
    QCOMPARE(captions.last(), QString("Connect (2)"));
    view.refreshAll();
}

// The "Tick" cell of a source is rewritten at most once a second; a refresh the second held back
// is written when it has passed, so the last figure always shows. "Orders" follows at once, and a
// full refresh or "Clr Stat" writes at once.
void TestConnectView::tickThrottleAndClearStatistics()
{
    ConsoleSession session;
    TSource *venue = addSource(session, 1, "Venue", "LMAX");
    TSource *other = addSource(session, 2, "Other", "LMAX");
    TConnectView view(session);
    ConnectModel *model = view.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    qint64 clock = 5000;
    model->setClock([&clock] { return clock; });
    view.reloadSources();
    const auto tick = [&](int row) {
        return model->index(row, int(ConnectModel::Column::Tick)).data().toString();
    };
    const auto orders = [&](int row) {
        return model->index(row, int(ConnectModel::Column::Orders)).data().toString();
    };
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    venue->count_tick = 5;
    clock = 5200;
    model->refreshSource(venue, false);
    QCOMPARE(tick(0), QString("0"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model->pendingDelay(), 800);
    venue->count_tick = 9;
    venue->count_order = 2;
    clock = 5600;
    model->refreshSource(venue, false);
    QCOMPARE(tick(0), QString("0"));
    QCOMPARE(orders(0), QString("2"));
    QCOMPARE(model->pendingDelay(), 400);
    // Not yet: the held-back figure waits for its second.
    clock = 5999;
    model->takePending();
    QCOMPARE(tick(0), QString("0"));
    clock = 6000;
    model->takePending();
    QCOMPARE(tick(0), QString("9"));
    QCOMPARE(model->pendingDelay(), -1);

    // Another source has its own second.
    other->count_tick = 3;
    model->refreshSource(other, false);
    QCOMPARE(tick(1), QString("3"));

    // A full refresh writes at once.
    venue->count_tick = 12;
    clock = 6100;
    model->refreshSource(venue, false);
    QCOMPARE(tick(0), QString("9"));
    model->refreshSource(venue, true);
    QCOMPARE(tick(0), QString("12"));
    QCOMPARE(model->pendingDelay(), -1);

    // "Clr Stat" zeroes every counter at once, also a "Tick" written less than a second ago.
    venue->count_tick = 20;
    clock = 6200;
    view.refreshSource(venue, false);
    QCOMPARE(tick(0), QString("12"));
    view.findChild<QPushButton *>("BitBtnClearStat")->click();
    QCOMPARE(venue->count_tick, 0);
    QCOMPARE(other->count_order, 0);
    QCOMPARE(column(*model, ConnectModel::Column::Tick), (QStringList{"0", "0"}));
    QCOMPARE(column(*model, ConnectModel::Column::Orders), (QStringList{"0", "0"}));
    QCOMPARE(model->pendingDelay(), -1);
}

// With the view's real clock and timer: a burst of refreshes shows its last figure without any
// further refresh.
void TestConnectView::trailingRefreshOnTheViewsTimer()
{
    ConsoleSession session;
    TSource *venue = addSource(session, 1, "Venue", "LMAX");
    TConnectView view(session);
    view.reloadSources();
    for (int i = 1; i <= 50; ++i) {
        venue->count_tick = i;
        view.refreshSource(venue, false);
    }
    const QModelIndex cell = view.model()->index(0, int(ConnectModel::Column::Tick));
    QTRY_COMPARE_WITH_TIMEOUT(cell.data().toString(), QString("50"), 5000);
}

void TestConnectView::editAndDoubleClick()
{
    ConsoleSession session;
    addSource(session, 1, "MT4", "MT4_SERVER");
    TSource *venue = addSource(session, 2, "Venue", "LMAX");
    TConnectView view(session);
    RecordingHost host;
    view.setDialogHost(&host);
    const LoggedInRights viewer = rightsWith({"ShowSource=on", "EditSource=off"});
    view.setRights(&viewer);
    view.reloadSources();
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.editButton()->isEnabled());
    // The double click opens the editor whatever the state of "Edit".
    ConsoleGridView *grid = view.grid();
    const QPoint cell = grid->visualRect(view.model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(host.edited, QList<TSource *>{venue});
    view.setRights(&TestSupport::FullRights());
    QVERIFY(view.editButton()->isEnabled());
    view.editButton()->click();
    QCOMPARE(host.edited, (QList<TSource *>{venue, venue}));
}

// Ctrl+Alt+F12 on a QOR FIX clearing source: refused without "EditSource", asks with the number
// of rows, deletes the closed orders only on yes, and tells the result.
void TestConnectView::historyClearing()
{
    QString error;
    TestSupport::SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    DbSession &db = *session.database();
    const int pkClearing = SeedSource(db, "Clearing", {"SOURCE=QOR_FIX"});
    const int pkServer = SeedSource(db, "Server", {"SOURCE=MT4_SERVER"});
    for (const auto &[pk, status] : QList<std::pair<int, int>>{
             {pkClearing, 1}, {pkClearing, 1}, {pkClearing, 0}, {pkServer, 1}}) {
        StoredOrderRow row;
        row.ticket = 100 + countOrders(db, pk);
        row.pkSource = pk;
        row.status = status;
        row.priceOpen = 1.1;
        QVERIFY(InsertOrderRow(db, row) > 0);
    }
    TSource *server = addSource(session, pkServer, "Server", "MT4_SERVER");
    TSource *clearing = addSource(session, pkClearing, "Clearing", "QOR_FIX");
    QVERIFY(server && clearing);

    TConnectView view(session);
    RecordingHost host;
    view.setDialogHost(&host);
    const LoggedInRights viewer = rightsWith({"ShowSource=on", "EditSource=off"});
    view.setRights(&viewer);
    view.reloadSources();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ConsoleGridView *grid = view.grid();
    grid->setFocus();

    // Not a QOR FIX source: nothing asked, nothing deleted.
    grid->setCurrentIndex(view.model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(host.questions.isEmpty() && host.told.isEmpty());
    QCOMPARE(countOrders(db, pkServer), 1);

    // Without the right: told, nothing asked.
    grid->setCurrentIndex(view.model()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(host.told, QStringList{refusalText(ActionResult::Refused)});
    QVERIFY(host.questions.isEmpty());

    // With it: the question names the rows; "No" deletes nothing.
    view.setRights(&TestSupport::FullRights());
    host.answer = false;
    QCOMPARE(view.clearHistoryOrders(), 0);
    QCOMPARE(host.questions,
             QStringList{"Clear history orders? 2 closed orders of Clearing will be deleted."});
    QCOMPARE(countOrders(db, pkClearing), 3);

    host.answer = true;
    QTest::keyClick(grid, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(host.questions.size(), 2);
    QCOMPARE(countOrders(db, pkClearing), 1); // the open one stays
    QCOMPARE(countOrders(db, pkServer), 1);
    QVERIFY(host.told.last().startsWith("2 closed orders of Clearing deleted."));

    // The source blocked while the question is open: nothing is deleted, nothing is told.
    StoredOrderRow closed;
    closed.ticket = 200;
    closed.pkSource = pkClearing;
    closed.status = 1;
    closed.priceOpen = 1.1;
    QVERIFY(InsertOrderRow(db, closed) > 0);
    std::unique_ptr<TSource> gone;
    host.whileAsking = [&] { gone = session.sources().TakeSource(clearing); };
    const int told = int(host.told.size());
    grid->setCurrentIndex(view.model()->index(1, 1));
    QCOMPARE(view.clearHistoryOrders(), 0);
    QVERIFY(gone);
    QCOMPARE(countOrders(db, pkClearing), 2);
    QCOMPARE(int(host.told.size()), told);
}

// After a load the rows are the loaded sources; "SOU" adds a row for a new source and takes it
// away when the source is blocked.
void TestConnectView::rowsFollowTheDatabase()
{
    QString error;
    TestSupport::SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    const LoginResult login =
        session.login("admin", TestSupport::DemoPassword, LoginPlace::StartUp);
    QVERIFY2(session.isLoggedIn(), qPrintable(login.message));
    QVERIFY(session.loadModel());
    TConnectView view(session);
    QStringList captions;
    connect(&view, &TConnectView::captionChanged, this, [&](const QString &c) { captions << c; });
    view.reloadSources();
    ConnectModel *model = view.model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, int(ConnectModel::Column::Type)).data().toString(),
             QString("MT4_SERVER"));
    QCOMPARE(captions, QStringList{"Connect (1)"});
    QVERIFY(view.editButton()->isEnabled());

    session.startAfterLogin();
    std::unique_ptr<DbSession> writer = seeded.writer();
    const int pk = SeedSource(*writer, "Late venue", {"SOURCE=MT4_SERVER"});
    QVERIFY(pk > 0);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 10000);
    QCOMPARE(model->index(1, int(ConnectModel::Column::Name)).data().toString(),
             QString("Late venue"));
    QCOMPARE(captions.last(), QString("Connect (2)"));
    DbQuery block(*writer, "UPDATE BRIDGE_SOURCE SET BLOCK_SOURCE = 1 WHERE PK_SOURCE = :PK");
    block.bind(":PK", pk);
    QVERIFY(ExecQuery(block));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 10000);
    QVERIFY(!session.GetSourcePK(pk));
    QCOMPARE(captions.last(), QString("Connect (1)"));

    // A new login reloads the model: the rows follow.
    session.unloadModel();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(session.loadModel());
    view.reloadSources();
    QCOMPARE(model->rowCount(), 1);
    session.shutdown();
}

QTEST_MAIN(TestConnectView)
#include "tst_connectview.moc"
