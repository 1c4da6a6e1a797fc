// Every session action against the manager's rights: the edit right that governs it on or off,
// the account seen or not, a dealer or a main administrator. An allowed action writes and sends;
// a refused one leaves every row as it was, sends nothing and answers a refusal with its text.
// The database is an SQLite file; the link is a recording sender.

#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "database/groupserverstore.h"
#include "database/rulestore.h"
#include "database/shablonstore.h"
#include "database/userstore.h"
#include "foundation/managerlog.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/managerrights.h"
#include "model/order.h"
#include "model/rules.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/accountactions.h"
#include "session/groupactions.h"
#include "session/orderactions.h"
#include "session/ruleactions.h"
#include "support/dbtest.h"
#include "support/recordingsender.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The manager name that every manager_view_ parameter in these tests names, so `viewParam` and the
// rights built by `managerWith` refer to the same dealer.
const QString Dealer = QStringLiteral("dealer");
// The key of the source every test builds; the expected messages from `buildCheckOrder` and
// `buildDeltaAB` carry it as well.
constexpr int PkSource = 801;
// The account's login and also the open order's IdentUser, so the order's account can be found by
// login on the source when the order holds no account link.
constexpr int Login = 5001;

// The rights of a logged-in manager: every right on but `editKey`, which is `on` or not, and
// ShowAdmin as `mainAdmin` says.
LoggedInManager managerWith(const QString &editKey, bool on, bool mainAdmin)
{
    // The manager starts empty and gets only a key, the name `Dealer` and one "key=on" or
    // "key=off" entry per right.
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 5;
    manager.Manager_name = Dealer;
    // The edit key is tested before ShowAdmin, so if `editKey` were "ShowAdmin" then `on` would
    // win over `mainAdmin`. Example: ("EditTrade", false, false) yields "EditTrade=off" and
    // "ShowAdmin=off", and every other key is "=on".
    for (const QString &key : ManagerRightKeys()) {
        bool value = true;
        if (key == editKey)
            value = on;
        else if (key == QLatin1String("ShowAdmin"))
            value = mainAdmin;
        // Entries follow the order of `ManagerRightKeys()`, one per key, with no duplicates unless
        // that list holds them.
        manager.ListParamManager.append(key +
                                        (value ? QStringLiteral("=on") : QStringLiteral("=off")));
    }
    return manager;
}

QString viewParam(bool visible)
{
    // For example, true gives "manager_view_dealer=on" and false gives "manager_view_dealer=off";
    // the same text goes into the account's Listparam and the MT4 group's user parameters.
    return QStringLiteral("manager_view_%1=%2").arg(Dealer, visible ? "on" : "off");
}

// One database with one of each object an action works on, stored, and the account (with an
// open order) seen by the dealer or not.
struct World
{
    // Holds this world's private copy of the database; the directory and its file go away with the
    // World.
    QTemporaryDir folder;
    // The seeded configuration with only `databaseName` moved into `folder`, so a row's writes
    // never reach the seeded file.
    DbConfig config;
    std::unique_ptr<DbSession> session;
    // `sender` is declared before `commands`, which binds to it in its initializer; reversing the
    // two declarations would bind `commands` to an unconstructed sender.
    RecordingSender sender;
    BridgeCommands commands{sender};
    SourceList sources;
    // These three point at objects handed by unique_ptr to `sources`, the source and the account,
    // and are read back from the Add calls' return values.
    TSource *source = nullptr;
    TUserBridge *account = nullptr;
    TOrderMainNew *order = nullptr;
    std::unique_ptr<TGroupBridge> group;
    std::unique_ptr<TShablonBridge> shablon;
    std::unique_ptr<TRULES> rule;
    std::unique_ptr<TGroupServer> groupMT4;

