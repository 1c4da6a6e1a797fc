/*
 * Unit tests for the trading vocabulary and the parameter-list helpers: order type and operation
 * names, reading and writing name=value lines, and the number, padding, time and symbol-name
 * texts. Most tests feed one data row to a helper and compare exact strings. Others run a short
 * sequence of calls on one local list, so later checks see the effect of earlier writes.
 * floatTexts changes the process-wide default locale and sets it back to C at its end, and
 * unixTexts sets the TZ variable for the rest of the run.
 */
#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "foundation/vocabulary.h"

#include <QTest>

#include <limits>

class TestVocabulary final : public QObject
{
    Q_OBJECT
private slots:
    void typeNames_data();
    void typeNames();
    void pendingAndMarket();
    void operationNames();

    void paramLoading_data();
    void paramLoading();
    void paramStoredForm();
    void paramSetAndRemove();
    void paramIntReaders_data();
    void paramIntReaders();
    void paramIntRange_data();
    void paramIntRange();
    void paramFloat_data();
    void paramFloat();
    void paramFloatText_data();
    void paramFloatText();
    void paramFlags_data();
    void paramFlags();
    void paramString();
    void splitters();

    void floatTexts_data();
    void floatTexts();
    void padding_data();
    void padding();
    void unixTexts();
    void standardSymbolName_data();
    void standardSymbolName();
};

void TestVocabulary::typeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("logText");
    // The short text is padded with spaces to eleven characters and joins words with underscores;
    // the log text has the same width but spaces between the words.
    QTest::newRow("sell") << 0 << "SELL       "
                          << "SELL       ";
    QTest::newRow("buy") << 1 << "BUY        "
                         << "BUY        ";
    QTest::newRow("buy limit") << 2 << "BUY_LIMIT  "
                               << "BUY  LIMIT ";
    QTest::newRow("sell limit") << 3 << "SELL_LIMIT "
                                << "SELL LIMIT ";
    QTest::newRow("buy stop") << 4 << "BUY_STOP   "
                              << "BUY STOP   ";
    QTest::newRow("sell stop") << 5 << "SELL_STOP  "
                               << "SELL STOP  ";
    // From code 6 on the two texts differ: only the log text names the error and null codes,
    // balance and credit have neither, and codes outside the table, negative ones included, give
    // empty text.
    QTest::newRow("error") << 6 << ""
                           << "ERROR      ";
    QTest::newRow("balance") << 7 << ""
                             << "";
    QTest::newRow("credit") << 8 << ""
                            << "";
    QTest::newRow("null") << 9 << ""
                          << "ORDER NULL ";
    QTest::newRow("out of range") << 200 << ""
                                  << "";
    QTest::newRow("negative") << -1 << ""
                              << "";
}

void TestVocabulary::typeNames()
{
    QFETCH(int, code);
    QFETCH(QString, shortText);
    QFETCH(QString, logText);
    QCOMPARE(TypeOrderText(code), shortText);
    QCOMPARE(TypeOrderLogText(code), logText);
}

void TestVocabulary::pendingAndMarket()
{
    // Indexed by code: only codes 2 to 5 are pending, only sell and buy (0 and 1) are market
    // orders, and codes 6 to 9 are neither.
    const bool pending[] = {false, false, true, true, true, true, false, false, false, false};
    for (int code = 0; code < 10; ++code) {
        QCOMPARE(IsPendingType(code), pending[code]);
        QCOMPARE(IsMarketType(code), code < 2);
    }
}

void TestVocabulary::operationNames()
{
    QCOMPARE(OperationLogText(ORDER_ACTIVE), QString("ACTUVE "));
    QCOMPARE(OperationLogText(ORDER_CLOSE), QString("CLOSE  "));
    QCOMPARE(OperationLogText(ORDER_SWAP), QString());
    QCOMPARE(OperationName(FILLED_ORDER), QString("FILLED_ORDER"));
    // These checks pin the numeric values of two enumerators, so any change to the order of their
    // enums shows up here.
    QCOMPARE(int(FILLED_ORDER), 14);
    QCOMPARE(int(B_TYPE_MOVE), 3);
}

void TestVocabulary::paramLoading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // CR LF counts as one break and a final break adds no empty line, while a lone LF or CR each
    // end a line, so LF followed by CR yields an empty line in between.
    QTest::newRow("crlf with final break") << "a=1\r\nb=2\r\n" << QStringList{"a=1", "b=2"};
    QTest::newRow("no final break") << "a=1\r\nb=2" << QStringList{"a=1", "b=2"};
    QTest::newRow("lone lf and cr") << "a=1\nb=2\rc=3" << QStringList{"a=1", "b=2", "c=3"};
    QTest::newRow("empty line kept inside") << "a=1\r\n\r\nb=2" << QStringList{"a=1", "", "b=2"};
    QTest::newRow("lf cr counts twice") << "a=1\n\rb=2" << QStringList{"a=1", "", "b=2"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestVocabulary::paramLoading()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // The list starts with a stale line that must not survive: loading replaces the whole list
    // instead of appending to it.
    QStringList list{"old=1"};
    ParamTextToList(text, list);
    QCOMPARE(list, lines);
}

