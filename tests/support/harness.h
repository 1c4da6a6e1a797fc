#pragma once

// What every test may need of the machine: the rule for real parts that are missing, waiting on
// a condition, a free loopback port, and a settings store of the test's own.

#include <QString>
#include <QTest>
#include <QtGlobal>

namespace TestSupport {

// True when the environment says CI=true: a test that cannot reach a real part it needs fails
// there instead of skipping.
bool InCi();

// A loopback TCP port that nobody listened on a moment ago.
quint16 FreePort();

// Points the settings store (and any QSettings of the user scope) at a temporary folder that
// lives as long as the test program. Call it before anything reads a setting.
void IsolateSettings();

} // namespace TestSupport

// Skips the current test function when a real part it needs (a server, a program, a variable
// that names one) is missing; under CI=true the test fails instead, since a skip there would
// pass a suite that tested nothing.
#define SKIP_OR_FAIL_IN_CI(reason)                                                                 \
    do {                                                                                           \
        const QString skipOrFailReason_ = (reason);                                                \
        if (TestSupport::InCi())                                                                   \
            QFAIL(qPrintable(QStringLiteral("CI=true: ") + skipOrFailReason_));                    \
        QSKIP(qPrintable(skipOrFailReason_));                                                      \
    } while (false)

// Waits, handling events, until `expr` holds, then checks it; an optional second argument is the
// limit in milliseconds (default 5000). Polls every 10 ms: the QTRY macros poll every 50 ms,
// which adds up over hundreds of short waits.
#define WAIT_UNTIL(expr, ...)                                                                      \
    QVERIFY2(QTest::qWaitFor([&] { return bool(expr); } __VA_OPT__(, ) __VA_ARGS__), #expr)