    // On a copy of the seeded database file `seeded`.
    bool create(const DbConfig &seeded, bool visible, QString *error)
    {
        // The copy keeps every other setting of the seeded configuration and changes only the file
        // path.
        config = seeded;
        config.databaseName = folder.filePath(QStringLiteral("bridge.sqlite"));
        // `QFile::copy` does not overwrite an existing file; the fresh temporary folder makes sure
        // the target is absent.
        if (!QFile::copy(seeded.databaseName, config.databaseName)) {
            *error = QStringLiteral("database not copied");
            return false;
        }
        // The session opens the copy, not the seeded file, so each World starts from the same
        // seeded rows.
        session = std::make_unique<DbSession>(config);
        if (!session->open()) {
            *error = session->lastError();
            return false;
        }
        // A QOR_FIX source, so an order's sight is decided by the account's own Listparam and not
        // by an MT4 group.
        source = sources.AddSource(std::make_unique<TSource>(
            PkSource, QStringLiteral("QOR"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));

        // The account is stored with the store-level `SaveInfo`, not the session action, so its
        // PK_USER exists before the order row and the rule refer to it.
        auto created = TUserBridge::CreateEmpty(source);
        created->Login = Login;
        // Listparam holds only the view entry, so `visible` alone decides whether the dealer sees
        // this account.
        created->Listparam = {viewParam(visible)};
        account = source->AddUser(std::move(created));
        if (!SaveInfo(*session, *account)) {
            *error = QStringLiteral("account not stored");
            return false;
        }
        // The open order is tied to the account through `AddOpenOrder`, so order commands find
        // their account through the link.
        auto open = std::make_unique<TOrderMainNew>();
        open->IdentOrder = 1234;
        open->IdentUser = Login;
        open->ValueOrder = 100000;
        open->PriceOpen = 1.25;
        order = account->AddOpenOrder(std::move(open));
        {
            // The order's row, so that its book can be written by key.
            QSqlQuery stored(QSqlDatabase::database(connectionName()));
            // The key 77 and AB_COPYER 0 are fixed here; `bCopyerWritesBeforeTelling` relies on 77
            // being the only order row, with 78 holding nothing.
            stored.prepare(QStringLiteral("INSERT INTO ORDERS_MT4 (PK_ORDERS_MT4, IDENT_ORDER,"
                                          " PK_SOURCE, PK_USER_BRIDGE, TYPE_ORDER, AB_COPYER)"
                                          " VALUES (77, 1234, :S, :U, 1, 0)"));
            stored.bindValue(QStringLiteral(":S"), PkSource);
            stored.bindValue(QStringLiteral(":U"), account->PK_USER);
            if (!stored.exec()) {
                *error = QStringLiteral("order not stored");
                return false;
            }
            // The in-memory key is set only after the insert succeeded, so the order's key and its
            // row agree.
            order->PK_ORDERS_MT4 = 77;
        }

        // The template is named "Book B" so that "template save", which renames it "Book A",
        // changes its stored row.
        shablon = TShablonBridge::CreateNull();
        shablon->name_shablon = QStringLiteral("Book B");
        // A null result is caught in the check below; `||` evaluation stops at the first failure,
        // so nothing is stored after a missing group.
        group = CreateNullGroupBridge(*session, QStringList(), -1);
        // The rule copies the account to itself: its sight decides for master and slave alike.
        rule = TRULES::CreateNull(account->PK_USER, account->PK_USER);
        if (!group || !SaveShablon(*session, *shablon) || !InsertRule(*session, *rule, PkSource)) {
            *error = QStringLiteral("group, template or rule not stored");
            return false;
        }
        QSqlQuery insert(QSqlDatabase::database(connectionName()));
        // The MT4 group row uses key 30 and carries the view entry in PARAM_GROUP_USER, so the
        // "MT4 group show" case is seen or hidden by the same `visible` flag as the account.
        insert.prepare(QStringLiteral("INSERT INTO GROUP_MT4 (PK_GROUP_MT4, PK_SOURCE,"
                                      " NAME_GROUP_MT4, PARAM_GROUP_SERVER, PARAM_GROUP_USER)"
                                      " VALUES (30, :S, 'real', '', :P)"));
        insert.bindValue(QStringLiteral(":S"), PkSource);
        // The parameter text is stored followed by "\r\n".
        insert.bindValue(QStringLiteral(":P"), viewParam(visible) + QStringLiteral("\r\n"));
        if (!insert.exec()) {
            *error = QStringLiteral("MT4 group not stored");
            return false;
        }
        // Both the outer result and the pointer inside it must hold; otherwise the creation fails
        // with its own message.
        auto loaded = LoadGroupServer(*session, 30);
        if (!loaded || !*loaded) {
            *error = QStringLiteral("MT4 group not read");
            return false;
        }
        groupMT4 = std::move(*loaded);
        return true;
    }

    // Drops this World's named connection; the name derives from the object's address, so a later
    // World at the same address starts a new one.
    ~World() { QSqlDatabase::removeDatabase(connectionName()); }

    QString connectionName() const
    {
        // Keyed by the object's address, so each World gets its own connection, separate from the
        // one DbSession uses.
        const QString name = QStringLiteral("rights-%1").arg(quintptr(this));
        // The connection is added and opened only on the first call and keeps the file it was
        // opened on; the first call must therefore come after `create` has set
        // `config.databaseName`, as the order insert in `create` does.
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(config.databaseName);
            db.open();
        }
        return name;
    }

    // Every row of the tables the actions write, in key order.
    QString dump() const
    {
        // Each row becomes "TABLE|value|value…", ordered by the first column, so two dumps are
        // equal only if no row in these tables changed.
        QStringList lines;
        QSqlDatabase db = QSqlDatabase::database(connectionName());
        for (const char *table : {"USER_BRIDGE", "ACC_DEPOSIT", "GROUP_BRIDGE", "GROUP_MT4",
                                  "SHABLON_ACC", "SOCIAL_RULES", "ORDERS_MT4"}) {
            QSqlQuery query(db);
            // A read failure returns a text starting with '<'; the tests check for this so that
            // two failed dumps can't pass as "unchanged".
            if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table)))
                return QStringLiteral("<%1 not read>").arg(table);
            while (query.next()) {
                QStringList values{QString::fromLatin1(table)};
                // `SELECT *` takes every column, so a change to any column of any listed table
                // shows in the dump.
                for (int i = 0; i < query.record().count(); ++i)
                    values.append(query.value(i).toString());
                lines.append(values.join(QLatin1Char('|')));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
};

