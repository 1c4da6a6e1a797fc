// Parameter-list saves against PostgreSQL (the scripts/test server) and SQLite when two consoles
// share a row: this console loads the row, a second session changes another key of it, and then
// this console saves its own key. Both keys must hold in the row, and this console must hold
// what the row holds.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "database/groupserverstore.h"
#include "database/managerlogin.h"
#include "database/managerstore.h"
#include "database/userstore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/manager.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/quickbuttons.h"
#include "session/sourceactions.h"
#include "support/dbtest.h"
#include "support/fullrights.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Names one parameter-text cell by its table, text column, key column and row key; the key is -1
// until the row exists.
struct ParamRow
{
    QString table;
    QString column;
    QString keyColumn;
    int key = -1;
};

// Builds the SQL from the table and column names, which come only from the tests' own ParamRow
// values, and binds only the key. It returns "<no row>" when nothing is found, so comparisons fail
// visibly.
QString readParams(DbSession &session, const ParamRow &row)
{
    DbQuery query(session, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :PK")
                               .arg(row.column, row.table, row.keyColumn));
    query.bind(QStringLiteral(":PK"), row.key);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(row.column);
}

// Overwrites the cell; it is true only when exactly one row changed, so a wrong key fails the
// test.
bool writeParams(DbSession &session, const ParamRow &row, const QString &text)
{
    DbQuery update(session, QStringLiteral("UPDATE %1 SET %2 = :TEXT WHERE %3 = :PK")
                                .arg(row.table, row.column, row.keyColumn));
    update.bind(QStringLiteral(":TEXT"), text);
    update.bind(QStringLiteral(":PK"), row.key);
    return ExecQuery(update) && update.numRowsAffected() == 1;
}

// The statement must bind :TEXT. It returns the key the database gave the new row, and the tests
// treat a negative key as a failure.
int insertRow(DbSession &session, const QString &sql, const QString &keyColumn, const QString &text)
{
    DbQuery insert(session, sql);
    insert.bind(QStringLiteral(":TEXT"), text);
    return ExecInsertReturningKey(insert, keyColumn);
}

} // namespace

