// The Log and Debug tabs on a session without a window: kind toggles and their settings, the
// fast filter's history, "Refresh stop" with its bounded queue, and the Debug saves.

#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"
#include "session/consolesession.h"
#include "session/inbound.h"
#include "views/log/debugview.h"
#include "views/log/logmodel.h"
#include "views/log/logview.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Rebuilds the received form of a frame: it decodes the header for the command code, length and
// source pk, and hands on the full bytes, as handleMain takes them.
LinkMessage view(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    return LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes};
}

// An unreadable file yields a marker text, so the endsWith and contains checks fail on it rather
// than on an empty string.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestLogView final : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own temporary settings folder and a session whose viewer holds the log
    // right and the main-admin flag, set before any view reads them. m_fed restarts so that fed
    // lines are numbered from 0.
    void init()
    {
        m_settings = std::make_unique<QTemporaryDir>();
        QVERIFY(m_settings->isValid());
        SetSettingsFolderForTests(m_settings->path());
        m_session = std::make_unique<ConsoleSession>();
        m_fed = 0;
        InboundViewer viewer = m_session->inbound().viewer();
        viewer.showLog = true;
        viewer.mainAdmin = true;
        m_session->inbound().setViewer(viewer);
    }
    void cleanup()
    {
        // The session goes first, then the settings override is cleared; m_settings keeps its
        // folder until the next init replaces it.
        m_session.reset();
        SetSettingsFolderForTests(QString());
    }

    // Only the exact text "off" releases a kind button: ErrorMessage "off" comes up released,
    // while RiskMessage "Off" comes up pressed. For each kind, the button's check state, its
    // "on"/"off" text and the filter's kindShown must agree.
    void kindButtonsShowRestoredState()
    {
        WriteSetting(QStringLiteral("ErrorMessage"), QStringLiteral("off"));
        WriteSetting(QStringLiteral("RiskMessage"), QStringLiteral("Off")); // not "off": down
        TLogView log(*m_session);
        const auto check = [&log](LogKind kind, bool down) {
            QToolButton *button = log.kindButton(kind);
            QCOMPARE(button->isChecked(), down);
            QCOMPARE(button->text(), down ? QStringLiteral("on") : QStringLiteral("off"));
            QCOMPARE(log.model().filter().kindShown[std::size_t(kind)], down);
        };
        check(LogKind::Work, true);
        check(LogKind::Copier, true);
        check(LogKind::Error, false);
        check(LogKind::Warning, true);
        check(LogKind::Risk, true);

        // This feeds three Work lines (kind 0) and two Error lines (kind 3); with Error hidden,
        // the model shows 3 rows.
        feed(0, 3);
        feed(3, 2);
        log.InsertLogMainList();
        QCOMPARE(log.model().rowCount(), 3);
        // Releasing Work stores "off" and leaves 0 rows, and pressing Error stores "on" and shows
        // its 2 lines, so one click both refilters and writes the setting.
        log.kindButton(LogKind::Work)->click();
        check(LogKind::Work, false);
        QCOMPARE(ReadSetting(QStringLiteral("WorkMessage")), QStringLiteral("off"));
        QCOMPARE(log.model().rowCount(), 0);
        log.kindButton(LogKind::Error)->click();
        QCOMPARE(ReadSetting(QStringLiteral("ErrorMessage")), QStringLiteral("on"));
        QCOMPARE(log.model().rowCount(), 2);
        // A new view reads what the clicks stored.
        TLogView again(*m_session);
        check(LogKind::Work, false);
        QVERIFY(!again.kindButton(LogKind::Work)->isChecked());
        QVERIFY(again.kindButton(LogKind::Error)->isChecked());
    }

    void refreshStopKeepsTheNewestBounded()
    {
        WriteSettingInt(QStringLiteral("CountLog"), 1000);
        TLogView log(*m_session);
        QCOMPARE(log.model().countLog(), 1000);
        log.setRefreshStop(true);
        feed(0, 700);
        log.InsertLogMainList();
        feed(0, 800);
        log.InsertLogMainList();
        QCOMPARE(log.model().rowCount(), 0);
        QVERIFY(m_session->inbound().ListLogTimer().isEmpty());
        QCOMPARE(log.waitingCount(), 1000);
        QCOMPARE(log.droppedCount(), 500);
        QCOMPARE(log.findChild<QLabel *>(QStringLiteral("LabelLogWaiting"))->text(),
                 QStringLiteral("Waiting 1000, dropped 500"));
        // Unticking shows the newest at once, newest on top.
        log.setRefreshStop(false);
        QCOMPARE(log.model().rowCount(), 1000);
        QCOMPARE(log.model().lineAt(0)->log_string, QStringLiteral("line 1499"));
        QCOMPARE(log.model().lineAt(999)->log_string, QStringLiteral("line 500"));
        QCOMPARE(log.waitingCount(), 0);
        QVERIFY(log.findChild<QLabel *>(QStringLiteral("LabelLogWaiting"))->text().isEmpty());
        // And live again.
        feed(2, 1);
        log.InsertLogMainList();
        QCOMPARE(log.model().lineAt(0)->log_string, QStringLiteral("line 1500"));
        QCOMPARE(log.model().rowCount(), 1000);
    }

    // A rights change ("UBM") keeps what "Refresh stop" held back while the log stays visible;
    // losing the log right drops it with the rest.
    void rightsChangeKeepsHeldLines_data()
    {
        QTest::addColumn<bool>("showLog");
        QTest::addColumn<int>("waitingAfter");
        QTest::newRow("log still visible") << true << 5;
        QTest::newRow("log right lost") << false << 0;
    }
    // Five lines are held back. After reloadForRights they survive only if showLog is still
    // granted (5, otherwise 0), and the release shows exactly that many rows.
    void rightsChangeKeepsHeldLines()
    {
        QFETCH(bool, showLog);
        QFETCH(int, waitingAfter);
        TLogView log(*m_session);
        log.setRefreshStop(true);
        feed(0, 5);
        log.InsertLogMainList();
        QCOMPARE(log.waitingCount(), 5);
        InboundViewer viewer = m_session->inbound().viewer();
        viewer.showLog = showLog;
        m_session->inbound().setViewer(viewer);
        log.reloadForRights();
        QCOMPARE(log.waitingCount(), waitingAfter);
        log.setRefreshStop(false);
        QCOMPARE(log.model().rowCount(), waitingAfter);
    }

    void fastFilterHistory()
    {
        TLogView log(*m_session);
        feed(0, 2);
        log.InsertLogMainList();
        // An entered text is applied at once and put at the front of the history, and the newest
        // entry is stored as FilterFastLog_0.
        log.enterFilterText(QStringLiteral("EUR"));
        QCOMPARE(log.lastAppliedFilter(), QStringLiteral("EUR"));
        QCOMPARE(log.filterHistory(), QStringList{"EUR"});
        QCOMPARE(ReadSetting(QStringLiteral("FilterFastLog_0")), QStringLiteral("EUR"));
        // A search is in view (nobody logged in: it found nothing).
        QVERIFY(log.model().showsSearch());
        QCOMPARE(log.model().rowCount(), 0);
        // Typed "%start%" is a search like any other text.
        log.enterFilterText(QStringLiteral("%start%"));
        QVERIFY(log.model().showsSearch());
        QCOMPARE(log.filterHistory(), (QStringList{"%start%", "EUR"}));
        log.enterFilterText(QStringLiteral("EUR"));
        // Entering a text already in the history moves it to the front instead of adding a second
        // copy.
        QCOMPARE(log.filterHistory(), (QStringList{"EUR", "%start%"}));
        // Emptying the filter shows ListLog again.
        log.enterFilterText(QString());
        QVERIFY(!log.model().showsSearch());
        QCOMPARE(log.model().rowCount(), 2);
        // The empty text counts as a history entry too.
        QCOMPARE(log.filterHistory(), (QStringList{"", "EUR", "%start%"}));
        // Twelve more entries make fifteen. The stored list keeps 11, with the last entered,
        // "f11", first, and a new view reads that same list back.
        for (int i = 0; i < 12; ++i)
            log.enterFilterText(QStringLiteral("f%1").arg(i));
        QStringList stored;
        ReadSettingList(QStringLiteral("FilterFastLog"), stored);
        QCOMPARE(stored.size(), 11);
        QCOMPARE(stored.first(), QStringLiteral("f11"));
        TLogView again(*m_session);
        QCOMPARE(again.filterHistory(), stored);
    }

    // The file name holds the day, month and year joined by underscores, a blank, then the time
    // joined by underscores, so it has no colons.
    void debugSaveName()
    {
        QCOMPARE(DebugSaveFileName(QDateTime(QDate(2017, 12, 11), QTime(10, 15, 30))),
                 QStringLiteral("11_12_2017 10_15_30"));
    }

    // The clock is fixed, so both saves fall in the same second: the first goes to the plain name
    // and the second gets " (2)" rather than overwriting it. A successful save clears the text, so
    // each file holds only its own lines.
    void debugTwoSavesInOneSecond()
    {
        QTemporaryDir folder;
        TDebugView debug(*m_session);
        debug.setSaveFolder(folder.filePath(QStringLiteral("Debug")));
        debug.setClock([] { return QDateTime(QDate(2017, 12, 11), QTime(10, 15, 30)); });
        m_session->CreateLog(QStringLiteral("first"));
        // flushQueued moves the session's queued debug lines into the text before save reads it.
        debug.flushQueued();
        QVERIFY(debug.save());
        const QString first = folder.filePath(QStringLiteral("Debug/11_12_2017 10_15_30"));
        QCOMPARE(debug.lastSavedFile(), first);
        QVERIFY(debug.text()->toPlainText().isEmpty());
        m_session->CreateLog(QStringLiteral("second"));
        debug.flushQueued();
        QVERIFY(debug.save());
        QCOMPARE(debug.lastSavedFile(), first + QStringLiteral(" (2)"));
        QVERIFY(readFile(first).endsWith(QStringLiteral(" first\n")));
        QVERIFY(readFile(first + QStringLiteral(" (2)")).endsWith(QStringLiteral(" second\n")));
    }

    // A failed save keeps the text and reports "Not saved", and saveAtShutdown fails the same way.
    // Once the folder can be made, the shutdown save writes the kept text plus the line still
    // queued, without any flushQueued call.
    void debugFailedSaveKeepsText()
    {
        QTemporaryDir folder;
        QFile blocker(folder.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TDebugView debug(*m_session);
        // A folder under a plain file cannot be made.
        debug.setSaveFolder(folder.filePath(QStringLiteral("file/Debug")));
        m_session->CreateLog(QStringLiteral("keep me"));
        debug.flushQueued();
        QVERIFY(!debug.save());
        QVERIFY(debug.text()->toPlainText().endsWith(QStringLiteral(" keep me")));
        QVERIFY(debug.statusText().startsWith(QStringLiteral("Not saved")));
        QVERIFY(!debug.saveAtShutdown());
        // Queued lines are saved at shutdown too.
        debug.setSaveFolder(folder.filePath(QStringLiteral("Debug")));
        m_session->CreateLog(QStringLiteral("late line"));
        QVERIFY(debug.saveAtShutdown());
        const QString saved = readFile(debug.lastSavedFile());
        QVERIFY(saved.contains(QStringLiteral(" keep me\n")));
        QVERIFY(saved.endsWith(QStringLiteral(" late line\n")));
    }

    // While stopped, the debug view keeps at most MaxWaiting lines and drops the oldest: d0 to d4
    // go, five in all. On release a first line reports the drop, then d5 through d(MaxWaiting + 4)
    // follow in order.
    void debugRefreshStopBounded()
    {
        TDebugView debug(*m_session);
        debug.setRefreshStop(true);
        for (int i = 0; i < TDebugView::MaxWaiting + 5; ++i)
            m_session->CreateLog(QStringLiteral("d%1").arg(i));
        debug.flushQueued();
        QVERIFY(debug.text()->toPlainText().isEmpty());
        QCOMPARE(debug.waitingCount(), TDebugView::MaxWaiting);
        QCOMPARE(debug.droppedCount(), 5);
        QCOMPARE(debug.statusText(),
                 QStringLiteral("Waiting %1, dropped 5").arg(TDebugView::MaxWaiting));
        debug.setRefreshStop(false);
        QCOMPARE(debug.waitingCount(), 0);
        const QString text = debug.text()->toPlainText();
        QVERIFY(
            text.section(u'\n', 0, 0)
                .endsWith(QStringLiteral("5 debug lines dropped while the refresh was stopped")));
        QVERIFY(text.section(u'\n', 1, 1).endsWith(QStringLiteral(" d5")));
        QVERIFY(text.endsWith(QStringLiteral(" d%1").arg(TDebugView::MaxWaiting + 4)));
    }

private:
    // `count` live lines of one kind through the link's code 7, numbered on from the last.
    void feed(int kind, int count)
    {
        // Each built frame goes through handleMain as if it had been received, so the session
        // queues it for InsertLogMainList. m_fed keeps numbering across calls, so every text in a
        // test is unique.
        for (int i = 0; i < count; ++i) {
            const QByteArray bytes =
                buildServerLogLine(kind, 45000.5, 1, -1, QStringLiteral("line %1").arg(m_fed++));
            m_session->inbound().handleMain(view(bytes));
        }
    }

    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<ConsoleSession> m_session;
    int m_fed = 0;
};

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
