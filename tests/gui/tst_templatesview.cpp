// The "Template" tab on the demo data set: controls loaded from a template and the enabling
// rules, Add / rename / Delete / Save, the edit right, a notice about a template being edited,
// and a save that forces a book, answered by bridge-sim.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "link/bridgelink.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/templateactions.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "views/groups/templatesdialoghost.h"
#include "views/groups/templatesview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <deque>

using TestSupport::SeededSession;

namespace {

// Answers the view's dialogs without showing any: each question, confirmation and message is
// recorded in order, and the replies come from the fields below.
struct FakeHost final : TemplatesDialogHost
{
    // Replies for ask, taken from the front; once the queue is empty, ask answers No.
    std::deque<Answer> answers;
    // What confirm returns; noticeWhileEditing uses it as the choice to keep the edits.
    bool keepEdits = true;
    // What the symbol window returns; an empty optional behaves like Cancel.
    std::optional<QStringList> symbols;
    QStringList asked;
    QStringList confirmed;
    QStringList told;
    // The list the symbol window was opened with, recorded once per opening.
    QList<QStringList> symbolsShown;

    std::optional<QStringList> templateSymbols(const QStringList &current) override
    {
        symbolsShown.append(current);
        return symbols;
    }
    Answer ask(const QString &question) override
    {
        asked.append(question);
        if (answers.empty())
            return Answer::No; // store, move nobody

        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool confirm(const QString &question) override
    {
        confirmed.append(question);
        return keepEdits;
    }
    void tell(const QString &message) override { told.append(message); }
};


// Returns column N of the first row, or -1 when the query fails or returns no row, so every query
// must alias its value as N.
int scalar(DbSession &db, const QString &text)
{
    DbQuery query(db, text);
    return OpenQuery(query) && query.next() ? query.fieldInt(QStringLiteral("N"), -1) : -1;
}

// Returns the stored parameter text of one template row, or an empty string when the query fails
// or finds no row.
QString storedParams(DbSession &db, int pkShablon)
{
    DbQuery query(db, "SELECT PARAM_SHABLON FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK");
    query.bind(":PK", pkShablon);
    return OpenQuery(query) && query.next() ? query.fieldText("PARAM_SHABLON") : QString();
}

// Members are constructed in declaration order, so host and sender exist before the view's
// constructor runs, and they are destroyed after the view.
struct DemoView
{
    explicit DemoView(ConsoleSession &session) : view(session)
    {
        view.setDialogHost(&host);
        view.setLinkSender(&sender);
        // Loads the session's templates into the list; the first one is selected and shown.
        view.reloadSources();
    }
    // Searches by the stored name_shablon, not by the shown name, and returns -1 when no template
    // matches.
    int rowNamed(const QString &name) const
    {
        const auto shown = view.shownTemplates();
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]->name_shablon == name)
                return int(i);
        }
        return -1;
    }
    void select(const QString &name) { view.ListBoxShablon()->setCurrentRow(rowNamed(name)); }
    // qobject_cast gives nullptr when the key's widget is not of type T.
    template <typename T> T *control(const char *key) const
    {
        return qobject_cast<T *>(view.control(QLatin1String(key)));
    }
    QRadioButton *radio(const char *key, int item) const
    {
        // QList::value gives nullptr when the group has fewer than item + 1 radio buttons.
        return control<QGroupBox>(key)->findChildren<QRadioButton *>().value(item);
    }

    FakeHost host;
    RecordingSender sender;
    TTemplatesView view;
};

} // namespace

class TestTemplatesView final : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test function, so no case reads or writes the user's real settings.
    void initTestCase() { TestSupport::IsolateSettings(); }
    void loadsControlsAndEnables();
    void addThenSaveWithoutChangeStoresNothing();
    void renameRefusesDuplicates_data();
    void renameRefusesDuplicates();
    void deleteUsedTemplateRefused();
    void deleteStoredByTheNextSave();
    void symbolListSavedWhole();
    void withoutTheRightNothingIsStored();
    void noticeWhileEditing_data();
    void noticeWhileEditing();
    void leavingWithUnsavedEdits_data();
    void leavingWithUnsavedEdits();
    void forcedBookMovesOnBridgeSim();
};

