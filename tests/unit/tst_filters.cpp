// The filter family's read values, predicates and stored lists, as tables over one small set of
// accounts and orders.

#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/filterrules.h"
#include "session/filterstore.h"
#include "session/filtervalue.h"
#include "support/harness.h"

#include <QHash>
#include <QTest>

#include <map>
#include <memory>

namespace {

// Builds a source with primary key pk, the name "S" followed by pk (pk 1 gives "S1"), and one
// parameter line "SOURCE=" plus kind. The three fixture sources differ only in these values.
std::unique_ptr<TSource> makeSource(int pk, const QString &kind)
{
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk),
                                     QStringList{QStringLiteral("SOURCE=") + kind});
}

// Two MT4 servers and the bridge's own main source, each account named by a short tag.
struct Fixture
{
    // The picked-account rows name source 1 through SelectSource0=1. That lets a login on this
    // source match while the same login on source 2 does not.
    std::unique_ptr<TSource> server1 = makeSource(1, QStringLiteral("MT4_SERVER"));
    std::unique_ptr<TSource> server2 = makeSource(2, QStringLiteral("MT4_SERVER"));
    // The third source has a different kind. accountTest checks on its own that its account a4 is
    // never hidden, and no expected list in the a-tables names a4.
    std::unique_ptr<TSource> main = makeSource(3, QStringLiteral("QOR_FIX"));
    // Pointers returned by AddUser, while the users stay owned by their sources. std::map keeps
    // the tags in ascending order, so hidden() needs no sort. The sources are declared first, so
    // they outlive this map.
    std::map<QString, TUserBridge *> accounts;
    // Maps dealing group ids to names. Id 0 has no entry, so lookup() gives no name for a2, a4 or
    // any b account, and the GroupBridgeNull rows depend on that. Id 8 is literally named Null, to
    // test that a real group with that name is kept apart from the no-group key.
    QHash<int, QString> dealingNames{{7, QStringLiteral("Gold")}, {8, QStringLiteral("Null")}};

    Fixture()
    {
        // a1 and a3 share login 100 on different sources and also share the name Ann. This lets
        // the login and picked-account rows tell a match by source apart from a match by login
        // alone. a2's group contains '=' and a3's group has a non-ASCII letter.
        add(QStringLiteral("a1"), *server1, 100, QStringLiteral("real"), 7, QStringLiteral("Ann"));
        add(QStringLiteral("a2"), *server1, 200, QStringLiteral("VIP=1"), 0, QStringLiteral("Bob"));
        add(QStringLiteral("a3"), *server2, 100, QStringLiteral("démo"), 8, QStringLiteral("Ann"));
        add(QStringLiteral("a4"), *main, 300, QStringLiteral("real"), 0, QStringLiteral("Cy"));
        // The accounts of the "Exclude" rule.
        add(QStringLiteral("b1"), *server1, 501, {}, 0, {}).Key_read_only = 1;
        add(QStringLiteral("b2"), *server1, 502, {}, 0, {}).balance = 0;
        add(QStringLiteral("b3"), *server1, 503, {}, 0, {});
        add(QStringLiteral("b4"), *server1, 504, {}, 0, {});
        add(QStringLiteral("b5"), *server1, 505, {}, 0, {}).balance = -5;
        add(QStringLiteral("b6"), *server1, 506, {}, 0, {}).credit = 5;
        add(QStringLiteral("b7"), *server1, 507, {}, 0, {});
        // Every b account except b3 and b4 gets an open order. So only those two are hidden by
        // ShowNoOpenTrades=off, and only b3, which has no order of either kind, is hidden by
        // ShowNeverTraded=off.
        for (const char *tag : {"b1", "b2", "b5", "b6", "b7"})
            accounts[QLatin1String(tag)]->AddOpenOrder(std::make_unique<TOrderMainNew>());
        accounts[QStringLiteral("b4")]->AddClosedOrder(std::make_unique<TOrderMainNew>());
    }

    // Creates a user with balance 10, hands it to the source, records the returned pointer under
    // tag and returns a reference so the caller can change one more field. A repeated tag would
    // replace the map entry, while the earlier user stays in its source.
    TUserBridge &add(const QString &tag, TSource &source, int login, const QString &group,
                     int dealing, const QString &name)
    {
        auto user = std::make_unique<TUserBridge>();
        user->Login = login;
        user->group_mt4 = group;
        user->PK_GROUP_BRIDGE_Dealing = dealing;
        user->name_user = name;
        user->balance = 10;
        TUserBridge *added = source.AddUser(std::move(user));
        accounts[tag] = added;
        return *added;
    }

