// "Save" of the templates view as the session runs it, on the demo data set (SQLite): what is
// written and what is sent for deletions, stores and the book moves a template forces, with the
// question asked first and the edit right asked where the action runs.

#include "database/dbquery.h"
#include "foundation/paramlist.h"
#include "database/dbsession.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/managerrights.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/templateactions.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"

#include <QTest>

using namespace TemplateActions;

namespace {

// A logged-in main admin that holds every view and edit right. Only the edit right for "Shablon"
// can be turned off, through editShablon.
class FixedRights final : public ManagerRights
{
public:
    bool editShablon = true;
    bool isLoggedIn() const override { return true; }
    QString managerName() const override { return QStringLiteral("admin"); }
    bool isMainAdmin() const override { return true; }
    bool GetParamView(const QString &) const override { return true; }
    bool GetParamEdit(const QString &name) const override
    {
        return name != QLatin1String("Shablon") || editShablon;
    }
};


// Runs a query whose one result column is named N. It returns -1 when the query fails, gives no
// row, or when fieldInt falls back to its default.
int scalar(DbSession &db, const QString &text)
{
    DbQuery query(db, text);
    return OpenQuery(query) && query.next() ? query.fieldInt(QStringLiteral("N"), -1) : -1;
}

// Reads the index-th 32-bit integer of a frame, low byte first; index 3, for example, reads bytes
// 12 to 15.
qint32 intAt(const QByteArray &frame, int index)
{
    qint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= qint32(quint8(frame.at(index * 4 + i))) << (8 * i);
    return value;
}

// The frames sent on the main channel whose first integer equals code; frames shorter than four
// bytes are skipped. The tests use code 1 for book moves and code 4 for template notices.
QList<QByteArray> framesWithCode(const RecordingSender &sender, qint32 code)
{
    QList<QByteArray> frames;
    for (const QByteArray &frame : sender.main) {
        if (frame.size() >= 4 && intAt(frame, 0) == code)
            frames.append(frame);
    }
    return frames;
}

// An exact, case-sensitive name match among the session's stored templates; null when there is
// none.
TShablonBridge *templateNamed(ConsoleSession &session, const QString &name)
{
    for (const auto &shablon : session.ListShablonBridge()) {
        if (shablon->name_shablon == name)
            return shablon.get();
    }
    return nullptr;
}

// Accounts of every source in the template's groups, and how many are not on `book`.
int accountsOff(ConsoleSession &session, int pkShablon, int book, QList<int> *keys = nullptr)
{
    int count = 0;
    for (const auto &source : session.sources().Sources()) {
        for (const auto &user : source->ListUser()) {
            const TGroupBridge *group = session.GetGroupBridge(user->PK_GROUP_BRIDGE_Dealing);
            // Accounts whose dealing group the session does not know are skipped.
            if (group && group->PK_Shablon == pkShablon && user->AB_Copyer != book) {
                ++count;
                if (keys)
                    keys->append(user->PK_USER);
            }
        }
    }
    return count;
}

} // namespace

class TestTemplateActions final : public QObject
{
    Q_OBJECT

private slots:
    // Settings are isolated once for the whole case. Each test opens its own seeded session, so no
    // change carries over to the next test.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void addedAndUnchangedStoresNothing();
    void addedAndChangedJoinsTheSession();
    void failedInsertNeverMovesBooks();
    void deleteOfUsedTemplateRefused();
    void deleteOfUnusedTemplate();
    void withoutTheRightNothingHappens();
    void forcedBookAsksThenMoves_data();
    void forcedBookAsksThenMoves();
};

