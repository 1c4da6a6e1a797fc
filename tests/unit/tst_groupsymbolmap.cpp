// The group setup's lines in an MT4 group's console settings: the mapping and extended line
// codec, the merge of a setup's result into the stored lines (what it writes, and every line it
// must keep), and the working copy behind the symbol map page.

#include "foundation/paramlist.h"
#include "model/groupsymbolmap.h"

#include <QTest>

using namespace GroupSymbolMap;

// Registered so QTest can carry these types in data columns.
Q_DECLARE_METATYPE(GroupSetupResult)
Q_DECLARE_METATYPE(std::optional<MapEntry>)

namespace {

// The literal holds a single backslash. Every mapping line below spells it the same way, so the
// group names match.
const QString Group = QStringLiteral("real\\pro");

// Builds an entry of Group from the symbol traded in the group, the clearing source's symbol and
// that source's key.
MapEntry entry(const QString &symbol, const QString &clearing, int key)
{
    return MapEntry{symbol, clearing, key, Group};
}

// A setup result for Group with the shown symbols and mappings per clearing key; patterns,
// managerViews and control keep their defaults. The row with no mappings at all expects the stored
// lines unchanged.
GroupSetupResult result(const QStringList &shown, const QMap<int, QList<MapEntry>> &mappings)
{
    GroupSetupResult r;
    r.groupName = Group;
    r.shownSymbols = shown;
    r.mappings = mappings;
    return r;
}

} // namespace

class TestGroupSymbolMap final : public QObject
{
    Q_OBJECT

private slots:
    void parseMapLine_data();
    void parseMapLine();
    void extendedLinesByWholeName();
    void merge_data();
    void merge();
    void choosingReadsEntriesAndDropsStaleLines();
    void addRefusesDuplicatesAllowsSecondSymbol();
    void switchingSourceAndBackKeepsEntries();
    void pastedPairsAreStored();
    void patternsOfOneSource();
};

void TestGroupSymbolMap::parseMapLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<MapEntry>>("expected");

    // The form is symbol&key=group&clearing&: this line gives symbol EURUSD, key 12, group
    // real\pro and clearing symbol EURUSD.m.
    QTest::newRow("mapping") << "EURUSD&12=real\\pro&EURUSD.m&"
                             << std::optional(entry("EURUSD", "EURUSD.m", 12));
    QTest::newRow("symbol with dot")
        << "EURUSD.x&2=real\\pro&EUR/USD&" << std::optional(entry("EURUSD.x", "EUR/USD", 2));
    // A leading zero is refused, which keeps every accepted line identical after the mapLine round
    // trip below.
    QTest::newRow("leading zero key")
        << "EURUSD&012=real\\pro&EURUSD&" << std::optional<MapEntry>();
    QTest::newRow("extended") << "#12=*=>*" << std::optional<MapEntry>();
    QTest::newRow("no key") << "EURUSD=real\\pro&EURUSD&" << std::optional<MapEntry>();
    QTest::newRow("no clearing symbol") << "EURUSD&2=real\\pro&&" << std::optional<MapEntry>();
    // Copier pairs with %, spread lines with @ and extended # lines also carry a symbol or key,
    // but none of them parse as mappings.
    QTest::newRow("copier pair") << "EURUSD%12%real=EURUSD.m" << std::optional<MapEntry>();
    QTest::newRow("spread line") << "EURUSD@2=EURUSD@real@0@0@0@0@0" << std::optional<MapEntry>();
    QTest::newRow("no equals") << "EURUSD&2" << std::optional<MapEntry>();
}

void TestGroupSymbolMap::parseMapLine()
{
    QFETCH(QString, line);
    QFETCH(std::optional<MapEntry>, expected);
    QCOMPARE(GroupSymbolMap::parseMapLine(line), expected);
    // Every accepted line must come back from mapLine as the exact same text, so reading and
    // writing agree.
    if (expected)
        QCOMPARE(mapLine(*expected), line);
}

