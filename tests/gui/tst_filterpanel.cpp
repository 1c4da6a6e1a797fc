// The filter panel and its dialog with their widgets (offscreen, a settings folder of the test's
// own): "New" naming, Save and Cancel, "Name  is  empty", "Delete filter?" with renumbering, the
// User page's prefix search, a source leaving while the dialog is open, the Accounts dialog
// listing only its own source, and a filtered Trades tab whose choice survives a restart and
// stays filtered while orders change.

#include "database/dbsession.h"
#include "dialogs/filterdialog.h"
#include "dialogs/filterpanel.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "session/consolesession.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "tradebook.h"
#include "views/accounts/accountsmodel.h"
#include "views/accounts/accountsview.h"
#include "views/trades/orderdialoghost.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"
#include "views/window/refreshdriver.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace {

// A session on the minimal seed, logged in as the main administrator, holding the trade book.
struct Fixture
{
    // Owns the seeded database session the tests drive; book is made from its sources only after
    // login and model load succeed, so it stays null whenever create returns false.
    TestSupport::SeededSession seeded;
    std::unique_ptr<TradeBook> book;

    // Runs the seed, the login and the model load in that order and stops at the first failure,
    // leaving a reason in error; error must not be null, since the login and model branches write
    // through it.
    bool create(QString *error)
    {
        if (!seeded.create(false, error))
            return false;
        // Any login status other than LoggedIn counts as a refusal, and the login result's own
        // message is not kept, so the failure text is only "login refused".
        if (seeded.session
                .login(QStringLiteral("admin"), TestSupport::DemoPassword, LoginPlace::StartUp)
                .status != LoginStatus::LoggedIn) {
            *error = QStringLiteral("login refused");
            return false;
        }
        // The model must be loaded after a successful login and before the trade book is built,
        // because the book reads the session's loaded sources.
        if (!seeded.session.loadModel()) {
            *error = QStringLiteral("model not loaded");
            return false;
        }
        // The tests reach the book's server and its two accounts, account and second, through this
        // object, so they exist only when every earlier step passed.
        book = std::make_unique<TradeBook>(seeded.session.sources());
        return true;
    }
};

// Declares the fixture in the calling test's own scope and fails that test with create's reason;
// QVERIFY2 returns from the test function, so no later step runs on a half-built fixture, and the
// do/while turns the check into one statement.
#define FIXTURE(f)                                                                                 \
    Fixture f;                                                                                     \
    do {                                                                                           \
        QString error_;                                                                            \
        QVERIFY2(f.create(&error_), qPrintable(error_));                                           \
    } while (false)

// Collects item texts from top to bottom, so a comparison checks the list's order as well as its
// contents; an empty list gives an empty QStringList.
QStringList texts(const QListWidget *list)
{
    QStringList all;
    for (int row = 0; row < list->count(); ++row)
        all << list->item(row)->text();
    return all;
}

// Index 0 is the panel's fixed "Show all" entry in these tests, so stored filter n appears at
// combo index n.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList all;
    for (int i = 0; i < combo->count(); ++i)
        all << combo->itemText(i);
    return all;
}

// Removes only the stored count and selection for one register (Trd, Acc, Cms, Grs); the Name_ and
// Param_ keys are left in place, and tests that need them write them again.
void forgetFilters(const QString &registerName)
{
    for (const char *prefix : {"Count_filter", "select_filter"})
        RemoveSetting(QLatin1String(prefix) + registerName);
}

// A host for views that need one but whose dialogs the test never answers: it declines every
// ticket and question and drops every message.
struct NoHost final : OrderDialogHost
{
    bool newOrderTicket(TOrderMainNew &) override { return false; }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &) override { return false; }
    void tell(const QString &) override {}
};

// Sorting makes the comparison independent of the grid's row order, so tests can list expected
// tickets in any order.
QList<int> shownTickets(const TradeGridModel &model)
{
    QList<int> tickets;
    for (int row = 0; row < model.rowCount(); ++row)
        tickets << model.orderAt(row)->IdentOrder;
    std::sort(tickets.begin(), tickets.end());
    return tickets;
}

} // namespace

