/*
 * Tests the accounts grid: the text, colour and kind of each cell, the Book column's title, which
 * accounts a manager is shown, the context menu, clearing-copy parameter changes, dealing-group
 * questions, the live AccountsModel and the special settings dialog model. Every test builds its
 * own Fixture. The Fixture holds one MT4 server source and one QOR_FIX source whose control_margin
 * names the MT4 one, plus a dealing-group lookup that AccountCell and AccountRowColor read through
 * the row context. Accounts are created with Fixture::add, which makes them visible to a plain
 * dealer by default. Each test then changes only the fields its case is about. The model tests use
 * managerWith rights and QAbstractItemModelTester, so any row insertion, removal or change that
 * breaks model rules fails the test.
 */
#include "views/accounts/specialsettings.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "model/groupbridge.h"
#include "model/managerrights.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/accountactions.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "views/accounts/accountrows.h"
#include "views/accounts/accountsmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Name given to every logged-in manager the tests build.
const QString Dealer = QStringLiteral("dealer");
// The two MT4 group keys Groups gives an answer for; any other key is unknown to the directory.
constexpr int GroupVisible = 30;
constexpr int GroupHidden = 31;
constexpr int GroupRetail = 4; // dealing group
// Packs three colour bytes with the low byte first; rowColour checks that WindowsColor reads the
// low byte as red. Traced: 255 + 65280 + 11141120 = 11206655, so red 255, green 255 and the high
// byte 170.
constexpr int RetailColor = 255 + 256 * 255 + 65536 * 170;

// Builds a manager whose parameter list holds "key=on" for each right passed, plus ShowAdmin=on
// for a main admin. For example, ({"ShowAccount"}, false) gives just ["ShowAccount=on"], with pk 5
// and the Dealer name.
LoggedInManager managerWith(const QStringList &rightsOn, bool mainAdmin)
{
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 5;
    manager.Manager_name = Dealer;
    for (const QString &key : rightsOn)
        manager.ListParamManager.append(key + QStringLiteral("=on"));
    if (mainAdmin)
        manager.ListParamManager.append(QStringLiteral("ShowAdmin=on"));
    return manager;
}

// The dealer sees the MT4 group GroupVisible, not GroupHidden; other keys are unknown.
class Groups final : public GroupMT4Directory
{
public:
    // Key and name lookups answer "unknown" for every input, so only UseForManager matters to
    // these tests.
    int GroupKey(const QString &) const override { return -1; }
    QString GroupName(int) const override { return {}; }
    // Returns no answer for keys other than the two groups, which visibility expects to hide the
    // account (key 77). GroupVisible is seen by everyone. GroupHidden is seen only when ShowAdmin
    // is set.
    std::optional<bool> UseForManager(int pk, const ViewingManager &manager) const override
    {
        if (pk != GroupVisible && pk != GroupHidden)
            return std::nullopt;
        return manager.ShowAdmin || pk == GroupVisible;
    }
    std::optional<bool> Show(int) const override { return true; }
    std::optional<QStringList> UserParams(int) const override { return std::nullopt; }
};

// Hides exactly one login. The default -1 matches none of the positive logins used here, so an
// unconfigured filter hides nothing.
class HidingFilter final : public ViewFilter
{
public:
    int hiddenLogin = -1;
    bool hidesAccount(const TUserBridge &user) const override { return user.Login == hiddenLogin; }
};

// Sources of both kinds in one list, with dealing groups to colour rows.
struct Fixture
{
    // The list owns both sources. mt4 and fix are the raw pointers AddSource returns, valid while
    // the list lives.
    SourceList list;
    Groups groups;
    TSource *mt4 = nullptr;
    TSource *fix = nullptr;
    std::vector<std::unique_ptr<TGroupBridge>> dealingGroups;
    AccountRowContext context;