void TestGroupSymbolMap::extendedLinesByWholeName()
{
    const QStringList params{"#1=EUR*=>*.a", "#12=*=>*.m", "key_show=on", "#1=GBP*=>*"};
    // Extended lines have the form #key=pattern. Only lines whose key equals the number exactly
    // are returned, in order, so #12 never counts for key 1.
    QCOMPARE(extendedPatterns(params, 1), QStringList({"EUR*=>*.a", "GBP*=>*"}));
    QCOMPARE(extendedPatterns(params, 12), QStringList({"*=>*.m"}));
    // Every #1 line is dropped from wherever it sat, and the new patterns go at the end; all other
    // lines keep their order.
    QCOMPARE(replaceExtendedPatterns(params, 1, {"*=>*"}),
             QStringList({"#12=*=>*.m", "key_show=on", "#1=*=>*"}));
    // A typed line break adds no key, in memory or once stored.
    const QStringList injected =
        replaceExtendedPatterns({"key_show=on"}, 1, {"EUR*=>*\r\nmanager_view_boss=on"});
    // The CRLF is removed from inside the pattern, joining its two halves into one line. The text
    // round trip then yields the same two lines.
    QCOMPARE(injected, QStringList({"key_show=on", "#1=EUR*=>*manager_view_boss=on"}));
    QCOMPARE(ParamTextToList(ParamListToText(injected)), injected);
}

// mergeGroupSetup drops the stored lines that the setup rewrites and appends the new ones at the
// end; every other line keeps its position.
void TestGroupSymbolMap::merge_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<GroupSetupResult>("setup");
    QTest::addColumn<QStringList>("expected");

    const QStringList shown{"EURUSD", "GBPUSD"};

    // Only mapping lines of a key the setup looked at are replaced. Key 2's line goes, key 12's
    // stays, and the new key 2 line follows it.
    QTest::newRow("key 2 leaves key 12")
        << QStringList{"EURUSD&2=real\\pro&EURUSD&", "EURUSD&12=real\\pro&EURUSD.m&"}
        << result(shown, {{2, {entry("EURUSD", "EURUSD.b", 2)}}})
        << QStringList{"EURUSD&12=real\\pro&EURUSD.m&", "EURUSD&2=real\\pro&EURUSD.b&"};
    QTest::newRow("key 12 leaves key 2")
        << QStringList{"EURUSD&2=real\\pro&EURUSD&", "EURUSD&12=real\\pro&EURUSD.m&"}
        << result(shown, {{12, {}}}) << QStringList{"EURUSD&2=real\\pro&EURUSD&"};
    // XAUUSD is not among the shown symbols, so its key 2 line survives even though key 2 was
    // rewritten with no entries.
    QTest::newRow("symbol not shown kept")
        << QStringList{"XAUUSD&2=real\\pro&GOLD&", "EURUSD&2=real\\pro&EURUSD&"}
        << result(shown, {{2, {}}}) << QStringList{"XAUUSD&2=real\\pro&GOLD&"};
    QTest::newRow("other keys and lines kept in place")
        << QStringList{"key_show=on",
                       "EURUSD@2=EURUSD@real@1@2@0@0@0",
                       "copy_2=on",
                       "manager_view_dealer=on",
                       "Control_login=7001",
                       "Control_source=3",
                       "EURUSD%12%real=EURUSD.m",
                       "#12=*=>*"}
        << result(shown, {{2, {entry("GBPUSD", "GBPUSD", 2)}}})
        << QStringList{"key_show=on",
                       "EURUSD@2=EURUSD@real@1@2@0@0@0",
                       "copy_2=on",
                       "manager_view_dealer=on",
                       "Control_login=7001",
                       "Control_source=3",
                       "EURUSD%12%real=EURUSD.m",
                       "#12=*=>*",
                       "GBPUSD&2=real\\pro&GBPUSD&"};
    // The shown symbol's key 2 line goes even though it names another group.
    QTest::newRow("line naming another group replaced")
        << QStringList{"EURUSD&2=real\\ecn&EURUSD&"} << result(shown, {{2, {}}}) << QStringList{};
    // The EURUSD key 2 line is removed although it does not parse, while the unrelated a=b stays.
    QTest::newRow("malformed line of a shown symbol replaced")
        << QStringList{"EURUSD&2=garbage", "a=b"} << result(shown, {{2, {}}}) << QStringList{"a=b"};
    QTest::newRow("no source looked at: nothing changes")
        << QStringList{"EURUSD&2=real\\pro&EURUSD&"} << result(shown, {})
        << QStringList{"EURUSD&2=real\\pro&EURUSD&"};

    // The patterns of key 1 replace both #1 lines and are appended in the given order after the
    // kept #12 line.
    GroupSetupResult patterns = result(shown, {});
    patterns.patterns.insert(1, {"*=>*", "EUR*=>*.a"});
    QTest::newRow("patterns of #1 leave #12")
        << QStringList{"#1=old", "#12=*=>*.m", "#1=older"} << patterns
        << QStringList{"#12=*=>*.m", "#1=*=>*", "#1=EUR*=>*.a"};

    GroupSetupResult managers = result(shown, {});
    // Only managers named in the map are written. dealer is rewritten in place to off, risk is
    // appended and support is left alone.
    managers.managerViews = QMap<QString, bool>{{"dealer", false}, {"risk", true}};
    QTest::newRow("manager checks written")
        << QStringList{"manager_view_dealer=on", "manager_view_support=on"} << managers
        << QStringList{"manager_view_dealer=off", "manager_view_support=on",
                       "manager_view_risk=on"};

    GroupSetupResult control = result(shown, {});
    // The new login and source overwrite both lines where they stand.
    control.control = GroupSetupResult::Control{7002, 5};
    QTest::newRow("control account written")
        << QStringList{"Control_login=7001", "Control_source=3", "key_show=on"} << control
        << QStringList{"Control_login=7002", "Control_source=5", "key_show=on"};
    GroupSetupResult cleared = result(shown, {});
    // A default-constructed Control removes both lines and keeps the rest.
    cleared.control = GroupSetupResult::Control{};
    QTest::newRow("control account cleared")
        << QStringList{"Control_login=7001", "key_show=on", "Control_source=3"} << cleared
        << QStringList{"key_show=on"};
}

