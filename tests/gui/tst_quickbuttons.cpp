/*
 * Tests quick buttons, from their six-character stored form through to the rights list they live
 * in. TDefButton::Create reads a form into add and sub values and GetRezString writes it back.
 * LoadListFastOrders and QuickButtons::StoredForms read the numbered FastButton_ keys of a rights
 * list. The setup grid and its model turn rows into buttons, refusing values or counts that do not
 * fit, and QuickButtons::Save rewrites the manager's stored PERMISSION text. The database tests
 * log in as admin on a seeded session and check the row through a second writer connection, as
 * another program would see it.
 */
#include "database/dbquery.h"
#include "database/dbsession.h"
#include "views/trades/existingorder.h"
#include "views/trades/quickbuttons.h"
#include "foundation/paramlist.h"
#include "model/order.h"
#include "model/source.h"
#include "session/consolesession.h"
#include "session/quickbuttons.h"
#include "support/harness.h"
#include "support/livesession.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using TestSupport::SeededSession;

// Overwrites the manager's whole PERMISSION text, each line ended by CRLF, and reports whether the
// statement ran.
bool writePermission(DbSession &db, int pkManager, const QStringList &lines)
{
    DbQuery query(db, QStringLiteral("UPDATE USER_MANAGER SET PERMISSION = :P "
                                     "WHERE PK_USER_MANAGER = :K"));
    query.bind(QStringLiteral(":P"), ParamListToText(lines));
    query.bind(QStringLiteral(":K"), pkManager);
    return ExecQuery(query);
}

// Reads the manager's PERMISSION text back as a list; a failed query or a missing row gives an
// empty list.
QStringList readPermission(DbSession &db, int pkManager)
{
    DbQuery query(db, QStringLiteral("SELECT PERMISSION FROM USER_MANAGER "
                                     "WHERE PK_USER_MANAGER = :K"));
    query.bind(QStringLiteral(":K"), pkManager);
    if (!OpenQuery(query) || !query.next())
        return {};
    return ParamTextToList(query.fieldText(QStringLiteral("PERMISSION")));
}

// Keeps the lines whose key starts with FastButton_ in any letter case, in stored order, so keys
// written in another case are compared too.
QStringList fastButtonLines(const QStringList &permission)
{
    QStringList lines;
    for (const QString &line : permission)
        if (line.startsWith(QLatin1String("FastButton_"), Qt::CaseInsensitive))
            lines << line;
    return lines;
}

// Creates the seeded database and logs in as admin; on either failure error says why and false is
// returned.
bool loggedIn(SeededSession &seeded, QString *error)
{
    if (!seeded.create(false, error))
        return false;
    if (seeded.session
            .login(QStringLiteral("admin"), TestSupport::DemoPassword, LoginPlace::StartUp)
            .status != LoginStatus::LoggedIn) {
        *error = QStringLiteral("admin could not log in");
        return false;
    }
    return true;
}

} // namespace

class TestQuickButtons final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void storedFormReadBack_data();
    void storedFormReadBack();
    void storedFormWritten_data();
    void storedFormWritten();
    void buttonsFromTheRights();
    void setupGridRows();
    void setupRefusesWhatDoesNotFit();
    void saveReplacesEveryStoredButton();
    void failedSaveIsReported();
};

void TestQuickButtons::storedFormReadBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("made");
    QTest::addColumn<int>("add");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("storedAgain");

    // The first three characters are the add value and the last three the sub value. The caption
    // puts the sub in brackets with a minus, before the add, so 5 and 10 read "(-10)5".
    QTest::newRow("005010") << "005010" << true << 5 << 10 << "(-10)5"
                            << "005010";
    // AAA marks an unset half, read as -1 and left out of the caption.
    QTest::newRow("AAA010") << "AAA010" << true << -1 << 10 << "(-10)"
                            << "AAA010";
    QTest::newRow("010AAA") << "010AAA" << true << 10 << -1 << "10"
                            << "010AAA";
    // A form must be six characters with at least one half set; otherwise Create gives no button.
    QTest::newRow("AAA twice") << "AAAAAA" << false << 0 << 0 << ""
                               << "";
    QTest::newRow("five characters") << "00501" << false << 0 << 0 << ""
                                     << "";
    QTest::newRow("seven characters") << "0050100" << false << 0 << 0 << ""
                                      << "";
    // Zeros make a button, but a zero value writes back as AAA.
    QTest::newRow("zeros: a button without caption, stored as AAA")
        << "000000" << true << 0 << 0 << ""
        << "AAAAAA";
    // A half that is not three digits counts as unset: "0x5" gives -1 while "007" gives 7.
    QTest::newRow("letters in one half") << "0x5007" << true << -1 << 7 << "(-7)"
                                         << "AAA007";
}