    Fixture()
    {
        // Source id 1 matters: controllingFiguresShownNotCopied points Control_source at "1" to
        // reach accounts of this source.
        mt4 = list.AddSource(std::make_unique<TSource>(
            1, QStringLiteral("MT4 Live"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        mt4->SetGroupsMT4(&groups);
        // The FIX source's control_margin names the MT4 source by its display name, which
        // bookHeaderBySourceKind shows turns the Book title into "Block/Link".
        fix = list.AddSource(
            std::make_unique<TSource>(2, QStringLiteral("Bridge FIX"),
                                      QStringList{QStringLiteral("SOURCE=QOR_FIX"),
                                                  QStringLiteral("control_margin=MT4 Live")}));
        auto retail = std::make_unique<TGroupBridge>();
        retail->PK_GROUP = GroupRetail;
        retail->name_group = QStringLiteral("B-Book Retail");
        retail->Color_group = RetailColor;
        dealingGroups.push_back(std::move(retail));
        // Looks a dealing group up by key and returns nullptr for unknown keys, which rowColour
        // expects to give the default colour. The lambda captures this, so a Fixture must stay
        // where it was built: a copy would still look into the original's dealingGroups.
        context.dealingGroup = [this](int pk) -> const TGroupBridge * {
            for (const auto &group : dealingGroups)
                if (group->PK_GROUP == pk)
                    return group.get();
            return nullptr;
        };
    }

    // Creates an account owned by the given source and returns the source's pointer to it. The
    // defaults make it shown to the dealer through both routes: a seen MT4 group and its own
    // manager_view_dealer=on. For example, login 1001 gets PK_USER 10010 and the name "Client
    // 1001". Balance and equity start equal, so the open result starts at zero.
    TUserBridge *add(TSource *source, int login, double balance = 1000)
    {
        auto user = std::make_unique<TUserBridge>(source);
        user->Login = login;
        user->PK_USER = login * 10;
        user->name_user = QStringLiteral("Client %1").arg(login);
        user->balance = balance;
        user->equity = balance;
        user->PK_GROUP_MT4 = GroupVisible;
        user->Listparam = {QStringLiteral("manager_view_dealer=on")};
        return source->AddUser(std::move(user));
    }
};

// Collects the Login column text row by row in the model's current order, so sort and removal
// checks compare the order as well as the set.
QStringList logins(const AccountsModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.cell(row, int(AccountColumn::Login)).text;
    return texts;
}

// Flattens the menu into its captions, joined by "|" in a fixed order, so one expected string
// checks both presence and order. The stop-out entry carries a "(disabled)" mark when it is
// offered but not enabled; an empty menu gives an empty string.
QString menuText(const AccountMenuItems &items)
{
    QStringList offered;
    if (items.switchBook)
        offered << items.switchCaption;
    if (items.colorGlobal)
        offered << QStringLiteral("Color global");
    if (items.colorLocal)
        offered << QStringLiteral("Color local");
    if (items.dealingGroup)
        offered << QStringLiteral("Group bridge");
    if (items.clearingCopy)
        offered << QStringLiteral("Clearing copy");
    if (items.editCopy)
        offered << QStringLiteral("Edit copy");
    if (items.trades)
        offered << QStringLiteral("Trades");
    if (items.editUser)
        offered << QStringLiteral("Edit user");
    if (items.deleteUser)
        offered << QStringLiteral("Delete user");
    if (items.unblockStopOut)
        offered << (items.unblockStopOutEnabled ? QStringLiteral("Unblock Stop Out")
                                                : QStringLiteral("Unblock Stop Out (disabled)"));
    return offered.join(u'|');
}

} // namespace

class TestAccountRows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }

    // Each row gives the source kind, AB_Copyer, status_margin, Key_equity and name, then one
    // column with its expected text and foreground. rowTexts sets deposit 400, equity 749.5 and
    // free margin 700.25 on a balance of 1000. So the closed result is 1000 - 400 = 600.00 and the
    // open result is 749.5 - 1000 = -250.50. The book word depends on the source kind: MT4 shows
    // "A Copy" or "B Copy", FIX shows "Copy/Free" or "Block/Free".
    void rowTexts_data()
    {
        QTest::addColumn<bool>("fix");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("marginState");
        QTest::addColumn<bool>("equityFlag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("foreground"); // invalid: the grid's own

        const QString name = QStringLiteral("Client");
        const QColor none;
        const QColor green(0, 128, 0);
        // Short names for the columns most rows use.
        const int S = int(AccountColumn::MarginState);
        const int E = int(AccountColumn::EquityFlag);
        const int B = int(AccountColumn::Book);
        QTest::newRow("margin normal") << false << 0 << 0 << false << name << S << "" << none;
        QTest::newRow("margin call") << false << 0 << 1 << false << name << S << "Margin" << green;
        QTest::newRow("stopped out") << false << 0 << 2 << false << name << S << "Stop" << green;
        QTest::newRow("equity flag") << false << 0 << 0 << true << name << E << "E" << none;
        QTest::newRow("no equity flag") << false << 0 << 0 << false << name << E << " " << none;
        // A 23-character name is cut to its first 22 characters, while exactly 22 is kept whole.
        QTest::newRow("name of 23 cut to 22")
            << false << 0 << 0 << false << "Abcdefghij Klmnopqrstu" + QStringLiteral("V")
            << int(AccountColumn::Name) << "Abcdefghij Klmnopqrstu" << none;
        QTest::newRow("name of 22 kept")
            << false << 0 << 0 << false << "Abcdefghij Klmnopqrstu" << int(AccountColumn::Name)
            << "Abcdefghij Klmnopqrstu" << none;
        QTest::newRow("A-book") << false << 0 << 0 << false << name << B << "A Copy" << none;
        QTest::newRow("B-book") << false << 1 << 0 << false << name << B << "B Copy" << none;
        QTest::newRow("FIX blocked, free")
            << true << 1 << 0 << false << name << B << "Block/Free" << none;
        QTest::newRow("FIX copied, free")
            << true << 0 << 0 << false << name << B << "Copy/Free" << none;
        QTest::newRow("login") << false << 0 << 0 << false << name << int(AccountColumn::Login)
                               << "1001" << none;
        // Fixture::add sets no currency, so "USD" is what a new account shows.
        QTest::newRow("currency") << false << 0 << 0 << false << name
                                  << int(AccountColumn::Currency) << "USD" << none;
        QTest::newRow("dealing group")
            << false << 0 << 0 << false << name << int(AccountColumn::DealingGroup)
            << "B-Book Retail" << none;
        QTest::newRow("balance") << false << 0 << 0 << false << name << int(AccountColumn::Balance)
                                 << "1000.00" << none;
        QTest::newRow("closed result") << false << 0 << 0 << false << name
                                       << int(AccountColumn::ClosedResult) << "600.00" << none;
        QTest::newRow("open result") << false << 0 << 0 << false << name
                                     << int(AccountColumn::OpenResult) << "-250.50" << none;
        QTest::newRow("equity") << false << 0 << 0 << false << name << int(AccountColumn::Equity)
                                << "749.50" << none;
        QTest::newRow("free margin") << false << 0 << 0 << false << name
                                     << int(AccountColumn::FreeMargin) << "700.25" << none;
        QTest::newRow("no clearing lots") << false << 0 << 0 << false << name
                                          << int(AccountColumn::ClearingLots) << "0.00" << none;
    }

    void rowTexts()
    {
        QFETCH(bool, fix);
        QFETCH(int, book);
        QFETCH(int, marginState);
        QFETCH(bool, equityFlag);
        QFETCH(QString, name);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QColor, foreground);

        Fixture f;
        // Every case uses login 1001, which the "login" row expects as text.
        TUserBridge *user = f.add(fix ? f.fix : f.mt4, 1001);
        user->AB_Copyer = book;
        user->status_margin = marginState;
        user->Key_equity = equityFlag;
        user->name_user = name;
        user->deposite = 400;
        user->equity = 749.5;
        user->freemargin = 700.25;
        user->PK_GROUP_BRIDGE_Dealing = GroupRetail;
        const GridCell cell = AccountCell(*user, AccountColumn(column), f.context);
        QCOMPARE(cell.text, text);
        QCOMPARE(cell.foreground, foreground);
        // Every cell takes the dealing group's colour as its background, whatever the column.
        QCOMPARE(cell.background, WindowsColor(RetailColor));
        // The Number column is a row-number cell, not text from the account.
        QCOMPARE(AccountCell(*user, AccountColumn::Number, f.context).kind,
                 GridCell::Kind::RowNumber);
    }

