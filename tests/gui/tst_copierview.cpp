// The Copier tab: its grid models (under QAbstractItemModelTester), the working copy behind the
// buttons on the demo data set, the leave question, the setup buttons and the edit right, the
// master server going away, and a rule added and saved against bridge-sim.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/rulestore.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "model/groupserver.h"
#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/copier/copierdialoghost.h"
#include "views/copier/copiermodels.h"
#include "views/copier/copierview.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestSupport::SeededSession;

// Answers at once and remembers what it was asked.
struct FakeHost final : CopierDialogHost
{
    // Every question is answered with this value without blocking; tests set it before the action
    // that asks.
    Answer answer = Answer::Cancel;
    // asked records the questions and told records the messages, so tests can check both the count
    // and the text.
    QStringList asked;
    QStringList told;
    // The counters show whether the view opened a dialog at all, for example when a right or a
    // stored key is missing.
    int ruleOpened = 0;
    int defaultsOpened = 0;
    int mappingOpened = 0;
    // An empty optional is what the view gets back from a cancelled dialog; setupButtons relies on
    // this when ruleReply is left unset.
    std::optional<QStringList> ruleReply;
    std::optional<QStringList> defaultsReply;
    std::optional<MappingChoice> mappingReply;

    std::optional<QStringList> ruleSettings(const TRULES &) override
    {
        ++ruleOpened;
        return ruleReply;
    }
    std::optional<QStringList> copierDefaults(const TSource &) override
    {
        ++defaultsOpened;
        return defaultsReply;
    }
    std::optional<MappingChoice> symbolMapping(const TSource &, const TSource &) override
    {
        ++mappingOpened;
        return mappingReply;
    }
    Answer ask(const QString &question) override
    {
        asked << question;
        return answer;
    }
    void tell(const QString &message) override { told << message; }
};

// Hides the accounts of the given keys.
struct KeyFilter final : ViewFilter
{
    // Keys are compared against PK_USER, not against the login.
    QSet<int> hidden;
    bool hidesAccount(const TUserBridge &user) const override
    {
        return hidden.contains(user.PK_USER);
    }
};

// Each account is created in group "real", which accountGrid checks in column 3; the returned
// pointer is the one the source keeps.
TUserBridge *addAccount(TSource &source, int pk, int login, const QString &name = {})
{
    auto user = TUserBridge::CreateNull();
    user->PK_USER = pk;
    user->Login = login;
    user->name_user = name;
    user->group_mt4 = QStringLiteral("real");
    return source.AddUser(std::move(user));
}

// The count is -1 when the query fails or returns no row, so a failure never looks like zero
// matching rows.
int countRows(DbSession &db, const QString &where)
{
    DbQuery query(db, "SELECT COUNT(*) AS N FROM SOCIAL_RULES WHERE " + where);
    return OpenQuery(query) && query.next() ? query.fieldInt("N", -1) : -1;
}

// Expected bytes of one rule notice: four 32-bit values, each written least significant byte
// first, 16 bytes in all.
QByteArray ruleNotice(qint32 pkSource, qint32 key)
{
    QByteArray bytes;
    for (qint32 value : {qint32(19), qint32(16), pkSource, key})
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(value) >> (8 * i)) & 0xff));
    return bytes;
}


// The view on the demo's MT4 server, both sides, with a fake host and a recording sender.
struct DemoView
{
    explicit DemoView(ConsoleSession &session) : view(session)
    {
        // The host and the sender are attached before the view loads its sources, so every later
        // action goes to the fake host and the recording sender.
        view.setDialogHost(&host);
        view.setLinkSender(&sender);
        view.reloadSources();
        view.rebuild();
    }
    // Selects accounts of the two grids by row and adds a rule; the rule added, or none.
    TRULES *add(int masterRow, int slaveRow)
    {
        // Column 1 is the login column; only the row decides which account is selected.
        view.masterGrid()->setCurrentIndex(view.masterModel()->index(masterRow, 1));
        view.slaveGrid()->setCurrentIndex(view.slaveModel()->index(slaveRow, 1));
        const int before = view.rulesModel()->rowCount();
        view.SpeedButtonAddCopyClick();
        // No new row means no rule was added, as happens for a duplicate pair or without the edit
        // right.
        if (view.rulesModel()->rowCount() != before + 1)
            return nullptr;
        // The new rule is found through the current row of the rules grid, which the view moves
        // onto the added rule.
        return view.rulesModel()->ruleAt(view.rulesGrid()->currentIndex().row());
    }

