/*
 * Tests the accounts view against a seeded session: which sources the selector offers and
 * remembers, how each menu action behaves under the manager's rights, how link events and refresh
 * rounds change single rows, search, and live figures from the bridge simulator. AnsweringHost
 * answers every dialog with fixed values and records the questions asked and the messages told.
 * RecordingSender keeps the outgoing frames, and codes() reads their leading codes. storedRow
 * reads the USER_BRIDGE row through a separate SQLite connection, so a test can compare the stored
 * row before and after an action. Each test seeds a session, logs in and loads the model, then
 * builds the view, attaches the sender and host, and calls reloadSources before it picks a source.
 */
#include "database/dbsession.h"
#include "foundation/bytestream.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "link/wirerecords.h"
#include "model/changefeed.h"
#include "foundation/paramlist.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/records.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/accounts/accountdialoghost.h"
#include "views/accounts/accountrows.h"
#include "views/accounts/accountsmodel.h"
#include "views/accounts/accountsview.h"
#include "views/grid/consolegrid.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Action = TAccountsView::AccountAction;
using TestSupport::DemoPassword;
using TestSupport::SeededSession;

// Display names of the two seeded sources, an MT4 server and a FIX source; tests compare selector
// text and look sources up by these strings.
const QString Mt4Name = QStringLiteral("MT4 Live");
const QString FixName = QStringLiteral("Bridge FIX");

// Answers every dialog at once and keeps what was asked and told.
struct AnsweringHost final : AccountDialogHost
{
    // Answer given to every confirm; groupTemplateBookAskedFirst sets it to false to check that a
    // "no" changes nothing.
    bool yes = true;
    // Returned through startType; the FIX "switch book" row expects this 3 in the delta frame,
    // where an MT4 switch carries 0.
    int startTypeAnswer = 3;
    // The colour tests expect this packed as 10 + 256*20 + 65536*30 = 1971210, with red in the low
    // byte.
    QColor color{10, 20, 30};
    // Holds questions in the order asked: a fixed label for each value dialog, and the exact
    // question text for confirm.
    QStringList asked;
    // Refusal rows expect exactly one entry here, the refusal text; successful actions expect
    // none.
    QStringList told;
    // Counts accountTrades calls; every Trades row that is not refused expects exactly one.
    int tradesOpened = 0;

    // Dialogs the tests do not drive answer false (cancelled), so the view goes no further with
    // them.
    bool specialSettings() override { return false; }
    bool accountTrades(TUserBridge &) override
    {
        ++tradesOpened;
        return false;
    }
    bool editAccount(TUserBridge &) override { return false; }
    bool newAccount(TSource &) override { return false; }
    bool copyUnchanged = false; // answers OK with the values shown
    bool copySettings(const TUserBridge &, int &delay, double &scaling) override
    {
        asked << QStringLiteral("copy settings");
        // Returns OK without touching delay or scaling, so the view gets back the values it passed
        // in and should see no change.
        if (copyUnchanged)
            return true;
        // Otherwise it answers 250 and 1.5, which the EditCopy row checks in the account and in
        // the last frame sent.
        delay = 250;
        scaling = 1.5;
        return true;
    }
    bool startType(const TUserBridge &, int &startType) override
    {
        asked << QStringLiteral("start type");
        startType = startTypeAnswer;
        return true;
    }
    QColor chooseColor(const QColor &) override
    {
        asked << QStringLiteral("colour");
        return color;
    }
    bool confirm(const QString &question) override
    {
        // The question itself is recorded, so tests can compare the view's exact wording.
        asked << question;
        return yes;
    }
    void tell(const QString &message) override { told << message; }
};

// True only when login reports LoggedIn and the model then loads; the && ensures loadModel is
// never reached after a failed login.
bool loginAndLoad(ConsoleSession &session, const QString &manager)
{
    return session.login(manager, DemoPassword, LoginPlace::SettingsPage).status ==
               LoginStatus::LoggedIn &&
           session.loadModel();
}

// The USER_BRIDGE row of a key, read by a connection of the test's own.
QString storedRow(const SeededSession &seeded, int pkUser)
{
    // One named connection is reused across calls within a test; cleanup removes it after each
    // test, so the next test opens its own seeded database file.
    const QString name = QStringLiteral("accounts-view-test");
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Points at the same database file the session writes to, so what the view commits can be
        // read back here.
        db.setDatabaseName(seeded.database.config().databaseName);
    }
    QSqlDatabase db = QSqlDatabase::database(name);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM USER_BRIDGE WHERE PK_USER = :PK"));
    query.bindValue(QStringLiteral(":PK"), pkUser);
    if (!query.exec() || !query.next())
        return QStringLiteral("<none>");
    QStringList values;
    // Builds name=value pairs joined by '|', such as "...|AB_COPYER=1|...", which tests compare
    // whole or search with contains().
    for (int i = 0; i < query.record().count(); ++i)
        values << query.record().fieldName(i) + u'=' + query.value(i).toString();
    return values.join(u'|');
}