void TestTemplatesView::loadsControlsAndEnables()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    // The demo data has one page and three templates, with the first one, A-book standard,
    // selected on load.
    QCOMPARE(view.pages()->count(), 1);
    QCOMPARE(view.pages()->tabText(0), QString("Dealing"));
    QCOMPARE(view.ListBoxShablon()->count(), 3);
    QCOMPARE(view.ListBoxShablon()->currentRow(), 0);
    QCOMPARE(view.EditNameShablon()->text(), QString("A-book standard"));
    QVERIFY(view.addButton()->isEnabled());
    QVERIFY(view.deleteButton()->isEnabled());
    QVERIFY(view.saveButton()->isEnabled());
    // A-book standard is active with the A-book radio set; on A-book both the delta-profit box and
    // the copier-values box are disabled.
    QVERIFY(demo.control<QCheckBox>("SetRegim")->isChecked());
    QVERIFY(demo.radio("SetGroupRegim", 0)->isChecked());
    QVERIFY(demo.control<QGroupBox>("SetGroupRegim")->isEnabled());
    QVERIFY(!view.deltaProfitBox()->isEnabled());
    QVERIFY(!view.valuesCopyerBox()->isEnabled());

    // Choosing the B-book template sets the B-book radio, which enables both boxes, and loads its
    // delay values.
    demo.select("B-book delayed");
    QCOMPARE(view.EditNameShablon()->text(), QString("B-book delayed"));
    QVERIFY(demo.radio("SetGroupRegim", 1)->isChecked());
    QVERIFY(view.deltaProfitBox()->isEnabled());
    QVERIFY(view.valuesCopyerBox()->isEnabled());
    QCOMPARE(demo.control<QSpinBox>("ValueDelayB")->value(), 500);
    QVERIFY(demo.control<QCheckBox>("ActivateDelayB")->isChecked());

    demo.select("Scalper control");
    QCOMPARE(demo.control<QDoubleSpinBox>("ValueCopyer")->value(), 0.5);
    QCOMPARE(demo.control<QComboBox>("TemplateSize")->currentText(), QString(">"));
    QCOMPARE(demo.control<QDoubleSpinBox>("TemplateSizeValue")->value(), 5.0);
    // Loading writes nothing.
    for (TShablonBridge *shablon : view.shownTemplates())
        QCOMPARE(shablon->Key_modif, 0);

    // A copy of the stored settings, taken before any click, for comparison after the edits.
    const QStringList storedSettings = view.FormShablon()->ListParamShablon;
    // Unticking "Activate template" disables both radio groups; B-book enables the two boxes.
    demo.control<QCheckBox>("SetRegim")->click();
    QVERIFY(!demo.control<QGroupBox>("SetGroupRegim")->isEnabled());
    QVERIFY(!demo.control<QGroupBox>("SetDeltaRegim")->isEnabled());
    demo.control<QCheckBox>("SetRegim")->click();
    demo.radio("SetGroupRegim", 1)->click();
    QVERIFY(view.deltaProfitBox()->isEnabled());
    // The edits are held as shown params and mark the template as edited, while its own
    // ListParamShablon and Key_modif stay untouched.
    TShablonBridge *scalper = view.FormShablon();
    QVERIFY(view.isEdited(scalper));
    QCOMPARE(GetParamValue(view.shownParams(scalper), "SetGroupRegim"), QString("1"));
    // ValueCopyer is shown back in the written format, 0.5 as "0.5".
    QCOMPARE(GetParamValue(view.shownParams(scalper), "ValueCopyer"), QString("0.5"));
    // Until "Save" the template itself, which the book decisions read, keeps its stored settings.
    QCOMPARE(scalper->Key_modif, 0);
    QCOMPARE(scalper->ListParamShablon, storedSettings);

    // A new template has no "SetGroupRegim": A-book, both boxes off.
    view.BitBtnAddShablonClick();
    QCOMPARE(view.EditNameShablon()->text(), QString("*******"));
    QVERIFY(demo.radio("SetGroupRegim", 0)->isChecked());
    QVERIFY(!view.deltaProfitBox()->isEnabled());
    QVERIFY(!view.valuesCopyerBox()->isEnabled());
    QVERIFY(view.dealingPage()->isEnabled());
}

