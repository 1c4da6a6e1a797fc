// The copier's stores against PostgreSQL (the scripts/test server) and SQLite: a working copy's
// save (insert, update, delete, each followed by its code-19 notice byte for byte), what stays
// when writes fail or the link is down, the rule settings' save, and the copier defaults and
// symbol pairs that change only their own keys.

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/groupserverstore.h"
#include "database/rulestore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/copiermapping.h"
#include "model/groupserver.h"
#include "model/managerrights.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/copieractions.h"
#include "session/copierworkingcopy.h"
#include "session/ruleactions.h"
#include "support/dbtest.h"
#include "support/fullrights.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The master account's source of the rules these tests write (key 3).
const TSource &masterSource()
{
    // Built once on first call and shared by every test; only key 3 matters here, since each
    // notice and load below uses source 3.
    static const TSource source(3, QStringLiteral("M"));
    return source;
}

} // namespace

namespace {

// Packs four 32-bit values, lowest byte first, into 16 bytes: 19, the constant 16, the source key
// and the rule key. For example, source 3 gives 03 00 00 00, and key -5 is cast to unsigned and
// gives FB FF FF FF.
QByteArray ruleNotice(qint32 pkSource, qint32 key)
{
    QByteArray bytes;
    for (qint32 value : {qint32(19), qint32(16), pkSource, key})
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(value) >> (8 * i)) & 0xff));
    return bytes;
}

// Reads one column of the first row matched by the ":PK" query, as text.
QVariant readValue(DbSession &session, const QString &sql, int key, const QString &column)
{
    DbQuery query(session, sql);
    query.bind(QStringLiteral(":PK"), key);
    // A query that fails to open and a query with no matching row both give the same marker, so
    // callers cannot tell them apart.
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(column);
}

// Inserts a rule row with ENABLED 0 and returns the key the database gave it.
int insertRule(DbSession &session, int master, int slave, int pkSource, const QString &data)
{
    DbQuery insert(session, QStringLiteral("INSERT INTO SOCIAL_RULES (PK_USER_MASTER,"
                                           "PK_USER_SLAVE,ENABLED,RULE_DATA,PK_SOURCE) VALUES "
                                           "(:M,:S,0,:D,:P)"));
    insert.bind(":M", master);
    insert.bind(":S", slave);
    insert.bind(":D", data);
    insert.bind(":P", pkSource);
    // open() treats a negative result from the last of its inserts as failure.
    return ExecInsertReturningKey(insert, QStringLiteral("PK_RULE_ID"));
}

// Starts from a null user, sets only its key and login, and hands it to the source; the returned
// pointer is whatever AddUser returns.
TUserBridge *addAccount(TSource &source, int pk, int login)
{
    auto user = TUserBridge::CreateNull();
    user->PK_USER = pk;
    user->Login = login;
    return source.AddUser(std::move(user));
}

// Every right the manager editor writes except "EditCopy".
const ManagerRights &RightsWithoutCopy()
{
    // The lambda runs once, so every call returns the same rights object.
    static const LoggedInRights rights = [] {
        LoggedInManager manager;
        manager.Main_PK_MANAGER = 1;
        manager.Manager_name = QStringLiteral("admin");
        // Each right key gets "=on" except "EditCopy", which gets "=off", so only the copier edit
        // checks should refuse.
        for (const QString &key : ManagerRightKeys())
            manager.ListParamManager.append(key + (key == QLatin1String("EditCopy")
                                                       ? QStringLiteral("=off")
                                                       : QStringLiteral("=on")));
        return LoggedInRights(manager);
    }();
    return rights;
}

} // namespace