// Settings are isolated once, in initTestCase, so stored filter keys carry over from one test to
// the next; each test therefore clears its own register's count and selection before it writes its
// own.
class TestFilterPanel final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void newSaveCancelAndNaming();
    void emptyNameKeepsTheDialogOpen();
    void editCancelLeavesTheFilterAlone();
    void deleteAsksAndRenumbers();
    void prefixSearch_data();
    void prefixSearch();
    void searchFieldTakesOnlyMatchingKeys();
    void sourceLeavingWhileTheDialogIsOpen();
    void accountsDialogListsItsOwnSource();
    void tradesTabFilteredAcrossARestart();
};

void TestFilterPanel::newSaveCancelAndNaming()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Trd"));
    // Three stored filters leave a gap in the "New n" numbering; the name proposed for a new
    // filter is "New 2", so the lowest unused number is offered, not the count plus one.
    WriteSettingInt("Count_filterTrd", 3);
    WriteSetting("Name_filter_Trd_1", "New 1");
    WriteSetting("Name_filter_Trd_2", "New 3");
    WriteSetting("Name_filter_Trd_3", "X");
    TPanelFilter panel(f.seeded.session, FilterMember::Trades);
    QCOMPARE(comboTexts(panel.combo()), (QStringList{"Show all", "New 1", "New 3", "X"}));
    QSignalSpy changed(&panel, &TPanelFilter::filterChanged);

    // Cancel: nothing stored, the choice stays "Show all".
    QString proposed;
    // The runner replaces the dialog's modal run; its return value stands for the button pressed,
    // and false acts as Cancel.
    panel.dialog()->setRunner([&](TFormFilterUser &dialog) {
        proposed = dialog.nameEdit()->text();
        return false;
    });
    panel.newFilter();
    QCOMPARE(proposed, QStringLiteral("New 2"));
    QCOMPARE(panel.combo()->count(), 4);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!panel.filter().value());

    // Save: appended as filter 4, chosen, stored, the view called back.
    panel.dialog()->setRunner([](TFormFilterUser &dialog) {
        // Controls are looked up by their caption text, so the caption must match exactly for
        // qobject_cast to give a non-null box.
        qobject_cast<QCheckBox *>(dialog.control(QStringLiteral("Show hidden order")))
            ->setChecked(true);
        return dialog.save();
    });
    panel.newFilter();
    QCOMPARE(comboTexts(panel.combo()), (QStringList{"Show all", "New 1", "New 3", "X", "New 2"}));
    // The saved filter is appended after the three stored ones and becomes the choice: index 4,
    // stored as count 4 and selection 4.
    QCOMPARE(panel.combo()->currentIndex(), 4);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ReadSettingInt("Count_filterTrd", 0), 4);
    QCOMPARE(ReadSettingInt("select_filterTrd", 0), 4);
    QCOMPARE(ReadSetting("Name_filter_Trd_4"), QStringLiteral("New 2"));
    QVERIFY(panel.filter().showsHiddenOrders());
    // A new filter saved untouched names no group: it hides no account.
    const QStringList stored = ParamTextToList(ReadSetting("Param_filter_Trd_4"));
    QCOMPARE(GetParamValue(stored, "FilterOn"), QStringLiteral("off"));
    QCOMPARE(GetParamValue(stored, "GroupBridgeNull"), QStringLiteral("on"));
    QVERIFY(!panel.filter().hidesAccount(*f.book->account));
}

void TestFilterPanel::emptyNameKeepsTheDialogOpen()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Acc"));
    TPanelFilter panel(f.seeded.session, FilterMember::Accounts);
    QStringList told;
    // Messages the dialog would show in a box are collected here instead; the expected text keeps
    // its double spaces exactly.
    panel.dialog()->setTell([&](const QString &text) { told << text; });
    bool firstSave = true;
    // Both saves happen within one run of the dialog: the first, with an empty name, must fail and
    // leave the dialog open, and the second, with a name, is the result the panel acts on.
    panel.dialog()->setRunner([&](TFormFilterUser &dialog) {
        dialog.nameEdit()->clear();
        firstSave = dialog.save();
        // Still open: the manager types a name and saves again.
        dialog.nameEdit()->setText(QStringLiteral("Mine"));
        return dialog.save();
    });
    panel.newFilter();
    QVERIFY(!firstSave);
    QCOMPARE(told, QStringList{"Name  is  empty"});
    QCOMPARE(comboTexts(panel.combo()), (QStringList{"Show all", "Mine"}));
}