// The QSqlDatabase handles in storedRow are locals, so none is still open when cleanup removes the
// connection by name.
void closeStoredRowConnection()
{
    QSqlDatabase::removeDatabase(QStringLiteral("accounts-view-test"));
}

// Reads the first int32 of each frame on the main channel, in send order; a dealing-group move
// with a book change gives {24, 1, 24}.
QList<int> codes(const RecordingSender &sender)
{
    QList<int> result;
    for (const QByteArray &message : sender.main) {
        ByteReader reader(message);
        result << reader.readInt32();
    }
    return result;
}

// Returns the first account of the named source with a positive key whose visibility under the
// session's rights equals seen. This lets a data row pick a visible or a hidden account. It
// returns null when the source is unknown or nothing matches.
TUserBridge *findAccount(ConsoleSession &session, const QString &sourceName, bool seen)
{
    TSource *source = session.GetSourceName(sourceName);
    if (!source)
        return nullptr;
    for (const auto &user : source->ListUser()) {
        // Entries whose PK_USER is zero or negative are skipped, so the account always has a
        // stored row for storedRow to read.
        if (user->PK_USER > 0 && ActionRights::SeesAccount(session.rights(), user.get()) == seen)
            return user.get();
    }
    return nullptr;
}

// Decodes the frame header for its command code, length and source key, then hands the whole
// frame, header included, to the inbound main handler as if it came from the link.
void handle(ConsoleSession &session, const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    session.inbound().handleMain(
        LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes});
}

} // namespace

// Qt Test class; each private slot is a test case run in declaration order, and the moc output is
// included at the end of the file.
class TestAccountsView final : public QObject
{
    Q_OBJECT

private slots:
    // Settings are isolated once for the whole run, so the remembered source, sort and colours
    // never come from a real user's configuration.
    void initTestCase() { TestSupport::IsolateSettings(); }
    // Runs after every test, data rows included, so each test opens storedRow against its own
    // database.
    void cleanup() { closeStoredRowConnection(); }

    void showsTheRememberedSource();
    void menuActionUnderRights_data();
    void menuActionUnderRights();
    void accountsFromTheLink();
    void accountRemovedWhileAsked();
    void searchSelectsLogin();
    void figuresFromBridgeSim();
    void copySettingsUnchangedWriteNothing();
    void groupTemplateBookAskedFirst();
};

// The selector offers MT4 servers and QOR_FIX sources; the choice is remembered and comes back.
void TestAccountsView::showsTheRememberedSource()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    QVERIFY(loginAndLoad(seeded.session, QStringLiteral("admin")));
    ViewFilter filter;
    // With no remembered source the first view must fall back to the first offered source, MT4.
    RemoveSetting(QLatin1String(SettingName::FormSourceUser));
    {
        TAccountsView view(seeded.session, filter);
        // The tester checks the model's consistency with QtTest failures for as long as this view
        // exists.
        QAbstractItemModelTester tester(view.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.reloadSources();
        QStringList offered;
        for (int i = 0; i < view.sourceBox()->count(); ++i)
            offered << view.sourceBox()->itemText(i);
        QCOMPARE(offered, QStringList({Mt4Name, FixName}));
        QCOMPARE(view.source()->NameSource, Mt4Name);
        // The seed has 300 MT4 accounts; the FIX source has 24, as checked below.
        QCOMPARE(view.model()->rowCount(), 300);
        QCOMPARE(view.pageTitle(), QStringLiteral("Accounts (300)"));
        // The new-account button shows only for the FIX source, and the Book column header also
        // follows the source type: "A-B" for MT4, "Block" for FIX.
        QVERIFY(!view.newAccountButton()->isVisibleTo(&view));
        QCOMPARE(view.model()->headerData(int(AccountColumn::Book), Qt::Horizontal).toString(),
                 QStringLiteral("A-B"));

        // Exactly one sourceChosen emission per setSource call is expected.
        QSignalSpy chosen(&view, &TAccountsView::sourceChosen);
        view.setSource(seeded.session.GetSourceName(FixName));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(view.model()->rowCount(), 24);
        QVERIFY(view.newAccountButton()->isVisibleTo(&view));
        QCOMPARE(view.model()->headerData(int(AccountColumn::Book), Qt::Horizontal).toString(),
                 QStringLiteral("Block"));
        // The sort is the last change before the view goes, and the next view must restore both
        // its column and its order.
        view.model()->sort(int(AccountColumn::Balance), Qt::DescendingOrder);
    }
    TAccountsView again(seeded.session, filter);
    again.reloadSources();
    QCOMPARE(again.source()->NameSource, FixName);
    QCOMPARE(again.model()->sortColumn(), int(AccountColumn::Balance));
    QCOMPARE(again.model()->sortOrder(), Qt::DescendingOrder);
    // Starts at row 1 and compares each row with the one before, so the balances must never rise
    // going down.
    for (int row = 1; row < again.model()->rowCount(); ++row)
        QVERIFY(again.model()->account(row - 1)->balance >= again.model()->account(row)->balance);

    // A dealer sees the MT4 accounts of the groups given to them and none of the FIX accounts
    // (no account there names them), whatever the links between the sources.
    SeededSession dealerSeeded;
    // A second seeded session lets a dealer log in without touching the admin session above.
    QVERIFY2(dealerSeeded.create(true, &error), qPrintable(error));
    QVERIFY(loginAndLoad(dealerSeeded.session, QStringLiteral("dealer")));
    TAccountsView dealerView(dealerSeeded.session, filter);
    dealerView.reloadSources();
    dealerView.setSource(dealerSeeded.session.GetSourceName(FixName));
    QCOMPARE(dealerView.model()->rowCount(), 0);
    QCOMPARE(dealerView.pageTitle(), QStringLiteral("Accounts (0)"));
    dealerView.setSource(dealerSeeded.session.GetSourceName(Mt4Name));
    const int shown = dealerView.model()->rowCount();
    // Strictly between 0 and 300: the dealer sees some MT4 accounts but not all.
    QVERIFY(shown > 0 && shown < 300);
    for (int row = 0; row < shown; ++row)
        QVERIFY(ActionRights::SeesAccount(dealerSeeded.session.rights(),
                                          dealerView.model()->account(row)));
}