    FakeHost host;
    RecordingSender sender;
    // Members are destroyed in reverse order, so the view goes before the host and the sender it
    // points to.
    TCopierView view;
};

} // namespace

class TestCopierView final : public QObject
{
    Q_OBJECT

private slots:
    // IsolateSettings runs once for the whole test object, while init then gives each test its own
    // folder.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void accountGrid();
    void rulesGrid();
    void addThenLeave_data();
    void addThenLeave();
    void setupButtons();
    void ruleNotReadWholeIsNotEdited();
    void editRightGovernsEveryAction();
    void otherMasterAsksFirst();
    void masterServerGoesAway();
    void addedRuleReachesTheBridge();

private:
    // The folder from the previous test is deleted when init replaces this pointer.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestCopierView::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // Settings such as SourceCopyMaster are written here, so no test sees the values another test
    // wrote.
    SetSettingsFolderForTests(m_settings->path());
}

void TestCopierView::accountGrid()
{
    TSource source(3, "MT4", {"SOURCE=MT4_SERVER"});
    addAccount(source, 10, 999, "Nine");
    addAccount(source, 11, 1000, "A name of more than twenty-two characters");
    addAccount(source, 12, 20, "Twenty");
    TUserBridge *linked = addAccount(source, 13, 30, "Linked");
    TSource control(5, "Control", {"SOURCE=QOR_FIX"});
    TUserBridge *controller = addAccount(control, 50, 1, "Controller");
    // Account 13 is controlled by an account of a QOR_FIX source; whether bob sees it depends on
    // that controller's parameters.
    linked->SetUserBridgeQOR(controller);

    CopierAccountsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KeyFilter filter;
    filter.hidden = {10};
    // The filter hides key 10 ("999"), and bob may not control 13, so 1000 and 20 remain; logins
    // sort as text, with "1000" before "20".
    model.rebuild(&source, ViewingManager{"bob", false}, filter);
    // Logins in text order; the filtered account and the one bob may not control are out.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("1000"));
    // Names are cut to 22 characters.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString("A name of more than tw"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString("real"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString("20"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Login"));

    // manager_view_bob=on on the controller lets bob see account 13; the default ViewFilter hides
    // nothing, so all four rows are shown and "999" sorts last.
    controller->Listparam = {"manager_view_bob=on"};
    model.rebuild(&source, ViewingManager{"bob", false}, ViewFilter());
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.shownKeys(), (QSet<int>{10, 11, 12, 13}));
    QCOMPARE(model.data(model.index(3, 1)).toString(), QString("999"));
    // A row outlives its account harmlessly: it reads nothing.
    source.TakeUser(source.GetUserPK(12));
    QCOMPARE(model.accountAt(1), nullptr);
    QVERIFY(model.data(model.index(1, 1)).toString().isEmpty());
    // With no source, rebuild leaves the model empty.
    model.rebuild(nullptr, ViewingManager{"bob", false}, ViewFilter());
    QCOMPARE(model.rowCount(), 0);
}