class TestParamMerge final : public QObject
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

    void anotherConsolesKeySurvivesTheSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("ownKey");
        QTest::addColumn<QString>("ownValue"); // as stored after this console's save
        QTest::addColumn<QString>("otherKey");
        struct Action
        {
            const char *action;
            const char *ownKey;
            const char *ownValue;
            const char *otherKey;
        };
        // Each action saves ownKey through one store function, while otherKey is the key the
        // second console changes. ownValue is the text that ends up stored: scaling 1.5 is stored
        // as "1.50", the e-mail row expects the apostrophe of the saved address back as a space,
        // and blocking leaves EditTrade at its loaded "before".
        const Action actions[] = {
            {"scaling", "scaling", "1.50", "delayB"},
            {"delayB", "delayB", "12", "scaling"},
            {"default group", "Default", "on", "MaxLot"},
            {"MT4 group settings", "copy_4", "on", "manager_view_bob"},
            {"manager e-mail", "email", "new @x.invalid", "EditCopy"},
            {"group colour", "Color", "255", "MaxLot"},
            {"feed alarm", "SecAlert", "30", "MinLot"},
            {"account info", "scaling", "2", "delayB"},
            {"manager editor", "EditTrade", "on", "EditCopy"},
            {"manager block", "EditTrade", "before", "EditCopy"},
        };
        // One row per database kind and action, named like "sqlite scaling".
        for (const QString &kind : DbTest::Kinds()) {
            for (const Action &a : actions)
                QTest::addRow("%s %s", qPrintable(kind), a.action)
                    << kind << a.action << a.ownKey << a.ownValue << a.otherKey;
        }
    }
    void anotherConsolesKeySurvivesTheSave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(QString, ownKey);
        QFETCH(QString, ownValue);
        QFETCH(QString, otherKey);
        DBTEST_REQUIRE_KIND(kind);
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.createSeeded(kind, &error), qPrintable(error));
        std::unique_ptr<DbSession> mine = db.openSession();
        std::unique_ptr<DbSession> other = db.openSession();
        QVERIFY(mine->isConnected() && other->isConnected());

        // The row as both consoles loaded it: the other console's key first, then ours.
        const QString loaded = ParamListToText({otherKey + "=old", ownKey + "=before"});
        // For the "scaling" row, for example, the text starts as delayB=old followed by
        // scaling=before.
        ParamRow row;
        TUserBridge user;
        std::unique_ptr<TGroupBridge> group;
        TGroupServer server;
        LoggedInManager manager;
        TSymbolSource symbol;
        std::unique_ptr<TZovaruzIdezid> edited;
        // save runs this console's save from the copy it loaded and returns whether it succeeded,
        // and held returns the lines the console holds afterwards. Both capture the locals by
        // reference, so they run only after a branch has filled them and while this function is
        // still running.
        std::function<bool()> save;
        std::function<QStringList()> held;
        if (action == "scaling" || action == "delayB") {
            row = {"USER_BRIDGE", "PARAM_USER", "PK_USER", -1};
            // A fresh USER_BRIDGE row for source 1 with the loaded text; the console's user copy
            // gets the same key and lines, as if it had loaded them.
            row.key = insertRow(*mine,
                                "INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER, "
                                "PARAM_USER, ACTIVE_TERMINAL) VALUES (1, 5001, 'n', :TEXT, 0)",
                                row.keyColumn, loaded);
            user.PK_USER = row.key;
            user.Listparam = ParamTextToList(loaded);
            save = [&] {
                return action == "scaling" ? SetScaling(*mine, user, 1.5)
                                           : SetDelayB(*mine, user, 12);
            };
            held = [&] { return user.Listparam; };
        } else if (action == "default group") {
            row = {"GROUP_BRIDGE", "PARAM_GROUP_BRIDGE", "PK_GROUP_BRIDGE", -1};
            // CreateNullGroupBridge makes the group row, and its parameters are then overwritten
            // with the loaded text so both consoles start from the same two lines.
            group = CreateNullGroupBridge(*mine, QStringList(), -1);
            QVERIFY(group);
            row.key = group->PK_GROUP;
            QVERIFY(writeParams(*mine, row, loaded));
            group->ListParamGroup = ParamTextToList(loaded);
            save = [&] { return SaveDefGroup(*mine, *group, true); };
            held = [&] { return group->ListParamGroup; };
        } else if (action == "MT4 group settings") {
            // The GROUP_MT4 and LAST_PRICE rows get the fixed keys 20 and 61, since their inserts
            // name the key themselves.
            row = {"GROUP_MT4", "PARAM_GROUP_USER", "PK_GROUP_MT4", 20};
            DbQuery insert(*mine, "INSERT INTO GROUP_MT4 (PK_GROUP_MT4, PK_SOURCE, "
                                  "NAME_GROUP_MT4, PARAM_GROUP_USER) VALUES (20, 1, 'g', :TEXT)");
            insert.bind(":TEXT", loaded);
            QVERIFY(ExecQuery(insert));
            server.PK_GROUP_MT4 = row.key;
            server.ListParamGroupUser = ParamTextToList(loaded);
            // Saves only the line copy_4=on; every other line must come from the row.
            save = [&] { return Save_PARAM_GROUP_USER(*mine, server, {"copy_4=on"}); };
            held = [&] { return server.ListParamGroupUser; };
        } else if (action == "group colour") {
            row = {"GROUP_BRIDGE", "PARAM_GROUP_BRIDGE", "PK_GROUP_BRIDGE", -1};
            group = CreateNullGroupBridge(*mine, QStringList(), -1);
            QVERIFY(group);
            row.key = group->PK_GROUP;
            QVERIFY(writeParams(*mine, row, loaded));
            group->ListParamGroup = ParamTextToList(loaded);
            save = [&] { return SaveGroupColor(*mine, *group, 255); };
            held = [&] { return group->ListParamGroup; };
        } else if (action == "feed alarm") {
            row = {"LAST_PRICE", "PARAM_CONTROL", "PK_SYMBOL", 61};
            DbQuery insert(*mine, "INSERT INTO LAST_PRICE (PK_SYMBOL, PK_SOURCE, PRODUCT_ID, "
                                  "DIGITS, PARAM_CONTROL) VALUES (61, 1, 'EURUSD', 5, :TEXT)");
            insert.bind(":TEXT", loaded);
            QVERIFY(ExecQuery(insert));
            symbol.PK_SymbolSource = row.key;
            symbol.List_param_control = ParamTextToList(loaded);
            save = [&] {
                // Starts from the alarm that the symbol's lines give and changes only SecAlert;
                // isSaved turns the ActionResult into the bool that save returns.
                SymbolAlarm alarm = symbol.GetAlarm();
                alarm.SecAlert = 30;
                return isSaved(SourceActions::SaveFeedAlarm(TestSupport::FullRights(), mine.get(),
                                                            symbol, alarm));
            };
            held = [&] { return symbol.List_param_control; };
        } else if (action == "account info") {
            row = {"USER_BRIDGE", "PARAM_USER", "PK_USER", -1};
            row.key = insertRow(*mine,
                                "INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER, "
                                "PARAM_USER, ACTIVE_TERMINAL) VALUES (1, 5002, 'n', :TEXT, 0)",
                                row.keyColumn, loaded);
            user.PK_USER = row.key;
            user.Listparam = ParamTextToList(loaded);
            save = [&] {
                // read keeps the lines as loaded, before ownKey is set to 2, and goes to SaveInfo
                // together with the edited copy.
                const QStringList read = user.Listparam;
                SetParamValue(user.Listparam, ownKey, QStringLiteral("2"));
                return SaveInfo(*mine, user, read);
            };
            held = [&] { return user.Listparam; };
        } else if (action == "manager editor" || action == "manager block") {
            row = {"USER_MANAGER", "PERMISSION", "PK_USER_MANAGER", -1};
            // SeedManager returns the new manager's key, and the loop keeps only the manager from
            // LoadManagers with that key.
            row.key = SeedManager(*mine, "editee", "editee-pw", ParamTextToList(loaded));
            QVERIFY(row.key >= 0);
            for (auto &stored : LoadManagers(*mine)) {
                if (stored->PK_USER_MANAGER == row.key)
                    edited = std::move(stored);
            }
            QVERIFY(edited);
            save = [&] {
                // A block must both succeed and leave key_block at 1.
                if (action == "manager block")
                    return ClickBlock(*mine, *edited) && edited->key_block == 1;
                // Turns EditTrade on in the loaded rights, and SaveAdmin then writes them.
                SetParamOnOff(edited->ListPERMISSION, ownKey, true);
                return SaveAdmin(*mine, *edited);
            };
            held = [&] {
                // Blocking writes only the block flag: the held rights stay as they were read.
                return action == "manager block" ? ParamTextToList(readParams(*mine, row))
                                                 : edited->ListPERMISSION;
            };
        } else {
            row = {"USER_MANAGER", "PERMISSION", "PK_USER_MANAGER", -1};
            row.key = SeedManager(*mine, "mixer", "mixer-pw", ParamTextToList(loaded));
            QVERIFY(row.key >= 0);
            // The e-mail action needs a logged-in manager, so the test logs in as the seeded one;
            // the check shows the login read otherKey as "old".
            LoginResult login = LoginManager(*mine, "mixer", "mixer-pw");
            QCOMPARE(login.status, LoginStatus::LoggedIn);
            manager = login.manager;
            QCOMPARE(GetParamValue(manager.ListParamManager, otherKey), QStringLiteral("old"));
            save = [&] { return SaveManagerEmail(*mine, manager, "new'@x.invalid"); };
            held = [&] { return manager.ListParamManager; };
        }
        QVERIFY(row.key >= 0);

        // The second console changes its key and adds one between our load and our save.
        QStringList changed = ParamTextToList(readParams(*other, row));
        SetParamValue(changed, otherKey, QStringLiteral("new"));
        // "added" is a key neither console loaded, so the save must also keep keys it never saw,
        // which gives the row three lines.
        SetParamValue(changed, QStringLiteral("added"), QStringLiteral("1"));
        QVERIFY(writeParams(*other, row, ParamListToText(changed)));

        // The save runs only now, while this console still holds the lines from before the second
        // console's write.
        QVERIFY(save());
        const QStringList stored = ParamTextToList(readParams(*other, row));
        QCOMPARE(GetParamValue(stored, ownKey), ownValue);
        QCOMPARE(GetParamValue(stored, otherKey), QStringLiteral("new"));
        QCOMPARE(GetParamValue(stored, QStringLiteral("added")), QStringLiteral("1"));
        // Exactly three lines remain: ownKey, otherKey and added. A save that appended ownKey
        // again instead of replacing it would leave more.
        QCOMPARE(stored.size(), 3);
        // This console must end up holding what the row holds, order included.
        QCOMPARE(held(), stored);
    }

    // The logged-in manager saves an e-mail after an administrator revoked one of the manager's
    // rights: the right stays revoked in the row and in the running session.
    void emailSaveKeepsARevokedRight_data()
    {
        DbTest::AddKinds();
    }
    void emailSaveKeepsARevokedRight()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        // Settings go to a temporary folder for this test; the call with an empty path at the end
        // undoes this.
        QTemporaryDir settingsDir;
        SetSettingsFolderForTests(settingsDir.path());
        DbTest::TestDatabase db;
        QString error;
        QVERIFY2(db.createSeeded(kind, &error), qPrintable(error));

        ConsoleSession console;
        // Secrets are kept in memory, and the console is pointed at the test database before it
        // opens it.
        console.setSecretStore(std::make_unique<MemorySecretStore>());
        console.database()->setConfig(db.config());
        QVERIFY2(console.openDatabase(&error), qPrintable(error));
        QCOMPARE(
            console
                .login(QStringLiteral("admin"), QStringLiteral("demo-dealer"), LoginPlace::StartUp)
                .status,
            LoginStatus::LoggedIn);
        // The test ties this edit right to the EditCopy line: revoking that line below must turn
        // it false.
        QVERIFY(console.rights().GetParamEdit(QStringLiteral("Copy")));

        std::unique_ptr<DbSession> administrator = db.openSession();
        const ParamRow row{"USER_MANAGER", "PERMISSION", "PK_USER_MANAGER",
                           console.manager().Main_PK_MANAGER};
        // A second session acts as the administrator and writes straight into the logged-in
        // manager's row, which the console learns of only at its next save.
        QStringList revoked = ParamTextToList(readParams(*administrator, row));
        SetParamOnOff(revoked, QStringLiteral("EditCopy"), false);
        QVERIFY(writeParams(*administrator, row, ParamListToText(revoked)));

        QSignalSpy rightsChanged(&console, &ConsoleSession::managerRightsChanged);
        // The e-mail save merges into the row as stored, so the revoked right reaches the session
        // as well: the rights change once and managerRightsChanged fires once.
        QVERIFY(console.saveManagerEmail(QStringLiteral("dealer@x.invalid")));
        const QStringList stored = ParamTextToList(readParams(*administrator, row));
        QCOMPARE(GetParamValue(stored, QStringLiteral("EditCopy")), QStringLiteral("off"));
        QCOMPARE(GetParamValue(stored, QStringLiteral("email")),
                 QStringLiteral("dealer@x.invalid"));
        QCOMPARE(console.manager().ListParamManager, stored);
        QVERIFY(!console.rights().GetParamEdit(QStringLiteral("Copy")));
        QCOMPARE(rightsChanged.size(), 1);

        // Saving again changes only the address: no rights signal.
        QVERIFY(console.saveManagerEmail(QStringLiteral("other@x.invalid")));
        // Only the address changed this time, so the count stays 1.
        QCOMPARE(rightsChanged.size(), 1);

        // The quick buttons of the existing-order dialog: the session holds them as stored at
        // once, so the next dialog shows them; the rights alone signal a change.
        QCOMPARE(QuickButtons::Save(console, {QStringLiteral("005010")}), ActionResult::Saved);
        QCOMPARE(QuickButtons::StoredForms(console.manager().ListParamManager),
                 QStringList{QStringLiteral("005010")});
        QCOMPARE(console.manager().ListParamManager,
                 ParamTextToList(readParams(*administrator, row)));
        // No right changed with the buttons, so no new signal.
        QCOMPARE(rightsChanged.size(), 1);
        QStringList granted = ParamTextToList(readParams(*administrator, row));
        SetParamOnOff(granted, QStringLiteral("EditCopy"), true);
        QVERIFY(writeParams(*administrator, row, ParamListToText(granted)));
        // After the administrator grants EditCopy back, saving the buttons also picks up the
        // grant: two forms are stored, Copy is editable again and a second signal fires.
        QCOMPARE(QuickButtons::Save(console, {QStringLiteral("005010"), QStringLiteral("010020")}),
                 ActionResult::Saved);
        QCOMPARE(QuickButtons::StoredForms(console.manager().ListParamManager).size(), 2);
        QVERIFY(console.rights().GetParamEdit(QStringLiteral("Copy")));
        QCOMPARE(rightsChanged.size(), 2);
        SetSettingsFolderForTests(QString());
    }
};

QTEST_GUILESS_MAIN(TestParamMerge)
#include "tst_parammerge.moc"