void TestGroupSymbolMap::merge()
{
    QFETCH(QStringList, stored);
    QFETCH(GroupSetupResult, setup);
    QFETCH(QStringList, expected);
    QCOMPARE(mergeGroupSetup(stored, setup), expected);
}

void TestGroupSymbolMap::choosingReadsEntriesAndDropsStaleLines()
{
    const QStringList stored{
        "EURUSD&2=real\\pro&EURUSD&",     // kept as an entry
        "EURUSD&2=real\\pro&EURUSD.b&",   // a second clearing symbol: an entry too
        "GBPUSD&2=real\\pro&GBPUSD.old&", // the clearing source has no such symbol any more
        "USDJPY&2=real\\ecn&USDJPY&",     // names another group
        "XAUUSD&2=real\\pro&GOLD.none&",  // symbol not traded in the group: not touched
        "EURUSD&12=real\\pro&EURUSD&",    // another clearing source
        "key_show=on"};
    // The arguments are the stored lines, the group name and the symbols traded in the group.
    GroupSetupCopy copy(stored, Group, {"EURUSD", "GBPUSD", "USDJPY"});
    copy.chooseClearing(2, {"EURUSD", "EURUSD.b", "GBPUSD", "USDJPY"});
    QCOMPARE(copy.entries(),
             QList<MapEntry>({entry("EURUSD", "EURUSD", 2), entry("EURUSD", "EURUSD.b", 2)}));

    const GroupSetupResult setup = copy.result();
    // Only key 2 was chosen, so the result maps key 2 alone and the key 12 line is kept by the
    // merge.
    QCOMPARE(setup.mappings.keys(), QList<int>{2});
    QCOMPARE(
        mergeGroupSetup(stored, setup),
        QStringList({"XAUUSD&2=real\\pro&GOLD.none&", "EURUSD&12=real\\pro&EURUSD&", "key_show=on",
                     "EURUSD&2=real\\pro&EURUSD&", "EURUSD&2=real\\pro&EURUSD.b&"}));
}

