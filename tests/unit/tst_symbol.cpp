/*
 * Tests for symbol data: digit counts and price text, the age of the last tick, the alarm keys
 * kept in the symbol's control parameters, reading a symbol from a database row, and the tick rule
 * that decides when a price counts as changed. The parameters live as KEY=value lines in
 * List_param_control. The alarm getters read and clamp them, and SetAlarm rewrites them. FakeRow
 * supplies column texts by name to CreateSQLLast, so each row test builds a map of columns and
 * checks the fields parsed from it.
 */
#include "database/symbolstore.h"
#include "foundation/paramlist.h"
#include "model/source.h"
#include "model/symbol.h"
#include "support/fakerow.h"

#include <QHash>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

TSymbolSource symbolWithDigits(int digits)
{
    TSymbolSource symbol;
    symbol.SetDigits(digits);
    return symbol;
}

} // namespace

class TestSymbol final : public QObject
{
    Q_OBJECT
private slots:
    void countDigit_data();
    void countDigit();
    void priceText_data();
    void priceText();
    void correctSLTP();

    void timeLastModif_data();
    void timeLastModif();
    void setAlarm_data();
    void setAlarm();
    void alarmKeysClamped_data();
    void alarmKeysClamped();
    void alarmWrittenBack();

    void rowRead();
    void rowDefaults();
    void rowReadAgainFollowsLookups();
    void saveParamAlertBindsText();

    void tickRule();
    void tickOnSource();
    void nonFiniteTickRefused_data();
    void nonFiniteTickRefused();
    void hasPrice_data();
    void hasPrice();
    void digitsClamped_data();
    void digitsClamped();
    void nonFiniteRowFigures();
};

void TestSymbol::countDigit_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("digits");
    QTest::newRow("5 digits") << 0.00001 << 5;
    QTest::newRow("4 digits") << 0.0001 << 4;
    QTest::newRow("2 digits") << 0.01 << 2;
    QTest::newRow("whole units") << 1.0 << 0;
    // A step of zero or below gives 0 digits.
    QTest::newRow("no step") << 0.0 << 0;
    QTest::newRow("negative step") << -0.01 << 0;
}

void TestSymbol::countDigit()
{
    QFETCH(double, step);
    TSymbolSource symbol;
    symbol.Lever_round = step;
    QTEST(symbol.GetCountDigit(), "digits");
}

void TestSymbol::priceText_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    // Each row gives the digit count, the price and the exact expected text.
    QTest::newRow("5 digits padded") << 5 << 1.1 << "1.10000";
    QTest::newRow("3 digits padded") << 3 << 110.5 << "110.500";
    QTest::newRow("0 digits, no point") << 0 << 1234.0 << "1234";
    QTest::newRow("0 digits rounds") << 0 << 1234.6 << "1235";
    QTest::newRow("rounded to the digits") << 5 << 1.234567 << "1.23457";
    // 12345.678912 keeps 8 significant digits, giving 12345.679, and is then padded to 5 decimals.
    QTest::newRow("8 significant, then zeros") << 5 << 12345.678912 << "12345.67900";
    QTest::newRow("zero") << 4 << 0.0 << "0.0000";
    // Negative zero prints without a minus sign.
    QTest::newRow("negative zero") << 2 << -0.0 << "0.00";
}

void TestSymbol::priceText()
{
    QFETCH(int, digits);
    QFETCH(double, price);
    const QLocale saved;
    // German, whose decimal sign is a comma, becomes the default locale, so the expected point
    // shows that the text does not follow the locale. The saved locale is set back afterwards.
    QLocale::setDefault(QLocale(QLocale::German));
    QTEST(symbolWithDigits(digits).GetValue(price), "text");
    QLocale::setDefault(saved);
}

void TestSymbol::correctSLTP()
{
    TSymbolSource symbol = symbolWithDigits(5);
    symbol.Level_SL_TP = 30;
    // The level is in points, so 30 points at 5 digits is 30 × 0.00001 = 0.0003.
    QCOMPARE(symbol.GetCorrectSLTP(), 30 * 0.00001);
}