// Runs each data-driven test once per database kind from DbTest::AddKinds. Each test first calls
// open() to get a newly seeded database and a master source holding three stored rules, and
// cleanup() drops that state again.
class TestCopierSave final : public QObject
{
    Q_OBJECT

private:
    // Holds the manager log for the whole run, so log writes never touch a real path.
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;
    // A member reused across tests, which is why open() assigns it a new value each time.
    RecordingSender m_sender;
    std::unique_ptr<BridgeCommands> m_commands;
    // The master server (key 3) with accounts 10 and 11, the slave server (key 4) with 20 and 21.
    std::unique_ptr<TSource> m_master;
    std::unique_ptr<TSource> m_slave;
    // Filled by open() in insert order, so index 0, 1 and 2 match rule(0), rule(1) and rule(2)
    // right after loading.
    std::vector<int> m_keys; // stored rules 10->20, 11->21, 10->21, in key order

    // Returns false if seeding failed, the reload did not give exactly the three inserted rules,
    // or the session is not connected. Callers wrap it in QVERIFY.
    bool open()
    {
        QFETCH(QString, kind);
        // Seeded can fail the test itself, so the check that follows stops before any session is
        // opened on a missing database.
        m_db = DbTest::Seeded(kind);
        if (QTest::currentTestFailed())
            return false;
        m_session = m_db->openSession();
        // Resets the recorded notices, attempts and link flag left by the previous test.
        m_sender = RecordingSender();
        m_commands = std::make_unique<BridgeCommands>(m_sender);
        m_master = std::make_unique<TSource>(3, "Master", QStringList{"SOURCE=MT4_SERVER"});
        m_slave = std::make_unique<TSource>(4, "Slave", QStringList{"SOURCE=MT4_SERVER"});
        addAccount(*m_master, 10, 100);
        addAccount(*m_master, 11, 101);
        // Slave account 20 shares login 100 with master account 10, so accounts on the two servers
        // are told apart by key, not by login.
        addAccount(*m_slave, 20, 100);
        addAccount(*m_slave, 21, 102);
        m_keys.clear();
        for (auto [master, slave] : {std::pair{10, 20}, std::pair{11, 21}, std::pair{10, 21}})
            m_keys.push_back(insertRule(*m_session, master, slave, 3, "$\r\nCopyerScalling=0\r\n"));
        // Only what the database returns for source 3 goes into the master, so the in-memory rules
        // carry the stored keys.
        auto rules = LoadListRules(*m_session, 3);
        if (!rules || rules->size() != 3 || m_keys.back() < 0)
            return false;
        m_master->SetRules(std::move(*rules));
        return m_session->isConnected();
    }
    // Indexes the master's current list, so after a save removes rules the same index points to a
    // different rule. at() throws for an index past the end.
    TRULES *rule(int index) const { return m_master->ListRules().at(size_t(index)).get(); }
    // Appends the raw condition to the query. Returns -1 when the query fails or gives no row,
    // which never equals an expected count.
    int count(const QString &where) const
    {
        DbQuery query(*m_session, "SELECT COUNT(*) AS N FROM SOCIAL_RULES WHERE " + where);
        return OpenQuery(query) && query.next() ? query.fieldInt("N", -1) : -1;
    }

private slots:
    // A log directory that cannot be created fails the whole run before any test starts.
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    // Frees objects in the reverse of the order open() built them, so the session goes before the
    // database it came from.
    void cleanup()
    {
        m_commands.reset();
        m_session.reset();
        m_db.reset();
        m_master.reset();
        m_slave.reset();
    }

    void saveWritesThePlanAndTellsTheBridge_data() { DbTest::AddKinds(); }
    // Mixes a kept rule, a removed rule, a changed rule and two added rules in one save, then
    // checks the notices, the memory and the table against each other.
    void saveWritesThePlanAndTellsTheBridge()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TRULES *kept = rule(0);
        TRULES *removed = rule(1);
        TRULES *changed = rule(2);
        CopierWorkingCopy copy;
        copy.reload(m_master.get());
        QVERIFY(copy.remove(removed));
        SetParamValue(changed->ParametrCopy, "CopyerRatioValue", "2.500000");
        // Only the flag marks the rule as changed, so changing the parameter alone would not
        // produce an update.
        changed->key_delta = true;
        TRULES *first = nullptr;
        TRULES *second = nullptr;
        copy.add(m_master->GetUserPK(11), m_slave->GetUserPK(20), &first);
        // The slave here is an account on the master server, so saving must work when both sides
        // share a source.
        copy.add(m_master->GetUserPK(10), m_master->GetUserPK(11), &second); // same server
        QVERIFY(first && second);

