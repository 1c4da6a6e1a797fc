/*
 * Drives the main window TFormZovaruzIdezid, built on a ConsoleSession, through login, layout,
 * loading and live updates. Each test starts from init on a settings folder of its own. Most tests
 * log in to a SeededSession whose database holds demo managers and sources, and that login loads
 * the model that decides which tabs and lamps appear. The window's geometry, maximized state,
 * active tab and trader toggle are written to and read back from the settings store between
 * windows. The last two tests need a bridge simulator named by BRIDGE_SIM, wait with timeouts for
 * what arrives over the link, and change the database through a separate writer session to set off
 * rights and source reloads.
 */
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "support/dbtest.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "link/debuglog.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "session/consolesession.h"
#include "model/order.h"
#include "views/trades/clearingmodels.h"
#include "views/trades/clearingpanel.h"
#include "views/prices/connectmodel.h"
#include "views/prices/connectview.h"
#include "views/grid/consolegrid.h"
#include "views/window/mainwindow.h"
#include "views/groups/templatesdialoghost.h"
#include "views/groups/templatesview.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestSupport::DemoPassword;

// The visible tabs' captions; the counts that the Accounts and Exposure views add to theirs are
// left out (their own tests check them).
QStringList visibleTabs(const QTabWidget *pages)
{
    // Views put their row counts into their captions; the "Last  price" tab's own caption has
    // two blanks until its view counts the rows.
    static const QRegularExpression counted(
        QStringLiteral("^(Accounts|Exposure|MT4|Last price) \\(\\d+\\)$"));
    QStringList names;
    // Hidden tabs stay in the widget, so only the visible ones are listed.
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        // A counted caption keeps just its name, e.g. "Accounts (12)" becomes "Accounts". Other
        // captions, "Connect (1)" among them, pass through whole.
        const QRegularExpressionMatch match = counted.match(pages->tabText(i));
        QString name = match.hasMatch() ? match.captured(1) : pages->tabText(i);
        // The two-blank "Last  price" caption is spelled with one blank, so both forms compare
        // equal.
        names << name.replace(QStringLiteral("Last  price"), QStringLiteral("Last price"));
    }
    return names;
}

using TestSupport::SeededSession;

// Runs one statement on the given database session and returns ExecQuery's result; the window then
// picks up the change on its own.
bool runStatement(DbSession &db, const QString &text)
{
    DbQuery query(db, text);
    return ExecQuery(query);
}