    // Returns a callable that maps a user's dealing group id to a pointer into dealingNames, or
    // nullptr when the id has no entry. The callable captures this, so it must not be used after
    // the fixture is gone.
    DealingGroupName lookup() const
    {
        return [this](const TUserBridge &user) -> const QString * {
            const auto it = dealingNames.constFind(user.PK_GROUP_BRIDGE_Dealing);
            return it == dealingNames.cend() ? nullptr : &*it;
        };
    }

    // The tags (of those starting with `prefix`) that the filter hides, sorted.
    QStringList hidden(FilterMember member, const QStringList &params, const QString &prefix) const
    {
        // The list is parsed once per call, and then every account is tested against the same
        // value.
        const FilterValue value = ParseFilter(member, params);
        QStringList tags;
        for (const auto &[tag, user] : accounts) {
            // The prefix keeps the a and b account sets apart, so each table lists only accounts
            // of its own kind.
            if (tag.startsWith(prefix) && FilterHidesAccount(value, *user, lookup()))
                tags << tag;
        }
        return tags;
    }
};

// Appends "=off" to the escaped group key. For the group "VIP=1" the '=' becomes %3D (see
// groupKeys), so the parser reads the whole name as one key.
QString offKey(const char *prefix, const QString &group)
{
    return FilterGroupKey(QLatin1String(prefix), group) + QStringLiteral("=off");
}

// Builds an order of the given size in hundredths of a lot (per the row names, 99 is 0.99 lot and
// 100 is 1 lot), with the given status and error flag.
std::unique_ptr<TOrderMainNew> order(int hundredths, int status = 0, bool error = false)
{
    auto o = std::make_unique<TOrderMainNew>();
    o->ValueOrder = TOrderMainNew::UnitsFromHundredths(hundredths, 0);
    o->Status_order = status;
    o->Key_error_CL = error;
    o->PriceOpen = 1.1;
    return o;
}

} // namespace

// Qt Test runs the slots in declaration order and pairs each name_data with name, so name runs
// once per data row. initTestCase runs first and isolates the settings that the store tests read
// and write.
class TestFilters final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void registerNames();
    void groupKeys_data();
    void groupKeys();
    void accountTest_data();
    void accountTest();
    void accountsRule_data();
    void accountsRule();
    void tradesRule_data();
    void tradesRule();
    void clearingRule_data();
    void clearingRule();
    void exportRule_data();
    void exportRule();
    void hiddenOrders_data();
    void hiddenOrders();
    void groupSummary_data();
    void groupSummary();
    void pickedAccountsWritten();
    void chosenFilterReadsOnce();
    void storeNewName();
    void storeAddEditDelete();
    void storeSkipsNamelessAndKeepsChoice();
};

void TestFilters::registerNames()
{
    // expected[i] is read for each member index, so this list needs an entry for every member.
    // Index 6 has an empty register name.
    const QStringList expected{"Trd", "Acc", "Clp", "Prc", "Rp1", "Rp2",
                               "",    "FXo", "Cms", "Csl", "Grs", "Exp"};
    for (int i = 0; i < FilterMemberCount; ++i)
        QCOMPARE(FilterRegisterName(FilterMember(i)), expected[i]);
    QCOMPARE(FilterDialogCaption(FilterMember::Trades), QStringLiteral("Filter trade"));
    QCOMPARE(FilterDialogCaption(FilterMember::Accounts),
             QStringLiteral("Accounts Filter Settings"));
}

void TestFilters::groupKeys_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    // Plain names are appended unchanged. '=', '%' and a line break are percent-escaped, and
    // non-ASCII letters stay as they are.
    QTest::newRow("plain name keeps the old form") << "GroupMT4"
                                                   << "real"
                                                   << "GroupMT4real";
    QTest::newRow("equals sign") << "GroupMT4"
                                 << "VIP=1"
                                 << "GroupMT4VIP%3D1";
    QTest::newRow("percent") << "GroupMT4"
                             << "a%b"
                             << "GroupMT4a%25b";
    QTest::newRow("line break") << "GroupBridge"
                                << "two\nlines"
                                << "GroupBridgetwo%0Alines";
    QTest::newRow("non-ASCII stays") << "GroupMT4"
                                     << "Ünïcode"
                                     << "GroupMT4Ünïcode";
    // A dealing group literally named Null gets an escaped key, so it cannot collide with
    // GroupBridgeNull, which stands for accounts without a dealing group. Under the other prefix
    // the same name stays plain.
    QTest::newRow("dealing group Null") << "GroupBridge"
                                        << "Null"
                                        << "GroupBridge%4Eull";
    QTest::newRow("MT4 group Null") << "GroupMT4"
                                    << "Null"
                                    << "GroupMT4Null";
}