void TestTemplatesView::addThenSaveWithoutChangeStoresNothing()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    DbSession &db = *seeded.session.database();
    const int rows = scalar(db, "SELECT COUNT(*) AS N FROM SHABLON_ACC");
    int changedSignals = 0;
    // Counts templatesChanged so that the case can show that a save with no change emits nothing.
    connect(&view, &TTemplatesView::templatesChanged, this, [&] { ++changedSignals; });

    view.BitBtnAddShablonClick();
    QCOMPARE(view.ListBoxShablon()->count(), 4);
    // The save succeeds but stores no row and sends nothing, and the unchanged new template stays
    // in the list as unsaved.
    QVERIFY(view.BitBtnSaveShablonClick());
    QCOMPARE(scalar(db, "SELECT COUNT(*) AS N FROM SHABLON_ACC"), rows);
    QVERIFY(demo.sender.main.isEmpty());
    QCOMPARE(changedSignals, 0);
    QCOMPARE(view.unsavedCount(), 1);
    QCOMPARE(view.ListBoxShablon()->count(), 4);

    // Any control changed: stored under the name it has.
    view.ListBoxShablon()->setCurrentRow(3);
    demo.control<QCheckBox>("RandomCorrectA")->click();
    QVERIFY(view.BitBtnSaveShablonClick());
    QCOMPARE(scalar(db, "SELECT COUNT(*) AS N FROM SHABLON_ACC WHERE NAME_SHABLON_ACC = "
                        "'*******'"),
             1);
    QCOMPARE(changedSignals, 1);
    QCOMPARE(view.unsavedCount(), 0);
    // After the save the session itself holds four templates, not only the view.
    QCOMPARE(seeded.session.ListShablonBridge().size(), size_t(4));
    QVERIFY(demo.host.told.isEmpty());
}

void TestTemplatesView::renameRefusesDuplicates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // Names are compared with every other template case-insensitively; a blank name is refused
    // too, while the template's own name in other case is accepted.
    QTest::newRow("same name") << "B-book delayed" << true;
    QTest::newRow("other case") << "b-BOOK DELAYED" << true;
    QTest::newRow("blank") << "  " << true;
    QTest::newRow("new name") << "Retail B" << false;
    QTest::newRow("own name in other case") << "A-BOOK STANDARD" << false;
}

void TestTemplatesView::renameRefusesDuplicates()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    TShablonBridge *shablon = view.FormShablon();
    QCOMPARE(shablon->name_shablon, QString("A-book standard"));

    view.EditNameShablon()->setText(name);
    // Leaving the name field returns true when the name is accepted and false when it is refused.
    QCOMPARE(view.EditNameShablonExit(), !taken);
    // A refused name goes back to the stored one; an accepted name is shown and marks the template
    // edited without changing name_shablon.
    QCOMPARE(view.shownName(shablon), taken ? QString("A-book standard") : name);
    QCOMPARE(view.isEdited(shablon), !taken);
    QCOMPARE(shablon->name_shablon, QString("A-book standard")); // stored name until "Save"
    QCOMPARE(view.ListBoxShablon()->item(0)->text(), view.shownName(shablon));
    // Save takes a name typed and not yet left, with the same rule.
    QCOMPARE(view.BitBtnSaveShablonClick(), !taken);
    DbQuery query(*seeded.session.database(),
                  "SELECT NAME_SHABLON_ACC FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK");
    query.bind(":PK", shablon->PK_SHABLON);
    QVERIFY(OpenQuery(query) && query.next());
    // The stored row carries the new name only when it was accepted.
    QCOMPARE(query.fieldText("NAME_SHABLON_ACC"), taken ? QString("A-book standard") : name);
    if (!taken) {
        QCOMPARE(shablon->name_shablon, name);
        QVERIFY(!view.isEdited(shablon));
    }
}