void TestVocabulary::paramStoredForm()
{
    const QStringList list{"Name=it's \"quoted\"", "x=1"};
    // Every stored line ends with CR LF, and apostrophes and double quotes become spaces, so
    // "it's" turns into "it s"; an empty list gives an empty text.
    QCOMPARE(ParamListToText(list), QString("Name=it s  quoted \r\nx=1\r\n"));
    QCOMPARE(ParamListToText({}), QString());
    // The stored form loads back to the same lines (but for the quotes).
    QCOMPARE(ParamTextToList(ParamListToText({"a=1", "b="})), QStringList({"a=1", "b="}));
}

void TestVocabulary::paramSetAndRemove()
{
    QStringList list{"Alpha=1", "noequals", "beta=2", "ALPHA=3"};
    // Names match without regard to case and the first matching line wins, so "alpha" finds
    // Alpha=1, not ALPHA=3; a line with no equals sign yields no value.
    QCOMPARE(GetParamValue(list, "alpha"), QString("1"));
    QCOMPARE(GetParamValue(list, "noequals"), QString());
    // Setting rewrites that first match in place and keeps its own spelling of the name; the later
    // ALPHA=3 line is left alone.
    SetParamValue(list, "ALPHA", "9");
    QCOMPARE(list, QStringList({"Alpha=9", "noequals", "beta=2", "ALPHA=3"}));
    // An unknown name is appended at the end; the value is everything after the first equals sign,
    // so it may contain further ones.
    SetParamValue(list, "gamma", "x=y");
    QCOMPARE(list.last(), QString("gamma=x=y"));
    QCOMPARE(GetParamValue(list, "gamma"), QString("x=y"));
    // An empty value removes the line, after which the default is returned; removing a name that
    // is not there changes nothing, leaving Alpha, noequals, ALPHA and gamma.
    SetParamValue(list, "beta", "");
    QVERIFY(!list.contains("beta=2"));
    QCOMPARE(GetParamIntDef(list, "beta", 42), 42);
    SetParamValue(list, "missing", "");
    QCOMPARE(list.size(), 4);
}

void TestVocabulary::paramIntReaders_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("withDefault");
    QTest::addColumn<int>("plain");
    QTest::newRow("number") << "15" << 15 << 15;
    QTest::newRow("negative") << "-3" << -3 << -3;
    // A value that is not a whole number in int range, such as a real or an eleven-digit number,
    // yields the given default from GetParamIntDef and 0 from GetParamInt.
    QTest::newRow("not a number") << "abc" << 7 << 0;
    QTest::newRow("empty") << "" << 7 << 0;
    QTest::newRow("real") << "1.5" << 7 << 0;
    QTest::newRow("too big") << "99999999999" << 7 << 0;
}

void TestVocabulary::paramIntReaders()
{
    QFETCH(QString, value);
    QFETCH(int, withDefault);
    QFETCH(int, plain);
    const QStringList list{"k=" + value};
    QCOMPARE(GetParamIntDef(list, "k", 7), withDefault);
    QCOMPARE(GetParamInt(list, "k"), plain);
    QStringList written;
    SetParamInt(written, "k", 1234567);
    QCOMPARE(written, QStringList{"k=1234567"});
}

void TestVocabulary::paramIntRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expected");
    // A maximum of -1 means no upper bound; otherwise the value is clamped into minimum..maximum,
    // blanks around the number are ignored, and a missing or non-numeric value gives the default
    // 5.
    QTest::newRow("no maximum") << "2000000000" << 0 << -1 << 2000000000;
    QTest::newRow("above maximum") << "12" << 0 << 10 << 10;
    QTest::newRow("below minimum") << "0" << 1 << 10 << 1;
    QTest::newRow("not a number") << "abc" << 0 << 10 << 5;
    QTest::newRow("blanks trimmed") << "  8 " << 0 << 10 << 8;
    QTest::newRow("missing") << QString() << 0 << 10 << 5;
}

void TestVocabulary::paramIntRange()
{
    QFETCH(QString, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, expected);
    QStringList list;
    if (!value.isNull())
        list << "k=" + value;
    QCOMPARE(GetParamIntRange(list, "k", 5, minimum, maximum), expected);
}

