// The copier setup dialogs: the forms read from and written to parameter lists (defaults, "."
// whatever the locale), the mapping dialog's pairing rules, and the widgets drawing them.

#include "views/copier/copiersetup.h"
#include "views/copier/symbolmapping.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "model/symbol.h"
#include "views/copier/copierdialoghost.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

void addSymbols(TSource &source, const QStringList &names)
{
    // Keys start at PK_SOURCE * 100 and rise by one per name before use, so source 3 gets 301,
    // 302, and so on; sources with fewer than 100 symbols each never share a key.
    int pk = source.PK_SOURCE * 100;
    for (const QString &name : names) {
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->PK_SymbolSource = ++pk;
        symbol->Name_many = name;
        source.AddSymbol(std::move(symbol));
    }
}

// Each group belongs to the source through PK_SOURCE, and params becomes the group's user
// parameter list, which is where the mapping lines such as "GBPUSD%4%live=GBPUSD.m" are read from.
void addGroup(TSource &source, int pk, const QString &name, const QStringList &params = {})
{
    auto group = std::make_unique<TGroupServer>();
    group->PK_GROUP_MT4 = pk;
    group->PK_SOURCE = source.PK_SOURCE;
    group->name_group = name;
    group->ListParamGroupUser = params;
    // The source's group list takes ownership; the dialog later reads the groups in the order they
    // were added.
    source.ListGroupMT4().add(std::move(group));
}

} // namespace

// Each private slot is one Qt Test case, and a slot ending in _data supplies the rows for the slot
// of the same name.
class TestCopierDialogs final : public QObject
{
    Q_OBJECT

private slots:
    // cleanup runs after every test function, so the German default locale set in
    // numbersUseADotInAnyLocale cannot change how later tests format or parse numbers.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void defaultsForm_data();
    void defaultsForm();
    void numbersUseADotInAnyLocale();
    void ruleSettingsKeepOtherLines();
    void mappingPairsEachSymbolOnce();
    void mappingLoadsStoredPairsOfTheGroupPair();
    void mappingDialogOnTwoSources();
    void mappingWithoutGroupsSaysWhy_data();
    void mappingWithoutGroupsSaysWhy();
};

// Each row pairs a parameter list with the form fields that CopierDefaultsForm::fromParams must
// produce from it.
void TestCopierDialogs::defaultsForm_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("roundMode");
    QTest::addColumn<int>("scalling");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("balance");
    QTest::addColumn<bool>("query");

    // With no lines stored, every field takes its default: round mode 1, scalling 0, ratio 1,
    // balance 1, and the query box unticked.
    QTest::newRow("nothing stored: a lower, ratio, 1, 1, off")
        << QStringList{} << 1 << 0 << 1.0 << 1.0 << false;
    QTest::newRow("stored values")
        << QStringList{"CopyerRoundMode=2", "CopyerScalling=1", "CopyerRatioValue=0.25",
                       "CopyerBalance=3.5", "QueryValueOrder=on"}
        << 2 << 1 << 0.25 << 3.5 << true;
    QTest::newRow("not numbers take the defaults")
        << QStringList{"CopyerRoundMode=x", "CopyerScalling=", "CopyerRatioValue=abc",
                       "CopyerBalance=nan"}
        << 1 << 0 << 1.0 << 1.0 << false;
    // Round mode 2 and scalling 1 are accepted in the row above, but 3 and -1 are not, so each
    // falls back to its default rather than being clamped.
    QTest::newRow("choices out of range take the defaults")
        << QStringList{"CopyerRoundMode=3", "CopyerScalling=-1"} << 1 << 0 << 1.0 << 1.0 << false;
    // "1,5" reads as 1.5 whatever the locale, and a balance of 12000 is held at 9999, the top of
    // the range the form keeps.
    QTest::newRow("a comma is read as the separator; numbers kept in range")
        << QStringList{"CopyerRatioValue=1,5", "CopyerBalance=12000"} << 1 << 0 << 1.5 << 9999.0
        << false;
    // The check is case-sensitive, so "On" leaves the box unticked.
    QTest::newRow("only \"on\" ticks the box")
        << QStringList{"QueryValueOrder=On"} << 1 << 0 << 1.0 << 1.0 << false;
}