// Answers the Template tab's questions from a list; Cancel once the list is used up.
struct AnsweringTemplatesHost final : TemplatesDialogHost
{
    // Answers are handed out in order; once the list is empty, every ask returns Cancel.
    QList<Answer> answers;
    // Records each question in order, so a test can count how many exits consulted the host.
    QStringList asked;
    // templateSymbols offers no list, confirm always agrees, and tell shows nothing.
    std::optional<QStringList> templateSymbols(const QStringList &) override { return {}; }
    Answer ask(const QString &question) override
    {
        asked.append(question);
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    bool confirm(const QString &) override { return true; }
    void tell(const QString &) override {}
};

// Logs in through the Admin page's fields with the demo password, the way a manager would.
void login(TFormZovaruzIdezid &window, const QString &name = "admin")
{
    window.loginNameEdit()->setText(name);
    window.loginPasswordEdit()->setText(DemoPassword);
    window.BitBtnLoginClick();
}

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT
private slots:
    // Settings are isolated once for the whole run, and init then points each test at its own
    // folder.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void statusLabelsFollowTheLink();
    void debugTabShowsTheLines();
    void settingsPageLogin();
    void closeSavesTheWindowLayout();
    void firstStartOpensMaximized();
    void layoutRestoredWithinTheScreen_data();
    void layoutRestoredWithinTheScreen();
    void loadShowsProgressAndCloseStopsIt();
    void traderToggleFollowsTheLocalSetting();
    void leavingCopierWithUnsavedRules();
    void unsavedTemplateEditsGateEveryExit();
    void wheelAndDoubleClick();
    void windowFollowsBridgeAndDatabase();
    void tradingViewsFollowTheBridge();

private:
    // Holds the running test's temporary settings folder; each init replaces it.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestMainWindow::init()
{
    // Every test starts on a settings store of its own.
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    SetSettingsFolderForTests(m_settings->path());
    // The window opens maximized on a first start; the tests size it themselves.
    WriteSettingInt("MaximizedMainManager", 0);
}

// The socket label starts at "Wait". Status 1 gives "Ok" in the Ok colour and status 2 gives
// "Failure", but after markServerClosed status 2 reads "Close". Statuses 4 and 5 drive the server
// label instead, as "Ok" and "Failure".
void TestMainWindow::statusLabelsFollowTheLink()
{
    ConsoleSession session;
    TFormZovaruzIdezid window(&session);
    BridgeLink *link = session.link();
    QCOMPARE(window.LabelStatusConnectSocket()->text(), QString("Wait"));
    link->SetStatusConnect(1);
    QCOMPARE(window.LabelStatusConnectSocket()->text(), QString("Ok"));
    QCOMPARE(window.LabelStatusConnectSocket()->palette().color(QPalette::WindowText),
             QColor(linkLabelColor(LinkLabelState::Ok)));
    link->SetStatusConnect(2);
    QCOMPARE(window.LabelStatusConnectSocket()->text(), QString("Failure"));
    link->markServerClosed();
    link->SetStatusConnect(2);
    QCOMPARE(window.LabelStatusConnectSocket()->text(), QString("Close"));
    link->SetStatusConnect(4);
    QCOMPARE(window.LabelStatusConnectServer()->text(), QString("Ok"));
    link->SetStatusConnect(5);
    QCOMPARE(window.LabelStatusConnectServer()->text(), QString("Failure"));
}

void TestMainWindow::debugTabShowsTheLines()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    TFormZovaruzIdezid window(&seeded.session);
    login(window);
    QVERIFY(seeded.session.isLoaded());
    auto *text = window.pages()->widget(window.tabIndex(MainTab::Debug))
                     ->findChild<QPlainTextEdit *>("MemoDebug");
    QVERIFY(text);
    // Two lines queued in the session show up in order after three ticks. Three more ticks bring
    // no repeat, so each line reaches the text once.
    seeded.session.CreateLog("first line");
    seeded.session.CreateLog("second line");
    // The debug step runs every third tick.
    for (int i = 0; i < 3; ++i)
        window.TimerViewTimer();
    QVERIFY(text->toPlainText().contains("first line"));
    QVERIFY(text->toPlainText().indexOf("first line") < text->toPlainText().indexOf("second line"));
    for (int i = 0; i < 3; ++i)
        window.TimerViewTimer(); // nothing new, nothing repeated
    QCOMPARE(text->toPlainText().count("first line"), 1);
    seeded.session.shutdown();
}

void TestMainWindow::settingsPageLogin()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    MemorySecretStore *store = static_cast<MemorySecretStore *>(&session.secretStore());

    TFormZovaruzIdezid window(&session);
    QStringList messages;
    connect(&window, &TFormZovaruzIdezid::userMessage, this,
            [&messages](const QString &m) { messages << m; });
    QTabWidget *pages = window.pages();
    // Before login only Admin is visible.
    QCOMPARE(visibleTabs(pages), QStringList{"Admin"});
    QCOMPARE(window.activeTab(), MainTab::Admin);

    window.loginNameEdit()->setText("admin");
    window.loginPasswordEdit()->setText("wrong");
    // A wrong password is reported both through userMessage and in the label. It empties the
    // password field and leaves the tabs as they were.
    window.BitBtnLoginClick();
    QCOMPARE(messages, QStringList{"Invalid password or username"});
    QCOMPARE(window.loginMessage()->text(), QString("Invalid password or username"));
    QVERIFY(!session.isLoggedIn());
    QCOMPARE(visibleTabs(pages), QStringList{"Admin"});
    QVERIFY(window.loginPasswordEdit()->text().isEmpty());

    window.loginPasswordEdit()->setText("demo-dealer");
    window.BitBtnLoginClick();
    QVERIFY(session.isLoggedIn());
    // The login loaded the model: the seeded source is on the connections page. The one source
    // has no MT4 groups, so "Groups", "MT4" and "Reports" stay hidden.
    QVERIFY(session.isLoaded());
    QCOMPARE(visibleTabs(pages),
             QStringList({"Trades", "Exposure", "Accounts", "Copier", "Ticks", "Connect (1)", "Log",
                          "Last price", "Debug", "Template", "Admin"}));
    // All MainTabCount tabs stay in the widget; login only changes which of them are visible.
    QCOMPARE(pages->count(), MainTabCount);
    QCOMPARE(window.activeTab(), MainTab::Trades);
    QCOMPARE(window.connectView()->model()->rowCount(), 1);
    QCOMPARE(window.connectView()->model()->index(0, 2).data().toString(), QString("MT4_SERVER"));
    QCOMPARE(window.windowTitle(), QString("Manager server name db.example"));
    QCOMPARE(window.lampCount(), 1);

    // Logging in again with other credentials reloads the model from scratch.
    QSignalSpy unloaded(&session, &ConsoleSession::modelUnloaded);
    QSignalSpy loaded(&session, &ConsoleSession::modelLoaded);
    // A second manager with every right is seeded. Logging in as that manager unloads and reloads
    // the model exactly once each.
    QVERIFY(SeedManager(*session.database(), "second", "second-pw", AllManagerRights(QString())) >
            0);
    window.loginNameEdit()->setText("second");
    window.loginPasswordEdit()->setText("second-pw");
    window.BitBtnLoginClick();
    QCOMPARE(session.manager().Manager_name, QString("second"));
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(window.connectView()->model()->rowCount(), 1);
    QCOMPARE(window.lampCount(), 1);
    // The login is remembered per database server: the name in the settings, the password only
    // in the credential store.
    QCOMPARE(ReadSetting("ManagerNamedb.example"), QString("second"));
    QCOMPARE(store->storedSecret("ManagerPasssowrddb.example"),
             std::optional<QString>("second-pw"));
    QVERIFY(ReadSetting("ManagerPasssowrddb.example").isEmpty());
    session.shutdown();
}

