// Writes that must reach one row, against PostgreSQL (the scripts/test server) and SQLite, after
// a second console deleted that row: each is reported not saved, the object in memory keeps what
// it held and nothing goes to the bridge. And two consoles withdrawing from one deposit at once.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "database/managerstore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/manager.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/accountactions.h"
#include "session/dealingactions.h"
#include "session/groupactions.h"
#include "session/manageradministration.h"
#include "session/sourceactions.h"
#include "support/dbtest.h"
#include "support/fullrights.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Every user row, the price row and the in-memory sources in this file use this source key.
constexpr int PkSource = 705;

// Inserts an account with 500 in deposit, balance, equity and free margin, and returns its new
// PK_USER. Callers treat a value above 0 as success, and twoConsolesWithdraw relies on the 500.
int insertUser(DbSession &db, int login, const QString &params)
{
    DbQuery insert(db, QStringLiteral("INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER,"
                                      " PARAM_USER, DEPOSIT, BALANCE, EQUITY, FREEMRG,"
                                      " ACTIVE_TERMINAL) VALUES (:S, :L, 'n', :P, 500, 500, 500,"
                                      " 500, 0)"));
    insert.bind(QStringLiteral(":S"), PkSource);
    insert.bind(QStringLiteral(":L"), login);
    insert.bind(QStringLiteral(":P"), params);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
}

// True only when exactly one row was affected, so a DELETE that matched nothing fails the setup.
bool exec(DbSession &db, const QString &sql, int key)
{
    DbQuery query(db, sql);
    query.bind(QStringLiteral(":PK"), key);
    // Binds :PK, so any statement passed here must use that placeholder.
    return ExecQuery(query) && query.numRowsAffected() == 1;
}

// Returns -1e9 when the row cannot be read, far from any deposit the tests expect, so the
// comparison fails.
double deposit(DbSession &db, int pkUser)
{
    DbQuery query(db, QStringLiteral("SELECT DEPOSIT FROM USER_BRIDGE WHERE PK_USER = :PK"));
    query.bind(QStringLiteral(":PK"), pkUser);
    if (!OpenQuery(query) || !query.next())
        return -1e9;
    return query.fieldFloat(QStringLiteral("DEPOSIT"), -1e9);
}

// Reads the single column aliased N; -1 means the query failed or returned no row.
int count(DbSession &db, const QString &sql)
{
    DbQuery query(db, sql);
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("N"), -1);
}

// What an account shows of the values these writes change.
QString accountState(const TUserBridge &user)
{
    // Fields are joined with ';' and the parameter list with '|', so comparing two snapshots as
    // strings shows any change.
    return QStringList{user.name_user,
                       user.Comment,
                       QString::number(user.AB_Copyer),
                       QString::number(user.TYPE_DELTA_GROUP),
                       QString::number(user.PK_GROUP_BRIDGE_Dealing),
                       QString::number(user.Color_Grid),
                       QString::number(user.ActiveConnect),
                       QString::number(user.balance),
                       QString::number(user.GetWithdrawal()),
                       user.Listparam.join(u'|')}
        .join(u';');
}

// Maps the administration result onto ActionResult, so the manager writes go through the same
// checks as the others.
ActionResult managerResult(const ManagerAdministration::Result &result)
{
    return result.saved ? ActionResult::Saved : ActionResult::NotSaved;
}

} // namespace