void TestTemplatesView::deleteUsedTemplateRefused()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    // A-book standard is used by the groups "A-Book Core" and "VIP", so the delete is refused with
    // one message naming them and nothing is marked.
    view.BitBtnDeleteshablonClick();
    QCOMPARE(demo.host.told.size(), 1);
    QVERIFY(demo.host.told[0].contains("A-Book Core"));
    QVERIFY(demo.host.told[0].contains("VIP"));
    QCOMPARE(view.ListBoxShablon()->count(), 3);
    QCOMPARE(view.FormShablon()->Key_modif, 0);

    // A template only added is dropped at once: nothing to store.
    view.BitBtnAddShablonClick();
    QCOMPARE(view.unsavedCount(), 1);
    view.BitBtnDeleteshablonClick();
    QCOMPARE(view.unsavedCount(), 0);
    QCOMPARE(view.ListBoxShablon()->count(), 3);
    QCOMPARE(view.ListBoxShablon()->currentRow(), 2);
}

void TestTemplatesView::deleteStoredByTheNextSave()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    TShablonBridge *scalper = nullptr;
    for (const auto &shablon : seeded.session.ListShablonBridge()) {
        if (shablon->name_shablon == "Scalper control")
            scalper = shablon.get();
    }
    QVERIFY(scalper);
    // Unlinks every group from Scalper control in memory only, so the delete is no longer refused.
    for (const auto &group : seeded.session.ListGroupBridge()) {
        if (group->PK_Shablon == scalper->PK_SHABLON)
            group->PK_Shablon = 0;
    }
    const int key = scalper->PK_SHABLON;
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    view.ListBoxShablon()->setCurrentRow(2);
    QCOMPARE(view.FormShablon(), scalper);
    view.BitBtnDeleteshablonClick();
    QCOMPARE(view.ListBoxShablon()->count(), 2);
    QCOMPARE(view.ListBoxShablon()->currentRow(), 1); // the last entry
    // Still known (and stored) until "Save".
    QCOMPARE(seeded.session.GetShablon(key), scalper);
    // The delete only marks the template; the row and the session entry stay until the next Save.
    QCOMPARE(scalper->Key_modif, TemplateActions::MarkedForDeletion);
    // Save removes the marked template from the session and its row from SHABLON_ACC.
    QVERIFY(view.BitBtnSaveShablonClick());
    QVERIFY(!seeded.session.GetShablon(key));
    QCOMPARE(
        scalar(*seeded.session.database(),
               QString("SELECT COUNT(*) AS N FROM SHABLON_ACC WHERE PK_SHABLON_ACC = %1").arg(key)),
        0);
    QCOMPARE(view.ListBoxShablon()->count(), 2);
}

void TestTemplatesView::symbolListSavedWhole()
{
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    TShablonBridge *shablon = view.FormShablon();
    // The fake symbol window returns three symbols; it was opened with an empty list because
    // A-book standard has none.
    demo.host.symbols = QStringList{"EURUSD", "GBPUSD", "USDJPY"};
    view.ButtonSymbolClick();
    QCOMPARE(demo.host.symbolsShown, QList<QStringList>{QStringList{}});
    // The three symbols are stored as one comma-joined value, not as separate lines.
    QVERIFY(view.BitBtnSaveShablonClick());
    QCOMPARE(GetParamValue(
                 ParamTextToList(storedParams(*seeded.session.database(), shablon->PK_SHABLON)),
                 "TemplateCCYValue"),
             QString("EURUSD,GBPUSD,USDJPY"));

    // Shown again after the list was read back: the window opens on all three.
    shablon->ListParamShablon =
        ParamTextToList(storedParams(*seeded.session.database(), shablon->PK_SHABLON));
    view.ListBoxShablon()->setCurrentRow(1);
    view.ListBoxShablon()->setCurrentRow(0);
    // The label joins the symbols with a comma and a space.
    QCOMPARE(view.symbolLabel()->text(), QString("EURUSD, GBPUSD, USDJPY"));
    demo.host.symbols.reset(); // "Cancel"
    view.ButtonSymbolClick();
    // Cancel leaves the template unmarked, and the window had opened on all three stored symbols.
    QCOMPARE(demo.host.symbolsShown.last(), (QStringList{"EURUSD", "GBPUSD", "USDJPY"}));
    QCOMPARE(shablon->Key_modif, 0);
}