void TestCopierView::rulesGrid()
{
    // The model is given the sources so that it can show each side's source name and account
    // details.
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(std::make_unique<TSource>(3, "Master", QStringList{"SOURCE=MT4_SERVER"}));
    sources.push_back(std::make_unique<TSource>(4, "Slave", QStringList{"SOURCE=MT4_SERVER"}));
    addAccount(*sources[0], 10, 100, "M");
    addAccount(*sources[0], 11, 101, "M2");
    addAccount(*sources[1], 20, 100, "S");
    // CreateNull takes the master and slave account keys; a rule counts as stored once PK_RULES is
    // set.
    auto stored = TRULES::CreateNull(10, 20);
    stored->PK_RULES = 7;
    auto disabled = TRULES::CreateNull(11, 20);
    disabled->PK_RULES = 8;
    // ENABLED = 1 makes the row grey below; setupButtons shows that saving the rule's settings
    // sets ENABLED to 0.
    disabled->ENABLED = 1;
    auto fresh = TRULES::CreateNull(11, 20);
    // Slave 99 is not among the slave keys passed to rebuild, so this rule gets no row.
    auto hidden = TRULES::CreateNull(10, 99);

    CopierRulesModel model(sources);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The arguments are the rules, then the master keys and the slave keys shown in the grids;
    // rows keep the order of the rules, without any rule that is left out.
    model.rebuild({stored.get(), hidden.get(), disabled.get(), fresh.get()}, {10, 11}, {20});
    QCOMPARE(model.rowCount(), 3); // the slave of `hidden` is not in the slave grid
    QCOMPARE(model.ruleAt(1), disabled.get());
    QCOMPARE(model.rowOf(fresh.get()), 2);
    QCOMPARE(model.rowOf(hidden.get()), -1);
    const QStringList row0{
        model.data(model.index(0, 1)).toString(), model.data(model.index(0, 2)).toString(),
        model.data(model.index(0, 3)).toString(), model.data(model.index(0, 4)).toString(),
        model.data(model.index(0, 5)).toString(), model.data(model.index(0, 6)).toString()};
    // Columns 1 to 6: master source name, login and name, then the same three for the slave; both
    // accounts have login 100.
    QCOMPARE(row0, (QStringList{"Master", "100", "M", "Slave", "100", "S"}));
    const int setup = int(CopierRulesModel::Column::Setup);
    // The cell kind is read through CellKindRole; only stored rules get a Setup button.
    QCOMPARE(model.data(model.index(0, setup), ConsoleGridModel::CellKindRole).toInt(),
             int(GridCell::Kind::Button));
    QCOMPARE(model.data(model.index(0, setup)).toString(), QString("Setup"));
    // Not stored: no button; stored but not set up: grey.
    QCOMPARE(model.data(model.index(2, setup), ConsoleGridModel::CellKindRole).toInt(),
             int(GridCell::Kind::Text));
    QCOMPARE(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QVERIFY(!model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

// The answer is carried as an int and cast back to CopierDialogHost::Answer in addThenLeave.
void TestCopierView::addThenLeave_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mayLeave");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("stillUnsaved");
    using A = CopierDialogHost::Answer;
    QTest::newRow("Yes saves") << int(A::Yes) << true << true << false;
    QTest::newRow("No discards") << int(A::No) << true << false << false;
    QTest::newRow("Cancel stays") << int(A::Cancel) << false << false << true;
}

// A rule is added on the demo data, then leaving is answered with Yes, No or Cancel; the database
// row, the grid, the unsaved flag and the notices must all agree with that answer.
void TestCopierView::addThenLeave()
{
    QFETCH(int, answer);
    QFETCH(bool, mayLeave);
    QFETCH(bool, stored);
    QFETCH(bool, stillUnsaved);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TSource *master = demo.view.source();
    QVERIFY(master);
    // The demo's "MT4 Live" server is the master selected on start.
    QCOMPARE(master->NameSource, QString("MT4 Live"));
    QCOMPARE(demo.view.masterList()->currentText(), QString("MT4 Live"));
    QVERIFY(demo.view.masterModel()->rowCount() > 10);
    const int shownRules = demo.view.rulesModel()->rowCount();
    QVERIFY(shownRules > 0);                                         // the demo's enabled rules
    // Together with the next check, this requires that confirmLeave asks nothing while there are
    // no edits.
    QVERIFY(!demo.view.confirmLeave() || demo.host.asked.isEmpty()); // nothing to ask yet
    QVERIFY(demo.host.asked.isEmpty());

    TRULES *rule = demo.add(1, 2);
    QVERIFY(rule);
    // An added rule keeps TRULES::NotStored until it is saved.
    QCOMPARE(rule->PK_RULES, TRULES::NotStored);
    QCOMPARE(demo.view.rulesGrid()->currentIndex().row(), shownRules); // the new last row
    // The same pair again adds nothing, yet leaving still asks.
    QCOMPARE(demo.add(1, 2), nullptr);
    QVERIFY(demo.view.hasUnsavedEdits());
    // The keys are read now, because after No the rule is dropped from the working copy.
    const int pkMaster = rule->PK_MASTER;
    const int pkSlave = rule->PK_SLAVE;

    demo.host.answer = CopierDialogHost::Answer(answer);
    QCOMPARE(demo.view.confirmLeave(), mayLeave);
    QCOMPARE(demo.host.asked, QStringList{"Save copyer param?"});
    QCOMPARE(demo.view.hasUnsavedEdits(), stillUnsaved);
    DbSession &db = *seeded.session.database();
    // The rule's row is found by its master account, slave account and source; its key is not
    // known until it is saved.
    const QString pair = QString("PK_USER_MASTER = %1 AND PK_USER_SLAVE = %2 AND PK_SOURCE = %3")
                             .arg(pkMaster)
                             .arg(pkSlave)
                             .arg(master->PK_SOURCE);
    QCOMPARE(countRows(db, pair), stored ? 1 : 0);
    // The grid keeps the extra row while the rule is unsaved or stored, and loses it when the rule
    // is discarded.
    QCOMPARE(demo.view.rulesModel()->rowCount(), shownRules + (stillUnsaved || stored ? 1 : 0));
    if (stored) {
        // The saved rule is appended last to the master's rules, with its new key.
        const TRULES *kept = master->ListRules().back().get();
        QCOMPARE(kept->PK_MASTER, pkMaster);
        QCOMPARE(
            countRows(db,
                      pair + QString(" AND ENABLED = 1 AND PK_RULE_ID = %1").arg(kept->PK_RULES)),
            1);
        // Saving sends exactly one notice, on the main link, built from the master's source key
        // and the rule's key.
        QCOMPARE(demo.sender.main,
                 QList<QByteArray>{ruleNotice(master->PK_SOURCE, kept->PK_RULES)});
    } else {
        QVERIFY(demo.sender.main.isEmpty());
    }
    QVERIFY(demo.host.told.isEmpty());
}

void TestCopierView::setupButtons()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TSource *master = demo.view.source();
    DbSession &db = *seeded.session.database();

    TRULES *rule = demo.add(3, 4);
    QVERIFY(rule);
    const int row = demo.view.rulesModel()->rowOf(rule);
    // Not stored: its settings do not open and nothing is sent (key -1 would delete rule 1).
    demo.view.AdvStringGridCopyResultButtonClick(row);
    QCOMPARE(demo.host.ruleOpened, 0);
    QCOMPARE(demo.host.told.size(), 1);
    QVERIFY(demo.host.told.front().startsWith("Save the new copier rule first"));
    QVERIFY(demo.sender.main.isEmpty());

    // Saving gives the rule a positive key and ENABLED = 1.
    QVERIFY(demo.view.BitBtnSaveRulesClick());
    QVERIFY(rule->PK_RULES > 0);
    QCOMPARE(rule->ENABLED, 1);
    // The notice sent by the save is cleared, so only notices from the setup button are counted.
    demo.sender.main.clear();
    // Cancel changes nothing; Save stores the settings, enables the rule and tells the bridge.
    demo.view.AdvStringGridCopyResultButtonClick(demo.view.rulesModel()->rowOf(rule));
    QCOMPARE(demo.host.ruleOpened, 1);
    QVERIFY(demo.sender.main.isEmpty());
    demo.host.ruleReply =
        QStringList{"CopyerScalling=1", "CopyerRatioValue=0.500000", "CopyerBalance=1.000000"};
    demo.view.AdvStringGridCopyResultButtonClick(demo.view.rulesModel()->rowOf(rule));
    QCOMPARE(demo.host.ruleOpened, 2);
    // Storing the settings sets ENABLED to 0 and the new ratio, and the row then loses its grey
    // colour.
    QCOMPARE(rule->ENABLED, 0);
    QCOMPARE(rule->CopyerRatioValue(), 0.5);
    QCOMPARE(demo.sender.main, QList<QByteArray>{ruleNotice(master->PK_SOURCE, rule->PK_RULES)});
    QCOMPARE(countRows(db, QString("PK_RULE_ID = %1 AND ENABLED = 0").arg(rule->PK_RULES)), 1);
    QVERIFY(!demo.view.rulesModel()
                 ->data(demo.view.rulesModel()->index(demo.view.rulesModel()->rowOf(rule), 1),
                        Qt::ForegroundRole)
                 .isValid());

    // The copier defaults of the master: only the dialog's keys change, nothing is sent.
    const QString kind = GetParamValue(master->ListParamSource, "SOURCE");
    demo.host.defaultsReply = QStringList{"CopyerRoundMode=0", "QueryValueOrder=on"};
    demo.view.BitBtnSetupCopyClick();
    QCOMPARE(demo.host.defaultsOpened, 1);
    QCOMPARE(GetParamValue(master->ListParamSource, "CopyerRoundMode"), QString("0"));
    QCOMPARE(GetParamValue(master->ListParamSource, "SOURCE"), kind);

    // The mapping into the master's first MT4 group.
    QVERIFY(master->ListGroupMT4().size() > 0);
    TGroupServer *group = master->ListGroupMT4().items().front().get();
    const QStringList before = group->ListParamGroupUser;
    // MappingChoice holds the master group's key, the slave group's name and the pairs; the stored
    // line is written as master%key%group=slave.
    demo.host.mappingReply = MappingChoice{group->PK_GROUP_MT4, "real", {{"EURUSD", "EURUSD.m"}}};
    demo.view.BitBtnSetupMapingClick();
    QCOMPARE(demo.host.mappingOpened, 1);
    QCOMPARE(group->ListParamGroupUser,
             before +
                 QStringList{"EURUSD%" + QString::number(master->PK_SOURCE) + "%real=EURUSD.m"});
    // A group that went while the dialog was open: nothing is stored, the manager is told.
    demo.host.mappingReply->pkMasterGroup = -5;
    demo.view.BitBtnSetupMapingClick();
    QVERIFY(demo.host.told.back().contains("gone"));
    // The single notice is still the one from the rule settings, so neither mapping call sent
    // anything; told holds the unsaved-rule message and this one.
    QCOMPARE(demo.sender.main.size(), 1);
    QCOMPARE(demo.host.told.size(), 2);
}

void TestCopierView::ruleNotReadWholeIsNotEdited()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    DbSession &db = *seeded.session.database();
    TRULES *rule = demo.add(3, 4);
    QVERIFY(rule);
    QVERIFY(demo.view.BitBtnSaveRulesClick());
    QVERIFY(rule->PK_RULES > 0);

    // The stored text breaks off after its first pair: read in part only.
    const QString stored =
        QStringLiteral("a:2:{s:14:\"CopyerScalling\";s:1:\"1\";s:16:\"CopyerRatio");
    DbQuery update(db, "UPDATE SOCIAL_RULES SET RULE_DATA = :D WHERE PK_RULE_ID = :K");
    update.bind(":D", stored);
    update.bind(":K", rule->PK_RULES);
    QVERIFY(ExecQuery(update));
    DbQuery read(db, "SELECT * FROM SOCIAL_RULES WHERE PK_RULE_ID = :K");
    read.bind(":K", rule->PK_RULES);
    QVERIFY(OpenQuery(read) && read.next());
    // UpdateInfoSQL returns false when the text is read only in part, clears ReadWhole, and still
    // keeps the values it did read, here scalling 1.
    QVERIFY(!rule->UpdateInfoSQL(read));
    QVERIFY(!rule->ReadWhole);
    QCOMPARE(rule->CopyerScalling(), 1);

    // Its settings do not open; the manager is told why; nothing is written or sent.
    demo.sender.main.clear();
    demo.host.told.clear();
    demo.host.ruleReply = QStringList{"CopyerScalling=0"};
    demo.view.AdvStringGridCopyResultButtonClick(demo.view.rulesModel()->rowOf(rule));
    QCOMPARE(demo.host.ruleOpened, 0);
    QCOMPARE(demo.host.told.size(), 1);
    QVERIFY2(demo.host.told.front().contains("could not be read whole"),
             qPrintable(demo.host.told.front()));
    QVERIFY(demo.sender.main.isEmpty());
    // Nor does any store write it over the original.
    QVERIFY(!SaveRuleSettings(db, *rule, {"CopyerScalling=0"}));
    QVERIFY(!SaveRuleData(db, *rule));
    DbQuery after(db, "SELECT RULE_DATA FROM SOCIAL_RULES WHERE PK_RULE_ID = :K");
    after.bind(":K", rule->PK_RULES);
    QVERIFY(OpenQuery(after) && after.next());
    QCOMPARE(after.fieldText("RULE_DATA"), stored);
}

