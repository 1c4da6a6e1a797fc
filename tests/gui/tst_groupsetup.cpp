// The group setup dialog on the demo data set: which pages each manager and each kind of margin
// control gets, the managers offered, the symbol map page (stored lines read into entries, stale
// and foreign lines dropped, duplicates refused, Copy/Paste, switching clearing sources), the
// controlling account, and Save storing the merged lines through the session. Also the
// extended pattern dialog.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "views/groups/extendedmap.h"
#include "views/groups/groupsetup.h"
#include "foundation/paramlist.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"
#include "session/mt4groupactions.h"
#include "support/harness.h"
#include "support/livesession.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace GroupSymbolMap;

namespace {

using TestSupport::SeededSession;


// Reads PARAM_GROUP_USER straight from the database rather than from the model, so a test sees
// exactly what Save wrote. A failed query or a missing row yields the single line "<no row>", so
// comparisons fail visibly instead of matching an empty list.
QStringList storedLines(ConsoleSession &session, int pkGroup)
{
    DbQuery query(*session.database(),
                  "SELECT PARAM_GROUP_USER FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :PK");
    query.bind(":PK", pkGroup);
    if (!OpenQuery(query) || !query.next())
        return {"<no row>"};
    return ParamTextToList(query.fieldText("PARAM_GROUP_USER"));
}

// Sets up both sides before a dialog opens. The in-memory group gets the lines and re-applies them
// for the dialog to read, while the row gets the joined text. Only the update's outcome is
// returned; the in-memory change is made either way.
bool storeLines(ConsoleSession &session, TGroupServer &group, const QStringList &lines)
{
    DbQuery update(*session.database(),
                   "UPDATE GROUP_MT4 SET PARAM_GROUP_USER = :TEXT WHERE PK_GROUP_MT4 = :PK");
    update.bind(":TEXT", ParamListToText(lines));
    update.bind(":PK", group.PK_GROUP_MT4);
    group.ListParamGroupUser = lines;
    group.ApplyParams();
    return ExecQuery(update);
}

QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A cell with no item gives an empty string, so the list keeps one entry per row, including the
// placeholder row of an empty grid.
QStringList column(const QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

// The demo opened for a manager with the dialog on its MT4 server's group "real\pro".
struct Demo
{
    SeededSession seeded;
    TSource *server = nullptr;
    TGroupServer *group = nullptr;
    // Keys of the two other sources, filled by open; -1 until then.
    int lmax = -1;
    int fix = -1;
    // Counts calls of the saver callback, so a test can tell whether a refused save ever reached
    // it.
    int saves = 0;

    // Returns true only when the server and its "real\pro" group were both found.
    bool open(const QString &manager)
    {
        if (!OpenDemoSession(seeded, manager))
            return false;
        server = seeded.session.GetSourceName("MT4 Live");
        group = server ? server->ListGroupMT4().GetGroupMT4(QStringLiteral("real\\pro")) : nullptr;
        lmax = seeded.session.GetSourceName("LMAX Clearing")->PK_SOURCE;
        fix = seeded.session.GetSourceName("Bridge FIX")->PK_SOURCE;
        return group != nullptr;
    }
    // The returned callback counts the call, then reports whether SaveGroupSetup's outcome counts
    // as saved.
    TFormSetupGroup::SaveSetup saver()
    {
        return [this](const GroupSetupResult &result) {
            ++saves;
            return isSaved(Mt4GroupActions::SaveGroupSetup(
                seeded.session.rights(), *seeded.session.database(), *group, result));
        };
    }
};

// Gives -1 when no row's first column holds the text.
int rowOf(const QTableWidget *grid, const QString &text)
{
    return int(column(grid, 0).indexOf(text));
}

} // namespace

class TestGroupSetup final : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::IsolateSettings(); }
    void pagesOfTheMainAdministrator();
    void pagesOfAManagerWhoMayOnlyLook();
    void symbolMapReadsEditsAndSaves();
    void copyPasteAndSwitchingSources();
    void controllingAccount();
    void controllingAccountNotListedIsKept_data();
    void controllingAccountNotListedIsKept();
    void extendedPatterns();
};