void TestQuickButtons::storedFormReadBack()
{
    QFETCH(QString, stored);
    QFETCH(bool, made);
    QFETCH(int, add);
    QFETCH(int, sub);
    QFETCH(QString, caption);
    QFETCH(QString, storedAgain);
    const std::optional<TDefButton> button = TDefButton::Create(stored);
    QCOMPARE(button.has_value(), made);
    if (!made)
        return;
    QCOMPARE(button->val_add, add);
    QCOMPARE(button->val_sub, sub);
    QCOMPARE(button->Caption(), caption);
    QCOMPARE(button->GetRezString(), storedAgain);
}

void TestQuickButtons::storedFormWritten_data()
{
    QTest::addColumn<int>("add");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("stored");
    QTest::newRow("5 and 10") << 5 << 10 << "005010";
    // Any value below 1 is written as AAA; others are padded to three digits, so 1 becomes 001.
    QTest::newRow("0 and 10") << 0 << 10 << "AAA010";
    QTest::newRow("999 and 1") << 999 << 1 << "999001";
    QTest::newRow("unset") << -1 << -1 << "AAAAAA";
    QTest::newRow("negative") << -5 << 20 << "AAA020";
}

void TestQuickButtons::storedFormWritten()
{
    QFETCH(int, add);
    QFETCH(int, sub);
    QFETCH(QString, stored);
    TDefButton button;
    button.val_add = add;
    button.val_sub = sub;
    QCOMPARE(button.GetRezString(), stored);
}

void TestQuickButtons::buttonsFromTheRights()
{
    // Read in number order up to the first missing key; a form that makes no button is skipped.
    const QStringList rights{"ShowTrade=on",        "FastButton_0=005010", "FastButton_1=AAAAAA",
                             "FastButton_2=AAA020", "FastButton_4=001001", "EditTrade=on"};
    // FastButton_3 is missing, so FastButton_4 is never read. FastButton_1 makes no button, so
    // LoadListFastOrders skips it while StoredForms keeps its text.
    const std::vector<TDefButton> buttons = LoadListFastOrders(rights);
    QCOMPARE(FastButtonForms(buttons), QStringList({"005010", "AAA020"}));
    QCOMPARE(QuickButtons::StoredForms(rights), QStringList({"005010", "AAAAAA", "AAA020"}));

    // The existing-order dialog places them right of its setup button, 45 pixels wide.
    ConsoleSession session;
    TSource source(3, "Clearing", {"SOURCE=LMAX"});
    TOrderMainNew order;
    order.ParentOrder = &source;
    TFormParamOrdersNew dialog(session, source, order);
    dialog.LoadListFastOrders(rights);
    const QList<QPushButton *> placed = dialog.findChildren<QPushButton *>("QuickButton");
    QCOMPARE(placed.size(), 2);
    QCOMPARE(placed.at(0)->text(), QString("(-10)5"));
    QCOMPARE(placed.at(1)->text(), QString("(-20)"));
    QCOMPARE(placed.at(0)->width(), TDefButton::Width);
    // Loading an empty list removes the placed buttons again.
    dialog.LoadListFastOrders({});
    QCOMPARE(dialog.findChildren<QPushButton *>("QuickButton").size(), 0);
}

void TestQuickButtons::setupGridRows()
{
    // Column 0 numbers the rows, column 1 holds add and column 2 holds sub.
    TFortSetupClearingOrders setup({});
    QCOMPARE(setup.windowTitle(), QString("Setup "));
    QCOMPARE(setup.grid()->horizontalHeaderItem(2)->text(), QString("Sub tick "));
    QCOMPARE(setup.grid()->rowCount(), 1); // one empty row
    setup.addClicked();                    // fills the empty row
    QCOMPARE(setup.grid()->rowCount(), 1);
    QCOMPARE(setup.grid()->item(0, 1)->text(), QString("0"));
    setup.grid()->item(0, 1)->setText("5");
    setup.grid()->item(0, 2)->setText("10");
    setup.addClicked();
    setup.grid()->item(1, 2)->setText("20");
    setup.addClicked();
    setup.grid()->item(2, 1)->setText("x"); // not an integer: no button
    QCOMPARE(setup.grid()->item(2, 0)->text(), QString("3"));
    setup.grid()->setCurrentCell(1, 1);
    setup.deleteClicked();
    QCOMPARE(setup.grid()->rowCount(), 2);
    QCOMPARE(setup.grid()->item(1, 0)->text(), QString("2")); // renumbered
    QVERIFY(setup.saveClicked());
    // The row with sub 20 was deleted and the remaining x row makes no button, so one form is
    // left.
    QCOMPARE(FastButtonForms(setup.buttons()), QStringList{"005010"});

    // "del" on the only row empties it.
    QuickButtonSetupModel model({});
    model.addRow();
    // Removing the last row leaves one default empty row rather than none.
    model.removeRow(0);
    QCOMPARE(model.rows().size(), 1);
    QCOMPARE(model.rows().first(), QuickButtonSetupModel::Row{});
}

