#include "foundation/instancelock.h"
#include "support/harness.h"

#include <QDir>
#include <QLockFile>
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
    // True once `console` holds the lock of `address`: it has passed the one-console check.
    bool holdsLock(const QProcess &console, const QString &address) const;
    QTemporaryDir m_home;
};

void TestSingleInstance::startConsole(QProcess &console, const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings, logs and locks of the run stay in the test's folder.
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
    env.insert("XDG_DATA_HOME", m_home.filePath("data"));
    env.insert("TMPDIR", m_home.path());
    console.setProcessEnvironment(env);
    console.setProgram(qEnvironmentVariable("BRIDGE_CONSOLE"));
    // No database answers there: the console stays up showing its connection error, holding
    // its lock, which is all this test needs.
    console.setArguments({address, "--config", m_home.filePath("missing.ini")});
    console.start();
    QVERIFY(console.waitForStarted(5000));
}

bool TestSingleInstance::holdsLock(const QProcess &console, const QString &address) const
{
    // Only reads the lock file: a probe that tried the lock could take it from a console that
    // has not reached it yet.
    QLockFile lock(QDir(m_home.path())
                       .filePath(SingleInstanceLock::LockName(address) + QStringLiteral(".lock")));
    qint64 pid = 0;
    return lock.getLockInfo(&pid, nullptr, nullptr) && pid == console.processId();
}

void TestSingleInstance::secondConsoleForTheSameBridgeEnds()
{
    if (qEnvironmentVariableIsEmpty("BRIDGE_CONSOLE"))
        SKIP_OR_FAIL_IN_CI(QStringLiteral("BRIDGE_CONSOLE names the console; ctest sets it"));
    QVERIFY(m_home.isValid());
    // An address of the loopback range nobody listens on, unique to this run.
    const QString address = QStringLiteral("127.%1.%2.9")
                                .arg(QCoreApplication::applicationPid() % 200 + 20)
                                .arg(QCoreApplication::applicationPid() / 200 % 250);
    QProcess first;
    startConsole(first, address);
    QTRY_VERIFY_WITH_TIMEOUT(holdsLock(first, address), 15000);

    QProcess second;
    startConsole(second, address);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // A console for another bridge takes a lock of its own, so it has passed the check that
    // ended the second one.
    const QString otherAddress = address + QStringLiteral("0");
    QProcess otherBridge;
    startConsole(otherBridge, otherAddress);
    QTRY_VERIFY_WITH_TIMEOUT(holdsLock(otherBridge, otherAddress), 15000);

    for (QProcess *console : {&first, &otherBridge}) {
        QCOMPARE(console->state(), QProcess::Running);
        console->kill();
        console->waitForFinished(5000);
    }
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
