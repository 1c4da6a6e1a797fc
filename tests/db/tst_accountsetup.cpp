// "Setup user" of the account window as the session stores it: only the keys the page changed
// are merged into the row as it stands, a failed save changes nothing, the FIX identifiers of a
// source stay unique, and the control link is stored and linked both ways. PostgreSQL (the
// scripts/test server) and SQLite.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "model/user.h"
#include "session/accountsetup.h"
#include "support/dbtest.h"
#include "support/fullrights.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using TestSupport::FullRights;

std::unique_ptr<TSource> makeSource(int pk, const QString &name, const QStringList &params)
{
    return std::make_unique<TSource>(pk, name, params);
}

// Inserts a USER_BRIDGE row named 'fix client' with leverage 100 and currency USD, and returns the
// generated PK_USER. Fixture::add treats a negative key as a failed insert.
int insertUser(DbSession &db, int pkSource, int login, const QString &params)
{
    DbQuery insert(db, QStringLiteral("INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER,"
                                      " PARAM_USER, LEVERAGE, ACCT_CCY, ACTIVE_TERMINAL)"
                                      " VALUES (:S, :L, 'fix client', :P, 100, 'USD', 0)"));
    insert.bind(":S", pkSource);
    insert.bind(":L", login);
    insert.bind(":P", params);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
}

QString storedParams(DbSession &db, int pkUser)
{
    DbQuery query(db, QStringLiteral("SELECT PARAM_USER FROM USER_BRIDGE WHERE PK_USER = :PK"));
    query.bind(":PK", pkUser);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<none>");
    return query.fieldText(QStringLiteral("PARAM_USER"));
}

QString storedColumn(DbSession &db, int pkUser, const QString &column)
{
    // The column name is placed into the statement text because a column cannot be bound. The
    // field is then read back under the same name.
    DbQuery query(db, QStringLiteral("SELECT %1 FROM USER_BRIDGE WHERE PK_USER = :PK").arg(column));
    query.bind(":PK", pkUser);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<none>");
    return query.fieldText(column);
}

// Used from a second session to play another console writing the row while the account window is
// open.
bool setStoredParams(DbSession &db, int pkUser, const QString &params)
{
    DbQuery update(db, QStringLiteral("UPDATE USER_BRIDGE SET PARAM_USER = :P WHERE PK_USER = :PK"));
    update.bind(":P", params);
    update.bind(":PK", pkUser);
    return ExecUpdateOneRow(update);
}

// A dealer (not a main administrator) with the account rights.
const ManagerRights &DealerRights(bool edit)
{
    // Both rights objects are built once, in function statics, so the returned reference stays
    // valid for the whole run. They differ only in EditAccount.
    static const auto make = [](bool withEdit) {
        LoggedInManager manager;
        manager.Main_PK_MANAGER = 2;
        manager.Manager_name = QStringLiteral("dealer");
        manager.ListParamManager = {QStringLiteral("ShowAccount=on"),
                                    withEdit ? QStringLiteral("EditAccount=on")
                                             : QStringLiteral("EditAccount=off")};
        return LoggedInRights(manager);
    };
    static const LoggedInRights withEdit = make(true);
    static const LoggedInRights withoutEdit = make(false);
    return edit ? withEdit : withoutEdit;
}

// Mirrors the page as it opens on an account. Login, leverage and currency come from memory, and
// the password and both identifiers from the parameter list. All other AccountSetup fields keep
// their defaults, so each test changes only what it names.
AccountSetup setupOf(const TUserBridge &user)
{
    AccountSetup setup;
    setup.login = user.name_user;
    setup.password = GetParamValue(user.Listparam, QStringLiteral("password"));
    setup.senderCompId = GetParamValue(user.Listparam, QStringLiteral("SenderCompID"));
    setup.targetCompId = GetParamValue(user.Listparam, QStringLiteral("TargetCompID"));
    setup.leverage = user.leverage;
    setup.currency = user.Valuta;
    return setup;
}

// A QOR_FIX source controlled by an MT4 server, with stored accounts.
struct Fixture
{
    SourceList list;
    TSource *fix = nullptr;
    TSource *mt4 = nullptr;
    TUserBridge *client = nullptr; // SenderCompID CLIENT1 / TargetCompID BRIDGE
    TUserBridge *other = nullptr;  // SenderCompID CLIENT2 / TargetCompID BRIDGE
    TUserBridge *controlFree = nullptr;
    TUserBridge *controlTaken = nullptr;
    RecordingSender sender;
    BridgeCommands bridge{sender};