void TestVocabulary::paramFloat_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("comma") << "1,5" << 1.5;
    QTest::newRow("dot") << "-0.25" << -0.25;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("garbage") << "x1" << 0.0;
}

void TestVocabulary::paramFloat()
{
    QFETCH(QString, value);
    QFETCH(double, expected);
    // The name is looked up as "F" against the line "f=", and a comma is read as a decimal point;
    // empty or non-numeric text gives 0.
    QCOMPARE(GetParamFloat({"f=" + value}, "F"), expected);
}

void TestVocabulary::paramFloatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Up to ten significant digits with trailing zeros dropped; very small values and those with
    // more than ten integer digits switch to an exponent with a sign and four digits, as in
    // 1.5E-0006 and 1.23456789E+0010.
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("plain") << 1.5 << "1.5";
    QTest::newRow("integer") << 100.0 << "100";
    QTest::newRow("ten significant") << 1.23456789012 << "1.23456789";
    QTest::newRow("small fixed") << 0.0001 << "0.0001";
    QTest::newRow("tiny") << 0.0000015 << "1.5E-0006";
    QTest::newRow("negative tiny") << -0.000002 << "-2E-0006";
    QTest::newRow("ten integer digits") << 1234567890.0 << "1234567890";
    QTest::newRow("eleven integer digits") << 12345678901.0 << "1.23456789E+0010";
    // Ten digits would round it past the largest double.
    QTest::newRow("near the largest real") << 1.7976931348e308 << "1.7976931348E+0308";
    // The largest double is written with seventeen significant digits.
    QTest::newRow("largest real") << std::numeric_limits<double>::max()
                                  << "1.7976931348623157E+0308";
}

void TestVocabulary::paramFloatText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ParamFloatText(value), text);
    QStringList list;
    SetParamFloat(list, "v", value);
    // What is read back equals the written text parsed again, so digits beyond those shown in the
    // text are lost on the round trip.
    QCOMPARE(GetParamFloat(list, "v"), text.toDouble()); // ten significant digits survive
}

void TestVocabulary::paramFlags_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("onOffDefaultTrue");
    QTest::addColumn<bool>("onOffDefaultFalse");
    QTest::addColumn<bool>("notOff");
    // GetParamOnOff knows only the exact values "on" and "off"; any other spelling, "1" or a
    // missing line falls back to the default, while GetParamNotOff is true unless the value is
    // "off".
    QTest::newRow("on") << "on" << true << true << true;
    QTest::newRow("off") << "off" << false << false << false;
    QTest::newRow("On") << "On" << true << false << true;
    QTest::newRow("ON") << "ON" << true << false << true;
    QTest::newRow("1") << "1" << true << false << true;
    QTest::newRow("missing") << QString() << true << false << true;
}

void TestVocabulary::paramFlags()
{
    QFETCH(QString, value);
    QFETCH(bool, onOffDefaultTrue);
    QFETCH(bool, onOffDefaultFalse);
    QFETCH(bool, notOff);
    QStringList list;
    if (!value.isNull())
        list << "Flag=" + value;
    QCOMPARE(GetParamOnOff(list, "flag", true), onOffDefaultTrue);
    QCOMPARE(GetParamOnOff(list, "flag", false), onOffDefaultFalse);
    QCOMPARE(GetParamNotOff(list, "flag"), notOff);
    // Because GetParamValue returns the first match, reading "off" here shows that writing
    // replaced the existing Flag line rather than adding a second one.
    SetParamOnOff(list, "flag", false);
    QCOMPARE(GetParamValue(list, "flag"), QString("off"));
}

void TestVocabulary::paramString()
{
    // The value is trimmed, and a value made only of blanks counts as missing, so the default is
    // returned.
    QCOMPARE(GetParamString({"s=  text  "}, "s", "d"), QString("text"));
    QCOMPARE(GetParamString({"s=   "}, "s", "d"), QString("d"));
    QCOMPARE(GetParamString({}, "s", "d"), QString("d"));
}

void TestVocabulary::splitters()
{
    // SplitNameValue keeps at most 100 characters of the value and ValueAfterEquals at most 1000;
    // without an equals sign the name, or the value, is empty.
    const NameValue nv = SplitNameValue("key=" + QString(150, u'v'));
    QCOMPARE(nv.name, QString("key"));
    QCOMPARE(nv.value.size(), 100);
    QCOMPARE(SplitNameValue("novalue").name, QString());
    QCOMPARE(ValueAfterEquals("a=" + QString(1500, u'x')).size(), 1000);
    QCOMPARE(ValueAfterEquals("a"), QString());
}

