// The console login against USER_MANAGER: hashes, plain-text upgrade, shared names, blocking,
// the messages, and saving the e-mail address. PostgreSQL and SQLite.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "session/consolesession.h"
#include "support/dbtest.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs LoginManager and its helpers against every kind in DbTest::Kinds. It checks the status and
// message returned, the manager data filled in, and what is written back to USER_MANAGER.
class TestDbLogin final : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is removed with it. initTestCase points ManagerLog into
    // this directory, so login attempts log to a throwaway file.
    QTemporaryDir m_logDir;

    // Seeded database ("admin" / "demo-dealer") plus the rows a test adds.
    struct Fixture
    {
        // Declared before session, so it is destroyed after it: the session is torn down while its
        // database still exists.
        std::unique_ptr<DbTest::TestDatabase> db;
        std::unique_ptr<DbSession> session;
    };
    // Each call seeds a fresh database of the given kind and opens one session on it. Rows added
    // by one test or data row never reach another.
    Fixture fixture(const QString &kind)
    {
        Fixture f;
        f.db = DbTest::Seeded(kind);
        f.session = f.db->openSession();
        return f;
    }

    static int insertPlainManager(DbSession &session, const QString &name, const QString &password,
                                  int block = 0)
    {
        DbQuery insert(session, QStringLiteral("INSERT INTO USER_MANAGER (USER_MANAGER, "
                                               "PASSWORD_MANAGER, PERMISSION, BLOCK_MANAGER) "
                                               "VALUES (:N, :P, :R, :B)"));
        insert.bind(":N", name);
        insert.bind(":P", password);
        insert.bind(":R", ParamListToText({QStringLiteral("ShowTrade=on"),
                                           QStringLiteral("email=") + name + "@x.invalid"}));
        insert.bind(":B", block);
        return ExecInsertReturningKey(insert, QStringLiteral("PK_USER_MANAGER"));
    }

    // Reads the stored password of one row by key. An empty QString means the query failed or no
    // row has that key.
    static QString storedPassword(DbSession &session, int key)
    {
        DbQuery read(session, QStringLiteral("SELECT PASSWORD_MANAGER FROM USER_MANAGER "
                                             "WHERE PK_USER_MANAGER = :K"));
        read.bind(":K", key);
        return OpenQuery(read) && read.next() ? read.fieldText("PASSWORD_MANAGER") : QString();
    }