        // One save writes the delete, the update and both inserts, each followed by its own
        // notice.
        const auto report = copy.save(TestSupport::FullRights(), *m_session, *m_commands);
        QVERIFY(report.complete());
        QCOMPARE(report.notAnnounced, 0);
        QVERIFY(!copy.hasUnsavedEdits());
        // Keys come from the inserts; no other rule's key.
        QVERIFY(first->PK_RULES > m_keys.back());
        QVERIFY(second->PK_RULES > first->PK_RULES);
        // Last to first over the stored rules (the update of the third, the delete of the
        // second, key negated), then each insert with its own key.
        QCOMPARE(
            m_sender.main,
            (QList<QByteArray>{ruleNotice(3, m_keys[2]), ruleNotice(3, -m_keys[1]),
                               ruleNotice(3, first->PK_RULES), ruleNotice(3, second->PK_RULES)}));
        // The source's list, the working copy and the table agree.
        std::vector<TRULES *> listed;
        for (const auto &r : m_master->ListRules())
            listed.push_back(r.get());
        // The removed rule drops out and the remaining order holds: the kept and changed rules
        // first, then the additions in the order they were made.
        QCOMPARE(listed, (std::vector<TRULES *>{kept, changed, first, second}));
        QCOMPARE(copy.rules(), listed);
        // 3 seeded rows, minus 1 deleted, plus 2 inserted, gives 4.
        QCOMPARE(count("PK_SOURCE = 3"), 4);
        QCOMPARE(readValue(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                           m_keys[1], "RULE_DATA"),
                 QVariant("<no row>"));
        // The update keeps the old data and adds the new key at its end.
        QCOMPARE(readValue(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                           m_keys[2], "RULE_DATA"),
                 QVariant("$\r\nCopyerScalling=0\r\nCopyerRatioValue=2.500000\r\n"));
        // New rules are stored disabled, with an empty "$" list, for the master's server.
        QCOMPARE(count(QString("PK_RULE_ID = %1 AND ENABLED = 1 AND PK_USER_MASTER = 11 AND "
                               "PK_USER_SLAVE = 20 AND PK_SOURCE = 3")
                           .arg(first->PK_RULES)),
                 1);
        // A new rule's data holds only the "$" line.
        QCOMPARE(readValue(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                           first->PK_RULES, "RULE_DATA"),
                 QVariant("$\r\n"));

