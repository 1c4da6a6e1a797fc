// Dealing groups and MT4 groups from their rows: the name of a new group, the colour, the 32
// symbol-group slots and the console's settings of an MT4 group.

#include "foundation/paramlist.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "support/fakerow.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Expected values of one symbol-group slot. The fields are listed in the same order that every
// SlotValues{...} literal below fills them, so reordering a member silently shifts every row's
// expectations.
struct SlotValues
{
    int min_lot, max_lot, step_lot, execution, trade, show, spread_diff;
};

// Checks the slot field by field, including that index_group equals the position the caller names.
// A slot that was read for the wrong number therefore fails even when its values happen to match.
void compareSlot(const TGroupSymbolMT4 &slot, int index, const SlotValues &v)
{
    QCOMPARE(slot.index_group, index);
    QCOMPARE(slot.min_lot, v.min_lot);
    QCOMPARE(slot.max_lot, v.max_lot);
    QCOMPARE(slot.step_lot, v.step_lot);
    QCOMPARE(slot.execution, v.execution);
    QCOMPARE(slot.trade, v.trade);
    QCOMPARE(slot.show, v.show);
    QCOMPARE(slot.spread_diff, v.spread_diff);
}

// Values a slot keeps when no parameter sets it: min_lot 1, max_lot 100000, step_lot 1 and zero
// for the rest. The slot 31, slot 10 and letter-case rows below expect these for every field they
// leave unset.
constexpr SlotValues Defaults{1, 100000, 1, 0, 0, 0, 0};

} // namespace

// Registers SlotValues so symbolSlots_data can use it as a column type. The macro has to stand at
// global scope, so it comes after the anonymous namespace closes.
Q_DECLARE_METATYPE(SlotValues)

class TestGroups final : public QObject
{
    Q_OBJECT
private slots:
    // Each *_data slot fills the table that QTest runs against the slot of the same name, once per
    // row.
    void newGroupName_data();
    void newGroupName();
    void groupColour_data();
    void groupColour();
    void groupFromRow();
    void emptyServerParamsGiveDefaultSlots();
    void symbolSlots_data();
    void symbolSlots();
    void serverGroupFromRow();
    void consoleSettings_data();
    void consoleSettings();
    void managerView_data();
    void managerView();
    void listLookupsMatchTheScan();
};

// The expected name is Group followed by the smallest positive number not yet taken. With Group1
// and Group3 taken it is Group2; in the many row, Group1 to Group9 plus Group11 give Group10.
void TestGroups::newGroupName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QStringList() << "Group1";
    QTest::newRow("gap at 2") << QStringList{"Group1", "Group3"} << "Group2";
    QTest::newRow("gap at 1") << QStringList{"Group2", "Group3"} << "Group1";
    QTest::newRow("no gap") << QStringList{"Group2", "Group1"} << "Group3";
    // Group01, group1 and Group1 with a trailing space do not occupy number 1, so only an exact,
    // case-sensitive match counts and Group1 is still free.
    QTest::newRow("other names do not count")
        << QStringList{"Dealers", "Group01", "group1", "Group1 "} << "Group1";
    QTest::newRow("many") << QStringList{"Group1", "Group2", "Group3", "Group4", "Group5",
                                         "Group6", "Group7", "Group8", "Group9", "Group11"}
                          << "Group10";
}

void TestGroups::newGroupName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    QCOMPARE(TGroupBridge::NewGroupName(names), expected);
}

// The colour comes from the Color line of the parameters. Every row without a whole-number value
// expects the same fallback, 16777215.
void TestGroups::groupColour_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("colour");

    QTest::newRow("missing") << "Default=on\r\n" << 16777215;
    QTest::newRow("empty list") << "" << 16777215;
    QTest::newRow("red") << "Color=255\r\n" << 255;
    QTest::newRow("black") << "Color=0\r\n" << 0;
    QTest::newRow("name without regard to case") << "color=65280\r\n" << 65280;
    QTest::newRow("not a number") << "Color=clRed\r\n" << 16777215;
    QTest::newRow("empty value") << "Color=\r\n" << 16777215;
    QTest::newRow("real") << "Color=2.5\r\n" << 16777215;
    // With two Color lines the first is used, so the lookup stops at the first match rather than
    // the last.
    QTest::newRow("first line wins") << "Color=1\r\nColor=2\r\n" << 1;
}