// Each menu action: refused without its right or the sight of the account (nothing written,
// nothing sent, the manager told), done with it (the row written first, then the notices).
void TestAccountsView::menuActionUnderRights_data()
{
    // Each row gives the action, the manager logging in, the source, whether the chosen account is
    // visible, the expected result, the leading codes of the frames sent in order, and whether the
    // stored row changes.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<bool>("written");

    // Results are stored as ints so they fit the int data column; the test function casts them
    // back.
    const int saved = int(ActionResult::Saved);
    const int refused = int(ActionResult::Refused);
    const int notSeen = int(ActionResult::RefusedNotVisible);
    const QString dealer = QStringLiteral("dealer");
    const QString support = QStringLiteral("support"); // sees every MT4 account, edits nothing
    const QString admin = QStringLiteral("admin");
    // Pushes one data row in the same order as the columns declared above.
    const auto row = [](const char *name, Action action, const QString &manager,
                        const QString &source, bool seen, int result, QList<int> sent,
                        bool written) {
        QTest::newRow(name) << int(action) << manager << source << seen << result << sent
                            << written;
    };
    // Success writes the book to the row and sends one code 1 frame; without the right or the
    // sight of the account nothing is written or sent.
    row("switch book", Action::SwitchBook, dealer, Mt4Name, true, saved, {1}, true);
    row("switch book, no right", Action::SwitchBook, support, Mt4Name, true, refused, {}, false);
    row("switch book, not seen", Action::SwitchBook, dealer, Mt4Name, false, notSeen, {}, false);
    // On the FIX source the same SwitchBook action asks for a start type instead of a yes/no
    // question.
    row("block FIX", Action::SwitchBook, admin, FixName, true, saved, {1}, true);
    row("colour global", Action::ColorGlobal, support, Mt4Name, true, saved, {24}, true);
    row("colour global, not seen", Action::ColorGlobal, dealer, Mt4Name, false, notSeen, {}, false);
    // A local colour is kept only in settings: nothing is sent and the row stays unchanged.
    row("colour local", Action::ColorLocal, support, Mt4Name, true, saved, {}, false);
    row("colour local, not seen", Action::ColorLocal, dealer, Mt4Name, false, notSeen, {}, false);
    row("dealing group", Action::DealingGroup, dealer, Mt4Name, true, saved, {24}, true);
    row("dealing group, no right", Action::DealingGroup, support, Mt4Name, true, refused, {},
        false);
    // Copy settings sends a code 24 frame and then a code 1 frame.
    row("copy settings", Action::EditCopy, dealer, Mt4Name, true, saved, {24, 1}, true);
    row("copy settings, no right", Action::EditCopy, support, Mt4Name, true, refused, {}, false);
    // A clearing copy sends one code 9 frame and writes a copy_<source key> parameter to the row.
    row("clearing copy", Action::ClearingCopy, dealer, Mt4Name, true, saved, {9}, true);
    row("clearing copy, no right", Action::ClearingCopy, support, Mt4Name, true, refused, {},
        false);
    row("delete FIX account", Action::DeleteUser, admin, FixName, true, saved, {24}, true);
    row("delete, not seen", Action::DeleteUser, dealer, FixName, false, notSeen, {}, false);
    // Unblocking a stop-out sends code 26 but leaves the stored row unchanged.
    row("unblock stop-out", Action::UnblockStopOut, dealer, Mt4Name, true, saved, {26}, false);
    row("unblock stop-out, no right", Action::UnblockStopOut, support, Mt4Name, true, refused, {},
        false);
    row("trades", Action::Trades, dealer, Mt4Name, true, saved, {}, false);
    // Without the edit right the window opens read-only; without the sight of the account not.
    row("trades, no edit right", Action::Trades, support, Mt4Name, true, saved, {}, false);
    row("trades, not seen", Action::Trades, dealer, Mt4Name, false, notSeen, {}, false);
}