using Action = std::function<ActionResult(World &, const ManagerRights &)>;

// What an action asks to see besides its right.
enum class Sight
{
    // No sight is checked: the expected result depends only on the edit right.
    None,
    Account, // the account (of the order): RefusedNotVisible when not seen
    Group,   // the MT4 group: Refused when not seen
};

// One action under test, with what a saved run must show: `writes` means the dump must change, and
// `sends` means `sender.main` must not be empty.
struct ActionCase
{
    QString editKey; // the right that governs it; empty: none
    Sight sight;
    bool writes;
    bool sends;
    Action run;
};

const QMap<QString, ActionCase> &actions()
{
    // Built once, on the first call. QMap keeps its keys sorted, so the data rows come out in
    // alphabetical order of the action names.
    static const QMap<QString, ActionCase> cases = [] {
        const QString account = QStringLiteral("EditAccount");
        const QString trade = QStringLiteral("EditTrade");
        QMap<QString, ActionCase> map;
        map["account info"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // Without a changed name a saved call could leave the row as it was, and the
                // `writes` check would fail.
                w.account->name_user = QStringLiteral("Renamed");
                return AccountActions::SaveInfo(r, *w.session, &w.commands, *w.account);
            }};
        map["account edit"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // The same reason as the rename above: the comment changes so a saved update shows
                // in the dump.
                w.account->Comment = QStringLiteral("edited");
                return AccountActions::UpdateBaza(r, *w.session, &w.commands, *w.account);
            }};
        map["account delete"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::DeleteSQL(r, *w.session, &w.commands, *w.account);
            }};
        map["account group"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // The dealing group key changes before the save so the stored account row differs
                // afterwards.
                w.account->PK_GROUP_BRIDGE_Dealing = 4;
                return AccountActions::SaveGroup(r, *w.session, &w.commands, *w.account);
            }};
        // The colour needs no edit right: only the sight of the account.
        map["account colour"] = {
            QString(), Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // With an empty edit key, the right-off rows still expect Saved, because
                // `actionUnderRights` then turns off EditAccount, which this action does not
                // check.
                return AccountActions::SaveColorGlobal(r, *w.session, &w.commands, *w.account, 255);
            }};
        map["copy delay"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::SetDelayB(r, *w.session, &w.commands, *w.account, 12);
            }};
        map["book move"] = {account, Sight::Account, true, true,
                            [](World &w, const ManagerRights &r) {
                                return AccountActions::SetUserParamFromGroup(
                                    r, *w.session, &w.commands, *w.account, 1, 2);
                            }};
        map["deposit"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::ChangeDeposite(r, *w.session, &w.commands, *w.account, 100,
                                                      QStringLiteral("top up"));
            }};
        map["account book switch"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::SwitchBook(r, *w.session, &w.commands, *w.account, 2);
            }};
        map["account dealing group choice"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::SetDealingGroup(r, *w.session, &w.commands, *w.account, 4,
                                                       nullptr);
            }};
        map["account copy settings"] = {account, Sight::Account, true, true,
                                        [](World &w, const ManagerRights &r) {
                                            return AccountActions::SetCopySettings(
                                                r, *w.session, &w.commands, *w.account, 12, 2.5);
                                        }};
        map["account clearing parameters"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return AccountActions::UpdateUserParam(
                    r, *w.session, &w.commands, PkSource, *w.account,
                    {{QStringLiteral("Comission"), QStringLiteral("1.5")}});
            }};
        // The account leaves the list when the delete is saved.
        map["account delete from the list"] = {
            account, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // The login is read before the call, because a saved delete removes the account
                // from the source's list.
                const int login = w.account->Login;
                const ActionResult result =
                    AccountActions::DeleteUser(r, *w.session, &w.commands, *w.account);
                // The answer is replaced with NotSaved when the list does not agree with it: saved
                // but still listed, or refused but gone. The row's comparison then fails.
                if (isSaved(result) != (w.source->GetUserLogin(login) == nullptr))
                    return ActionResult::NotSaved;
                return result;
            }};
        // `writes` is false: the unblock only sends, so a saved run must leave every row
        // unchanged.
        map["stop-out unblock"] = {
            account, Sight::Account, false, true, [](World &w, const ManagerRights &r) {
                // The margin status is set in memory before the call; no row holds it, so the dump
                // stays the same.
                w.account->status_margin = 2;
                return AccountActions::UnblockStopOut(r, &w.commands, *w.account);
            }};
        map["lift stop-out"] = {account, Sight::Account, false, true,
                                [](World &w, const ManagerRights &r) {
                                    return AccountActions::SendUpdateUser(
                                        r, &w.commands, *w.account, OutboundCode::LiftStopOut);
                                }};

        // Order commands are governed by EditTrade and by the sight of the order's account, as
        // `orderAccountSight` traces case by case.
        map["order close"] = {
            trade, Sight::Account, false, true, [](World &w, const ManagerRights &r) {
                return OrderActions::SendDealCommand(r, &w.commands, *w.source, *w.order,
                                                     DealAction::Close, 0, 0, 1.26);
            }};
        map["order delete pending"] = {
            trade, Sight::Account, false, true, [](World &w, const ManagerRights &r) {
                return OrderActions::SendDeletePending(r, &w.commands, *w.source, *w.order);
            }};
        map["order delete"] = {
            trade, Sight::Account, false, true, [](World &w, const ManagerRights &r) {
                return OrderActions::SendDeleteOrder(r, &w.commands, *w.source, *w.order);
            }};
        map["order check"] = {
            trade, Sight::Account, false, true, [](World &w, const ManagerRights &r) {
                return OrderActions::SendCheckOrder(r, &w.commands, *w.source, *w.order);
            }};
        // The only order action that writes: it sets AB_COPYER on the order's row, which is why
        // the order row is inserted in `create`.
        map["order to B book"] = {
            trade, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return OrderActions::SetBCopyer(r, *w.session, &w.commands, *w.order);
            }};
        map["order copy"] = {trade, Sight::Account, false, true,
                             [](World &w, const ManagerRights &r) {
                                 return OrderActions::SendOrder(r, &w.commands, *w.source, *w.order,
                                                                OrderMove::Copy);
                             }};

        const QString groupBridge = QStringLiteral("EditGroupBridge");
        // The group and template actions take `commands` by reference and check no sight, so each
        // gives four rows instead of eight.
        map["group default"] = {
            groupBridge, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                return GroupActions::SaveDefGroup(r, *w.session, w.commands, *w.group, true);
            }};
        map["group template"] = {
            groupBridge, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                // The group is given the template stored in `create`, by its key.
                return GroupActions::SaveShablon(r, *w.session, w.commands, *w.group,
                                                 w.shablon->PK_SHABLON);
            }};
        map["group rename"] = {
            groupBridge, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                return GroupActions::RenameGroup(r, *w.session, w.commands, *w.group,
                                                 QStringLiteral("Renamed"));
            }};
        map["group colour"] = {
            groupBridge, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                return GroupActions::SaveGroupColor(r, *w.session, w.commands, *w.group, 255);
            }};
        // The MT4 group action gets no `commands` at all, so `sends` is false, and its sight comes
        // from the group's own parameters.
        map["MT4 group show"] = {QStringLiteral("EditGroupMT4"), Sight::Group, true, false,
                                 [](World &w, const ManagerRights &r) {
                                     return GroupActions::SaveGroupMT4(
                                         r, *w.session, *w.groupMT4,
                                         {QStringLiteral("key_show=on")});
                                 }};
        const QString shablon = QStringLiteral("EditShablon");
        map["template save"] = {
            shablon, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                // The new name differs from the stored "Book B", so a saved call changes
                // SHABLON_ACC.
                w.shablon->name_shablon = QStringLiteral("Book A");
                return GroupActions::SaveShablon(r, *w.session, w.commands, *w.shablon);
            }};
        map["template delete"] = {
            shablon, Sight::None, true, true, [](World &w, const ManagerRights &r) {
                return GroupActions::DeleteShablon(r, *w.session, w.commands, *w.shablon);
            }};
        const QString copy = QStringLiteral("EditCopy");
        // A rule acts on its master and slave accounts: both must be in sight.
        map["rule insert"] = {
            copy, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                // A new rule on the same account as master and slave, inserted beside the stored
                // one; a saved insert adds a SOCIAL_RULES row.
                auto fresh = TRULES::CreateNull(w.account->PK_USER, w.account->PK_USER);
                return RuleActions::InsertRule(r, *w.session, w.commands, *fresh, *w.source);
            }};
        map["rule save"] = {copy, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                                // The copy parameters change so that a saved rule write shows in
                                // the dump.
                                w.rule->ParametrCopy = {QStringLiteral("comment=edited")};
                                return RuleActions::SaveRuleData(r, *w.session, w.commands, *w.rule,
                                                                 *w.source);
                            }};
        map["rule delete"] = {
            copy, Sight::Account, true, true, [](World &w, const ManagerRights &r) {
                return RuleActions::DeleteRule(r, *w.session, w.commands, *w.rule, *w.source);
            }};
        return map;
    }();
    return cases;
}

} // namespace