void TestTemplateActions::addedAndUnchangedStoresNothing()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DbSession &db = *seeded.session.database();
    // Counts taken before the save, to show afterwards that nothing was written.
    const int rows = scalar(db, "SELECT COUNT(*) AS N FROM SHABLON_ACC");
    const size_t known = seeded.session.ListShablonBridge().size();

    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    unsaved.push_back(TShablonBridge::CreateNull());
    // The view shows one stored template and the new one, and neither has been edited.
    std::vector<TShablonBridge *> shown{seeded.session.ListShablonBridge().front().get(),
                                        unsaved.front().get()};
    RecordingSender sender;
    BridgeCommands commands(sender);
    FixedRights rights;
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, shown, unsaved, nullptr);
    QCOMPARE(outcome.result, ActionResult::Saved);
    QVERIFY(!outcome.anyChange());
    QVERIFY(outcome.messages.isEmpty());
    QCOMPARE(scalar(db, "SELECT COUNT(*) AS N FROM SHABLON_ACC"), rows);
    QVERIFY(sender.main.isEmpty());
    // The new template stays with the view; the session only lists stored templates.
    QCOMPARE(unsaved.size(), size_t(1));
    QCOMPARE(seeded.session.ListShablonBridge().size(), known);
}

void TestTemplateActions::addedAndChangedJoinsTheSession()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DbSession &db = *seeded.session.database();

    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    unsaved.push_back(TShablonBridge::CreateNull());
    TShablonBridge *added = unsaved.front().get();
    added->ListParamShablon = {"SetRegim=on", "SetGroupRegim=1", "TemplateCCYValue=EURUSD,GBPUSD"};
    added->Key_modif = Changed;
    RecordingSender sender;
    BridgeCommands commands(sender);
    FixedRights rights;
    int asked = 0;
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {added}, unsaved, [&](const QString &) {
            ++asked;
            return Answer::Yes;
        });
    QCOMPARE(outcome.stored, 1);
    QVERIFY2(outcome.messages.isEmpty(), qPrintable(outcome.messages.join('\n')));
    // A successful insert gives a positive key and clears the change mark. The template moves out
    // of unsaved and into the session, where GetShablon finds it under the new key.
    QVERIFY(added->PK_SHABLON > 0);
    QCOMPARE(added->Key_modif, Unchanged);
    QVERIFY(unsaved.empty());
    QCOMPARE(seeded.session.GetShablon(added->PK_SHABLON), added);
    // No group uses a template that did not exist: nothing to ask, nobody moves.
    QCOMPARE(asked, 0);
    QCOMPARE(framesWithCode(sender, 1).size(), 0);
    const QList<QByteArray> notices = framesWithCode(sender, 4);
    QCOMPARE(notices.size(), 1);
    // A notice carries the template key as its fourth integer; deleteOfUnusedTemplate expects the
    // negated key there.
    QCOMPARE(intAt(notices[0], 3), added->PK_SHABLON);

    DbQuery query(db, "SELECT NAME_SHABLON_ACC, PARAM_SHABLON FROM SHABLON_ACC WHERE "
                      "PK_SHABLON_ACC = :PK");
    query.bind(":PK", added->PK_SHABLON);
    QVERIFY(OpenQuery(query) && query.next());
    QCOMPARE(query.fieldText("NAME_SHABLON_ACC"), QString("*******"));
    // The stored text parses back with TemplateCCYValue whole, commas included.
    QCOMPARE(GetParamValue(ParamTextToList(query.fieldText("PARAM_SHABLON")), "TemplateCCYValue"),
             QString("EURUSD,GBPUSD"));
}

