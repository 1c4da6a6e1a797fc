// The Groups tab's writes against PostgreSQL (the scripts/test server) and SQLite: a save of
// moved accounts (rows, then code 6 per account, then the book moves a template forces), the
// default flag kept on one group, new group names, rename and colour with bound values, a
// template choice moving the group's accounts on every source, and deletion refused while any
// source uses the group.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/groupbridgestore.h"
#include "foundation/bytestream.h"
#include "foundation/managerlog.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/dealingactions.h"
#include "session/viewfilter.h"
#include "support/dbtest.h"
#include "support/fullrights.h"
#include "support/recordingsender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes value as four bytes, least significant first, so expected messages can be built from
// keys the database picks; le(701) gives bd 02 00 00 and le(-1) gives ff ff ff ff.
QByteArray le(qint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xff);
    return bytes;
}

// The expected code 6 message for one account: five little-endian words, 20 bytes in all, with
// code 6 and a fixed second word first, then the source, group and user keys in that order.
QByteArray userGroupFrame(int pkSource, int pkGroup, int pkUser)
{
    return le(6) + le(20) + le(pkSource) + le(pkGroup) + le(pkUser);
}

// Reads only the first 32-bit word of each recorded main-link message, so a test can check the
// order of message codes without building every key into the expected bytes.
QList<int> codes(const RecordingSender &sender)
{
    QList<int> result;
    for (const QByteArray &message : sender.main) {
        ByteReader reader(message);
        result << reader.readInt32();
    }
    return result;
}

// Stores an account row directly, with the fixed name 'n' and ACTIVE_TERMINAL 0, and returns the
// key the insert produced; account() takes a negative result as failure and lists nothing.
int insertUser(DbSession &db, int pkSource, int login, int group, int book)
{
    DbQuery insert(db, QStringLiteral("INSERT INTO USER_BRIDGE (PK_SOURCE, CUSTACC_ID, NAME_USER,"
                                      " PK_GROUP_BRIDGE_DEALING, AB_COPYER, ACTIVE_TERMINAL)"
                                      " VALUES (:S, :L, 'n', :G, :B, 0)"));
    insert.bind(":S", pkSource);
    insert.bind(":L", login);
    insert.bind(":G", group);
    insert.bind(":B", book);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
}

// Table, key column and column names are spliced in with arg and only the key is bound, so callers
// pass fixed identifiers. A failed query or a missing row gives "<no row>", which makes a failing
// comparison show a readable value rather than an empty string.
QString column(DbSession &db, const QString &table, const QString &keyColumn, int key,
               const QString &name)
{
    DbQuery query(db,
                  QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :PK").arg(name, table, keyColumn));
    query.bind(QStringLiteral(":PK"), key);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(name);
}

QString userColumn(DbSession &db, int pkUser, const QString &name)
{
    return column(db, QStringLiteral("USER_BRIDGE"), QStringLiteral("PK_USER"), pkUser, name);
}

QString groupColumn(DbSession &db, int pkGroup, const QString &name)
{
    return column(db, QStringLiteral("GROUP_BRIDGE"), QStringLiteral("PK_GROUP_BRIDGE"), pkGroup,
                  name);
}

} // namespace

// Each slot runs once per database kind added by DbTest::AddKinds. The members hold one kind's
// database, session, recorded messages and the in-memory sources and groups the actions work on,
// and cleanup drops them before the next row.
class TestDealingSave final : public QObject
{
    Q_OBJECT

private:
    // Holds the manager log for the whole run; the log path is set once in initTestCase, so the
    // directory must outlive every slot.
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    std::unique_ptr<DbSession> m_session;
    // Records what BridgeCommands sends; main is the list of main-link messages the tests compare
    // byte for byte.
    RecordingSender m_sender;
    std::unique_ptr<BridgeCommands> m_commands;
    // Owned here so the raw pointers handed out by source() and newGroup() stay valid until
    // cleanup clears these vectors.
    std::vector<std::unique_ptr<TSource>> m_sources;
    std::vector<std::unique_ptr<TGroupBridge>> m_groups;