private slots:
    void initTestCase() { ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log"))); }

    // The checks show that a stored value which is not a hash is compared as plain text. They also
    // show that an empty given password never verifies, whatever is stored.
    void hashing()
    {
        const QString hash = HashManagerPassword(QStringLiteral("pässword"));
        QVERIFY(IsManagerPasswordHash(hash));
        QVERIFY(VerifyManagerPassword(hash, QStringLiteral("pässword")));
        QVERIFY(!VerifyManagerPassword(hash, QStringLiteral("password")));
        // Two hashes of the same password differ, so a stored hash cannot be checked by hashing
        // again and comparing text; only VerifyManagerPassword can check it.
        QVERIFY(HashManagerPassword(QStringLiteral("pässword")) != hash); // salted
        QVERIFY(VerifyManagerPassword(QStringLiteral("plain"), QStringLiteral("plain")));
        QVERIFY(!VerifyManagerPassword(QStringLiteral("plain"), QStringLiteral("plai")));
        QVERIFY(!VerifyManagerPassword(QString(), QString()));
        QVERIFY(!VerifyManagerPassword(QStringLiteral("x"), QString()));
    }

    // The rows establish several rules. Names match with case ("ADMIN" is refused). An unknown
    // name and a wrong password get the same message. Quotes in the input are plain text. A
    // blocked account is reported as blocked only when its password is right. Only an empty name
    // and password together give NoCredentials. The settings page uses a different refusal message
    // than start-up.
    void outcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Places are stored in the table as ints and cast back to LoginPlace in outcomes().
        const int start = int(LoginPlace::StartUp);
        const int page = int(LoginPlace::SettingsPage);
        // Each kind gets its own set of rows, tagged with the kind first (for example
        // "sqlite-right"), so every backend is reported separately.
        for (const QString &kind : DbTest::Kinds()) {
            // Returns the row's address: an auto-returning lambda would return QTestData by value,
            // which would try to copy it. Callers dereference the pointer to stream the columns.
            auto row = [&](const char *tag) {
                return &QTest::newRow(qPrintable(kind + QLatin1Char('-') + QLatin1String(tag)));
            };
            *row("right") << kind << "admin"
                          << "demo-dealer" << start << int(LoginStatus::LoggedIn) << QString();
            *row("wrong") << kind << "admin"
                          << "demo-dealeR" << start << int(LoginStatus::Refused)
                          << "Username or password incorrect";
            *row("unknown") << kind << "nobody"
                            << "demo-dealer" << start << int(LoginStatus::Refused)
                            << "Username or password incorrect";
            *row("name-case") << kind << "ADMIN"
                              << "demo-dealer" << start << int(LoginStatus::Refused)
                              << "Username or password incorrect";
            *row("no-password") << kind << "admin"
                                << "" << start << int(LoginStatus::Refused)
                                << "Username or password incorrect";
            *row("nothing") << kind << ""
                            << "" << start << int(LoginStatus::NoCredentials)
                            << "Enter your username and password";
            *row("page-wrong") << kind << "admin"
                               << "x" << page << int(LoginStatus::Refused)
                               << "Invalid password or username";
            *row("injection") << kind << "admin' OR '1'='1"
                              << "x' OR '1'='1" << start << int(LoginStatus::Refused)
                              << "Username or password incorrect";
            *row("blocked") << kind << "blocked"
                            << "blocked-pw" << start << int(LoginStatus::Blocked)
                            << "User  blocked Super Admin";
            *row("blocked-wrong-pw") << kind << "blocked"
                                     << "other" << start << int(LoginStatus::Refused)
                                     << "Username or password incorrect";
        }
    }
    void outcomes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, place);
        QFETCH(int, status);
        QFETCH(QString, message);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        // Adds a manager named "blocked" with a block value of 1, used by the two blocked rows. A
        // key above 0 means the insert worked.
        QVERIFY(SeedManager(*f.session, QStringLiteral("blocked"), QStringLiteral("blocked-pw"),
                            {QStringLiteral("ShowTrade=on")}, 1) > 0);

        const LoginResult result =
            LoginManager(*f.session, name, password, static_cast<LoginPlace>(place));
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.message, message);
        // On success, the session takes the manager's key too. The seeded admin is the main admin,
        // and its e-mail and ShowTrade come from its stored permission list.
        if (result.status == LoginStatus::LoggedIn) {
            QVERIFY(result.manager.Main_PK_MANAGER > 0);
            QCOMPARE(f.session->mainPkManager(), result.manager.Main_PK_MANAGER);
            QCOMPARE(result.manager.Manager_name, name);
            QVERIFY(result.manager.KeyMainAdmin);
            QCOMPARE(result.manager.EMail_text, QStringLiteral("admin@example.invalid"));
            QVERIFY(GetParamOnOff(result.manager.ListParamManager, "ShowTrade", false));
        } else {
            QCOMPARE(f.session->mainPkManager(), -1);
            QCOMPARE(result.manager.Main_PK_MANAGER, -1);
        }
    }

    void plainTextRowIsUpgraded_data() { DbTest::AddKinds(); }
    void plainTextRowIsUpgraded()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        // A plain-text row with no main-admin right in its permissions, unlike the seeded admin.
        const int key = insertPlainManager(*f.session, "old", "old-secret");
        QVERIFY(key > 0);
        // A wrong password changes nothing.
        QCOMPARE(LoginManager(*f.session, "old", "old-secreT").status, LoginStatus::Refused);
        QCOMPARE(storedPassword(*f.session, key), QStringLiteral("old-secret"));

        const LoginResult first = LoginManager(*f.session, "old", "old-secret");
        QCOMPARE(first.status, LoginStatus::LoggedIn);
        QCOMPARE(first.manager.Main_PK_MANAGER, key);
        QVERIFY(!first.manager.KeyMainAdmin);
        // After the first correct login, the row holds a hash in place of the plain text, and the
        // plain password no longer appears in it.
        const QString stored = storedPassword(*f.session, key);
        QVERIFY(IsManagerPasswordHash(stored));
        QVERIFY(!stored.contains(QStringLiteral("old-secret")));
        // The hash now logs in; the old text stored as a password would not.
        QCOMPARE(LoginManager(*f.session, "old", "old-secret").status, LoginStatus::LoggedIn);
        // A second correct login leaves the stored hash as it is.
        QCOMPARE(storedPassword(*f.session, key), stored);
        QCOMPARE(LoginManager(*f.session, "old", stored).status, LoginStatus::Refused);
    }

    void sharedNamesAreToldApartByPassword_data() { DbTest::AddKinds(); }
    void sharedNamesAreToldApartByPassword()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        // Three rows share the name "twin": one hashed, one plain text, and one hashed but
        // blocked. Their keys rise in insert order.
        const int first = SeedManager(*f.session, "twin", "first-pw", {"email=one@x.invalid"});
        const int second = insertPlainManager(*f.session, "twin", "second-pw");
        const int third = SeedManager(*f.session, "twin", "third-pw", {}, 1);
        QVERIFY(first > 0 && second > first && third > second);

        // LoginManager picks the row whose password verifies, here the plain-text second row, and
        // upgrades only that row.
        LoginResult r = LoginManager(*f.session, "twin", "second-pw");
        QCOMPARE(r.status, LoginStatus::LoggedIn);
        QCOMPARE(r.manager.Main_PK_MANAGER, second);
        QVERIFY(IsManagerPasswordHash(storedPassword(*f.session, second)));
        // The upgrade went by key: the other rows kept their hashes.
        QVERIFY(VerifyManagerPassword(storedPassword(*f.session, first), "first-pw"));
        QVERIFY(VerifyManagerPassword(storedPassword(*f.session, third), "third-pw"));

        // The first twin is found by its own password and returns its own e-mail, not another
        // twin's.
        r = LoginManager(*f.session, "twin", "first-pw");
        QCOMPARE(r.manager.Main_PK_MANAGER, first);
        QCOMPARE(r.manager.EMail_text, QStringLiteral("one@x.invalid"));
        // The blocked twin is reported as Blocked only for its own password. A password that
        // matches no twin is Refused.
        QCOMPARE(LoginManager(*f.session, "twin", "third-pw").status, LoginStatus::Blocked);
        QCOMPARE(LoginManager(*f.session, "twin", "fourth-pw").status, LoginStatus::Refused);
    }

    void notConnected_data() { DbTest::AddKinds(); }
    void notConnected()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        // With the session closed, LoginManager returns NotConnected with a message, not Refused.
        f.session->close();
        const LoginResult r = LoginManager(*f.session, "admin", "demo-dealer");
        QCOMPARE(r.status, LoginStatus::NotConnected);
        QVERIFY(!r.message.isEmpty());
    }

    void emailIsSavedByKey_data() { DbTest::AddKinds(); }
    void emailIsSavedByKey()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        Fixture f = fixture(kind);
        // A second "admin" row with another password and e-mail shows that the save touches only
        // the logged-in row's key.
        const int other = SeedManager(*f.session, "admin", "other-pw", {"email=keep@x.invalid"});
        LoginResult r = LoginManager(*f.session, "admin", "demo-dealer");
        QCOMPARE(r.status, LoginStatus::LoggedIn);
        // SaveManagerEmail changes r.manager in place as well as the stored row. The next lines
        // read both back.
        QVERIFY(SaveManagerEmail(*f.session, r.manager, "new'@x.invalid"));
        // Quotes in the stored form become blanks.
        QCOMPARE(r.manager.EMail_text, QStringLiteral("new @x.invalid"));
        QCOMPARE(LoginManager(*f.session, "admin", "demo-dealer").manager.EMail_text,
                 QStringLiteral("new @x.invalid"));
        QCOMPARE(LoginManager(*f.session, "admin", "other-pw").manager.Main_PK_MANAGER, other);
        QCOMPARE(LoginManager(*f.session, "admin", "other-pw").manager.EMail_text,
                 QStringLiteral("keep@x.invalid"));

        // A pasted address with a line break and a right behind it is refused whole: nothing is
        // written, no key is gained.
        const QStringList held = r.manager.ListParamManager;
        // After a line break, the rest of the address could be read as a separate permission entry
        // such as ShowAdmin=on. Both the CRLF and the LF forms must make the save fail.
        QVERIFY(!SaveManagerEmail(*f.session, r.manager, "me@x.org\r\nShowAdmin=on"));
        QVERIFY(!SaveManagerEmail(*f.session, r.manager, "me@x.org\nEditAccount=on"));
        // A refused save also leaves the in-memory permission list unchanged.
        QCOMPARE(r.manager.ListParamManager, held);
        const LoginResult again = LoginManager(*f.session, "admin", "demo-dealer");
        QCOMPARE(again.manager.EMail_text, QStringLiteral("new @x.invalid"));
        // The stored EditAccount value still equals the value held before the attempts.
        QCOMPARE(GetParamValue(again.manager.ListParamManager, "EditAccount"),
                 GetParamValue(held, "EditAccount"));

        f.session->close();
        const QStringList before = r.manager.ListParamManager;
        // With the connection closed, the save fails and r.manager keeps its list, so the
        // in-memory copy does not run ahead of the database.
        QVERIFY(!SaveManagerEmail(*f.session, r.manager, "lost@x.invalid"));
        QCOMPARE(r.manager.ListParamManager, before);
    }

    void rememberedLogin()
    {
        // Each key is a fixed prefix with the server address appended, giving one name setting and
        // one password secret per server.
        QCOMPARE(RememberedNameSetting("10.0.0.5"), QStringLiteral("ManagerName10.0.0.5"));
        QCOMPARE(RememberedPasswordSecret("10.0.0.5"), QStringLiteral("ManagerPasssowrd10.0.0.5"));

        QTemporaryDir settingsDir;
        SetSettingsFolderForTests(settingsDir.path());
        MemorySecretStore secrets;
        bool kept = false;
        // The callback reports whether the password went into the secret store; the name goes to
        // settings either way.
        RememberManagerLogin(secrets, "10.0.0.5", "admin", "demo-dealer",
                             [&](bool ok) { kept = ok; });
        QVERIFY(kept);
        // Each server has its own; the password is never in the settings store.
        QCOMPARE(ReadSetting(RememberedNameSetting("10.0.0.5")), QStringLiteral("admin"));
        // Reading the secret's name as a settings key proves the password was not written to
        // settings.
        QCOMPARE(ReadSetting(RememberedPasswordSecret("10.0.0.5")), QString());
        QString name, password;
        ReadRememberedLogin(secrets, "10.0.0.5", [&](const QString &n, const QString &p) {
            name = n;
            password = p;
        });
        QCOMPARE(name, QStringLiteral("admin"));
        QCOMPARE(password, QStringLiteral("demo-dealer"));
        // For an address with nothing remembered, the callback gets empty strings, which overwrite
        // the earlier values.
        ReadRememberedLogin(secrets, "10.0.0.6", [&](const QString &n, const QString &p) {
            name = n;
            password = p;
        });
        QCOMPARE(name, QString());
        QCOMPARE(password, QString());

        // Without a credential store the name is remembered and the password is not.
        MemorySecretStore none;
        // With the store unavailable, remembering reports false. kept starts true, so the check
        // shows the callback ran with false.
        none.setAvailable(false);
        kept = true;
        RememberManagerLogin(none, "10.0.0.7", "dealer", "pw", [&](bool ok) { kept = ok; });
        QVERIFY(!kept);
        ReadRememberedLogin(none, "10.0.0.7", [&](const QString &n, const QString &p) {
            name = n;
            password = p;
        });
        QCOMPARE(name, QStringLiteral("dealer"));
        QCOMPARE(password, QString());
        SetSettingsFolderForTests(QString());
    }

    // Older installations kept the password, hidden but reversible, in the settings store; a
    // successful login on that server removes it, whatever the login's place.
    void oldHiddenPasswordRemovedAtLogin_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("removed");
        QTest::newRow("start-up") << "demo-dealer" << int(LoginPlace::StartUp) << true;
        QTest::newRow("settings-page") << "demo-dealer" << int(LoginPlace::SettingsPage) << true;
        QTest::newRow("refused") << "wrong-pw" << int(LoginPlace::StartUp) << false;
    }
    void oldHiddenPasswordRemovedAtLogin()
    {
        QFETCH(QString, password);
        QFETCH(int, place);
        QFETCH(bool, removed);
        QTemporaryDir settingsDir;
        SetSettingsFolderForTests(settingsDir.path());
        // Uses the sqlite kind; what is checked here lives in settings.
        Fixture f = fixture(QStringLiteral("sqlite"));
        QVERIFY(f.session);
        WriteSetting(QStringLiteral("ManagerPasssowrd10.0.0.9"), QStringLiteral("X%Yq#1"));
        WriteSetting(QStringLiteral("ManagerPasssowrd10.0.0.10"), QStringLiteral("Z%Wq#2"));

        ConsoleSession console;
        // The console gets its own in-memory secret store, so a login remembered at the settings
        // page stores nothing outside the test.
        console.setSecretStore(std::make_unique<MemorySecretStore>());
        StartConfig config;
        // This address decides which server's old setting a successful login removes.
        config.databaseAddress = QStringLiteral("10.0.0.9");
        console.configure(config);
        // Replaces the console's database settings with those of the seeded test database before
        // it is opened.
        console.database()->setConfig(f.db->config());
        QString error;
        QVERIFY2(console.openDatabase(&error), qPrintable(error));
        const LoginStatus status =
            console.login(QStringLiteral("admin"), password, LoginPlace(place)).status;
        // The old value is removed only when the login succeeds, from either place; a refused
        // login keeps it.
        QCOMPARE(status == LoginStatus::LoggedIn, removed);

        // Checked after the settings page remembered the new login: it put nothing back.
        QCOMPARE(SettingExists(QStringLiteral("ManagerPasssowrd10.0.0.9")), !removed);
        // Another server's value is that server's to remove.
        QCOMPARE(ReadSetting(QStringLiteral("ManagerPasssowrd10.0.0.10")),
                 QStringLiteral("Z%Wq#2"));
        // Returns settings to the folder used without the test override.
        SetSettingsFolderForTests(QString());
    }
};

QTEST_GUILESS_MAIN(TestDbLogin)
#include "tst_dblogin.moc"
