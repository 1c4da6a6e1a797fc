/*
 * Tests TUserBridge, the account record held by a source. It covers building an account from a
 * database row, as an empty account and from a decoded account record, then re-reading a row,
 * manager visibility, the scalper and equity flags, display texts, order lists, the copy source
 * and money sums. It also checks a source built from a row and the deposit comment text. Accounts
 * are owned by a TSource, which some tests add to a SourceList, and FakeGroups supplies the one
 * known MT4 group. initTestCase first points settings at a temporary folder, because a colour
 * saved through SaveColorLocal is read back by CreateSQL.
 */
#include "foundation/settings.h"
#include "link/outbound.h"
#include "link/wirerecords.h"
#include "model/deposit.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "support/fakerow.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Builds a source named S<pk> whose parameter lines start with SOURCE=<kind>, followed by any
// extra lines. The kind changes the results checked below, for example MT4_SERVER versus QOR_FIX
// versus a venue.
std::unique_ptr<TSource> makeSource(int pk, const QString &kind, const QStringList &more = {})
{
    QStringList params{QStringLiteral("SOURCE=") + kind};
    params += more;
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk), params);
}

// Builds an order with the given ticket and open and close times; ValueOrder is fixed at 100000.
// The scalper and average-time tests vary the gap between the open and close times.
std::unique_ptr<TOrderMainNew> order(int ticket, int open = 0, int close = 0)
{
    auto o = std::make_unique<TOrderMainNew>();
    o->IdentOrder = ticket;
    o->TimeOrderCreate = open;
    o->TimeOrderClose = close;
    o->ValueOrder = 100000;
    return o;
}

// A group directory that knows one group: "real", with key 9. Any other name maps to -1 and any
// other key gets an empty answer. UseForManager lets only a manager named dealer use the group,
// and no group has user parameters.
class FakeGroups final : public GroupMT4Directory
{
public:
    int GroupKey(const QString &name) const override { return name == "real" ? 9 : -1; }
    QString GroupName(int pk) const override
    {
        return pk == 9 ? QStringLiteral("real") : QString();
    }
    std::optional<bool> UseForManager(int pk, const ViewingManager &manager) const override
    {
        if (pk != 9)
            return std::nullopt;
        return manager.name == "dealer";
    }
    std::optional<bool> Show(int pk) const override
    {
        return pk == 9 ? std::optional<bool>(true) : std::nullopt;
    }
    std::optional<QStringList> UserParams(int) const override { return std::nullopt; }
};

} // namespace

class TestUser final : public QObject
{
    Q_OBJECT

private:
    // A temporary folder for settings, removed together with the test object, so values saved
    // during the tests go there.
    QTemporaryDir m_settings;

private slots:
    void initTestCase() { SetSettingsFolderForTests(m_settings.path()); }

    void rowDefaults()
    {
        auto source = makeSource(3, "MT4_SERVER");
        // The empty ACCT_CCY falls back to USD, the missing leverage column gives 100, and the
        // empty bridge dealing key gives -1. PARAM_USER is split on CRLF into the parameter lines
        // that Getscaling and GetDelayB read.
        FakeRow row{{{"PK_USER", "12"},
                     {"CUSTACC_ID", "1001"},
                     {"ACCT_CCY", ""},
                     {"PK_GROUP_BRIDGE_DEALING", ""},
                     {"BALANCE", "250.5"},
                     {"PARAM_USER", "scaling=2.50\r\ndelayB=7\r\n"},
                     {"BLOCK_FOR_MARGIN", "2"},
                     {"COLOR_GRID", "77"}}};
        auto user = TUserBridge::CreateSQL(row, source.get());
        QCOMPARE(user->PK_USER, 12);
        QCOMPARE(user->Login, 1001);
        QCOMPARE(user->Valuta, QStringLiteral("USD"));
        QCOMPARE(user->leverage, 100);
        QCOMPARE(user->PK_GROUP_BRIDGE_Dealing, -1);
        QCOMPARE(user->balance, 250.5);
        QCOMPARE(user->Getscaling(), 2.5);
        QCOMPARE(user->GetDelayB(), 7);
        QCOMPARE(user->status_margin_pred, 2);
        QCOMPARE(user->Color_Grid, 77);

        // A colour saved locally for the login wins.
        user->SaveColorLocal(255);
        // A second build from the same row, whose COLOR_GRID is 77, now reads the 255 saved
        // locally.
        auto again = TUserBridge::CreateSQL(row, source.get());
        QCOMPARE(again->Color_Grid, 255);
        WriteSettingInt(QStringLiteral("Color1001"), -1);
    }