void TestTemplatesView::withoutTheRightNothingIsStored()
{
    SeededSession seeded;
    // The buttons are disabled, but the slots are also called directly so the right is enforced in
    // the view itself.
    QVERIFY(OpenDemoSession(seeded, "dealer")); // sees dealing groups, edits no template
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    TShablonBridge *shablon = view.FormShablon();
    const QString before = storedParams(*seeded.session.database(), shablon->PK_SHABLON);
    QVERIFY(!view.addButton()->isEnabled());
    QVERIFY(!view.deleteButton()->isEnabled());
    QVERIFY(!view.saveButton()->isEnabled());

    // Add is refused with a message, and no unsaved template is created.
    view.BitBtnAddShablonClick();
    QCOMPARE(view.unsavedCount(), 0);
    QCOMPARE(demo.host.told, QStringList{"No rights for this action"});

    // The control still changes what is shown, yet Save is refused with no question, nothing sent
    // and the stored row unchanged.
    demo.radio("SetGroupRegim", 1)->click();
    QVERIFY(!view.BitBtnSaveShablonClick());
    QCOMPARE(demo.host.told.size(), 2);
    QCOMPARE(demo.host.told[1], QString("No rights for this action"));
    QVERIFY(demo.host.asked.isEmpty());
    QVERIFY(demo.sender.main.isEmpty());
    QCOMPARE(storedParams(*seeded.session.database(), shablon->PK_SHABLON), before);

    // Delete is refused with a third message, and all three templates stay.
    view.BitBtnDeleteshablonClick();
    QCOMPARE(demo.host.told.size(), 3);
    QCOMPARE(view.ListBoxShablon()->count(), 3);
}

void TestTemplatesView::noticeWhileEditing_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("keep the edits") << true;
    QTest::newRow("load the stored template") << false;
}

// Another console stored the template while the manager edits it: the session re-reads the row
// into the template and tells the view, which asks before the edits are lost.
void TestTemplatesView::noticeWhileEditing()
{
    QFETCH(bool, keep);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    TShablonBridge *shablon = view.FormShablon();
    // An edit first, so the view has unsaved changes when the notice arrives.
    demo.control<QSpinBox>("CorrectCreateASell")->setValue(7);
    QVERIFY(view.isEdited(shablon));

    // What UpdateSQL leaves after the other console's write.
    shablon->ListParamShablon = {"SetRegim=on", "SetGroupRegim=1", "CorrectCreateASell=3"};
    shablon->Key_modif = 0;
    demo.host.keepEdits = keep;
    emit seeded.session.shablonChanged(shablon, false);

    // The view asks exactly once, and the question names the template.
    QCOMPARE(demo.host.confirmed.size(), 1);
    QVERIFY(demo.host.confirmed[0].contains("A-book standard"));
    // Keeping shows the edited 7; otherwise the new stored 3 is shown. The template itself holds 3
    // either way and stays unmarked.
    QCOMPARE(GetParamValue(view.shownParams(shablon), "CorrectCreateASell"),
             keep ? QString("7") : QString("3"));
    QCOMPARE(GetParamValue(shablon->ListParamShablon, "CorrectCreateASell"), QString("3"));
    QCOMPARE(shablon->Key_modif, 0);
    QCOMPARE(demo.control<QSpinBox>("CorrectCreateASell")->value(), keep ? 7 : 3);
    // The B-book radio follows the new stored SetGroupRegim=1 only when the stored template is
    // loaded.
    QCOMPARE(demo.radio("SetGroupRegim", 1)->isChecked(), !keep);
    QCOMPARE(view.hasUnsavedEdits(), keep);

    // A template nobody edits is just shown again, without a question.
    demo.select("B-book delayed");
    TShablonBridge *other = view.FormShablon();
    other->ListParamShablon = {"ActivateDelayB=on", "ValueDelayB=750"};
    emit seeded.session.shablonChanged(other, false);
    QCOMPARE(demo.host.confirmed.size(), 1);
    QCOMPARE(demo.control<QSpinBox>("ValueDelayB")->value(), 750);
}