void TestAccountsView::menuActionUnderRights()
{
    QFETCH(int, action);
    QFETCH(QString, manager);
    QFETCH(QString, source);
    QFETCH(bool, seen);
    QFETCH(int, result);
    QFETCH(QList<int>, sent);
    QFETCH(bool, written);

    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, manager));
    ViewFilter filter;
    TAccountsView view(session, filter);
    RecordingSender sender;
    view.setLinkSender(&sender);
    AnsweringHost host;
    view.setDialogHost(&host);
    view.reloadSources();
    view.setSource(session.GetSourceName(source));

    // The account is chosen by the seen flag, so the "not seen" rows act on an account that the
    // model does not show.
    TUserBridge *user = findAccount(session, source, seen);
    QVERIFY(user);
    // Checks the fixture: the model shows the account exactly when the rights let the manager see
    // it.
    QCOMPARE(view.model()->rowOf(user) >= 0, seen);
    user->status_margin = 2; // for the stop-out row
    const int pkUser = user->PK_USER;
    const int login = user->Login;
    const int book = user->AB_Copyer;
    // Snapshot of the stored row; after the action, a difference from this is what "written"
    // means.
    const QString before = storedRow(seeded, pkUser);
    QVERIFY(!before.startsWith(u'<'));
    // Clears the per-login colour setting so a refused action can be shown to have left it absent.
    RemoveSetting(QLatin1String(SettingName::Color) + QString::number(login));

    // Extra argument for act: a group key for DealingGroup, a clearing source key for
    // ClearingCopy, otherwise 0.
    int argument = 0;
    if (Action(action) == Action::DealingGroup) {
        // A group without a template: the group alone is stored and announced.
        for (const auto &group : session.ListGroupBridge())
            if (group->name_group == QLatin1String("Watch list"))
                argument = group->PK_GROUP;
        QVERIFY(argument > 0);
    }
    TSource *clearing = nullptr;
    if (Action(action) == Action::ClearingCopy) {
        // Takes the first source flagged as clearing; the !clearing test keeps the first match.
        for (const auto &candidate : session.ListSource())
            if (candidate->GetClearing() && !clearing)
                clearing = candidate.get();
        QVERIFY(clearing);
        argument = clearing->PK_SOURCE;
        // The code 9 frame names the clearing panel's source, whatever the target.
        view.setClearingPanelSource(session.GetSourceName(Mt4Name));
    }
    // act runs the whole action, dialogs included, before it returns.
    const ActionResult answer = view.act(Action(action), *user, argument);
    QCOMPARE(int(answer), result);
    QCOMPARE(codes(sender), sent);
    QCOMPARE(storedRow(seeded, pkUser) != before, written);

    // A refused action must attempt no send at all, tell one refusal text, ask no question, set no
    // local colour and leave the book as it was.
    if (isRefused(answer)) {
        QCOMPARE(sender.attempts, 0);
        QCOMPARE(host.told, QStringList{refusalText(answer)});
        QVERIFY(host.asked.isEmpty()); // refused without asking
        QVERIFY(!SettingExists(QLatin1String(SettingName::Color) + QString::number(login)));
        QCOMPARE(user->AB_Copyer, book);
        return;
    }
    QVERIFY(host.told.isEmpty());
    switch (Action(action)) {
    case Action::SwitchBook: {
        // Worked case: on MT4 with book 0 the view asks "Change to B book?", the book becomes 1
        // and the frame carries start type 0; on FIX it asks the start type and the frame carries
        // the host's 3.
        const bool fix = source == FixName;
        QCOMPARE(host.asked, fix ? QStringList{QStringLiteral("start type")}
                                 : QStringList{book == 0 ? QStringLiteral("Change to B book?")
                                                         : QStringLiteral("Change to A book?")});
        QCOMPARE(user->AB_Copyer, book == 0 ? 1 : 0);
        QVERIFY(storedRow(seeded, pkUser)
                    .contains(QStringLiteral("AB_COPYER=%1").arg(user->AB_Copyer)));
        // The frame is compared byte for byte; the delay and scaling come from the account's
        // parameter list.
        QCOMPARE(sender.main.first(),
                 buildDeltaAB(user->Parent->PK_SOURCE, pkUser, user->AB_Copyer, fix ? 3 : 0,
                              user->PK_GROUP_BRIDGE_Dealing, DelayBField(user->Listparam),
                              ScalingField(user->Listparam)));
        const int row = view.model()->rowOf(user);
        // The Book cell is rewritten with the new book's display name.
        QCOMPARE(view.model()->cell(row, int(AccountColumn::Book)).text, user->GetNameAB_Copyer());
        break;
    }
    case Action::ColorGlobal:
        // 10 + 5120 + 1966080 = 1971210, the host's colour packed into the account.
        QCOMPARE(user->Color_Grid, 10 + 256 * 20 + 65536 * 30);
        // Column 3 takes the chosen colour as its background.
        QCOMPARE(view.model()->cell(view.model()->rowOf(user), 3).background, QColor(10, 20, 30));
        break;
    case Action::ColorLocal:
        // The local colour is stored under the Color setting name plus the login, packed the same
        // way as the global one.
        QCOMPARE(ReadSettingInt(QLatin1String(SettingName::Color) + QString::number(login)),
                 10 + 256 * 20 + 65536 * 30);
        break;
    case Action::DealingGroup:
        // The Watch list group has no template, so only the group changes, and its name shows in
        // the dealing-group cell.
        QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, argument);
        QCOMPARE(
            view.model()->cell(view.model()->rowOf(user), int(AccountColumn::DealingGroup)).text,
            QStringLiteral("Watch list"));
        break;
    case Action::EditCopy:
        QCOMPARE(user->GetDelayB(), 250);
        QCOMPARE(user->Getscaling(), 1.5);
        // The last frame is checked rather than the first, because code 24 is sent before the code
        // 1 delta; start type -1 is passed here.
        QCOMPARE(sender.main.last(), buildDeltaAB(user->Parent->PK_SOURCE, pkUser, user->AB_Copyer,
                                                  -1, user->PK_GROUP_BRIDGE_Dealing, 250, 1.5));
        break;
    case Action::ClearingCopy: {
        // The confirm question names the account and the clearing source.
        QCOMPARE(host.asked, QStringList{ClearingCopyQuestion(*user, clearing->NameSource)});
        const QByteArray frame = sender.main.first();
        // The frame carries the MT4 source key set as the clearing panel's source, not the target
        // key, and is 16 bytes long.
        QCOMPARE(frame, buildClearingParams(session.GetSourceName(Mt4Name)->PK_SOURCE, pkUser));
        QCOMPARE(frame.size(), 16);
        // For a clearing source with key 4 the row must contain "copy_4=on", and later
        // "copy_4=off".
        const QString key = QStringLiteral("copy_%1").arg(clearing->PK_SOURCE);
        QVERIFY(storedRow(seeded, pkUser).contains(key + QStringLiteral("=on")));
        QCOMPARE(user->PK_SOURCE_COPY, clearing->PK_SOURCE);
        // Asked again for the same target: already so, nothing more is written or sent.
        QCOMPARE(view.act(Action::ClearingCopy, *user, argument), ActionResult::Saved);
        QCOMPARE(sender.main.size(), 1);
        // "Do not copy" turns it off.
        QCOMPARE(view.act(Action::ClearingCopy, *user, -1), ActionResult::Saved);
        QVERIFY(storedRow(seeded, pkUser).contains(key + QStringLiteral("=off")));
        QCOMPARE(user->PK_SOURCE_COPY, -1);
        QCOMPARE(codes(sender), (QList<int>{9, 9}));
        break;
    }
    case Action::DeleteUser:
        // Deleting asks one question; the account leaves the source, its row stays stored with
        // ACTIVE_TERMINAL=-1, and the model drops from 24 to 23 rows.
        QCOMPARE(host.asked.size(), 1);
        QVERIFY(host.asked.first().startsWith(QStringLiteral("Delete user FIX ")));
        QVERIFY(!session.GetSourceName(source)->GetUserPK(pkUser));
        QVERIFY(storedRow(seeded, pkUser).contains(QStringLiteral("ACTIVE_TERMINAL=-1")));
        QCOMPARE(view.model()->rowCount(), 23);
        break;
    case Action::UnblockStopOut:
        QCOMPARE(host.asked, QStringList{QStringLiteral("Unblock  user?")});
        // The unblock frame is built from code 26, the source key and the account key.
        QCOMPARE(sender.main.first(), buildUserNotice(26, user->Parent->PK_SOURCE, pkUser));
        break;
    case Action::Trades:
        // Trades opens the window once, whether or not the manager holds the edit right.
        QCOMPARE(host.tradesOpened, 1);
        break;
    default:
        break;
    }
}