    void reReadKeepsDepositSums()
    {
        SourceList list;
        TSource *source = list.AddSource(makeSource(3, "MT4_SERVER"));
        TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
        // These sums are set by hand before the re-read, and the row's DEPOSIT of 999 must not
        // overwrite them.
        user->deposite = 300;
        user->deposite_add = 500;
        user->deposite_sub = -200;
        user->credit = 50;
        user->UpdateSQL(FakeRow{{{"PK_USER", "5"}, {"CUSTACC_ID", "77"}, {"DEPOSIT", "999"}}});
        QCOMPARE(user->deposite, 300.0);
        // The values show that Getdeposite reports deposite_add and GetWithdrawal reports
        // deposite_sub, not deposite itself.
        QCOMPARE(user->Getdeposite(), 500.0);
        QCOMPARE(user->GetWithdrawal(), -200.0);
        QCOMPARE(user->credit, 50.0);
        QCOMPARE(source->GetUserLogin(77), user); // key and login through the lookups
        QCOMPARE(source->GetUserPK(5), user);
    }

    void emptyAccount()
    {
        // On a terminal source, the empty account takes its login from the source's login_MT4
        // parameter.
        auto terminal = makeSource(1, "MT4_TERMINAL", {"login_MT4=4242"});
        QCOMPARE(TUserBridge::CreateEmpty(terminal.get())->Login, 4242);
        auto server = makeSource(2, "MT4_SERVER");
        auto user = TUserBridge::CreateEmpty(server.get());
        // On a server source, the empty account has -1 for its login, key and MT4 group, the name
        // EMPTY, and a creation time already set.
        QCOMPARE(user->Login, -1);
        QCOMPARE(user->PK_USER, -1);
        QCOMPARE(user->name_user, QStringLiteral("EMPTY"));
        QCOMPARE(user->PK_GROUP_MT4, -1);
        QVERIFY(user->DataCreate > 0);
    }

    void fromAccountRecord()
    {
        TUserRecord record;
        record.login = 5005;
        record.group = "real";
        record.name = "Ann O'Neil";
        record.leverage = 200;
        record.enable_read_only = 1;
        ByteWriter writer;
        record.encode(writer);
        QByteArray raw = writer.take();
        // encode() writes exactly TUserRecord::Size bytes. The puts below then patch raw bytes at
        // fixed offsets, and the checks further down read those fields back through decode().
        QCOMPARE(raw.size(), TUserRecord::Size);
        const auto put = [&raw](qsizetype at, const QByteArray &bytes) {
            std::memcpy(raw.data() + at, bytes.constData(), size_t(bytes.size()));
        };
        put(36, QByteArray::fromHex("01000000"));
        put(508, "ann@example.org");
        put(556, "vip");
        double balance = 1234.5;
        QByteArray balanceBytes(8, 0);
        std::memcpy(balanceBytes.data(), &balance, 8); // the test machine is little-endian
        put(696, balanceBytes);

        SourceList list;
        TSource *source = list.AddSource(makeSource(1, "MT4_SERVER"));
        FakeGroups groups;
        // Through this directory, the account's group name "real" resolves to key 9.
        source->SetGroupsMT4(&groups);
        ByteReader reader(raw);
        auto user = TUserBridge::CreateAPI(TUserRecord::decode(reader), source);
        QCOMPARE(user->Login, 5005);
        QCOMPARE(user->name_user, QStringLiteral("Ann O'Neil"));
        QCOMPARE(user->group_mt4, QStringLiteral("real"));
        QCOMPARE(user->PK_GROUP_MT4, 9);
        QCOMPARE(user->leverage, 200);
        QCOMPARE(user->Key_read_only, 1);
        QCOMPARE(user->enable, 1);
        QCOMPARE(user->Comment, QStringLiteral("vip"));
        QCOMPARE(user->balance, 1234.5);
        // Built from the record, the account's equity starts equal to its balance.
        QCOMPARE(user->equity, 1234.5);
        // The address written into the record ends up as the email line of the account's parameter
        // list.
        QCOMPARE(GetParamValue(user->Listparam, "email"), QStringLiteral("ann@example.org"));

        // An address sent with a line break and a key behind it stays one key of the account's
        // list, also once the list is stored and read back.
        put(508, QByteArray("a@b.org\r\nShowAdmin=on\0", 23));
        ByteReader injected(raw);
        auto other = TUserBridge::CreateAPI(TUserRecord::decode(injected), source);
        const QStringList stored = ParamTextToList(ParamListToText(other->Listparam));
        // The line break is gone, so ShowAdmin=on stays inside the email value and reading the
        // ShowAdmin key finds nothing.
        QCOMPARE(stored, QStringList{"email=a@b.orgShowAdmin=on"});
        QCOMPARE(GetParamValue(stored, "ShowAdmin"), QString());
    }