void TestSymbol::timeLastModif_data()
{
    QTest::addColumn<int>("changedAt");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("text");
    const int t = 1700000000;
    // A time of zero means no tick yet and shows stars.
    QTest::newRow("never ticked") << 0 << qint64(t) << "******";
    // Ages below 10 are padded with two blanks and ages from 10 to 99 with one, so the text keeps
    // one width.
    QTest::newRow("0 s") << t << qint64(t) << "0  sec";
    QTest::newRow("5 s") << t << qint64(t + 5) << "5  sec";
    QTest::newRow("9 s") << t << qint64(t + 9) << "9  sec";
    QTest::newRow("10 s") << t << qint64(t + 10) << "10 sec";
    QTest::newRow("42 s") << t << qint64(t + 42) << "42 sec";
    QTest::newRow("99 s") << t << qint64(t + 99) << "99 sec";
    // An age of 100 seconds or more shows stars, and so does a clock that is behind the tick time.
    QTest::newRow("100 s") << t << qint64(t + 100) << "******";
    QTest::newRow("clock behind") << t << qint64(t - 1) << "******";
}

void TestSymbol::timeLastModif()
{
    QFETCH(int, changedAt);
    QFETCH(qint64, now);
    TSymbolSource symbol;
    symbol.time_last_modif = changedAt;
    QTEST(symbol.GetTimeLastModif(now), "text");
}

void TestSymbol::setAlarm_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("text");
    // Without keys the alarm covers the whole day, shown as 24, with 0 seconds.
    QTest::newRow("no keys") << QStringList{} << "24/0 sec";
    // With SelectTimeAlert=1 the text shows the from and to hours and then the seconds. 08:00
    // shows as 08 and 17:30 as 17.
    QTest::newRow("time range") << QStringList{"SelectTimeAlert=1", "FromAlarm=08:00",
                                               "ToAlarm=17:30", "SecAlert=30"}
                                << "08-17/30 sec";
    QTest::newRow("range, default times") << QStringList{"SelectTimeAlert=1"} << "00-24/0 sec";
    // SelectTimeAlert=7 is treated as 1, the range form.
    QTest::newRow("range key clamped") << QStringList{"SelectTimeAlert=7"} << "00-24/0 sec";
    // SelectTimeAlert=0 shows 24 and ignores FromAlarm.
    QTest::newRow("all day ignores times")
        << QStringList{"SelectTimeAlert=0", "FromAlarm=08:00", "SecAlert=12"} << "24/12 sec";
    QTest::newRow("short time texts")
        << QStringList{"SelectTimeAlert=1", "FromAlarm=8", "ToAlarm=9"} << "8-9/0 sec";
    // SecAlert is capped at 999.
    QTest::newRow("seconds clamped") << QStringList{"SecAlert=5000"} << "24/999 sec";
}

void TestSymbol::setAlarm()
{
    QFETCH(QStringList, params);
    TSymbolSource symbol;
    symbol.List_param_control = params;
    QTEST(symbol.GetSetAlarm(), "text");
}

void TestSymbol::alarmKeysClamped_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("secAlert");
    QTest::addColumn<int>("colorAlert");
    QTest::addColumn<int>("correctBid");
    QTest::addColumn<int>("correctAsk");
    // The defaults are 0 seconds, color 255 and corrections of 0.
    QTest::newRow("defaults") << QStringList{} << 0 << 255 << 0 << 0;
    // The bounds in these rows are SecAlert 0 to 999, ColorAlert from 0, and CorrectBID and
    // CorrectASK from -99999 to 9999.
    QTest::newRow("above the bounds")
        << QStringList{"SecAlert=5000", "CorrectBID=20000", "CorrectASK=10000"} << 999 << 255
        << 9999 << 9999;
    QTest::newRow("below the bounds")
        << QStringList{"SecAlert=-3", "ColorAlert=-5", "CorrectBID=-200000"} << 0 << 0 << -99999
        << 0;
    // Text that is not an integer, an empty value or 1.5 gives the default. The blanks around 30
    // are trimmed.
    QTest::newRow("not numbers") << QStringList{"SecAlert=abc", "ColorAlert=", "CorrectASK=1.5"}
                                 << 0 << 255 << 0 << 0;
    QTest::newRow("in range") << QStringList{"SecAlert= 30 ", "ColorAlert=65280", "CorrectBID=-7"}
                              << 30 << 65280 << -7 << 0;
}