void TestFilters::groupKeys()
{
    QFETCH(QString, prefix);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QCOMPARE(FilterGroupKey(prefix, group), key);
    // The key is one a parameter list takes, and reads back as the same group.
    QStringList params;
    // The key goes into a list that then round-trips through text, so the escaping must survive
    // both ParamListToText and ParamTextToList.
    QVERIFY(SetParamValue(params, key, QStringLiteral("off")));
    // groupBridgeNull must still read true beside the escaped key. This shows the no-group flag
    // and a group named Null stay separate.
    QVERIFY(SetParamValue(params, QStringLiteral("GroupBridgeNull"), QStringLiteral("on")));
    const FilterValue value =
        ParseFilter(FilterMember::Trades, ParamTextToList(ParamListToText(params)));
    QVERIFY(value.readable);
    QVERIFY(value.groupBridgeNull);
    // Only the switched-off name is hidden. The same name with an extra letter appended is shown,
    // so a key does not match longer names.
    if (prefix == QLatin1String("GroupMT4")) {
        QVERIFY(!value.mt4GroupShown(group));
        QVERIFY(value.mt4GroupShown(group + u'x'));
    } else {
        QVERIFY(!value.bridgeGroupShown(group));
    }
}

void TestFilters::accountTest_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("hidden");
    using L = QStringList;
    QTest::newRow("empty filter hides nothing") << L{} << L{};
    // With FilterOn=on and no picked accounts, every account on a non-main source is hidden,
    // including a1 and a3 whose login 100 matches the login line.
    QTest::newRow("FilterOn without picks hides every non-main account")
        << L{"FilterOn=on", "login=100"} << L{"a1", "a2", "a3"};
    // Source 1 with login 100 picks only a1. a3 has the same login on source 2 and is hidden.
    QTest::newRow("picked by source and login")
        << L{"FilterOn=on", "CountSelectUser=1", "SelectUser0=100", "SelectSource0=1"}
        << L{"a2", "a3"};
    // Without SelectSource0 the pick matches login 100 on any source, so a1 and a3 are both kept.
    QTest::newRow("old form: login alone matches on every server")
        << L{"FilterOn=on", "CountSelectUser=1", "SelectUser0=100"} << L{"a2"};
    QTest::newRow("picked account list ignored while FilterOn is off")
        << L{"FilterOn=off", "CountSelectUser=1", "SelectUser0=100"} << L{};
    QTest::newRow("missing FilterOn restricts nothing")
        << L{"CountSelectUser=1", "SelectUser0=100", "SelectSource0=1"} << L{};
    // login=200 keeps only a2. A login of 0, as in the next row, turns the login test off.
    QTest::newRow("login") << L{"login=200"} << L{"a1", "a3"};
    QTest::newRow("login 0 is no login") << L{"login=0"} << L{};
    QTest::newRow("name, exact") << L{"name_user=Ann"} << L{"a2"};
    // Names compare with letter case, so "ann" matches no account.
    QTest::newRow("name, letter case counts") << L{"name_user=ann"} << L{"a1", "a2", "a3"};
    QTest::newRow("MT4 group off") << L{"GroupMT4real=off"} << L{"a1"};
    QTest::newRow("MT4 group on, others missing") << L{"GroupMT4real=on"} << L{};
    QTest::newRow("MT4 group with '='") << L{offKey("GroupMT4", "VIP=1")} << L{"a2"};
    // The row expects an unescaped '=' inside the group name to keep the key from naming group
    // VIP=1, so nothing is hidden.
    QTest::newRow("unescaped '=' key reads as another group") << L{"GroupMT4VIP=1=off"} << L{};
    // Group names compare without letter case, even for non-ASCII letters, so DÉMO switches off
    // démo.
    QTest::newRow("non-ASCII group, other letter case") << L{"GroupMT4DÉMO=off"} << L{"a3"};
    QTest::newRow("group that no longer exists")
        << L{"GroupMT4gone=off", "GroupBridgegone=off"} << L{};
    QTest::newRow("no dealing group off") << L{"GroupBridgeNull=off"} << L{"a2"};
    QTest::newRow("dealing group off") << L{"GroupBridgeGold=off"} << L{"a1"};
    QTest::newRow("dealing group named Null") << L{offKey("GroupBridge", "Null")} << L{"a3"};
    // When two lines name one group in different letter case, the first line decides, so real
    // stays on.
    QTest::newRow("first line of a name wins") << L{"GroupMT4real=on", "GroupMT4REAL=off"} << L{};
    // One unreadable line makes the whole value unreadable. An unreadable filter hides nothing,
    // even alongside group and login lines that would hide accounts.
    QTest::newRow("unreadable text hides nothing")
        << L{"this is no parameter", "GroupMT4real=off", "login=200"} << L{};
}