    void visibility()
    {
        SourceList list;
        FakeGroups groups;
        TSource *server = list.AddSource(makeSource(1, "MT4_SERVER"));
        server->SetGroupsMT4(&groups);
        TSource *qor = list.AddSource(makeSource(2, "QOR_FIX"));
        TSource *venue = list.AddSource(makeSource(3, "LMAX"));
        // known takes group real, with key 9. unknown takes demo, which the directory does not
        // know, so its key becomes -1.
        auto *known = server->AddUser(std::make_unique<TUserBridge>());
        known->group_mt4 = "real";
        known->Synh_PK_GROUP_MT4();
        auto *unknown = server->AddUser(std::make_unique<TUserBridge>());
        unknown->group_mt4 = "demo";
        unknown->Synh_PK_GROUP_MT4();
        QCOMPARE(unknown->PK_GROUP_MT4, -1);
        auto *client = qor->AddUser(std::make_unique<TUserBridge>());
        // A QOR_FIX account is shown to each manager according to the manager_view_<name> lines in
        // its own parameters.
        client->Listparam = {"manager_view_dealer=on", "manager_view_other=off"};
        auto *cover = venue->AddUser(std::make_unique<TUserBridge>());
        const ViewingManager dealer{"dealer", false};
        const ViewingManager other{"other", false};
        const ViewingManager admin{"x", true};
        // A server account follows the group's UseForManager, so dealer sees known and nobody sees
        // unknown. The venue account is hidden from dealer but shown to the admin manager.
        QVERIFY(known->GetUserInManager(dealer));
        QVERIFY(!known->GetUserInManager(other));
        QVERIFY(!unknown->GetUserInManager(dealer));
        QVERIFY(client->GetUserInManager(dealer));
        QVERIFY(!client->GetUserInManager(other));
        QVERIFY(!cover->GetUserInManager(dealer));
        QVERIFY(cover->GetUserInManager(admin));
        QVERIFY(known->GetUserGroup());
        QVERIFY(!unknown->GetUserGroup());
        // Before linking, known passes the control check for other. Once a QOR account is linked,
        // the check follows that account's manager_view lines: on for dealer, off for other.
        QVERIFY(known->GetUserInManagerControl(other));
        known->SetUserBridgeQOR(client);
        QVERIFY(known->GetUserInManagerControl(dealer));
        QVERIFY(!known->GetUserInManagerControl(other));
    }

