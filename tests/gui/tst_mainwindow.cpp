#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "model/consolesession.h"
#include "views/mainwindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

class TestMainWindow final : public QObject
{
    Q_OBJECT
private slots:
    void statusLabelsFollowTheLink();
    void debugTabShowsTheLines();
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

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
