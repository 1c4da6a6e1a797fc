// Manager statements and the administration actions against PostgreSQL and SQLite: insert with
// the key by RETURNING, update by key, names with quotes, the stored hash kept or replaced, the
// generated password that the registration mail carries, blocking, and the refusals (not a main
// administrator, session down). One test goes all the way through the SMTP test server.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "database/managerstore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "model/manager.h"
#include "model/managerrights.h"
#include "session/manageradministration.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// Runs each ManagerAdministration action (creating, editing, resetting, blocking) against a seeded
// test database and checks both the returned result and the stored USER_MANAGER row. Every test
// function builds a Fixture: it logs the seeded "admin" in, wraps its rights in a
// ManagerAdministration and swaps the mail sender for a recorder. The recorder keeps every message
// and answers with mailResult through a queued call, so completion callbacks fire only once the
// event loop runs; this is why the tests wait with the QTRY macros. readRow reads columns straight
// by key, so stored hashes and block flags can be compared across actions. mailedPassword takes
// the plain password out of a recorded mail and feeds it back to LoginManager, tying the mail to
// the hash.
class TestManager final : public QObject
{
    Q_OBJECT

private:
    // Holds the manager log that initTestCase points ManagerLog at, so log output from the tests
    // lands in a directory QTemporaryDir removes when the test object is destroyed.
    QTemporaryDir m_logDir;

    // Members are destroyed in reverse order of declaration, so admin, which holds the session and
    // actor, goes before actor and session, and the session goes before its database.
    struct Fixture
    {
        std::unique_ptr<DbTest::TestDatabase> db;
        std::unique_ptr<DbSession> session;
        LoggedInRights actor; // the seeded main administrator
        std::unique_ptr<ManagerAdministration> admin;
        QList<MailMessage> mails; // what the fake sender was given
        bool mailResult = true;   // what it answers
    };

    // Builds a fresh database per call, so no test sees rows written by another.
    std::unique_ptr<Fixture> fixture(const QString &kind)
    {
        auto f = std::make_unique<Fixture>();
        f->db = DbTest::Seeded(kind);
        f->session = f->db->openSession();
        const LoginResult login =
            LoginManager(*f->session, QStringLiteral("admin"), QStringLiteral("demo-dealer"));
        f->actor.reset(login.manager);
        f->admin = std::make_unique<ManagerAdministration>(*f->session, f->actor, MailConfig());
        // The lambda captures the heap Fixture rather than f, because f is moved out on return
        // while the Fixture itself keeps its address for as long as the caller owns it.
        Fixture *raw = f.get();
        f->admin->setMailSender(
            [raw](const MailMessage &message, QObject *context, std::function<void(bool)> done) {
                raw->mails.append(message);
                const bool result = raw->mailResult;
                // Calling done through the queue, not inline, means the action under test returns
                // before its completion callback runs, the way a real send would.
                QMetaObject::invokeMethod(
                    context, [done, result] { done(result); }, Qt::QueuedConnection);
            });
        return f;
    }

    // Defaults found = false and block = -1 remain when no row was read, so a missing row fails
    // the comparisons with 0 or 1.
    struct Row
    {
        bool found = false;
        QString name, password, permission;
        int block = -1;
    };
    // Reads the row by primary key with SELECT *, apart from LoadManagers, so the test sees
    // exactly the stored name, hash, permission text and block flag.
    static Row readRow(DbSession &session, int key)
    {
        DbQuery read(session,
                     QStringLiteral("SELECT * FROM USER_MANAGER WHERE PK_USER_MANAGER = :K"));
        read.bind(QStringLiteral(":K"), key);
        Row row;
        if (OpenQuery(read) && read.next()) {
            row.found = true;
            row.name = read.fieldText(QStringLiteral("USER_MANAGER"));
            row.password = read.fieldText(QStringLiteral("PASSWORD_MANAGER"));
            row.permission = read.fieldText(QStringLiteral("PERMISSION"));
            row.block = read.fieldInt(QStringLiteral("BLOCK_MANAGER"), -1);
        }
        return row;
    }

    // Returns -1 when LoadManagers reports failure, which keeps a failed load apart from a real
    // count such as zero.
    static int managerCount(DbSession &session)
    {
        bool ok = false;
        const auto managers = LoadManagers(session, &ok);
        return ok ? int(managers.size()) : -1;
    }