// A dealing group without a template holds -1; a template whose insert failed keeps the key -1
// and must not take that group's accounts to its book.
void TestTemplateActions::failedInsertNeverMovesBooks()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TGroupBridge *watch = nullptr;
    for (const auto &group : seeded.session.ListGroupBridge()) {
        if (group->name_group == "Watch list")
            watch = group.get();
    }
    QVERIFY(watch);
    // NotStored is the key a template keeps when its insert fails. Giving the watch list group
    // that key makes its accounts look like members of such a template; the check below makes sure
    // there are some to protect.
    watch->PK_Shablon = TShablonBridge::NotStored;
    QVERIFY(accountsOff(seeded.session, TShablonBridge::NotStored, 1) > 0);

    // A second connection renames the table, so the insert made by the session's own connection
    // fails.
    std::unique_ptr<DbSession> writer = seeded.writer();
    DbQuery drop(*writer, "ALTER TABLE SHABLON_ACC RENAME TO SHABLON_ACC_GONE");
    QVERIFY(ExecQuery(drop));

    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    unsaved.push_back(TShablonBridge::CreateNull());
    TShablonBridge *added = unsaved.front().get();
    added->ListParamShablon = {"SetRegim=on", "SetGroupRegim=1", "SetDeltaRegim=0"};
    added->Key_modif = Changed;
    RecordingSender sender;
    BridgeCommands commands(sender);
    FixedRights rights;
    int asked = 0;
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {added}, unsaved, [&](const QString &) {
            ++asked;
            return Answer::Yes;
        });
    QCOMPARE(outcome.stored, 0);
    QCOMPARE(outcome.moved, 0);
    // With nothing stored, no question is asked and nothing is sent; only the one failure message
    // comes back.
    QCOMPARE(outcome.result, ActionResult::NotSaved);
    QCOMPARE(outcome.messages.size(), 1);
    QVERIFY(outcome.messages[0].contains("could not be saved"));
    QCOMPARE(asked, 0);
    QVERIFY(sender.main.isEmpty());
    // The key and the change mark are left as they were, so the next "Save" tries the insert
    // again.
    QCOMPARE(added->PK_SHABLON, TShablonBridge::NotStored);
    QCOMPARE(added->Key_modif, Changed);
    QCOMPARE(unsaved.size(), size_t(1)); // still the view's, for the next "Save"
}

void TestTemplateActions::deleteOfUsedTemplateRefused()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TShablonBridge *used = templateNamed(seeded.session, "A-book standard");
    QVERIFY(used);
    FixedRights rights;
    // The refusal names the groups that use the template; in the demo data these are "A-Book Core"
    // and "VIP".
    const QString refusal = DeleteRefusal(rights, seeded.session, *used);
    QVERIFY(refusal.contains("A-Book Core"));
    QVERIFY(refusal.contains("VIP"));

    // Marked while no group used it, then a group took it before "Save".
    used->Key_modif = MarkedForDeletion;
    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    RecordingSender sender;
    BridgeCommands commands(sender);
    // The shown list is empty: deletions are taken from the session's templates that carry
    // MarkedForDeletion.
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {}, unsaved, nullptr);
    QCOMPARE(outcome.deleted, 0);
    // The save gives back exactly the refusal text, clears the mark and keeps both the template
    // and its row.
    QCOMPARE(outcome.messages, QStringList{refusal});
    QCOMPARE(used->Key_modif, Unchanged);
    QVERIFY(sender.main.isEmpty());
    QCOMPARE(seeded.session.GetShablon(used->PK_SHABLON), used);
    QCOMPARE(scalar(*seeded.session.database(),
                    QString("SELECT COUNT(*) AS N FROM SHABLON_ACC WHERE PK_SHABLON_ACC = %1")
                        .arg(used->PK_SHABLON)),
             1);
}