void TestCopierView::editRightGovernsEveryAction()
{
    SeededSession seeded;
    // The "support" login has no "EditCopy" right, so every action below must be refused.
    QVERIFY(OpenDemoSession(seeded, "support")); // no "EditCopy"
    DemoView demo(seeded.session);
    QVERIFY(demo.view.source());
    QVERIFY(!demo.view.findChild<QPushButton *>("BitBtnSaveRules")->isEnabled());
    QVERIFY(!demo.view.findChild<QPushButton *>("BitBtnSetupCopy")->isEnabled());
    const int rows = demo.view.rulesModel()->rowCount();
    QVERIFY(rows > 0);

    // Add, delete, rule setup, defaults, mapping and save are each refused with a message: six
    // messages in all.
    QCOMPARE(demo.add(1, 2), nullptr);
    QVERIFY(!demo.view.hasUnsavedEdits());
    demo.view.rulesGrid()->setCurrentIndex(demo.view.rulesModel()->index(0, 1));
    demo.view.SpeedButtonDelCopyClick();
    QCOMPARE(demo.view.rulesModel()->rowCount(), rows);
    demo.host.ruleReply = QStringList{"CopyerScalling=1"};
    demo.host.defaultsReply = QStringList{"CopyerRoundMode=0"};
    demo.host.mappingReply = MappingChoice{};
    demo.view.AdvStringGridCopyResultButtonClick(0);
    demo.view.BitBtnSetupCopyClick();
    demo.view.BitBtnSetupMapingClick();
    QVERIFY(!demo.view.BitBtnSaveRulesClick());
    QCOMPARE(demo.host.ruleOpened + demo.host.defaultsOpened + demo.host.mappingOpened, 0);
    QCOMPARE(demo.host.told.size(), 6);
    // removeDuplicates returns how many entries it removed: six identical messages leave one, so 5
    // are removed.
    QCOMPARE(demo.host.told.removeDuplicates(), 5);
    QCOMPARE(demo.host.told, QStringList{"No rights for this action"});
    QVERIFY(demo.sender.main.isEmpty());
}