    static QString mailedPassword(const MailMessage &mail)
    {
        const QString prefix = QStringLiteral("Password User     ");
        return mail.body.size() > 1 && mail.body[1].startsWith(prefix)
                   ? mail.body[1].mid(prefix.size())
                   : QString();
    }

    // The email entry is the address the registration mail goes to, and ShowTrade=on is what
    // newUser later finds in the logged-in manager's list.
    static std::unique_ptr<TZovaruzIdezid> newManager(const QString &name, const QString &email)
    {
        auto m = TZovaruzIdezid::CreateEmpty();
        m->USER_MANAGER = name;
        SetParamOnOff(m->ListPERMISSION, QStringLiteral("ShowTrade"), true);
        SetParamOnOff(m->ListPERMISSION, QStringLiteral("EditTrade"), false);
        SetParamValue(m->ListPERMISSION, QStringLiteral("email"), email);
        return m;
    }

private slots:
    // Runs once before any test, so every log write in this class goes to the temporary file.
    void initTestCase() { ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log"))); }

    // Each kind gets a plain name and one made of quotes, a semicolon and SQL text, which newUser
    // expects back unchanged from the row.
    void newUser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        for (const QString &kind : DbTest::Kinds()) {
            QTest::newRow(qPrintable(kind + ": plain")) << kind << QStringLiteral("dealer2");
            QTest::newRow(qPrintable(kind + ": quotes"))
                << kind << QStringLiteral("O'Brien \"Ace\"; DROP TABLE USER_MANAGER; --");
        }
    }

    // Insert with a generated password: the key comes back, the row holds the name exactly and
    // only the hash; the mail carries a password that logs in.
    void newUser()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        QVERIFY(f->actor.isMainAdmin());
        // Count taken before the insert, so the insert must add exactly one manager.
        const int before = managerCount(*f->session);

        auto m = newManager(name, QStringLiteral("o'brien@example.test"));
        bool mailDone = false;
        QString mailText;
        // The callback receives whether the mail went out and the text meant for the user.
        const auto result = f->admin->NewUser(*m, [&](bool sent, const QString &text) {
            mailDone = sent;
            mailText = text;
        });
        QVERIFY2(result.saved, qPrintable(result.message));
        QVERIFY(result.mailStarted);
        QVERIFY(m->PK_USER_MANAGER > 0);
        // Spins the event loop until the recorder's queued answer arrives; until then mailDone is
        // still false.
        QTRY_VERIFY(mailDone);
        // The stored form of the rights: the quote of the address became a blank.
        QCOMPARE(mailText, QStringLiteral("Send  mail"));
        // NewUser rewrote m's own list, so the later comparisons of m->ListPERMISSION with the row
        // and the mail use the blanked address.
        QCOMPARE(GetParamValue(m->ListPERMISSION, "email"), QStringLiteral("o brien@example.test"));

        const Row row = readRow(*f->session, m->PK_USER_MANAGER);
        QVERIFY(row.found);
        QCOMPARE(row.name, name);
        QCOMPARE(row.block, 0);
        // The row keeps only a hash form; the plain password from the mail must not appear inside
        // it.
        QVERIFY(IsManagerPasswordHash(row.password));
        QCOMPARE(ParamTextToList(row.permission), m->ListPERMISSION);
        QCOMPARE(managerCount(*f->session), before + 1);

        QCOMPARE(f->mails.size(), 1);
        const MailMessage &mail = f->mails.first();
        QCOMPARE(mail.subject, QStringLiteral("User registration"));
        QCOMPARE(mail.recipients, QStringLiteral("o brien@example.test"));
        QCOMPARE(mail.body.first(), QStringLiteral("User registration ") + name);
        QCOMPARE(mail.body.mid(2), m->ListPERMISSION);
        const QString password = mailedPassword(mail);
        QVERIFY(password.size() >= 12);
        QVERIFY(!row.password.contains(password));