// Closing writes width 900, height 700 and a non-negative position. A stored width of the screen's
// width minus 10 is taken as it is. A stored 100 is raised to 680, and resizing below 680 by 660
// is held at that minimum.
void TestMainWindow::closeSavesTheWindowLayout()
{
    ConsoleSession session;
    QSize screen;
    {
        TFormZovaruzIdezid window(&session);
        screen = window.screen()->size();
        window.resize(900, 700);
        window.move(40, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
    }
    QCOMPARE(ReadSettingInt("WidthMainManager"), 900);
    QCOMPARE(ReadSettingInt("HeightMainManager"), 700);
    QVERIFY(ReadSettingInt("LeftMainManager") >= 0);
    QVERIFY(ReadSettingInt("TopMainManager") >= 0);
    // The next window comes up with that size where the screen holds it; never below the
    // minimum.
    WriteSettingInt("WidthMainManager", screen.width() - 10);
    TFormZovaruzIdezid again(&session);
    QCOMPARE(again.width(), screen.width() - 10);
    WriteSettingInt("WidthMainManager", 100);
    TFormZovaruzIdezid small(&session);
    QCOMPARE(small.width(), 680);
    small.resize(300, 200);
    QCOMPARE(small.size(), QSize(680, 660));
}

void TestMainWindow::firstStartOpensMaximized()
{
    // The value -1 reads as no record, so the first window opens maximized and its close stores 1;
    // the second window is again maximized.
    WriteSettingInt("MaximizedMainManager", -1); // as never stored
    ConsoleSession session;
    {
        TFormZovaruzIdezid first(&session);
        QVERIFY(first.windowState() & Qt::WindowMaximized);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.close();
    }
    QCOMPARE(ReadSettingInt("MaximizedMainManager"), 1);
    TFormZovaruzIdezid second(&session);
    QVERIFY(second.windowState() & Qt::WindowMaximized);
    // Closed at a size of its own, it comes back at that size, not maximized.
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // Shown normal, resized to 720 and closed, the window stores 0, and the third window opens
    // normal at width 720.
    second.showNormal();
    second.resize(720, 660);
    // QTRY waits for the window system to apply the resize before close records the size.
    QTRY_COMPARE(second.width(), 720);
    second.close();
    QCOMPARE(ReadSettingInt("MaximizedMainManager"), 0);
    TFormZovaruzIdezid third(&session);
    QVERIFY(!(third.windowState() & Qt::WindowMaximized));
    QCOMPARE(third.width(), 720);
}

// On a screen 1920 wide, the rows store 1919, 1920 and 4000 as both the width and the left edge.
void TestMainWindow::layoutRestoredWithinTheScreen_data()
{
    // Offsets from the screen's width; "restored" says whether the value is taken.
    QTest::addColumn<int>("widthFromScreen");
    QTest::addColumn<bool>("restored");
    QTest::newRow("just inside the screen") << -1 << true;
    QTest::newRow("as wide as the screen") << 0 << false;
    QTest::newRow("wider than the screen") << 2080 << false;
}

// A stored width and left edge are taken only when below the screen's width. At or above it, both
// fall back to what a window with no stored layout gets.
void TestMainWindow::layoutRestoredWithinTheScreen()
{
    QFETCH(int, widthFromScreen);
    QFETCH(bool, restored);
    ConsoleSession session;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    TFormZovaruzIdezid plain(&session);
    const QSize designed = plain.size();
    const QPoint designedAt = plain.pos();
    WriteSettingInt("WidthMainManager", screen.width() + widthFromScreen);
    WriteSettingInt("LeftMainManager", screen.width() + widthFromScreen);
    TFormZovaruzIdezid window(&session);
    QCOMPARE(window.width(), restored ? screen.width() + widthFromScreen : designed.width());
    QCOMPARE(window.pos().x(), restored ? screen.width() + widthFromScreen : designedAt.x());
    // Zero and negative values are never restored.
    WriteSettingInt("WidthMainManager", 0);
    WriteSettingInt("LeftMainManager", -20);
    TFormZovaruzIdezid zero(&session);
    QCOMPARE(zero.width(), designed.width());
    QCOMPARE(zero.pos().x(), designedAt.x());
}

void TestMainWindow::loadShowsProgressAndCloseStopsIt()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    // The session is logged in at start-up. ReCreate then reloads it while a zero-interval timer
    // samples the window from the event loop that ReCreate keeps running.
    QCOMPARE(session.login("admin", DemoPassword, LoginPlace::StartUp).status,
             LoginStatus::LoggedIn);
    TFormZovaruzIdezid window(&session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // What the window shows while the load runs, seen from its own event loop.
    struct Seen
    {
        QString caption;
        int value;
        int maximum;
        bool panelShown;
        bool tabsShown;
        bool cycleActive;
    };
    QList<Seen> seen;
    QTimer watcher;
    watcher.setInterval(0);
    // The sampler records only during a load and only when the caption changes, so seen holds one
    // entry per load step.
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (!window.isLoading())
            return;
        const Seen now{window.loadCaption()->text(), window.loadProgress()->value(),
                       window.loadProgress()->maximum(), window.loadCaption()->isVisible(),
                       window.pages()->isVisible(), session.refreshCycle().isActive()};
        if (seen.isEmpty() || seen.last().caption != now.caption)
            seen << now;
    });
    watcher.start();
    QVERIFY(window.ReCreate());
    watcher.stop();
    QVERIFY(session.isLoaded());
    // Six or more distinct steps are seen, each with the load panel up, the tabs hidden, the
    // refresh cycle idle and a progress maximum of 8.
    QVERIFY(seen.size() >= 6);
    QStringList captions;
    for (const Seen &s : seen) {
        captions << s.caption;
        QVERIFY(s.panelShown);
        QVERIFY(!s.tabsShown);
        // No refresh tick reads the model while it loads.
        QVERIFY(!s.cycleActive);
        QCOMPARE(s.maximum, 8);
    }
    QVERIFY2(captions.contains("Loading orders"), qPrintable(captions.join('|')));
    // Progress never falls from one step to the next; is_sorted with < also accepts equal
    // neighbours.
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend(),
                           [](const Seen &a, const Seen &b) { return a.value < b.value; }));
    QVERIFY(window.pages()->isVisible());
    QVERIFY(session.refreshCycle().isActive());
    QCOMPARE(window.activeTab(), MainTab::Trades);

    // "Close" during a reload stops it; nothing half loaded stays and the window closes.
    bool clicked = false;
    // A second handler on the same timer presses Close once, at the "Loading user" step, while the
    // first handler still records.
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (window.isLoading() && window.loadCaption()->text() == "Loading user" && !clicked) {
            clicked = true;
            window.findChild<QPushButton *>("BitBtnClose")->click();
        }
    });
    watcher.start();
    // A stopped ReCreate returns false and leaves the window hidden, the model unloaded, and no
    // sources or lamps.
    QVERIFY(!window.ReCreate());
    watcher.stop();
    QVERIFY(clicked);
    QVERIFY(!window.isVisible());
    QVERIFY(!session.isLoaded());
    QVERIFY(session.ListSource().empty());
    QCOMPARE(window.lampCount(), 0);
    session.shutdown();
}