void TestTemplateActions::deleteOfUnusedTemplate()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TShablonBridge *shablon = templateNamed(seeded.session, "Scalper control");
    QVERIFY(shablon);
    // Every group that used the template is pointed at key 0, so DeleteRefusal finds no user of
    // it.
    for (const auto &group : seeded.session.ListGroupBridge()) {
        if (group->PK_Shablon == shablon->PK_SHABLON)
            group->PK_Shablon = 0;
    }
    FixedRights rights;
    QVERIFY(DeleteRefusal(rights, seeded.session, *shablon).isEmpty());
    const int key = shablon->PK_SHABLON;
    shablon->Key_modif = MarkedForDeletion;

    QList<TShablonBridge *> announced;
    // Records each template announced by aboutToRemoveShablon during the save. The connection is
    // dropped right after, and the pointers are only compared, never followed.
    const QMetaObject::Connection listening =
        connect(&seeded.session, &ConsoleSession::aboutToRemoveShablon, this,
                [&](TShablonBridge *gone) { announced.append(gone); });
    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    RecordingSender sender;
    BridgeCommands commands(sender);
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {}, unsaved, nullptr);
    QCOMPARE(outcome.deleted, 1);
    disconnect(listening);
    QCOMPARE(announced, QList<TShablonBridge *>{shablon});
    QVERIFY(!seeded.session.GetShablon(key));
    const QList<QByteArray> notices = framesWithCode(sender, 4);
    QCOMPARE(notices.size(), 1);
    // The deletion notice carries the negated key.
    QCOMPARE(intAt(notices[0], 3), -key);
    QCOMPARE(
        scalar(*seeded.session.database(),
               QString("SELECT COUNT(*) AS N FROM SHABLON_ACC WHERE PK_SHABLON_ACC = %1").arg(key)),
        0);
}

void TestTemplateActions::withoutTheRightNothingHappens()
{
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TShablonBridge *shablon = templateNamed(seeded.session, "A-book standard");
    // One edit and one deletion are queued. Without the Shablon right neither may happen, so the
    // stored SetGroupRegim stays "0".
    SetParamValue(shablon->ListParamShablon, "SetGroupRegim", "1");
    shablon->Key_modif = Changed;
    TShablonBridge *doomed = templateNamed(seeded.session, "Scalper control");
    doomed->Key_modif = MarkedForDeletion;

    FixedRights rights;
    rights.editShablon = false;
    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    RecordingSender sender;
    BridgeCommands commands(sender);
    int asked = 0;
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {shablon}, unsaved, [&](const QString &) {
            ++asked;
            return Answer::Yes;
        });
    QCOMPARE(outcome.result, ActionResult::Refused);
    QCOMPARE(outcome.messages, QStringList{refusalText(ActionResult::Refused)});
    QVERIFY(!outcome.anyChange());
    // The right is checked before any question is asked.
    QCOMPARE(asked, 0);
    QVERIFY(sender.main.isEmpty());
    QCOMPARE(DeleteRefusal(rights, seeded.session, *doomed), refusalText(ActionResult::Refused));
    DbQuery query(*seeded.session.database(),
                  "SELECT PARAM_SHABLON FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK");
    query.bind(":PK", shablon->PK_SHABLON);
    QVERIFY(OpenQuery(query) && query.next());
    QCOMPARE(GetParamValue(ParamTextToList(query.fieldText("PARAM_SHABLON")), "SetGroupRegim"),
             QString("0"));
}

void TestTemplateActions::forcedBookAsksThenMoves_data()
{
    // The answer is stored as an int and turned back with Answer(answer). startMode becomes
    // SetDeltaRegim and is expected as the start type in each move frame.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("startMode");
    QTest::newRow("yes, closing positions") << int(Answer::Yes) << 0;
    QTest::newRow("yes, new positions") << int(Answer::Yes) << 1;
    QTest::newRow("no") << int(Answer::No) << 0;
    QTest::newRow("cancel") << int(Answer::Cancel) << 0;
}