void TestFilters::accountTest()
{
    QFETCH(QStringList, params);
    QFETCH(QStringList, hidden);
    Fixture fixture;
    QCOMPARE(fixture.hidden(FilterMember::Trades, params, QStringLiteral("a")), hidden);
    // The bridge's own main source is never hidden by a filter.
    QVERIFY(!FilterHidesAccount(ParseFilter(FilterMember::Accounts, params),
                                *fixture.accounts[QStringLiteral("a4")], fixture.lookup()));
}

void TestFilters::accountsRule_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("hidden");
    using L = QStringList;
    // With every Show key off, nothing is excluded. only() drops one key, and the missing key
    // counts as ticked, so that rule alone applies. For example, only("ShowReadOnly") leaves six
    // off lines and hides b1.
    const L allOff{"ShowReadOnly=off",     "ShowNeverTraded=off", "ShowNegativeBalance=off",
                   "ShowCreditIssued=off", "ShowZeroBalance=off", "ShowDisabled=off",
                   "ShowNoOpenTrades=off"};
    const auto only = [&](const QString &key) {
        L params;
        for (const QString &line : allOff) {
            // The match is on key plus '=', so dropping one key never drops another key that
            // begins with the same letters.
            if (!line.startsWith(key + u'='))
                params << line;
        }
        return params;
    };
    // With every key missing, each rule applies. b7 has a balance, an open order and no flag, so
    // it stays.
    QTest::newRow("missing keys count as ticked") << L{} << L{"b1", "b2", "b3", "b4", "b5", "b6"};
    QTest::newRow("all off") << allOff << L{};
    QTest::newRow("Read Only") << only("ShowReadOnly") << L{"b1"};
    QTest::newRow("Never Traded") << only("ShowNeverTraded") << L{"b3"};
    QTest::newRow("Negative Balance") << only("ShowNegativeBalance") << L{"b5"};
    QTest::newRow("Credit Issued") << only("ShowCreditIssued") << L{"b6"};
    QTest::newRow("Zero Balance") << only("ShowZeroBalance") << L{"b2"};
    // The row expects ShowDisabled to hide no b account.
    QTest::newRow("Disabled is kept but not applied") << only("ShowDisabled") << L{};
    // b3 has no orders and b4 has only a closed one, so both lack open trades.
    QTest::newRow("No open trades") << only("ShowNoOpenTrades") << L{"b3", "b4"};
}

void TestFilters::accountsRule()
{
    QFETCH(QStringList, params);
    QFETCH(QStringList, hidden);
    Fixture fixture;
    // The same lines are read as the Accounts member, where the Exclude rule applies.
    QCOMPARE(fixture.hidden(FilterMember::Accounts, params, QStringLiteral("b")), hidden);
    // Other members have no "Exclude" rule.
    QCOMPARE(fixture.hidden(FilterMember::CopyMaster, params, QStringLiteral("b")), QStringList());
}