    // The FIX source names its controlling MT4 source through "control_margin=MT4 Live", which
    // matches the MT4 source's name.
    bool build(DbSession &db)
    {
        mt4 = list.AddSource(makeSource(810, QStringLiteral("MT4 Live"),
                                        {QStringLiteral("SOURCE=MT4_SERVER")}));
        fix = list.AddSource(makeSource(811, QStringLiteral("Bridge FIX"),
                                        {QStringLiteral("SOURCE=QOR_FIX"),
                                         QStringLiteral("control_margin=MT4 Live")}));
        client = add(db, fix, 1001,
                     "SenderCompID=CLIENT1\r\nTargetCompID=BRIDGE\r\npassword=secret\r\n");
        other = add(db, fix, 1002, "SenderCompID=CLIENT2\r\nTargetCompID=BRIDGE\r\n");
        controlFree = add(db, mt4, 5001, "");
        controlTaken = add(db, mt4, 5002, "");
        // This link exists only in memory, not in the rows. It makes controlTaken an entry already
        // held by another account.
        other->SetUserBridgeQOR(controlTaken);
        controlTaken->SetUserBridgeQOR(other);
        // Fails the build when any insert failed, because add returns null in that case.
        return client && other && controlFree && controlTaken;
    }

    // The in-memory account is built from the same text as the row: the key comes from the insert
    // and the parameters are parsed from the same string. Memory and row therefore agree before
    // each test starts.
    TUserBridge *add(DbSession &db, TSource *source, int login, const char *params)
    {
        const int pk = insertUser(db, source->PK_SOURCE, login, QString::fromLatin1(params));
        if (pk < 0)
            return nullptr;
        auto user = std::make_unique<TUserBridge>(source);
        user->PK_USER = pk;
        user->Login = login;
        user->name_user = QStringLiteral("fix client");
        user->leverage = 100;
        user->Listparam = ParamTextToList(QString::fromLatin1(params));
        return source->AddUser(std::move(user));
    }
};

} // namespace

class TestAccountSetup final : public QObject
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

    void saveMergesOnlyChangedKeys_data() { DbTest::AddKinds(); }
    void saveMergesOnlyChangedKeys();
    void failedSaveChangesNothing_data() { DbTest::AddKinds(); }
    void failedSaveChangesNothing();
    void newAccountListedOnlyWhenStored_data() { DbTest::AddKinds(); }
    void newAccountListedOnlyWhenStored();
    void controlLinkStoredAndLinked_data() { DbTest::AddKinds(); }
    void controlLinkStoredAndLinked();
    // These two tests get no database kinds. They check rules on memory alone, and
    // refusedBeforeWriting uses a session that is never opened.
    void repeatedCompIds_data();
    void repeatedCompIds();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
};

// Another console set a delay, a scaling and another TargetCompID while the window was open:
// Save changes only what the page changed, so those stay.
void TestAccountSetup::saveMergesOnlyChangedKeys()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    auto database = DbTest::Seeded(kind);
    auto db = database->openSession();
    // The second session stands for the other console. Its write lands after `loaded` was taken
    // from memory.
    auto otherConsole = database->openSession();
    Fixture f;
    QVERIFY(f.build(*db));
    // The parameter list as the page saw it on opening. The save compares the page against it to
    // find the keys the page changed.
    const QStringList loaded = f.client->Listparam;
    QVERIFY(setStoredParams(*otherConsole, f.client->PK_USER,
                            "SenderCompID=CLIENT1\r\nTargetCompID=GATE\r\npassword=secret\r\n"
                            "delayB=250\r\nscaling=1.5\r\n"));

    AccountSetup setup = setupOf(*f.client);
    setup.password = QStringLiteral("n3w-secret");
    setup.login = QStringLiteral("  Renamed client ");
    setup.internalControl = true;
    setup.commission = QStringLiteral("3.5");
    setup.leverage = 500;
    setup.currency = QStringLiteral("EUR");
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), *db, &f.bridge, *f.fix, *f.client,
                                              loaded, setup),
             ActionResult::Saved);
    const QStringList stored = ParamTextToList(storedParams(*db, f.client->PK_USER));
    QCOMPARE(GetParamValue(stored, "delayB"), QStringLiteral("250"));
    QCOMPARE(GetParamValue(stored, "scaling"), QStringLiteral("1.5"));
    // The page left the target at its loaded value BRIDGE, so that key counts as unchanged and the
    // other console's GATE stays. delayB and scaling survive for the same reason.
    QCOMPARE(GetParamValue(stored, "TargetCompID"), QStringLiteral("GATE"));
    QCOMPARE(GetParamValue(stored, "password"), QStringLiteral("n3w-secret"));
    QCOMPARE(GetParamValue(stored, "Comission"), QStringLiteral("3.5"));
    QCOMPARE(storedColumn(*db, f.client->PK_USER, "NAME_USER"), QStringLiteral("Renamed client"));
    QCOMPARE(storedColumn(*db, f.client->PK_USER, "LEVERAGE"), QStringLiteral("500"));
    QCOMPARE(storedColumn(*db, f.client->PK_USER, "ACCT_CCY"), QStringLiteral("EUR"));
    // Memory holds what the row holds.
    QCOMPARE(f.client->Listparam, stored);
    QCOMPARE(f.client->name_user, QStringLiteral("Renamed client"));
    QCOMPARE(f.client->leverage, 500);
    QCOMPARE(f.sender.main.size(), 1); // the update notice, after the write
}