    // The Book column title depends on the source. An MT4 server gives "A-B". A FIX source gives
    // "Block/Link" only when its control_margin names a source loaded in the same list; otherwise,
    // including "Internal control" or no entry, it gives "Block". A null source falls back to
    // "A-B".
    void bookHeaderBySourceKind_data()
    {
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("title");
        QTest::newRow("MT4 server") << "SOURCE=MT4_SERVER"
                                    << "A-B";
        QTest::newRow("FIX naming a loaded source") << "SOURCE=QOR_FIX\ncontrol_margin=MT4 Live"
                                                    << "Block/Link";
        QTest::newRow("FIX naming no loaded source") << "SOURCE=QOR_FIX\ncontrol_margin=Gone venue"
                                                     << "Block";
        QTest::newRow("FIX under internal control")
            << "SOURCE=QOR_FIX\ncontrol_margin=Internal control"
            << "Block";
        QTest::newRow("FIX without control") << "SOURCE=QOR_FIX"
                                             << "Block";
    }

    void bookHeaderBySourceKind()
    {
        QFETCH(QString, params);
        QFETCH(QString, title);
        Fixture f;
        // Added to the fixture's list so that "MT4 Live" can be found among the loaded sources.
        TSource *source = f.list.AddSource(
            std::make_unique<TSource>(9, QStringLiteral("Under test"), params.split(u'\n')));
        QCOMPARE(AccountColumnTitle(AccountColumn::Book, source), title);
        QCOMPARE(AccountColumnTitle(AccountColumn::Book, nullptr), QStringLiteral("A-B"));
        QCOMPARE(AccountColumnTitle(AccountColumn::ClosedResult, source), QStringLiteral("P\\L"));
    }

    // A missing (-1) or unknown (99) dealing group gives the default colour, and a known one gives
    // its own colour. A nonzero Color_Grid overrides the group.
    void rowColour_data()
    {
        QTest::addColumn<int>("dealingGroup");
        QTest::addColumn<int>("chosen"); // Color_Grid
        QTest::addColumn<int>("color");
        QTest::newRow("no group: white") << -1 << 0 << TGroupBridge::DefaultColor;
        QTest::newRow("the group's colour") << GroupRetail << 0 << RetailColor;
        QTest::newRow("an unknown group: white") << 99 << 0 << TGroupBridge::DefaultColor;
        QTest::newRow("a chosen colour wins") << GroupRetail << 255 << 255;
    }