void TestGroupSetup::pagesOfTheMainAdministrator()
{
    Demo demo;
    QVERIFY(demo.open("admin"));
    TFormSetupGroup dialog(demo.seeded.session);
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));

    QVERIFY(dialog.pageShown(TFormSetupGroup::PageAdmin));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageUser));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageSymbolMap));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageInfo));
    // The demo server's margins are controlled inside the bridge.
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageInternalControl));
    // The MT4 control page takes the place of the internal one once control_margin names another
    // source, as controllingAccount sets up.
    QVERIFY(!dialog.pageShown(TFormSetupGroup::PageMT4Control));
    QCOMPARE(dialog.windowTitle(),
             QStringLiteral("Symbols mapping for real\\pro Clearing Account"));

    // Every manager who is not a main administrator, checked by the group's lines.
    QCOMPARE(listTexts(dialog.managerList()), QStringList({"dealer", "risk", "support", "former"}));
    QList<bool> checks;
    for (int i = 0; i < dialog.managerList()->count(); ++i)
        checks << (dialog.managerList()->item(i)->checkState() == Qt::Checked);
    // The last manager starts unchecked; the save further down flips it and the first one.
    QCOMPARE(checks, QList<bool>({true, true, true, false}));

    // The accounts of the group, numbered.
    int accounts = 0;
    for (const auto &user : demo.server->ListUser())
        accounts += user->group_mt4 == demo.group->name_group;
    // The grid keeps one row even for a group with no accounts.
    QCOMPARE(dialog.userGrid()->rowCount(), std::max(1, accounts));
    if (accounts > 0)
        QCOMPARE(dialog.userGrid()->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(dialog.infoGrid()->rowCount(), int(demo.server->ListSymbol().size()));
    QCOMPARE(dialog.infoGrid()->item(0, 2)->text(), QStringLiteral("Enable"));
    QCOMPARE(dialog.infoGrid()->item(0, 3)->text(),
             QStringLiteral("Manual only, without any automation"));
    QCOMPARE(dialog.clearingList()->count(), 2); // every other source
    QCOMPARE(dialog.clearingList()->itemText(0), QStringLiteral("LMAX Clearing"));

    // The page shown is remembered for the next opening.
    dialog.pages()->setCurrentIndex(TFormSetupGroup::PageInfo);
    TFormSetupGroup again(demo.seeded.session);
    QVERIFY(again.fill(*demo.server, *demo.group, false, demo.saver()));
    QCOMPARE(again.pages()->currentIndex(), int(TFormSetupGroup::PageInfo));

    // A save: manager checks written, Control_login (Internal control) left alone.
    QVERIFY(storeLines(demo.seeded.session, *demo.group,
                       demo.group->ListParamGroupUser + QStringList{"Control_login=7001"}));
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));
    dialog.managerList()->item(3)->setCheckState(Qt::Checked);
    dialog.managerList()->item(0)->setCheckState(Qt::Unchecked);
    // Under internal control, result carries no control link, so Save must leave the stored
    // Control_login as it was.
    QVERIFY(!dialog.result().control);
    QVERIFY(dialog.save());
    const QStringList stored = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    QCOMPARE(GetParamValue(stored, "manager_view_former"), "on");
    QCOMPARE(GetParamValue(stored, "manager_view_dealer"), "off");
    QCOMPARE(GetParamValue(stored, "Control_login"), "7001");
}

void TestGroupSetup::pagesOfAManagerWhoMayOnlyLook()
{
    Demo demo;
    QVERIFY(demo.open("dealer"));
    TFormSetupGroup dialog(demo.seeded.session);
    // The true flag opens the dialog read-only for this manager.
    QVERIFY(dialog.fill(*demo.server, *demo.group, true, demo.saver()));
    QVERIFY(!dialog.pageShown(TFormSetupGroup::PageAdmin));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageSymbolMap));
    QVERIFY(!dialog.saveButton()->isEnabled());
    QVERIFY(!dialog.addButton()->isEnabled());
    QVERIFY(!dialog.result().managerViews);
    const QStringList before = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    // The refused save returns false without ever calling the saver, and the stored lines stay
    // byte for byte as before.
    QVERIFY(!dialog.save());
    QCOMPARE(demo.saves, 0);
    QCOMPARE(storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4), before);
}