// Every account the link announces within one refresh is applied: a new account followed by
// its margin call keeps its row, a removal takes the row before the account is freed.
void TestAccountsView::accountsFromTheLink()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));
    ViewFilter filter;
    TAccountsView view(session, filter);
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.reloadSources();
    view.setSource(session.GetSourceName(Mt4Name));
    // Sorting by login descending puts the new account, with the largest login, at row 0.
    view.model()->sort(int(AccountColumn::Login), Qt::DescendingOrder);
    // The title must change once for the add and the margin event together, and the model must
    // never reset.
    QSignalSpy titles(&view, &TAccountsView::pageTitleChanged);
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    // Source key of MT4, used in every account event frame below.
    const int pk = session.GetSourceName(Mt4Name)->PK_SOURCE;

    TUserRecord record;
    record.login = 555555;
    record.name = "Fresh Client";
    record.group = "real\\standard";
    record.leverage = 100;
    // Code 0 announces the new account and code 27 its margin call, both for bridge id 987654; the
    // row must survive the second event and show "Stop".
    handle(session, buildAccountEvent(pk, 0, 987654, record));
    handle(session, buildAccountEvent(pk, 27, 987654, record)); // stopped out at once
    TUserBridge *fresh = session.GetSourceName(Mt4Name)->GetUserLogin(555555);
    QVERIFY(fresh);
    QCOMPARE(view.model()->rowOf(fresh), 0); // the largest login, sorted descending
    QCOMPARE(view.model()->cell(0, int(AccountColumn::MarginState)).text, QStringLiteral("Stop"));
    QCOMPARE(view.pageTitle(), QStringLiteral("Accounts (301)"));
    QCOMPARE(titles.count(), 1);

    // A changed account's row is rewritten in place.
    record.name = "Renamed Client";
    // Code 2 with a new name rewrites row 0 in place.
    handle(session, buildAccountEvent(pk, 2, 987654, record));
    QCOMPARE(view.model()->cell(0, int(AccountColumn::Name)).text,
             QStringLiteral("Renamed Client"));

    // Removed while shown: the row goes first, the rest read their accounts.
    QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);
    // Code 1 removes the account; exactly one rowsRemoved is signalled, and every remaining row
    // still reads a live account with a Parent.
    handle(session, buildAccountEvent(pk, 1, 987654, record));
    QVERIFY(!session.GetSourceName(Mt4Name)->GetUserLogin(555555));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(view.model()->rowCount(), 300);
    QCOMPARE(view.pageTitle(), QStringLiteral("Accounts (300)"));
    for (int row = 0; row < view.model()->rowCount(); ++row)
        QVERIFY(view.model()->account(row)->Parent);
    QCOMPARE(resets.count(), 0);

    // Figures of the refresh cycle: only the rows that changed are signalled.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TUserBridge *first = view.model()->account(3);
    first->equity += 1000;
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    // Row 3's equity changed and row 5's did not, so only one dataChanged is signalled, for row 3.
    view.refreshAccounts(first->Parent, {first, view.model()->account(5)});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
    // Hidden, the view only notes it is stale; shown again it catches up.
    view.hide();
    first->equity += 1000;
    view.refreshAccounts(first->Parent, {first});
    QCOMPARE(changed.count(), 1);
    view.show();
    QCOMPARE(changed.count(), 2);
}