    void rowColour()
    {
        QFETCH(int, dealingGroup);
        QFETCH(int, chosen);
        QFETCH(int, color);
        Fixture f;
        TUserBridge *user = f.add(f.mt4, 1001);
        user->PK_GROUP_BRIDGE_Dealing = dealingGroup;
        user->Color_Grid = chosen;
        QCOMPARE(AccountRowColor(*user, f.context), color);
        // Starts at 1 to skip the Number column, which sortingRenumbers shows is column 0.
        for (int column = 1; column < int(AccountColumn::ColumnCount); ++column)
            QCOMPARE(AccountCell(*user, AccountColumn(column), f.context).background,
                     WindowsColor(color));
        QCOMPARE(WindowsColor(255), QColor(255, 0, 0));
    }

    // A QOR_FIX account under a controlling account shows that account's figures; neither
    // account is written to.
    void controllingFiguresShownNotCopied()
    {
        // The controlling MT4 account: balance 5000, deposit 4000 and equity 5200, so its closed
        // result is 1000 and its open result 200. The client row must show these figures.
        Fixture f;
        TUserBridge *control = f.add(f.mt4, 700, 5000);
        control->Valuta = QStringLiteral("EUR");
        control->group_mt4 = QStringLiteral("real\\pro");
        control->deposite = 4000;
        control->equity = 5200;
        control->PK_GROUP_BRIDGE_Dealing = GroupRetail;
        TUserBridge *client = f.add(f.fix, 9001, 10);
        // Control_source 1 is the MT4 source's id and Control_login 700 the controlling login,
        // which together make GetUserSrcQOR find the control account.
        SetParamValue(client->Listparam, QStringLiteral("Control_source"), QStringLiteral("1"));
        SetParamValue(client->Listparam, QStringLiteral("Control_login"), QStringLiteral("700"));
        client->freemargin = 3;
        QCOMPARE(client->GetUserSrcQOR(), control);

        const auto text = [&](AccountColumn column) {
            return AccountCell(*client, column, f.context).text;
        };
        QCOMPARE(text(AccountColumn::Currency), QStringLiteral("EUR"));
        QCOMPARE(text(AccountColumn::GroupMT4), QStringLiteral("real\\pro"));
        QCOMPARE(text(AccountColumn::Balance), QStringLiteral("5000.00"));
        QCOMPARE(text(AccountColumn::ClosedResult), QStringLiteral("1000.00"));
        QCOMPARE(text(AccountColumn::OpenResult), QStringLiteral("200.00"));
        QCOMPARE(text(AccountColumn::Equity), QStringLiteral("5200.00"));
        QCOMPARE(text(AccountColumn::DealingGroup), QStringLiteral("B-Book Retail"));
        // Free margin is the one figure taken from the client itself, not from the controlling
        // account.
        QCOMPARE(text(AccountColumn::FreeMargin), QStringLiteral("3.00")); // its own
        QCOMPARE(AccountRowColor(*client, f.context), RetailColor);
        // Nothing copied.
        QCOMPARE(client->Valuta, QStringLiteral("USD"));
        QCOMPARE(client->balance, 10.0);
        QCOMPARE(client->equity, 10.0);
        QCOMPARE(client->deposite, 0.0);
        QCOMPARE(client->PK_GROUP_BRIDGE_Dealing, 0);
        QVERIFY(client->group_mt4.isEmpty());
        // The controlling account's own row shows itself.
        QCOMPARE(AccountCell(*control, AccountColumn::Balance, f.context).text,
                 QStringLiteral("5000.00"));
    }

    // Gives the account three open orders. A 250000-unit market position is partnered with a
    // 150000-unit cover order on the FIX account. A 100000-unit pending order is partnered with a
    // 100000-unit cover. A third 100000-unit position has no partner. The grid must report 1.5
    // lots, shown as "1.50".
    void clearingLots()
    {
        Fixture f;
        TUserBridge *user = f.add(f.mt4, 1001);
        TUserBridge *cover = f.add(f.fix, 9001);
        auto open = [](TUserBridge *owner, int ticket, int units, bool pending) {
            auto order = std::make_unique<TOrderMainNew>();
            order->IdentOrder = ticket;
            order->IdentUser = owner->Login;
            order->ValueOrder = units;
            order->TypeOrder = pending ? ORDER_BUY_LIMIT_BRIDGE : ORDER_BUY_BRIDGE;
            return owner->AddOpenOrder(std::move(order));
        };
        TOrderMainNew *position = open(user, 1, 250000, false);
        TOrderMainNew *pending = open(user, 2, 100000, true);
        open(user, 3, 100000, false); // uncovered
        // Partners are set through the MT4 source, the source of the covered account.
        f.mt4->SetPartner(position, open(cover, 11, 150000, false));
        f.mt4->SetPartner(pending, open(cover, 12, 100000, false));
        QCOMPARE(AccountClearingLots(*user), 1.5);
        QCOMPARE(AccountCell(*user, AccountColumn::ClearingLots, f.context).text,
                 QStringLiteral("1.50"));
    }