void TestCopierView::otherMasterAsksFirst()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    // A second MT4 server with key 900 and a single account; it becomes the second entry in the
    // master list.
    TSource *second = seeded.session.addSource(
        std::make_unique<TSource>(900, "Second MT4", QStringList{"SOURCE=MT4_SERVER"}));
    addAccount(*second, 9001, 1, "One");
    DemoView demo(seeded.session);
    TSource *first = demo.view.source();
    QCOMPARE(demo.view.masterList()->count(), 2);
    QVERIFY(demo.add(1, 2));

    // The same master again, or the tab shown again, keeps the edits without a question.
    demo.view.chooseMaster(first);
    demo.view.rebuild();
    QVERIFY(demo.view.hasUnsavedEdits());
    QCOMPARE(demo.view.workingCopy().rules().size(), first->ListRules().size() + 1);
    QVERIFY(demo.host.asked.isEmpty());

    demo.host.answer = CopierDialogHost::Answer::Cancel;
    // Cancel keeps the first server as master and sets the combo box back to its name.
    demo.view.chooseMaster(second);
    QCOMPARE(demo.view.source(), first);
    QCOMPARE(demo.view.masterList()->currentText(), first->NameSource);
    QVERIFY(demo.view.hasUnsavedEdits());

    demo.host.answer = CopierDialogHost::Answer::No;
    // No discards the edits and switches; the chosen master's name is saved under
    // SourceCopyMaster.
    demo.view.chooseMaster(second);
    QCOMPARE(demo.host.asked.size(), 2);
    QCOMPARE(demo.view.source(), second);
    QCOMPARE(ReadSetting("SourceCopyMaster"), QString("Second MT4"));
    QVERIFY(!demo.view.hasUnsavedEdits());
    QCOMPARE(demo.view.masterModel()->rowCount(), 1);
    // Only that server's rules: it has none. Saving right away stores nothing.
    QCOMPARE(demo.view.rulesModel()->rowCount(), 0);
    // Saving with nothing to store succeeds and sends no notice.
    QVERIFY(demo.view.BitBtnSaveRulesClick());
    QVERIFY(demo.sender.main.isEmpty());

    // A rule whose master account the filter hides is not shown but is kept and stored.
    demo.view.chooseMaster(first);
    TRULES *rule = demo.add(5, 6);
    QVERIFY(rule);
    KeyFilter filter;
    filter.hidden = {rule->PK_MASTER};
    // The first filter hides the rule's master account, so the rule gets no grid row but stays in
    // the working copy and is still saved.
    demo.view.setAccountFilters(&filter, nullptr);
    QCOMPARE(demo.view.rulesModel()->rowOf(rule), -1);
    QVERIFY(demo.view.workingCopy().contains(rule));
    QVERIFY(demo.view.BitBtnSaveRulesClick());
    QVERIFY(rule->PK_RULES > 0);
    QCOMPARE(countRows(*seeded.session.database(), QString("PK_RULE_ID = %1").arg(rule->PK_RULES)),
             1);
    demo.view.setAccountFilters(nullptr, nullptr);

    // The slave server goes: its grid and the rules of its accounts leave; the next server
    // becomes the slave once it is gone.
    demo.view.chooseSlave(second);
    QCOMPARE(demo.view.rulesModel()->rowCount(), 0);
    // When the slave source is taken from the session, the view drops it at once; the list keeps
    // only the first server.
    std::unique_ptr<TSource> gone = seeded.session.sources().TakeSource(second);
    QCOMPARE(demo.view.slaveSource(), nullptr);
    QCOMPARE(demo.view.slaveModel()->rowCount(), 0);
    QCOMPARE(demo.view.slaveList()->count(), 1);
    gone.reset();
    // The slave switches to the first server only once the taken source is freed and pending
    // events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(demo.view.slaveSource(), first);
    // The rule added above shows again, now that its slave server is the slave.
    QVERIFY(demo.view.rulesModel()->rowOf(rule) >= 0);
}