// The gate the window asks on leaving the tab, closing, a new login and a reload: Yes stores,
// No drops the edits and the deletion marks, Cancel keeps the manager with his edits.
void TestTemplatesView::leavingWithUnsavedEdits_data()
{
    // answer holds the TemplatesDialogHost::Answer as an int; a storedValue of -1 means the stored
    // value must stay as before.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mayLeave");
    QTest::addColumn<int>("storedValue");
    QTest::addColumn<bool>("stillEdited");
    QTest::newRow("save") << int(TemplatesDialogHost::Answer::Yes) << true << 7 << false;
    QTest::newRow("discard") << int(TemplatesDialogHost::Answer::No) << true << -1 << false;
    QTest::newRow("stay") << int(TemplatesDialogHost::Answer::Cancel) << false << -1 << true;
}

void TestTemplatesView::leavingWithUnsavedEdits()
{
    QFETCH(int, answer);
    QFETCH(bool, mayLeave);
    QFETCH(int, storedValue);
    QFETCH(bool, stillEdited);
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    DemoView demo(seeded.session);
    TTemplatesView &view = demo.view;
    // With no edits, mayLeave returns true without asking anything.
    QVERIFY(view.mayLeave()); // nothing to ask
    QVERIFY(demo.host.asked.isEmpty());
    TShablonBridge *shablon = view.FormShablon();
    // The stored value before the edit, which No and Cancel must leave in place.
    const QString before = GetParamValue(shablon->ListParamShablon, "CorrectCreateASell");
    demo.control<QSpinBox>("CorrectCreateASell")->setValue(7);
    QVERIFY(view.hasUnsavedEdits());

    // Only the gate's answer is queued; any later question gets the default No.
    demo.host.answers = {TemplatesDialogHost::Answer(answer)};
    QCOMPARE(view.mayLeave(), mayLeave);
    QVERIFY(!demo.host.asked.isEmpty()); // a save may ask about book moves after the gate
    QVERIFY(demo.host.asked[0].contains("not saved"));
    QCOMPARE(view.hasUnsavedEdits(), stillEdited);
    const QString stored = GetParamValue(
        ParamTextToList(storedParams(*seeded.session.database(), shablon->PK_SHABLON)),
        "CorrectCreateASell");
    // Yes stores 7 in both the row and the template; No and Cancel keep the old value.
    const QString expected = storedValue < 0 ? before : QString::number(storedValue);
    QCOMPARE(stored, expected);
    QCOMPARE(GetParamValue(shablon->ListParamShablon, "CorrectCreateASell"), expected);
    // The control keeps 7 only while the edits remain (Cancel); otherwise it shows the stored
    // value.
    QCOMPARE(demo.control<QSpinBox>("CorrectCreateASell")->value(),
             stillEdited ? 7 : expected.toInt());
}

