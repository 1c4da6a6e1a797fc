// The group setup's save and the MT4 tab's stores against PostgreSQL (the scripts/test server)
// and SQLite: the setup's result is merged into the row as stored at the moment of the save, so
// lines another console wrote after this console read the group stay; what the rights refuse
// writes nothing; the managers offered for a group are those who are not main administrators.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "model/groupserver.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "session/mt4groupactions.h"
#include "support/dbtest.h"
#include "support/fullrights.h"

#include <QTemporaryDir>
#include <QTest>

using namespace GroupSymbolMap;

namespace {

// Key of the single GROUP_MT4 row that open() inserts; the helpers below read and write only this
// row.
constexpr int PkGroup = 40;

// Returns the row's parameter text, or "<no row>" when the query fails or finds nothing, so a
// comparison with expected lines fails instead of matching empty text.
QString storedText(DbSession &session)
{
    DbQuery query(session, "SELECT PARAM_GROUP_USER FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK");
    query.bind(":PK", PkGroup);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText("PARAM_GROUP_USER");
}

// Writes the lines through the given session, as another console would; it is true only when
// exactly one row changed, so a missing row counts as a failure.
bool writeText(DbSession &session, const QStringList &lines)
{
    DbQuery update(session,
                   "UPDATE GROUP_MT4 SET PARAM_GROUP_USER = :TEXT WHERE PK_GROUP_MT4 = :PK");
    update.bind(":TEXT", ParamListToText(lines));
    update.bind(":PK", PkGroup);
    return ExecQuery(update) && update.numRowsAffected() == 1;
}

// The rights of "dealer": GroupMT4 editing as given, ShowAdmin as given.
LoggedInRights dealer(bool edit, bool mainAdmin)
{
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 7;
    manager.Manager_name = QStringLiteral("dealer");
    // ShowGroupMT4 is always on, so only the edit right and ShowAdmin vary between the rows of
    // rightsRefuse.
    manager.ListParamManager = {QStringLiteral("ShowGroupMT4=on"),
                                QStringLiteral("EditGroupMT4=") + (edit ? "on" : "off"),
                                QStringLiteral("ShowAdmin=") + (mainAdmin ? "on" : "off")};
    return LoggedInRights(manager);
}

} // namespace