void TestFilterPanel::editCancelLeavesTheFilterAlone()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Cms"));
    WriteSettingInt("Count_filterCms", 1);
    WriteSetting("Name_filter_Cms_1", "Kept");
    // Param text is stored as lines ending in CR LF; ListParam keeps the same lines without the
    // terminator, as the check after the cancelled edit shows.
    WriteSetting("Param_filter_Cms_1", "login=5001\r\n");
    WriteSettingInt("select_filterCms", 1);
    TPanelFilter panel(f.seeded.session, FilterMember::CopyMaster);
    // A login filter keeps only the account with that login: login 5001 hides second, and after
    // the edit login 5002 hides account instead.
    QVERIFY(panel.filter().hidesAccount(*f.book->second));
    QSignalSpy changed(&panel, &TPanelFilter::filterChanged);
    // Cancel after editing the widgets must leave everything untouched: the combo text, the
    // in-memory parameters, the stored settings and the active filter's effect.
    panel.dialog()->setRunner([](TFormFilterUser &dialog) {
        dialog.nameEdit()->setText(QStringLiteral("Changed"));
        dialog.loginEdit()->setValue(5002);
        return false;
    });
    panel.editFilter();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(panel.combo()->itemText(1), QStringLiteral("Kept"));
    QCOMPARE(panel.store().filterAt(1)->ListParam, QStringList{"login=5001"});
    QCOMPARE(ReadSetting("Param_filter_Cms_1"), QStringLiteral("login=5001\r\n"));
    QVERIFY(panel.filter().hidesAccount(*f.book->second));

    // Saved: renamed in place, re-read, the view called back.
    panel.dialog()->setRunner([](TFormFilterUser &dialog) {
        dialog.nameEdit()->setText(QStringLiteral("Changed"));
        dialog.loginEdit()->setValue(5002);
        return dialog.save();
    });
    panel.editFilter();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(panel.combo()->itemText(1), QStringLiteral("Changed"));
    QCOMPARE(ReadSetting("Name_filter_Cms_1"), QStringLiteral("Changed"));
    QVERIFY(panel.filter().hidesAccount(*f.book->account));
    QVERIFY(!panel.filter().hidesAccount(*f.book->second));

    // "Show all" has nothing to edit.
    panel.chooseEntry(0);
    bool ran = false;
    // The assignment sets the flag and also returns true, which acts as Save if the dialog is ever
    // run.
    panel.dialog()->setRunner([&](TFormFilterUser &) { return ran = true; });
    panel.editFilter();
    QVERIFY(!ran);
}

void TestFilterPanel::deleteAsksAndRenumbers()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Grs"));
    WriteSettingInt("Count_filterGrs", 3);
    for (int i = 1; i <= 3; ++i) {
        WriteSetting(QStringLiteral("Name_filter_Grs_%1").arg(i), QStringLiteral("F%1").arg(i));
        WriteSetting(QStringLiteral("Param_filter_Grs_%1").arg(i),
                     QStringLiteral("login=%1\r\n").arg(i));
    }
    // Filters F1 to F3 carry logins 1 to 3, and F2 is the current choice, so deleting it shows
    // whether the later entries move down.
    WriteSettingInt("select_filterGrs", 2);
    TPanelFilter panel(f.seeded.session, FilterMember::Groups);
    QStringList asked;
    bool answer = false;
    // The question hook replaces the confirmation box; answer decides whether the delete goes
    // ahead.
    panel.setQuestion([&](const QString &question) {
        asked << question;
        return answer;
    });
    // A declined question deletes nothing: the combo still has four entries and the stored count
    // stays at 3.
    panel.deleteFilter();
    QCOMPARE(asked, QStringList{"Delete filter?"});
    QCOMPARE(panel.combo()->count(), 4);
    QCOMPARE(ReadSettingInt("Count_filterGrs", 0), 3);

    answer = true;
    QSignalSpy changed(&panel, &TPanelFilter::filterChanged);
    // After the accepted delete F3 moves into slot 2, both its name and its parameters, and the
    // count drops to 2; the choice stays at index 2, which now holds F3, so login 3 becomes the
    // active filter.
    panel.deleteFilter();
    QCOMPARE(comboTexts(panel.combo()), (QStringList{"Show all", "F1", "F3"}));
    QCOMPARE(panel.combo()->currentIndex(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ReadSettingInt("Count_filterGrs", 0), 2);
    QCOMPARE(ReadSetting("Name_filter_Grs_2"), QStringLiteral("F3"));
    QCOMPARE(ReadSetting("Param_filter_Grs_2"), QStringLiteral("login=3\r\n"));
    QCOMPARE(panel.filter().value()->login, 3);

    // Under "Show all" nothing is asked.
    panel.chooseEntry(0);
    asked.clear();
    panel.deleteFilter();
    QVERIFY(asked.isEmpty());
}