void TestFilters::tradesRule_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("partner");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("hidden");
    using L = QStringList;
    // Each row gives the filter lines, the order's size in hundredths, its status, whether it has
    // a partner, its error flag, and the expected result.
    QTest::newRow("nothing set") << L{} << 10 << 0 << false << false << false;
    // maxPositionTrade=1 hides orders below one lot. 99 hundredths is hidden and 100 is shown, so
    // the bound itself is shown.
    QTest::newRow("position > 1: 0.99 lot hidden")
        << L{"maxPositionTrade=1"} << 99 << 0 << false << false << true;
    QTest::newRow("position > 1: 1 lot shown")
        << L{"maxPositionTrade=1"} << 100 << 0 << false << false << false;
    // Status 4 is hidden unless ShowHiddenOrderMain is on.
    QTest::newRow("hidden order") << L{} << 10 << 4 << false << false << true;
    QTest::newRow("hidden order shown")
        << L{"ShowHiddenOrderMain=on"} << 10 << 4 << false << false << false;
    // TypeShowClearing=1 keeps only orders with a partner, and 2 keeps only those without one.
    QTest::newRow("only cleared, no partner")
        << L{"TypeShowClearing=1"} << 10 << 0 << false << false << true;
    QTest::newRow("only cleared, partner")
        << L{"TypeShowClearing=1"} << 10 << 0 << true << false << false;
    QTest::newRow("only not cleared, partner")
        << L{"TypeShowClearing=2"} << 10 << 0 << true << false << true;
    // TypeShowErrorOrders=1 keeps orders without an error, and 2 keeps only those with one.
    QTest::newRow("only true, error")
        << L{"TypeShowErrorOrders=1"} << 10 << 0 << true << true << true;
    QTest::newRow("only true, fine")
        << L{"TypeShowErrorOrders=1"} << 10 << 0 << true << false << false;
    QTest::newRow("only error, fine")
        << L{"TypeShowErrorOrders=2"} << 10 << 0 << true << false << true;
    QTest::newRow("only error, error")
        << L{"TypeShowErrorOrders=2"} << 10 << 0 << true << true << false;
    // The rules combine. An error order passes the error rule, but with no partner it fails the
    // clearing rule and is hidden.
    QTest::newRow("only error and only cleared, no partner")
        << L{"TypeShowErrorOrders=2", "TypeShowClearing=1"} << 10 << 0 << false << true << true;
    // A value that is not a number reads as no limit, so even a 0.01-lot order is shown.
    QTest::newRow("unparsable number reads as none")
        << L{"maxPositionTrade=abc"} << 1 << 0 << false << false << false;
}

void TestFilters::tradesRule()
{
    QFETCH(QStringList, params);
    QFETCH(int, hundredths);
    QFETCH(int, status);
    QFETCH(bool, partner);
    QFETCH(bool, error);
    QFETCH(bool, hidden);
    // Order_CL points at the second order only when the row asks for a partner. Both orders are
    // locals, so the partner outlives the check.
    auto client = order(hundredths, status, error);
    auto copy = order(hundredths);
    if (partner)
        client->Order_CL = copy.get();
    QCOMPARE(FilterHidesOrder(ParseFilter(FilterMember::Trades, params), *client), hidden);
    // No other member but the clearing one has an order rule.
    QVERIFY(!FilterHidesOrder(ParseFilter(FilterMember::Accounts, params), *client));
}

void TestFilters::clearingRule_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("partnerLogin"); // 0: no partner
    QTest::addColumn<bool>("hidden");
    using L = QStringList;
    // Each key switches one kind of order on. Switched all off they hide nothing, and a missing
    // key counts as on.
    const L off{"Cl_successfully=off", "Cl_incorrect=off", "Cl_WithoutHyst=off"};
    QTest::newRow("all off, no partner") << off << false << 0 << false;
    QTest::newRow("all off, closed") << off << true << 5 << false;
    QTest::newRow("missing keys hide both kinds") << L{} << false << 0 << true;
    // With only Cl_WithoutHyst left on, a closed order is hidden.
    QTest::newRow("without close hides closed")
        << L{"Cl_successfully=off", "Cl_incorrect=off"} << true << 5 << true;
    // Cl_successfully alone hides an order without a partner and shows one with a partner.
    // Cl_incorrect alone hides a paired order.
    QTest::newRow("successfully hides unpaired")
        << L{"Cl_incorrect=off", "Cl_WithoutHyst=off"} << false << 0 << true;
    QTest::newRow("successfully shows paired")
        << L{"Cl_incorrect=off", "Cl_WithoutHyst=off"} << false << 5 << false;
    QTest::newRow("incorrect hides paired")
        << L{"Cl_successfully=off", "Cl_WithoutHyst=off"} << false << 5 << true;
    // UserServer hides a paired order whose partner login differs, for example 7 against 5.
    // Unpaired orders and a non-numeric value are not affected.
    QTest::newRow("user server other login") << off + L{"UserServer=7"} << false << 5 << true;
    QTest::newRow("user server same login") << off + L{"UserServer=5"} << false << 5 << false;
    QTest::newRow("user server, unpaired shown") << off + L{"UserServer=7"} << false << 0 << false;
    QTest::newRow("user server not a number") << off + L{"UserServer=x"} << false << 5 << false;
}