    // QFETCH needs the calling slot's data table to have a kind column. Returns false when seeding
    // has already failed the test or the session did not connect, so each slot wraps it in
    // QVERIFY.
    bool open()
    {
        QFETCH(QString, kind);
        m_db = DbTest::Seeded(kind);
        // Seeded reports its own failure through QTest; stop here instead of opening a session on
        // it.
        if (QTest::currentTestFailed())
            return false;
        m_session = m_db->openSession();
        // A fresh recorder before the commands object is built on it, so no message from an
        // earlier data row is counted.
        m_sender = RecordingSender();
        m_commands = std::make_unique<BridgeCommands>(m_sender);
        return m_session->isConnected();
    }

    // A stored account of `source`, listed in memory as the start-up load would.
    TUserBridge *account(TSource &source, int login, int group, int book)
    {
        const int pk = insertUser(*m_session, source.PK_SOURCE, login, group, book);
        // No row means no in-memory account; callers QVERIFY the pointer.
        if (pk < 0)
            return nullptr;
        // The in-memory fields mirror the stored row, so a plan and a save see the same group and
        // book that the database holds.
        auto user = TUserBridge::CreateNull();
        user->PK_USER = pk;
        user->Login = login;
        user->PK_SOURCE = source.PK_SOURCE;
        user->PK_GROUP_BRIDGE_Dealing = group;
        user->AB_Copyer = book;
        return source.AddUser(std::move(user));
    }