// The list searched is {"12", "1001", "200", "150"}; found is the first index at or after from
// whose text begins with prefix, or -1 if there is none.
void TestFilterPanel::prefixSearch_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");
    QTest::newRow("first") << "1" << 0 << 0;
    QTest::newRow("longer") << "100" << 0 << 1;
    // From index 2, "200" does not begin with "1" but "150" does, so the result is 3; searching
    // "100" from index 2 gives -1, which shows the search does not wrap round to the top.
    QTest::newRow("from the selected entry on") << "1" << 2 << 3;
    QTest::newRow("whole login") << "1001" << 0 << 1;
    QTest::newRow("none") << "9" << 0 << -1;
    QTest::newRow("none after the selected") << "100" << 2 << -1;
}

void TestFilterPanel::prefixSearch()
{
    QFETCH(QString, prefix);
    QFETCH(int, from);
    QFETCH(int, found);
    QCOMPARE(FilterPrefixSearch({"12", "1001", "200", "150"}, prefix, from), found);
}

void TestFilterPanel::searchFieldTakesOnlyMatchingKeys()
{
    TFilter filter;
    filter.name_Filter = QStringLiteral("F");
    FilterDialogLists lists;
    lists.sourceKey = 1;
    lists.logins = {12, 1001, 200};
    TFormFilterUser dialog(FilterMember::Trades);
    dialog.MoveFilterForm(filter, lists);
    QCOMPARE(dialog.leftUsers()->currentRow(), 0);
    // Each typed key is taken only if some login begins with the new text, and the selection jumps
    // to the first such login: "10" selects 1001.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("10"));
    QCOMPARE(dialog.searchEdit()->text(), QStringLiteral("10"));
    QCOMPARE(dialog.leftUsers()->currentItem()->text(), QStringLiteral("1001"));
    // No login begins with "109": the key is not taken.
    QTest::keyClick(dialog.searchEdit(), Qt::Key_9);
    QCOMPARE(dialog.searchEdit()->text(), QStringLiteral("10"));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Backspace);
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Backspace);
    // Emptied, the search starts from the top again.
    QCOMPARE(dialog.searchEdit()->text(), QString());
    QCOMPARE(dialog.leftUsers()->currentItem()->text(), QStringLiteral("12"));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_2);
    QCOMPARE(dialog.leftUsers()->currentItem()->text(), QStringLiteral("200"));
    // Clearing the field puts the selection back on the first login, 12, which addUser then moves
    // to the right-hand list.
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Backspace);

    // Add and remove move the selected login across.
    dialog.addUser();
    QCOMPARE(texts(dialog.rightUsers()), QStringList{"12"});
    QCOMPARE(texts(dialog.leftUsers()), (QStringList{"1001", "200"}));
    QVERIFY(dialog.removeButton()->isEnabled());
    dialog.leftUsers()->setCurrentRow(1);
    dialog.addUser();
    dialog.leftUsers()->setCurrentRow(0);
    dialog.addUser();
    // Once every login has moved across, the left list is empty and Add is disabled; removing one
    // login enables it again.
    QVERIFY(!dialog.addButton()->isEnabled());
    dialog.removeUser();
    QVERIFY(dialog.addButton()->isEnabled());
}