void TestGroupSetup::symbolMapReadsEditsAndSaves()
{
    Demo demo;
    QVERIFY(demo.open("admin"));
    // EURGBP sits in a slot the group does not trade.
    TSymbolSource *eurgbp = demo.server->GetSymbol(QStringLiteral("EURGBP"));
    QVERIFY(eurgbp);
    eurgbp->G_type = 10;
    // Each mapping line reads "groupSymbol&sourceKey=group&clearingSymbol&", and this key is the
    // LMAX source's.
    const QString key = QString::number(demo.lmax);
    // Five lines are added. The first is valid. The second names a clearing symbol that no longer
    // exists, and the third names another group. The fourth maps the untraded EURGBP. The fifth
    // puts "1" in front of the LMAX key, so it belongs to a different source key; a key of 3, for
    // example, becomes 13.
    QVERIFY(storeLines(demo.seeded.session, *demo.group,
                       demo.group->ListParamGroupUser +
                           QStringList{"EURUSD&" + key + "=real\\pro&EURUSD&",
                                       "GBPUSD&" + key + "=real\\pro&GBPUSD.gone&",
                                       "USDJPY&" + key + "=real\\ecn&USDJPY&",
                                       "EURGBP&" + key + "=real\\pro&EURGBP&",
                                       "EURUSD&1" + key + "=real\\pro&EURUSD&"}));

    TFormSetupGroup dialog(demo.seeded.session);
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));
    QCOMPARE(dialog.clearingList()->currentData().toInt(), demo.lmax);
    // Only the valid EURUSD line is read into entries: the stale and other-group lines are
    // dropped, and the EURGBP and other-source lines are not shown.
    QCOMPARE(column(dialog.resultGrid(), 0), QStringList{"EURUSD"});
    QCOMPARE(column(dialog.resultGrid(), 2), QStringList{"LMAX Clearing"});
    QVERIFY(!column(dialog.groupSymbolGrid(), 0).contains("EURGBP"));
    QVERIFY(dialog.deleteButton()->isEnabled());

    // Selecting a group symbol selects the clearing symbol of the same standard name.
    const int gbp = rowOf(dialog.groupSymbolGrid(), "GBPUSD");
    dialog.groupSymbolGrid()->selectRow(gbp);
    dialog.selectGroupSymbol(gbp, true);
    QCOMPARE(dialog.clearingSymbolList()->currentItem()->text(), QStringLiteral("GBPUSD"));
    dialog.addMapping();
    dialog.addMapping(); // the same pair again is refused
    QCOMPARE(column(dialog.resultGrid(), 0), QStringList({"EURUSD", "GBPUSD"}));
    // EURUSD to a second clearing symbol is allowed.
    const int eur = rowOf(dialog.groupSymbolGrid(), "EURUSD");
    dialog.groupSymbolGrid()->selectRow(eur);
    dialog.clearingSymbolList()->setCurrentRow(
        listTexts(dialog.clearingSymbolList()).indexOf("EURJPY"));
    dialog.addMapping();
    // EURUSD to EURUSD, GBPUSD to GBPUSD and EURUSD to EURJPY.
    QCOMPARE(dialog.workingCopy().entries().size(), 3);
    // Delete the selected result row (the first EURUSD).
    dialog.resultGrid()->selectRow(0);
    dialog.deleteMapping();
    // Column 1 holds the clearing symbol, so this shows which two entries survived.
    QCOMPARE(column(dialog.resultGrid(), 1), QStringList({"GBPUSD", "EURJPY"}));

    QVERIFY(dialog.save());
    QCOMPARE(demo.saves, 1);
    const QStringList stored = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    // The stored list is a merge. Current entries are written for the LMAX key, and the stale
    // GBPUSD.gone and other-group lines disappear. The untraded EURGBP line and the other source's
    // line are kept untouched.
    QVERIFY(stored.contains("GBPUSD&" + key + "=real\\pro&GBPUSD&"));
    QVERIFY(stored.contains("EURUSD&" + key + "=real\\pro&EURJPY&"));
    QVERIFY(!stored.contains("EURUSD&" + key + "=real\\pro&EURUSD&"));
    QVERIFY(!stored.contains("GBPUSD&" + key + "=real\\pro&GBPUSD.gone&"));
    QVERIFY(!stored.contains("USDJPY&" + key + "=real\\ecn&USDJPY&"));
    QVERIFY(stored.contains("EURGBP&" + key + "=real\\pro&EURGBP&"));
    QVERIFY(stored.contains("EURUSD&1" + key + "=real\\pro&EURUSD&"));
    // Save also switches key_show on and leaves the in-memory list equal to what was stored.
    QCOMPARE(GetParamValue(stored, "key_show"), "on");
    QCOMPARE(demo.group->ListParamGroupUser, stored);
}

