// Account, deposit and order-pair statements against PostgreSQL (the scripts/test server) and
// SQLite.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/depositstore.h"
#include "database/sourcestore.h"
#include "database/userstore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/deposit.h"
#include "model/managerrights.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/accountactions.h"
#include "support/fullrights.h"
#include "support/dbtest.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Code, source and account of a recorded update notice.
QList<qint32> notice(const QByteArray &message)
{
    // Reads only the first four int32 fields of the message and ignores the rest. The tests
    // compare these four with literal values.
    ByteReader reader(message);
    QList<qint32> fields;
    for (int i = 0; i < 4; ++i)
        fields.append(reader.readInt32());
    return {fields[0], fields[1], fields[2], fields[3]};
}

// Values are bound by position to :V0, :V1, and so on, so the SQL passed in must use exactly those
// names.
bool exec(DbSession &db, const QString &sql, const QList<QVariant> &values = {})
{
    DbQuery query(db, sql);
    for (int i = 0; i < values.size(); ++i)
        query.bind(QStringLiteral(":V%1").arg(i), values[i]);
    return ExecQuery(query);
}

QVariant readValue(DbSession &db, const QString &sql, const QString &column)
{
    DbQuery query(db, sql);
    if (!OpenQuery(query) || !query.next())
        return {};
    return query.fieldText(column);
}

// The parameters always start with SOURCE=<kind>, followed by any extras. The name is "S" plus the
// key, so 705 becomes "S705".
std::unique_ptr<TSource> makeSource(int pk, const QString &kind, const QStringList &more = {})
{
    QStringList params{QStringLiteral("SOURCE=") + kind};
    params += more;
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk), params);
}

// One balance fills BALANCE, EQUITY and FREEMRG through three separate binds. The result is the
// new PK_USER, and loginUniquePerSource shows it is -1 when the source already has that login.
int insertUser(DbSession &db, int pkSource, int login, double balance = 0)
{
    DbQuery insert(db, QStringLiteral("INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER,"
                                      " BALANCE, EQUITY, FREEMRG, ACTIVE_TERMINAL)"
                                      " VALUES (:S, :L, 'n', :B, :B2, :B3, 0)"));
    insert.bind(":S", pkSource);
    insert.bind(":L", login);
    insert.bind(":B", balance);
    insert.bind(":B2", balance);
    insert.bind(":B3", balance);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
}

} // namespace

