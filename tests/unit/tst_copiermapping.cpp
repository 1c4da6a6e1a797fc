// The copier's symbol pairs as stored in an MT4 group's console settings, the suggestion of a
// slave symbol, and a pair's display text.

#include "model/copiermapping.h"

#include <QTest>

// Registers std::vector<SymbolPair> with Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<SymbolPair>)

class TestCopierMapping final : public QObject
{
    Q_OBJECT

private slots:
    void pairsOfOneSlaveGroup();
    void replaceKeepsOtherLines();
    void storedThenLoadedComesBackReversed();
    void suggestion_data();
    void suggestion();
    void displayText_data();
    void displayText();
};

// Lines have the form master%group%name=slave; only those holding the exact marker "%12%real="
// belong to slave source 12, group "real".
void TestCopierMapping::pairsOfOneSlaveGroup()
{
    const QStringList params{"key_show=on",
                             "EURUSD%12%real=EURUSD.m",
                             "GBPUSD%12%real=GBPUSD.m",
                             "EURUSD%12%demo=EURUSD.d", // another slave group
                             "EURUSD%3%real=EURUSD",    // another slave source
                             "XAUUSD%12%real=GOLD=spot"};
    QCOMPARE(MappingMarker(12, "real"), QString("%12%real="));
    QCOMPARE(MappingLine({"EURUSD", "EURUSD.m"}, 12, "real"), QString("EURUSD%12%real=EURUSD.m"));
    // Read from the last line to the first; the slave symbol is everything after the first "=".
    const std::vector<SymbolPair> expected{
        {"XAUUSD", "GOLD=spot"}, {"GBPUSD", "GBPUSD.m"}, {"EURUSD", "EURUSD.m"}};
    QCOMPARE(MappingPairs(params, 12, "real"), expected);
    // The marker "%12%rea=" is in no line, since the lines carry "%12%real=".
    QVERIFY(MappingPairs(params, 12, "rea").empty());
    QVERIFY(MappingPairs(params, 1, "real").empty()); // "%1%" is not inside "%12%"
}

// Every line with the marker goes, wherever it stood; the other lines keep their order and the new
// pairs are appended in the order given.
void TestCopierMapping::replaceKeepsOtherLines()
{
    const QStringList params{"EURUSD%12%real=EURUSD.m", "key_show=on", "EURUSD%12%demo=EURUSD.d",
                             "GBPUSD%12%real=GBPUSD.m", "copy_12=on"};
    const QStringList replaced =
        ReplaceMappingLines(params, 12, "real", {{"USDJPY", "USDJPY.m"}, {"EURUSD", "EUR/USD"}});
    QCOMPARE(replaced, (QStringList{"key_show=on", "EURUSD%12%demo=EURUSD.d", "copy_12=on",
                                    "USDJPY%12%real=USDJPY.m", "EURUSD%12%real=EUR/USD"}));
    // No pairs: only that group pair's lines go.
    QCOMPARE(ReplaceMappingLines(params, 12, "real", {}),
             (QStringList{"key_show=on", "EURUSD%12%demo=EURUSD.d", "copy_12=on"}));
}

// ReplaceMappingLines appends the pairs in order and MappingPairs reads from the last line, so a
// round trip reverses them: A, B, C comes back as C, B, A.
void TestCopierMapping::storedThenLoadedComesBackReversed()
{
    const std::vector<SymbolPair> pairs{{"A", "a"}, {"B", "b"}, {"C", "c"}};
    const QStringList stored = ReplaceMappingLines({"x=1"}, 7, "g", pairs);
    const std::vector<SymbolPair> loaded = MappingPairs(stored, 7, "g");
    QCOMPARE(loaded, (std::vector<SymbolPair>{{"C", "c"}, {"B", "b"}, {"A", "a"}}));
}

// `suggested` is an index into `slaves`, or -1 when none fits. An exact name at index 3 beats the
// earlier canonical match at index 1; without an exact name the first canonical match wins; letter
// case is never forgiven.
void TestCopierMapping::suggestion_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QStringList>("slaves");
    QTest::addColumn<int>("suggested");

    const QStringList slaves{"GBPUSD.m", "EURUSD.m", "EUR/USD", "EURUSD"};
    QTest::newRow("exact name wins over an earlier canonical match") << "EURUSD" << slaves << 3;
    QTest::newRow("exact name with a slash") << "EUR/USD" << slaves << 2;
    QTest::newRow("canonical name, first in order") << "EURUSD.pro" << slaves << 1;
    QTest::newRow("canonical of a slash name")
        << "EUR/USD" << QStringList{"GBPUSD.m", "EURUSD.m"} << 1;
    QTest::newRow("none") << "USDJPY" << slaves << -1;
    QTest::newRow("exact text: letter case counts") << "eurusd.m" << QStringList{"EURUSD.m"} << -1;
    QTest::newRow("empty list") << "EURUSD" << QStringList{} << -1;
}

void TestCopierMapping::suggestion()
{
    QFETCH(QString, master);
    QFETCH(QStringList, slaves);
    QFETCH(int, suggested);
    QCOMPARE(SuggestSlaveSymbol(master, slaves), suggested);
}

// The master is padded with spaces or cut to 14 characters before "-> " and the slave; "EURUSD"
// has 6 characters and gets 8 spaces.
void TestCopierMapping::displayText_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << "EURUSD"
                            << "EURUSD        -> EURUSD.m";
    QTest::newRow("exactly 14") << "ABCDEFGHIJKLMN"
                                << "ABCDEFGHIJKLMN-> EURUSD.m";
    QTest::newRow("20 cut to 14") << "ABCDEFGHIJKLMNOPQRST"
                                  << "ABCDEFGHIJKLMN-> EURUSD.m";
}

void TestCopierMapping::displayText()
{
    QFETCH(QString, master);
    QFETCH(QString, text);
    QCOMPARE(PairDisplayText({master, "EURUSD.m"}), text);
}

QTEST_GUILESS_MAIN(TestCopierMapping)
#include "tst_copiermapping.moc"