class TestMt4GroupSetup final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;
    // The console's in-memory copy of the group, filled by open() and compared with the stored row
    // after each save.
    TGroupServer m_group;

    // The group row with `lines`, and the console's copy of it.
    bool open(const QString &kind, const QStringList &lines)
    {
        m_db = DbTest::Seeded(kind);
        // Seeded reports its failures through QTest, so a failed seed is caught here and no
        // session is opened on a missing database.
        if (QTest::currentTestFailed())
            return false;
        m_session = m_db->openSession();
        DbQuery insert(*m_session,
                       "INSERT INTO GROUP_MT4 (PK_GROUP_MT4, PK_SOURCE, "
                       "NAME_GROUP_MT4, PARAM_GROUP_USER) VALUES (:PK, 1, :NAME, :TEXT)");
        insert.bind(":PK", PkGroup);
        // In C++ this literal is the text real\pro, the group name that the mapping lines also
        // carry.
        insert.bind(":NAME", QStringLiteral("real\\pro"));
        insert.bind(":TEXT", ParamListToText(lines));
        if (!ExecQuery(insert))
            return false;
        m_group = TGroupServer();
        m_group.PK_GROUP_MT4 = PkGroup;
        m_group.PK_SOURCE = 1;
        m_group.name_group = QStringLiteral("real\\pro");
        m_group.ListParamGroupUser = lines;
        // Derives the copy's other fields, such as getShow read later, from its lines, so the copy
        // matches the row as if it had been loaded.
        m_group.ApplyParams();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    void cleanup()
    {
        // The session goes before the database it was opened on; each test opens its own pair.
        m_session.reset();
        m_db.reset();
    }

    void setupSaveKeepsForeignLines_data() { DbTest::AddKinds(); }
    void setupSaveKeepsForeignLines()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        // Mapping lines have the form symbol&source=group&symbol&. Here there are entries for
        // sources 2 and 12, a rule line and two plain settings.
        const QStringList loaded{
            "key_show=on", "EURUSD&2=real\\pro&EURUSD&", "EURUSD&12=real\\pro&EURUSD.m&",
            "#1=*=>*.a",   "XAUUSD&2=real\\pro&GOLD&",   "manager_view_dealer=on"};
        QVERIFY(open(kind, loaded));

        // The working copy of this console, as the dialog edits it.
        GroupSetupCopy copy(m_group.ListParamGroupUser, m_group.name_group, {"EURUSD", "GBPUSD"});
        // Picks source 2 for clearing with its three symbols; GBPUSD is then added and the copy's
        // first mapping removed.
        copy.chooseClearing(2, {"EURUSD", "EURUSD.b", "GBPUSD"});
        QCOMPARE(copy.add("GBPUSD", "GBPUSD"), GroupSetupCopy::AddResult::Added);
        QVERIFY(copy.remove(0)); // EURUSD -> EURUSD
        GroupSetupResult result = copy.result();
        result.pkGroup = PkGroup;

        // Another console writes meanwhile: a line of its own and a mapping of another source.
        auto other = m_db->openSession();
        // m_group still holds the lines as first read, so the save must take these two new lines
        // from the row, not from the copy.
        QVERIFY(writeText(*other, loaded + QStringList{"copy_3=on", "USDJPY&12=real\\pro&JPY&"}));

        QCOMPARE(
            Mt4GroupActions::SaveGroupSetup(TestSupport::FullRights(), *m_session, m_group, result),
            ActionResult::Saved);
        // Worked result: only the removed EURUSD&2 line is gone, the two lines the other console
        // wrote stay in place, and the added GBPUSD&2 mapping comes last.
        const QStringList expected{"key_show=on",
                                   "EURUSD&12=real\\pro&EURUSD.m&",
                                   "#1=*=>*.a",
                                   "XAUUSD&2=real\\pro&GOLD&",
                                   "manager_view_dealer=on",
                                   "copy_3=on",
                                   "USDJPY&12=real\\pro&JPY&",
                                   "GBPUSD&2=real\\pro&GBPUSD&"};
        QCOMPARE(ParamTextToList(storedText(*m_session)), expected);
        // After the save the console's copy equals the row, and getShow still follows key_show=on.
        QCOMPARE(m_group.ListParamGroupUser, expected);
        QVERIFY(m_group.getShow);
    }

    void tabStores_data() { DbTest::AddKinds(); }
    void tabStores()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open(kind, {"key_show=on", "Aggregator=on", "copy_2=on", "Mapping&2=x&y&"}));
        std::vector<std::unique_ptr<TSource>> sources;
        sources.push_back(std::make_unique<TSource>(2, "LMAX", QStringList{"SOURCE=LMAX"}));
        sources.push_back(std::make_unique<TSource>(3, "Other", QStringList{"SOURCE=LMAX"}));

        const ManagerRights &rights = TestSupport::FullRights();
        // Choosing source 3 as clearing default turns Aggregator and copy_2 off and appends
        // copy_3=on; the mapping line is left as it was.
        QCOMPARE(Mt4GroupActions::SaveClearingDefault(rights, *m_session, m_group, sources, 3),
                 ActionResult::Saved);
        QCOMPARE(ParamTextToList(storedText(*m_session)),
                 QStringList({"key_show=on", "Aggregator=off", "copy_2=off", "Mapping&2=x&y&",
                              "copy_3=on"}));
        QCOMPARE(Mt4GroupActions::SaveShow(rights, *m_session, m_group, false),
                 ActionResult::Saved);
        QVERIFY(!m_group.getShow);
        QCOMPARE(GetParamValue(ParamTextToList(storedText(*m_session)), "key_show"), "off");
        // -1 chooses no source, so copy_3 turns off, and the console's copy shows this without a
        // reload.
        QCOMPARE(Mt4GroupActions::SaveClearingDefault(rights, *m_session, m_group, sources, -1),
                 ActionResult::Saved);
        QCOMPARE(GetParamValue(m_group.ListParamGroupUser, "copy_3"), "off");
    }

    void rightsRefuse_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("mainAdmin");
        QTest::addColumn<bool>("seesGroup");
        QTest::addColumn<bool>("managerChecks");
        QTest::addColumn<bool>("saved");

        // A save goes through only with the edit right, and then either when the dealer sees the
        // group and sends no manager checks, or when a main administrator sends them, whether the
        // group is seen or not.
        QTest::newRow("no edit right") << false << false << true << false << false;
        QTest::newRow("main administrator without edit right")
            << false << true << true << false << false;
        QTest::newRow("group not seen") << true << false << false << false << false;
        QTest::newRow("manager checks from a dealer") << true << false << true << true << false;
        QTest::newRow("dealer who sees the group") << true << false << true << false << true;
        QTest::newRow("main administrator with checks") << true << true << false << true << true;
    }
    void rightsRefuse()
    {
        QFETCH(bool, edit);
        QFETCH(bool, mainAdmin);
        QFETCH(bool, seesGroup);
        QFETCH(bool, managerChecks);
        QFETCH(bool, saved);
        const QStringList lines{QStringLiteral("manager_view_dealer=") + (seesGroup ? "on" : "off"),
                                "EURUSD&2=real\\pro&EURUSD&"};
        QVERIFY(open(QStringLiteral("sqlite"), lines));
        const LoggedInRights rights = dealer(edit, mainAdmin);
        // MayEdit follows the edit right alone; ShowAdmin without it gives no edit.
        QCOMPARE(Mt4GroupActions::MayEdit(rights), edit);

        GroupSetupResult result;
        result.groupName = m_group.name_group;
        result.shownSymbols = {"EURUSD"};
        // An empty mapping list for source 2, so a save that goes through removes the EURUSD&2
        // line, which the else branch checks.
        result.mappings.insert(2, {});
        if (managerChecks)
            result.managerViews = QMap<QString, bool>{{"risk", true}};
        const QString before = storedText(*m_session);
        const ActionResult answer =
            Mt4GroupActions::SaveGroupSetup(rights, *m_session, m_group, result);
        QCOMPARE(isSaved(answer), saved);
        if (!saved) {
            // A refused save leaves both the row and the console's copy untouched.
            QCOMPARE(answer, ActionResult::Refused);
            QCOMPARE(storedText(*m_session), before);
            QCOMPARE(m_group.ListParamGroupUser, lines);
            // Of the refused rows, the show flag alone is saved only in the one with manager
            // checks, where the dealer may edit and sees the group; without the edit right or
            // without the group it is refused too.
            QCOMPARE(Mt4GroupActions::SaveShow(rights, *m_session, m_group, false),
                     managerChecks ? ActionResult::Saved : ActionResult::Refused);
        } else {
            QVERIFY(
                !ParamTextToList(storedText(*m_session)).contains("EURUSD&2=real\\pro&EURUSD&"));
        }
    }

    void groupManagersAreNotMainAdministrators()
    {
        QVERIFY(open(QStringLiteral("sqlite"), {}));
        QVERIFY(SeedManager(*m_session, "dealer", "pw-dealer", {"ShowGroupMT4=on"}) >= 0);
        QVERIFY(SeedManager(*m_session, "boss", "pw-boss", {"ShowAdmin=on"}) >= 0);
        // "blocked" is still listed, since its ShowAdmin is off, while "boss" with ShowAdmin on is
        // left out.
        QVERIFY(SeedManager(*m_session, "blocked", "pw-blocked", {"ShowAdmin=off"}, 1) >= 0);
        // The seed's "admin" and "boss" are main administrators: they see every group anyway.
        QCOMPARE(Mt4GroupActions::GroupManagers(*m_session), QStringList({"dealer", "blocked"}));
    }
};

QTEST_GUILESS_MAIN(TestMt4GroupSetup)
#include "tst_mt4groupsetup.moc"