class TestUserStatements final : public QObject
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

    void newIdentUser_data() { DbTest::AddKinds(); }
    void newIdentUser()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        auto source = makeSource(701, "QOR_FIX");
        // A source without accounts starts at 1001.
        QCOMPARE(GetNewIdentUser(*session, *source), 1001);
        QVERIFY(insertUser(*session, 701, 5000) > 0);
        QVERIFY(insertUser(*session, 701, 1200) > 0);
        QVERIFY(insertUser(*session, 702, 9000) > 0);
        // Logins 5000 and 1200 on source 701 give 5000 + 1 = 5001. The 9000 stored on source 702
        // is ignored.
        QCOMPARE(GetNewIdentUser(*session, *source), 5001);
        session->close();
        // With the session closed, the answer is -1.
        QCOMPARE(GetNewIdentUser(*session, *source), -1);
    }

    // A login names one account of its source; other sources may use it too.
    void loginUniquePerSource_data() { DbTest::AddKinds(); }
    void loginUniquePerSource()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        QVERIFY(insertUser(*session, 710, 5000) > 0);
        // The same login on the same source is refused; the same login on source 711 is accepted.
        QCOMPARE(insertUser(*session, 710, 5000), -1);
        QVERIFY(insertUser(*session, 711, 5000) > 0);
    }

    // Two consoles open "new account" on one source at the same moment: both are shown 5001;
    // the second to store gets the next free login, in the database and in its own lookups.
    void twoConsolesCreateOnOneSource_data() { DbTest::AddKinds(); }
    void twoConsolesCreateOnOneSource()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto sessionA = db->openSession();
        auto sessionB = db->openSession();
        QVERIFY(insertUser(*sessionA, 712, 5000) > 0);
        SourceList listA;
        SourceList listB;
        TSource *sourceA = listA.AddSource(makeSource(712, "QOR_FIX"));
        TSource *sourceB = listB.AddSource(makeSource(712, "QOR_FIX"));
        TUserBridge *userA = sourceA->AddUser(TUserBridge::CreateEmpty(sourceA));
        TUserBridge *userB = sourceB->AddUser(TUserBridge::CreateEmpty(sourceB));
        // Both sessions read the largest login (5000) before either stores, so both propose 5001.
        userA->Login = GetNewIdentUser(*sessionA, *sourceA);
        userB->Login = GetNewIdentUser(*sessionB, *sourceB);
        QCOMPARE(userA->Login, 5001);
        QCOMPARE(userB->Login, 5001);

        QVERIFY(SaveInfo(*sessionA, *userA));
        // B's insert meets A's 5001. SaveInfo stores B at 5002 and moves B's lookup entry, so B's
        // list no longer answers for 5001.
        QVERIFY(SaveInfo(*sessionB, *userB));
        QCOMPARE(userA->Login, 5001);
        QCOMPARE(userB->Login, 5002);
        QCOMPARE(sourceB->GetUserLogin(5002), userB);
        QCOMPARE(sourceB->GetUserLogin(5001), nullptr);
        QCOMPARE(readValue(*sessionA,
                           QStringLiteral("SELECT CUSTACC_ID FROM USER_BRIDGE WHERE PK_USER = %1")
                               .arg(userB->PK_USER),
                           "CUSTACC_ID")
                     .toInt(),
                 5002);
        // Exactly one row with 5001 exists on the source, which is A's.
        QCOMPARE(readValue(*sessionA,
                           "SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_SOURCE = 712 AND "
                           "CUSTACC_ID = 5001",
                           "N")
                     .toInt(),
                 1);
        // The first account of a new source.
        TSource *fresh = listA.AddSource(makeSource(713, "QOR_FIX"));
        TUserBridge *first = fresh->AddUser(TUserBridge::CreateEmpty(fresh));
        QVERIFY(SaveInfo(*sessionA, *first));
        // An account saved on a source with no rows ends with 1001, the same value GetNewIdentUser
        // gives for an empty source.
        QCOMPARE(first->Login, 1001);
    }

    // Another session's insert of the same login lands between reading the largest login and
    // storing the row (a trigger plays that session, `clashes` times): one clash is retried, a
    // second is reported and stores nothing.
    void clashWithAnotherConsoleRetriedOnce_data()
    {
        // One clash must be absorbed by a retry; two clashes must make SaveInfo fail.
        QTest::addColumn<int>("clashes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("one clash") << 1 << true;
        QTest::newRow("two clashes") << 2 << false;
    }
    void clashWithAnotherConsoleRetriedOnce()
    {
        QFETCH(int, clashes);
        QFETCH(bool, saved);
        DBTEST_REQUIRE_KIND(QStringLiteral("postgresql"));
        auto db = DbTest::Seeded(QStringLiteral("postgresql"));
        auto session = db->openSession();
        // The existing 5000 row makes the next free login 5001, which is the value the console
        // tries.
        QVERIFY(insertUser(*session, 714, 5000) > 0);
        QVERIFY(exec(*session, QStringLiteral("CREATE SEQUENCE rival_seq")));
        // The rival row rolls back with the clashing statement; the sequence does not.
        QVERIFY(exec(*session,
                     QStringLiteral(
                         "CREATE FUNCTION rival() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF NEW.name_user IS DISTINCT FROM 'rival' AND nextval('rival_seq') <= %1 "
                         "THEN INSERT INTO user_bridge (pk_source, custacc_id, name_user) VALUES "
                         "(NEW.pk_source, NEW.custacc_id, 'rival'); END IF; RETURN NEW; END $$")
                         .arg(clashes)));
        // Before every insert on user_bridge, the trigger takes nextval while that stays at or
        // below `clashes`. It then stores a 'rival' row with the same source and login, so the
        // console's own insert clashes.
        QVERIFY(exec(*session, QStringLiteral("CREATE TRIGGER rival BEFORE INSERT ON user_bridge "
                                              "FOR EACH ROW EXECUTE FUNCTION rival()")));
        SourceList list;
        TSource *source = list.AddSource(makeSource(714, "QOR_FIX"));
        TUserBridge *user = source->AddUser(TUserBridge::CreateEmpty(source));
        user->Login = 5001;
        QCOMPARE(SaveInfo(*session, *user), saved);
        // The sequence ends at 2 in both rows. With one clash, attempt 1 takes value 1 and
        // clashes, and the retry takes 2, which is above 1, so it stores. With two clashes, both
        // attempts clash and there is no third.
        QCOMPARE(readValue(*session, "SELECT last_value AS N FROM rival_seq", "N").toInt(), 2);
        const int rows = readValue(*session,
                                   "SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE PK_SOURCE = 714",
                                   "N")
                             .toInt();
        if (saved) {
            QVERIFY(user->PK_USER > 0);
            QCOMPARE(user->Login, 5001);
            QCOMPARE(source->GetUserLogin(5001), user);
            // The 5000 row plus the stored account make 2. In the failed case only the 5000 row is
            // left, and PK_USER stays -1.
            QCOMPARE(rows, 2);
        } else {
            QCOMPARE(user->PK_USER, -1);
            QCOMPARE(rows, 1);
        }
    }

    // A new account gets its key from the insert; later writes touch only their own columns.
    void saveInfoWritesOnlyItsColumns_data() { DbTest::AddKinds(); }
    void saveInfoWritesOnlyItsColumns()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        RecordingSender sender;
        BridgeCommands bridge(sender);
        SourceList list;
        TSource *source = list.AddSource(makeSource(703, "QOR_FIX"));
        TUserBridge *user = source->AddUser(TUserBridge::CreateEmpty(source));
        user->Login = 1001;
        // The name keeps its single and double quotes in NAME_USER. In the parameter text, "it's"
        // is stored as "it s" with a trailing CRLF.
        user->name_user = QStringLiteral("O'Brien \"Jr\"");
        user->Listparam = {QStringLiteral("password=it's")};
        user->leverage = 100;
        QCOMPARE(AccountActions::SaveInfo(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::Saved);
        QVERIFY(user->PK_USER > 0);
        QCOMPARE(source->GetUserPK(user->PK_USER), user);
        const QString where =
            QStringLiteral(" FROM USER_BRIDGE WHERE PK_USER = %1").arg(user->PK_USER);
        QCOMPARE(readValue(*session, "SELECT NAME_USER" + where, "NAME_USER").toString(),
                 QStringLiteral("O'Brien \"Jr\""));
        // The stored parameter form has no quotes.
        QCOMPARE(readValue(*session, "SELECT PARAM_USER" + where, "PARAM_USER").toString(),
                 QStringLiteral("password=it s\r\n"));
        QCOMPARE(sender.main.size(), 1);
        // The notice carries source 703 and the new key in its third and fourth fields.
        QCOMPARE(notice(sender.main.last()), (QList<qint32>{24, 16, 703, user->PK_USER}));

        // The bridge writes figures meanwhile; an edit of the account leaves them.
        QVERIFY(exec(*session,
                     QStringLiteral("UPDATE USER_BRIDGE SET BALANCE = 500, ACTIVE_TERMINAL = 3"
                                    " WHERE PK_USER = %1")
                         .arg(user->PK_USER)));
        user->name_user = QStringLiteral("New name");
        user->Comment = QStringLiteral("say \"hi\"");
        user->AB_Copyer = 1;
        QCOMPARE(AccountActions::SaveInfo(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::Saved);
        QCOMPARE(AccountActions::UpdateBaza(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::Saved);
        QCOMPARE(readValue(*session, "SELECT BALANCE" + where, "BALANCE").toDouble(), 500.0);
        QCOMPARE(readValue(*session, "SELECT ACTIVE_TERMINAL" + where, "ACTIVE_TERMINAL").toInt(),
                 3);
        QCOMPARE(readValue(*session, "SELECT NAME_USER" + where, "NAME_USER").toString(),
                 QStringLiteral("New name"));
        // Each double quote in the comment becomes a space, so `say "hi"` is stored as "say  hi ".
        QCOMPARE(readValue(*session, "SELECT COMMENT_USER" + where, "COMMENT_USER").toString(),
                 QStringLiteral("say  hi "));
        QCOMPARE(readValue(*session, "SELECT AB_COPYER" + where, "AB_COPYER").toInt(), 1);
        // SaveInfo and UpdateBaza add one message each: 1 + 2 = 3.
        QCOMPARE(sender.main.size(), 3);

        user->PK_GROUP_BRIDGE_Dealing = 4;
        QCOMPARE(AccountActions::SaveGroup(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::Saved);
        QCOMPARE(AccountActions::SaveColorGlobal(TestSupport::FullRights(), *session, &bridge, *user, 255),
                 ActionResult::Saved);
        QVERIFY(SetScaling(*session, *user, 1.5));
        QCOMPARE(AccountActions::SetDelayB(TestSupport::FullRights(), *session, &bridge, *user, 12),
                 ActionResult::Saved);
        QCOMPARE(
            readValue(*session, "SELECT PK_GROUP_BRIDGE_DEALING" + where, "PK_GROUP_BRIDGE_DEALING")
                .toInt(),
            4);
        QCOMPARE(readValue(*session, "SELECT COLOR_GRID" + where, "COLOR_GRID").toInt(), 255);
        const QStringList params = ParamTextToList(
            readValue(*session, "SELECT PARAM_USER" + where, "PARAM_USER").toString());
        // Scaling is stored with two decimals, so 1.5 reads back as "1.50".
        QCOMPARE(GetParamValue(params, "scaling"), QStringLiteral("1.50"));
        QCOMPARE(GetParamValue(params, "delayB"), QStringLiteral("12"));
        // SaveGroup, SaveColorGlobal and SetDelayB add one message each to the 3 already sent.
        QCOMPARE(sender.main.size(), 6); // SetScaling sends nothing itself
        QCOMPARE(AccountActions::DeleteSQL(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::Saved);
        // DeleteSQL marks the row with ACTIVE_TERMINAL -1 and keeps the row and its balance.
        QCOMPARE(readValue(*session, "SELECT ACTIVE_TERMINAL" + where, "ACTIVE_TERMINAL").toInt(),
                 -1);
        QCOMPARE(readValue(*session, "SELECT BALANCE" + where, "BALANCE").toDouble(), 500.0);

        // A write that fails is reported and sends no notice.
        session->close();
        const qsizetype sent = sender.main.size();
        QCOMPARE(AccountActions::SaveGroup(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::NotSaved);
        QCOMPARE(AccountActions::UpdateBaza(TestSupport::FullRights(), *session, &bridge, *user),
                 ActionResult::NotSaved);
        // Neither failed write may add a message.
        QCOMPARE(sender.main.size(), sent);
    }

    // The template's book: the columns are written, then the account takes the book, then the
    // A/B change goes with the template's start type and the update notice follows.
    void bookFromGroupTemplate_data() { DbTest::AddKinds(); }
    void bookFromGroupTemplate()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        RecordingSender sender;
        BridgeCommands bridge(sender);
        SourceList list;
        // The account row is stored with login 1001, and its dealing group 8 must reappear in the
        // A/B message.
        TSource *source = list.AddSource(makeSource(705, "MT4_SERVER"));
        auto created = std::make_unique<TUserBridge>();
        created->PK_USER = insertUser(*session, 705, 1001);
        created->Login = 1001;
        created->PK_GROUP_BRIDGE_Dealing = 8;
        TUserBridge *user = source->AddUser(std::move(created));

        TUserBridge unstored;
        // A default-constructed account is not in the database. The call is NotSaved, AB_Copyer
        // stays 0, and nothing is sent.
        QCOMPARE(
            AccountActions::SetUserParamFromGroup(TestSupport::FullRights(), *session, &bridge, unstored, 1, 0),
            ActionResult::NotSaved);
        QCOMPARE(unstored.AB_Copyer, 0);
        QVERIFY(sender.main.isEmpty());

        // Afterwards both AB_COPYER and TYPE_DELTA_GROUP read 1. The 2 shows up only in the A/B
        // message, next to group 8 and the account's delay and scaling fields.
        QCOMPARE(
            AccountActions::SetUserParamFromGroup(TestSupport::FullRights(), *session, &bridge, *user, 1, 2),
            ActionResult::Saved);
        const QString where =
            QStringLiteral(" FROM USER_BRIDGE WHERE PK_USER = %1").arg(user->PK_USER);
        QCOMPARE(readValue(*session, "SELECT AB_COPYER" + where, "AB_COPYER").toInt(), 1);
        QCOMPARE(readValue(*session, "SELECT TYPE_DELTA_GROUP" + where, "TYPE_DELTA_GROUP").toInt(),
                 1);
        QCOMPARE(
            readValue(*session, "SELECT PK_GROUP_BRIDGE_DEALING" + where, "PK_GROUP_BRIDGE_DEALING")
                .toInt(),
            8);
        QCOMPARE(user->TYPE_DELTA_GROUP, 1);
        // The A/B message goes first and the update notice second, which makes two in all.
        QCOMPARE(sender.main.size(), 2);
        QCOMPARE(sender.main.at(0),
                 buildDeltaAB(705, user->PK_USER, 1, 2, 8, DelayBField(user->Listparam),
                              ScalingField(user->Listparam)));
        QCOMPARE(notice(sender.main.at(1)), (QList<qint32>{24, 16, 705, user->PK_USER}));

        // A write that fails changes nothing in memory and tells the bridge nothing.
        session->close();
        QCOMPARE(
            AccountActions::SetUserParamFromGroup(TestSupport::FullRights(), *session, &bridge, *user, 0, 0),
            ActionResult::NotSaved);
        // After the failed write, the in-memory values are still those of the last successful
        // save.
        QCOMPARE(user->AB_Copyer, 1);
        QCOMPARE(user->TYPE_DELTA_GROUP, 1);
        QCOMPARE(sender.main.size(), 2);
    }

    // Writes the database took while the bridge could not be told (link down, or no link):
    // saved, not announced, and the account in memory follows the write.
    void savedButNotTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withLink");
        for (const QString &kind : DbTest::Kinds()) {
            QTest::addRow("%s, link down", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, no link", qPrintable(kind)) << kind << false;
        }
    }
    void savedButNotTold()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withLink);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        RecordingSender sender;
        // linkDown makes every send fail. With withLink false, no BridgeCommands is passed at all.
        sender.linkDown = true;
        BridgeCommands commands(sender);
        BridgeCommands *bridge = withLink ? &commands : nullptr;
        SourceList list;
        TSource *source = list.AddSource(makeSource(706, "MT4_SERVER"));
        auto created = std::make_unique<TUserBridge>();
        created->PK_USER = insertUser(*session, 706, 1001, 500);
        created->PK_SOURCE = 706;
        created->Login = 1001;
        TUserBridge *user = source->AddUser(std::move(created));
        constexpr auto NotTold = ActionResult::SavedNotAnnounced;

        user->PK_GROUP_BRIDGE_Dealing = 4;
        QCOMPARE(AccountActions::SaveGroup(TestSupport::FullRights(), *session, bridge, *user), NotTold);
        QCOMPARE(AccountActions::SetDelayB(TestSupport::FullRights(), *session, bridge, *user, 7), NotTold);
        QCOMPARE(AccountActions::SetUserParamFromGroup(TestSupport::FullRights(), *session, bridge, *user, 1, 0),
                 NotTold);
        // The in-memory account follows the write even though the bridge heard nothing.
        QCOMPARE(user->AB_Copyer, 1);
        QCOMPARE(
            AccountActions::ChangeDeposite(TestSupport::FullRights(), *session, bridge, *user, 100, QString()),
            NotTold);
        const QString where =
            QStringLiteral(" FROM USER_BRIDGE WHERE PK_USER = %1").arg(user->PK_USER);
        QCOMPARE(readValue(*session, "SELECT AB_COPYER" + where, "AB_COPYER").toInt(), 1);
        // The stored 500 plus the deposit of 100 gives 600.
        QCOMPARE(readValue(*session, "SELECT BALANCE" + where, "BALANCE").toDouble(), 600.0);
        // Group, delay, A/B change with its notice, deposit.
        QCOMPARE(sender.attempts, withLink ? 5 : 0);
        // SavedNotAnnounced still counts as saved for isSaved.
        QVERIFY(isSaved(NotTold));
    }

    void depositChange_data() { DbTest::AddKinds(); }
    void depositChange()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        RecordingSender sender;
        BridgeCommands bridge(sender);
        SourceList list;
        TSource *source = list.AddSource(makeSource(704, "MT4_SERVER"));
        const int pk = insertUser(*session, 704, 1001, 500);
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = pk;
        user->PK_SOURCE = 704;
        user->Login = 1001;
        // Memory holds 450 while the database holds 500. The results below show which side each
        // figure is computed from.
        user->balance = 450; // what the console last saw
        TUserBridge *account = source->AddUser(std::move(user));
        // This has no WHERE, so every USER_BRIDGE row gets DEPOSIT 500.
        QVERIFY(exec(*session, QStringLiteral("UPDATE USER_BRIDGE SET DEPOSIT = 500")));

        QCOMPARE(AccountActions::ChangeDeposite(TestSupport::FullRights(), *session, &bridge, *account, -200,
                                                QString()),
                 ActionResult::Saved);
        const QString where = QStringLiteral(" FROM USER_BRIDGE WHERE PK_USER = %1").arg(pk);
        // The stored figures are computed from the database value: 500 − 200 = 300.
        QCOMPARE(readValue(*session, "SELECT BALANCE" + where, "BALANCE").toDouble(), 300.0);
        QCOMPARE(readValue(*session, "SELECT DEPOSIT" + where, "DEPOSIT").toDouble(), 300.0);
        QCOMPARE(readValue(*session, "SELECT EQUITY" + where, "EQUITY").toDouble(), 300.0);
        DbQuery row(*session,
                    QStringLiteral("SELECT * FROM ACC_DEPOSIT WHERE PK_USER_CUSTOMER = :P"));
        row.bind(":P", pk);
        QVERIFY(OpenQuery(row));
        QVERIFY(row.next());
        QCOMPARE(row.fieldInt("DEPOSIT_TYPE", 0), 10);
        QCOMPARE(row.fieldFloat("AMOUNT", 0), -200.0);
        // With an empty comment and a negative amount, the history row reads "Withdrawal".
        QCOMPARE(row.fieldText("DEPOSIT_COMMENT"), QStringLiteral("Withdrawal"));
        QCOMPARE(row.fieldInt("IDENT_ORDER", 0), -1);
        QCOMPARE(row.fieldInt("PK_SOURCE", 0), 704);
        QVERIFY(!row.next());
        // In memory the change is applied to the 450 the console saw: 450 − 200 = 250.
        QCOMPARE(account->balance, 250.0);
        QCOMPARE(account->GetWithdrawal(), -200.0);
        QCOMPARE(sender.main.size(), 1);

        // An account the database does not know: nothing is written, nothing is sent.
        TUserBridge ghost;
        // This key matches no row, so the call is NotSaved and nothing is written or sent.
        ghost.PK_USER = 999999;
        QCOMPARE(
            AccountActions::ChangeDeposite(TestSupport::FullRights(), *session, &bridge, ghost, 50, QString()),
            ActionResult::NotSaved);
        // A change of nothing leaves no zero row in the history and tells the bridge nothing.
        QCOMPARE(AccountActions::ChangeDeposite(TestSupport::FullRights(), *session, &bridge,
                                                *account, 0, QString()),
                 ActionResult::NotSaved);
        QCOMPARE(account->balance, 250.0);
        // The single history row from the withdrawal is still the only one, and the bridge heard
        // only that one change.
        DbQuery count(*session, QStringLiteral("SELECT COUNT(*) AS N FROM ACC_DEPOSIT"));
        QVERIFY(OpenQuery(count) && count.next());
        QCOMPARE(count.fieldInt("N", -1), 1);
        QCOMPARE(sender.main.size(), 1);
    }

    void depositLoad_data() { DbTest::AddKinds(); }
    void depositLoad()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        SourceList list;
        TSource *internal =
            list.AddSource(makeSource(705, "QOR_FIX", {"control_margin=Internal control"}));
        TSource *controlled = list.AddSource(makeSource(706, "QOR_FIX", {"control_margin=S1"}));
        TSource *server = list.AddSource(makeSource(707, "MT4_SERVER"));
        auto add = [](TSource *source, int pk) {
            auto user = std::make_unique<TUserBridge>();
            user->PK_USER = pk;
            return source->AddUser(std::move(user));
        };
        TUserBridge *a = add(internal, 1);
        TUserBridge *b = add(controlled, 2);
        TUserBridge *c = add(server, 3);
        const QString insert = QStringLiteral(
            "INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER, DEPOSIT_TYPE, AMOUNT,"
            " IDENT_ORDER) VALUES (:V0, :V1, :V2, :V3, :V4)");
        // Type-10 rows come both with IDENT_ORDER -1 and with an order ticket. The last row
        // belongs to source 799, which is not in the list.
        const QList<QList<QVariant>> rows = {
            {705, 1, 10, 100.0, -1}, {705, 1, 10, 999.0, 55},  {706, 2, 10, 999.0, -1},
            {706, 2, 10, 40.0, 56},  {707, 3, 10, 500.0, -1},  {707, 3, 10, -200.0, 57},
            {707, 3, 11, 25.0, -1},  {707, 3, 12, 1000.0, -1}, {799, 3, 10, 1.0, -1}};
        for (const auto &row : rows)
            QVERIFY(exec(*session, insert, row));
        // Loading twice must give the same figures, so a second load replaces the values instead
        // of adding to them.
        for (int load = 0; load < 2; ++load) {
            QVERIFY(LoadDeposite(*session, list));
            // Source 705 takes the -1 row (100) and not the ticket row (999). Source 706 takes the
            // ticket row (40) and not the -1 row (999). The two sources differ only in their
            // control_margin value.
            QCOMPARE(a->deposite, 100.0);
            QCOMPARE(b->deposite, 40.0);
            // On the server, the net is 500 − 200 = 300. Getdeposite and GetWithdrawal split it
            // into 500 and -200, and credit equals the only type-11 amount, 25.
            QCOMPARE(c->deposite, 300.0);
            QCOMPARE(c->Getdeposite(), 500.0);
            QCOMPARE(c->GetWithdrawal(), -200.0);
            QCOMPARE(c->credit, 25.0);
            QCOMPARE(c->PL_Close(), -300.0);
        }
    }

    // Equal tickets on two servers: a pair is loaded only where its order is on its source.
    void compareOrders_data() { DbTest::AddKinds(); }
    void compareOrders()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        SourceList list;
        TSource *one = list.AddSource(makeSource(711, "MT4_SERVER"));
        TSource *two = list.AddSource(makeSource(712, "MT4_SERVER"));
        TSource *venue = list.AddSource(makeSource(713, "LMAX"));
        const QString order = QStringLiteral(
            "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, ORDER_STATUS, PRICE_OPEN, TIME_OPEN,"
            " TIME_CLOSE) VALUES (:V0, :V1, :V2, 1.1, :V3, :V4)");
        // Only order 55 on 711 and order 9001 on 713 exist. 55 is absent from 712, and 56 and 9002
        // exist nowhere.
        QVERIFY(exec(*session, order, {55, 711, 0, 1000, 0}));
        QVERIFY(exec(*session, order, {9001, 713, 0, 1000, 0}));
        const QString pair = QStringLiteral(
            "INSERT INTO COMPARE_ORDER (PK_SOURCE, PK_RECIPIENT, ORDER_SOURCE, ORDER_RECIPIENT)"
            " VALUES (:V0, :V1, :V2, :V3)");
        QVERIFY(exec(*session, pair, {711, 713, 55, 9001}));
        QVERIFY(exec(*session, pair, {712, 713, 55, 9002}));
        QVERIFY(exec(*session, pair, {711, 713, 56, 0}));
        QVERIFY(exec(*session, pair, {713, 711, 9001, 55}));
        QVERIFY(InitListCompareOrder(*session, *one));
        QVERIFY(InitListCompareOrder(*session, *two));
        QVERIFY(InitListCompareOrder(*session, *venue));
        // Source 711 keeps the pair for order 55 and drops the one for 56, which has no order.
        // Source 712 keeps nothing, because its 55 is not on 712. Source 713 keeps its pair for
        // 9001.
        QCOMPARE(one->ListCompareOrder().size(), std::size_t(1));
        QCOMPARE(one->ListCompareOrder().front()->pk_order_dst, 9001);
        QCOMPARE(two->ListCompareOrder().size(), std::size_t(0));
        QCOMPARE(venue->ListCompareOrder().size(), std::size_t(1));
        // Reloading replaces.
        QVERIFY(InitListCompareOrder(*session, *one));
        // A second load replaces the pairs: still one, not two.
        QCOMPARE(one->ListCompareOrder().size(), std::size_t(1));
    }

    void tradeReport_data() { DbTest::AddKinds(); }
    void tradeReport()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto db = DbTest::Seeded(kind);
        auto session = db->openSession();
        const QString order = QStringLiteral(
            "INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE, ORDER_STATUS,"
            " PRICE_OPEN, TIME_OPEN, TIME_CLOSE) VALUES (:V0, 720, 8, 1, 1.1, :V1, :V2)");
        // Each order's ticket is its own duration in seconds, opened at 1000 and closed at 1000 +
        // duration.
        for (const int duration : {10, 20, 30, 30, 110})
            QVERIFY(exec(*session, order, {duration, 1000, 1000 + duration}));
        QVERIFY(exec(*session, order, {99, 1000, 1000 + 5000})); // beyond the maximum
        TUserBridge user;
        user.PK_SOURCE = 720;
        user.PK_USER = 8;
        QVector<int> buckets;
        QVERIFY(GetInfoTradeReport(*session, user, 900, 3000, 0, 1000, 11, buckets));
        // Passing 11 gives 12 buckets.
        QCOMPARE(buckets.size(), 12);
        // Buckets of (d - 10) * 10 / 100: 10 -> 0, 20 -> 1, 30 -> 2 (twice), 110 -> 10.
        QCOMPARE(buckets[0], 1);
        QCOMPARE(buckets[1], 1);
        QCOMPARE(buckets[2], 2);
        QCOMPARE(buckets[10], 1);
        // The same call with 15 and 25 in place of 0 and 1000 returns false.
        QVERIFY(!GetInfoTradeReport(*session, user, 900, 3000, 15, 25, 11, buckets));
    }
};

QTEST_GUILESS_MAIN(TestUserStatements)
#include "tst_userstatements.moc"