// Lets ActionResult be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ActionResult)

class TestActionRights final : public QObject
{
    Q_OBJECT

private:
    // Receives the manager log, so the actions' log lines go to a temporary file and not to a
    // shared path.
    QTemporaryDir m_logDir;
    // Seeded once; each row works on a copy of its file.
    DbTest::TestDatabase m_seeded;

private slots:
    void initTestCase()
    {
        // The log path is set before any action runs.
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
        QString error;
        // The seeded database is built once; every World copies its file, so the rows never write
        // to it.
        QVERIFY2(m_seeded.createSeeded(QStringLiteral("sqlite"), &error), qPrintable(error));
    }

    void actionUnderRights_data()
    {
        // Each action gives eight rows when it has a sight and four when it has none. With 25
        // sighted and 6 sightless actions, that makes 224 rows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("rightOn");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("mainAdmin");
        QTest::addColumn<ActionResult>("expected");
        for (auto it = actions().cbegin(); it != actions().cend(); ++it) {
            const ActionCase &action = it.value();
            for (bool mainAdmin : {false, true}) {
                for (bool rightOn : {true, false}) {
                    for (bool visible : {true, false}) {
                        const bool seeing = action.sight != Sight::None;
                        // Without a sight, `visible` changes nothing the action checks, so the
                        // not-seen row would repeat the seen one.
                        if (!visible && !seeing)
                            continue; // nothing to see: the same as the row before
                        ActionResult expected = ActionResult::Saved;
                        // The right is checked first, so a missing right answers Refused even for
                        // an unseen account. Example: "order close", dealer, right off, not seen →
                        // Refused; right on, not seen → RefusedNotVisible; main admin, right on,
                        // not seen → Saved.
                        if (!action.editKey.isEmpty() && !rightOn)
                            expected = ActionResult::Refused;
                        else if (seeing && !visible && !mainAdmin)
                            expected = action.sight == Sight::Account
                                           ? ActionResult::RefusedNotVisible
                                           : ActionResult::Refused;
                        // Row names read, for example, "deposit, dealer, right off, not seen";
                        // sightless actions have no sight suffix.
                        QTest::addRow("%s, %s, right %s%s", qPrintable(it.key()),
                                      mainAdmin ? "main admin" : "dealer", rightOn ? "on" : "off",
                                      seeing ? (visible ? ", seen" : ", not seen") : "")
                            << it.key() << rightOn << visible << mainAdmin << expected;
                    }
                }
            }
        }
    }