void TestSymbol::alarmKeysClamped()
{
    QFETCH(QStringList, params);
    TSymbolSource symbol;
    symbol.List_param_control = params;
    const SymbolAlarm alarm = symbol.GetAlarm();
    QTEST(alarm.SecAlert, "secAlert");
    QTEST(alarm.ColorAlert, "colorAlert");
    QTEST(alarm.CorrectBID, "correctBid");
    QTEST(alarm.CorrectASK, "correctAsk");
}

void TestSymbol::alarmWrittenBack()
{
    TSymbolSource symbol;
    symbol.List_param_control = {"MinLot=0.1", "SecAlert=4"};
    SymbolAlarm alarm;
    alarm.SecAlert = 45;
    alarm.SelectTimeAlert = 1;
    alarm.FromAlarm = "07:30";
    alarm.ToAlarm = "18:00";
    alarm.SoundAlert = "bell.wav";
    alarm.CorrectBID = -3;
    // SetAlarm writes the alarm fields back into the parameter list. GetAlarm then reads the same
    // values, and SecAlert 4 has been replaced by 45.
    symbol.SetAlarm(alarm);
    QCOMPARE(symbol.GetAlarm(), alarm);
    QCOMPARE(symbol.GetSetAlarm(), QStringLiteral("07-18/45 sec"));
    // The contract keys stay where they were.
    QCOMPARE(symbol.List_param_control.first(), QStringLiteral("MinLot=0.1"));

    alarm.SecAlert = 4000;
    // Writing clamps too, so 4000 comes back as 999.
    symbol.SetAlarm(alarm);
    QCOMPARE(symbol.GetAlarm().SecAlert, 999);
}

void TestSymbol::rowRead()
{
    FakeRow row;
    row.columns = {{"PK_SYMBOL", "42"},
                   {"PK_SOURCE", "7"},
                   {"PRODUCT_ID", "EURUSD"},
                   {"DIGITS", "5"},
                   {"VALUE_CONTRACT", "100000"},
                   {"TYPE_TRADE", "0"},
                   {"NAME_GROUP", "Forex"},
                   {"PARAM_CONTROL",
                    "MinLot=0.1\r\nMaxLot=abc\r\nSLTP_Level=15\r\ntick_size=0,00001"
                    "\r\nprofit_mode=1\r\nSecAlert=5"}};
    // In the control parameters, MaxLot=abc falls back to 100000, the missing step lot gives 0.01
    // and the missing execution mode gives 2. tick_size accepts a comma as decimal sign. A fresh
    // row has no prices, no tick time and no change flag.
    const auto symbol = TSymbolSource::CreateSQLLast(row);
    QCOMPARE(symbol->PK_SymbolSource, 42);
    QCOMPARE(symbol->PK_SOURCE, 7);
    QCOMPARE(symbol->Name_many, QStringLiteral("EURUSD"));
    QCOMPARE(symbol->count_decimal, 5);
    QCOMPARE(symbol->GetCountDigit(), 5);
    QCOMPARE(symbol->type_trade, 0);
    QCOMPARE(symbol->Name_Group, QStringLiteral("Forex"));
    QCOMPARE(symbol->MinLotInt, 0.1);
    QCOMPARE(symbol->MaxLotInt, 100000.0);
    QCOMPARE(symbol->StepLotInt, 0.01);
    QCOMPARE(symbol->Level_SL_TP, 15);
    QCOMPARE(symbol->tick_size, 0.00001);
    QCOMPARE(symbol->profit_mode, 1);
    QCOMPARE(symbol->Exe_mode, 2);
    QCOMPARE(symbol->List_param_control.size(), 6);
    QCOMPARE(symbol->value_1, 0.0);
    QCOMPARE(symbol->value_2, 0.0);
    QCOMPARE(symbol->time_last_modif, 0);
    QVERIFY(!symbol->Key_delta_price);
}

void TestSymbol::rowDefaults()
{
    FakeRow row;
    row.columns = {{"PK_SYMBOL", "3"}, {"PRODUCT_ID", "GOLD"}, {"DIGITS", "x"}};
    const auto symbol = TSymbolSource::CreateSQLLast(row);
    // A DIGITS value that is not a number gives 4 digits and a step of 0.0001.
    QCOMPARE(symbol->count_decimal, 4);
    QCOMPARE(symbol->Lever_round, 0.0001);
    QCOMPARE(symbol->val_contract, 100000.0);
    QCOMPARE(symbol->type_trade, 2);
    QCOMPARE(symbol->PK_SOURCE, 0);
    QCOMPARE(symbol->MinLotInt, 0.01);
    QCOMPARE(symbol->GetSetAlarm(), QStringLiteral("24/0 sec"));
}