// The account goes while the manager is being asked: nothing is written or sent, and nothing
// reads the freed account.
void TestAccountsView::accountRemovedWhileAsked()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));
    ViewFilter filter;
    TAccountsView view(session, filter);
    RecordingSender sender;
    view.setLinkSender(&sender);
    // Its confirm takes the account out of its source and frees it, then answers yes, so the view
    // resumes with a freed account.
    struct RemovingHost final : AccountDialogHost
    {
        TSource *source = nullptr;
        TUserBridge *user = nullptr;
        QStringList told;
        bool specialSettings() override { return false; }
        bool accountTrades(TUserBridge &) override { return false; }
        bool editAccount(TUserBridge &) override { return false; }
        bool newAccount(TSource &) override { return false; }
        bool copySettings(const TUserBridge &, int &, double &) override { return false; }
        bool startType(const TUserBridge &, int &) override { return false; }
        QColor chooseColor(const QColor &) override { return {}; }
        bool confirm(const QString &) override
        {
            // TakeUser hands back ownership and reset() destroys the account, leaving the
            // reference given to act pointing at freed memory.
            source->TakeUser(user).reset();
            return true;
        }
        void tell(const QString &message) override { told << message; }
    } host;
    view.setDialogHost(&host);
    view.reloadSources();
    host.source = view.source();
    host.user = findAccount(session, Mt4Name, true);
    const int pkUser = host.user->PK_USER;
    const QString before = storedRow(seeded, pkUser);
    // The view must notice the removal: NotSaved, no send attempted, the row unchanged, one
    // message told, and 299 rows left.
    QCOMPARE(view.act(Action::SwitchBook, *host.user), ActionResult::NotSaved);
    QCOMPARE(sender.attempts, 0);
    QCOMPARE(storedRow(seeded, pkUser), before);
    QCOMPARE(host.told, QStringList{QStringLiteral("The account was removed meanwhile")});
    QCOMPARE(view.model()->rowCount(), 299);
}