    // Only in memory: nothing is written, so the key just has to match the PK_SOURCE given to
    // account() for the rows stored under it.
    TSource *source(int pk, const QString &name)
    {
        m_sources.push_back(
            std::make_unique<TSource>(pk, name, QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        return m_sources.back().get();
    }

    // Creates the group through the same action the tab uses, which writes the row. A null group
    // or any result other than Saved gives nullptr, and the group joins m_groups only after
    // success, so the next call picks its name with this one already listed.
    TGroupBridge *newGroup()
    {
        ActionResult result = ActionResult::NotSaved;
        auto group =
            DealingActions::NewGroup(TestSupport::FullRights(), *m_session, m_groups, &result);
        if (!group || result != ActionResult::Saved)
            return nullptr;
        m_groups.push_back(std::move(group));
        return m_groups.back().get();
    }

private slots:
    // Points the manager log at the temporary directory once, before any slot can write to it.
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    // Runs after each data row and tears down in the reverse of the build order: groups and
    // sources, then commands, then the session, and the database last.
    void cleanup()
    {
        m_groups.clear();
        m_sources.clear();
        m_commands.reset();
        m_session.reset();
        m_db.reset();
    }

    // Each _data slot adds one row per database kind, so every test below runs on each kind in
    // turn.
    void saveWritesRowsThenCode6_data() { DbTest::AddKinds(); }
    void saveWritesRowsThenCode6()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *group = newGroup();
        QVERIFY(group);
        const int key = group->PK_GROUP;
        TSource *live = source(701, QStringLiteral("Live"));
        // Four accounts on one source, all on book 0: three in no group (-1) and 5004 already in
        // the new group, so only the first three are available.
        TUserBridge *first = account(*live, 5001, -1, 0);
        TUserBridge *untouched = account(*live, 5002, -1, 0);
        TUserBridge *second = account(*live, 5003, -1, 0);
        TUserBridge *leaving = account(*live, 5004, key, 0);
        QVERIFY(first && untouched && second && leaving);

        ViewFilter filter;
        DealingWorkingCopy copy;
        copy.load(live, TestSupport::FullRights(), filter);
        copy.setGroup(key);
        // Ticks rows 0 and 2 of the available list, 5001 and 5003, and leaves 5002 unticked.
        copy.tickAvailable(0, true);
        copy.tickAvailable(2, true);
        QCOMPARE(copy.moveIn(), 2);
        // Row 0 of the selected list is 5004, as the checks below show: it is the one that ends at
        // -1.
        copy.tickSelected(0, true);
        QCOMPARE(copy.moveOut(), 1);

        // No templates are passed, so the plan has no book moves and no question to ask before
        // saving.
        const DealingSavePlan plan =
            DealingActions::PlanSave(copy, TestSupport::FullRights(), m_groups, {});
        QVERIFY(plan.question().isEmpty());
        const DealingSaveOutcome outcome = DealingActions::Save(
            TestSupport::FullRights(), *m_session, m_commands.get(), m_sources, plan, copy);
        QCOMPARE(outcome.result, ActionResult::Saved);
        // Three saved: two moved in and one moved out. 5002 never changed and is not counted.
        QCOMPARE(outcome.saved, 3);
        QVERIFY(outcome.report().isEmpty());

        const QString column = QStringLiteral("PK_GROUP_BRIDGE_DEALING");
        QCOMPARE(userColumn(*m_session, first->PK_USER, column), QString::number(key));
        QCOMPARE(userColumn(*m_session, second->PK_USER, column), QString::number(key));
        QCOMPARE(userColumn(*m_session, leaving->PK_USER, column), QStringLiteral("-1"));
        QCOMPARE(userColumn(*m_session, untouched->PK_USER, column), QStringLiteral("-1"));
        // Code 6 per stored account, in source order, with the shown source's key.
        QCOMPARE(m_sender.main, (QList<QByteArray>{userGroupFrame(701, key, first->PK_USER),
                                                   userGroupFrame(701, key, second->PK_USER),
                                                   userGroupFrame(701, -1, leaving->PK_USER)}));
        // The in-memory accounts take their new group only after their rows are stored.
        QCOMPARE(first->PK_GROUP_BRIDGE_Dealing, key);
        QCOMPARE(leaving->PK_GROUP_BRIDGE_Dealing, -1);
        // A save with no failures leaves the working copy with nothing pending.
        QVERIFY(!copy.hasChanges());
    }

    // A row that is gone keeps its move unsaved and sends nothing for it.
    void failedWriteSendsNothing_data() { DbTest::AddKinds(); }
    void failedWriteSendsNothing()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *group = newGroup();
        QVERIFY(group);
        TSource *live = source(701, QStringLiteral("Live"));
        TUserBridge *kept = account(*live, 5001, -1, 0);
        TUserBridge *gone = account(*live, 5002, -1, 0);
        QVERIFY(kept && gone);
        // Removes the second account's row behind the copy's back, so its update finds no row.
        DbQuery remove(*m_session, QStringLiteral("DELETE FROM USER_BRIDGE WHERE PK_USER = :PK"));
        remove.bind(QStringLiteral(":PK"), gone->PK_USER);
        QVERIFY(ExecQuery(remove));

        ViewFilter filter;
        DealingWorkingCopy copy;
        copy.load(live, TestSupport::FullRights(), filter);
        copy.setGroup(group->PK_GROUP);
        // Moves both accounts, the one whose row is gone included.
        copy.tickAllAvailable(true);
        copy.moveIn();
        const DealingSavePlan plan =
            DealingActions::PlanSave(copy, TestSupport::FullRights(), m_groups, {});
        const DealingSaveOutcome outcome = DealingActions::Save(
            TestSupport::FullRights(), *m_session, m_commands.get(), m_sources, plan, copy);
        // A partial save is its own result, with stored and failed accounts counted apart.
        QCOMPARE(outcome.result, ActionResult::SavedNotAnnounced);
        QCOMPARE(outcome.saved, 1);
        QCOMPARE(outcome.failed, 1);
        QVERIFY(outcome.report().contains(QStringLiteral("1 account could not be stored")));
        // Only the stored account gets a code 6 message.
        QCOMPARE(m_sender.main,
                 (QList<QByteArray>{userGroupFrame(701, group->PK_GROUP, kept->PK_USER)}));
        // The failed account keeps its old group in memory and stays the copy's only pending
        // change.
        QCOMPARE(gone->PK_GROUP_BRIDGE_Dealing, -1);
        QCOMPARE(int(copy.changes().size()), 1);
        QCOMPARE(copy.changes().front()->user, gone);
    }

    // Accounts moved into a group whose template forces the B book are moved there after their
    // group was stored; an account already on the B book is left alone.
    void saveRunsTheTemplatesBookMoves_data() { DbTest::AddKinds(); }
    void saveRunsTheTemplatesBookMoves()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *group = newGroup();
        QVERIFY(group);
        // The template key is set in memory only; the templates vector below holds a template with
        // the same key for the plan to find.
        group->PK_Shablon = 70;
        std::vector<std::unique_ptr<TShablonBridge>> templates;
        templates.push_back(TShablonBridge::CreateNull());
        templates.back()->PK_SHABLON = 70;
        // With these parameters the plan below asks to move the book-0 account.
        templates.back()->ListParamShablon = {QStringLiteral("SetRegim=on"),
                                              QStringLiteral("SetGroupRegim=1"),
                                              QStringLiteral("SetDeltaRegim=1")};
        TSource *live = source(701, QStringLiteral("Live"));
        // 5001 is on book 0 and 5002 on book 1; both are moved into the group.
        TUserBridge *onA = account(*live, 5001, -1, 0);
        TUserBridge *onB = account(*live, 5002, -1, 1);
        QVERIFY(onA && onB);