    void actionUnderRights()
    {
        QFETCH(QString, action);
        QFETCH(bool, rightOn);
        QFETCH(bool, visible);
        QFETCH(bool, mainAdmin);
        QFETCH(ActionResult, expected);
        // The name always comes from the data rows, so the lookup always finds a case.
        const ActionCase &run = actions()[action];

        // A fresh World per row, so no row sees another's writes or sent messages.
        World world;
        QString error;
        QVERIFY2(world.create(m_seeded.config(), visible, &error), qPrintable(error));
        // An action with no edit key still has a right switched off on right-off rows, and its
        // expected result ignores it.
        const QString key = run.editKey.isEmpty() ? QStringLiteral("EditAccount") : run.editKey;
        const LoggedInRights rights(managerWith(key, rightOn, mainAdmin));
        const QString before = world.dump();
        // A dump that failed to read would match itself, so it must have been read before the
        // comparisons mean anything.
        QVERIFY(!before.startsWith(QLatin1Char('<')));

        const ActionResult result = run.run(world, rights);
        QCOMPARE(result, expected);
        const QString after = world.dump();
        if (expected == ActionResult::Saved) {
            QVERIFY(isSaved(result));
            // A saved run must change the dump exactly when the case writes, and record a message
            // exactly when it sends.
            QCOMPARE(after != before, run.writes);
            QCOMPARE(!world.sender.main.isEmpty(), run.sends);
            QVERIFY(refusalText(result).isEmpty());
        } else {
            QVERIFY(isRefused(result));
            QVERIFY(!isSaved(result));
            QCOMPARE(after, before);
            // A refusal must not even try to send: `attempts` counts every send, failed ones
            // included.
            QCOMPARE(world.sender.attempts, 0);
            QVERIFY(!refusalText(result).isEmpty());
        }
    }

    // Whose sight an order command asks: the order's account, on a QOR_FIX source by the
    // account's own list, on an MT4 server through the account's MT4 group; without an account
    // link the account of the order's login on the source; an order of no known account only a
    // main administrator may send.
    void orderAccountSight_data()
    {
        // These rows use only in-memory objects and no database, since checking an order only
        // sends.
        QTest::addColumn<QString>("sourceKind");
        QTest::addColumn<QString>("accountView"); // the account's own manager_view_ value
        QTest::addColumn<QString>("groupView");   // its MT4 group's; empty: no such group
        QTest::addColumn<bool>("linked");         // the order holds its account
        QTest::addColumn<int>("login");           // the order's login
        QTest::addColumn<bool>("mainAdmin");
        QTest::addColumn<ActionResult>("expected");
        const auto saved = ActionResult::Saved;
        const auto hidden = ActionResult::RefusedNotVisible;
        QTest::newRow("QOR account seen") << "QOR_FIX"
                                          << "on"
                                          << "" << true << Login << false << saved;
        QTest::newRow("QOR account not seen") << "QOR_FIX"
                                              << "off"
                                              << "on" << true << Login << false << hidden;
        QTest::newRow("MT4 account, group seen") << "MT4_SERVER"
                                                 << ""
                                                 << "on" << true << Login << false << saved;
        QTest::newRow("MT4 account, group not seen") << "MT4_SERVER"
                                                     << ""
                                                     << "off" << true << Login << false << hidden;
        QTest::newRow("MT4 account, group unknown") << "MT4_SERVER"
                                                    << ""
                                                    << "" << true << Login << false << hidden;
        QTest::newRow("MT4 account, own list seen") << "MT4_SERVER"
                                                    << "on"
                                                    << "off" << true << Login << false << saved;
        QTest::newRow("found by login, seen") << "QOR_FIX"
                                              << "on"
                                              << "" << false << Login << false << saved;
        QTest::newRow("found by login, not seen") << "QOR_FIX"
                                                  << "off"
                                                  << "" << false << Login << false << hidden;
        QTest::newRow("no known account") << "QOR_FIX"
                                          << "on"
                                          << "" << false << 777 << false << hidden;
        QTest::newRow("no known account, main admin") << "QOR_FIX"
                                                      << "off"
                                                      << "" << false << 777 << true << saved;
        QTest::newRow("FIX venue account, main admin") << "FIX"
                                                       << "off"
                                                       << "" << true << Login << true << saved;
    }