void TestAccountsView::searchSelectsLogin()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    QVERIFY(loginAndLoad(seeded.session, QStringLiteral("admin")));
    ViewFilter filter;
    TAccountsView view(seeded.session, filter);
    view.reloadSources();
    // Sorting by balance shows that search returns the row under the current sort.
    view.model()->sort(int(AccountColumn::Balance), Qt::AscendingOrder);
    // Text that is not a number finds nothing and returns -1.
    QCOMPARE(view.search(QStringLiteral("abc")), -1);
    // Spaces around the login are accepted; the found row is selected in the grid and the raw
    // text, spaces included, is saved to settings.
    const int row = view.search(QStringLiteral(" 100007 "));
    QVERIFY(row >= 0);
    QCOMPARE(view.model()->account(row)->Login, 100007);
    QCOMPARE(view.grid()->selectedGridRows(), QList<int>{row});
    QCOMPARE(ReadSetting(QLatin1String(SettingName::EditAccaunt_search)),
             QStringLiteral(" 100007 "));
    // A number that matches no account's login also gives -1.
    QCOMPARE(view.search(QStringLiteral("42")), -1);
}

// Against the stand-in bridge: the demo source's accounts are listed, and a figure cell moves
// when the bridge's account figures arrive through the refresh cycle.
void TestAccountsView::figuresFromBridgeSim()
{
    // Without the simulator program configured, the test is skipped, or fails in CI.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    // The simulator is started with a fixed seed and a figures rate, against the seeded database.
    QVERIFY2(bridge.start(seeded, {"--seed", "11", "--figures-rate", "200"}, &error),
             qPrintable(error));
    QVERIFY(loginAndLoad(session, QStringLiteral("admin")));

    ViewFilter filter;
    TAccountsView view(session, filter);
    view.reloadSources();
    view.resize(1000, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TSource *mt4 = session.GetSourceName(Mt4Name);
    QCOMPARE(view.source(), mt4);
    QCOMPARE(view.model()->rowCount(), int(mt4->ListUser().size()));
    // What the window does on each round: the changed accounts, by source, to the view.
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, &view,
            [&view](const ChangeBatch &batch) {
                QHash<TSource *, std::vector<TUserBridge *>> bySource;
                for (TUserBridge *user : batch.accounts)
                    bySource[user->Parent].push_back(user);
                for (auto it = bySource.cbegin(); it != bySource.cend(); ++it)
                    view.refreshAccounts(it.key(), it.value());
            });
    // Snapshot of each row's equity and free-margin text joined together, taken before the link
    // starts.
    QStringList before;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        before << view.model()->cell(row, int(AccountColumn::Equity)).text +
                      view.model()->cell(row, int(AccountColumn::FreeMargin)).text;
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    session.startAfterLogin();
    // Waits up to 20 s for the tick connection once the session starts its link.
    QTRY_VERIFY_WITH_TIMEOUT(session.link()->isTickConnected(), 20000);
    const auto shownAt = [&](int row) {
        return view.model()->cell(row, int(AccountColumn::Equity)).text +
               view.model()->cell(row, int(AccountColumn::FreeMargin)).text;
    };
    // A row the model announced shows other figures than before.
    const auto announcedMove = [&] {
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const int first = signal.at(0).toModelIndex().row();
            const int last = signal.at(1).toModelIndex().row();
            for (int row = first; row <= last; ++row)
                if (shownAt(row) != before.at(row))
                    return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(announcedMove(), 30000);
    // Shuts down the session and its link before the view and the simulator are destroyed.
    session.shutdown();
}

// Generates main, which runs every private slot of TestAccountsView; the definitions after it
// belong to the same file.
QTEST_MAIN(TestAccountsView)
// "Edit copy" saved with the values shown writes nothing and tells the bridge nothing.
void TestAccountsView::copySettingsUnchangedWriteNothing()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("dealer")));
    ViewFilter filter;
    TAccountsView view(session, filter);
    RecordingSender sender;
    view.setLinkSender(&sender);
    AnsweringHost host;
    // With copyUnchanged the dialog says OK with the values shown.
    host.copyUnchanged = true;
    view.setDialogHost(&host);
    view.reloadSources();
    view.setSource(session.GetSourceName(Mt4Name));
    TUserBridge *user = findAccount(session, Mt4Name, true);
    QVERIFY(user);
    // Copies of the parameter list and the stored row, to show the action changed neither.
    const QStringList params = user->Listparam;
    const QString before = storedRow(seeded, user->PK_USER);

    QCOMPARE(view.act(Action::EditCopy, *user), ActionResult::Saved);
    QCOMPARE(host.asked, QStringList{QStringLiteral("copy settings")});
    // Saved, yet no send is attempted and the row and parameters stay as they were.
    QCOMPARE(sender.attempts, 0);
    QCOMPARE(storedRow(seeded, user->PK_USER), before);
    QCOMPARE(user->Listparam, params);
}