void TestSymbol::rowReadAgainFollowsLookups()
{
    TSource source(7, "LMAX", {"SOURCE=LMAX"});
    FakeRow row;
    row.columns = {{"PK_SYMBOL", "42"}, {"PRODUCT_ID", "EURUSD"}};
    TSymbolSource *symbol = source.AddSymbol(TSymbolSource::CreateSQLLast(row));
    // Name lookups ignore case.
    QCOMPARE(source.GetSymbol("eurusd"), symbol);

    row.columns = {{"PK_SYMBOL", "43"}, {"PRODUCT_ID", "EURUSD.pro"}};
    // Updating from a new row moves the symbol in both lookups. The old key 42 and the old name no
    // longer find it, and the new ones do.
    source.UpdateSymbolFromBaza(symbol, row);
    QCOMPARE(source.GetSymbol(42), nullptr);
    QCOMPARE(source.GetSymbol("EURUSD"), nullptr);
    QCOMPARE(source.GetSymbol(43), symbol);
    QCOMPARE(source.GetSymbol("eurusd.PRO"), symbol);
}

void TestSymbol::saveParamAlertBindsText()
{
    TSymbolSource symbol;
    symbol.List_param_control = {"SoundAlert=it's.wav", "SecAlert=5"};
    // The stored form other programs read: quotes become blanks, every line ends in CR LF.
    QCOMPARE(symbol.SaveParamAlertText(), QStringLiteral("SoundAlert=it s.wav\r\nSecAlert=5\r\n"));
}

void TestSymbol::tickRule()
{
    TSymbolSource symbol;
    // A first tick with new prices is accepted and stored with its time, and it raises
    // Key_delta_price.
    QVERIFY(symbol.ApplyTick(1.1, 1.2, 1000));
    QCOMPARE(symbol.value_1, 1.1);
    QCOMPARE(symbol.value_2, 1.2);
    QCOMPARE(symbol.time_last_modif, 1000);
    QVERIFY(symbol.Key_delta_price);

    // The change flag is cleared here by the caller, not by ApplyTick.
    symbol.Key_delta_price = false;
    // Unchanged prices are refused and leave the time at 1000.
    QVERIFY(!symbol.ApplyTick(1.1, 1.2, 1005));
    QCOMPARE(symbol.time_last_modif, 1000);
    QVERIFY(!symbol.Key_delta_price);

    // A change of the ask alone is enough.
    QVERIFY(symbol.ApplyTick(1.1, 1.25, 1007));
    QCOMPARE(symbol.time_last_modif, 1007);
    QVERIFY(symbol.Key_delta_price);
}

void TestSymbol::tickOnSource()
{
    TSource source(7, "LMAX", {"SOURCE=LMAX"});
    auto owned = std::make_unique<TSymbolSource>();
    owned->PK_SymbolSource = 5;
    owned->Name_many = "EURUSD";
    TSymbolSource *symbol = source.AddSymbol(std::move(owned));

    // ApplyTick by symbol key returns the symbol it updated and counts the tick on the source.
    QCOMPARE(source.ApplyTick(5, 1.1, 1.2, 2000), symbol);
    QCOMPARE(source.count_tick, 1);
    QVERIFY(source.key_delta_source);
    QCOMPARE(symbol->value_2, 1.2);

    source.key_delta_source = false;
    // An unknown key 99 returns nullptr, yet it still counts the tick and sets key_delta_source.
    QCOMPARE(source.ApplyTick(99, 1.0, 1.0, 2001), nullptr);
    QCOMPARE(source.count_tick, 2);
    QVERIFY(source.key_delta_source);
}

void TestSymbol::nonFiniteTickRefused_data()
{
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("nan bid") << nan << 1.2;
    QTest::newRow("nan ask") << 1.1 << nan;
    QTest::newRow("both nan") << nan << nan;
    QTest::newRow("infinite bid") << inf << 1.2;
    QTest::newRow("minus infinite ask") << 1.1 << -inf;
}

