// "Feed delay alert settings": the controls read from the symbol's keys (bounds applied,
// defaults for missing keys), the time fields follow the range choice, the colour dialog starts
// at the stored colour, and "Save" stores only what changed, on a SQLite database.
#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "views/prices/paramsymbol.h"
#include "foundation/managerlog.h"
#include "foundation/paramlist.h"
#include "model/managerrights.h"
#include "model/symbol.h"
#include "session/actionresult.h"
#include "support/dbtest.h"
#include "support/fullrights.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the symbol's PARAM_CONTROL text straight from its LAST_PRICE row. A failed query or a
// missing row yields "<no row>", which no expected value equals, so such a failure shows up as a
// mismatch rather than as empty text.
QString storedParamControl(DbSession &db, int pkSymbol)
{
    DbQuery query(db, QStringLiteral("SELECT PARAM_CONTROL FROM LAST_PRICE WHERE PK_SYMBOL = :PK"));
    query.bind(QStringLiteral(":PK"), pkSymbol);
    if (!OpenQuery(query) || !query.next())
        return QStringLiteral("<no row>");
    return query.fieldText(QStringLiteral("PARAM_CONTROL"));
}

} // namespace

// Each test seeds its own SQLite database through storedSymbol, and cleanup drops the session and
// the database between tests, so no state carries over from one test to the next.
class TestParamSymbol final : public QObject
{
    Q_OBJECT

private:
    // Holds the manager log for the whole run; initTestCase points ManagerLog at a file inside it.
    QTemporaryDir m_logDir;
    std::unique_ptr<DbTest::TestDatabase> m_db;
    // Opened on m_db, so cleanup releases it before the database.
    std::unique_ptr<DbSession> m_session;
    // Key of the seeded symbol, set by storedSymbol and used to read its row back.
    int m_pkSymbol = 0;

    // A stored symbol whose list is `params`.
    std::unique_ptr<TSymbolSource> storedSymbol(const QStringList &params)
    {
        m_db = DbTest::Seeded(QStringLiteral("sqlite"));
        m_session = m_db->openSession();
        const int pkSource = SeedSource(*m_session, "Venue", {"SOURCE=LMAX"});
        m_pkSymbol = SeedSymbol(*m_session, pkSource, "EURUSD", 5, 100000, "");
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->PK_SymbolSource = m_pkSymbol;
        symbol->PK_SOURCE = pkSource;
        symbol->Name_many = "EURUSD";
        // The in-memory symbol carries the seeded row's keys and the same list that is written to
        // the row below.
        symbol->List_param_control = params;
        // The row holds what the symbol was loaded with: a save merges into the row as stored.
        DbQuery query(*m_session, QStringLiteral("UPDATE LAST_PRICE SET PARAM_CONTROL = :P "
                                                 "WHERE PK_SYMBOL = :PK"));
        // ParamListToText ends every entry with CRLF: {"MinLot=0.01"} is stored as
        // "MinLot=0.01\r\n", the text noKeysOpenWithDefaults later expects.
        query.bind(QStringLiteral(":P"), ParamListToText(params));
        query.bind(QStringLiteral(":PK"), m_pkSymbol);
        // A failed update only warns; the tests' comparisons of the stored text then fail instead.
        if (!ExecUpdateOneRow(query))
            qWarning("the symbol's settings could not be stored");
        return symbol;
    }

private slots:
    void initTestCase()
    {
        // Without the temporary directory the log path would be invalid, so the run stops here.
        QVERIFY(m_logDir.isValid());
        ManagerLog::setPath(m_logDir.filePath(QStringLiteral("manager.log")));
    }
    void cleanup()
    {
        m_session.reset();
        m_db.reset();
    }