void TestMainWindow::traderToggleFollowsTheLocalSetting()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    TFormZovaruzIdezid window(&seeded.session);
    window.resize(1240, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Before login, the trader button, side panel and summary strip are all hidden.
    QVERIFY(window.traderButton()->isHidden());
    QVERIFY(window.sidePanel()->isHidden());
    QVERIFY(window.summaryStrip()->isHidden());

    // Absent, the local "ShowTrade" counts as down.
    login(window);
    QVERIFY(window.traderButton()->isVisible());
    QVERIFY(window.traderButton()->isChecked());
    QVERIFY(window.sidePanel()->isVisible());
    QVERIFY(window.summaryStrip()->isVisible());
    // Shown, the panel takes its default width, not the splitter's narrow size hint; hidden and
    // shown again it comes back at the width it had.
    QTRY_COMPARE(window.sidePanel()->width(), 400);
    // One click releases the button, hides the panel and writes "off". A second click writes "on"
    // and brings the panel back at width 400.
    QTest::mouseClick(window.traderButton(), Qt::LeftButton);
    QVERIFY(!window.traderButton()->isChecked());
    QVERIFY(window.sidePanel()->isHidden());
    QCOMPARE(ReadSetting("ShowTrade"), QString("off"));
    QTest::mouseClick(window.traderButton(), Qt::LeftButton);
    QCOMPARE(ReadSetting("ShowTrade"), QString("on"));
    QTRY_COMPARE(window.sidePanel()->width(), 400);

    // Stored "off", the next start comes up released.
    WriteSetting("ShowTrade", "off");
    TFormZovaruzIdezid next(&seeded.session);
    next.show();
    // ReCreate's load reads the stored "off", leaving the button released and the panel hidden.
    QVERIFY(next.ReCreate());
    QVERIFY(!next.traderButton()->isChecked());
    QVERIFY(next.sidePanel()->isHidden());
    seeded.session.shutdown();
}

