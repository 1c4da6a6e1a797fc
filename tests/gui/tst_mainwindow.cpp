#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "support/dbtest.h"
#include "support/harness.h"
#include "link/debuglog.h"
#include "session/consolesession.h"
#include "views/mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void statusLabelsFollowTheLink();
    void debugTabShowsTheLines();
    void settingsPageLogin();
    void closeSavesTheWindowLayout();
};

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
    ConsoleSession session;
    TFormZovaruzIdezid window(&session);
    session.CreateLog("first line");
    session.CreateLog("second line");
    window.TimerViewTimer();
    const QString text = window.debugText()->toPlainText();
    QVERIFY(text.contains("first line"));
    QVERIFY(text.indexOf("first line") < text.indexOf("second line"));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d first line").match(text).hasMatch());
    window.TimerViewTimer(); // nothing new, nothing repeated
    QCOMPARE(window.debugText()->toPlainText().count("first line"), 1);
}

void TestMainWindow::settingsPageLogin()
{
    QTemporaryDir settingsDir;
    SetSettingsFolderForTests(settingsDir.path());
    DbTest::TestDatabase db;
    QString error;
    QVERIFY2(db.createSeeded("sqlite", &error), qPrintable(error));

    ConsoleSession session;
    auto secrets = std::make_unique<MemorySecretStore>();
    MemorySecretStore *store = secrets.get();
    session.setSecretStore(std::move(secrets));
    StartConfig config;
    config.databaseAddress = "db.example";
    config.configLines = QStringList{"DB_DRIVER=QSQLITE", "DB_NAME=" + db.config().databaseName};
    session.configure(config);
    QVERIFY(session.openDatabase(&error));

    TFormZovaruzIdezid window(&session);
    QStringList messages;
    connect(&window, &TFormZovaruzIdezid::userMessage, this,
            [&messages](const QString &m) { messages << m; });
    QTabWidget *pages = window.pages();
    auto visibleTabs = [pages] {
        QStringList names;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                names << pages->tabText(i);
        return names;
    };
    QCOMPARE(visibleTabs(), QStringList{"Settings"});

    window.loginNameEdit()->setText("admin");
    window.loginPasswordEdit()->setText("wrong");
    window.BitBtnLoginClick();
    QCOMPARE(messages, QStringList{"Invalid password or username"});
    QCOMPARE(window.loginMessage()->text(), QString("Invalid password or username"));
    QVERIFY(!session.isLoggedIn());
    QCOMPARE(visibleTabs(), QStringList{"Settings"});
    QVERIFY(window.loginPasswordEdit()->text().isEmpty());

    window.loginPasswordEdit()->setText("demo-dealer");
    window.BitBtnLoginClick();
    QVERIFY(session.isLoggedIn());
    // The login loaded the model: the seeded source is on the connections page.
    QVERIFY(session.isLoaded());
    QCOMPARE(visibleTabs(), QStringList({"Connect (1)", "Settings", "Debug"}));
    QCOMPARE(window.connectGrid()->rowCount(), 1);
    QCOMPARE(window.connectGrid()->item(0, 2)->text(), QString("MT4_SERVER"));
    QCOMPARE(window.windowTitle(), QString("Manager server name db.example"));

    // Logging in again with other credentials reloads the model from scratch.
    QSignalSpy unloaded(&session, &ConsoleSession::modelUnloaded);
    QSignalSpy loaded(&session, &ConsoleSession::modelLoaded);
    QVERIFY(SeedManager(*session.database(), "second", "second-pw", AllManagerRights(QString())) >
            0);
    window.loginNameEdit()->setText("second");
    window.loginPasswordEdit()->setText("second-pw");
    window.BitBtnLoginClick();
    QCOMPARE(session.manager().Manager_name, QString("second"));
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(window.connectGrid()->rowCount(), 1);
    // The login is remembered per database server: the name in the settings, the password only
    // in the credential store.
    QCOMPARE(ReadSetting("ManagerNamedb.example"), QString("second"));
    QCOMPARE(store->storedSecret("ManagerPasssowrddb.example"),
             std::optional<QString>("second-pw"));
    QVERIFY(ReadSetting("ManagerPasssowrddb.example").isEmpty());
    session.shutdown();
}

void TestMainWindow::closeSavesTheWindowLayout()
{
    ConsoleSession session;
    {
        TFormZovaruzIdezid window(&session);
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
    // The next window comes up with that size; never below the minimum.
    TFormZovaruzIdezid again(&session);
    QCOMPARE(again.size(), QSize(900, 700));
    WriteSettingInt("WidthMainManager", 100);
    TFormZovaruzIdezid small(&session);
    QCOMPARE(small.width(), 680);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