    void scalper_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shortOnes");
        QTest::addColumn<bool>("flagged");
        // A duration of 9 counts as short and 10 does not. 61 short orders out of 201 set the flag
        // and 60 out of 201 do not, and 200 orders never do, even when all are short.
        QTest::newRow("201 with 61 short") << 201 << 61 << true;
        QTest::newRow("201 with 60 short") << 201 << 60 << false;
        QTest::newRow("200 all short") << 200 << 200 << false;
        QTest::newRow("none") << 0 << 0 << false;
    }

    void scalper()
    {
        QFETCH(int, count);
        QFETCH(int, shortOnes);
        auto source = makeSource(1, "MT4_SERVER");
        TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
        const FlagSettings settings;
        for (int i = 0; i < count; ++i) {
            const int duration = i < shortOnes ? 9 : 10;
            // The temporary order lives only for this call, yet the history ends with one entry
            // per call and both counters match the rows.
            user->ListOrderHyst_Add(*order(i + 1, 1000, 1000 + duration), settings);
        }
        QCOMPARE(user->Count_hyst_order, count);
        QCOMPARE(user->Count_hyst_order_scalper, shortOnes);
        QTEST(user->Key_scalper, "flagged");
        QCOMPARE(user->ListOrderHyst().size(), std::size_t(count));
    }

    void equity_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("equity");
        QTest::addColumn<bool>("flagged");
        // With a threshold of 30, equity of 300 on a balance of 1000 sets the flag and 299.99 does
        // not. A zero or negative balance leaves the flag unset.
        QTest::newRow("300 of 1000") << 1000.0 << 300.0 << true;
        QTest::newRow("299.99 of 1000") << 1000.0 << 299.99 << false;
        QTest::newRow("balance 0") << 0.0 << 300.0 << false;
        QTest::newRow("negative balance") << -10.0 << -300.0 << false;
    }

    void equity()
    {
        QFETCH(double, balance);
        QFETCH(double, equity);
        TUserBridge user;
        user.balance = balance;
        user.equity = equity;
        user.SetEquityUser(30);
        QTEST(user.Key_equity, "flagged");
    }

    // The equity flag is evaluated for MT4 server accounts.
    void equityOnServersOnly()
    {
        SourceList list;
        TSource *server = list.AddSource(makeSource(1, "MT4_SERVER"));
        TSource *qor = list.AddSource(makeSource(2, "QOR_FIX"));
        for (TSource *source : {server, qor}) {
            auto *user = source->AddUser(std::make_unique<TUserBridge>());
            user->balance = 1000;
            user->equity = 500;
        }
        // InitEquty runs the check over the list, and at 500 of 1000 only the MT4 server account
        // is flagged.
        list.InitEquty(30);
        QVERIFY(server->ListUser().front()->Key_equity);
        QVERIFY(!qor->ListUser().front()->Key_equity);
    }

    void nameAB_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("book");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("text");
        // On MT4 servers, AB_Copyer values 0, 1 and 2 show as A, B and *. A QOR_FIX account shows
        // Copy with the linked account's login, or Block/Free when it is unlinked with book 1. The
        // venue account shows ***.
        QTest::newRow("server A") << "MT4_SERVER" << 0 << false << "A Copy";
        QTest::newRow("server B") << "MT4_SERVER" << 1 << false << "B Copy";
        QTest::newRow("server moving") << "MT4_SERVER" << 2 << false << "* Copy";
        QTest::newRow("qor copy linked") << "QOR_FIX" << 0 << true << "Copy/9999";
        QTest::newRow("qor block free") << "QOR_FIX" << 1 << false << "Block/Free";
        QTest::newRow("venue") << "LMAX" << 0 << false << "***";
    }

    void nameAB()
    {
        QFETCH(QString, kind);
        QFETCH(int, book);
        QFETCH(bool, linked);
        auto source = makeSource(1, kind);
        TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
        user->AB_Copyer = book;
        TUserBridge other;
        other.Login = 9999;
        if (linked)
            user->SetUserBridgeQOR(&other);
        QTEST(user->GetNameAB_Copyer(), "text");
        // Clears the link before other goes out of scope, since it was declared after the source,
        // so the user does not keep pointing at it.
        user->SetUserBridgeQOR(nullptr);
    }

    void texts()
    {
        TUserBridge user;
        user.Login = 1001;
        user.name_user = QStringLiteral("A name of twenty-three!");
        user.group_mt4 = "real";
        // GetnameUserView cuts the name to 22 characters, which drops the final "!".
        QCOMPARE(user.GetnameUserView(), QStringLiteral("A name of twenty-three"));
        // Login padded to 18, name cut to 22.
        QCOMPARE(user.GetTextMain(),
                 QStringLiteral("1001               A name of twenty-three real"));
        // The QOR link text pads the login to 12 characters and shows Free when no QOR account is
        // linked.
        QCOMPARE(user.GetTextLinkQOR(), QStringLiteral("1001        Free"));
        user.AB_Copyer = 0;
        // The reverse name swaps the book, so book 0 (A) shows as B Copy.
        QCOMPARE(user.GetNameAB_Copyer_revers(), QStringLiteral("B Copy"));
    }

    void listOrderAdd()
    {
        SourceList list;
        TSource *source = list.AddSource(makeSource(1, "MT4_SERVER"));
        TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
        QVERIFY(user->ListOrder_Add(order(5)));
        // A second order with ticket 5 is refused, and so is an ORDER_CLOSE_ALL order.
        QVERIFY(!user->ListOrder_Add(order(5)));
        auto closeAll = order(6);
        closeAll->typeOperation = ORDER_CLOSE_ALL;
        QVERIFY(!user->ListOrder_Add(std::move(closeAll)));
        // Ticket 0: taken while an earlier one lacks its symbol, refused once all are complete.
        QVERIFY(user->ListOrder_Add(order(0)));
        QVERIFY(user->ListOrder_Add(order(0)));
        TSymbolSource symbol;
        for (const auto &o : user->ListOrderUser())
            o->SymbolSource = &symbol;
        QVERIFY(!user->ListOrder_Add(order(0)));
        // Ticket 5 and the two ticket-0 orders remain.
        QCOMPARE(user->ListOrderUser().size(), std::size_t(3));
        QCOMPARE(user->GetOrderIdent(5)->IdentOrder, 5);
        // The orders point at the local symbol, which goes out of scope before the list, so those
        // pointers are cleared first.
        for (const auto &o : user->ListOrderUser())
            o->SymbolSource = nullptr;
    }

    void copySourceAndMoney()
    {
        SourceList list;
        TSource *one = list.AddSource(makeSource(1, "MT4_SERVER", {"delayB=4"}));
        list.AddSource(makeSource(2, "LMAX"));
        list.AddSource(makeSource(3, "CFH"));
        TUserBridge *user = one->AddUser(std::make_unique<TUserBridge>());
        user->Listparam = {"copy_2=on", "copy_3=on"};
        // The copy source depends on which copy_<pk> lines are on: copy_2 with copy_3 gives 3, and
        // copy_1 with copy_3 gives 1.
        QCOMPARE(user->Get_SOURCE_COPY(), 3);
        user->Listparam = {"copy_1=on", "copy_3=on"};
        QCOMPARE(user->Get_SOURCE_COPY(), 1);
        // The account has no delayB line of its own, so the source's delayB=4 is used.
        QCOMPARE(user->GetDelayB(), 4);
        user->balance = 1000;
        auto *a = user->AddOpenOrder(order(1));
        a->profit = 10;
        a->Comission = -1;
        a->storage = -2;
        user->KalkEquity();
        // KalkEquity adds the open order's profit, Comission and storage to the balance: 1000 + 10
        // - 1 - 2 = 1007, and the active P/L is that 7.
        QCOMPARE(user->equity, 1007.0);
        QCOMPARE(user->GetPL_active(), 7.0);
    }

    void sourceRowAndAverageTime()
    {
        FakeRow row{{{"PK_SOURCE", "9"},
                     {"NAME_SOURCE", "Venue"},
                     {"PARAM_PRICE", "SOURCE=LMAX\r\ndelayB=3\r\n"},
                     {"COMMENT_SOURCE", "one\r\ntwo"}}};
        // The PARAM_PRICE lines give the kind LMAX, for which GetClearingFIX is true, and
        // COMMENT_SOURCE is split on CRLF into two lines.
        auto source = TSource::CreateSQL(row);
        QCOMPARE(source->PK_SOURCE, 9);
        QCOMPARE(source->NameSource, QStringLiteral("Venue"));
        QVERIFY(source->GetClearingFIX());
        QCOMPARE(source->ListComment, (QStringList{"one", "two"}));

        TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
        // With no closed orders, the average is 0.
        QCOMPARE(user->GetTimeAvarage(), 0.0);
        user->AddClosedOrder(order(1, 100, 110));
        user->AddClosedOrder(order(2, 100, 130));
        user->AddClosedOrder(order(3, 100, 50)); // negative: left out
        user->AddClosedOrder(order(4, 0, 50));   // no open time: left out
        // Only the durations 10 and 30 count, which average to 20.
        QCOMPARE(user->GetTimeAvarage(), 20.0);
        QCOMPARE(user->GetDelayB(), 3);
    }

    void depositComment_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("text");
        // An empty comment becomes Withdrawal for a negative or zero change and Deposite for a
        // positive one. In a given comment, each single or double quote becomes a space.
        QTest::newRow("withdrawal") << "" << -200.0 << "Withdrawal";
        QTest::newRow("zero") << "" << 0.0 << "Withdrawal";
        QTest::newRow("deposit") << "" << 10.0 << "Deposite";
        QTest::newRow("quotes") << "it's \"x\"" << 5.0 << "it s  x ";
    }

    void depositComment()
    {
        QFETCH(QString, comment);
        QFETCH(double, change);
        QTEST(DepositComment(comment, change), "text");
    }
};

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