    void orderAccountSight()
    {
        QFETCH(QString, sourceKind);
        QFETCH(QString, accountView);
        QFETCH(QString, groupView);
        QFETCH(bool, linked);
        QFETCH(int, login);
        QFETCH(bool, mainAdmin);
        QFETCH(ActionResult, expected);

        SourceList sources;
        TSource *source = sources.AddSource(std::make_unique<TSource>(
            PkSource, QStringLiteral("S"), QStringList{QStringLiteral("SOURCE=") + sourceKind}));
        // The account always points at group 30, so an empty `groupView` leaves it naming a group
        // the source does not hold; that is the "group unknown" row.
        if (!groupView.isEmpty()) {
            auto group = std::make_unique<TGroupServer>();
            group->PK_GROUP_MT4 = 30;
            group->name_group = QStringLiteral("real");
            group->ListParamGroupUser = {
                QStringLiteral("manager_view_%1=%2").arg(Dealer, groupView)};
            source->ListGroupMT4().add(std::move(group));
        }
        auto created = std::make_unique<TUserBridge>();
        created->PK_USER = 9;
        created->Login = Login;
        created->PK_GROUP_MT4 = 30;
        // An empty `accountView` leaves Listparam empty, so the account's own list neither grants
        // nor denies sight.
        if (!accountView.isEmpty())
            created->Listparam = {QStringLiteral("manager_view_%1=%2").arg(Dealer, accountView)};
        TUserBridge *account = source->AddUser(std::move(created));
        auto order = std::make_unique<TOrderMainNew>();
        order->IdentOrder = 1234;
        order->IdentUser = login;
        // Unlinked, the order stays owned by the local unique_ptr and lives to the end of the
        // test; linked, the source's account holds it.
        TOrderMainNew *held = order.get();
        if (linked)
            held = account->AddOpenOrder(std::move(order));
        // Confirms that the link decides the lookup: a linked order carries its account, and an
        // unlinked one carries none and must be found by its login.
        QCOMPARE(held->user_order, linked ? account : nullptr);

        RecordingSender sender;
        BridgeCommands commands(sender);
        // EditTrade is on in every row, so only sight and `mainAdmin` decide. Example: login 777
        // matches no account, so a dealer gets RefusedNotVisible and a main administrator gets
        // Saved.
        const LoggedInRights rights(managerWith(QStringLiteral("EditTrade"), true, mainAdmin));
        QCOMPARE(OrderActions::SendCheckOrder(rights, &commands, *source, *held), expected);
        // A saved check sends exactly one message, and a refused one sends none.
        QCOMPARE(sender.main.size(), expected == ActionResult::Saved ? 1 : 0);
        if (expected == ActionResult::Saved)
            QCOMPARE(sender.main.first(), buildCheckOrder(PkSource, 1234));
    }