// Three checks per row: the parsing, the widget round trip, and writing the form out and reading
// it back in.
void TestCopierDialogs::defaultsForm()
{
    QFETCH(QStringList, params);
    QFETCH(int, roundMode);
    QFETCH(int, scalling);
    QFETCH(double, ratio);
    QFETCH(double, balance);
    QFETCH(bool, query);
    // fromParams is static, so the form is parsed without any widget.
    const CopierDefaultsForm form = CopierDefaultsForm::fromParams(params);
    QCOMPARE(form.roundMode, roundMode);
    QCOMPARE(form.scalling, scalling);
    QCOMPARE(form.ratio, ratio);
    QCOMPARE(form.balance, balance);
    QCOMPARE(form.queryValueOrder, query);

    // The widget shows the form and hands back the same.
    TFormSetupCopyer dialog;
    QCOMPARE(dialog.windowTitle(), QString("Setup Copyer default"));
    dialog.setForm(form);
    // Every field must survive the widget's controls unchanged, so any clamping in the controls
    // must match the form's own ranges.
    QCOMPARE(dialog.form(), form);
    // What it writes reads back as itself.
    QCOMPARE(CopierDefaultsForm::fromParams(form.edits()), form);
}

void TestCopierDialogs::numbersUseADotInAnyLocale()
{
    // German uses a comma as its decimal separator, so locale-aware formatting would give
    // "1,500000" here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CopierDefaultsForm form;
    form.roundMode = 0;
    form.ratio = 1.5;
    // 0.000001 has exactly six decimals, so with six places it is written as "0.000001" and not
    // rounded to zero.
    form.balance = 0.000001;
    form.queryValueOrder = true;
    // All five keys are written in a fixed order, including scalling, which is left at its default
    // of 0; numbers are written with six decimals.
    QCOMPARE(form.edits(),
             (QStringList{"CopyerRoundMode=0", "CopyerScalling=0", "CopyerRatioValue=1.500000",
                          "CopyerBalance=0.000001", "QueryValueOrder=on"}));
    TFormSetupCopyer dialog;
    dialog.setForm(form);
    // The spin box is found by its object name, so renaming "EditRatioValue" breaks this lookup.
    auto *ratio = dialog.findChild<QDoubleSpinBox *>("EditRatioValue");
    QVERIFY(ratio);
    QCOMPARE(ratio->text(), QString("1.500000"));
    QCOMPARE(dialog.form().edits(), form.edits());
}

// applyTo rewrites only the copier keys: unrelated lines such as "$", "trade_max=100" and
// "EURUSD=on" keep their text and their places.
void TestCopierDialogs::ruleSettingsKeepOtherLines()
{
    const QStringList params{"$", "trade_max=100", "CopyerRatioValue=2", "EURUSD=on"};
    RuleSettingsForm form = RuleSettingsForm::fromParams(params);
    // Only CopyerRatioValue is present, so the other two fields keep their defaults of 0 and 1.0.
    QCOMPARE(form, (RuleSettingsForm{0, 2.0, 1.0}));
    form.scalling = 1;
    form.balance = 0.5;
    // The existing ratio line is rewritten where it stands with six decimals, and the two keys
    // that were missing are appended after the last line, scalling before balance.
    QCOMPARE(form.applyTo(params),
             (QStringList{"$", "trade_max=100", "CopyerRatioValue=2.000000", "EURUSD=on",
                          "CopyerScalling=1", "CopyerBalance=0.500000"}));
    TFormSetupCopyUser dialog;
    // The title is compared exactly, including its trailing space.
    QCOMPARE(dialog.windowTitle(), QString("Setup copy "));
    dialog.setForm(form);
    QCOMPARE(dialog.form(), form);
}