    // The grid lists what the manager may see (as the trading views do) and the filter lets
    // through; a QOR_FIX account or an MT4 account of an unseen group is not listed to a dealer,
    // linked or not.
    void visibility_data()
    {
        // accountView is written as the account's own manager_view_dealer value, and an empty
        // value writes no entry. groupMT4 is the MT4 group key. filtered makes HidingFilter hide
        // the login.
        QTest::addColumn<bool>("fix");
        QTest::addColumn<QString>("accountView"); // the account's own manager_view_dealer
        QTest::addColumn<int>("groupMT4");
        QTest::addColumn<bool>("mainAdmin");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("shown");
        // FIX accounts are shown only with their own entry "on" or to a main admin. MT4 accounts
        // are shown when their group is seen, or when their own entry is "on" even in a hidden
        // group. The filter hides a row even from a main admin.
        QTest::newRow("FIX, seen") << true << "on" << 0 << false << false << true;
        QTest::newRow("FIX, not seen") << true << "off" << 0 << false << false << false;
        QTest::newRow("FIX, no entry") << true << "" << 0 << false << false << false;
        QTest::newRow("FIX, not seen, main admin") << true << "off" << 0 << true << false << true;
        QTest::newRow("MT4, group seen") << false << "" << GroupVisible << false << false << true;
        QTest::newRow("MT4, group not seen")
            << false << "" << GroupHidden << false << false << false;
        QTest::newRow("MT4, group unknown") << false << "" << 77 << false << false << false;
        QTest::newRow("MT4, own entry on")
            << false << "on" << GroupHidden << false << false << true;
        QTest::newRow("MT4, group seen, filtered")
            << false << "" << GroupVisible << false << true << false;
        QTest::newRow("main admin, filtered") << true << "off" << 0 << true << true << false;
    }

    void visibility()
    {
        QFETCH(bool, fix);
        QFETCH(QString, accountView);
        QFETCH(int, groupMT4);
        QFETCH(bool, mainAdmin);
        QFETCH(bool, filtered);
        QFETCH(bool, shown);
        Fixture f;
        TUserBridge *user = f.add(fix ? f.fix : f.mt4, 1001);
        // Drops the "on" entry that Fixture::add wrote, so only the case's own entry decides.
        user->Listparam.clear();
        if (!accountView.isEmpty())
            SetParamValue(user->Listparam, QStringLiteral("manager_view_dealer"), accountView);
        user->PK_GROUP_MT4 = groupMT4;
        // An MT4 account under a FIX account that the dealer may not see, and an unlinked one:
        // the link does not change the answer.
        TUserBridge *link = f.add(fix ? f.mt4 : f.fix, 5);
        link->Listparam.clear();
        user->SetUserBridgeQOR(link);
        const LoggedInRights rights(managerWith({QStringLiteral("ShowAccount")}, mainAdmin));
        HidingFilter filter;
        if (filtered)
            filter.hiddenLogin = 1001;
        QCOMPARE(AccountRowShown(*user, rights, filter), shown);
        user->SetUserBridgeQOR(nullptr);
        QCOMPARE(AccountRowShown(*user, rights, filter), shown);

        // The model must agree with AccountRowShown for the same rights and filter.
        AccountsModel model(rights, filter, f.context);
        model.setSource(user->Parent);
        QCOMPARE(model.rowOf(user) >= 0, shown);
    }

    // The switch caption is "Switch to B book" or "Switch to A book" on MT4 and "Block" or
    // "UnBlock" on FIX. Without EditAccount only the colours and Trades remain. Edit user and
    // Delete user appear only on FIX with edit rights and the database up. Unblock Stop Out
    // appears only at status_margin 2, and is enabled only with edit rights and the link up. An
    // account the dealer cannot see gets no menu.
    void menuByRightsAndSourceKind_data()
    {
        QTest::addColumn<bool>("fix");
        QTest::addColumn<int>("book");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("marginState");
        QTest::addColumn<bool>("databaseOk");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<QString>("items");
        const QString colours = QStringLiteral("Color global|Color local");
        const QString editing = QStringLiteral("Group bridge|Clearing copy|Edit copy|Trades");
        QTest::newRow("MT4, A-book, edit") << false << 0 << true << true << 0 << true << true
                                           << "Switch to B book|" + colours + "|" + editing;
        QTest::newRow("MT4, B-book, edit") << false << 1 << true << true << 0 << true << true
                                           << "Switch to A book|" + colours + "|" + editing;
        // Without the edit right the account window opens read-only.
        QTest::newRow("MT4, no edit")
            << false << 0 << false << true << 0 << true << true << colours + "|Trades";
        QTest::newRow("MT4, not seen") << false << 0 << true << false << 0 << true << true << "";
        QTest::newRow("FIX, blocked, edit")
            << true << 1 << true << true << 0 << true << true
            << "UnBlock|" + colours + "|" + editing + "|Edit user|Delete user";
        QTest::newRow("FIX, free, edit, database down")
            << true << 0 << true << true << 0 << false << true
            << "Block|" + colours + "|" + editing;
        QTest::newRow("FIX, no edit")
            << true << 0 << false << true << 0 << true << true << colours + "|Trades";
        QTest::newRow("stopped out, link up")
            << false << 0 << true << true << 2 << true << true
            << "Switch to B book|" + colours + "|" + editing + "|Unblock Stop Out";
        QTest::newRow("stopped out, link down")
            << false << 0 << true << true << 2 << true << false
            << "Switch to B book|" + colours + "|" + editing + "|Unblock Stop Out (disabled)";
        QTest::newRow("stopped out, no edit") << false << 0 << false << true << 2 << true << true
                                              << colours + "|Trades|Unblock Stop Out (disabled)";
        QTest::newRow("margin call: no unblock") << false << 0 << true << true << 1 << true << true
                                                 << "Switch to B book|" + colours + "|" + editing;
    }