void TestGroupSetup::copyPasteAndSwitchingSources()
{
    Demo demo;
    QVERIFY(demo.open("admin"));
    TFormSetupGroup dialog(demo.seeded.session);
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));
    // Adds EURUSD and USDJPY, each mapped to the clearing symbol of the same name, under LMAX.
    for (const char *symbol : {"EURUSD", "USDJPY"}) {
        const int row = rowOf(dialog.groupSymbolGrid(), symbol);
        dialog.groupSymbolGrid()->selectRow(row);
        dialog.selectGroupSymbol(row, false);
        dialog.addMapping();
    }
    // Copies the current source's entries; switching sources below does not clear this buffer.
    dialog.copyMappings();
    // Switching writes the choice to the GroupSourceClearing setting, which is what the later
    // refill reads back.
    dialog.chooseClearing(demo.fix);
    QCOMPARE(ReadSettingInt("GroupSourceClearing"), demo.fix);
    QCOMPARE(dialog.resultGrid()->rowCount(), 1); // one empty row
    // Delete has nothing to act on with only the placeholder row.
    QVERIFY(!dialog.deleteButton()->isEnabled());
    dialog.pasteMappings();
    QCOMPARE(column(dialog.resultGrid(), 0), QStringList({"EURUSD", "USDJPY"}));
    QCOMPARE(column(dialog.resultGrid(), 2), QStringList({"Bridge FIX", "Bridge FIX"}));
    // Back to the first source: its unsaved entries are still there.
    dialog.chooseClearing(demo.lmax);
    // Each source keeps its own unsaved entries while the dialog switches between them.
    QCOMPARE(column(dialog.resultGrid(), 0).size(), 2);

    QVERIFY(dialog.save());
    const QStringList stored = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    // Both sources' entries reach the store; %1 appears twice because each group symbol maps to
    // the clearing symbol of the same name.
    for (const int key : {demo.lmax, demo.fix})
        for (const char *symbol : {"EURUSD", "USDJPY"})
            QVERIFY2(stored.contains(QStringLiteral("%1&%2=real\\pro&%1&").arg(symbol).arg(key)),
                     qPrintable(stored.join('|')));

    // The copy buffer lasts as long as the dialog: the next opening pastes it too.
    QVERIFY(dialog.fill(*demo.server, *demo.server->ListGroupMT4().GetGroupMT4("real\\ecn"), false,
                        demo.saver()));
    // The last chooseClearing call wrote LMAX's key over the Bridge FIX one, so LMAX is the source
    // restored here.
    QCOMPARE(dialog.clearingList()->currentData().toInt(), demo.lmax); // remembered
    dialog.pasteMappings();
    QCOMPARE(column(dialog.resultGrid(), 0), QStringList({"EURUSD", "USDJPY"}));
}

void TestGroupSetup::controllingAccount()
{
    Demo demo;
    QVERIFY(demo.open("admin"));
    TSource *fix = demo.seeded.session.GetSourcePK(demo.fix);
    // Naming Bridge FIX in control_margin moves margin control onto that source and shows the MT4
    // control page.
    SetParamValue(demo.server->ListParamSource, "control_margin", "Bridge FIX");
    // A group named "control" on the Bridge FIX source holds the candidate controlling accounts.
    auto control = std::make_unique<TGroupServer>();
    control->PK_GROUP_MT4 = 9900;
    control->PK_SOURCE = demo.fix;
    control->name_group = QStringLiteral("control");
    fix->ListGroupMT4().add(std::move(control));
    // Added as 9102 then 9101; the list below shows them in ascending order.
    for (const int login : {9102, 9101}) {
        auto user = TUserBridge::CreateNull();
        user->PK_USER = login;
        user->Login = login;
        user->group_mt4 = QStringLiteral("control");
        fix->AddUser(std::move(user));
    }
    QVERIFY(storeLines(
        demo.seeded.session, *demo.group,
        demo.group->ListParamGroupUser +
            QStringList{"Control_login=9102", QStringLiteral("Control_source=%1").arg(demo.fix)}));

    TFormSetupGroup dialog(demo.seeded.session);
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageMT4Control));
    QVERIFY(!dialog.pageShown(TFormSetupGroup::PageInternalControl));
    QCOMPARE(dialog.controlSourceList()->currentText(), QStringLiteral("Bridge FIX"));
    QCOMPARE(listTexts(dialog.controlGroupList()), QStringList{"control"});
    QCOMPARE(listTexts(dialog.controlUserList()), QStringList({"9101", "9102"}));
    // The stored link selects its account when the dialog opens.
    QCOMPARE(dialog.controlUserList()->currentItem()->text(), QStringLiteral("9102"));
    QCOMPARE(dialog.result().control->login, 9102);

    // Picking another account changes the result at once, before any save.
    dialog.controlUserList()->setCurrentRow(0);
    QCOMPARE(dialog.result().control->login, 9101);
    QCOMPARE(dialog.result().control->pkSource, demo.fix);
    // Clearing sets the login to 0, and Save then removes both Control_login and Control_source.
    dialog.clearControlLink();
    QCOMPARE(dialog.result().control->login, 0);
    QVERIFY(dialog.save());
    const QStringList stored = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    QVERIFY(GetParamValue(stored, "Control_login").isEmpty());
    QVERIFY(GetParamValue(stored, "Control_source").isEmpty());
}