void TestSymbol::nonFiniteTickRefused()
{
    QFETCH(double, bid);
    QFETCH(double, ask);
    TSymbolSource symbol;
    QVERIFY(symbol.ApplyTick(1.1, 1.2, 1000));
    symbol.Key_delta_price = false;
    // The stamp is taken after a valid tick, so the refused ticks can be shown not to move it.
    const std::uint64_t stamp = symbol.PriceStamp();
    // Refused every time: a stored NaN would differ from itself and count as a change on each tick.
    for (int tick = 0; tick < 3; ++tick) {
        QVERIFY(!symbol.ApplyTick(bid, ask, 1001 + tick));
        QCOMPARE(symbol.value_1, 1.1);
        QCOMPARE(symbol.value_2, 1.2);
    }
    QVERIFY(!symbol.Key_delta_price);
    QCOMPARE(symbol.PriceStamp(), stamp);
    QCOMPARE(symbol.time_last_modif, 1000);
    // The earlier valid price is kept, so the symbol still has a price.
    QVERIFY(symbol.HasPrice());
}

void TestSymbol::hasPrice_data()
{
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<bool>("priced");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A symbol has a price only when both sides are finite and above zero.
    QTest::newRow("both above zero") << 1.1 << 1.2 << true;
    QTest::newRow("no tick yet") << 0.0 << 0.0 << false;
    QTest::newRow("bid zero") << 0.0 << 1.2 << false;
    QTest::newRow("negative ask") << 1.1 << -1.2 << false;
    QTest::newRow("negative both") << -1.1 << -1.2 << false;
    QTest::newRow("nan bid") << nan << 1.2 << false;
    QTest::newRow("infinite ask") << 1.1 << inf << false;
}

void TestSymbol::hasPrice()
{
    QFETCH(double, bid);
    QFETCH(double, ask);
    TSymbolSource symbol;
    // Set directly: a row or a copy can hold what the tick rule refuses.
    symbol.value_1 = bid;
    symbol.value_2 = ask;
    QTEST(symbol.HasPrice(), "priced");
}

void TestSymbol::digitsClamped_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("kept");
    QTest::newRow("5") << "5" << 5;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("10") << "10" << 10;
    // Digits above TInfoParaChar::MaxDigits, even int max, are cut to that limit. Negative values,
    // even int min, become 0.
    QTest::newRow("beyond") << "400" << TInfoParaChar::MaxDigits;
    QTest::newRow("int max") << "2147483647" << TInfoParaChar::MaxDigits;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("int min") << "-2147483648" << 0;
}

void TestSymbol::digitsClamped()
{
    QFETCH(QString, digits);
    QFETCH(int, kept);
    FakeRow row;
    row.columns = {{"PK_SYMBOL", "3"}, {"PRODUCT_ID", "EURUSD"}, {"DIGITS", digits}};
    const auto symbol = TSymbolSource::CreateSQLLast(row);
    QCOMPARE(symbol->count_decimal, kept);
    QCOMPARE(symbol->GetCountDigit(), kept);
    // The derived step stays positive and finite for every kept count.
    QVERIFY(symbol->Lever_round > 0 && std::isfinite(symbol->Lever_round));
}

void TestSymbol::nonFiniteRowFigures()
{
    // 1e400 overflows a double to infinity, so every text here is a non-finite figure.
    for (const char *text : {"nan", "NaN", "inf", "-inf", "1e400"}) {
        FakeRow row;
        row.columns = {{"PK_SYMBOL", "3"},
                       {"PRODUCT_ID", "EURUSD"},
                       {"VALUE_CONTRACT", text},
                       {"PARAM_CONTROL", QStringLiteral("MinLot=%1\r\ntick_value=%1").arg(text)}};
        const auto symbol = TSymbolSource::CreateSQLLast(row);
        // Non-finite figures fall back to the defaults: a contract of 100000, a minimum lot of
        // 0.01 and a tick value of 0.
        QCOMPARE(symbol->val_contract, 100000.0);
        QCOMPARE(symbol->MinLotInt, 0.01);
        QCOMPARE(symbol->tick_value, 0.0);
    }
}

QTEST_GUILESS_MAIN(TestSymbol)
#include "tst_symbol.moc"