void TestFilterPanel::sourceLeavingWhileTheDialogIsOpen()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Trd"));
    TPanelFilter panel(f.seeded.session, FilterMember::Trades);
    TSource *server = f.book->server;
    // The provider reads the local variable by reference, so setting it to null inside the runner
    // makes the panel see no source from then on.
    panel.setSourceProvider([&] { return server; });
    QStringList listedBefore;
    panel.dialog()->setRunner([&](TFormFilterUser &dialog) {
        listedBefore = texts(dialog.leftUsers());
        dialog.leftUsers()->setCurrentRow(0);
        dialog.addUser();
        dialog.filterOnBox()->setChecked(true);
        // "SOU" blocks the source while the dialog is open.
        std::unique_ptr<TSource> gone = f.seeded.session.sources().TakeSource(server);
        server = nullptr;
        // The source is destroyed while the dialog still lists its logins; both lists must be
        // emptied by then, or the runner cancels and the checks on the combo and the saved filter
        // fail.
        gone.reset();
        if (dialog.leftUsers()->count() != 0 || dialog.rightUsers()->count() != 0)
            return false;
        return dialog.save();
    });
    panel.newFilter();
    QCOMPARE(listedBefore, (QStringList{"5001", "5002"}));
    // Two entries are "Show all" and the new filter; the login picked before the source left is
    // not kept, but the FilterOn tick is.
    QCOMPARE(panel.combo()->count(), 2);
    // Saved with no account picked.
    QCOMPARE(panel.filter().value()->picked.size(), 0);
    QVERIFY(panel.filter().value()->filterOn);
}

