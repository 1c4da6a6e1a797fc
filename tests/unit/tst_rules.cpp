// Copier rules: both forms of RULE_DATA (malformed texts keep what was read), the written form,
// the settings with their defaults and the names of the master's and slave's sources.

#include "foundation/paramlist.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "support/fakerow.h"

#include <QTest>

namespace {

} // namespace

class TestRules final : public QObject
{
    Q_OBJECT
private slots:
    void ruleData_data();
    void ruleData();
    void writtenForm_data();
    void writtenForm();
    void settingsDefaults_data();
    void settingsDefaults();
    void fromRow();
    void createNull();
    void sourceNames();
    void removedAccountsLeaveTheRules();
};

void TestRules::ruleData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // `whole` says whether the entire text was read. When it is false, `lines` holds only what was
    // read before the fault.
    QTest::addColumn<bool>("whole");

    QTest::newRow("empty") << QString() << QStringList() << true;
    // The "$" line is kept as the first entry. Both CRLF and lone LF end a line, and a final break
    // is optional.
    QTest::newRow("$ list") << QString("$\r\nCopyerRatioValue=2\r\n")
                            << QStringList{"$", "CopyerRatioValue=2"} << true;
    QTest::newRow("$ list, no final break")
        << QString("$\r\nCopyerScalling=1\nCopyerBalance=0.5")
        << QStringList{"$", "CopyerScalling=1", "CopyerBalance=0.5"} << true;
    QTest::newRow("two string pairs")
        << QString(R"(a:2:{s:9:"trade_min";s:3:"0.1";s:10:"monitoring";s:1:"1";})")
        << QStringList{"trade_min=0.1", "monitoring=1"} << true;
    // Each string in a nested array becomes "<value>=on", and the outer key is not kept.
    QTest::newRow("nested array of three symbols")
        << QString(R"(a:1:{s:14:"currency_pairs";a:3:{i:0;s:6:"EURUSD";i:1;s:6:"GBPUSD";)"
                   R"(i:2;s:6:"USDJPY";}})")
        << QStringList{"EURUSD=on", "GBPUSD=on", "USDJPY=on"} << true;
    // Reading goes on after a nested array, and a real value is accepted when it is quoted.
    QTest::newRow("pair after a nested array")
        << QString(R"(a:2:{s:4:"list";a:1:{i:0;s:6:"XAUUSD";}s:7:"percent";d:2:"50";})")
        << QStringList{"XAUUSD=on", "percent=50"} << true;
    QTest::newRow("blanks around the body")
        << QString("a:1:  { s:3:\"mon\";s:2:\"on\"; }  ") << QStringList{"mon=on"} << true;
    QTest::newRow("count 0") << QString("a:0:{}") << QStringList() << true;
    // "cafés" has 5 characters but 6 UTF-8 bytes, and the announced 6 is the byte count.
    QTest::newRow("lengths in UTF-8 bytes")
        << QString::fromUtf8("a:1:{s:7:\"comment\";s:6:\"caf\xc3\xa9s\";}")
        << QStringList{QString::fromUtf8("comment=caf\xc3\xa9s")} << true;
    // An empty quoted value keeps its key with nothing after the "=".
    QTest::newRow("empty value") << QString(R"(a:1:{s:4:"note";s:0:"";})") << QStringList{"note="}
                                 << true;

    QTest::newRow("no header") << QString(R"({s:1:"a";s:1:"1";})") << QStringList() << false;
    QTest::newRow("count not an integer") << QString("a:x:{}") << QStringList() << false;
    // Both complete pairs are kept, but the text is not whole because a third was announced.
    QTest::newRow("fewer pairs than announced")
        << QString(R"(a:3:{s:1:"a";s:1:"1";s:1:"b";s:1:"2";})") << QStringList{"a=1", "b=2"}
        << false;
    // b's announced length 5 overruns its quoted "2", so only the pair before it survives.
    QTest::newRow("length that lies keeps the pairs before")
        << QString(R"(a:2:{s:1:"a";s:1:"1";s:1:"b";s:5:"2";})") << QStringList{"a=1"} << false;
    QTest::newRow("key not a string") << QString(R"(a:1:{i:0;s:1:"x";})") << QStringList() << false;
    // An unquoted integer value is refused, and the pair before it is kept.
    QTest::newRow("unquoted integer value")
        << QString(R"(a:2:{s:1:"a";s:1:"1";s:4:"days";i:5;})") << QStringList{"a=1"} << false;
    QTest::newRow("unquoted real value")
        << QString(R"(a:1:{s:7:"percent";d:0.5;})") << QStringList() << false;
    // A missing ";" after the first value loses that pair too, so nothing is kept.
    QTest::newRow("missing separator")
        << QString(R"(a:2:{s:1:"a";s:1:"1"s:1:"b";s:1:"2";})") << QStringList() << false;
    // The inner array announces three symbols but holds two, and the two read are kept.
    QTest::newRow("nested array cut short")
        << QString(R"(a:1:{s:3:"sym";a:3:{i:0;s:6:"EURUSD";i:1;s:6:"GBPUSD";}})")
        << QStringList{"EURUSD=on", "GBPUSD=on"} << false;
    QTest::newRow("length beyond the text")
        << QString(R"(a:1:{s:99:"k";})") << QStringList() << false;
    // A negative length is refused before any pair is read.
    QTest::newRow("negative length")
        << QString(R"(a:1:{s:-1:"";s:1:"1";})") << QStringList() << false;
}