void TestGroups::groupColour()
{
    QFETCH(QString, params);
    QFETCH(int, colour);
    FakeRow row;
    // Only the key and parameter columns are set, so CreateSQL must cope with every other column
    // being absent.
    row.columns = {{"PK_GROUP_BRIDGE", "3"}, {"PARAM_GROUP_BRIDGE", params}};
    QCOMPARE(TGroupBridge::CreateSQL(row)->Color_group, colour);
}

// CreateSQL splits the parameter text on CRLF into ListParamGroup with no empty tail after the
// last break, and Default=on turns GetDefault on.
void TestGroups::groupFromRow()
{
    FakeRow row;
    row.columns = {{"PK_GROUP_BRIDGE", "12"},
                  {"NAME_GROUP_BRIDGE", "VIP"},
                  {"PARAM_GROUP_BRIDGE", "Color=255\r\nDefault=on\r\n"},
                  {"PK_SHABLON", "4"}};
    auto group = TGroupBridge::CreateSQL(row);
    QCOMPARE(group->PK_GROUP, 12);
    QCOMPARE(group->name_group, QString("VIP"));
    QCOMPARE(group->ListParamGroup, (QStringList{"Color=255", "Default=on"}));
    QCOMPARE(group->PK_Shablon, 4);
    QVERIFY(group->GetDefault());

    FakeRow bare;
    bare.columns = {{"PK_GROUP_BRIDGE", "13"}};
    // UpdateSQL on a row holding only the key resets every field it reads. Missing columns give 0,
    // DefaultColor and an empty list instead of leaving the values from the first row.
    group->UpdateSQL(bare);
    QCOMPARE(group->PK_GROUP, 13);
    QCOMPARE(group->PK_Shablon, 0); // missing column
    QCOMPARE(group->Color_group, TGroupBridge::DefaultColor);
    QVERIFY(group->ListParamGroup.isEmpty());
    QVERIFY(!group->GetDefault());
}

// A default-constructed group and one built from an empty parameter string both hold 32 slots.
// Each slot is numbered by its position and holds Defaults.
void TestGroups::emptyServerParamsGiveDefaultSlots()
{
    TGroupServer group;
    QCOMPARE(int(group.ListSymbolGroup.size()), 32);
    for (int i = 0; i < TGroupServer::SymbolGroupCount; ++i)
        compareSlot(group.ListSymbolGroup[i], i, Defaults);

    FakeRow row;
    row.columns = {{"PK_GROUP_MT4", "5"}, {"PARAM_GROUP_SERVER", ""}};
    auto fromRow = TGroupServer::CreateSQL(row);
    for (int i = 0; i < TGroupServer::SymbolGroupCount; ++i)
        compareSlot(fromRow->ListSymbolGroup[i], i, Defaults);
    // Margins with no parameter line are 0.
    QCOMPARE(fromRow->margin_call, 0);
    QCOMPARE(fromRow->margin_stopout, 0);
}

// Keys are a field name followed by the slot number, such as min_lot0 or show31. Each row names
// one slot whose seven values are checked.
void TestGroups::symbolSlots_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("slot");
    QTest::addColumn<SlotValues>("values");

    QTest::newRow("slot 0 whole") << QStringList{"min_lot0=10",    "max_lot0=5000", "step_lot0=10",
                                                 "execution0=2",   "trade0=1",      "show0=1",
                                                 "spread_diff0=-3"}
                                  << 0 << SlotValues{10, 5000, 10, 2, 1, 1, -3};
    QTest::newRow("slot 31") << QStringList{"min_lot31=50", "show31=1"} << 31
                             << SlotValues{50, 100000, 1, 0, 0, 1, 0};
    // min_lot10 and min_lot11 begin with min_lot1, so slot 1 must match the whole number after the
    // field name, not a prefix.
    QTest::newRow("slot 1 not fooled by slot 10 or 11")
        << QStringList{"min_lot10=7", "min_lot11=8", "max_lot10=9"} << 1 << Defaults;
    QTest::newRow("slot 10 exact")
        << QStringList{"min_lot1=3", "min_lot10=7"} << 10 << SlotValues{7, 100000, 1, 0, 0, 0, 0};
    // Letters, an empty value and a real number all leave the default, so a value is taken only
    // when it parses as an integer.
    QTest::newRow("not a number keeps the default")
        << QStringList{"min_lot4=abc", "max_lot4=", "trade4=1.5"} << 4 << Defaults;
    // An upper-case key still fills slot 2, so field names match regardless of case.
    QTest::newRow("key letter case")
        << QStringList{"MIN_LOT2=20"} << 2 << SlotValues{20, 100000, 1, 0, 0, 0, 0};
}