void TestFilters::clearingRule()
{
    QFETCH(QStringList, params);
    QFETCH(bool, closed);
    QFETCH(int, partnerLogin);
    QFETCH(bool, hidden);
    Fixture fixture;
    auto clearing = order(10);
    // The order belongs to server 2, so it counts as owned. The fixture must outlive this pointer.
    clearing->ParentOrder = fixture.server2.get();
    // Any nonzero close time marks the order closed, and 0 leaves it open.
    clearing->TimeOrderClose = closed ? 1700000000 : 0;
    auto client = order(10);
    // The partner's IdentUser carries the login that UserServer is compared with.
    client->IdentUser = partnerLogin;
    if (partnerLogin)
        clearing->Order_CL = client.get();
    QCOMPARE(FilterHidesOrder(ParseFilter(FilterMember::Clearing, params), *clearing), hidden);
    // An order without owning source is hidden under any clearing filter.
    clearing->ParentOrder = nullptr;
    QVERIFY(FilterHidesOrder(ParseFilter(FilterMember::Clearing, params), *clearing));
}

void TestFilters::exportRule_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("partner");
    QTest::addColumn<bool>("hidden");
    // Regime 0 hides orders without a partner, 1 hides those with a partner, and both 2 and a
    // missing key hide none.
    QTest::newRow("A-Regim, with") << QStringList{"ExportRegimCopy=0"} << true << false;
    QTest::newRow("A-Regim, without") << QStringList{"ExportRegimCopy=0"} << false << true;
    QTest::newRow("B-Regim, with") << QStringList{"ExportRegimCopy=1"} << true << true;
    QTest::newRow("B-Regim, without") << QStringList{"ExportRegimCopy=1"} << false << false;
    QTest::newRow("All") << QStringList{"ExportRegimCopy=2"} << false << false;
    QTest::newRow("missing: all") << QStringList{} << true << false;
}

void TestFilters::exportRule()
{
    QFETCH(QStringList, params);
    QFETCH(bool, partner);
    QFETCH(bool, hidden);
    QCOMPARE(ExportRuleHides(ParseFilter(FilterMember::Export, params), partner), hidden);
}

void TestFilters::hiddenOrders_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("shows");
    // Only the member's own key turns hidden orders on. Trades reads ShowHiddenOrderMain and
    // FixOrders reads ShowHiddenFIXClearing. An unreadable line cancels it, and Clearing ignores
    // the FIX key.
    QTest::newRow("trades, missing") << int(FilterMember::Trades) << QStringList{} << false;
    QTest::newRow("trades, on") << int(FilterMember::Trades)
                                << QStringList{"ShowHiddenOrderMain=on"} << true;
    QTest::newRow("FIX orders, missing") << int(FilterMember::FixOrders) << QStringList{} << false;
    QTest::newRow("FIX orders, on")
        << int(FilterMember::FixOrders) << QStringList{"ShowHiddenFIXClearing=on"} << true;
    QTest::newRow("FIX orders, unreadable")
        << int(FilterMember::FixOrders) << QStringList{"ShowHiddenFIXClearing=on", "junk"} << false;
    QTest::newRow("clearing key of another member")
        << int(FilterMember::Clearing) << QStringList{"ShowHiddenFIXClearing=on"} << false;
}

void TestFilters::hiddenOrders()
{
    QFETCH(int, member);
    QFETCH(QStringList, params);
    QFETCH(bool, shows);
    QCOMPARE(FilterShowsHiddenOrders(ParseFilter(FilterMember(member), params)), shows);
    // The FIX orders member hides no order that is not hidden.
    auto visible = order(10);
    QVERIFY(!FilterHidesOrder(ParseFilter(FilterMember::FixOrders, params), *visible));
}

void TestFilters::groupSummary_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("summary");
    // Groups that no line names count as on. The rows expect 0 when all four are on, 2 with three
    // on, and 1 both with two on and with none on.
    QTest::newRow("2 of 4 on") << QStringList{"GroupMT4c=off", "GroupMT4d=off"} << 1;
    QTest::newRow("3 of 4 on") << QStringList{"GroupMT4d=off", "GroupMT4a=on"} << 2;
    QTest::newRow("all on") << QStringList{"GroupMT4a=on"} << 0;
    QTest::newRow("none on") << QStringList{"GroupMT4a=off", "GroupMT4b=off", "GroupMT4c=off",
                                            "GroupMT4d=off"}
                             << 1;
}