void TestRules::ruleData()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(bool, whole);
    // The list starts with a stale line, and `lines` never contains it, so every case shows that
    // the old contents are replaced even when the text is malformed.
    QStringList list{"stale=1"};
    QCOMPARE(RuleDataToList(text, list), whole);
    QCOMPARE(list, lines);

    FakeRow row;
    row.columns = {{"PK_RULE_ID", "4"}, {"RULE_DATA", text}};
    // The same text read through a row must give the same parameters, and UpdateInfoSQL must
    // report the same `whole` flag.
    auto rule = TRULES::CreateSQL(row);
    QCOMPARE(rule->ParametrCopy, lines);
    QCOMPARE(rule->UpdateInfoSQL(row), whole);
}

void TestRules::writtenForm_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");

    // Even an empty list is written as a "$" line, and each written line ends in CRLF.
    QTest::newRow("empty") << QString() << QString("$\r\n");
    // A loaded "$" list must not gain another "$" line each time it is saved.
    QTest::newRow("$ list") << QString("$\r\nCopyerRatioValue=2\r\n")
                            << QString("$\r\nCopyerRatioValue=2\r\n");
    QTest::newRow("serialised becomes a $ list")
        << QString(R"(a:2:{s:9:"trade_min";s:1:"0";s:3:"sym";a:1:{i:0;s:6:"EURUSD";}})")
        << QString("$\r\ntrade_min=0\r\nEURUSD=on\r\n");
    // The apostrophe becomes a blank: "it's " is written as "it s ".
    QTest::newRow("quotes become blanks")
        << QString(R"(a:1:{s:7:"comment";s:5:"it's ";})") << QString("$\r\ncomment=it s \r\n");
    // A first line that is "$" once its quote is a blank is the "$" line of the stored form.
    QTest::newRow("quoted $ line") << QString("$\"\n") << QString("$\r\n");
    // A second, quoted "$" line is dropped as well, so the written form holds a single "$" line.
    QTest::newRow("quoted $ after $") << QString("$\r\n'$'\r\nA=1") << QString("$\r\nA=1\r\n");
}

void TestRules::writtenForm()
{
    QFETCH(QString, read);
    QFETCH(QString, written);
    QStringList list;
    RuleDataToList(read, list);
    // The written form must itself read back whole and rewrite to the same text, so saving twice
    // changes nothing.
    QCOMPARE(RuleDataText(list), written);
    QStringList again;
    QVERIFY(RuleDataToList(written, again));
    QCOMPARE(RuleDataText(again), written);
}

void TestRules::settingsDefaults_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("balance");

    // A missing setting defaults to scaling 0, ratio 1 and balance 1.
    QTest::newRow("missing") << QStringList{"$"} << 0 << 1.0 << 1.0;
    QTest::newRow("set") << QStringList{"$", "CopyerScalling=2", "CopyerRatioValue=2",
                                        "CopyerBalance=0.25"}
                         << 2 << 2.0 << 0.25;
    // A comma decimal is read as 1.5, and the settings are read whether or not the list has a "$"
    // line.
    QTest::newRow("comma decimal") << QStringList{"CopyerRatioValue=1,5"} << 0 << 1.5 << 1.0;
    // Values that are not numbers, or are empty, fall back to the same defaults.
    QTest::newRow("not numbers") << QStringList{"CopyerScalling=x", "CopyerRatioValue=abc",
                                                "CopyerBalance="}
                                 << 0 << 1.0 << 1.0;
    // An explicit ratio of 0 is kept rather than replaced by the default 1.
    QTest::newRow("zero ratio is kept") << QStringList{"CopyerRatioValue=0"} << 0 << 0.0 << 1.0;
}

void TestRules::settingsDefaults()
{
    QFETCH(QStringList, lines);
    QFETCH(int, scaling);
    QFETCH(double, ratio);
    QFETCH(double, balance);
    // A default-constructed rule with its parameters set directly, so no row is involved.
    TRULES rule;
    rule.ParametrCopy = lines;
    QCOMPARE(rule.CopyerScalling(), scaling);
    QCOMPARE(rule.CopyerRatioValue(), ratio);
    QCOMPARE(rule.CopyerBalance(), balance);
}