class TestLostRows final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }

    void writeToADeletedRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("write");
        // Fifteen writes, each run against every database kind.
        const char *writes[] = {
            "book switch",  "dealing group", "template book",   "account colour", "account delete",
            "account info", "account edit",  "clearing params", "deposit",        "group rename",
            "group colour", "group default", "feed alarm",      "manager block",  "manager editor"};
        for (const QString &kind : DbTest::Kinds()) {
            for (const char *write : writes)
                QTest::addRow("%s %s", qPrintable(kind), write) << kind << QString(write);
        }
    }
    void writeToADeletedRow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, write);
        DBTEST_REQUIRE_KIND(kind);
        // Both sessions are opened on the same seeded database; they stand for two consoles.
        auto db = DbTest::Seeded(kind);
        auto mine = db->openSession();
        auto other = db->openSession();
        QVERIFY(mine->isConnected() && other->isConnected());
        const ManagerRights &rights = TestSupport::FullRights();
        // Every command to the bridge passes through the recording sender, which counts the
        // attempts checked at the end.
        RecordingSender sender;
        BridgeCommands commands(sender);

        SourceList sources;
        TSource *source = sources.AddSource(std::make_unique<TSource>(
            PkSource, QStringLiteral("S"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
        auto created = std::make_unique<TUserBridge>(source);
        // The parameters are stored with CRLF, while the account in memory holds the same
        // parameter as a list entry.
        created->PK_USER = insertUser(*mine, 1001, QStringLiteral("delayB=5\r\n"));
        QVERIFY(created->PK_USER > 0);
        created->PK_SOURCE = PkSource;
        created->Login = 1001;
        created->Listparam = {QStringLiteral("delayB=5")};
        // The account now exists both as a table row and as an object owned by the source.
        TUserBridge *account = source->AddUser(std::move(created));
        // The DELETE below must affect exactly one GROUP_BRIDGE row for the group writes, so this
        // call's group has a stored key.
        std::unique_ptr<TGroupBridge> group = CreateNullGroupBridge(*mine, QStringList(), -1);
        QVERIFY(group);
        auto shablon = TShablonBridge::CreateNull();
        // The template exists only in memory; it is passed to the dealing-group write.
        shablon->ListParamShablon = {QStringLiteral("SetRegim=on"),
                                     QStringLiteral("SetGroupRegim=1")};
        TSymbolSource symbol;
        {
            // Price row 61 gives the feed alarm a row to lose; the in-memory symbol mirrors its
            // key and parameters.
            DbQuery insert(*mine, QStringLiteral("INSERT INTO LAST_PRICE (PK_SYMBOL, PK_SOURCE,"
                                                 " PRODUCT_ID, DIGITS, PARAM_CONTROL) VALUES"
                                                 " (61, :PK, 'EURUSD', 5, 'MinLot=0.1')"));
            insert.bind(QStringLiteral(":PK"), PkSource);
            QVERIFY(ExecQuery(insert));
            symbol.PK_SymbolSource = 61;
            symbol.List_param_control = {QStringLiteral("MinLot=0.1")};
        }
        // A manager with one permission, found below among the loaded managers by its key.
        const int pkManager =
            SeedManager(*mine, QStringLiteral("clerk"), QStringLiteral("clerk-pw"),
                        {QStringLiteral("EditCopy=on")});
        QVERIFY(pkManager >= 0);
        bool managersRead = false;
        std::vector<std::unique_ptr<TZovaruzIdezid>> managers = LoadManagers(*mine, &managersRead);
        QVERIFY(managersRead);
        TZovaruzIdezid *manager = nullptr;
        for (const auto &m : managers) {
            if (m->PK_USER_MANAGER == pkManager)
                manager = m.get();
        }
        QVERIFY(manager);
        ManagerAdministration administration(*mine, rights, MailConfig{});

        // The row each write needs, deleted by the second console.
        QString table = QStringLiteral("USER_BRIDGE WHERE PK_USER");
        // By default the account row is deleted, which covers every account write, including the
        // delete itself.
        int key = account->PK_USER;
        if (write.startsWith(QLatin1String("group"))) {
            table = QStringLiteral("GROUP_BRIDGE WHERE PK_GROUP_BRIDGE");
            key = group->PK_GROUP;
        } else if (write == QLatin1String("feed alarm")) {
            table = QStringLiteral("LAST_PRICE WHERE PK_SYMBOL");
            key = symbol.PK_SymbolSource;
        } else if (write.startsWith(QLatin1String("manager"))) {
            table = QStringLiteral("USER_MANAGER WHERE PK_USER_MANAGER");
            key = pkManager;
        }
        // The table string carries its key column, so this reads, for example, DELETE FROM
        // USER_BRIDGE WHERE PK_USER = :PK.
        QVERIFY(exec(*other, QStringLiteral("DELETE FROM %1 = :PK").arg(table), key));

        // Snapshots every object any write could change, so a write that touches the wrong object
        // is caught as well.
        const auto state = [&] {
            return QStringList{accountState(*account),
                               group->name_group,
                               QString::number(group->Color_group),
                               group->ListParamGroup.join(u'|'),
                               symbol.List_param_control.join(u'|'),
                               manager->USER_MANAGER,
                               QString::number(manager->key_block),
                               manager->ListPERMISSION.join(u'|')};
        };
        const QStringList before = state();
        const QString depositRows = QStringLiteral("SELECT COUNT(*) AS N FROM ACC_DEPOSIT");
        // Counted through the other session; a failed deposit write must add no ACC_DEPOSIT row.
        const int depositsBefore = count(*other, depositRows);
        // Starts as Saved, so a branch that set nothing fails the NotSaved check.
        ActionResult result = ActionResult::Saved;
        if (write == QLatin1String("book switch")) {
            result = AccountActions::SwitchBook(rights, *mine, &commands, *account, 0);
        } else if (write == QLatin1String("dealing group")) {
            result = AccountActions::SetDealingGroup(rights, *mine, &commands, *account,
                                                     group->PK_GROUP, shablon.get());
        } else if (write == QLatin1String("template book")) {
            result =
                AccountActions::SetUserParamFromGroup(rights, *mine, &commands, *account, 1, 0);
        } else if (write == QLatin1String("account colour")) {
            result = AccountActions::SaveColorGlobal(rights, *mine, &commands, *account, 255);
        } else if (write == QLatin1String("account delete")) {
            result = AccountActions::DeleteUser(rights, *mine, &commands, *account);
            // A delete that was not saved leaves the account in its source's list under the same
            // key.
            QCOMPARE(source->GetUserPK(key), account);
        } else if (write == QLatin1String("account info")) {
            // The dialog edits Listparam and passes what it loaded; the edit is undone after the
            // check, so the snapshot compares only what the write itself changed.
            const QStringList loaded = account->Listparam;
            SetParamValue(account->Listparam, QStringLiteral("scaling"), QStringLiteral("2"));
            result = AccountActions::SaveInfo(rights, *mine, &commands, *account, loaded);
            QCOMPARE(result, ActionResult::NotSaved);
            account->Listparam = loaded; // the dialog's own edit, not the write's
        } else if (write == QLatin1String("account edit")) {
            result = AccountActions::UpdateBaza(rights, *mine, &commands, *account);
        } else if (write == QLatin1String("clearing params")) {
            result = AccountActions::UpdateUserParam(rights, *mine, &commands, PkSource, *account,
                                                     {{QStringLiteral("MaxLot"), "5"}});
        } else if (write == QLatin1String("deposit")) {
            result =
                AccountActions::ChangeDeposite(rights, *mine, &commands, *account, -100, QString());
        } else if (write == QLatin1String("group rename")) {
            result = DealingActions::Rename(rights, *mine, commands, *group, QStringLiteral("X"));
        } else if (write == QLatin1String("group colour")) {
            result = DealingActions::SetColor(rights, *mine, commands, *group, 255);
        } else if (write == QLatin1String("group default")) {
            result = GroupActions::SaveDefGroup(rights, *mine, commands, *group, true);
        } else if (write == QLatin1String("feed alarm")) {
            // The alarm is a changed copy; the symbol's parameter list must stay as it was.
            SymbolAlarm alarm = symbol.GetAlarm();
            alarm.SecAlert = 30;
            result = SourceActions::SaveFeedAlarm(rights, mine.get(), symbol, alarm);
        } else if (write == QLatin1String("manager block")) {
            result = managerResult(administration.ToggleBlock(*manager));
        } else if (write == QLatin1String("manager editor")) {
            // The permission is edited in memory as the editor would do it, then undone after the
            // NotSaved check, before the snapshot is compared.
            SetParamOnOff(manager->ListPERMISSION, QStringLiteral("EditTrade"), true);
            result = managerResult(administration.SaveEdit(*manager, QString(), {}));
            QCOMPARE(result, ActionResult::NotSaved);
            SetParamValue(manager->ListPERMISSION, QStringLiteral("EditTrade"), QString());
        } else {
            QFAIL("unknown write");
        }
        // All writes share these checks: not saved, a result text to show, every object unchanged,
        // nothing sent and no deposit row added.
        QCOMPARE(result, ActionResult::NotSaved);
        QVERIFY(!resultText(result).isEmpty());
        QCOMPARE(state(), before);
        QCOMPARE(sender.attempts, 0);
        // Nothing was written beside the missing row either.
        QCOMPARE(count(*other, depositRows), depositsBefore);
    }

    // Two consoles withdraw from one deposit of 500, each having seen 500: the second withdrawal
    // finds 200 left in the row and is refused in the statement; the row never goes below zero.
    void twoConsolesWithdraw_data() { DbTest::AddKinds(); }
    // Each console keeps its own SourceList and sender, so the second console's stale balance of
    // 500 and its sends stay separate from the first.
    void twoConsolesWithdraw()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto first = db->openSession();
        auto second = db->openSession();
        QVERIFY(first->isConnected() && second->isConnected());
        const int pk = insertUser(*first, 1002, QString());
        QVERIFY(pk > 0);

        // Each console holds the account as it read it: 500 on deposit.
        SourceList firstList;
        SourceList secondList;
        RecordingSender firstSender;
        RecordingSender secondSender;
        BridgeCommands firstCommands(firstSender);
        BridgeCommands secondCommands(secondSender);
        // Builds the account as a console would have read it: balance 500, under its own source.
        const auto hold = [pk](SourceList &list) {
            TSource *source = list.AddSource(std::make_unique<TSource>(
                PkSource, QStringLiteral("S"), QStringList{QStringLiteral("SOURCE=QOR_FIX")}));
            auto user = std::make_unique<TUserBridge>(source);
            user->PK_USER = pk;
            user->PK_SOURCE = PkSource;
            user->Login = 1002;
            user->balance = 500;
            return source->AddUser(std::move(user));
        };
        TUserBridge *firstAccount = hold(firstList);
        TUserBridge *secondAccount = hold(secondList);

        // The first withdrawal of 300 leaves 500 - 300 = 200 in the row.
        QCOMPARE(AccountActions::ChangeDeposite(TestSupport::FullRights(), *first, &firstCommands,
                                                *firstAccount, -300, QString()),
                 ActionResult::Saved);
        QCOMPARE(deposit(*second, pk), 200.0);
        const QString held = accountState(*secondAccount);
        // The second console still holds 500, but the row has 200, and 200 - 300 would go below
        // zero.
        const ActionResult refused = AccountActions::ChangeDeposite(
            TestSupport::FullRights(), *second, &secondCommands, *secondAccount, -300, QString());
        QCOMPARE(refused, ActionResult::InsufficientDeposit);
        QCOMPARE(resultText(refused), QStringLiteral("Insufficient deposit"));
        QVERIFY(!isSaved(refused));
        // After the refusal the account is unchanged, nothing was sent, the row still holds 200
        // and only the first withdrawal's ACC_DEPOSIT row exists.
        QCOMPARE(accountState(*secondAccount), held);
        QCOMPARE(secondSender.attempts, 0);
        QCOMPARE(deposit(*first, pk), 200.0);
        QCOMPARE(count(*first, QStringLiteral("SELECT COUNT(*) AS N FROM ACC_DEPOSIT")), 1);

        // What the deposit still covers goes through, down to exactly nothing.
        QCOMPARE(AccountActions::ChangeDeposite(TestSupport::FullRights(), *second, &secondCommands,
                                                *secondAccount, -200, QString()),
                 ActionResult::Saved);
        // A withdrawal of 200 from 200 leaves exactly 0 and sends one main command.
        QCOMPARE(deposit(*first, pk), 0.0);
        QCOMPARE(secondSender.main.size(), 1);
        // A deposit is never refused.
        QCOMPARE(AccountActions::ChangeDeposite(TestSupport::FullRights(), *first, &firstCommands,
                                                *firstAccount, 50, QString()),
                 ActionResult::Saved);
        // The first console's in-memory balance is stale, yet the row reads 0 + 50 = 50, so the
        // change is applied to the stored value.
        QCOMPARE(deposit(*second, pk), 50.0);
    }
};

QTEST_GUILESS_MAIN(TestLostRows)
#include "tst_lostrows.moc"
