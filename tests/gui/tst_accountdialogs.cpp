// The small dialogs of the Accounts and Exposure tabs: the exposure orders rows, the deposit
// change and the copy settings, as pure classes and as thin widgets.

#include "views/accounts/copysettings.h"
#include "views/accounts/depositchange.h"
#include "views/exposure/exposureorders.h"
#include "support/exposurefixture.h"
#include "foundation/texts.h"
#include "support/harness.h"

#include <QAbstractItemModelTester>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <limits>

using TestSupport::ExposureFixture;

namespace {

// EURUSD orders of every book, side and sight, with names for the table below.
struct OrdersBook
{
    // Nine named orders on the fixture: three EURUSD market orders plus one pending and one GBPUSD
    // order in the A book, and one each for the B, moving, hidden and filtered members.
    explicit OrdersBook(SourceList &list) : fx(list)
    {
        add("a1", fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 100000, 1.10000));
        // Only a1 gets a clearing cover, at 1.10005, which is why the clearing row lists a1 alone.
        fx.cover(named.value("a1"), 1.10005);
        add("a2", fx.open(fx.aBook, "EURUSD", ORDER_BUY_BRIDGE, 50000, 1.10020));
        add("a3", fx.open(fx.aBook, "EURUSD", ORDER_SELL_BRIDGE, 30000, 1.10100));
        add("pending", fx.open(fx.aBook, "EURUSD", ORDER_BUY_LIMIT_BRIDGE, 100000, 1.09000));
        add("gbp", fx.open(fx.aBook, "GBPUSD", ORDER_BUY_BRIDGE, 100000, 1.25000));
        add("b1", fx.open(fx.bBook, "EURUSD", ORDER_BUY_BRIDGE, 200000, 1.10010));
        add("m1", fx.open(fx.moving, "EURUSD", ORDER_BUY_BRIDGE, 10000, 1.10030));
        add("h1", fx.open(fx.hidden, "EURUSD", ORDER_BUY_BRIDGE, 500000, 1.09000));
        add("f1", fx.open(fx.filtered, "EURUSD", ORDER_BUY_BRIDGE, 70000, 1.10000));
        // Putting the filtered account into the filter's set is what keeps f1 out of the rows when
        // the rules carry this filter.
        filter.accounts.insert(fx.filtered);
    }
    void add(const char *name, TOrderMainNew *order)
    {
        named.insert(QString::fromLatin1(name), order);
        // Row tickets come back as text, so the ticket number in text maps back to the order's
        // name.
        byTicket.insert(QString::number(order->IdentOrder), QString::fromLatin1(name));
    }
    ExposureFixture fx;
    TestSupport::SetFilter filter;
    QHash<QString, TOrderMainNew *> named;
    QHash<QString, QString> byTicket;
};

// Marks a scaling left unedited; -1 can't be an edit because the scaling field's minimum is 0.01.
constexpr double None = -1;

} // namespace

class TestAccountDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }

    // The rows of a line: its side and symbol only, the boxes' books, the manager's sight and
    // the filter; with a clearing source only the orders covered there.
    void exposureOrderRows_data()
    {
        // Side 1 is buy and 0 is sell, as the captions checked below show.
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("aCopy");
        QTest::addColumn<bool>("bCopy");
        QTest::addColumn<bool>("clearing");
        QTest::addColumn<QStringList>("orders");
        QTest::addColumn<QString>("lots");

        const QString eur = QStringLiteral("EURUSD");
        // Lots add the units of the rows shown at 100000 a lot: a1 100000 + a2 50000 + b1 200000 +
        // m1 10000 = 360000, so 3.60; pending, gbp, h1 and f1 stay out.
        QTest::newRow("buy, both books") << 1 << eur << true << true << false
                                         << QStringList{"a1", "a2", "b1", "m1"} << "Lot 3.60";
        // Without the A box only b1 and m1 remain: 210000 units, 2.10.
        QTest::newRow("buy, A unticked") << 1 << eur << false << true << false
                                         << QStringList{"b1", "m1"} << "Lot 2.10";
        // Without the B box the moving m1 still shows, with a1 and a2: 160000 units, 1.60.
        QTest::newRow("buy, B unticked") << 1 << eur << true << false << false
                                         << QStringList{"a1", "a2", "m1"} << "Lot 1.60";
        // With neither box ticked the moving account's order stays: 10000 units give 0.10.
        QTest::newRow("buy, moving book only") << 1 << eur << false << false << false
                                               << QStringList{"m1"} << "Lot 0.10";
        QTest::newRow("sell") << 0 << eur << true << true << false << QStringList{"a3"}
                              << "Lot 0.30";
        // A clearing source limits the rows to orders covered there, even with both boxes off; a1
        // alone gives 1.00.
        QTest::newRow("covered on the clearing source")
            << 1 << eur << false << false << true << QStringList{"a1"} << "Lot 1.00";
        QTest::newRow("no order") << 1 << QStringLiteral("USDJPY") << true << true << false
                                  << QStringList{} << "Lot 0.00";
        // A lower-case symbol finds nothing, so no case folding takes place.
        QTest::newRow("name compared exactly") << 1 << QStringLiteral("eurusd") << true << true
                                               << false << QStringList{} << "Lot 0.00";
    }

    void exposureOrderRows()
    {
        QFETCH(int, side);
        QFETCH(QString, symbol);
        QFETCH(bool, aCopy);
        QFETCH(bool, bCopy);
        QFETCH(bool, clearing);
        QFETCH(QStringList, orders);
        QFETCH(QString, lots);

        SourceList list;
        OrdersBook book(list);
        const LoggedInRights rights = TestSupport::DealerRights();
        ExposureRules rules;
        rules.rights = &rights;
        rules.filter = &book.filter;
        rules.aCopy = aCopy;
        rules.bCopy = bCopy;
        rules.clearing = clearing ? book.fx.lmax : nullptr;

        const ExposureOrderList shown = ExposureOrderRows(*book.fx.mt4, {symbol, side}, rules);
        QStringList names;
        // A ticket without a name falls back to itself, so an unexpected row shows its number in
        // the failure.
        for (const ExposureOrderRow &row : shown.rows)
            names << book.byTicket.value(row.ticket, row.ticket);
        QCOMPARE(names, orders);
        QCOMPARE(ExposureOrdersLotText(shown.lots), lots);
    }

    // One row's texts: login, book, ticket, time, lots and the open price as the order writes it.
    void exposureOrderRowTexts()
    {
        SourceList list;
        OrdersBook book(list);
        book.named.value("a1")->TimeOrderCreate = 1700000000;
        const LoggedInRights rights = TestSupport::DealerRights();
        ExposureRules rules;
        rules.rights = &rights;
        const ExposureOrderList shown =
            ExposureOrderRows(*book.fx.mt4, {QStringLiteral("EURUSD"), 1}, rules);
        // No filter is set in these rules, so f1 joins a1, a2, b1 and m1.
        QCOMPARE(shown.rows.size(), std::size_t(5)); // with the filtered account: no filter here
        const ExposureOrderRow &first = shown.rows.front();
        QCOMPARE(first.login, QStringLiteral("11"));
        QCOMPARE(first.regim, QStringLiteral("A Copy"));
        QCOMPARE(first.ticket, QString::number(book.named.value("a1")->IdentOrder));
        QCOMPARE(first.time, UnixToDateTimeText(1700000000));
        QCOMPARE(first.size, QStringLiteral("1.00"));
        // The expected text comes from the order's own GetPrice(), not a fixed string, so the row
        // must format the price through the order.
        QCOMPARE(first.open, book.named.value("a1")->GetPrice(1.10000)); // as every order grid
        // Every book but A shows as "B Copy", the moving one included.
        QCOMPARE(shown.rows.at(3).regim, QStringLiteral("B Copy"));
        QCOMPARE(book.byTicket.value(shown.rows.at(3).ticket), QStringLiteral("m1"));

        QCOMPARE(ExposureOrdersCaption({QStringLiteral("EURUSD"), 0}),
                 QStringLiteral("Exposure orders EURUSD  SELL"));
        // Side 0 is captioned SELL and side 1 BYE, after two spaces.
        QCOMPARE(ExposureOrdersCaption({QStringLiteral("EURUSD"), 1}),
                 QStringLiteral("Exposure orders EURUSD  BYE"));
    }

    void exposureOrdersModel()
    {
        ExposureOrdersModel model;
        // The tester runs Qt's model consistency checks on each change and reports breaks as test
        // failures.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("User"));
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Open"));
        // Each row gives six texts that fill columns 1 to 6 while column 0 stays empty: in row 1
        // the third text, "6", is read at column 3 and the fifth, "2.00", at column 5.
        model.setRows({{"11", "A Copy", "5", "t", "1.00", "1.10000"},
                       {"12", "B Copy", "6", "t", "2.00", "1.10010"}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("6"));
        QCOMPARE(model.index(1, 5).data().toString(), QStringLiteral("2.00"));
        QCOMPARE(model.index(1, 0).data().toString(), QString());
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
    }

    // The deposit change never touches the account; it answers the change to store, or refuses
    // and stays open.
    void depositStateMachine_data()
    {
        using State = DepositChangeEdit::State;
        QTest::addColumn<double>("deposit");
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("after");

        // States go into the table as ints, since the column holds ints.
        const int open = int(State::Open);
        const int confirmed = int(State::Confirmed);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Each row holds the opening deposit, the action, the entered value, the resulting state,
        // the signed change and the deposit afterwards.
        QTest::newRow("deposit") << 500.0 << "deposit" << 100.0 << confirmed << 100.0 << 600.0;
        QTest::newRow("withdrawal") << 500.0 << "withdraw" << 200.0 << confirmed << -200.0
                                    << 300.0;
        QTest::newRow("withdrawal of all") << 500.0 << "withdraw" << 500.0 << confirmed << -500.0
                                           << 0.0;
        // Withdrawing more than the deposit is refused: the state stays Open, the change is 0 and
        // the deposit is untouched.
        QTest::newRow("withdrawal above the deposit")
            << 100.0 << "withdraw" << 150.0 << open << 0.0 << 100.0;
        QTest::newRow("deposit of 0") << 100.0 << "deposit" << 0.0 << open << 0.0 << 100.0;
        QTest::newRow("withdrawal of 0") << 100.0 << "withdraw" << 0.0 << open << 0.0 << 100.0;
        QTest::newRow("negative deposit") << 100.0 << "deposit" << -5.0 << open << 0.0 << 100.0;
        // NaN is refused in the same way as zero or a negative value.
        QTest::newRow("not a number") << 100.0 << "deposit" << nan << open << 0.0 << 100.0;
        QTest::newRow("cancel") << 100.0 << "cancel" << 100.0 << int(State::Cancelled) << 0.0
                                << 100.0;
    }

    void depositStateMachine()
    {
        QFETCH(double, deposit);
        QFETCH(QString, action);
        QFETCH(double, value);
        QFETCH(int, state);
        QFETCH(double, change);
        QFETCH(double, after);

        // Opening figures are deposit, added and taken: with 500 they are {500, 550, -50}; a 200
        // withdrawal gives change -200, deposite 300, depositeAdd still 550 and depositeSub -250.
        const DepositChangeEdit::Figures opening{deposit, deposit + 50, -50};
        DepositChangeEdit edit(opening);
        DepositChangeEdit::State answer = DepositChangeEdit::State::Open;
        if (action == QLatin1String("deposit"))
            answer = edit.deposit(value);
        else if (action == QLatin1String("withdraw"))
            answer = edit.withdraw(value);
        else
            answer = edit.cancel();
        QCOMPARE(int(answer), state);
        QCOMPARE(int(edit.state()), state);
        QCOMPARE(edit.change(), change);
        QCOMPARE(edit.figures().deposite, after);
        QCOMPARE(edit.figures().depositeAdd, opening.depositeAdd + std::max(change, 0.0));
        QCOMPARE(edit.figures().depositeSub, opening.depositeSub + std::min(change, 0.0));
        QCOMPARE(edit.opening(), opening);
        // A refusal reason is present exactly while the edit stays Open; confirmed and cancelled
        // edits have none.
        QCOMPARE(edit.refusal().isEmpty(), answer != DepositChangeEdit::State::Open);
    }

    // A refused choice keeps the dialog open with its reason; cancelling then restores nothing
    // because nothing was changed; a later allowed choice closes it as confirmed.
    void depositDialog()
    {
        // Figures: deposit 100, added 100, taken 0.
        TFormDepositeChange dialog({100, 100, 0});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Deposite change"));
        QCOMPARE(dialog.valueField()->value(), 0.0);
        dialog.valueField()->setValue(150);
        dialog.withdrawalClicked();
        // Rejected is QDialog's initial result, so it shows the refused withdrawal did not accept
        // the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.messageLabel()->text().isEmpty());
        QCOMPARE(int(dialog.edit().state()), int(DepositChangeEdit::State::Open));
        dialog.valueField()->setValue(0);
        dialog.depositClicked();
        // A zero entry is refused with its own reason.
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Enter a value above 0"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.valueField()->setValue(40);
        dialog.commentField()->setText(QStringLiteral("bank"));
        dialog.withdrawalClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.edit().change(), -40.0);
        QCOMPARE(dialog.comment(), QStringLiteral("bank"));

        TFormDepositeChange cancelled({100, 100, 0});
        cancelled.valueField()->setValue(100);
        cancelled.reject();
        QCOMPARE(int(cancelled.edit().state()), int(DepositChangeEdit::State::Cancelled));
        QCOMPARE(cancelled.edit().change(), 0.0);
        // Cancelling after typing 100 leaves the figures as opened, because only a confirmed
        // choice applies a value.
        QCOMPARE(cancelled.edit().figures(), (DepositChangeEdit::Figures{100, 100, 0}));
    }

    // Saving stores only what the manager changed; a stored value outside the fields' ranges
    // stays as it is unless its field is edited.
    void copySettingsChanges_data()
    {
        QTest::addColumn<int>("storedDelay");
        QTest::addColumn<double>("storedScaling");
        QTest::addColumn<int>("editDelay"); // -1: not edited
        QTest::addColumn<double>("editScaling");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("delay");
        QTest::addColumn<double>("scaling");
        QTest::addColumn<int>("shownDelay");
        QTest::addColumn<double>("shownScaling");

        // Each row holds the stored delay and scaling, the edits, whether a change is reported,
        // the values to save, then what the fields show at the start.
        QTest::newRow("untouched") << 250 << 1.5 << -1 << None << false << 250 << 1.5 << 250
                                   << 1.5;
        // Scaling 20 shows as 10, the field's top, but is saved as 20 because it was not edited.
        QTest::newRow("scaling above the range kept")
            << 0 << 20.0 << -1 << None << false << 0 << 20.0 << 0 << 10.0;
        QTest::newRow("scaling below the range kept")
            << 0 << 0.001 << -1 << None << false << 0 << 0.001 << 0 << 0.01;
        // A delay of -5 shows as 0 and is saved as -5.
        QTest::newRow("delay below the range kept")
            << -5 << 1.0 << -1 << None << false << -5 << 1.0 << 0 << 1.0;
        // Delay 5000000 shows as 999999 and is kept; the scaling edit to 2.0 alone makes the
        // change.
        QTest::newRow("delay above the range kept, scaling edited")
            << 5000000 << 1.0 << -1 << 2.0 << true << 5000000 << 2.0 << 999999 << 1.0;
        QTest::newRow("delay edited") << 250 << 1.5 << 300 << None << true << 300 << 1.5 << 250
                                      << 1.5;
        // Editing the delay to its stored value reports no change.
        QTest::newRow("delay edited back") << 250 << 1.5 << 250 << None << false << 250 << 1.5
                                           << 250 << 1.5;
        // An edit of 12 is clipped to 10, which differs from the stored 20, so it counts as a
        // change and 10 is saved.
        QTest::newRow("scaling edited, clipped")
            << 0 << 20.0 << -1 << 12.0 << true << 0 << 10.0 << 0 << 10.0;
        // 1.501 equals 1.5 at two decimals, so no change is reported, though scaling() reads back
        // 1.501.
        QTest::newRow("scaling equal at two decimals")
            << 0 << 1.5 << -1 << 1.501 << false << 0 << 1.501 << 0 << 1.5;
    }

    void copySettingsChanges()
    {
        QFETCH(int, storedDelay);
        QFETCH(double, storedScaling);
        QFETCH(int, editDelay);
        QFETCH(double, editScaling);
        QFETCH(bool, changed);
        QFETCH(int, delay);
        QFETCH(double, scaling);
        QFETCH(int, shownDelay);
        QFETCH(double, shownScaling);

        CopySettingsEdit edit(storedDelay, storedScaling);
        QCOMPARE(edit.shownDelay(), shownDelay);
        QCOMPARE(edit.shownScaling(), shownScaling);
        // Only the edits a row names are made, so the other value keeps its stored figure.
        if (editDelay >= 0)
            edit.editDelay(editDelay);
        if (editScaling != None)
            edit.editScaling(editScaling);
        QCOMPARE(edit.changed(), changed);
        QCOMPARE(edit.delay(), delay);
        QCOMPARE(edit.scaling(), scaling);
    }

    // The dialog: an untouched save closes as cancelled (nothing to write); an edit of one
    // field keeps the other's stored value even when the field could not show it.
    void copySettingsDialog()
    {
        // Stored delay 250 and scaling 20; the scaling field can show only 10, its maximum.
        TFormEditDelayUser dialog(250, 20);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit delay user"));
        QCOMPARE(dialog.delayField()->value(), 250);
        QCOMPARE(dialog.scalingField()->value(), 10.0);
        QCOMPARE(dialog.scalingField()->minimum(), 0.01);
        dialog.saveClicked();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.delayField()->setValue(300);
        dialog.saveClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.edit().delay(), 300);
        // Scaling reads 20, the stored value, not the 10 the field showed.
        QCOMPARE(dialog.edit().scaling(), 20.0);
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