        // Saving again right away changes nothing and sends nothing.
        m_sender.main.clear();
        // A save with no pending edits writes nothing and sends nothing.
        QVERIFY(copy.save(TestSupport::FullRights(), *m_session, *m_commands).complete());
        QVERIFY(m_sender.main.isEmpty());
    }

    void failedWritesKeepTheirRules_data() { DbTest::AddKinds(); }
    // First one write fails and others succeed, then the session is closed and every write fails,
    // and each time the rules involved must stay as they were.
    void failedWritesKeepTheirRules()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TRULES *removed = rule(0);
        TRULES *changed = rule(2);
        CopierWorkingCopy copy;
        copy.reload(m_master.get());
        QVERIFY(copy.remove(removed));
        changed->key_delta = true;
        // Another program deleted the changed rule's row: its update writes nothing.
        DbQuery gone(*m_session, "DELETE FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK");
        gone.bind(":PK", m_keys[2]);
        QVERIFY(ExecQuery(gone));

        // The delete of rule(0) goes through while the update fails, so the report holds exactly
        // one problem.
        auto report = copy.save(TestSupport::FullRights(), *m_session, *m_commands);
        QVERIFY(!report.complete());
        QCOMPARE(int(report.failed.size()), 1);
        QCOMPARE(report.failed.front().kind, CopierWorkingCopy::SaveProblem::Kind::Update);
        QCOMPARE(report.failed.front().pkRule, m_keys[2]);
        // The flag is still set, so the next save tries the update again.
        QVERIFY(changed->key_delta);
        QVERIFY(copy.hasUnsavedEdits()); // the manager is asked again on leaving
        // The delete that succeeded went through.
        QCOMPARE(m_sender.main, QList<QByteArray>{ruleNotice(3, -m_keys[0])});
        // 3 loaded, minus the 1 deleted, gives 2.
        QCOMPARE(int(m_master->ListRules().size()), 2);

        // The session goes away: nothing is written, nothing leaves memory, nothing is sent.
        TRULES *next = rule(0);
        TRULES *fresh = nullptr;
        QVERIFY(copy.remove(next));
        copy.add(m_master->GetUserPK(11), m_slave->GetUserPK(20), &fresh);
        // Clearing the flag leaves only the delete and the insert to fail, which the count of 2
        // below relies on.
        changed->key_delta = false;
        m_sender.main.clear();
        m_session->close();
        // With the session closed, both the delete and the insert fail, and no notice is sent for
        // either.
        report = copy.save(TestSupport::FullRights(), *m_session, *m_commands);
        QCOMPARE(int(report.failed.size()), 2);
        QVERIFY(m_sender.main.isEmpty());
        QCOMPARE(m_master->ListRules().front().get(), next); // its DELETE did not happen
        // A failed insert must leave the rule unstored, not holding a key from some other row.
        QCOMPARE(fresh->PK_RULES, TRULES::NotStored);        // never another rule's key
        QVERIFY(copy.contains(fresh));
        QVERIFY(copy.hasUnsavedEdits());
    }

    void linkDownAndRefusal_data() { DbTest::AddKinds(); }
    // First a save without the edit right, then a save with the link down. Only the first may stop
    // the writes.
    void linkDownAndRefusal()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        CopierWorkingCopy copy;
        copy.reload(m_master.get());
        QVERIFY(copy.remove(rule(0)));
        TRULES *fresh = nullptr;
        copy.add(m_master->GetUserPK(11), m_slave->GetUserPK(20), &fresh);

        // Without the edit right nothing is written or sent.
        auto report = copy.save(RightsWithoutCopy(), *m_session, *m_commands);
        // A refused save writes no row and makes no send attempt, and the edits stay pending.
        QCOMPARE(report.refusal, ActionResult::Refused);
        QCOMPARE(count("PK_SOURCE = 3"), 3);
        QCOMPARE(m_sender.attempts, 0);
        QVERIFY(copy.hasUnsavedEdits());

        // With the link down the writes stand; the report says the bridge was not told.
        m_sender.linkDown = true;
        // The delete and the insert are both written, and each makes one send attempt that fails,
        // so notAnnounced is 2.
        report = copy.save(TestSupport::FullRights(), *m_session, *m_commands);
        QVERIFY(report.complete());
        QCOMPARE(report.notAnnounced, 2);
        QCOMPARE(m_sender.attempts, 2);
        // 3 rows, minus 1 deleted, plus 1 inserted, gives 3 again.
        QCOMPARE(count("PK_SOURCE = 3"), 3);
        QVERIFY(fresh->PK_RULES > 0);
        QVERIFY(!copy.hasUnsavedEdits());
    }

    void ruleSettingsEnableAStoredRuleOnly_data() { DbTest::AddKinds(); }
    // Settings go only to a rule that has a stored key, are refused without the edit right, and
    // are left as they were when the write fails.
    void ruleSettingsEnableAStoredRuleOnly()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        const QStringList settings{"$", "CopyerScalling=1", "CopyerRatioValue=0.500000",
                                   "CopyerBalance=2.000000"};
        // A rule not yet stored: no statement, and never a notice with key -1.
        auto fresh = TRULES::CreateNull(11, 20);
        fresh->ENABLED = 1;
        // A rule without a key is turned down before anything is written or sent.
        QCOMPARE(RuleActions::SaveRuleSettings(TestSupport::FullRights(), *m_session, *m_commands,
                                               *fresh, settings, masterSource()),
                 ActionResult::NotSaved);
        // The settings are only kept when the save succeeds, so the list stays empty after
        // NotSaved.
        QVERIFY(fresh->ParametrCopy.isEmpty());
        QCOMPARE(m_sender.attempts, 0);

        // Stored disabled by a save, then set up: enabled, its data stored, the bridge told.
        QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), *m_session, *m_commands, *fresh,
                                         masterSource()),
                 ActionResult::Saved);
        // Inserting does not change the in-memory ENABLED value.
        QCOMPARE(fresh->ENABLED, 1);
        m_sender.main.clear();
        // Refused before any write, so the successful save below is the only one that sends a
        // notice.
        QCOMPARE(RuleActions::SaveRuleSettings(RightsWithoutCopy(), *m_session, *m_commands, *fresh,
                                               settings, masterSource()),
                 ActionResult::Refused);
        QCOMPARE(RuleActions::SaveRuleSettings(TestSupport::FullRights(), *m_session, *m_commands,
                                               *fresh, settings, masterSource()),
                 ActionResult::Saved);
        QCOMPARE(fresh->ParametrCopy, settings);
        // A successful settings save sets ENABLED to 0 in memory, and the row check below shows
        // the same value.
        QCOMPARE(fresh->ENABLED, 0);
        QCOMPARE(m_sender.main, QList<QByteArray>{ruleNotice(3, fresh->PK_RULES)});
        QCOMPARE(count(QString("PK_RULE_ID = %1 AND ENABLED = 0").arg(fresh->PK_RULES)), 1);
        QCOMPARE(readValue(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                           fresh->PK_RULES, "RULE_DATA"),
                 QVariant("$\r\nCopyerScalling=1\r\nCopyerRatioValue=0.500000\r\n"
                          "CopyerBalance=2.000000\r\n"));
        // Enabled, it is loaded with its source from now on.
        auto loaded = LoadListRules(*m_session, 3);
        QVERIFY(loaded);
        // The 3 seeded rules plus this one give 4.
        QCOMPARE(int(loaded->size()), 4);

        // A row gone: not saved, and the rule keeps its values.
        m_session->close();
        // With the session closed, the write fails.
        QCOMPARE(RuleActions::SaveRuleSettings(TestSupport::FullRights(), *m_session, *m_commands,
                                               *fresh, {"CopyerScalling=0"}, masterSource()),
                 ActionResult::NotSaved);
        QCOMPARE(fresh->ParametrCopy, settings);
        // The single notice is still the one from the successful save, so the failed save sent
        // nothing.
        QCOMPARE(m_sender.main.size(), 1);
    }

    void copierDefaultsChangeOnlyTheirKeys_data() { DbTest::AddKinds(); }
    // Only the keys named in the edits may change in a source's parameter list; keys written by
    // others must stay in place.
    void copierDefaultsChangeOnlyTheirKeys()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        // The stored row has "Depth=5", which the in-memory source below does not know about.
        const int pk = SeedSource(*m_session, "Copy master",
                                  {"SOURCE=MT4_SERVER", "CopyerRoundMode=2", "Depth=5"});
        QVERIFY(pk > 0);
        TSource source(pk, "Copy master", {"SOURCE=MT4_SERVER", "CopyerRoundMode=2"});
        const QStringList edits{"CopyerRoundMode=0", "CopyerScalling=1",
                                "CopyerRatioValue=1.250000", "CopyerBalance=1.000000",
                                "QueryValueOrder=on"};
        // A refused save must leave the row and the in-memory list untouched, or the next
        // comparison would start from changed data.
        QCOMPARE(CopierActions::SaveCopierDefaults(RightsWithoutCopy(), *m_session, source, edits),
                 ActionResult::Refused);
        QCOMPARE(
            CopierActions::SaveCopierDefaults(TestSupport::FullRights(), *m_session, source, edits),
            ActionResult::Saved);
        // The key another program wrote ("Depth") stays; the list follows the stored text.
        const QStringList stored{
            "SOURCE=MT4_SERVER", "CopyerRoundMode=0",         "Depth=5",
            "CopyerScalling=1",  "CopyerRatioValue=1.250000", "CopyerBalance=1.000000",
            "QueryValueOrder=on"};
        // Existing keys keep their places with new values ("CopyerRoundMode" becomes 0), "Depth"
        // stays where it was stored, and new keys follow in the order of the edits.
        QCOMPARE(source.ListParamSource, stored);
        QCOMPARE(ParamTextToList(readValue(*m_session,
                                           "SELECT PARAM_PRICE FROM BRIDGE_SOURCE WHERE "
                                           "PK_SOURCE = :PK",
                                           pk, "PARAM_PRICE")
                                     .toString()),
                 stored);
        QCOMPARE(m_sender.attempts, 0); // the bridge is not told of defaults

        // With the session closed, the save fails and the in-memory list keeps the last stored
        // values.
        m_session->close();
        QCOMPARE(CopierActions::SaveCopierDefaults(TestSupport::FullRights(), *m_session, source,
                                                   {"CopyerRoundMode=1"}),
                 ActionResult::NotSaved);
        QCOMPARE(source.ListParamSource, stored);
    }

    void symbolPairsReplaceOnlyTheirGroupPair_data() { DbTest::AddKinds(); }
    // Saving the "real" pairs for server 4 must leave other parameters and the pairs of other
    // groups as they were.
    void symbolPairsReplaceOnlyTheirGroupPair()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        DbQuery insert(*m_session,
                       "INSERT INTO GROUP_MT4 (PK_SOURCE,NAME_GROUP_MT4,PARAM_GROUP_SERVER,"
                       "PARAM_GROUP_USER) VALUES (3,'real','',:P)");
        // Holds one non-pair key, two "real" pairs and one "demo" pair, all for server 4.
        insert.bind(":P", QString("key_show=on\r\nEURUSD%4%real=EURUSD.m\r\n"
                                  "EURUSD%4%demo=EURUSD.d\r\nGBPUSD%4%real=GBPUSD.m\r\n"));
        QVERIFY(ExecQuery(insert));
        auto groups = LoadListGroupServer(*m_session, 3);
        QVERIFY(groups && groups->size() == 1);
        TGroupServer &group = *groups->front();
        const std::vector<SymbolPair> pairs{{"USDJPY", "USDJPY.m"}, {"EURUSD", "EURUSD.pro"}};
        QCOMPARE(CopierActions::SaveSymbolMapping(RightsWithoutCopy(), *m_session, group, 4, "real",
                                                  pairs),
                 ActionResult::Refused);
        QCOMPARE(CopierActions::SaveSymbolMapping(TestSupport::FullRights(), *m_session, group, 4,
                                                  "real", pairs),
                 ActionResult::Saved);
        // Both old "real" entries go, including the one for GBPUSD, which is not in the new pairs.
        // The "demo" pair and "key_show" keep their places, and the new pairs follow in the order
        // given.
        const QStringList stored{"key_show=on", "EURUSD%4%demo=EURUSD.d", "USDJPY%4%real=USDJPY.m",
                                 "EURUSD%4%real=EURUSD.pro"};
        QCOMPARE(group.ListParamGroupUser, stored);
        // Reading the group back from the database proves the new list was stored, not only kept
        // in memory.
        auto reread = LoadGroupServer(*m_session, group.PK_GROUP_MT4);
        QVERIFY(reread && *reread);
        QCOMPARE((*reread)->ListParamGroupUser, stored);
        // Reading pairs back gives EURUSD before USDJPY, even though they are stored the other way
        // round.
        QCOMPARE(MappingPairs(stored, 4, "real"),
                 (std::vector<SymbolPair>{{"EURUSD", "EURUSD.pro"}, {"USDJPY", "USDJPY.m"}}));
        // No save in this test makes a send attempt.
        QCOMPARE(m_sender.attempts, 0);
    }
};

// Creates a core application without a GUI and runs every private slot of the test class.
QTEST_GUILESS_MAIN(TestCopierSave)
#include "tst_copiersave.moc"