// A dealing group whose template sets the book asks before moving the account; "no" changes
// nothing; a group of the same template later moves nothing, as the account is there.
void TestAccountsView::groupTemplateBookAskedFirst()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    QVERIFY(loginAndLoad(session, QStringLiteral("dealer")));
    ViewFilter filter;
    TAccountsView view(session, filter);
    RecordingSender sender;
    view.setLinkSender(&sender);
    AnsweringHost host;
    view.setDialogHost(&host);
    view.reloadSources();
    view.setSource(session.GetSourceName(Mt4Name));
    TUserBridge *user = findAccount(session, Mt4Name, true);
    QVERIFY(user);
    // The test needs at least two dealing groups and one template.
    QVERIFY(session.ListGroupBridge().size() >= 2 && !session.ListShablonBridge().empty());
    TShablonBridge *shablon = session.ListShablonBridge().front().get();
    // The target is the opposite of the current book, so the template always asks for a move.
    const int target = user->AB_Copyer == 0 ? 1 : 0;
    // The template's parameters are set so that it sets the book to target; the groups below are
    // then tied to it.
    SetParamValue(shablon->ListParamShablon, QStringLiteral("SetRegim"), QStringLiteral("on"));
    SetParamValue(shablon->ListParamShablon, QStringLiteral("SetGroupRegim"),
                  QString::number(target));
    SetParamValue(shablon->ListParamShablon, QStringLiteral("SetDeltaRegim"), QStringLiteral("2"));
    std::vector<int> groups;
    // The first two groups other than the account's current dealing group get the template.
    for (const auto &group : session.ListGroupBridge()) {
        if (group->PK_GROUP != user->PK_GROUP_BRIDGE_Dealing && groups.size() < 2) {
            group->PK_Shablon = shablon->PK_SHABLON;
            groups.push_back(group->PK_GROUP);
        }
    }
    QCOMPARE(groups.size(), std::size_t(2));
    const int groupBefore = user->PK_GROUP_BRIDGE_Dealing;
    // The expected question names the book being moved to, "B book" or "A book".
    const QString question = DealingGroupBookQuestion(*user, target);
    QVERIFY(question.contains(target == 1 ? QStringLiteral("B book") : QStringLiteral("A book")));

    host.yes = false;
    // Answering "no" gives NotSaved after one question: nothing is sent and the group and book
    // stay as they were.
    QCOMPARE(view.act(Action::DealingGroup, *user, groups[0]), ActionResult::NotSaved);
    QCOMPARE(host.asked, QStringList{question});
    QCOMPARE(sender.attempts, 0);
    QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, groupBefore);
    // 1 - target is the original book.
    QCOMPARE(user->AB_Copyer, 1 - target);

    host.yes = true;
    host.asked.clear();
    // Answering "yes" sends 24, 1 and 24, and moves the book to target.
    QCOMPARE(view.act(Action::DealingGroup, *user, groups[0]), ActionResult::Saved);
    QCOMPARE(host.asked, QStringList{question});
    QCOMPARE(codes(sender), (QList<int>{24, 1, 24}));
    QCOMPARE(user->AB_Copyer, target);

    sender.main.clear();
    host.asked.clear();
    // The second group has the same template, but the book is already target, so no question is
    // asked and only the group frame is sent.
    QCOMPARE(view.act(Action::DealingGroup, *user, groups[1]), ActionResult::Saved);
    QVERIFY(host.asked.isEmpty());
    QCOMPARE(codes(sender), QList<int>{24}); // the group alone: no book move
    QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, groups[1]);
}

#include "tst_accountsview.moc"