void TestMainWindow::leavingCopierWithUnsavedRules()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(false, &error), qPrintable(error));
    TFormZovaruzIdezid window(&seeded.session);
    login(window);
    QTabWidget *pages = window.pages();
    int asked = 0;
    bool stay = true;
    // The question's answer is true to stay on Copier and false to leave.
    window.setLeaveCopierQuestion([&] {
        ++asked;
        return stay;
    });
    pages->setCurrentIndex(window.tabIndex(MainTab::Copier));
    QCOMPARE(window.activeTab(), MainTab::Copier);
    // Nothing unsaved: no question.
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));
    QCOMPARE(asked, 0);
    QCOMPARE(window.activeTab(), MainTab::Connect);

    pages->setCurrentIndex(window.tabIndex(MainTab::Copier));
    // Marking the rules unsaved makes the next tab change ask first.
    window.setKeySaveRules(1);
    // "Yes" keeps the manager on the tab to save.
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));
    QCOMPARE(asked, 1);
    // Staying moves the tab back to Copier, and the stored SelectActivePage keeps Copier's index.
    QCOMPARE(window.activeTab(), MainTab::Copier);
    QCOMPARE(pages->currentIndex(), window.tabIndex(MainTab::Copier));
    QCOMPARE(ReadSettingInt("SelectActivePage"), window.tabIndex(MainTab::Copier));
    // "No" lets the change go on.
    stay = false;
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));
    QCOMPARE(asked, 2);
    QCOMPARE(window.activeTab(), MainTab::Connect);
    QCOMPARE(ReadSettingInt("SelectActivePage"), window.tabIndex(MainTab::Connect));
    seeded.session.shutdown();
}

// Leaving the tab, a reload and closing the window all ask the same question about the
// Template tab's unsaved edits; Cancel keeps the manager where he is, Discard lets him go.
void TestMainWindow::unsavedTemplateEditsGateEveryExit()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    TFormZovaruzIdezid window(&seeded.session);
    login(window);
    AnsweringTemplatesHost host;
    TTemplatesView *templates = window.templatesView();
    templates->setDialogHost(&host);
    QTabWidget *pages = window.pages();
    pages->setCurrentIndex(window.tabIndex(MainTab::Template));
    QCOMPARE(window.activeTab(), MainTab::Template);
    QVERIFY(templates->FormShablon());
    auto *spin = qobject_cast<QSpinBox *>(templates->control("CorrectCreateASell"));
    QVERIFY(spin);
    // Raising CorrectCreateASell by 3 gives the Template tab an unsaved edit.
    spin->setValue(spin->value() + 3);
    QVERIFY(templates->hasUnsavedEdits());

    // The host has no answers, so each question gets Cancel. The tab change, ReCreate and close
    // are each refused, one question per exit, and the edit remains.
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));
    QCOMPARE(host.asked.size(), 1);
    QCOMPARE(window.activeTab(), MainTab::Template);
    QVERIFY(!window.ReCreate());
    QCOMPARE(host.asked.size(), 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QCOMPARE(host.asked.size(), 3);
    QVERIFY(window.isVisible());
    QVERIFY(templates->hasUnsavedEdits());

    // A single No answer lets close go through and discards the edit.
    host.answers = {TemplatesDialogHost::Answer::No};
    QVERIFY(window.close());
    QCOMPARE(host.asked.size(), 4);
    QVERIFY(!templates->hasUnsavedEdits());
    seeded.session.shutdown();
}