void TestFilters::groupSummary()
{
    QFETCH(QStringList, params);
    QFETCH(int, summary);
    const FilterValue value = ParseFilter(FilterMember::Monitoring, params);
    QCOMPARE(FilterGroupSummary(value.mt4Groups, {"a", "b", "c", "d"}), summary);
    // An empty group list gives 0.
    QCOMPARE(FilterGroupSummary(value.mt4Groups, {}), 0);
}

void TestFilters::pickedAccountsWritten()
{
    // The list starts with three picks, to check that rewriting drops the stale third entry.
    QStringList params{"CountSelectUser=3", "SelectUser0=1", "SelectUser1=2", "SelectUser2=3"};
    // A negative source writes no SelectSource line. The checks below show such a pick then
    // matches its login on any source, as pickedAccount(5, 200) does.
    WritePickedAccounts(params, {{4, 100}, {-1, 200}});
    QCOMPARE(GetParamInt(params, "CountSelectUser"), 2);
    QCOMPARE(GetParamInt(params, "SelectUser0"), 100);
    QCOMPARE(GetParamInt(params, "SelectSource0"), 4);
    QCOMPARE(GetParamInt(params, "SelectUser1"), 200);
    QVERIFY(GetParamValue(params, "SelectSource1").isEmpty());
    QVERIFY(GetParamValue(params, "SelectUser2").isEmpty());
    const FilterValue value = ParseFilter(FilterMember::Trades, params);
    QCOMPARE(value.picked, (QList<PickedAccount>{{4, 100}, {-1, 200}}));
    QVERIFY(value.pickedAccount(4, 100));
    QVERIFY(!value.pickedAccount(5, 100));
    QVERIFY(value.pickedAccount(5, 200));
}

void TestFilters::chosenFilterReadsOnce()
{
    Fixture fixture;
    ChosenFilter chosen(FilterMember::Trades);
    // Gives the chosen filter the fixture's dealing group names. The fixture outlives chosen, as
    // the captured this requires.
    chosen.setDealingGroupLookup(fixture.lookup());
    TUserBridge &a1 = *fixture.accounts[QStringLiteral("a1")];
    QVERIFY(!chosen.hidesAccount(a1));
    QStringList params{"GroupMT4real=off"};
    // choose parses the list at once and keeps the parsed value, which is why clearing the list
    // below changes nothing.
    chosen.choose(&params);
    QVERIFY(chosen.hidesAccount(a1));
    // The list may change afterwards; the chosen value is what was read.
    params.clear();
    QVERIFY(chosen.hidesAccount(a1));
    // A null list clears the choice: value() is empty and no account is hidden.
    chosen.choose(nullptr);
    QVERIFY(!chosen.value());
    QVERIFY(!chosen.hidesAccount(a1));
    ChosenFilter prices(FilterMember::Prices);
    // Price settings exist only once a list is chosen. Suff and OnlyRealSymbol are then read from
    // that list.
    QVERIFY(!prices.priceSettings());
    const QStringList price{"Suff=.m", "OnlyRealSymbol=off"};
    prices.choose(&price);
    QCOMPARE(prices.priceSettings()->suff, QStringLiteral(".m"));
    QVERIFY(!prices.priceSettings()->onlyRealSymbol);
}

void TestFilters::storeNewName()
{
    // The new name takes the lowest "New n" not in use, so with New 1 and New 3 taken it is New 2.
    // Names of another form are ignored.
    QCOMPARE(TFilter::CreateNull({"New 1", "New 3", "X"}, "Trd")->name_Filter,
             QStringLiteral("New 2"));
    QCOMPARE(TFilter::CreateNull({}, "Trd")->name_Filter, QStringLiteral("New 1"));
    auto fresh = TFilter::CreateNull({}, "Acc");
    // A new filter has index -1 until it is stored, and it keeps the register name it was given.
    QCOMPARE(fresh->index_Filter, -1);
    QCOMPARE(fresh->name_Reestr, QStringLiteral("Acc"));
}

