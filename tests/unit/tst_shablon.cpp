// Templates from their rows, and writes that cannot reach the database: each is reported, leaves
// the object as it was and sends no notice to the bridge.

#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "database/groupserverstore.h"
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
#include "support/fakerow.h"
#include "support/recordingsender.h"

#include <QTest>

namespace {

// The master account's source of the rules these tests write (key 3).
const TSource &masterSource()
{
    // A function-local static is built once and lives until the program ends, so the returned
    // reference stays valid in every test.
    static const TSource source(3, QStringLiteral("M"));
    return source;
}

} // namespace

class TestShablon final : public QObject
{
    Q_OBJECT
private slots:
    void createNull();
    void fromRow();
    void unstoredDeletedQuietly();
    void writesWithoutSessionAreNotSaved();
};

void TestShablon::createNull()
{
    // Key -1 marks a template that was never stored, and Key_modif 0 marks no unsaved edits.
    auto shablon = TShablonBridge::CreateNull();
    QCOMPARE(shablon->PK_SHABLON, -1);
    QCOMPARE(shablon->name_shablon, QString("*******"));
    QVERIFY(shablon->ListParamShablon.isEmpty());
    QCOMPARE(shablon->Key_modif, 0);
}

void TestShablon::fromRow()
{
    FakeRow row;
    row.columns = {{"PK_SHABLON_ACC", "12"},
                  {"NAME_SHABLON_ACC", "Scalpers"},
                  {"PARAM_SHABLON", "SetRegim=on\r\nSetGroupRegim=1\r\nValueCopyer=0.5"}};
    auto shablon = TShablonBridge::CreateSQL(row);
    QCOMPARE(shablon->PK_SHABLON, 12);
    QCOMPARE(shablon->name_shablon, QString("Scalpers"));
    // The PARAM_SHABLON text is split on CR LF into one entry per line.
    QCOMPARE(shablon->ListParamShablon,
             (QStringList{"SetRegim=on", "SetGroupRegim=1", "ValueCopyer=0.5"}));
    shablon->Key_modif = 1;
    shablon->UpdateSQL(row); // a reload replaces unsaved edits
    QCOMPARE(shablon->Key_modif, 0);

    FakeRow bare;
    // A row without PK_SHABLON_ACC gives key -1, the same as a null template.
    QCOMPARE(TShablonBridge::CreateSQL(bare)->PK_SHABLON, -1);
}

void TestShablon::unstoredDeletedQuietly()
{
    DbSession session{DbConfig{}}; // never opened: any statement would fail
    RecordingSender sender;
    BridgeCommands commands(sender);
    auto shablon = TShablonBridge::CreateNull();
    // A key of -1 means nothing was ever stored, so deleting it counts as Saved even though the
    // session is unusable.
    QCOMPARE(GroupActions::DeleteShablon(TestSupport::FullRights(), session, commands, *shablon),
             ActionResult::Saved);
    auto rule = TRULES::CreateNull(1, 2);
    QCOMPARE(RuleActions::DeleteRule(TestSupport::FullRights(), session, commands, *rule,
                                     masterSource()),
             ActionResult::Saved);
    // Without this a notice would carry -(-1) = 1 and tell the bridge template (rule) 1 changed.
    QVERIFY(sender.main.isEmpty());
    QVERIFY(sender.tick.isEmpty());
}

void TestShablon::writesWithoutSessionAreNotSaved()
{
    DbSession session{DbConfig{}};
    RecordingSender sender;
    BridgeCommands commands(sender);

    auto shablon = TShablonBridge::CreateNull();
    shablon->Key_modif = 1;
    // Saving key -1 fails. The key stays -1 and Key_modif stays 1, so the template is still marked
    // unsaved.
    QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), session, commands, *shablon),
             ActionResult::NotSaved);
    QCOMPARE(shablon->PK_SHABLON, -1);
    QCOMPARE(shablon->Key_modif, 1);
    shablon->PK_SHABLON = 8;
    // Key 8 fails the same way, and the edit flag is kept.
    QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), session, commands, *shablon),
             ActionResult::NotSaved);
    QCOMPARE(shablon->Key_modif, 1);
    QCOMPARE(GroupActions::DeleteShablon(TestSupport::FullRights(), session, commands, *shablon),
             ActionResult::NotSaved);

    TGroupBridge group;
    group.PK_GROUP = 4;
    group.PK_Shablon = 2;
    // Both group writes fail without changing the object: the default flag stays off and the
    // template stays 2.
    QCOMPARE(GroupActions::SaveDefGroup(TestSupport::FullRights(), session, commands, group, true),
             ActionResult::NotSaved);
    QVERIFY(!group.GetDefault());
    QCOMPARE(GroupActions::SaveShablon(TestSupport::FullRights(), session, commands, group, 9),
             ActionResult::NotSaved);
    QCOMPARE(group.PK_Shablon, 2);
    QVERIFY(!CreateNullGroupBridge(session, QStringList(), -1));

    TGroupServer server;
    server.PK_GROUP_MT4 = 3;
    // The user settings of group 3 are not written, and the call returns false.
    QVERIFY(!Save_PARAM_GROUP_USER(session, server, {"key_show=on"}));

    auto rule = TRULES::CreateNull(1, 2);
    QCOMPARE(RuleActions::InsertRule(TestSupport::FullRights(), session, commands, *rule,
                                     masterSource()),
             ActionResult::NotSaved);
    QCOMPARE(rule->PK_RULES, -1);
    rule->PK_RULES = 5;
    rule->key_delta = true;
    QCOMPARE(RuleActions::SaveRuleData(TestSupport::FullRights(), session, commands, *rule,
                                       masterSource()),
             ActionResult::NotSaved);
    // After the failed save key_delta is still true, so the rule is still marked changed.
    QVERIFY(rule->key_delta);
    QCOMPARE(RuleActions::DeleteRule(TestSupport::FullRights(), session, commands, *rule,
                                     masterSource()),
             ActionResult::NotSaved);

    // Nothing was sent on either channel by any of the failed writes.
    QVERIFY(sender.main.isEmpty());
    QVERIFY(sender.tick.isEmpty());
}

QTEST_GUILESS_MAIN(TestShablon)
#include "tst_shablon.moc"