void TestFilterPanel::accountsDialogListsItsOwnSource()
{
    using namespace TestSupport;
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    forgetFilters(QStringLiteral("Acc"));
    ConsoleSession &session = seeded.session;
    // A second MT4 server with a group of its own.
    TSource *other = session.sources().AddSource(std::make_unique<TSource>(
        990, QStringLiteral("Other server"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
    auto group = std::make_unique<TGroupServer>();
    group->PK_GROUP_MT4 = 9901;
    group->name_group = QStringLiteral("only-on-other");
    other->ListGroupMT4().add(std::move(group))->getShow = true;

    // The view takes the panel onto its toolbar and owns it from then on.
    auto *owned = new TPanelFilter(session, FilterMember::Accounts);
    // The panel is used through this reference after setFilterPanel hands it to the view, and the
    // view was built with the panel's filter beforehand.
    TPanelFilter &panel = *owned;
    TAccountsView view(session, panel.filter());
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setFilterPanel(owned);
    view.reloadSources();
    TSource *server = view.source();
    QVERIFY(server && server->GetServerMT4() && server != other);
    // The expected list is the shown groups of the view's own source, in list order; the dialog
    // must list exactly these.
    QStringList expected;
    for (const auto &known : server->ListGroupMT4().items()) {
        if (known->getShow)
            expected << known->name_group;
    }
    QVERIFY(!expected.isEmpty());
    const int before = view.model()->rowCount();
    QVERIFY(before > 0);

    // The dialog lists the view's source; the first group is switched off and "Exclude" cleared.
    QStringList listed;
    QString offGroup = expected.first();
    panel.dialog()->setRunner([&](TFormFilterUser &dialog) {
        listed = texts(dialog.mt4List());
        dialog.mt4List()->item(0)->setCheckState(Qt::Unchecked);
        // The exclusion boxes are cleared so that only the switched-off group removes accounts;
        // the captions, including the trailing space in "Credit Issued ", must match exactly.
        for (const char *caption : {"Read Only", "Never Traded", "Negative Balance",
                                    "Credit Issued ", "Zero Balance", "No open trades"})
            qobject_cast<QCheckBox *>(dialog.control(QLatin1String(caption)))->setChecked(false);
        return dialog.save();
    });
    panel.newFilter();
    QCOMPARE(listed, expected);
    QVERIFY(!listed.contains(QStringLiteral("only-on-other")));
    // The grid re-filtered at once: no account of the switched-off group is left.
    int inGroup = 0;
    for (const auto &user : server->ListUser())
        inGroup += user->group_mt4 == offGroup ? 1 : 0;
    QVERIFY(inGroup > 0);
    QCOMPARE(view.model()->rowCount(), before - inGroup);
    for (int row = 0; row < view.model()->rowCount(); ++row)
        QVERIFY(view.model()->account(row)->group_mt4 != offGroup);
    panel.chooseEntry(0);
    QCOMPARE(view.model()->rowCount(), before);
}

void TestFilterPanel::tradesTabFilteredAcrossARestart()
{
    FIXTURE(f);
    forgetFilters(QStringLiteral("Trd"));
    TradeBook &book = *f.book;
    // first and small belong to account and second to the other account; small's volume of 10000
    // makes it a 0.1 lot position, below the 0.5 threshold set below.
    TOrderMainNew *first = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    TOrderMainNew *second = book.open(book.second, ORDER_SELL_BRIDGE, 1.1);
    TOrderMainNew *small = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    small->ValueOrder = 10000; // 0.1 lot
    NoHost host;
    RecordingSender sender;
    {
        // Allocated with new because setFilterPanel hands the panel to the view, which frees it
        // when the block ends.
        auto *panel = new TPanelFilter(f.seeded.session, FilterMember::Trades);
        TTradesView view(f.seeded.session, panel->filter());
        QAbstractItemModelTester tester(view.positionsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.setFilterPanel(panel);
        view.setDialogHost(&host);
        view.setCommandSender(&sender);
        view.show();
        view.setSource(book.server);
        QCOMPARE(shownTickets(*view.positionsModel()),
                 (QList<int>{first->IdentOrder, second->IdentOrder, small->IdentOrder}));

        // Only the picked account 5001, positions of 0.5 lot and more.
        panel->dialog()->setRunner([](TFormFilterUser &dialog) {
            dialog.nameEdit()->setText(QStringLiteral("Big of 5001"));
            dialog.leftUsers()->setCurrentRow(0);
            dialog.addUser();
            dialog.filterOnBox()->setChecked(true);
            qobject_cast<QDoubleSpinBox *>(dialog.control(QStringLiteral("Show position >")))
                ->setValue(0.5);
            return dialog.save();
        });
        panel->newFilter();
        QCOMPARE(shownTickets(*view.positionsModel()), QList<int>{first->IdentOrder});
        // The tab caption counts the rows left after filtering, not every order of the source.
        QCOMPARE(view.pages()->tabText(0), QStringLiteral("Position (1)"));

        // The change feed keeps it filtered: a new order of the other account stays out, one of
        // the picked account comes in, a grown order comes in.
        TOrderMainNew *third = book.open(book.second, ORDER_BUY_BRIDGE, 1.1);
        TOrderMainNew *fourth = book.open(book.account, ORDER_SELL_BRIDGE, 1.1);
        small->ValueOrder = 60000;
        SourceChanges changes;
        changes.orders = {third, fourth, small};
        // Only the changed orders go in: third stays out (other account), fourth comes in, and
        // small, now 60000 or 0.6 lot, passes the threshold.
        view.refreshTick(changes);
        QCOMPARE(shownTickets(*view.positionsModel()),
                 (QList<int>{first->IdentOrder, small->IdentOrder, fourth->IdentOrder}));
        // "Show all" shows everything again, from memory.
        panel->chooseEntry(0);
        // Five orders in all: the three opened first plus third and fourth; choosing the filter
        // again gives back the three that pass it.
        QCOMPARE(view.positionsModel()->rowCount(), 5);
        panel->chooseEntry(1);
        QCOMPARE(view.positionsModel()->rowCount(), 3);
    }
    // A restart: the panel reads its filter and its choice back.
    auto *panel = new TPanelFilter(f.seeded.session, FilterMember::Trades);
    QCOMPARE(panel->combo()->currentText(), QStringLiteral("Big of 5001"));
    TTradesView view(f.seeded.session, panel->filter());
    view.setFilterPanel(panel);
    view.setDialogHost(&host);
    view.setSource(book.server);
    // The restored filter still applies: three rows, all of them orders of account.
    QCOMPARE(view.positionsModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(view.positionsModel()->orderAt(row)->user_order, book.account);
}

QTEST_MAIN(TestFilterPanel)
#include "tst_filterpanel.moc"
