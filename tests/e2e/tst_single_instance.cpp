#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Real console processes: one console per bridge address on a machine, two bridges side by side.
class TestSingleInstance final : public QObject
{
    Q_OBJECT
private slots:
    void secondConsoleForTheSameBridgeEnds();

private:
    void startConsole(QProcess &console, const QString &address);
    QTemporaryDir m_home;
};

void TestSingleInstance::startConsole(QProcess &console, const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_home.path()); // settings and logs of the run stay in the test's folder
    env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
    env.insert("XDG_DATA_HOME", m_home.filePath("data"));
    console.setProcessEnvironment(env);
    console.setProgram(qEnvironmentVariable("BRIDGE_CONSOLE"));
    // No database answers there: the console stays up showing its connection error, holding
    // its lock, which is all this test needs.
    console.setArguments({address, "--config", m_home.filePath("missing.ini")});
    console.start();
    QVERIFY(console.waitForStarted(5000));
}

void TestSingleInstance::secondConsoleForTheSameBridgeEnds()
{
    if (qEnvironmentVariableIsEmpty("BRIDGE_CONSOLE"))
        QSKIP("BRIDGE_CONSOLE names the console program; ctest sets it");
    // An address of the loopback range nobody listens on, unique to this run.
    const QString address = QStringLiteral("127.%1.%2.9")
                                .arg(QCoreApplication::applicationPid() % 200 + 20)
                                .arg(QCoreApplication::applicationPid() / 200 % 250);
    QProcess first;
    startConsole(first, address);
    QTest::qWait(1500); // the first console takes its lock before it reaches the database

    QProcess second;
    startConsole(second, address);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QProcess otherBridge;
    startConsole(otherBridge, address + QStringLiteral("0"));
    QVERIFY(!otherBridge.waitForFinished(2000)); // a console for another bridge keeps running

    for (QProcess *console : {&first, &otherBridge}) {
        QCOMPARE(console->state(), QProcess::Running);
        console->kill();
        console->waitForFinished(5000);
    }
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
