// Dealing groups, MT4 groups, templates and copier rules against PostgreSQL (the scripts/test
// server) and SQLite: rows read, rows written with bound values and keys from the insert, the
// notices that follow a write byte for byte, and nothing sent when a write did not happen.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "database/groupserverstore.h"
#include "database/rulestore.h"
#include "database/shablonstore.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/managerrights.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/shablon.h"
#include "session/groupactions.h"
#include "session/ruleactions.h"
#include "support/fullrights.h"
#include "support/dbtest.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The master account's source of the rules these tests write (key 3).
const TSource &masterSource()
{
    // A function-local static made on the first call and kept for the whole run, so the reference
    // returned stays valid in every slot and every data row.
    static const TSource source(3, QStringLiteral("M"));
    return source;
}

} // namespace

namespace {

// Turns a spaced hex string into bytes; the spaces only group digits, so "0a000000 0c000000" gives
// eight bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A 32-bit little-endian integer as hex, for golden messages with keys the database chose.
QByteArray le(qint32 value)
{
    // Byte i takes bits 8i to 8i+7 of the unsigned value, so a negated key such as -5 gives fb ff
    // ff ff, the form the delete messages below carry.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xff);
    return bytes;
}

// The SQL must bind :PK. Returns the column of the first row, or "<no row>" when the query fails
// or finds nothing.
QString readText(DbSession &session, const QString &sql, int key, const QString &column)
{
    DbQuery query(session, sql);
    query.bind(QStringLiteral(":PK"), key);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(column);
}

// Binds values by position as :V0, :V1 and so on, so the SQL must name its placeholders that way;
// an empty QVariant binds NULL. Returns whether the statement ran.
bool exec(DbSession &session, const QString &sql, const QList<QVariant> &values)
{
    DbQuery query(session, sql);
    for (int i = 0; i < values.size(); ++i)
        query.bind(QStringLiteral(":V%1").arg(i), values.at(i));
    return ExecQuery(query);
}

} // namespace