        // A login with the mailed password proves the stored hash belongs to it, and the logged-in
        // key must be the one NewUser returned.
        const LoginResult login = LoginManager(*f->session, name, password);
        QCOMPARE(login.status, LoginStatus::LoggedIn);
        QCOMPARE(login.manager.Main_PK_MANAGER, m->PK_USER_MANAGER);
        QVERIFY(GetParamOnOff(login.manager.ListParamManager, "ShowTrade", false));
    }

    void readBackInKeyOrder_data() { DbTest::AddKinds(); }
    void readBackInKeyOrder()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        // Names are inserted out of alphabetical order, so a load sorted by name would not give
        // the expected sequence; "mo'" also carries a quote.
        for (const char *name : {"zed", "amy", "mo'"}) {
            auto m = newManager(QLatin1String(name), QString());
            // No completion callback is passed; only the saved flag matters here.
            QVERIFY(f->admin->NewUser(*m, {}).saved);
        }
        bool ok = false;
        const auto managers = LoadManagers(*f->session, &ok);
        QVERIFY(ok);
        QStringList names;
        int lastKey = -1;
        for (const auto &m : managers) {
            // Strictly rising keys show that LoadManagers returns rows in key order.
            QVERIFY(m->PK_USER_MANAGER > lastKey);
            lastKey = m->PK_USER_MANAGER;
            names << m->USER_MANAGER;
            QCOMPARE(m->key_status, -1);
        }
        // The seeded admin comes first, then the three in insertion order, not sorted by name.
        QCOMPARE(names, QStringList({"admin", "zed", "amy", "mo'"}));
        // The seeded main administrator and a plain new manager are expected to show different
        // access texts.
        QCOMPARE(managers.front()->accessText(), QStringLiteral("Super Admin"));
        QCOMPARE(managers.back()->accessText(), QStringLiteral("User"));
    }

    // Edit without a new password keeps the stored hash and mails nothing; with one, replaces it
    // and mails it.
    void editKeepsOrReplacesPassword_data() { DbTest::AddKinds(); }
    // mails.last() right after NewUser is the registration mail, whose password is later used to
    // prove the hash was kept.
    void editKeepsOrReplacesPassword()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("edited"), QStringLiteral("e@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        const QString firstPassword = mailedPassword(f->mails.last());
        const QString firstHash = readRow(*f->session, m->PK_USER_MANAGER).password;

        // Loads a fresh copy by key, so the edit goes through an object read back from the
        // database rather than m; a null pointer means the row was not found and fails the QVERIFY
        // below.
        auto edited = [&] {
            bool ok = false;
            for (auto &other : LoadManagers(*f->session, &ok)) {
                if (other->PK_USER_MANAGER == m->PK_USER_MANAGER)
                    return std::move(other);
            }
            return std::unique_ptr<TZovaruzIdezid>();
        }();
        QVERIFY(edited);
        edited->USER_MANAGER = QStringLiteral("edited 'again'");
        SetParamOnOff(edited->ListPERMISSION, QStringLiteral("ShowLog"), true);
        // An empty password string asks to keep the stored hash; then no mail starts and the count
        // stays at the one registration mail.
        auto result = f->admin->SaveEdit(*edited, QString(), {});
        QVERIFY(result.saved);
        QVERIFY(!result.mailStarted);
        QCOMPARE(f->mails.size(), 1);
        Row row = readRow(*f->session, m->PK_USER_MANAGER);
        QCOMPARE(row.password, firstHash);
        QCOMPARE(row.name, QStringLiteral("edited 'again'"));
        QVERIFY(GetParamOnOff(ParamTextToList(row.permission), "ShowLog", false));
        // The row now has the new name, and the old password still logs in under it because the
        // hash is unchanged.
        QCOMPARE(LoginManager(*f->session, row.name, firstPassword).status, LoginStatus::LoggedIn);

        // A typed password replaces the hash and is mailed as typed, after which the first
        // password is refused.
        result = f->admin->SaveEdit(*edited, QStringLiteral("typed-Pass-42"), {});
        QVERIFY(result.saved);
        QVERIFY(result.mailStarted);
        QCOMPARE(mailedPassword(f->mails.last()), QStringLiteral("typed-Pass-42"));
        row = readRow(*f->session, m->PK_USER_MANAGER);
        QVERIFY(row.password != firstHash);
        QVERIFY(IsManagerPasswordHash(row.password));
        QCOMPARE(LoginManager(*f->session, row.name, firstPassword).status, LoginStatus::Refused);
        QCOMPARE(LoginManager(*f->session, row.name, QStringLiteral("typed-Pass-42")).status,
                 LoginStatus::LoggedIn);
    }

    void resetPassword_data() { DbTest::AddKinds(); }
    void resetPassword()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("resetme"), QStringLiteral("r@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        const QString oldPassword = mailedPassword(f->mails.last());

        QString shown;
        // Only the text is kept; the sent flag is ignored.
        const auto result =
            f->admin->ResetPassword(*m, [&](bool, const QString &text) { shown = text; });
        QVERIFY(result.saved && result.mailStarted);
        QTRY_COMPARE(shown, QStringLiteral("Send  mail"));
        const QString newPassword = mailedPassword(f->mails.last());
        // The reset makes a new password, and only it still logs in.
        QVERIFY(newPassword != oldPassword);
        QCOMPARE(LoginManager(*f->session, "resetme", oldPassword).status, LoginStatus::Refused);
        QCOMPARE(LoginManager(*f->session, "resetme", newPassword).status, LoginStatus::LoggedIn);

        // Without an address nobody could learn a new password: nothing changes.
        SetParamValue(m->ListPERMISSION, QStringLiteral("email"), QString());
        // The edit stores the empty address first, so the reset below finds no recipient in the
        // row.
        QVERIFY(f->admin->SaveEdit(*m, QString(), {}).saved);
        const QString hash = readRow(*f->session, m->PK_USER_MANAGER).password;
        const auto refused = f->admin->ResetPassword(*m, {});
        QVERIFY(!refused.saved && !refused.mailStarted);
        // Same text as the failed send in mailFailureKeepsManager, "Error Send  mail " followed by
        // the address, which is empty here.
        QCOMPARE(refused.message, QStringLiteral("Error Send  mail "));
        QCOMPARE(readRow(*f->session, m->PK_USER_MANAGER).password, hash);
    }

    // A failed mail leaves the manager saved; the caller shows the address.
    void mailFailureKeepsManager_data() { DbTest::AddKinds(); }
    // mailResult = false makes the recorder answer failure; the insert has already happened, so
    // saved stays true and only the shown text reports the address.
    void mailFailureKeepsManager()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        f->mailResult = false;
        auto m = newManager(QStringLiteral("nomail"), QStringLiteral("x@example.test"));
        QString shown;
        QVERIFY(f->admin->NewUser(*m, [&](bool, const QString &text) { shown = text; }).saved);
        QTRY_COMPARE(shown, QStringLiteral("Error Send  mail x@example.test"));
        QVERIFY(readRow(*f->session, m->PK_USER_MANAGER).found);
    }

    void blockToggle_data() { DbTest::AddKinds(); }
    // One toggle blocks, a second unblocks: after the first the row holds 1, the action text
    // offers "UnBlock" and a login is answered Blocked.
    void blockToggle()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("blocky"), QStringLiteral("b@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        const QString password = mailedPassword(f->mails.last());
        const QString hash = readRow(*f->session, m->PK_USER_MANAGER).password;

        QVERIFY(f->admin->ToggleBlock(*m).saved);
        QCOMPARE(m->blockActionText(), QStringLiteral("UnBlock"));
        QCOMPARE(readRow(*f->session, m->PK_USER_MANAGER).block, 1);
        QCOMPARE(LoginManager(*f->session, "blocky", password).status, LoginStatus::Blocked);

        // Three more toggles make four in all, an even number, so the manager ends unblocked.
        QVERIFY(f->admin->ToggleBlock(*m).saved);
        QVERIFY(f->admin->ToggleBlock(*m).saved);
        QVERIFY(f->admin->ToggleBlock(*m).saved);
        QCOMPARE(m->blockActionText(), QStringLiteral("Block"));
        const Row row = readRow(*f->session, m->PK_USER_MANAGER);
        QCOMPARE(row.block, 0);
        // Blocking never touches the hash and never sends mail, so the single registration mail is
        // all there is.
        QCOMPARE(row.password, hash);
        QCOMPARE(LoginManager(*f->session, "blocky", password).status, LoginStatus::LoggedIn);
        QCOMPARE(f->mails.size(), 1);
    }

    // Rows cross every kind, new or rename, and the thirteen names below; tags read like "<kind>:
    // new, empty".
    void refusedNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("rename"); // false: "New user", true: "Edit" of a stored one
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Expected texts come from ManagerAdministration itself, so the table follows any change
        // of wording.
        const QString invalid = ManagerAdministration::invalidNameText();
        const QString taken = ManagerAdministration::nameTakenText();
        // The invalid names are empty, blank, or contain "=" or a control or line-breaking
        // character; the taken names differ from a stored name only in case, including the
        // non-ASCII "ÉCLAIR" against a stored "éclair".
        const struct
        {
            const char *tag;
            QString name;
            QString message;
        } cases[] = {
            {"empty", QString(), invalid},
            {"blank", QStringLiteral(" \t "), invalid},
            {"equals sign", QStringLiteral("bob=on"), invalid},
            {"LF forges a line", QStringLiteral("bob\nEditTrade=on"), invalid},
            {"CR", QStringLiteral("bob\rx"), invalid},
            {"tab", QStringLiteral("bob\tx"), invalid},
            {"DEL", QStringLiteral("bob") + QChar(0x7f), invalid},
            {"C1 control", QStringLiteral("bob") + QChar(0x85), invalid},
            {"line separator", QStringLiteral("bob") + QChar(0x2028) + QStringLiteral("x"),
             invalid},
            {"other's name in capitals", QStringLiteral("ADMIN"), taken},
            {"other's name mixed case", QStringLiteral("Taken"), taken},
            {"other's name exactly", QStringLiteral("taken"), taken},
            {"other's name, non-ASCII case", QStringLiteral("\u00C9CLAIR"), taken},
        };
        for (const QString &kind : DbTest::Kinds())
            for (const bool rename : {false, true})
                for (const auto &c : cases)
                    QTest::newRow(qPrintable(kind + (rename ? ": rename, " : ": new, ") + c.tag))
                        << kind << rename << c.name << c.message;
    }

    // A refused name is returned to the caller and writes nothing, whether a manager is created
    // or renamed.
    void refusedNames()
    {
        QFETCH(QString, kind);
        QFETCH(bool, rename);
        QFETCH(QString, name);
        QFETCH(QString, message);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        // Stores the names the "taken" cases clash with; "admin" is already seeded.
        for (const QString &other : {QStringLiteral("taken"), QStringLiteral("\u00E9clair")}) {
            auto m = newManager(other, QStringLiteral("t@example.test"));
            QVERIFY(f->admin->NewUser(*m, {}).saved);
        }
        // In the rename case this stored manager gets the refused name; in both cases its row must
        // stay as it was.
        auto stored = newManager(QStringLiteral("stored"), QStringLiteral("s@example.test"));
        QVERIFY(f->admin->NewUser(*stored, {}).saved);
        const Row storedRow = readRow(*f->session, stored->PK_USER_MANAGER);
        const int count = managerCount(*f->session);
        // Counts before the refused action, compared afterwards to show nothing was written or
        // mailed.
        const int mails = int(f->mails.size());

        ManagerAdministration::Result result;
        auto fresh = newManager(name, QStringLiteral("n@example.test"));
        if (rename) {
            stored->USER_MANAGER = name;
            // A typed password is passed too, so a refusal must also keep that password from being
            // stored or mailed.
            result = f->admin->SaveEdit(*stored, QStringLiteral("typed-password-1"), {});
            // The test also expects the store call SaveAdmin to refuse the same name on its own,
            // not only ManagerAdministration.
            QVERIFY(!SaveAdmin(*f->session, *stored));
        } else {
            result = f->admin->NewUser(*fresh, {});
            // Gives the object a password before the direct SaveAdmin call, so that call is
            // refused with a password present, and no key may be assigned.
            fresh->PASSWORD_MANAGER = QStringLiteral("x");
            QVERIFY(!SaveAdmin(*f->session, *fresh));
            QCOMPARE(fresh->PK_USER_MANAGER, -1);
        }
        QVERIFY(!result.saved && !result.mailStarted);
        QCOMPARE(result.message, message);
        QCOMPARE(managerCount(*f->session), count);
        QCOMPARE(f->mails.size(), mails);
        const Row after = readRow(*f->session, stored->PK_USER_MANAGER);
        QCOMPARE(after.name, storedRow.name);
        QCOMPARE(after.password, storedRow.password);
    }

    // A manager may change the case of its own name, and a row stored before names were checked
    // can still be blocked under the name it has.
    void acceptedNames_data() { DbTest::AddKinds(); }
    // Renaming "dealer" to "Dealer" must pass, although a case-insensitive clash check would match
    // the manager's own row.
    void acceptedNames()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("dealer"), QStringLiteral("d@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        m->USER_MANAGER = QStringLiteral("Dealer");
        const auto renamed = f->admin->SaveEdit(*m, QString(), {});
        QVERIFY2(renamed.saved, qPrintable(renamed.message));
        QCOMPARE(readRow(*f->session, m->PK_USER_MANAGER).name, QStringLiteral("Dealer"));

        // Writes a row directly, past the name checks, whose name "DEALER" clashes by case with
        // "Dealer".
        DbQuery old(*f->session, QStringLiteral("INSERT INTO USER_MANAGER (USER_MANAGER, "
                                                "PASSWORD_MANAGER, PERMISSION, BLOCK_MANAGER) "
                                                "VALUES (:N, 'x', '', 0)"));
        old.bind(QStringLiteral(":N"), QStringLiteral("DEALER"));
        QVERIFY(ExecQuery(old));
        bool ok = false;
        int blocked = 0;
        // Matches the exact name, so only the directly written row is toggled; blocked must end at
        // exactly one.
        for (auto &stored : LoadManagers(*f->session, &ok)) {
            if (stored->USER_MANAGER == QStringLiteral("DEALER")) {
                QVERIFY(f->admin->ToggleBlock(*stored).saved);
                QCOMPARE(readRow(*f->session, stored->PK_USER_MANAGER).block, 1);
                ++blocked;
            }
        }
        QVERIFY(ok);
        QCOMPARE(blocked, 1);
    }

    // The right is checked where the action runs.
    void onlyMainAdministrator_data() { DbTest::AddKinds(); }
    void onlyMainAdministrator()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("victim"), QStringLiteral("v@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        const Row before = readRow(*f->session, m->PK_USER_MANAGER);

        // Builds the login of a manager with ShowAdmin=off by hand, so its rights are not those of
        // a main administrator.
        LoggedInManager dealer;
        dealer.Main_PK_MANAGER = m->PK_USER_MANAGER;
        dealer.Manager_name = QStringLiteral("victim");
        dealer.ListParamManager = {"ShowTrade=on", "EditTrade=on", "ShowAdmin=off"};
        const LoggedInRights dealerRights(dealer);
        ManagerAdministration notAdmin(*f->session, dealerRights, MailConfig());
        int mails = 0;
        // Counts sends without ever calling done, since no send is expected.
        notAdmin.setMailSender(
            [&](const MailMessage &, QObject *, std::function<void(bool)>) { ++mails; });

        auto fresh = newManager(QStringLiteral("intruder"), QStringLiteral("i@example.test"));
        // All four actions run while the list is built, before the loop checks them, and each must
        // be refused with the same text.
        for (const auto &result : {notAdmin.NewUser(*fresh, {}), notAdmin.ResetPassword(*m, {}),
                                   notAdmin.SaveEdit(*m, QStringLiteral("x-password-1"), {}),
                                   notAdmin.ToggleBlock(*m)}) {
            QVERIFY(!result.saved);
            QCOMPARE(result.message, ManagerAdministration::notAllowedText());
        }
        // The refused NewUser left fresh without a key, no mail went out, and the victim's hash
        // and block flag are unchanged.
        QCOMPARE(fresh->PK_USER_MANAGER, -1);
        QCOMPARE(mails, 0);
        const Row after = readRow(*f->session, m->PK_USER_MANAGER);
        QCOMPARE(after.password, before.password);
        QCOMPARE(after.block, before.block);
    }

    // A write that cannot run is reported, and the object stays as it was.
    void sessionDown_data() { DbTest::AddKinds(); }
    // With the session closed every write must fail and leave the object in memory as it was.
    void sessionDown()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        auto m = newManager(QStringLiteral("stored"), QStringLiteral("s@example.test"));
        QVERIFY(f->admin->NewUser(*m, {}).saved);
        const int mailsBefore = int(f->mails.size());
        // Copy of the saved manager, to show that a failed reset leaves its password field as it
        // was.
        const TZovaruzIdezid saved = *m;
        f->session->close();

        auto fresh = newManager(QStringLiteral("unsaved"), QStringLiteral("u@example.test"));
        auto result = f->admin->NewUser(*fresh, {});
        QVERIFY(!result.saved && !result.mailStarted);
        QCOMPARE(result.message, ManagerAdministration::notSavedText());
        QCOMPARE(fresh->PK_USER_MANAGER, -1);
        // A failed insert keeps neither a key nor a generated password in the object.
        QVERIFY(fresh->PASSWORD_MANAGER.isEmpty());

        QVERIFY(!f->admin->ResetPassword(*m, {}).saved);
        QCOMPARE(m->PASSWORD_MANAGER, saved.PASSWORD_MANAGER);
        QVERIFY(!f->admin->ToggleBlock(*m).saved);
        // The failed toggle leaves key_block at 0, as it was before.
        QCOMPARE(m->key_block, 0);
        QCOMPARE(f->mails.size(), mailsBefore);

        // An update of a row that does not exist saves nothing either.
        QVERIFY(f->session->open());
        auto ghost = newManager(QStringLiteral("ghost"), QString());
        ghost->PK_USER_MANAGER = 999999;
        // The key 999999 has no row in the freshly seeded table, so the update changes nothing and
        // SaveAdmin is expected to report false.
        QVERIFY(!SaveAdmin(*f->session, *ghost));
    }

    // "New user" with the real relay: the password in the delivered mail logs in.
    void newUserThroughRelay()
    {
        // Needs the SMTP test server named by BRIDGE_TEST_SMTP_URL; without it the test cannot
        // deliver a mail.
        if (qEnvironmentVariableIsEmpty("BRIDGE_TEST_SMTP_URL"))
            SKIP_OR_FAIL_IN_CI(
                QStringLiteral("BRIDGE_TEST_SMTP_URL is not set: run through scripts/test"));
        const QString kind = QStringLiteral("postgresql");
        DBTEST_REQUIRE_KIND(kind);
        auto f = fixture(kind);
        MailConfig mail;
        mail.url = qEnvironmentVariable("BRIDGE_TEST_SMTP_URL");
        mail.caFile = qEnvironmentVariable("BRIDGE_TEST_SMTP_CA");
        mail.user = QStringLiteral("tester");
        mail.password = QStringLiteral("test-secret");
        mail.from = QStringLiteral("console@example.test");
        ManagerAdministration admin(*f->session, f->actor, mail);

        // A random address per run lets the spool record of this mail be told apart from records
        // of other runs.
        const QString address =
            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@example.test");
        auto m = newManager(QStringLiteral("relayed"), address);
        QString shown;
        QVERIFY(admin.NewUser(*m, [&](bool, const QString &text) { shown = text; }).saved);
        // Real delivery can take a while, so the wait is stretched to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        QCOMPARE(shown, QStringLiteral("Send  mail"));

        QString data;
        // The server spools each delivered mail as a JSON file with the recipients in "rcpt_tos"
        // and the raw message in "data"; the last file naming this address wins.
        const QDir spool(qEnvironmentVariable("BRIDGE_TEST_SMTP_SPOOL"));
        for (const QString &name : spool.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(spool.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            if (record.value("rcpt_tos").toArray().contains(address))
                data = record.value("data").toString();
        }
        QVERIFY2(!data.isEmpty(), "the registration mail was not delivered");
        // The raw message uses CRLF line ends, so splitting on them yields the header and body
        // lines.
        const QStringList lines = data.split(QStringLiteral("\r\n"));
        QVERIFY(lines.contains(QStringLiteral("Subject: User registration")));
        QVERIFY(lines.contains(QStringLiteral("User registration relayed")));
        QString password;
        for (const QString &line : lines) {
            // 18 is the length of the prefix, as in mailedPassword.
            if (line.startsWith(QStringLiteral("Password User     ")))
                password = line.mid(18);
        }
        QCOMPARE(LoginManager(*f->session, "relayed", password).status, LoginStatus::LoggedIn);
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication, whose event loop the queued mail answers and the
// QTRY waits depend on.
QTEST_GUILESS_MAIN(TestManager)
#include "tst_manager.moc"