void TestAccountSetup::failedSaveChangesNothing()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    auto database = DbTest::Seeded(kind);
    auto db = database->openSession();
    Fixture f;
    QVERIFY(f.build(*db));
    const QStringList loaded = f.client->Listparam;
    AccountSetup setup = setupOf(*f.client);
    setup.password = QStringLiteral("other");
    setup.login = QStringLiteral("Renamed");
    setup.internalControl = true;
    setup.leverage = 50;
    // With the session closed the write fails. The checks below show that neither memory nor the
    // sender was touched.
    db->close();
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), *db, &f.bridge, *f.fix, *f.client,
                                              loaded, setup),
             ActionResult::NotSaved);
    QCOMPARE(f.client->Listparam, loaded);
    QCOMPARE(f.client->name_user, QStringLiteral("fix client"));
    QCOMPARE(f.client->leverage, 100);
    QCOMPARE(f.client->PK_SOURCE, f.fix->PK_SOURCE);
    // No message goes out when nothing was stored.
    QCOMPARE(f.sender.attempts, 0);
}

void TestAccountSetup::newAccountListedOnlyWhenStored()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    auto database = DbTest::Seeded(kind);
    auto db = database->openSession();
    Fixture f;
    QVERIFY(f.build(*db));
    const auto before = f.fix->ListUser().size();

    // The insert fails: the account stays with the caller, unlisted, without a key.
    std::unique_ptr<TUserBridge> created = TUserBridge::CreateEmpty(f.fix);
    TUserBridge *fresh = created.get();
    fresh->name_user = QStringLiteral("new_login_3");
    AccountSetup setup = setupOf(*fresh);
    setup.password = QStringLiteral("pw");
    setup.senderCompId = QStringLiteral("CLIENT3");
    setup.targetCompId = QStringLiteral("BRIDGE");
    db->close();
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), *db, &f.bridge, *f.fix, *fresh, {},
                                              setup, &created),
             ActionResult::NotSaved);
    // After the failed insert, `created` still owns the account, and the source's list is
    // unchanged.
    QCOMPARE(created.get(), fresh);
    QCOMPARE(f.fix->ListUser().size(), before);
    QCOMPARE(f.fix->GetUserPK(-1), nullptr);

    // Stored: listed under its new key and login; a dealer keeps the sight of what he made.
    QVERIFY(db->open());
    // Same account, session reopened. This time a dealer with EditAccount on saves it.
    QCOMPARE(AccountActions::SaveAccountSetup(DealerRights(true), *db, &f.bridge, *f.fix, *fresh,
                                              {}, setup, &created),
             ActionResult::Saved);
    // Ownership moved into the source's list. `fresh` stays valid and is now the listed account.
    QVERIFY(!created);
    QCOMPARE(f.fix->ListUser().size(), before + 1);
    QVERIFY(fresh->PK_USER > 0);
    QCOMPARE(f.fix->GetUserPK(fresh->PK_USER), fresh);
    QCOMPARE(fresh->Login, 1003);
    const QStringList stored = ParamTextToList(storedParams(*db, fresh->PK_USER));
    QCOMPARE(GetParamValue(stored, "SenderCompID"), QStringLiteral("CLIENT3"));
    // An account a dealer creates gets this key set to on. refusedBeforeWriting shows that without
    // the key the dealer cannot see the account.
    QCOMPARE(GetParamValue(stored, "manager_view_dealer"), QStringLiteral("on"));
}