void TestMainWindow::wheelAndDoubleClick()
{
    ConsoleSession session;
    TFormZovaruzIdezid window(&session);
    // A combo box and a 30-row grid are placed on the Admin page, so the window's wheel and
    // double-click handling is checked on plain child widgets.
    auto *combo = new QComboBox(window.pages()->widget(window.tabIndex(MainTab::Admin)));
    combo->addItems({"a", "b", "c"});
    auto *grid = new QTableWidget(30, 3, window.pages()->widget(window.tabIndex(MainTab::Admin)));
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 3; ++c)
            grid->setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
    grid->resize(300, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->show();
    grid->show();

    // Sends one wheel notch (delta -120, scrolling down) straight to the widget's centre, without
    // moving the real mouse.
    const auto wheel = [](QWidget *target, int delta) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // A combo box without the focus keeps its value; with the focus it changes.
    combo->setCurrentIndex(1);
    window.activateWindow();
    grid->setFocus();
    // The grid has the focus, so the wheel over the combo leaves it at index 1.
    wheel(combo, -120);
    QCOMPARE(combo->currentIndex(), 1);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    // With the focus, the same notch moves it to index 2.
    wheel(combo, -120);
    QCOMPARE(combo->currentIndex(), 2);
    // A grid scrolls by the wheel, focus or not.
    grid->clearFocus();
    const int top = grid->verticalScrollBar()->value();
    wheel(grid->viewport(), -120);
    QVERIFY(grid->verticalScrollBar()->value() > top);

    // A double click copies the cell's text, except in the first column.
    QApplication::clipboard()->setText("before");
    // rowAt(5) is the row at the top of the viewport after the scroll, so the clicked cell is on
    // screen; its column 2 text goes to the clipboard.
    const QRect cell = grid->visualRect(grid->model()->index(grid->rowAt(5), 2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(QApplication::clipboard()->text(),
             QString("r%1c2").arg(grid->rowAt(5)));
    QApplication::clipboard()->setText("before");
    const QRect first = grid->visualRect(grid->model()->index(grid->rowAt(5), 0));
    // A double click in column 0 leaves the clipboard as it was.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
}

void TestMainWindow::windowFollowsBridgeAndDatabase()
{
    // Needs the simulator program named by BRIDGE_SIM; without it, the macro ends the test here.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;

    TestSupport::SimProcess bridge;
    // The simulator is seeded with 5 and set to short log and status intervals, so lines and
    // status reports arrive quickly.
    QVERIFY2(bridge.start(seeded, {"--log-interval", "0.1", "--status-interval", "0.5", "--seed", "5"},
                          &error),
             qPrintable(error));

    TFormZovaruzIdezid window(&session);
    QStringList messages;
    connect(&window, &TFormZovaruzIdezid::userMessage, this,
            [&messages](const QString &m) { messages << m; });
    window.resize(1100, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    login(window);
    QVERIFY(session.isLoaded());
    QTabWidget *pages = window.pages();
    // The console's own aggregator has no row on the connections page.
    const auto connections =
        std::count_if(session.ListSource().cbegin(), session.ListSource().cend(),
                      [](const auto &source) { return !source->IsAggregator(); });
    // The demo's administrator sees every tab.
    QCOMPARE(visibleTabs(pages),
             QStringList({"Trades", "Exposure", "Accounts", "Copier", "Groups", "MT4", "Ticks",
                          QString("Connect (%1)").arg(connections), "Log", "Last price", "Debug",
                          "Template", "Reports", "Admin"}));
    QCOMPARE(window.activeTab(), MainTab::Trades);
    QCOMPARE(window.versionLabel()->text().left(9), QString("VERSION  "));

    // Link up, lamps laid out 20 pixels apart from x = 350 and lit by the sources' status.
    QTRY_COMPARE_WITH_TIMEOUT(window.LabelStatusConnectSocket()->text(), QString("Ok"), 20000);
    // At least two lamps appear. The first source that has a lamp sits at FirstLampX, takes the
    // source name as its tooltip, and turns Lit once its status arrives.
    QVERIFY(window.lampCount() >= 2);
    const TSource *first = nullptr;
    for (const auto &source : session.ListSource()) {
        if (window.lampOf(source.get())) {
            first = source.get();
            break;
        }
    }
    QVERIFY(first);
    QCOMPARE(window.lampOf(first)->x(), TFormZovaruzIdezid::FirstLampX);
    QCOMPARE(window.lampOf(first)->toolTip(), first->NameSource);
    QTRY_VERIFY_WITH_TIMEOUT(window.lampOf(first)->property("lampState").toInt() ==
                                 int(LampState::Lit),
                             20000);
    const QList<QLabel *> lamps = window.findChildren<QLabel *>("LampSource");
    QCOMPARE(lamps.size(), window.lampCount());
    // The version label starts right of the last lamp: with three lamps, at no less than
    // FirstLampX + 2 × 20 + 14.
    QVERIFY(window.versionLabel()->x() >= TFormZovaruzIdezid::FirstLampX +
                                              (window.lampCount() - 1) * 20 + 14);

    // The error indicator on a kind-3 line, at the right, left of "Close".
    pages->setCurrentIndex(window.tabIndex(MainTab::Log));
    QTRY_VERIFY_WITH_TIMEOUT(window.errorIndicator()->isVisible(), 30000);
    auto *close = window.findChild<QPushButton *>("BitBtnClose");
    // The indicator's right edge sits 4 pixels left of Close, and the indicator lies right of the
    // version label.
    QCOMPARE(window.errorIndicator()->geometry().right(), close->x() - 4);
    QVERIFY(window.errorIndicator()->x() > window.versionLabel()->geometry().right());
    // Arriving on Log does not hide it, leaving Log does.
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));
    // Leaving Log hides the indicator and a later kind-3 line shows it again. Clicking it opens
    // Log and stores that tab as SelectActivePage.
    QVERIFY(window.errorIndicator()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(window.errorIndicator()->isVisible(), 30000);
    QTest::mouseClick(window.errorIndicator(), Qt::LeftButton);
    QCOMPARE(window.activeTab(), MainTab::Log);
    QCOMPARE(ReadSettingInt("SelectActivePage"), window.tabIndex(MainTab::Log));
    pages->setCurrentIndex(window.tabIndex(MainTab::Connect));

    // "UBM" taking "ShowLog" away hides the Log tab; the active tab stays.
    std::unique_ptr<DbSession> writer = seeded.writer();
    // The admin's rights lose ShowLog through the writer session. The window picks this up and
    // hides the Log tab, while Connect stays active and the tab count is unchanged.
    QStringList rights = session.rights().permission();
    SetParamOnOff(rights, "ShowLog", false);
    DbQuery update(*writer, "UPDATE USER_MANAGER SET PERMISSION = :P WHERE USER_MANAGER = 'admin'");
    update.bind(":P", ParamListToText(rights));
    QVERIFY(ExecQuery(update));
    QTRY_VERIFY_WITH_TIMEOUT(!pages->isTabVisible(window.tabIndex(MainTab::Log)), 10000);
    QCOMPARE(window.activeTab(), MainTab::Connect);
    QCOMPARE(pages->count(), MainTabCount);

    // "SOU": a new source gets its lamp and row; blocking it takes both away again.
    const int lampsBefore = window.lampCount();
    // A new source adds one lamp and one Connect row. Blocking it removes both, and GetSourcePK no
    // longer finds it.
    const int pk = SeedSource(*writer, "Late venue", {"SOURCE=MT4_SERVER"});
    QVERIFY(pk > 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.lampCount(), lampsBefore + 1, 10000);
    QCOMPARE(window.connectView()->model()->rowCount(), int(connections) + 1);
    QVERIFY(runStatement(*writer,
                         QString("UPDATE BRIDGE_SOURCE SET BLOCK_SOURCE = 1 WHERE PK_SOURCE = %1")
                             .arg(pk)));
    QTRY_COMPARE_WITH_TIMEOUT(window.lampCount(), lampsBefore, 10000);
    QCOMPARE(window.connectView()->model()->rowCount(), int(connections));
    QVERIFY(!session.GetSourcePK(pk));
    // The remaining lamps are packed again from FirstLampX, LampStep apart, in ListSource order.
    int x = TFormZovaruzIdezid::FirstLampX;
    for (const auto &source : session.ListSource()) {
        if (QLabel *lamp = window.lampOf(source.get())) {
            QCOMPARE(lamp->x(), x);
            x += TFormZovaruzIdezid::LampStep;
        }
    }

    // A blocked manager is told and the window closes.
    QVERIFY(runStatement(*writer,
                         "UPDATE USER_MANAGER SET BLOCK_MANAGER = 1 WHERE USER_MANAGER = 'admin'"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    QVERIFY(messages.contains("User  blocked Super Admin"));
    session.shutdown();
}

void TestMainWindow::tradingViewsFollowTheBridge()
{
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    QString error;
    SeededSession seeded;
    QVERIFY2(seeded.create(true, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    TestSupport::SimProcess bridge;
    // The simulator is seeded with 7 and trades every 0.2 seconds, so positions appear and change
    // while the test waits.
    QVERIFY2(bridge.start(seeded, {"--trade-interval", "0.2", "--seed", "7"}, &error),
             qPrintable(error));

    TFormZovaruzIdezid window(&session);
    window.resize(1240, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    login(window);
    QVERIFY(session.isLoaded());
    QCOMPARE(window.activeTab(), MainTab::Trades);
    QTRY_COMPARE_WITH_TIMEOUT(window.LabelStatusConnectSocket()->text(), QString("Ok"), 20000);

    // The Trades tab shows an MT4 server's positions, its title counting the rows.
    TTradesView *trades = window.tradesView();
    // The Trades view follows a source whose GetServerMT4 is set, and its first tab caption counts
    // the positions, e.g. "Position (12)".
    QVERIFY(trades->source());
    QVERIFY(trades->source()->GetServerMT4());
    PositionsModel *positions = trades->positionsModel();
    QTRY_VERIFY_WITH_TIMEOUT(positions->objectCount() > 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(trades->pages()->tabText(0),
                              QString("Position (%1)").arg(positions->objectCount()), 5000);

    // The side panel shows a clearing venue; the summary strip its figures.
    QVERIFY(window.traderButton()->isChecked());
    QVERIFY(window.sidePanel()->isVisible());
    TClearingPanel *panel = window.clearingPanel();
    QVERIFY(panel->source());
    QTRY_VERIFY_WITH_TIMEOUT(
        window.findChild<QLabel *>("LabelValueServer")->text().startsWith("Value Server"), 5000);

    // With the link switch on, choosing a covered position selects its clearing copy.
    const TOrderMainNew *covered = nullptr;
    int row = -1;
    // The lambda runs again on each QTRY retry, looking for a position whose Order_CL has a
    // ParentOrder, and keeps the first such row.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int r = 0; r < positions->objectCount(); ++r) {
                const TOrderMainNew *order = positions->orderAt(r);
                if (order && order->Order_CL && order->Order_CL->ParentOrder) {
                    covered = order;
                    row = r;
                    return true;
                }
            }
            return false;
        }(),
        30000);
    // The panel shows the covering order's parent source on its FixOrders page when that page is
    // shown, otherwise on Orders. The partner row is then looked up in the model of that same
    // page.
    panel->setSource(covered->Order_CL->ParentOrder);
    const bool fix = panel->pageShown(TClearingPanel::Page::FixOrders);
    panel->showPage(fix ? TClearingPanel::Page::FixOrders : TClearingPanel::Page::Orders);
    QVERIFY(panel->canFollowLink());
    if (!trades->linkSwitchOn())
        trades->linkSwitch()->click();
    QVERIFY(trades->linkSwitchOn());
    ConsoleGridView *grid = trades->positionsGrid();
    // With the link switch on, selecting the covered row in column 4 moves the panel grid's
    // current row to the clearing copy.
    grid->setCurrentIndex(positions->index(row, 4));
    ConsoleGridView *panelGrid =
        panel->gridOf(fix ? TClearingPanel::Page::FixOrders : TClearingPanel::Page::Orders);
    const int partnerRow = fix ? panel->fixOrdersModel()->rowOfOriginal(covered->Order_CL)
                               : panel->ordersModel()->rowOf(covered->Order_CL);
    QVERIFY(partnerRow >= 0);
    QCOMPARE(panelGrid->currentIndex().row(), partnerRow);

    // Live: the bridge keeps trading and the title follows the rows.
    const int before = positions->objectCount();
    // Live trading changes the count, and the caption follows within five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(positions->objectCount() != before, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(trades->pages()->tabText(0),
                              QString("Position (%1)").arg(positions->objectCount()), 5000);
    session.shutdown();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