void TestGroupSetup::controllingAccountNotListedIsKept_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("login"); // stored afterwards
    // The second column is the Control_login expected afterwards; an empty value means the key was
    // removed.
    QTest::newRow("Save keeps the link") << false << "9555";
    QTest::newRow("Clr link removes it") << true << "";
}

void TestGroupSetup::controllingAccountNotListedIsKept()
{
    QFETCH(bool, clear);
    QFETCH(QString, login);
    Demo demo;
    QVERIFY(demo.open("admin"));
    TSource *fix = demo.seeded.session.GetSourcePK(demo.fix);
    SetParamValue(demo.server->ListParamSource, "control_margin", "Bridge FIX");
    auto control = std::make_unique<TGroupServer>();
    control->PK_GROUP_MT4 = 9900;
    control->PK_SOURCE = demo.fix;
    control->name_group = QStringLiteral("control");
    fix->ListGroupMT4().add(std::move(control));
    auto listed = TUserBridge::CreateNull();
    listed->PK_USER = 9101;
    listed->Login = 9101;
    listed->group_mt4 = QStringLiteral("control");
    fix->AddUser(std::move(listed));
    // The stored controlling account is not among those listed to this manager (as one he
    // cannot see).
    QVERIFY(storeLines(
        demo.seeded.session, *demo.group,
        demo.group->ListParamGroupUser +
            QStringList{"Control_login=9555", QStringLiteral("Control_source=%1").arg(demo.fix)}));

    TFormSetupGroup dialog(demo.seeded.session);
    QVERIFY(dialog.fill(*demo.server, *demo.group, false, demo.saver()));
    QVERIFY(dialog.pageShown(TFormSetupGroup::PageMT4Control));
    QCOMPARE(listTexts(dialog.controlUserList()), QStringList{"9101"});
    // The stored account is not in the list, so nothing is selected, yet the result keeps the
    // stored login and source.
    QCOMPARE(dialog.controlUserList()->currentItem(), nullptr);
    QCOMPARE(dialog.result().control->login, 9555);
    QCOMPARE(dialog.result().control->pkSource, demo.fix);
    if (clear)
        dialog.clearControlLink();
    QVERIFY(dialog.save());
    const QStringList stored = storedLines(demo.seeded.session, demo.group->PK_GROUP_MT4);
    QCOMPARE(GetParamValue(stored, "Control_login"), login);
    // Control_source is stored exactly when Control_login is, and with the Bridge FIX key.
    QCOMPARE(GetParamValue(stored, "Control_source"),
             login.isEmpty() ? QString() : QString::number(demo.fix));
}

void TestGroupSetup::extendedPatterns()
{
    TFormExtended dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Extended map symbol"));
    dialog.setPatterns({"EUR*=>*.a"});
    // Adding appends the pattern "*=>*" and puts it into the editor for changing.
    dialog.addPattern();
    QCOMPARE(dialog.patterns(), QStringList({"EUR*=>*.a", "*=>*"}));
    QCOMPARE(dialog.editor()->text(), QStringLiteral("*=>*"));
    dialog.editor()->clear();
    // Typing edits the newly added row in place rather than adding another.
    QTest::keyClicks(dialog.editor(), "GBP*=>*.b");
    QCOMPARE(dialog.patterns(), QStringList({"EUR*=>*.a", "GBP*=>*.b"}));
    // Selecting a row loads its pattern into the editor; delete then removes that current row.
    dialog.list()->setCurrentRow(0);
    QCOMPARE(dialog.editor()->text(), QStringLiteral("EUR*=>*.a"));
    dialog.deletePattern();
    QCOMPARE(dialog.patterns(), QStringList{"GBP*=>*.b"});
}

QTEST_MAIN(TestGroupSetup)
#include "tst_groupsetup.moc"