    void menuByRightsAndSourceKind()
    {
        QFETCH(bool, fix);
        QFETCH(int, book);
        QFETCH(bool, edit);
        QFETCH(bool, visible);
        QFETCH(int, marginState);
        QFETCH(bool, databaseOk);
        QFETCH(bool, linkUp);
        QFETCH(QString, items);
        Fixture f;
        TUserBridge *user = f.add(fix ? f.fix : f.mt4, 1001);
        user->AB_Copyer = book;
        user->status_margin = marginState;
        // Removes both routes to visibility: the own entry and the seen group.
        if (!visible) {
            user->Listparam.clear();
            user->PK_GROUP_MT4 = GroupHidden;
        }
        QStringList rightsOn{QStringLiteral("ShowAccount")};
        if (edit)
            rightsOn << QStringLiteral("EditAccount");
        const LoggedInRights rights(managerWith(rightsOn, false));
        const AccountMenuItems menu = AccountMenuFor(*user, rights, databaseOk, linkUp);
        QCOMPARE(menuText(menu), items);
        // The menu opens exactly when at least one item is offered.
        QCOMPARE(menu.opens(), !items.isEmpty());
        // The confirmation text is checked for MT4 switches only.
        if (menu.switchBook && !fix)
            QCOMPARE(menu.switchQuestion, book == 0 ? QStringLiteral("Change to B book?")
                                                    : QStringLiteral("Change to A book?"));
    }

    // The clearing parameters: the chosen target on, every other target the account copies to
    // and every clearing source off; keys already so are left out.
    void clearingCopyValues_data()
    {
        // The clearing targets are 7 and 8, and -1 chooses none. The expected lists show the
        // output order: the clearing targets in the order given, then other copy_ keys the account
        // has on. Keys already at their wanted value are left out, so "already so" gives nothing.
        // For example, copy_3=on with target 7 chosen gives copy_7=on, then copy_3=off.
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QStringList>("values");
        const QStringList none;
        QTest::newRow("first target") << none << 7 << QStringList{"copy_7=on"};
        QTest::newRow("move to another target")
            << QStringList{"copy_7=on"} << 8 << QStringList{"copy_7=off", "copy_8=on"};
        QTest::newRow("do not copy") << QStringList{"copy_7=on", "copy_8=off"} << -1
                                     << QStringList{"copy_7=off"};
        QTest::newRow("already so") << QStringList{"copy_8=on", "copy_7=off"} << 8 << none;
        QTest::newRow("a former target that is no clearing source")
            << QStringList{"copy_3=on", "scaling=1.00"} << 7
            << QStringList{"copy_7=on", "copy_3=off"};
        QTest::newRow("do not copy, nothing copied") << QStringList{"scaling=1.00"} << -1 << none;
    }

    void clearingCopyValues()
    {
        QFETCH(QStringList, params);
        QFETCH(int, chosen);
        QFETCH(QStringList, values);
        Fixture f;
        TUserBridge *user = f.add(f.mt4, 1001);
        user->Listparam << params;
        QStringList answer;
        for (const auto &[key, value] : ClearingCopyValues(*user, {7, 8}, chosen))
            answer << key + u'=' + value;
        QCOMPARE(answer, values);
        // A named target gives the copy question; an empty name gives the "do not copy" question.
        QCOMPARE(ClearingCopyQuestion(*user, QStringLiteral("LMAX")),
                 QStringLiteral("Copy the trades of account 1001 to LMAX?"));
        QCOMPARE(ClearingCopyQuestion(*user, QString()),
                 QStringLiteral("Do not copy the trades of account 1001?"));
    }

    // A template that sets the book asks before it moves the account, naming the book, and
    // asks nothing when the account is there already.
    void dealingGroupBookQuestion_data()
    {
        QTest::addColumn<bool>("fix");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("groupRegim");
        QTest::addColumn<QString>("question");
        QTest::newRow("A to B") << false << 0 << 1 << "Move account 1001 to the B book?";
        QTest::newRow("B to A") << false << 1 << 0 << "Move account 1001 to the A book?";
        QTest::newRow("already on B") << false << 1 << 1 << "";
        QTest::newRow("FIX, to blocked") << true << 0 << 1 << "Move account 1001 to Block?";
        QTest::newRow("FIX, already free") << true << 0 << 0 << "";
    }