void TestFilters::storeAddEditDelete()
{
    // The store keeps its filters under settings keys built from the register name Tst: a count, a
    // selected index, and Name and Param keys with indexes starting at 1.
    FilterStore store(QStringLiteral("Tst"));
    store.load();
    QCOMPARE(store.count(), 0);
    for (const char *name : {"one", "two", "three"}) {
        auto filter = TFilter::CreateNull(store.names(), store.registerName());
        filter->name_Filter = QLatin1String(name);
        // count() is read before add, so each filter's login equals its future index; the second
        // gets login=2.
        filter->ListParam = {QStringLiteral("login=") + QString::number(store.count() + 1)};
        const int entry = store.add(std::move(filter));
        // add returns the new filter's entry, which equals the new count.
        QCOMPARE(entry, store.count());
    }
    QCOMPARE(ReadSettingInt("Count_filterTst", 0), 3);
    // Each add also selects the new filter, so after three adds the choice is 3.
    QCOMPARE(ReadSettingInt("select_filterTst", 0), 3);
    QCOMPARE(ReadSetting("Name_filter_Tst_2"), QStringLiteral("two"));
    // Parameters are stored as text with CRLF after each line.
    QCOMPARE(ReadSetting("Param_filter_Tst_2"), QStringLiteral("login=2\r\n"));

    // A rename is stored under the same index.
    store.filterAt(2)->name_Filter = QStringLiteral("second");
    // Changing a filter in memory writes nothing until save is called for its index.
    store.save(2);
    QCOMPARE(ReadSetting("Name_filter_Tst_2"), QStringLiteral("second"));

    // Deleting the second: the third is stored as 2, the count is 2, the old third stays unread.
    store.select(2);
    store.remove(2);
    QCOMPARE(store.count(), 2);
    QCOMPARE(ReadSettingInt("Count_filterTst", 0), 2);
    QCOMPARE(ReadSetting("Name_filter_Tst_2"), QStringLiteral("three"));
    QCOMPARE(ReadSetting("Param_filter_Tst_2"), QStringLiteral("login=3\r\n"));
    QCOMPARE(ReadSetting("Name_filter_Tst_3"), QStringLiteral("three"));
    // The choice stays at 2, which now holds the former third filter.
    QCOMPARE(store.selected(), 2);
    // Deleting the last chooses the one before it.
    store.remove(2);
    QCOMPARE(store.selected(), 1);
    store.remove(1);
    // Removing the only filter leaves the choice at 0.
    QCOMPARE(store.selected(), 0);

    // A fresh store reads the stored count of 0 and ignores the leftover entries.
    FilterStore again(QStringLiteral("Tst"));
    again.load();
    QCOMPARE(again.count(), 0);
    QCOMPARE(again.selected(), 0);
}

void TestFilters::storeSkipsNamelessAndKeepsChoice()
{
    // Index 2 has no name, so load skips that gap.
    WriteSettingInt("Count_filterOld", 3);
    WriteSetting("Name_filter_Old_1", "first");
    WriteSetting("Param_filter_Old_1", "GroupMT4real=off\r\n");
    WriteSetting("Name_filter_Old_3", "third");
    WriteSetting("Param_filter_Old_3", "login=5\r\n");
    WriteSettingInt("select_filterOld", 2);
    FilterStore store(QStringLiteral("Old"));
    store.load();
    // Only named entries are kept, renumbered 1 and 2. The stored choice 2 now falls on the former
    // third filter.
    QCOMPARE(store.names(), (QStringList{"first", "third"}));
    QCOMPARE(store.selected(), 2);
    QCOMPARE(store.filterAt(2)->index_Filter, 2);
    // The trailing CRLF of the stored text is gone once the text is read back as a list.
    QCOMPARE(store.filterAt(2)->ListParam, QStringList{"login=5"});
    // Stored again without the gap: a filter added now gets index 3 and overwrites nothing.
    QCOMPARE(ReadSettingInt("Count_filterOld", 0), 2);
    QCOMPARE(ReadSetting("Name_filter_Old_2"), QStringLiteral("third"));
    // The new filter is stored as 3, after the two rewritten ones, and replaces the old entry at
    // that index.
    store.add(TFilter::CreateNull(store.names(), store.registerName()));
    QCOMPARE(ReadSetting("Name_filter_Old_3"), QStringLiteral("New 1"));

    // A stored choice outside the list chooses "Show all".
    WriteSettingInt("select_filterOld", 9);
    FilterStore outside(QStringLiteral("Old"));
    outside.load();
    QCOMPARE(outside.selected(), 0);
}

QTEST_APPLESS_MAIN(TestFilters)
#include "tst_filters.moc"