void TestTemplatesView::forcedBookMovesOnBridgeSim()
{
    // The case needs the simulator program named by BRIDGE_SIM and is skipped without it.
    if (TestSupport::SimProcess::program().isEmpty())
        SKIP_OR_FAIL_IN_CI("BRIDGE_SIM names the simulator; ctest sets it");
    SeededSession seeded;
    QVERIFY(OpenDemoSession(seeded));
    QString error;
    TestSupport::SimProcess bridge;
    QVERIFY2(bridge.start(seeded, {"--log-interval", "0", "--verbose"}, &error), qPrintable(error));
    seeded.session.startAfterLogin();
    // Waits up to 20 seconds for the main link connection before any save.
    QTRY_VERIFY_WITH_TIMEOUT(seeded.session.link()->isMainConnected(), 20000);

    // The view is built without DemoView and without a recording sender, and the host answers Yes
    // to the move question below.
    FakeHost host;
    TTemplatesView view(seeded.session);
    view.setDialogHost(&host);
    view.reloadSources();
    TShablonBridge *shablon = view.FormShablon();
    QCOMPARE(shablon->name_shablon, QString("A-book standard"));

    // The accounts of its groups; one of them is put on the B book first and must be left alone.
    std::unique_ptr<DbSession> writer = seeded.writer();
    QStringList expected;
    TUserBridge *already = nullptr;
    // Collects the logins of the accounts whose dealing group uses this template and that are not
    // yet on the B book; the first one found is put on the B book in both the database and memory,
    // and the rest are expected to move.
    for (const auto &source : seeded.session.sources().Sources()) {
        for (const auto &user : source->ListUser()) {
            const TGroupBridge *group =
                seeded.session.GetGroupBridge(user->PK_GROUP_BRIDGE_Dealing);
            if (!group || group->PK_Shablon != shablon->PK_SHABLON || user->AB_Copyer == 1)
                continue;
            if (!already) {
                already = user.get();
                DbQuery update(*writer, "UPDATE USER_BRIDGE SET AB_COPYER = 1 WHERE PK_USER = :PK");
                update.bind(":PK", user->PK_USER);
                QVERIFY(ExecQuery(update));
                user->AB_Copyer = 1;
                continue;
            }
            expected.append(QString::number(user->Login));
        }
    }
    QVERIFY(already);
    QVERIFY(!expected.isEmpty());

    // Returns the sorted logins from the log lines about book and group settings; the login is the
    // sixth space-separated word, so "Book and group settings: account 1001" gives 1001.
    const auto movedLogins = [&] {
        DbQuery query(*writer, "SELECT TEXT_LOG FROM BRIDGE_LOG WHERE TEXT_LOG LIKE :T");
        query.bind(":T", QString("Book and group settings: account %"));
        QStringList logins;
        if (!OpenQuery(query))
            return logins;
        while (query.next())
            logins.append(query.fieldText("TEXT_LOG").section(' ', 5, 5));
        logins.sort();
        return logins;
    };
    // No move is logged before the save.
    QVERIFY(movedLogins().isEmpty());

    // Switches the template to B-book, which is the change that forces the book on its accounts.
    qobject_cast<QGroupBox *>(view.control("SetGroupRegim"))
        ->findChildren<QRadioButton *>()
        .value(1)
        ->click();
    host.answers.push_back(TemplatesDialogHost::Answer::Yes);
    QVERIFY2(view.BitBtnSaveShablonClick(), qPrintable(host.told.join('\n')));
    QCOMPARE(host.asked.size(), 1);
    // The question counts only the accounts that must move, leaving out the one already on the B
    // book.
    QVERIFY2(host.asked[0].contains(QString("Move %1 account").arg(expected.size())),
             qPrintable(host.asked[0]));

    expected.sort();
    // The simulator logs the moves asynchronously, so this waits up to 20 seconds for the expected
    // count.
    QTRY_COMPARE_WITH_TIMEOUT(movedLogins().size(), expected.size(), 20000);
    QCOMPARE(movedLogins(), expected);
    QVERIFY(!movedLogins().contains(QString::number(already->Login)));
    // The account already on the B book keeps AB_COPYER = 1 and is not logged as moved.
    QCOMPARE(scalar(*writer, QString("SELECT COUNT(*) AS N FROM USER_BRIDGE WHERE AB_COPYER = 1 "
                                     "AND PK_USER = %1")
                                 .arg(already->PK_USER)),
             1);
    // Shuts the session down while the simulator process object is still alive.
    seeded.session.shutdown();
}

// QTEST_MAIN creates a QApplication, which the widgets in these cases need.
QTEST_MAIN(TestTemplatesView)
#include "tst_templatesview.moc"