    // A copier rule moves trades from the master account to the slave account (here on another
    // source): a dealer with "EditCopy" acts on it only when he sees both. Allowed actions reach
    // a database that is not there and answer NotSaved; refused ones never get that far.
    void ruleNeedsBothAccountsInSight_data()
    {
        QTest::addColumn<bool>("masterSeen");
        QTest::addColumn<bool>("slaveSeen");
        QTest::addColumn<ActionResult>("expected");
        QTest::newRow("both seen") << true << true << ActionResult::NotSaved;
        QTest::newRow("slave hidden") << true << false << ActionResult::RefusedNotVisible;
        QTest::newRow("master hidden") << false << true << ActionResult::RefusedNotVisible;
    }
    void ruleNeedsBothAccountsInSight()
    {
        QFETCH(bool, masterSeen);
        QFETCH(bool, slaveSeen);
        QFETCH(ActionResult, expected);
        // Master and slave sit on two sources, 801 and 802, with logins equal to their keys 31 and
        // 41.
        SourceList sources;
        const auto add = [&](int pkSource, int pkUser, bool seen) {
            TSource *source = sources.AddSource(
                std::make_unique<TSource>(pkSource, QStringLiteral("S%1").arg(pkSource),
                                          QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
            auto created = std::make_unique<TUserBridge>();
            created->PK_USER = pkUser;
            created->Login = pkUser;
            created->Listparam = {viewParam(seen)};
            source->AddUser(std::move(created));
            return source;
        };
        TSource *master = add(PkSource, 31, masterSeen);
        add(PkSource + 1, 41, slaveSeen);
        // A session on an empty configuration that is never opened, so an allowed action fails at
        // its write and answers NotSaved.
        DbSession closed{DbConfig{}};
        RecordingSender sender;
        BridgeCommands commands(sender);
        // The dealer has EditCopy on and ShowAdmin off, so only the two accounts' sight decides
        // between refusal and the failed write.
        const LoggedInRights rights(managerWith(QStringLiteral("EditCopy"), true, false));
        auto rule = TRULES::CreateNull(31, 41);
        QCOMPARE(RuleActions::InsertRule(rights, closed, commands, *rule, *master), expected);
        // From here the rule has a key, as a stored rule would, for the save, settings and delete
        // calls.
        rule->PK_RULES = 7;
        QCOMPARE(RuleActions::SaveRuleData(rights, closed, commands, *rule, *master), expected);
        QCOMPARE(RuleActions::SaveRuleSettings(rights, closed, commands, *rule, {}, *master),
                 expected);
        QCOMPARE(RuleActions::DeleteRule(rights, closed, commands, *rule, *master), expected);
        // No row sends anything: refused actions stop early, and allowed ones stop at the failed
        // write.
        QCOMPARE(sender.attempts, 0);
    }

    // "Set B copyer": the order's row takes the B book by its key first; only then does the order
    // in memory follow and the bridge hear the account's A/B change. A write that cannot happen
    // (an order never stored, a key no row holds, a closed session) changes and sends nothing.
    void bCopyerWritesBeforeTelling_data()
    {
        // -1 is an order that was never stored, and 78 is a key no row holds; only 77 exists in
        // the World's database.
        QTest::addColumn<int>("pkOrder");
        QTest::addColumn<bool>("closeSession");
        QTest::addColumn<bool>("linkDown");
        QTest::addColumn<ActionResult>("expected");
        // `linkDown` makes the recording sender fail, which turns Saved into SavedNotAnnounced
        // without undoing the write.
        QTest::addRow("stored") << 77 << false << false << ActionResult::Saved;
        QTest::addRow("stored, link down") << 77 << false << true
                                           << ActionResult::SavedNotAnnounced;
        QTest::addRow("never stored") << -1 << false << false << ActionResult::NotSaved;
        QTest::addRow("no such row") << 78 << false << false << ActionResult::NotSaved;
        QTest::addRow("session closed") << 77 << true << false << ActionResult::NotSaved;
    }

    void bCopyerWritesBeforeTelling()
    {
        QFETCH(int, pkOrder);
        QFETCH(bool, closeSession);
        QFETCH(bool, linkDown);
        QFETCH(ActionResult, expected);
        World world;
        QString error;
        QVERIFY2(world.create(m_seeded.config(), true, &error), qPrintable(error));
        // The in-memory key is changed after `create` stored row 77, so the write looks up
        // whichever key the row gives.
        world.order->PK_ORDERS_MT4 = pkOrder;
        world.sender.linkDown = linkDown;
        if (closeSession)
            world.session->close();
        const QString before = world.dump();
        // Rights and sight both allow the action here, so every outcome comes from the write and
        // the link.
        const LoggedInRights rights(managerWith(QStringLiteral("EditTrade"), true, false));

        QCOMPARE(OrderActions::SetBCopyer(rights, *world.session, &world.commands, *world.order),
                 expected);
        // The test treats SavedNotAnnounced as saved, so the link-down row must also find the row
        // and the order changed.
        if (!isSaved(expected)) {
            QCOMPARE(world.dump(), before);
            // A failed write must leave the order in memory on the A book.
            QCOMPARE(world.order->AB_COPYER, A_TYPE);
            QCOMPARE(world.sender.attempts, 0);
            return;
        }
        QCOMPARE(world.order->AB_COPYER, B_TYPE);
        QSqlQuery book(QSqlDatabase::database(world.connectionName()));
        QVERIFY(book.exec(QStringLiteral("SELECT AB_COPYER FROM ORDERS_MT4 WHERE PK_ORDERS_MT4 = 77")));
        QVERIFY(book.next());
        // The stored column holds 1 after the write; the test expects this for B_TYPE.
        QCOMPARE(book.value(0).toInt(), 1);
        // Exactly one send is tried, whether or not the link is up.
        QCOMPARE(world.sender.attempts, 1);
        if (!linkDown) {
            const TUserBridge &user = *world.account;
            QCOMPARE(world.sender.main.size(), 1);
            // The message carries the account's own AB_Copyer, dealing group and the delay and
            // scaling read from its Listparam.
            QCOMPARE(world.sender.main.first(),
                     buildDeltaAB(PkSource, user.PK_USER, user.AB_Copyer, 0,
                                  user.PK_GROUP_BRIDGE_Dealing, DelayBField(user.Listparam),
                                  ScalingField(user.Listparam)));
        }
    }

    // The rights are read at each call: a change in the database ("UBM") holds from the next
    // action on, and with nobody logged in every action is refused.
    void rightsReadAtEachCall()
    {
        World world;
        QString error;
        QVERIFY2(world.create(m_seeded.config(), true, &error), qPrintable(error));
        // Not const: the same rights object is changed between calls, so each call must read it
        // afresh.
        LoggedInRights rights(managerWith(QStringLiteral("EditAccount"), false, false));
        const QString before = world.dump();
        // The delay 12 would change the row if the call were allowed, so an unchanged dump proves
        // the refusal.
        QCOMPARE(
            AccountActions::SetDelayB(rights, *world.session, &world.commands, *world.account, 12),
            ActionResult::Refused);
        QCOMPARE(world.dump(), before);

        // Only the permission list changes, to EditAccount on; the same call with the same value
        // now saves and sends one message.
        rights.setPermission(
            managerWith(QStringLiteral("EditAccount"), true, false).ListParamManager);
        QCOMPARE(
            AccountActions::SetDelayB(rights, *world.session, &world.commands, *world.account, 12),
            ActionResult::Saved);
        QVERIFY(world.dump() != before);
        QCOMPARE(world.sender.main.size(), 1);

        // After `reset` with an empty manager, no right and no sight is held.
        rights.reset(LoggedInManager()); // logged out
        const QString saved = world.dump();
        // A different value, 13, so a wrongly allowed call would change the stored row.
        QCOMPARE(
            AccountActions::SetDelayB(rights, *world.session, &world.commands, *world.account, 13),
            ActionResult::Refused);
        // The colour needs no edit right, so with nobody logged in it falls to the sight check and
        // answers RefusedNotVisible.
        QCOMPARE(AccountActions::SaveColorGlobal(rights, *world.session, &world.commands,
                                                 *world.account, 7),
                 ActionResult::RefusedNotVisible);
        QCOMPARE(world.dump(), saved);
        // Still the one message from the allowed call: neither refused call added one.
        QCOMPARE(world.sender.main.size(), 1);
    }

    // The book switch writes first: a write that fails changes nothing in memory and sends
    // nothing; a saved one sends code 1 with the chosen start type after it.
    void bookSwitchWritesBeforeTelling()
    {
        World world;
        QString error;
        QVERIFY2(world.create(m_seeded.config(), true, &error), qPrintable(error));
        const LoggedInRights rights(managerWith(QStringLiteral("EditAccount"), true, false));
        const int pkUser = world.account->PK_USER;
        // With key -1 the account matches no stored row, so the switch's write fails.
        world.source->SetUserKeys(world.account, -1, world.account->Login);
        QCOMPARE(
            AccountActions::SwitchBook(rights, *world.session, &world.commands, *world.account, 2),
            ActionResult::NotSaved);
        // The failed write must leave the in-memory book at 0 and not try to send.
        QCOMPARE(world.account->AB_Copyer, 0);
        QCOMPARE(world.sender.attempts, 0);

        // With the key restored, the write can find the account's row again.
        world.source->SetUserKeys(world.account, pkUser, world.account->Login);
        world.sender.linkDown = true;
        QCOMPARE(
            AccountActions::SwitchBook(rights, *world.session, &world.commands, *world.account, 2),
            ActionResult::SavedNotAnnounced);
        // Memory follows a saved write even when the announcement fails.
        QCOMPARE(world.account->AB_Copyer, 1);
        world.sender.linkDown = false;
        // A second switch returns AB_Copyer from 1 to 0.
        QCOMPARE(
            AccountActions::SwitchBook(rights, *world.session, &world.commands, *world.account, 2),
            ActionResult::Saved);
        QCOMPARE(world.account->AB_Copyer, 0);
        // The whole list holds one message: the link-down call recorded nothing in `main`, and
        // this one sends AB 0 with start type 2.
        QCOMPARE(world.sender.main,
                 QList<QByteArray>{buildDeltaAB(PkSource, pkUser, 0, 2,
                                                world.account->PK_GROUP_BRIDGE_Dealing,
                                                DelayBField(world.account->Listparam),
                                                ScalingField(world.account->Listparam))});
    }

    void refusalTexts()
    {
        // The two refusals have fixed texts, which callers can show as they are.
        QCOMPARE(refusalText(ActionResult::Refused), QStringLiteral("No rights for this action"));
        QCOMPARE(refusalText(ActionResult::RefusedNotVisible),
                 QStringLiteral("This account is not visible to you"));
        // Any answer that is not a refusal has an empty text, which `actionUnderRights` relies on
        // for saved rows.
        for (ActionResult other :
             {ActionResult::Saved, ActionResult::SavedNotAnnounced, ActionResult::NotSaved})
            QVERIFY(refusalText(other).isEmpty());
    }
};

// Runs the tests without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestActionRights)
#include "tst_actionrights.moc"