    void windowsColours_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        // The rows show the mapping: the low byte is red and the high byte blue, so 0x336699 gives
        // red 0x99, green 0x66, blue 0x33.
        QTest::newRow("red, the default") << 255 << QColor(255, 0, 0);
        QTest::newRow("blue in the high byte") << 0xff0000 << QColor(0, 0, 255);
        QTest::newRow("mixed") << 0x336699 << QColor(0x99, 0x66, 0x33);
    }
    void windowsColours()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        // Both directions are checked, so each row is also a round trip.
        QCOMPARE(ColorOfWindowsValue(value), color);
        QCOMPARE(WindowsValueOfColor(color), value);
    }

    void noKeysOpenWithDefaults()
    {
        // The only key is unrelated to alerts, so every control must show its default.
        auto symbol = storedSymbol({"MinLot=0.01"});
        TFormParamSymbol dialog(TestSupport::FullRights(), m_session.get(), *symbol);
        QCOMPARE(dialog.secAlertBox()->value(), 0);
        QCOMPARE(dialog.colorPanel()->property("alarmColor").value<QColor>(), QColor(255, 0, 0));
        QVERIFY(dialog.soundEdit()->text().isEmpty());
        QVERIFY(dialog.allDayButton()->isChecked());
        QCOMPARE(dialog.fromEdit()->text(), QString("00:00"));
        QCOMPARE(dialog.toEdit()->text(), QString("24:00"));
        QVERIFY(!dialog.fromEdit()->isEnabled());
        QVERIFY(!dialog.toEdit()->isEnabled());
        QCOMPARE(dialog.correctBidBox()->value(), 0);
        QCOMPARE(dialog.correctAskBox()->value(), 0);
        // "Custom" enables the time fields at once, "24 hrs" disables them again.
        dialog.customButton()->click();
        QVERIFY(dialog.fromEdit()->isEnabled() && dialog.toEdit()->isEnabled());
        dialog.allDayButton()->click();
        QVERIFY(!dialog.fromEdit()->isEnabled() && !dialog.toEdit()->isEnabled());

        // Saving without a change writes nothing and adds no key.
        QVERIFY(dialog.save());
        QCOMPARE(symbol->List_param_control, QStringList{"MinLot=0.01"});
        QCOMPARE(storedParamControl(*m_session, m_pkSymbol), QString("MinLot=0.01\r\n"));
    }

    void storedValuesClampedAndWrittenBack()
    {
        // Two stored values lie outside the controls' ranges: SecAlert 5000 opens as 999 and
        // CorrectBID -200000 as -99999. ColorAlert 16711680 is 0xff0000, which is blue by the
        // mapping in windowsColours. MaxLot is a key the dialog does not show.
        auto symbol =
            storedSymbol({"SecAlert=5000", "CorrectBID=-200000", "SelectTimeAlert=1",
                          "FromAlarm=22:00", "ToAlarm=06:00", "ColorAlert=16711680", "MaxLot=50"});
        TFormParamSymbol dialog(TestSupport::FullRights(), m_session.get(), *symbol);
        QCOMPARE(dialog.secAlertBox()->value(), 999);
        QCOMPARE(dialog.correctBidBox()->value(), -99999);
        QVERIFY(dialog.customButton()->isChecked());
        QVERIFY(dialog.fromEdit()->isEnabled());
        QCOMPARE(dialog.fromEdit()->text(), QString("22:00"));
        QCOMPARE(dialog.colorPanel()->property("alarmColor").value<QColor>(), QColor(0, 0, 255));

        // The colour dialog starts at the stored colour even after the panel changed.
        QList<QColor> presets;
        // Replaces the colour dialog: it records the colour each call starts from and always
        // answers green (0, 128, 0).
        dialog.setColorChooser([&presets](const QColor &initial) {
            presets << initial;
            return QColor(0, 128, 0);
        });
        dialog.chooseColor();
        // The second call starts from blue again, although the panel already shows green.
        dialog.chooseColor();
        QCOMPARE(presets, (QList<QColor>{QColor(0, 0, 255), QColor(0, 0, 255)}));
        QCOMPARE(dialog.colorPanel()->property("alarmColor").value<QColor>(), QColor(0, 128, 0));

        // The one user edit; the clamped values also differ from the row, so they are written as
        // well.
        dialog.correctAskBox()->setValue(7);
        QVERIFY(dialog.save());
        // Existing keys keep their order and take the clamped values. The chosen green goes back
        // as 32768 (0x008000), MaxLot survives untouched and the new key CorrectASK comes last.
        QCOMPARE(storedParamControl(*m_session, m_pkSymbol),
                 QString("SecAlert=999\r\nCorrectBID=-99999\r\nSelectTimeAlert=1\r\n"
                         "FromAlarm=22:00\r\nToAlarm=06:00\r\nColorAlert=32768\r\nMaxLot=50\r\n"
                         "CorrectASK=7\r\n"));
        // The symbol's own list was updated too: its alarm summary shows the hours of FromAlarm
        // and ToAlarm and the clamped 999 seconds.
        QCOMPARE(symbol->GetSetAlarm(), QString("22-06/999 sec"));
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("message");
        // Each row is one input the save must refuse with exactly one message; the other field is
        // kept valid, so only the named check can fail.
        QTest::newRow("quote in the sound path") << "C:/sounds/dealer's bell.wav"
                                                 << "08:00"
                                                 << "The sound file's name must not hold a quote";
        QTest::newRow("double quote") << "\"bell\".wav"
                                      << "08:00"
                                      << "The sound file's name must not hold a quote";
        // The stored list separates entries by CRLF, so this path would otherwise read back as an
        // extra SecAlert=0 entry.
        QTest::newRow("line break in the sound path")
            << "bell.wav\r\nSecAlert=0"
            << "08:00"
            << "The sound file's name must not hold a line break or other control character";
        QTest::newRow("hour 25") << "bell.wav"
                                 << "25:00"
                                 << "\"From\" must be a time from 00:00 to 24:00";
    }
    void refusedInputs()
    {
        QFETCH(QString, sound);
        QFETCH(QString, from);
        QFETCH(QString, message);
        auto symbol = storedSymbol({"SecAlert=10"});
        TFormParamSymbol dialog(TestSupport::FullRights(), m_session.get(), *symbol);
        QStringList told;
        // Messages go to this list instead of a message box.
        dialog.setTeller([&told](const QString &text) { told << text; });
        // Custom enables the time fields, so the From text is in use.
        dialog.customButton()->click();
        dialog.soundEdit()->setText(sound);
        dialog.fromEdit()->setText(from);
        QVERIFY(!dialog.save());
        QCOMPARE(told, QStringList{message});
        // A refused save leaves both the symbol's list and its row as they were loaded.
        QCOMPARE(symbol->List_param_control, QStringList{"SecAlert=10"});
        QCOMPARE(storedParamControl(*m_session, m_pkSymbol), QString("SecAlert=10\r\n"));
    }

    void needsEditLastPrice()
    {
        auto symbol = storedSymbol({"SecAlert=10"});
        LoggedInManager manager;
        manager.Main_PK_MANAGER = 1;
        manager.Manager_name = "dealer";
        // Viewing last prices is allowed but editing them is not.
        manager.ListParamManager = {"ShowLastPrice=on", "EditLastPrice=off"};
        const LoggedInRights rights(manager);
        TFormParamSymbol dialog(rights, m_session.get(), *symbol);
        QStringList told;
        dialog.setTeller([&told](const QString &text) { told << text; });
        // A real change, so the save must reach the rights check.
        dialog.secAlertBox()->setValue(20);
        QVERIFY(!dialog.save());
        QCOMPARE(told, QStringList{refusalText(ActionResult::Refused)});
        QCOMPARE(symbol->List_param_control, QStringList{"SecAlert=10"});
    }
};

QTEST_MAIN(TestParamSymbol)
#include "tst_paramsymbol.moc"