void TestVocabulary::floatTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("five");
    QTest::addColumn<QString>("two");
    QTest::addColumn<QString>("zero");
    QTest::newRow("price") << 1.2 << "1.20000"
                           << "1.20"
                           << "1";
    QTest::newRow("big") << 1234567.891 << "1234567.89100"
                         << "1234567.89"
                         << "1234568";
    QTest::newRow("negative") << -12.5 << "-12.50000"
                              << "-12.50"
                              << "-13";
    // -12.5 rounds away from zero to -13, and -0.001 keeps its sign at five decimals but prints as
    // 0.00 without a minus at two.
    QTest::newRow("negative zero") << -0.001 << "-0.00100"
                                   << "0.00"
                                   << "0";
}

void TestVocabulary::floatTexts()
{
    QFETCH(double, value);
    QFETCH(QString, five);
    QFETCH(QString, two);
    QFETCH(QString, zero);
    // The German default locale writes a decimal comma; the expected texts all use a dot, so the
    // helpers format independently of the default locale.
    QLocale::setDefault(QLocale(QLocale::German)); // a comma locale must not leak into the texts
    QCOMPARE(FloatText5(value), five);
    QCOMPARE(FloatText2(value), two);
    QCOMPARE(FloatText0(value), zero);
    QLocale::setDefault(QLocale::c());
}

void TestVocabulary::padding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("rightZeros");
    QTest::addColumn<QString>("leftZeros");
    // Text longer than the width is cut; shorter text is filled on the right with blanks or zeros,
    // or on the left with zeros; width 0 gives empty text.
    QTest::newRow("cut") << "EURUSD" << 4 << "EURU"
                         << "EURU"
                         << "EURU";
    QTest::newRow("pad") << "BUY" << 6 << "BUY   "
                         << "BUY000"
                         << "000BUY";
    QTest::newRow("exact") << "ABC" << 3 << "ABC"
                           << "ABC"
                           << "ABC";
    QTest::newRow("zero width") << "ABC" << 0 << ""
                                << ""
                                << "";
}

void TestVocabulary::padding()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, right);
    QFETCH(QString, rightZeros);
    QFETCH(QString, leftZeros);
    QCOMPARE(PadRight(text, width), right);
    QCOMPARE(PadRightZeros(text, width), rightZeros);
    QCOMPARE(PadLeftZeros(text, width), leftZeros);
}

void TestVocabulary::unixTexts()
{
    // 1514761509 is 23:05:09 on 31 December 2017 in UTC; the expected texts show that wall-clock
    // time although TZ names a zone nine hours ahead, and the value 0 gives an empty text.
    qputenv("TZ", "Asia/Tokyo"); // bridge times are never shifted into the local zone
    QCOMPARE(UnixToText(0), QString());
    QCOMPARE(UnixToText(1514761509), QString("2017.12.31 23:05:09"));
    QCOMPARE(UnixToDateTimeText(1514761509), QString("31.12.2017 23:05:09"));
    QCOMPARE(DateTimeToUnix(UnixToDateTime(1514761509)), 1514761509);
    // A local-time QDateTime with the same fields gives back the same seconds, matching a reading
    // of its fields as UTC.
    const QDateTime local(QDate(2017, 12, 31), QTime(23, 5, 9), Qt::LocalTime);
    QCOMPARE(DateTimeToUnix(local), 1514761509);
}

void TestVocabulary::standardSymbolName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("canonical");
    // A slash is removed only as the fourth character ("GBP/USD", "EUR/"); a known symbol followed
    // by a suffix loses the suffix; unknown, lower-case and empty names come back unchanged.
    QTest::newRow("slash") << "GBP/USD"
                           << "GBPUSD";
    QTest::newRow("suffix") << "XAUUSDm"
                            << "XAUUSD";
    QTest::newRow("dot suffix") << "EURUSD.pro"
                                << "EURUSD";
    QTest::newRow("unknown") << "BTCUSD"
                             << "BTCUSD";
    QTest::newRow("slash elsewhere") << "EU/RUSD"
                                     << "EU/RUSD";
    QTest::newRow("short slash") << "EUR/"
                                 << "EUR";
    QTest::newRow("gold") << "GOLD"
                          << "GOLD";
    QTest::newRow("empty") << ""
                           << "";
    // The result CHFJPY begins three characters into the name, so a known symbol need not start
    // the name to be found.
    QTest::newRow("list order wins") << "USDCHFJPY"
                                     << "CHFJPY";
    QTest::newRow("lower case is not matched") << "eurusd"
                                               << "eurusd";
}

void TestVocabulary::standardSymbolName()
{
    QFETCH(QString, name);
    QFETCH(QString, canonical);
    QCOMPARE(StandardSymbolName(name), canonical);
    // The symbol list holds 91 entries; this is checked on every row.
    QCOMPARE(StandardSymbols().size(), 91);
}

QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