void TestQuickButtons::setupRefusesWhatDoesNotFit()
{
    TDefButton kept;
    kept.val_add = 5;
    kept.val_sub = 10;
    TFortSetupClearingOrders setup({kept});
    // 1000 needs four digits, more than the three a stored half holds.
    setup.grid()->item(0, 1)->setText("1000");
    QVERIFY(!setup.saveClicked());
    QVERIFY2(setup.message().contains("three digits"), qPrintable(setup.message()));
    QCOMPARE(FastButtonForms(setup.buttons()), QStringList{"005010"}); // nothing replaced

    QuickButtonSetupModel many({});
    // One row more than MaxCount allows, so buttons() refuses with a message naming the limit.
    for (int i = 0; i < QuickButtons::MaxCount + 1; ++i)
        many.addRow();
    QString refusal;
    QVERIFY(!many.buttons(&refusal));
    QVERIFY2(refusal.contains("At most 11"), qPrintable(refusal));
}

void TestQuickButtons::saveReplacesEveryStoredButton()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(loggedIn(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    const int pk = session.manager().Main_PK_MANAGER;
    // A second connection writes and reads the row directly, bypassing the session's copy of the
    // rights.
    std::unique_ptr<DbSession> other = seeded.writer();
    // Stored meanwhile by another program: stray numbers and a right the session never read.
    QStringList rights = readPermission(*other, pk);
    rights << "FastButton_0=001001"
           << "FastButton_3=002002"
           << "fastbutton_7=003003"
           << "FastButton_1=004004"
           << "FastButton_X=keep";
    // A key added in front, which the save must keep.
    rights.prepend("email=other@example.org");
    QVERIFY(writePermission(*other, pk, rights));

    QStringList stored;
    // Save reads the row as it now stands and drops every numbered FastButton_ key, whatever its
    // case or number. It appends the given forms as FastButton_0 onward and returns the written
    // list in stored.
    QCOMPARE(QuickButtons::Save(session, {"005010", "AAA020"}, &stored), ActionResult::Saved);
    const QStringList read = readPermission(*other, pk);
    QCOMPARE(read, stored);
    // FastButton_X has no number, so it stays in place and the new keys follow it.
    QCOMPARE(fastButtonLines(read),
             QStringList({"FastButton_X=keep", "FastButton_0=005010", "FastButton_1=AAA020"}));
    QCOMPARE(GetParamValue(read, "email"), QString("other@example.org"));
    // A right already in the row comes through the rewrite unchanged.
    QVERIFY(GetParamOnOff(read, "ShowAdmin", false));
    QCOMPARE(FastButtonForms(LoadListFastOrders(read)), QStringList({"005010", "AAA020"}));

    // Saving none removes them all.
    QCOMPARE(QuickButtons::Save(session, {}, &stored), ActionResult::Saved);
    QCOMPARE(fastButtonLines(readPermission(*other, pk)), QStringList{"FastButton_X=keep"});
    // Shuts the session down while the seeded database still exists.
    session.shutdown();
}

void TestQuickButtons::failedSaveIsReported()
{
    QString error;
    SeededSession seeded;
    QVERIFY2(loggedIn(seeded, &error), qPrintable(error));
    ConsoleSession &session = seeded.session;
    std::unique_ptr<DbSession> other = seeded.writer();
    // Deleting the manager's row leaves the save nothing to update.
    DbQuery remove(*other, QStringLiteral("DELETE FROM USER_MANAGER WHERE PK_USER_MANAGER = :K"));
    remove.bind(QStringLiteral(":K"), session.manager().Main_PK_MANAGER);
    QVERIFY(ExecQuery(remove));

    // A save that changes no row counts as not saved.
    QCOMPARE(QuickButtons::Save(session, {"005010"}), ActionResult::NotSaved);
    TSource source(3, "Clearing", {"SOURCE=LMAX"});
    TOrderMainNew order;
    order.ParentOrder = &source;
    TFormParamOrdersNew dialog(session, source, order);
    TDefButton button;
    button.val_add = 5;
    // The dialog reports the failure in its message and places no buttons.
    QVERIFY(!dialog.storeQuickButtons({button}));
    QCOMPARE(dialog.message(), QString("The quick buttons were not saved"));
    QCOMPARE(dialog.findChildren<QPushButton *>("QuickButton").size(), 0); // not placed
    session.shutdown();

    // Without a logged-in manager there is no row to write, so the save is not made.
    ConsoleSession nobody; // nobody logged in
    QCOMPARE(QuickButtons::Save(nobody, {"005010"}), ActionResult::NotSaved);
}

QTEST_MAIN(TestQuickButtons)
#include "tst_quickbuttons.moc"