// Each symbol is in its list or in one pair, never both: add takes both symbols out of their
// lists, and remove puts them back.
void TestCopierDialogs::mappingPairsEachSymbolOnce()
{
    SymbolMappingModel model;
    // The first list holds the master symbols and the second the slave symbols; both selections
    // start on row 0.
    model.open({"EUR/USD", "GBPUSD", "XAUUSD"}, {"GBPUSD.m", "EURUSD.m"});
    QCOMPARE(model.masterSelected(), 0);
    QCOMPARE(model.slaveSelected(), 0);
    QVERIFY(model.addEnabled());
    QVERIFY(!model.deleteEnabled());
    QVERIFY(!model.remove()); // no pair to delete

    // EUR/USD has no slave of that exact name: the canonical name finds EURUSD.m.
    QVERIFY(model.selectMaster(0));
    // The suggestion moves the slave selection from row 0 to row 1, EURUSD.m.
    QCOMPARE(model.slaveSelected(), 1);
    QVERIFY(model.add());
    // The master name is padded to 14 characters before "-> ": "EUR/USD" has 7, so 7 spaces follow
    // it.
    QCOMPARE(model.pairTexts(), QStringList{"EUR/USD       -> EURUSD.m"});
    QCOMPARE(model.masterSymbols(), (QStringList{"GBPUSD", "XAUUSD"}));
    QCOMPARE(model.slaveSymbols(), QStringList{"GBPUSD.m"});
    // The removed entries' places: the entry now there, or the last one.
    QCOMPARE(model.masterSelected(), 0);
    QCOMPARE(model.slaveSelected(), 0);
    QVERIFY(model.deleteEnabled());

    // No suggestion for XAUUSD: the slave selection stays (the dialog beeps).
    QVERIFY(!model.selectMaster(1));
    QCOMPARE(model.masterSelected(), 1);
    QCOMPARE(model.slaveSelected(), 0);
    QVERIFY(model.add()); // XAUUSD -> GBPUSD.m: the manager may still pair them
    QVERIFY(model.slaveSymbols().isEmpty());
    // With the slave list empty, the add button is off and add() returns false.
    QVERIFY(!model.addEnabled());
    QVERIFY(!model.add());

    // Deleting gives both symbols back, appended and selected.
    model.selectPair(0);
    QVERIFY(model.remove());
    QVERIFY(model.addEnabled());
    QCOMPARE(model.masterSymbols(), (QStringList{"GBPUSD", "EUR/USD"}));
    QCOMPARE(model.slaveSymbols(), QStringList{"EURUSD.m"});
    // The returned symbols become the selected rows: EUR/USD at row 1 after GBPUSD, and EURUSD.m
    // at row 0.
    QCOMPARE(model.masterSelected(), 1);
    QCOMPARE(model.slaveSelected(), 0);
    QCOMPARE(model.pairs(), (std::vector<SymbolPair>{{"XAUUSD", "GBPUSD.m"}}));
    // The remaining pair moves to index 0 and is selected; removing it leaves no pair, so the
    // selection becomes -1.
    QCOMPARE(model.pairSelected(), 0);
    QVERIFY(model.remove());
    QVERIFY(!model.deleteEnabled());
    QCOMPARE(model.pairSelected(), -1);
}

void TestCopierDialogs::mappingLoadsStoredPairsOfTheGroupPair()
{
    // A mapping line is master%key%slaveGroup=slave; only the lines with key 4 and group "real"
    // belong to the pair of groups loaded below.
    const QStringList params{"key_show=on", "EURUSD%4%real=EURUSD.m", "GBPUSD%4%real=GONE.m",
                             "USDJPY%4%real=USDJPY.m", "EURUSD%4%demo=EURUSD.d"};
    SymbolMappingModel model;
    model.open({"EURUSD", "GBPUSD", "USDJPY"}, {"EURUSD.m", "USDJPY.m", "EURUSD.d"});
    // GBPUSD's stored slave GONE.m is not in the slave list, so that pair is skipped and GBPUSD
    // stays among the master symbols.
    model.loadStored(params, 4, "real");
    // From the last line to the first; a pair whose slave symbol is gone is not shown.
    QCOMPARE(model.pairs(),
             (std::vector<SymbolPair>{{"USDJPY", "USDJPY.m"}, {"EURUSD", "EURUSD.m"}}));
    QCOMPARE(model.masterSymbols(), QStringList{"GBPUSD"});
    // Saved at once: the same pairs, in reverse, and the vanished one dropped.
    QCOMPARE(ReplaceMappingLines(params, 4, "real", model.pairs()),
             (QStringList{"key_show=on", "EURUSD%4%demo=EURUSD.d", "USDJPY%4%real=USDJPY.m",
                          "EURUSD%4%real=EURUSD.m"}));
    // Another slave group: the shown pairs go back first, then that group's pairs come.
    model.loadStored(params, 4, "demo");
    // The pairs go back in shown order, so the lists become GBPUSD, USDJPY, EURUSD and EURUSD.d,
    // USDJPY.m, EURUSD.m; the demo pair then takes EURUSD and EURUSD.d.
    QCOMPARE(model.pairs(), (std::vector<SymbolPair>{{"EURUSD", "EURUSD.d"}}));
    QCOMPARE(model.masterSymbols(), (QStringList{"GBPUSD", "USDJPY"}));
    QCOMPARE(model.slaveSymbols(), (QStringList{"USDJPY.m", "EURUSD.m"}));
}