void TestAccountSetup::controlLinkStoredAndLinked()
{
    QFETCH(QString, kind);
    DBTEST_REQUIRE_KIND(kind);
    auto database = DbTest::Seeded(kind);
    auto db = database->openSession();
    Fixture f;
    QVERIFY(f.build(*db));
    AccountSetup setup = setupOf(*f.client);
    setup.mt4Control = true;
    // The control source is the MT4 source, key 810.
    setup.controlSource = f.mt4->PK_SOURCE;

    // An entry another account holds is refused with a message, and nothing is written.
    setup.controlLogin = f.controlTaken->Login;
    // The message names the entry's login, 5002, and the login of the account holding it, 1002.
    QCOMPARE(AccountSetupProblem(*f.fix, *f.client, setup),
             QStringLiteral("Account 5002 is already linked to account 1002"));
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), *db, &f.bridge, *f.fix, *f.client,
                                              f.client->Listparam, setup),
             ActionResult::NotSaved);
    // The refused save left the existing link as it was.
    QCOMPARE(f.controlTaken->UserBridgeQOR(), f.other);

    // A free entry: stored and linked both ways, so it reads as taken.
    setup.controlLogin = f.controlFree->Login;
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), *db, &f.bridge, *f.fix, *f.client,
                                              f.client->Listparam, setup),
             ActionResult::Saved);
    QCOMPARE(f.client->UserBridgeQOR(), f.controlFree);
    QCOMPARE(f.controlFree->UserBridgeQOR(), f.client);
    // The link text of the entry shows its own login, then the login of the account holding it.
    QCOMPARE(f.controlFree->GetTextLinkQOR(), QStringLiteral("5001        1001"));
    QStringList stored = ParamTextToList(storedParams(*db, f.client->PK_USER));
    QCOMPARE(GetParamValue(stored, "Control_login"), QStringLiteral("5001"));
    // The link is stored as two keys: the entry's login and the key of its source.
    QCOMPARE(GetParamValue(stored, "Control_source"), QStringLiteral("810"));
    // A second account cannot take it now.
    AccountSetup second = setupOf(*f.other);
    second.mt4Control = true;
    second.controlSource = f.mt4->PK_SOURCE;
    second.controlLogin = f.controlFree->Login;
    // controlFree is now held by client, so the same entry is refused for other.
    QVERIFY(!AccountSetupProblem(*f.fix, *f.other, second).isEmpty());

    // "Clr link" is stored, not only changed in memory.
    QCOMPARE(AccountActions::ClearControlLink(FullRights(), *db, &f.bridge, *f.client),
             ActionResult::Saved);
    // The cleared link is read back from the row, proving it was written and not just changed in
    // memory.
    stored = ParamTextToList(storedParams(*db, f.client->PK_USER));
    QVERIFY(GetParamValue(stored, "Control_login").isEmpty());
    QVERIFY(GetParamValue(stored, "Control_source").isEmpty());
    QCOMPARE(f.client->UserBridgeQOR(), nullptr);
    QCOMPARE(f.controlFree->UserBridgeQOR(), nullptr);
    // A freed entry's link text ends with "Free" instead of a holder's login.
    QVERIFY(f.controlFree->GetTextLinkQOR().endsWith(QStringLiteral("Free")));
    // Without the edit right nothing goes.
    f.client->SetUserBridgeQOR(f.controlFree);
    QCOMPARE(AccountActions::ClearControlLink(DealerRights(false), *db, &f.bridge, *f.client),
             ActionResult::Refused);
    QCOMPARE(f.client->UserBridgeQOR(), f.controlFree);
}

void TestAccountSetup::repeatedCompIds_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("repeats"); // login of the account found, 0 for none
    // The account's own pair never counts against itself. "letter case" and "blanks around" show
    // that the comparison ignores case and surrounding blanks. "only the sender" gives 0 because
    // both identifiers must match. The unstored account, login -1, is still compared. Blank
    // identifiers match nothing.
    QTest::newRow("own pair") << "CLIENT1" << "BRIDGE" << 0;
    QTest::newRow("another account's") << "CLIENT2" << "BRIDGE" << 1002;
    QTest::newRow("letter case") << "client2" << "bridge" << 1002;
    QTest::newRow("blanks around") << " CLIENT2 " << "BRIDGE  " << 1002;
    QTest::newRow("only the sender") << "CLIENT2" << "GATE" << 0;
    QTest::newRow("unstored account's") << "FRESH" << "BRIDGE" << -1;
    QTest::newRow("blank") << "" << "" << 0;
}