void TestGroupSymbolMap::addRefusesDuplicatesAllowsSecondSymbol()
{
    GroupSetupCopy copy({}, Group, {"EURUSD"});
    QCOMPARE(copy.add("EURUSD", "EURUSD"), GroupSetupCopy::AddResult::NoClearing);
    copy.chooseClearing(2, {"EURUSD", "EURUSD.b"});
    QCOMPARE(copy.add("EURUSD", "EURUSD"), GroupSetupCopy::AddResult::Added);
    QCOMPARE(copy.add("EURUSD", "EURUSD"), GroupSetupCopy::AddResult::Duplicate);
    QCOMPARE(copy.add("EURUSD", "EURUSD.b"), GroupSetupCopy::AddResult::Added);
    QCOMPARE(copy.add("GBPUSD", "EURUSD"), GroupSetupCopy::AddResult::UnknownSymbol);
    QCOMPARE(copy.add("EURUSD", "EURUSD.c"), GroupSetupCopy::AddResult::UnknownSymbol);
    QCOMPARE(copy.entries().size(), 2);
    // remove takes an index into entries(). Once index 0 is gone one entry is left, so index 1 is
    // out of range and gives false.
    QVERIFY(copy.remove(0));
    QVERIFY(!copy.remove(1));
    QCOMPARE(copy.entries(), QList<MapEntry>{entry("EURUSD", "EURUSD.b", 2)});
}

void TestGroupSymbolMap::switchingSourceAndBackKeepsEntries()
{
    GroupSetupCopy copy({"EURUSD&2=real\\pro&EURUSD&"}, Group, {"EURUSD", "GBPUSD"});
    copy.chooseClearing(2, {"EURUSD", "GBPUSD"});
    QCOMPARE(copy.add("GBPUSD", "GBPUSD"), GroupSetupCopy::AddResult::Added);
    copy.chooseClearing(12, {"EURUSD.m"});
    QVERIFY(copy.entries().isEmpty());
    QCOMPARE(copy.add("EURUSD", "EURUSD.m"), GroupSetupCopy::AddResult::Added);
    copy.chooseClearing(2, {"EURUSD", "GBPUSD"});
    QCOMPARE(copy.entries().size(), 2);
    QVERIFY(copy.entries().contains(entry("GBPUSD", "GBPUSD", 2)));
    QVERIFY(copy.entries().contains(entry("EURUSD", "EURUSD", 2)));

    const GroupSetupResult setup = copy.result();
    QCOMPARE(setup.mappings.value(12), QList<MapEntry>{entry("EURUSD", "EURUSD.m", 12)});
    QCOMPARE(setup.mappings.value(2).size(), 2);
}

void TestGroupSymbolMap::pastedPairsAreStored()
{
    GroupSetupCopy copy({"EURUSD&2=real\\pro&EURUSD&", "GBPUSD&2=real\\pro&GBPUSD&"}, Group,
                        {"EURUSD", "GBPUSD"});
    copy.chooseClearing(2, {"EURUSD", "GBPUSD"});
    const auto pairs = copy.copyPairs();
    copy.chooseClearing(12, {"EURUSD", "GBPUSD.m"});
    // GBPUSD has no symbol of that name on source 12: only EURUSD is pasted.
    QCOMPARE(copy.paste(pairs), 1);
    QCOMPARE(copy.paste(pairs), 0);
    const GroupSetupResult setup = copy.result();
    QCOMPARE(setup.mappings.value(12), QList<MapEntry>{entry("EURUSD", "EURUSD", 12)});
    // Merging into an empty list writes the pasted line exactly once.
    QCOMPARE(mergeGroupSetup({}, setup).count("EURUSD&12=real\\pro&EURUSD&"), 1);
}

void TestGroupSymbolMap::patternsOfOneSource()
{
    GroupSetupCopy copy({"#1=a", "#12=b"}, Group, {});
    copy.chooseClearing(1, {});
    QCOMPARE(copy.patterns(), QStringList{"a"});
    copy.setPatterns({"a", NewPattern});
    copy.chooseClearing(12, {});
    QCOMPARE(copy.patterns(), QStringList{"b"});
    const GroupSetupResult setup = copy.result();
    QCOMPARE(setup.patterns.keys(), QList<int>{1});
    QCOMPARE(mergeGroupSetup({"#1=a", "#12=b"}, setup), QStringList({"#12=b", "#1=a", "#1=*=>*"}));
}

QTEST_GUILESS_MAIN(TestGroupSymbolMap)
#include "tst_groupsymbolmap.moc"