    void dealingGroupBookQuestion()
    {
        QFETCH(bool, fix);
        QFETCH(int, book);
        QFETCH(int, groupRegim);
        QFETCH(QString, question);
        Fixture f;
        TUserBridge *user = f.add(fix ? f.fix : f.mt4, 1001);
        user->AB_Copyer = book;
        QCOMPARE(DealingGroupBookQuestion(*user, groupRegim), question);
    }

    // Rows come and go under the model tester; a row that goes is gone before its account is
    // freed, and every row left reads its account.
    void modelFollowsAccounts()
    {
        Fixture f;
        for (int login = 1001; login <= 1005; ++login)
            f.add(f.mt4, login, login);
        const LoggedInRights rights(managerWith({QStringLiteral("ShowAccount")}, false));
        ViewFilter filter;
        AccountsModel model(rights, filter, f.context);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without this connection the model would keep a row pointing at a freed account once a
        // source removes it.
        QObject::connect(&f.list, &SourceList::aboutToRemoveUser, &model,
                         &AccountsModel::accountRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setSource(f.mt4);
        QCOMPARE(logins(model), QStringList({"1001", "1002", "1003", "1004", "1005"}));
        // Only setSource resets the model; every later change is checked to arrive as row signals.
        QCOMPARE(resets.count(), 1);

        // Added and changed at once, before any refresh: the row comes and stays, changed.
        TUserBridge *added = f.add(f.mt4, 1006, 1006);
        model.accountChanged(added);
        added->status_margin = 1;
        model.accountChanged(added);
        QCOMPARE(model.rowOf(added), 5);
        QCOMPARE(model.cell(5, int(AccountColumn::MarginState)).text, QStringLiteral("Margin"));

        // No longer seen: the row goes; seen again: it comes back.
        added->Listparam.clear();
        added->PK_GROUP_MT4 = GroupHidden;
        model.accountChanged(added);
        QCOMPARE(model.rowOf(added), -1);
        added->PK_GROUP_MT4 = GroupVisible;
        model.accountChanged(added);
        QCOMPARE(model.rowOf(added), 5);

        // Removed while shown.
        TUserBridge *third = f.mt4->GetUserLogin(1003);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        // TakeUser hands back ownership and reset frees the account. The removal signal must
        // already have fired, and the other rows must still reach their accounts.
        f.mt4->TakeUser(third).reset();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(logins(model), QStringList({"1001", "1002", "1004", "1005", "1006"}));
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.account(row)->Parent == f.mt4);

        // Another source's account never gets a row here.
        model.accountChanged(f.add(f.fix, 9001));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(resets.count(), 1); // none of this was a reset
    }

    void sortingRenumbers()
    {
        Fixture f;
        // Descending balance 500, 300, 200, 100 gives the order 1003, 1001, 1004, 1002.
        for (const auto &[login, balance] :
             {std::pair{1001, 300.0}, {1002, 100.0}, {1003, 500.0}, {1004, 200.0}})
            f.add(f.mt4, login, balance);
        const LoggedInRights rights(managerWith({QStringLiteral("ShowAccount")}, false));
        ViewFilter filter;
        AccountsModel model(rights, filter, f.context);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy chosen(&model, &AccountsModel::sortChosen);
        model.setSource(f.mt4);
        model.sort(int(AccountColumn::Balance), Qt::DescendingOrder);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(logins(model), QStringList({"1003", "1001", "1004", "1002"}));
        // The number column is the place in the shown order, 1 to n.
        const QString copied = model.tabSeparatedText({0, 1, 2, 3}, {0, 3});
        QCOMPARE(copied.split(u'\n', Qt::SkipEmptyParts).mid(1),
                 QStringList({"1\t1003", "2\t1001", "3\t1004", "4\t1002"}));

        // Numbers sort as numbers: 1000 after 500.
        TUserBridge *large = f.add(f.mt4, 1005, 1000);
        // A balance of 1000 must come first in descending order; a text sort of "1000.00" against
        // "500.00" would place it after 500.
        model.accountChanged(large);
        QCOMPARE(model.rowOf(large), 0);
        // A balance of 250 fits between 300 and 200, at row 3, and is numbered 4.
        TUserBridge *middle = f.add(f.mt4, 1006, 250);
        model.accountChanged(middle);
        QCOMPARE(logins(model), QStringList({"1005", "1003", "1001", "1006", "1004", "1002"}));
        QCOMPARE(model.tabSeparatedText({3}, {0, 3}).split(u'\n').at(1), QStringLiteral("4\t1006"));

        // The number column does not sort; the sort stays after a rebuild.
        model.sort(int(AccountColumn::Number), Qt::AscendingOrder);
        QCOMPARE(model.sortColumn(), int(AccountColumn::Balance));
        model.reload();
        QCOMPARE(logins(model), QStringList({"1005", "1003", "1001", "1006", "1004", "1002"}));
        model.sort(int(AccountColumn::Login), Qt::AscendingOrder);
        QCOMPARE(logins(model), QStringList({"1001", "1002", "1003", "1004", "1005", "1006"}));
    }