void TestCopierDialogs::mappingDialogOnTwoSources()
{
    auto master = std::make_unique<TSource>(3, "Master", QStringList{"SOURCE=MT4_SERVER"});
    auto slave = std::make_unique<TSource>(4, "Slave", QStringList{"SOURCE=MT4_SERVER"});
    addSymbols(*master, {"EURUSD", "GBPUSD"});
    addSymbols(*slave, {"EURUSD.m", "GBPUSD.m"});
    // The stored line carries the slave source's key 4 and the slave group "live", so it matches
    // the first group of each side, which load selects.
    addGroup(*master, 31, "real", {"GBPUSD%4%live=GBPUSD.m"});
    addGroup(*master, 32, "demo");
    addGroup(*slave, 41, "live");
    addGroup(*slave, 42, "test");

    TFormSetupMapping dialog;
    QCOMPARE(dialog.windowTitle(), QString("Setup mapping"));
    dialog.load(*master, *slave);
    auto *result = dialog.findChild<QListWidget *>("ListBoxResult");
    auto *src = dialog.findChild<QListWidget *>("ListBoxSrc");
    auto *add = dialog.findChild<QToolButton *>("SpeedButtonAddCompare");
    auto *remove = dialog.findChild<QToolButton *>("SpeedButtonDeleteCompare");
    QVERIFY(result && src && add && remove);
    // The first groups' stored pair is shown.
    QCOMPARE(result->count(), 1);
    QCOMPARE(result->item(0)->text(), QString("GBPUSD        -> GBPUSD.m"));
    // ListBoxSrc lists the master symbols; GBPUSD is already paired, so only EURUSD is left.
    QCOMPARE(src->count(), 1);
    QVERIFY(remove->isEnabled());

    // The dialog holds copies: the sources may go while it is open.
    master.reset();
    slave.reset();
    src->setCurrentRow(0); // EURUSD suggests EURUSD.m
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(result->count(), 2);
    // The master list is now empty, so the add button turns off.
    QVERIFY(!add->isEnabled());
    // The choice reports the master group's key, the slave group's name, and the pairs in the
    // order they are shown.
    const MappingChoice choice = dialog.choice();
    QCOMPARE(choice.pkMasterGroup, 31);
    QCOMPARE(choice.slaveGroup, QString("live"));
    QCOMPARE(choice.pairs,
             (std::vector<SymbolPair>{{"GBPUSD", "GBPUSD.m"}, {"EURUSD", "EURUSD.m"}}));

    // Another slave group: the pairs go back to the lists before its own (none) are loaded.
    dialog.slaveGroups()->setCurrentIndex(1);
    // UpdateResult reloads the pairs for the chosen pair of groups; "test" has no stored lines, so
    // the list is empty and both master symbols are back.
    dialog.UpdateResult();
    QCOMPARE(result->count(), 0);
    QCOMPARE(src->count(), 2);
    QVERIFY(!remove->isEnabled());
}

void TestCopierDialogs::mappingWithoutGroupsSaysWhy_data()
{
    QTest::addColumn<bool>("masterGroups");
    QTest::addColumn<bool>("slaveGroups");
    // When the text is empty, Save must be on and the refusal must be empty; otherwise the refusal
    // must contain this text.
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: Save is on
    QTest::newRow("both have groups") << true << true << "";
    QTest::newRow("master without groups") << false << true << "Master has no MT4 groups";
    QTest::newRow("slave without groups") << true << false << "Slave has no MT4 groups";
    // When neither side has groups, the expected text names the master.
    QTest::newRow("neither has groups") << false << false << "Master has no MT4 groups";
}

void TestCopierDialogs::mappingWithoutGroupsSaysWhy()
{
    QFETCH(bool, masterGroups);
    QFETCH(bool, slaveGroups);
    QFETCH(QString, refusal);
    TSource master(3, "Master", QStringList{"SOURCE=MT4_SERVER"});
    TSource slave(4, "Slave", QStringList{"SOURCE=MT4_SERVER"});
    addSymbols(master, {"EURUSD"});
    addSymbols(slave, {"EURUSD.m"});
    if (masterGroups)
        addGroup(master, 31, "real");
    if (slaveGroups)
        addGroup(slave, 41, "live");
    TFormSetupMapping dialog;
    // load decides from the group lists both whether Save is on and the text of the refusal.
    dialog.load(master, slave);
    // Never a Save that closes as if it had stored something: the dialog says why it cannot.
    QCOMPARE(dialog.saveButton()->isEnabled(), refusal.isEmpty());
    QVERIFY2(refusal.isEmpty() ? dialog.saveRefusal().isEmpty()
                               : dialog.saveRefusal().contains(refusal),
             qPrintable(dialog.saveRefusal()));
    auto *message = dialog.findChild<QLabel *>("LabelMessage");
    QVERIFY(message);
    // The message label shows the refusal word for word, so it is empty whenever Save is on.
    QCOMPARE(message->text(), dialog.saveRefusal());
}

// QTEST_MAIN creates the application object that the widgets need and runs each private slot; the
// .moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestCopierDialogs)
#include "tst_copierdialogs.moc"
