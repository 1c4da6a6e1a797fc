// The missing-part rule itself, run by ctest twice: without CI the function skips and the run
// passes; with CI=true it fails, and ctest expects that run to fail.

#include "support/harness.h"

#include <QTest>

class HarnessSelfTest final : public QObject
{
    Q_OBJECT
private slots:
    void missingPart()
    {
        SKIP_OR_FAIL_IN_CI(QStringLiteral("a part this check never has"));
        QFAIL("a missing part neither skipped nor failed");
    }
};

QTEST_GUILESS_MAIN(HarnessSelfTest)
#include "selftest.moc"