void TestCopierView::masterServerGoesAway()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TSource *master = demo.view.source();
    QVERIFY(demo.add(1, 2));
    // "SOU" blocking the master: announced, then freed.
    std::unique_ptr<TSource> gone = seeded.session.sources().TakeSource(master);
    QCOMPARE(demo.view.source(), nullptr);
    QCOMPARE(demo.view.rulesModel()->rowCount(), 0);
    QVERIFY(demo.view.workingCopy().rules().empty());
    // No message box inside the removal's announcement: the manager is told once it ended.
    QVERIFY(demo.host.told.isEmpty());
    gone.reset();
    // The message about the dropped edits is delivered only once events are processed, after the
    // source has been freed.
    QCoreApplication::processEvents();
    QCOMPARE(demo.host.told.size(), 1);
    QVERIFY(demo.host.told.front().contains("dropped"));
    QCOMPARE(demo.view.masterList()->count(), 0);
    // After this, nothing is unsaved, Save returns false, leaving needs no question, and no notice
    // has been sent.
    QVERIFY(!demo.view.hasUnsavedEdits());
    QVERIFY(!demo.view.BitBtnSaveRulesClick());
    QVERIFY(demo.view.confirmLeave());
    QVERIFY(demo.sender.main.isEmpty());
}

void TestCopierView::addedRuleReachesTheBridge()
{
    // The simulator's program comes from BRIDGE_SIM; when it is empty, SKIP_OR_FAIL_IN_CI decides
    // how the test ends.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    QString error;
    TestSupport::SimProcess bridge;
    // If the simulator fails to start, start fills error, which becomes the failure message.
    QVERIFY2(bridge.start(seeded, {"--log-interval", "60", "--verbose"}, &error),
             qPrintable(error));
    seeded.session.startAfterLogin();
    // The rule notice can only reach the simulator over a connected main link, so the test waits
    // up to 20 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(seeded.session.link()->isMainConnected(), 20000);

    FakeHost host;
    // No recording sender is set here, so the notice goes over the session's link to the
    // simulator.
    TCopierView view(seeded.session);
    view.setDialogHost(&host);
    view.reloadSources();
    view.rebuild();
    // Rows 7 and 8 choose the accounts; the demo has more than ten master accounts, so both rows
    // exist.
    view.masterGrid()->setCurrentIndex(view.masterModel()->index(7, 1));
    view.slaveGrid()->setCurrentIndex(view.slaveModel()->index(8, 1));
    const int rows = view.rulesModel()->rowCount();
    view.SpeedButtonAddCopyClick();
    QCOMPARE(view.rulesModel()->rowCount(), rows + 1);
    // The new rule is the last row, at the old row count.
    TRULES *rule = view.rulesModel()->ruleAt(rows);
    QVERIFY(view.BitBtnSaveRulesClick());
    QVERIFY(host.told.isEmpty());
    const int key = rule->PK_RULES;
    QVERIFY(key > 0);

    // The row is in SOCIAL_RULES; bridge-sim read the notice and logged it.
    std::unique_ptr<DbSession> reader = seeded.writer();
    QCOMPARE(countRows(*reader, QString("PK_RULE_ID = %1 AND PK_USER_MASTER = %2 AND "
                                        "PK_USER_SLAVE = %3")
                                    .arg(key)
                                    .arg(rule->PK_MASTER)
                                    .arg(rule->PK_SLAVE)),
             1);
    // The check looks for a BRIDGE_LOG line that starts with "Copier rule <key> reloaded".
    const auto logged = [&] {
        DbQuery query(*reader, "SELECT COUNT(*) AS N FROM BRIDGE_LOG WHERE TEXT_LOG LIKE :T");
        query.bind(":T", QString("Copier rule %1 reloaded%").arg(key));
        return OpenQuery(query) && query.next() && query.fieldInt("N", 0) > 0;
    };
    // QTRY_VERIFY_WITH_TIMEOUT retries the check while processing events, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(logged(), 20000);
    // The session is shut down explicitly at the end of the test.
    seeded.session.shutdown();
}

// QTEST_MAIN supplies main and the application object; the .moc include is needed for the Q_OBJECT
// class in this file.
QTEST_MAIN(TestCopierView)
#include "tst_copierview.moc"