        ViewFilter filter;
        DealingWorkingCopy copy;
        copy.load(live, TestSupport::FullRights(), filter);
        copy.setGroup(group->PK_GROUP);
        copy.tickAllAvailable(true);
        copy.moveIn();
        const DealingSavePlan plan =
            DealingActions::PlanSave(copy, TestSupport::FullRights(), m_groups, templates);
        // The question counts both accounts being saved but only the one not already on book 1,
        // with the count given per source name.
        QCOMPARE(plan.question(),
                 QStringLiteral("Save 2 accounts and move 1 account to the B book: 1 on Live?"));
        const DealingSaveOutcome outcome = DealingActions::Save(
            TestSupport::FullRights(), *m_session, m_commands.get(), m_sources, plan, copy);
        QCOMPARE(outcome.result, ActionResult::Saved);
        QCOMPARE(outcome.books.moved, 1);
        // The two code 6 messages for the group moves come first, then codes 1 and 24 for the
        // single book move: group rows are stored before any book changes.
        QCOMPARE(codes(m_sender), (QList<int>{6, 6, 1, 24}));
        // The moved account's book, delta type and group are all stored, and its in-memory book
        // follows.
        QCOMPARE(userColumn(*m_session, onA->PK_USER, "AB_COPYER"), QStringLiteral("1"));
        QCOMPARE(userColumn(*m_session, onA->PK_USER, "TYPE_DELTA_GROUP"), QStringLiteral("1"));
        QCOMPARE(userColumn(*m_session, onA->PK_USER, "PK_GROUP_BRIDGE_DEALING"),
                 QString::number(group->PK_GROUP));
        QCOMPARE(onA->AB_Copyer, 1);
        // The account already on book 1 was not touched, so its TYPE_DELTA_GROUP stays at 0.
        QCOMPARE(userColumn(*m_session, onB->PK_USER, "TYPE_DELTA_GROUP"), QStringLiteral("0"));
    }

    void defaultIsOneGroupOnly_data() { DbTest::AddKinds(); }
    void defaultIsOneGroupOnly()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *a = newGroup();
        TGroupBridge *b = newGroup();
        TGroupBridge *c = newGroup();
        QVERIFY(a && b && c);
        const auto &rights = TestSupport::FullRights();
        // Makes a the default first, then clears the recorder so only the messages from switching
        // to b are checked.
        QCOMPARE(DealingActions::SetDefault(rights, *m_session, *m_commands, m_groups, *a, true),
                 ActionResult::Saved);
        m_sender.main.clear();

        QCOMPARE(DealingActions::SetDefault(rights, *m_session, *m_commands, m_groups, *b, true),
                 ActionResult::Saved);
        // Setting b clears the flag on a; c was never the default and stays that way.
        QVERIFY(!a->GetDefault());
        QVERIFY(b->GetDefault());
        QVERIFY(!c->GetDefault());
        // The flag is stored as one parameter line in PARAM_GROUP_BRIDGE, ended with CRLF.
        QCOMPARE(groupColumn(*m_session, a->PK_GROUP, "PARAM_GROUP_BRIDGE"),
                 QStringLiteral("Default=off\r\n"));
        QCOMPARE(groupColumn(*m_session, b->PK_GROUP, "PARAM_GROUP_BRIDGE"),
                 QStringLiteral("Default=on\r\n"));
        // The group notice for each stored flag: B, then A.
        QCOMPARE(m_sender.main, (QList<QByteArray>{le(10) + le(12) + le(b->PK_GROUP),
                                                   le(10) + le(12) + le(a->PK_GROUP)}));

        // Turning the default off touches no other group.
        m_sender.main.clear();
        QCOMPARE(DealingActions::SetDefault(rights, *m_session, *m_commands, m_groups, *b, false),
                 ActionResult::Saved);
        // One message, for b itself.
        QCOMPARE(m_sender.main.size(), 1);
        QVERIFY(!b->GetDefault());
    }

    void newGroupsTakeTheFirstFreeNumber_data() { DbTest::AddKinds(); }
    void newGroupsTakeTheFirstFreeNumber()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        // These two groups are never stored; the names chosen below show that the free number is
        // taken from this list.
        for (const char *name : {"Group1", "Group3"}) {
            auto loaded = std::make_unique<TGroupBridge>();
            loaded->name_group = QLatin1String(name);
            m_groups.push_back(std::move(loaded));
        }
        TGroupBridge *second = newGroup();
        QVERIFY(second);
        // Group2 fills the gap between Group1 and Group3; once it is listed the next free number
        // is 4.
        QCOMPARE(second->name_group, QStringLiteral("Group2"));
        // A new group starts with no template, key -1.
        QCOMPARE(second->PK_Shablon, -1);
        TGroupBridge *fourth = newGroup();
        QVERIFY(fourth);
        QCOMPARE(fourth->name_group, QStringLiteral("Group4"));
        QCOMPARE(groupColumn(*m_session, fourth->PK_GROUP, "NAME_GROUP_BRIDGE"),
                 QStringLiteral("Group4"));
        // Creating groups sends nothing on the main link.
        QVERIFY(m_sender.main.isEmpty());
    }

    void renameAndColourAreBound_data() { DbTest::AddKinds(); }
    void renameAndColourAreBound()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *group = newGroup();
        QVERIFY(group);
        const auto &rights = TestSupport::FullRights();
        // A name with quotes, a semicolon and a comment marker must read back exactly as given
        // from the stored row.
        const QString name = QStringLiteral("Desk 'A'; --");
        QCOMPARE(DealingActions::Rename(rights, *m_session, *m_commands, *group, name),
                 ActionResult::Saved);
        QCOMPARE(groupColumn(*m_session, group->PK_GROUP, "NAME_GROUP_BRIDGE"), name);
        // Colour 255 is stored as a Color line in PARAM_GROUP_BRIDGE.
        QCOMPARE(DealingActions::SetColor(rights, *m_session, *m_commands, *group, 255),
                 ActionResult::Saved);
        QCOMPARE(group->Color_group, 255);
        QCOMPARE(groupColumn(*m_session, group->PK_GROUP, "PARAM_GROUP_BRIDGE"),
                 QStringLiteral("Color=255\r\n"));
        // Rename and colour each send one message with code 10.
        QCOMPARE(codes(m_sender), (QList<int>{10, 10}));

        // A group whose row is gone keeps its name in memory as it was.
        DbQuery remove(*m_session,
                       QStringLiteral("DELETE FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :PK"));
        remove.bind(QStringLiteral(":PK"), group->PK_GROUP);
        QVERIFY(ExecQuery(remove));
        // With the row gone, Rename reports NotSaved and sends nothing, so the message count stays
        // at two.
        QCOMPARE(DealingActions::Rename(rights, *m_session, *m_commands, *group,
                                        QStringLiteral("Other")),
                 ActionResult::NotSaved);
        QCOMPARE(group->name_group, name);
        QCOMPARE(m_sender.main.size(), 2);
    }

    // A template choice moves the group's accounts on every source, skipping those already on
    // the target book, after the group-template notice.
    void templateChoiceMovesEverySource_data() { DbTest::AddKinds(); }
    void templateChoiceMovesEverySource()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *group = newGroup();
        QVERIFY(group);
        const int key = group->PK_GROUP;
        TSource *live = source(701, QStringLiteral("Live"));
        TSource *demo = source(702, QStringLiteral("Demo"));
        // In the group: liveA on book 0, liveB already on book 1 and demoA on book 0. outside is
        // on Demo but in no group.
        TUserBridge *liveA = account(*live, 5001, key, 0);
        TUserBridge *liveB = account(*live, 5002, key, 1);
        TUserBridge *demoA = account(*demo, 6001, key, 0);
        TUserBridge *outside = account(*demo, 6002, -1, 0);
        QVERIFY(liveA && liveB && demoA && outside);
        // The template goes to the plan only; ChooseTemplate is given its key, 70.
        auto shablon = TShablonBridge::CreateNull();
        shablon->PK_SHABLON = 70;
        shablon->ListParamShablon = {QStringLiteral("SetRegim=on"),
                                     QStringLiteral("SetGroupRegim=1")};
        const auto &rights = TestSupport::FullRights();

        const BookMovePlan plan =
            DealingActions::PlanTemplateChoice(rights, m_sources, *group, shablon.get());
        // Two to move, liveA and demoA: liveB is skipped for its book and outside for its group.
        QCOMPARE(plan.question(),
                 QStringLiteral("Move 2 accounts to the B book: 1 on Live, 1 on Demo?"));
        BookMoveOutcome books;
        QCOMPARE(DealingActions::ChooseTemplate(rights, *m_session, m_commands.get(), m_sources,
                                                *group, 70, plan, &books),
                 ActionResult::Saved);
        QCOMPARE(books.moved, 2);
        QCOMPARE(groupColumn(*m_session, key, "PK_SHABLON"), QStringLiteral("70"));
        // One code 5 message for the group's template, then a 1 and 24 pair for each of the two
        // moved accounts.
        QCOMPARE(codes(m_sender), (QList<int>{5, 1, 24, 1, 24}));
        // The template message carries a zero word, then the template key 70, then the group key.
        QCOMPARE(m_sender.main.front(), le(5) + le(20) + le(0) + le(70) + le(key));
        QCOMPARE(userColumn(*m_session, liveA->PK_USER, "AB_COPYER"), QStringLiteral("1"));
        QCOMPARE(userColumn(*m_session, demoA->PK_USER, "AB_COPYER"), QStringLiteral("1"));
        // The account outside the group keeps book 0, though it is on a source the choice visits.
        QCOMPARE(userColumn(*m_session, outside->PK_USER, "AB_COPYER"), QStringLiteral("0"));

        // "Empty" moves nothing.
        m_sender.main.clear();
        // With no template the plan is empty; choosing key -1 with an empty plan is still a save
        // and sends only the code 5 message.
        QVERIFY(DealingActions::PlanTemplateChoice(rights, m_sources, *group, nullptr).empty());
        QCOMPARE(DealingActions::ChooseTemplate(rights, *m_session, m_commands.get(), m_sources,
                                                *group, -1, BookMovePlan{}, nullptr),
                 ActionResult::Saved);
        QCOMPARE(codes(m_sender), (QList<int>{5}));
    }

    void deleteRefusedWhileAnySourceUsesIt_data() { DbTest::AddKinds(); }
    void deleteRefusedWhileAnySourceUsesIt()
    {
        QFETCH(QString, kind);
        DBTEST_REQUIRE_KIND(kind);
        QVERIFY(open());
        TGroupBridge *used = newGroup();
        TGroupBridge *unused = newGroup();
        QVERIFY(used && unused);
        TSource *live = source(701, QStringLiteral("Live"));
        TSource *demo = source(702, QStringLiteral("Demo"));
        QVERIFY(account(*live, 5001, -1, 0));
        // Only Demo's account uses this group, so the in-use check has to look past the shown
        // source to refuse.
        QVERIFY(account(*demo, 6001, used->PK_GROUP, 0));
        ViewFilter filter;
        DealingWorkingCopy copy; // the tab shows Live, whose accounts do not use the group
        copy.load(live, TestSupport::FullRights(), filter);

        // DeleteGroup writes here how many accounts use the group.
        int inUse = 0;
        QCOMPARE(DealingActions::DeleteGroup(TestSupport::FullRights(), *m_session, m_sources,
                                             &copy, *used, &inUse),
                 ActionResult::NotSaved);
        // Refused with one account counted; ENABLE_GROUP stays 0 and the group remains.
        QCOMPARE(inUse, 1);
        QCOMPARE(groupColumn(*m_session, used->PK_GROUP, "ENABLE_GROUP"), QStringLiteral("0"));

        QCOMPARE(DealingActions::DeleteGroup(TestSupport::FullRights(), *m_session, m_sources,
                                             &copy, *unused, &inUse),
                 ActionResult::Saved);
        QCOMPARE(inUse, 0);
        // Deletion sets ENABLE_GROUP to 1 instead of removing the row.
        QCOMPARE(groupColumn(*m_session, unused->PK_GROUP, "ENABLE_GROUP"), QStringLiteral("1"));
        // Neither the refusal nor the deletion sends anything on the main link.
        QVERIFY(m_sender.main.isEmpty());
    }
};

// Runs the slots under QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestDealingSave)
#include "tst_dealingsave.moc"