void TestGroups::symbolSlots()
{
    QFETCH(QStringList, params);
    QFETCH(int, slot);
    QFETCH(SlotValues, values);
    FakeRow row;
    // The list is joined with CRLF, the same line break the stored text uses in the other rows.
    row.columns = {{"PK_GROUP_MT4", "5"}, {"PARAM_GROUP_SERVER", params.join("\r\n")}};
    auto group = TGroupServer::CreateSQL(row);
    compareSlot(group->ListSymbolGroup[slot], slot, values);
    // A key for a slot 32 or above belongs to no slot.
    params << "min_lot32=9";
    // FromParams builds one slot straight from the list. With min_lot32 appended, the slot's
    // min_lot must still equal what CreateSQL gave.
    QCOMPARE(TGroupSymbolMT4::FromParams(params, slot).min_lot, values.min_lot);
}

// Server parameters feed the margins and the symbol slots, and user parameters feed console
// settings such as getShow; they come from separate columns of the same row.
void TestGroups::serverGroupFromRow()
{
    FakeRow row;
    row.columns = {{"PK_GROUP_MT4", "44"},
                  {"PK_SOURCE", "3"},
                  {"NAME_GROUP_MT4", "demoforex"},
                  {"PARAM_GROUP_SERVER", "margin_stopout=30\r\nmargin_call=50\r\nmin_lot5=2\r\n"},
                  {"PARAM_GROUP_USER", "key_show=on\r\ncopy_7=on\r\n"}};
    auto group = TGroupServer::CreateSQL(row);
    QCOMPARE(group->PK_GROUP_MT4, 44);
    QCOMPARE(group->PK_SOURCE, 3);
    QCOMPARE(group->name_group, QString("demoforex"));
    QCOMPARE(group->margin_stopout, 30);
    QCOMPARE(group->margin_call, 50);
    QCOMPARE(group->ListSymbolGroup[5].min_lot, 2);
    QVERIFY(group->getShow);

    row.columns["PARAM_GROUP_USER"] = "key_show=off\r\n";
    row.columns["PARAM_GROUP_SERVER"] = "";
    // After this second pass, slot 5 is back to min_lot 1 and the stop-out margin to 0. UpdateSQL
    // therefore rebuilds from the row instead of merging into the old values.
    group->UpdateSQL(row);
    QVERIFY(!group->getShow);
    QCOMPARE(group->ListSymbolGroup[5].min_lot, 1);
    QCOMPARE(group->margin_stopout, 0);
}

// One boolean or integer column per console setting, each read through its own getter in
// consoleSettings.
void TestGroups::consoleSettings_data()
{
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("copyTo7");
    QTest::addColumn<int>("controlLogin");
    QTest::addColumn<bool>("aggregator");
    QTest::addColumn<bool>("ignoreClose");

    QTest::newRow("empty") << QStringList() << false << false << 0 << false << false;
    QTest::newRow("all on") << QStringList{"key_show=on", "copy_7=on", "Control_login=5001",
                                           "Aggregator=on", "IgnoreClose=on"}
                            << true << true << 5001 << true << true;
    // Flags turn on only for the exact value on; On, ON, 1 and true all leave them off.
    QTest::newRow("flags are exact")
        << QStringList{"key_show=On", "copy_7=ON", "Aggregator=1", "IgnoreClose=true"} << false
        << false << 0 << false << false;
    // copy_70 and copy_17 both contain the digit 7 but belong to other sources, so GetCopy(7) must
    // match the whole number.
    QTest::newRow("copy to another source")
        << QStringList{"copy_70=on", "copy_17=on"} << false << false << 0 << false << false;
    QTest::newRow("control login not a number")
        << QStringList{"Control_login=abc"} << false << false << 0 << false << false;
}

void TestGroups::consoleSettings()
{
    QFETCH(QStringList, user);
    QFETCH(bool, show);
    QFETCH(bool, copyTo7);
    QFETCH(int, controlLogin);
    QFETCH(bool, aggregator);
    QFETCH(bool, ignoreClose);
    TGroupServer group;
    group.ListParamGroupUser = user;
    // getShow is a plain field, so it reflects the list only after ApplyParams has run on it.
    group.ApplyParams();
    QCOMPARE(group.getShow, show);
    QCOMPARE(group.GetCopy(7), copyTo7);
    QCOMPARE(group.GetControlLogin(), controlLogin);
    QCOMPARE(group.GetAggregator(), aggregator);
    QCOMPARE(group.GetIgnoreClose(), ignoreClose);
}