// Same per-kind setup as the dealing tests but with no in-memory sources or groups: each slot
// builds its own objects and calls the store and action functions directly.
class TestGroupStatements final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;
    RecordingSender m_sender;
    std::unique_ptr<BridgeCommands> m_commands;

    bool open()
    {
        QFETCH(QString, kind);
        m_db = DbTest::Seeded(kind);
        if (QTest::currentTestFailed())
            return false;
        m_session = m_db->openSession();
        // A fresh recorder before the commands object is built on it, so messages from an earlier
        // data row are never counted.
        m_sender = RecordingSender();
        m_commands = std::make_unique<BridgeCommands>(m_sender);
        return m_session->isConnected();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    // Tears down in reverse order: commands, then the session, then the database.
    void cleanup()
    {
        m_commands.reset();
        m_session.reset();
        m_db.reset();
    }

    void newGroupIntoFirstGap_data() { DbTest::AddKinds(); }
    void newGroupIntoFirstGap()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        const QString insert = QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE,"
                                              "ENABLE_GROUP,PK_SHABLON) VALUES (:V0,:V1,0)");
        QVERIFY(exec(*m_session, insert, {"Group1", 0}));
        QVERIFY(exec(*m_session, insert, {"Group3", 0}));
        QVERIFY(exec(*m_session, insert, {"Group2", 1})); // deleted: not loaded, name free

        // The load returns only Group1 and Group3, since the row with ENABLE_GROUP 1 is skipped.
        auto groups = LoadListGroupBridge(*m_session);
        QVERIFY(groups);
        QStringList names;
        for (const auto &group : *groups)
            names << group->name_group;
        QCOMPARE(names, (QStringList{"Group1", "Group3"}));

        // Only loaded names count, so the deleted row's Group2 is free again.
        auto created = CreateNullGroupBridge(*m_session, names, -1);
        QVERIFY(created);
        QCOMPARE(created->name_group, QString("Group2"));
        // The key comes back from the insert and is larger than the last loaded key.
        QVERIFY(created->PK_GROUP > groups->back()->PK_GROUP);
        QCOMPARE(created->Color_group, 16777215);
        auto reread = LoadGroupBridge(*m_session, created->PK_GROUP);
        QVERIFY(reread && *reread);
        QCOMPARE((*reread)->name_group, QString("Group2"));
        QCOMPARE((*reread)->PK_Shablon, -1);
        // A new row is stored with ENABLE_GROUP 0, so the next load includes it.
        QCOMPARE(readText(*m_session,
                          "SELECT ENABLE_GROUP FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK",
                          created->PK_GROUP, "ENABLE_GROUP"),
                 QString("0"));

        groups->push_back(std::move(created));
        // Given the group list instead of names: with Group1, Group3 and Group2 listed the next
        // free number is 4, and template key 6 is kept as passed.
        auto next = CreateNullGroupBridge(*m_session, *groups, 6);
        QVERIFY(next);
        QCOMPARE(next->name_group, QString("Group4"));
        QCOMPARE(next->PK_Shablon, 6);
        QVERIFY(next->PK_GROUP != groups->back()->PK_GROUP);
        QVERIFY(m_sender.main.isEmpty()); // a new group is announced by the groups view

        // A missing key gives a present result holding a null group, unlike a failed query, which
        // gives an empty result (see the closed-session test).
        auto missing = LoadGroupBridge(*m_session, 999999);
        QVERIFY(missing);
        QVERIFY(!*missing);
    }

    void groupWritesAndNotices_data() { DbTest::AddKinds(); }
    void groupWritesAndNotices()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        auto group = CreateNullGroupBridge(*m_session, QStringList(), -1);
        QVERIFY(group);
        const int key = group->PK_GROUP;

        // Default on is stored as one parameter line and announced with a 12-byte message ending
        // in the group key.
        QCOMPARE(GroupActions::SaveDefGroup(TestSupport::FullRights(), *m_session, *m_commands, *group, true),
                 ActionResult::Saved);
        QVERIFY(group->GetDefault());
        QCOMPARE(readText(*m_session,
                          "SELECT PARAM_GROUP_BRIDGE FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK",
                          key, "PARAM_GROUP_BRIDGE"),
                 QString("Default=on\r\n"));
        QCOMPARE(m_sender.main.size(), 1);
        QCOMPARE(m_sender.main.at(0), hex("0a000000 0c000000") + le(key));

        // Template 7 is stored in PK_SHABLON and announced with a 20-byte message whose last two
        // words are 7 and the group key.
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *group, 7),
                 ActionResult::Saved);
        QCOMPARE(group->PK_Shablon, 7);
        QCOMPARE(readText(*m_session,
                          "SELECT PK_SHABLON FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK", key,
                          "PK_SHABLON"),
                 QString("7"));
        QCOMPARE(m_sender.main.size(), 2);
        QCOMPARE(m_sender.main.at(1), hex("05000000 14000000 00000000 07000000") + le(key));

        // Rename and colour, each with the group notice.
        QCOMPARE(GroupActions::RenameGroup(TestSupport::FullRights(), *m_session, *m_commands,
                                           *group, QStringLiteral("Dealer's \"A\"")),
                 ActionResult::Saved);
        QCOMPARE(group->name_group, QStringLiteral("Dealer's \"A\""));
        QCOMPARE(GroupActions::SaveGroupColor(TestSupport::FullRights(), *m_session, *m_commands,
                                              *group, 255),
                 ActionResult::Saved);
        QCOMPARE(group->Color_group, 255);
        QCOMPARE(m_sender.main.size(), 4);
        // Rename and colour send the same bytes as the default flag, since the group notice
        // carries only the group key.
        QCOMPARE(m_sender.main.at(2), m_sender.main.at(0));
        QCOMPARE(m_sender.main.at(3), m_sender.main.at(0));
        auto reread = LoadGroupBridge(*m_session, key);
        QVERIFY(reread && *reread);
        QCOMPARE((*reread)->name_group, group->name_group);
        QCOMPARE((*reread)->Color_group, 255);
        // The reread row still has the default on, so the colour write kept the Default line in
        // the same parameter text.
        QVERIFY((*reread)->GetDefault());

        // The row stays, with the list load skipping it, and the delete sends no message.
        QVERIFY(DeleteGroup(*m_session, *group));
        auto loaded = LoadListGroupBridge(*m_session);
        QVERIFY(loaded);
        QVERIFY(loaded->empty());
        QCOMPARE(m_sender.main.size(), 4);

        // Another console removed the row: nothing is saved, nothing announced, nothing changed.
        QVERIFY(exec(*m_session, "DELETE FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :V0", {key}));
        QCOMPARE(GroupActions::SaveDefGroup(TestSupport::FullRights(), *m_session, *m_commands, *group, false),
                 ActionResult::NotSaved);
        // Each write that finds no row leaves the in-memory field at its last saved value and
        // sends nothing.
        QVERIFY(group->GetDefault());
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *group, 9),
                 ActionResult::NotSaved);
        QCOMPARE(group->PK_Shablon, 7);
        QCOMPARE(GroupActions::RenameGroup(TestSupport::FullRights(), *m_session, *m_commands,
                                           *group, QStringLiteral("gone")),
                 ActionResult::NotSaved);
        QCOMPARE(GroupActions::SaveGroupColor(TestSupport::FullRights(), *m_session, *m_commands,
                                              *group, 99),
                 ActionResult::NotSaved);
        QCOMPARE(group->name_group, QStringLiteral("Dealer's \"A\""));
        QCOMPARE(group->Color_group, 255);
        // Deleting again finds no row and returns false.
        QVERIFY(!DeleteGroup(*m_session, *group));
        QCOMPARE(m_sender.main.size(), 4);
    }

    // The database takes each write while the main link is down: saved, the bridge not told.
    void writesWithTheLinkDown_data() { DbTest::AddKinds(); }
    void writesWithTheLinkDown()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        // With linkDown set the recorder keeps no message, so every successful write reports
        // SavedNotAnnounced.
        m_sender.linkDown = true;
        constexpr auto NotTold = ActionResult::SavedNotAnnounced;

        auto group = CreateNullGroupBridge(*m_session, QStringList(), -1);
        QVERIFY(group);
        QCOMPARE(GroupActions::SaveDefGroup(TestSupport::FullRights(), *m_session, *m_commands, *group, true),
                 NotTold);
        QVERIFY(group->GetDefault());
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *group, 7),
                 NotTold);
        QCOMPARE(group->PK_Shablon, 7);
        QCOMPARE(GroupActions::RenameGroup(TestSupport::FullRights(), *m_session, *m_commands,
                                           *group, QStringLiteral("renamed")),
                 NotTold);
        auto reread = LoadGroupBridge(*m_session, group->PK_GROUP);
        QVERIFY(reread && *reread);
        // The row holds the default flag even though nothing was announced.
        QVERIFY((*reread)->GetDefault());

        auto shablon = TShablonBridge::CreateNull();
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 NotTold);
        // A new template gets its key from the insert whether or not the notice goes out; the same
        // holds for the rule below.
        QVERIFY(shablon->PK_SHABLON != TShablonBridge::NotStored);
        QCOMPARE(GroupActions::DeleteShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 NotTold);

        auto rule = TRULES::CreateNull(30, 40);
        QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 NotTold);
        QVERIFY(rule->PK_RULES != TRULES::NotStored);
        QCOMPARE(RuleActions::SaveRuleData(TestSupport::FullRights(), *m_session, *m_commands,
                                           *rule, masterSource()),
                 NotTold);
        QCOMPARE(RuleActions::DeleteRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 NotTold);
        QVERIFY(m_sender.main.isEmpty());
    }

    void namesWithQuotes_data() { DbTest::AddKinds(); }
    void namesWithQuotes()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        // Quotes, a closing parenthesis, a second statement and a comment marker: the insert and
        // the load keep them all.
        const QString name = QStringLiteral("O'Hara \"desk\"'); DROP TABLE GROUP_BRIDGE; --");
        QVERIFY(exec(*m_session,
                     "INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE,PARAM_GROUP_BRIDGE,ENABLE_GROUP)"
                     " VALUES (:V0,:V1,0)",
                     {name, "Color=255\r\n"}));
        auto groups = LoadListGroupBridge(*m_session);
        QVERIFY(groups);
        QCOMPARE(int(groups->size()), 1);
        QCOMPARE(groups->front()->name_group, name);
        // The colour is parsed from the stored parameter text Color=255.
        QCOMPARE(groups->front()->Color_group, 255);

        auto shablon = TShablonBridge::CreateNull();
        shablon->name_shablon = QStringLiteral("It's the \"B\" book");
        shablon->ListParamShablon = {"SetRegim=on", "TemplateCommentValue=it's \"x\""};
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::Saved);
        auto reread = LoadShablonBridge(*m_session, shablon->PK_SHABLON);
        QVERIFY(reread && *reread);
        QCOMPARE((*reread)->name_shablon, shablon->name_shablon);
        // Parameter texts keep their stored form: quotes become blanks.
        QCOMPARE((*reread)->ListParamShablon,
                 (QStringList{"SetRegim=on", "TemplateCommentValue=it s  x "}));

        auto rule = TRULES::CreateNull(1, 2);
        // Rule parameters are stored the same way: the apostrophe becomes a blank and the stored
        // text starts with a "$" line.
        rule->ParametrCopy = {"comment=Bob's"};
        QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 ActionResult::Saved);
        QCOMPARE(readText(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                          rule->PK_RULES, "RULE_DATA"),
                 QString("$\r\ncomment=Bob s\r\n"));
    }

    void templateLifecycle_data() { DbTest::AddKinds(); }
    void templateLifecycle()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        // A template row with ENABLE 1, which the list load must skip.
        QVERIFY(exec(*m_session,
                     "INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC,PARAM_SHABLON,ENABLE) "
                     "VALUES (:V0,:V1,1)",
                     {"retired", ""}));

        auto shablon = TShablonBridge::CreateNull();
        shablon->name_shablon = QStringLiteral("Scalpers");
        // Both calls add name=value lines, stored in this order with CRLF after each.
        SetParamOnOff(shablon->ListParamShablon, "SetRegim", true);
        SetParamInt(shablon->ListParamShablon, "SetGroupRegim", 1);
        // Key_modif 1 marks the template unsaved; a successful save sets it back to 0.
        shablon->Key_modif = 1;
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::Saved);
        const int key = shablon->PK_SHABLON;
        QVERIFY(key > 0);
        QCOMPARE(shablon->Key_modif, 0);
        QCOMPARE(m_sender.main.size(), 1);
        // The template notice: three fixed words and the key. Deletion sends the same words with
        // the key negated.
        QCOMPARE(m_sender.main.at(0), hex("04000000 10000000 00000000") + le(key));
        QCOMPARE(readText(*m_session,
                          "SELECT PARAM_SHABLON FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK", key,
                          "PARAM_SHABLON"),
                 QString("SetRegim=on\r\nSetGroupRegim=1\r\n"));

        // A stored template is updated under its key, not inserted again.
        shablon->name_shablon = QStringLiteral("Scalpers 2");
        shablon->Key_modif = 1;
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::Saved);
        QCOMPARE(shablon->PK_SHABLON, key);
        QCOMPARE(m_sender.main.size(), 2);
        // An update sends the same notice as the insert.
        QCOMPARE(m_sender.main.at(1), m_sender.main.at(0));
        auto list = LoadListShablonBridge(*m_session);
        QVERIFY(list);
        QCOMPARE(int(list->size()), 1); // the retired one is not loaded
        QCOMPARE(list->front()->PK_SHABLON, key);
        QCOMPARE(list->front()->name_shablon, QString("Scalpers 2"));

        QCOMPARE(GroupActions::DeleteShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::Saved);
        QCOMPARE(m_sender.main.size(), 3);
        QCOMPARE(m_sender.main.at(2), hex("04000000 10000000 00000000") + le(-key));
        // The deleted key gives a present result holding no template.
        auto gone = LoadShablonBridge(*m_session, key);
        QVERIFY(gone);
        QVERIFY(!*gone);

        // Its row is gone: saving it again is not a save, and the unsaved mark stays.
        shablon->Key_modif = 1;
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::NotSaved);
        QCOMPARE(shablon->Key_modif, 1);
        QCOMPARE(m_sender.main.size(), 3);
    }

    void serverGroups_data() { DbTest::AddKinds(); }
    void serverGroups()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        const QString insert =
            QStringLiteral("INSERT INTO GROUP_MT4 (PK_GROUP_MT4,PK_SOURCE,NAME_GROUP_MT4,"
                           "PARAM_GROUP_SERVER,PARAM_GROUP_USER) VALUES (:V0,:V1,:V2,:V3,:V4)");
        // Two groups on source 3 and one on source 4; the second has an empty server text and a
        // NULL user text.
        QVERIFY(exec(*m_session, insert,
                     {21, 3, "real\\vip", "min_lot3=10\r\nmax_lot3=500\r\nmargin_call=80\r\n",
                      "key_show=on\r\n"}));
        QVERIFY(exec(*m_session, insert, {20, 3, "demo'forex", "", QVariant()}));
        QVERIFY(exec(*m_session, insert, {22, 4, "other", "", ""}));

        // Only source 3's rows come back, and key 20 comes first though 21 was inserted first.
        auto groups = LoadListGroupServer(*m_session, 3);
        QVERIFY(groups);
        QCOMPARE(int(groups->size()), 2);
        TGroupServer &demo = *groups->at(0);
        TGroupServer &vip = *groups->at(1);
        QCOMPARE(demo.PK_GROUP_MT4, 20);
        QCOMPARE(demo.name_group, QString("demo'forex"));
        // A NULL user text has no key_show line, so getShow is false.
        QVERIFY(!demo.getShow);
        // No min_lot3 line leaves min_lot 1 in symbol slot 3, while vip's min_lot3=10 and
        // max_lot3=500 fill the same slot.
        QCOMPARE(demo.ListSymbolGroup[3].min_lot, 1);
        QCOMPARE(vip.name_group, QString("real\\vip"));
        QVERIFY(vip.getShow);
        QCOMPARE(vip.ListSymbolGroup[3].min_lot, 10);
        QCOMPARE(vip.ListSymbolGroup[3].max_lot, 500);
        QCOMPARE(vip.margin_call, 80);

        // The save rewrites the list in memory with apostrophes blanked and updates getShow from
        // key_show.
        QVERIFY(Save_PARAM_GROUP_USER(*m_session, demo,
                                      {"key_show=on", "manager_view_o'neil=on", "copy_4=on"}));
        QCOMPARE(demo.ListParamGroupUser,
                 QStringList({"key_show=on", "manager_view_o neil=on", "copy_4=on"}));
        QVERIFY(demo.getShow);
        QCOMPARE(readText(*m_session,
                          "SELECT PARAM_GROUP_USER FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK", 20,
                          "PARAM_GROUP_USER"),
                 QString("key_show=on\r\nmanager_view_o neil=on\r\ncopy_4=on\r\n"));
        auto reread = LoadGroupServer(*m_session, 20);
        QVERIFY(reread && *reread);
        // GetCopy(4) reads the copy_4=on line, and GetUseForManager reads the manager_view_ line
        // under the blanked name.
        QVERIFY((*reread)->GetCopy(4));
        QVERIFY((*reread)->GetUseForManager("o neil", false));

        // The source's list: lookups by key and by name; a group re-read in place.
        GroupMT4List list;
        // The list takes the loaded groups; held then points into it.
        list.assign(std::move(*groups));
        QCOMPARE(list.GetGroupMT4(QStringLiteral("real\\vip"))->PK_GROUP_MT4, 21);
        TGroupServer *held = list.GetGroupMT4(20);
        QVERIFY(held);
        QVERIFY(exec(*m_session,
                     "UPDATE GROUP_MT4 SET NAME_GROUP_MT4 = :V0, PARAM_GROUP_USER = :V1 WHERE "
                     "PK_GROUP_MT4 = :V2",
                     {"renamed", "key_show=off\r\n", 20}));
        DbQuery one(*m_session, "SELECT * FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK");
        one.bind(":PK", 20);
        QVERIFY(OpenQuery(one) && one.next());
        // update rereads the held group in place from the open row, so the name lookup follows the
        // rename and the old name finds nothing.
        list.update(held, one);
        QCOMPARE(list.GetGroupMT4(QStringLiteral("renamed")), held);
        QVERIFY(!list.GetGroupMT4(QStringLiteral("demo'forex")));
        QVERIFY(!held->getShow);

        TGroupServer ghost;
        ghost.PK_GROUP_MT4 = 999;
        // A key with no row makes the save return false.
        QVERIFY(!Save_PARAM_GROUP_USER(*m_session, ghost, {"key_show=on"}));
        QVERIFY(m_sender.main.isEmpty()); // MT4 groups are the bridge's; no notice
    }

    void rules_data() { DbTest::AddKinds(); }
    void rules()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        const QString insert =
            QStringLiteral("INSERT INTO SOCIAL_RULES (PK_USER_MASTER,PK_USER_SLAVE,ENABLED,"
                           "RULE_DATA,PK_SOURCE) VALUES (:V0,:V1,:V2,:V3,:V4)");
        // Two stored forms: a "$" header with name=value lines, and an encoded array whose string
        // pairs become name=value and whose symbol list becomes SYMBOL=on lines, as the checks
        // below show.
        QVERIFY(exec(*m_session, insert, {10, 20, 0, "$\r\nCopyerRatioValue=2\r\n", 3}));
        QVERIFY(exec(*m_session, insert,
                     {11, 21, 0,
                      R"(a:2:{s:9:"trade_max";s:3:"100";s:3:"sym";a:2:{i:0;s:6:"EURUSD";)"
                      R"(i:1;s:6:"GBPUSD";}})",
                      3}));
        QVERIFY(exec(*m_session, insert, {12, 22, 1, "", 3}));                // disabled
        QVERIFY(exec(*m_session, insert, {13, 23, 0, "", 4}));                // other source
        QVERIFY(exec(*m_session, insert, {14, 24, 0, "a:3:{s:1:\"k\";", 3})); // malformed

        auto rules = LoadListRules(*m_session, 3);
        QVERIFY(rules);
        // Three of the five rows: the disabled one and the other source's are left out, and the
        // malformed one loads with no parameters.
        QCOMPARE(int(rules->size()), 3);
        QCOMPARE(rules->at(0)->PK_MASTER, 10);
        QCOMPARE(rules->at(0)->CopyerRatioValue(), 2.0);
        QCOMPARE(rules->at(1)->ParametrCopy,
                 (QStringList{"trade_max=100", "EURUSD=on", "GBPUSD=on"}));
        QCOMPARE(rules->at(2)->PK_MASTER, 14);
        QVERIFY(rules->at(2)->ParametrCopy.isEmpty());

        auto rule = TRULES::CreateNull(30, 40);
        SetParamFloat(rule->ParametrCopy, "CopyerRatioValue", 0.5);
        QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 ActionResult::Saved);
        const int key = rule->PK_RULES;
        // The key comes back from the insert and is above every loaded key.
        QVERIFY(key > rules->back()->PK_RULES);
        QCOMPARE(m_sender.main.size(), 1);
        // The rule notice: three fixed words, then the rule key.
        QCOMPARE(m_sender.main.at(0), hex("13000000 10000000 03000000") + le(key));
        QCOMPARE(readText(*m_session, "SELECT PK_SOURCE FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                          key, "PK_SOURCE"),
                 QString("3"));
        QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 ActionResult::NotSaved); // stored once only

        // A loaded "$" rule saved back keeps one "$" line.
        TRULES &loaded = *rules->at(0);
        SetParamInt(loaded.ParametrCopy, "CopyerScalling", 1);
        // key_delta marks unsaved settings; a successful save clears it.
        loaded.key_delta = true;
        QCOMPARE(RuleActions::SaveRuleData(TestSupport::FullRights(), *m_session, *m_commands,
                                           loaded, masterSource()),
                 ActionResult::Saved);
        QVERIFY(!loaded.key_delta);
        // CopyerScalling=1 is appended after the loaded ratio line.
        QCOMPARE(readText(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                          loaded.PK_RULES, "RULE_DATA"),
                 QString("$\r\nCopyerRatioValue=2\r\nCopyerScalling=1\r\n"));
        QCOMPARE(m_sender.main.at(1), hex("13000000 10000000 03000000") + le(loaded.PK_RULES));

        QCOMPARE(RuleActions::DeleteRule(TestSupport::FullRights(), *m_session, *m_commands, *rule,
                                         masterSource()),
                 ActionResult::Saved);
        // Deletion sends the rule notice with the key negated.
        QCOMPARE(m_sender.main.at(2), hex("13000000 10000000 03000000") + le(-key));
        QCOMPARE(readText(*m_session, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK",
                          key, "RULE_DATA"),
                 QString("<no row>"));
        // Gone: its settings can no longer be saved.
        QCOMPARE(RuleActions::SaveRuleData(TestSupport::FullRights(), *m_session, *m_commands,
                                           *rule, masterSource()),
                 ActionResult::NotSaved);
        QCOMPARE(m_sender.main.size(), 3);
    }

    void writesAfterTheSessionIsClosed_data() { DbTest::AddKinds(); }
    void writesAfterTheSessionIsClosed()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        auto group = CreateNullGroupBridge(*m_session, QStringList(), -1);
        QVERIFY(group);
        auto shablon = TShablonBridge::CreateNull();
        QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::Saved);
        // Drops the template's insert notice so only messages after the close are checked.
        m_sender.main.clear();
        // With the session closed, every later write reports NotSaved and every list load fails,
        // with no message sent.
        m_session->close();
        QCOMPARE(GroupActions::SaveDefGroup(TestSupport::FullRights(), *m_session, *m_commands, *group, true),
                 ActionResult::NotSaved);
        QCOMPARE(GroupActions::DeleteShablon(TestSupport::FullRights(), *m_session, *m_commands, *shablon),
                 ActionResult::NotSaved);
        // A load on a closed session gives an empty result, unlike a missing key, which gives a
        // present null.
        QVERIFY(!LoadListGroupBridge(*m_session));
        QVERIFY(!LoadListRules(*m_session, 3));
        QVERIFY(m_sender.main.isEmpty());
    }
};

// Runs the slots under QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestGroupStatements)
#include "tst_groupstatements.moc"