    // A refresh signals only the rows whose cells changed.
    void refreshSignalsChangedRowsOnly()
    {
        Fixture f;
        for (int login = 1001; login <= 1004; ++login)
            f.add(f.mt4, login);
        const LoggedInRights rights(managerWith({QStringLiteral("ShowAccount")}, false));
        ViewFilter filter;
        AccountsModel model(rights, filter, f.context);
        model.setSource(f.mt4);
        // Only login 1002, at row 1, changes, so exactly one dataChanged with row 1 as both
        // corners is expected. Refreshing again, or refreshing everything, with nothing changed
        // emits nothing more.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        TUserBridge *a = f.mt4->GetUserLogin(1002);
        TUserBridge *b = f.mt4->GetUserLogin(1004);
        a->equity = 1234.5;
        model.refreshAccounts({a, b});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        model.refreshAccounts({a, b});
        QCOMPARE(changed.count(), 1);
        model.refreshAll();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.cell(1, int(AccountColumn::Equity)).text, QStringLiteral("1234.50"));
    }

    // Without the page right the grid lists nothing.
    void pageRightNeeded()
    {
        Fixture f;
        f.add(f.mt4, 1001);
        // EditAccount without ShowAccount: no rows from setSource or from accountChanged.
        const LoggedInRights rights(managerWith({QStringLiteral("EditAccount")}, false));
        ViewFilter filter;
        AccountsModel model(rights, filter, f.context);
        model.setSource(f.mt4);
        QCOMPARE(model.rowCount(), 0);
        model.accountChanged(f.mt4->GetUserLogin(1001));
        QCOMPARE(model.rowCount(), 0);
    }

    void specialSettingsModel()
    {
        namespace N = SettingName;
        // Removes the stored values so the model starts from the dialog's defaults.
        for (const char *name : {N::TimeOrderScalper, N::RatioOrderScalper, N::ForLastDayScalper,
                                 N::CountOrdersScalper, N::RatioEqDep})
            RemoveSetting(QLatin1String(name));
        SpecialSettingsModel model;
        // The dialog's defaults.
        QCOMPARE(model.values(), SpecialSettingsValues{});
        // Index 4 is the equity ratio, 25 by default.
        QCOMPARE(model.value(4), 25);
        // Kept within range.
        model.setValue(0, 0);
        QCOMPARE(model.value(0), 1);
        model.setValue(3, 200000);
        QCOMPARE(model.value(3), 100000);
        model.setValue(4, 30);

        Fixture f;
        TUserBridge *user = f.add(f.mt4, 1001, 1000);
        // Equity 280 on balance 1000 is 28 percent. Under the 30 percent just set it should not be
        // flagged, while under 20 percent it would be.
        user->equity = 280; // 28 %
        user->Key_equity = true;
        const LoggedInRights noPage(managerWith({QStringLiteral("EditAccount")}, false));
        // Without ShowAccount the save is refused, nothing is stored and the flag is untouched.
        QCOMPARE(model.save(noPage, nullptr, f.list), ActionResult::Refused);
        QVERIFY(!SettingExists(QLatin1String(N::RatioEqDep)));
        QVERIFY(user->Key_equity);

        const LoggedInRights page(managerWith({QStringLiteral("ShowAccount")}, false));
        QCOMPARE(model.save(page, nullptr, f.list), ActionResult::Saved);
        QCOMPARE(ReadSettingInt(QLatin1String(N::RatioEqDep)), 30);
        QCOMPARE(ReadSettingInt(QLatin1String(N::TimeOrderScalper)), 1);
        QCOMPARE(ReadSettingInt(QLatin1String(N::CountOrdersScalper)), 100000);
        // Saving with a new ratio recomputes the flags: 28 is below 30, so the flag clears.
        QVERIFY(!user->Key_equity); // recomputed with 30 %
        // A fresh model reads back exactly what was saved.
        QCOMPARE(SpecialSettingsModel().values(), model.values());

        // The ratio unchanged: the flags are left as they are.
        user->Key_equity = true;
        QCOMPARE(model.save(page, nullptr, f.list), ActionResult::Saved);
        QVERIFY(user->Key_equity);

        // A store that cannot take the writes (a folder where its file should be): not saved,
        // and no flag is recomputed from values that were never stored.
        QTemporaryDir broken;
        SetSettingsFolderForTests(broken.path());
        // Creates a folder at the settings file's location so that the writes fail.
        QVERIFY(QDir().mkpath(SettingsLocation()));
        model.setValue(4, 20); // 28 % would be flagged under 20 %
        user->Key_equity = false;
        QCOMPARE(model.save(page, nullptr, f.list), ActionResult::NotSaved);
        // The failed save must not set the flag, even though 28 percent would be flagged under 20.
        QVERIFY(!user->Key_equity);
        SetSettingsFolderForTests(QString());
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAccountRows)
#include "tst_accountrows.moc"