void TestRules::fromRow()
{
    FakeRow row;
    row.columns = {{"PK_RULE_ID", "31"},
                   {"PK_USER_MASTER", "7"},
                   {"PK_USER_SLAVE", "9"},
                   {"RULE_DATA", "$\r\nCopyerRatioValue=2\r\n"}};
    auto rule = TRULES::CreateSQL(row);
    QCOMPARE(rule->PK_RULES, 31);
    QCOMPARE(rule->PK_MASTER, 7);
    QCOMPARE(rule->PK_SLAVE, 9);
    // A column missing from the row yields 0.
    QCOMPARE(rule->ENABLED, 0); // missing column
    QCOMPARE(rule->CopyerRatioValue(), 2.0);
    QVERIFY(!rule->key_delta);
}

void TestRules::createNull()
{
    auto rule = TRULES::CreateNull(5, 6);
    // A rule made without a row carries the NotStored key until it is saved.
    QCOMPARE(rule->PK_RULES, TRULES::NotStored);
    QCOMPARE(rule->PK_MASTER, 5);
    QCOMPARE(rule->PK_SLAVE, 6);
    QCOMPARE(rule->ENABLED, 0);
    QVERIFY(rule->ParametrCopy.isEmpty());
}

void TestRules::sourceNames()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(1, "Server A", QStringList{"SOURCE=MT4_SERVER"}));
    sources.push_back(std::make_unique<TSource>(2, "Server B", QStringList{"SOURCE=MT4_SERVER"}));
    sources.push_back(std::make_unique<TSource>(3, "Server C", QStringList{"SOURCE=MT4_SERVER"}));
    auto addUser = [](TSource &source, int pk, int login) {
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = pk;
        user->Login = login;
        source.AddUser(std::move(user));
    };
    addUser(*sources[0], 10, 100);
    addUser(*sources[1], 20, 200);
    addUser(*sources[2], 20, 201); // same key on a later source: the first in list order wins

    // Master key 10 is found on Server A. Slave key 20 exists on B and C, and B is found because
    // it comes first in list order.
    auto rule = TRULES::CreateNull(10, 20);
    QCOMPARE(rule->GetMaster(sources), QString("Server A"));
    QCOMPARE(rule->GetSlave(sources), QString("Server B"));
    // Keys that no source holds give empty names.
    auto orphan = TRULES::CreateNull(99, 98);
    QCOMPARE(orphan->GetMaster(sources), QString());
    QCOMPARE(orphan->GetSlave(sources), QString());
}

// A source owns the rules of its masters; a rule may name a slave on another source. Taking an
// account or a whole source out must leave no rule pointing at a freed account.
void TestRules::removedAccountsLeaveTheRules()
{
    SourceList list;
    TSource *server = list.AddSource(std::make_unique<TSource>(
        1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
    TSource *other = list.AddSource(std::make_unique<TSource>(
        2, QStringLiteral("QOR"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
    TUserBridge *master = server->AddUser(std::make_unique<TUserBridge>());
    TUserBridge *slave = server->AddUser(std::make_unique<TUserBridge>());
    TUserBridge *remote = other->AddUser(std::make_unique<TUserBridge>());
    // Both rules go on the server, the master's source, even though the second rule's slave lives
    // on the other source.
    TRULES *local = server->AddRule(TRULES::CreateNull(1, 2));
    local->User_Master = master;
    local->User_Slave = slave;
    TRULES *crossing = server->AddRule(TRULES::CreateNull(1, 3));
    crossing->User_Master = master;
    crossing->User_Slave = remote;
    crossing->Source_Slave = other;

    // Taking the slave clears it only from the rule that named it; the crossing rule's slave is
    // untouched.
    const auto takenSlave = server->TakeUser(slave);
    QVERIFY(takenSlave);
    QCOMPARE(local->User_Slave, nullptr);
    QCOMPARE(local->User_Master, master);
    QCOMPARE(crossing->User_Slave, remote);

    // Taking the other source clears both the crossing rule's slave account and its slave source,
    // and keeps its master.
    const auto takenSource = list.TakeSource(other);
    QVERIFY(takenSource);
    QCOMPARE(crossing->User_Slave, nullptr);
    QCOMPARE(crossing->Source_Slave, nullptr);
    QCOMPARE(crossing->User_Master, master);

    // Taking the master clears it from both rules, but the rules themselves stay listed on the
    // source.
    const auto takenMaster = server->TakeUser(master);
    QCOMPARE(local->User_Master, nullptr);
    QCOMPARE(crossing->User_Master, nullptr);
    QCOMPARE(server->ListRules().size(), std::size_t(2));
    // TakeRule hands back the very rule it removes, leaving one rule on the source.
    QCOMPARE(server->TakeRule(local).get(), local);
    QCOMPARE(server->ListRules().size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