void TestTemplateActions::forcedBookAsksThenMoves()
{
    QFETCH(int, answer);
    QFETCH(int, startMode);
    TestSupport::SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TShablonBridge *shablon = templateNamed(seeded.session, "A-book standard");
    QVERIFY(shablon);
    QList<int> moving;
    // moving collects the keys of the template's accounts that are not on book 1; calling with
    // book -1 counts against -1 instead, for the total.
    const int toMove = accountsOff(seeded.session, shablon->PK_SHABLON, 1, &moving);
    const int total = accountsOff(seeded.session, shablon->PK_SHABLON, -1);
    QVERIFY(toMove > 0);
    // One account of the template's groups already on the B book is left alone.
    TUserBridge *already = nullptr;
    for (const auto &source : seeded.session.sources().Sources()) {
        for (const auto &user : source->ListUser()) {
            if (!already && user->PK_USER == moving.first())
                already = user.get();
        }
    }
    QVERIFY(already);
    // The first account to be moved is put on book 1 ahead of the save and dropped from moving, so
    // the question's count is one less than toMove.
    already->AB_Copyer = 1;
    moving.removeFirst();

    SetParamValue(shablon->ListParamShablon, "SetGroupRegim", "1");
    SetParamValue(shablon->ListParamShablon, "SetDeltaRegim", QString::number(startMode));
    shablon->Key_modif = Changed;
    std::vector<std::unique_ptr<TShablonBridge>> unsaved;
    RecordingSender sender;
    BridgeCommands commands(sender);
    FixedRights rights;
    QStringList questions;
    const SaveOutcome outcome =
        SaveTemplates(rights, seeded.session, commands, {shablon}, unsaved, [&](const QString &q) {
            questions.append(q);
            // Asked before anything is written or sent.
            if (!sender.main.isEmpty())
                return Answer::Cancel;
            return Answer(answer);
        });
    QCOMPARE(questions.size(), 1);
    // The question gives the number of accounts to move, and mentions closing positions only when
    // the start mode is 0.
    QVERIFY2(questions[0].contains(QString("Move %1 accounts to the B book").arg(moving.size())),
             qPrintable(questions[0]));
    QCOMPARE(questions[0].contains("Close OP for this account on Clearing NOW"), startMode == 0);
    QVERIFY(total > toMove || toMove > 1);

    const QList<QByteArray> moves = framesWithCode(sender, 1);
    // Cancel stores nothing, keeps the change mark and sends nothing.
    if (Answer(answer) == Answer::Cancel) {
        QCOMPARE(outcome.stored, 0);
        QCOMPARE(shablon->Key_modif, Changed);
        QVERIFY(sender.main.isEmpty());
        return;
    }
    QCOMPARE(outcome.stored, 1);
    QCOMPARE(framesWithCode(sender, 4).size(), 1);
    // No still stores the template and sends its notice, but moves nobody and returns one message.
    if (Answer(answer) == Answer::No) {
        QCOMPARE(moves.size(), 0);
        QCOMPARE(outcome.messages.size(), 1);
        return;
    }
    QVERIFY2(outcome.messages.isEmpty(), qPrintable(outcome.messages.join('\n')));
    QCOMPARE(outcome.moved, int(moving.size()));
    QCOMPARE(moves.size(), int(moving.size()));
    QList<int> sent;
    // Each move frame holds the user key at index 3, the book at 4 and the start type at 5.
    for (const QByteArray &frame : moves) {
        sent.append(intAt(frame, 3));
        QCOMPARE(intAt(frame, 4), 1);         // the book
        QCOMPARE(intAt(frame, 5), startMode); // the start type
    }
    // Both lists are sorted, since the order of the frames is not checked.
    std::sort(sent.begin(), sent.end());
    std::sort(moving.begin(), moving.end());
    QCOMPARE(sent, moving);
    QVERIFY(!sent.contains(already->PK_USER));
    // The database must show every moved account on book 1; the IN list is built from the keys in
    // moving.
    QCOMPARE(scalar(*seeded.session.database(),
                    QString("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE AB_COPYER = 1 AND "
                            "PK_USER IN (%1)")
                        .arg([&] {
                            QStringList keys;
                            for (int key : moving)
                                keys.append(QString::number(key));
                            return keys.join(',');
                        }())),
             int(moving.size()));
}

QTEST_GUILESS_MAIN(TestTemplateActions)
#include "tst_templateactions.moc"