void TestAccountSetup::repeatedCompIds()
{
    QFETCH(QString, sender);
    QFETCH(QString, target);
    QFETCH(int, repeats);
    SourceList list;
    TSource *fix = list.AddSource(makeSource(1, QStringLiteral("F"), {"SOURCE=QOR_FIX"}));
    const auto add = [fix](int login, int pk, const QString &s, const QString &t) {
        auto user = std::make_unique<TUserBridge>(fix);
        user->Login = login;
        user->PK_USER = pk;
        user->Listparam = {"SenderCompID=" + s, "TargetCompID=" + t};
        return fix->AddUser(std::move(user));
    };
    TUserBridge *self = add(1001, 11, "CLIENT1", "BRIDGE");
    add(1002, 12, "CLIENT2", "BRIDGE");
    add(-1, -1, "FRESH", "BRIDGE");
    const TUserBridge *found = RepeatedCompIds(*fix, self, sender, target);
    QCOMPARE(found ? found->Login : 0, repeats);
    // A new account, in no list yet, is compared with all of them.
    TUserBridge fresh(fix);
    if (!sender.trimmed().isEmpty())
        QVERIFY(RepeatedCompIds(*fix, &fresh, "CLIENT1", "BRIDGE") == self);
}

void TestAccountSetup::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    // Each row breaks one rule, and the expected problem text must match exactly.
    QTest::newRow("quote in the password")
        << "password" << "pa'ss" << "The password may not hold a quote or a control character";
    QTest::newRow("double quote in an identifier")
        << "sender" << "CL\"1" << "SenderCompID may not hold a quote or a control character";
    QTest::newRow("line break in the login")
        << "login" << "a\nb" << "The login may not hold a quote or a control character";
    QTest::newRow("blank target") << "target" << "   "
                                  << "Login, password, SenderCompID and TargetCompID are needed";
    // The target stays BRIDGE, so "client2" repeats account 1002's pair, ignoring case.
    QTest::newRow("repeated pair") << "sender" << "client2" << "options are repeated";
}

void TestAccountSetup::refusedBeforeWriting()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    SourceList list;
    TSource *fix = list.AddSource(makeSource(1, QStringLiteral("F"), {"SOURCE=QOR_FIX"}));
    auto make = [fix](int login, const QString &s) {
        auto user = std::make_unique<TUserBridge>(fix);
        user->Login = login;
        user->PK_USER = login;
        user->Listparam = {"SenderCompID=" + s, "TargetCompID=BRIDGE", "password=pw"};
        return fix->AddUser(std::move(user));
    };
    TUserBridge *user = make(1001, "CLIENT1");
    make(1002, "CLIENT2");
    AccountSetup setup = setupOf(*user);
    // These accounts have no name_user, so the login is set to a nonblank value. Each row then
    // fails only on its own field.
    setup.login = QStringLiteral("client");
    // Picks the field to overwrite. Any other field name falls through to the login.
    QString *target = field == "password" ? &setup.password
                      : field == "sender" ? &setup.senderCompId
                      : field == "target" ? &setup.targetCompId
                                          : &setup.login;
    *target = value;
    QTEST(AccountSetupProblem(*fix, *user, setup), "problem");
    // Only the blank target makes the setup incomplete. A quote or a repeated pair leaves it
    // complete yet still refused.
    QCOMPARE(AccountSetupComplete(setup), field != "target");
    // The action refuses without a statement: a closed session would not matter.
    DbSession db{DbConfig{}};
    RecordingSender sender;
    BridgeCommands bridge(sender);
    const QStringList before = user->Listparam;
    QCOMPARE(AccountActions::SaveAccountSetup(FullRights(), db, &bridge, *fix, *user, before,
                                              setup),
             ActionResult::NotSaved);
    // The refused save changed neither memory nor the sender.
    QCOMPARE(user->Listparam, before);
    QCOMPARE(sender.attempts, 0);
    // Rights first: a dealer without the edit right, or without the sight of the account.
    setup = setupOf(*user);
    setup.login = QStringLiteral("client");
    QCOMPARE(AccountActions::SaveAccountSetup(DealerRights(false), db, &bridge, *fix, *user,
                                              before, setup),
             ActionResult::Refused);
    // The dealer holds EditAccount, but the account lacks "manager_view_dealer=on", so it is out
    // of the dealer's sight.
    QCOMPARE(AccountActions::SaveAccountSetup(DealerRights(true), db, &bridge, *fix, *user, before,
                                              setup),
             ActionResult::RefusedNotVisible);
    user->Listparam.append(QStringLiteral("manager_view_dealer=on"));
    // The account is visible now, but a dealer changing the manager views, here "risk" on, is
    // still refused.
    setup.managerViews = {{QStringLiteral("risk"), true}};
    QCOMPARE(AccountActions::SaveAccountSetup(DealerRights(true), db, &bridge, *fix, *user,
                                              user->Listparam, setup),
             ActionResult::Refused);
}

QTEST_GUILESS_MAIN(TestAccountSetup)
#include "tst_accountsetup.moc"
