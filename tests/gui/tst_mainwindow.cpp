#include "database/dbsession.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "support/dbtest.h"
#include "link/debuglog.h"
#include "model/consolesession.h"
#include "views/mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow final : public QObject
{
    Q_OBJECT
private slots:
    void statusLabelsFollowTheLink();
    void debugTabShowsTheLines();
    void settingsPageLogin();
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
    QCOMPARE(visibleTabs(), QStringList({"Settings", "Debug"}));
    // The login is remembered per database server: the name in the settings, the password only
    // in the credential store.
    QCOMPARE(ReadSetting("ManagerNamedb.example"), QString("admin"));
    QCOMPARE(store->storedSecret("ManagerPasssowrddb.example"),
             std::optional<QString>("demo-dealer"));
    QVERIFY(ReadSetting("ManagerPasssowrddb.example").isEmpty());
    session.shutdown();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