// An administrator sees the group with no parameter at all. Any other manager needs a
// manager_view_ key with their name and the value on.
void TestGroups::managerView_data()
{
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<bool>("sees");

    QTest::newRow("administrator") << QStringList() << "boss" << true << true;
    QTest::newRow("named") << QStringList{"manager_view_anna=on"} << "anna" << false << true;
    QTest::newRow("other manager")
        << QStringList{"manager_view_anna=on"} << "bob" << false << false;
    QTest::newRow("off") << QStringList{"manager_view_anna=off"} << "anna" << false << false;
    QTest::newRow("name without regard to case")
        << QStringList{"manager_view_Anna=on"} << "anna" << false << true;
}

void TestGroups::managerView()
{
    QFETCH(QStringList, user);
    QFETCH(QString, manager);
    QFETCH(bool, administrator);
    QFETCH(bool, sees);
    TGroupServer group;
    group.ListParamGroupUser = user;
    // No ApplyParams here, so GetUseForManager has to read ListParamGroupUser directly.
    QCOMPARE(group.GetUseForManager(manager, administrator), sees);
}

// Random adds, removals and re-reads with shared keys and names: every lookup gives the first
// match of a walk of the list in order.
void TestGroups::listLookupsMatchTheScan()
{
    // A fixed seed replays the same sequence on every run, so a failure can be repeated.
    QRandomGenerator random(20261213);
    GroupMT4List list;
    // This reference lookup walks the list and returns the first group with the key. GetGroupMT4
    // must give that same group even when several groups share the key.
    const auto scanKey = [&list](int pk) -> TGroupServer * {
        for (const auto &group : list.items())
            if (group->PK_GROUP_MT4 == pk)
                return group.get();
        return nullptr;
    };
    const auto scanName = [&list](const QString &name) -> TGroupServer * {
        for (const auto &group : list.items())
            if (group->name_group == name)
                return group.get();
        return nullptr;
    };
    // Keys 0 to 11 and names grp0 to grp7 keep collisions frequent. About a quarter of the names
    // are upper-cased, so names that differ only in case also live side by side.
    const auto row = [&random]() {
        FakeRow r;
        r.columns = {{"PK_GROUP_MT4", QString::number(random.bounded(12))},
                    {"NAME_GROUP_MT4", QStringLiteral("grp") + QString::number(random.bounded(8))}};
        if (random.bounded(4) == 0)
            r.columns["NAME_GROUP_MT4"] = r.columns["NAME_GROUP_MT4"].toUpper();
        return r;
    };
    for (int step = 0; step < 2000; ++step) {
        const int action = random.bounded(10);
        // About half the steps add, two in ten remove and three in ten rewrite a group through
        // update. An empty list always adds, so the random picks below never index an empty list.
        if (action < 5 || list.size() == 0) {
            list.add(TGroupServer::CreateSQL(row()));
        } else if (action < 7) {
            auto *victim = list.items().at(random.bounded(int(list.size()))).get();
            QVERIFY(list.take(victim));
        } else {
            auto *group = list.items().at(random.bounded(int(list.size()))).get();
            // update can change a group's key and name in place, so any index the list keeps must
            // follow the change.
            list.update(group, row());
        }
        // After every step each key and name in the range is checked, including absent ones, which
        // must give null.
        for (int pk = 0; pk < 12; ++pk)
            QCOMPARE(list.GetGroupMT4(pk), scanKey(pk));
        for (int n = 0; n < 8; ++n) {
            const QString name = QStringLiteral("grp") + QString::number(n);
            QCOMPARE(list.GetGroupMT4(name), scanName(name));
            // scanName compares with ==, so the name lookup must be case-sensitive; upper-case grp
            // names are found only as themselves.
            QCOMPARE(list.GetGroupMT4(name.toUpper()), scanName(name.toUpper()));
        }
    }
    TGroupServer stranger;
    // take on a group that was never added returns false.
    QVERIFY(!list.take(&stranger));
    list.clear();
    // After clear every lookup gives null.
    QVERIFY(!list.GetGroupMT4(0));
}

QTEST_GUILESS_MAIN(TestGroups)
#include "tst_groups.moc"
