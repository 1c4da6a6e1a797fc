// The template editor's controls against the parameter keys, without widgets: the reading rules
// of every kind, the text each writes, values outside a control's range, and the symbol list
// kept whole in one value.

#include "foundation/paramlist.h"
#include "views/groups/templateparams.h"

#include <QTest>

using namespace TemplateParams;

namespace {

// A value of the control's kind that differs from what an empty list reads.
QVariant nonDefault(const Control &control)
{
    // Index and Combo take the last item's index, which differs from 0 whenever there are at least
    // two items; Integer and Number stay just inside the maximum, so the written value reads back
    // without clamping.
    switch (control.kind) {
    case Kind::Flag:
        return true;
    case Kind::Index:
    case Kind::Combo:
        return int(control.items.size()) - 1;
    case Kind::Integer:
        return int(control.maximum) - 1;
    case Kind::Number:
        return control.maximum - 0.25;
    case Kind::Text:
        return QStringLiteral("Comment text");
    case Kind::SymbolList:
        return QStringList{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")};
    }
    // Reached only for a kind value outside the enumerators; it returns an invalid QVariant.
    return {};
}

// Each value carries the QVariant type that ReadValue gives for the kind (bool, int, double,
// QString, QStringList), because the round trip compares them with QCOMPARE.
QVariant emptyValue(const Control &control)
{
    switch (control.kind) {
    case Kind::Flag:
        return false;
    case Kind::Index:
    case Kind::Combo:
    case Kind::Integer:
        return 0;
    case Kind::Number:
        return 0.0;
    case Kind::Text:
        return QString();
    case Kind::SymbolList:
        return QStringList();
    }
    return {};
}

} // namespace

class TestTemplateParams final : public QObject
{
    Q_OBJECT

private slots:
    void tableNamesEveryKeyOnce();
    void everyKeyRoundTrip_data();
    void everyKeyRoundTrip();
    void readingRules_data();
    void readingRules();
    void writtenText_data();
    void writtenText();
    void outOfRangeKeptUntilEdited_data();
    void outOfRangeKeptUntilEdited();
    void symbolListKeptWhole();
    void symbolListFromOldLines();
    void symbolsFromMemo_data();
    void symbolsFromMemo();
};

// The keys are listed exactly as stored, odd spellings such as ActoiveAPrice included, and in
// table order; the comparison fails if the Controls table reorders, renames, adds or drops a
// control.
void TestTemplateParams::tableNamesEveryKeyOnce()
{
    const QStringList keys{"SetRegim",           "SetGroupRegim",
                           "SetDeltaRegim",      "SetDeltaprofit",
                           "ValueDeltaprofit",   "SetValuesCopyer",
                           "ValueCopyer",        "ActoiveAPrice",
                           "UsePriceCliringA",   "UsePendingPriceCliringA",
                           "RandomCorrectA",     "CorrectCreateASell",
                           "CorrectCloseASell",  "CorrectCreateABuy",
                           "CorrectCloseABuy",   "ActoiveBPrice",
                           "UsePriceCliringB",   "UsePendingPriceCliringB",
                           "RandomCorrectB",     "CorrectCreateBSell",
                           "CorrectCloseBSell",  "CorrectCreateBBuy",
                           "CorrectCloseBBuy",   "ActivateDelayB",
                           "ValueDelayB",        "ConditionA",
                           "TemplateSize",       "TemplateSizeValue",
                           "TemplateCCY",        "TemplateCCYValue",
                           "TemplateComment",    "TemplateCommentValue",
                           "ComboBoxCondition1", "ComboBoxCondition2"};
    QStringList table;
    for (const Control &control : Controls())
        table.append(control.key);
    QCOMPARE(table, keys);
}

void TestTemplateParams::everyKeyRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    // One data row per control, named by its key, so a failure names the control.
    for (const Control &control : Controls())
        QTest::newRow(control.key.data()) << QString(control.key);
}

// Each control reads its default from an empty list, and a value written by it comes back
// through the stored text unchanged.
void TestTemplateParams::everyKeyRoundTrip()
{
    QFETCH(QString, key);
    const Control *control = FindControl(key);
    QVERIFY(control);
    // An empty parameter list must read each control's empty value, such as false, 0, 0.0 or an
    // empty string or list.
    QCOMPARE(ReadValue({}, *control), emptyValue(*control));

    // The unrelated Other line checks that writing one key leaves other lines in place.
    QStringList params{QStringLiteral("Other=1")};
    const QVariant value = nonDefault(*control);
    WriteValue(params, *control, value);
    // The list goes through ParamListToText and back to show that the written value survives
    // storage as text.
    const QStringList stored = ParamTextToList(ParamListToText(params));
    QCOMPARE(ReadValue(stored, *control), value);
    QCOMPARE(GetParamValue(stored, QStringLiteral("Other")), QStringLiteral("1"));

    // The whole form writes the same line.
    Form form = Form::read({});
    form.edit(key, value);
    QStringList written;
    form.writeTo(written);
    QCOMPARE(GetParamValue(written, key), GetParamValue(params, key));
}

// Each row stores one raw text under a key and gives the value the control reads from it.
void TestTemplateParams::readingRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("expected");

    // Flags are on only for the exact text "on"; "On", "ON", "1" and "on " with a trailing blank
    // all read false.
    QTest::newRow("flag on") << "SetRegim"
                             << "on" << QVariant(true);
    QTest::newRow("flag off") << "ActivateDelayB"
                              << "off" << QVariant(false);
    QTest::newRow("flag On is not on") << "SetRegim"
                                       << "On" << QVariant(false);
    QTest::newRow("flag ON is not on") << "ConditionA"
                                       << "ON" << QVariant(false);
    QTest::newRow("flag 1 is not on") << "RandomCorrectB"
                                      << "1" << QVariant(false);
    QTest::newRow("flag with blank") << "ActoiveAPrice"
                                     << "on " << QVariant(false);
    QTest::newRow("radio B-book") << "SetGroupRegim"
                                  << "1" << QVariant(1);
    // Radio and integer texts that do not parse as whole numbers read 0.
    QTest::newRow("radio not a number") << "SetGroupRegim"
                                        << "B" << QVariant(0);
    QTest::newRow("radio start mode") << "SetDeltaRegim"
                                      << "1" << QVariant(1);
    QTest::newRow("integer") << "CorrectCloseBBuy"
                             << "25" << QVariant(25);
    // "2.5" is not a whole number, so it reads 0 rather than being cut to 2.
    QTest::newRow("integer with decimals") << "CorrectCreateASell"
                                           << "2.5" << QVariant(0);
    QTest::newRow("integer text") << "ValueDelayB"
                                  << "fast" << QVariant(0);
    // A comma is accepted as the decimal separator: "1,5" reads 1.5.
    QTest::newRow("number with comma") << "ValueCopyer"
                                       << "1,5" << QVariant(1.5);
    QTest::newRow("number with point") << "ValueDeltaprofit"
                                       << "2.25" << QVariant(2.25);
    QTest::newRow("number empty") << "TemplateSizeValue"
                                  << "" << QVariant(0.0);
    QTest::newRow("number text") << "ValueCopyer"
                                 << "lots" << QVariant(0.0);
    // Combos read the index of the item whose text matches: ">" is item 1 of TemplateSize, and
    // "does not contain" is item 4 of TemplateComment.
    QTest::newRow("combo item") << "TemplateSize"
                                << ">" << QVariant(1);
    QTest::newRow("combo last item") << "TemplateComment"
                                     << "does not contain" << QVariant(4);
    // Text that matches no item reads 0, the first item.
    QTest::newRow("combo unknown") << "TemplateCCY"
                                   << "sometimes" << QVariant(0);
    QTest::newRow("combo other case") << "ComboBoxCondition1"
                                      << "and" << QVariant(0);
    QTest::newRow("combo condition") << "ComboBoxCondition2"
                                     << "OR" << QVariant(1);
    QTest::newRow("text") << "TemplateCommentValue"
                          << "scalp" << QVariant(QStringLiteral("scalp"));
}

void TestTemplateParams::readingRules()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);
    // A Before line comes first, so the key is found even when it is not the first line.
    const QStringList params{QStringLiteral("Before=x"), key + QLatin1Char('=') + stored};
    const Control *control = FindControl(key);
    QVERIFY(control);
    QCOMPARE(ReadValue(params, *control), expected);
    // Keys are found in any letter case, as every parameter name is.
    QCOMPARE(ReadValue({key.toUpper() + QLatin1Char('=') + stored}, *control), expected);
}

void TestTemplateParams::writtenText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // An empty expected text means the whole key line must be gone, not kept with an empty value.
    QTest::addColumn<QString>("text"); // empty: the line is removed

    QTest::newRow("flag on") << "SetRegim" << QVariant(true) << "on";
    QTest::newRow("flag off") << "SetRegim" << QVariant(false) << "off";
    QTest::newRow("radio") << "SetGroupRegim" << QVariant(1) << "1";
    QTest::newRow("integer") << "ValueDelayB" << QVariant(500) << "500";
    QTest::newRow("number") << "ValueCopyer" << QVariant(1.5) << "1.5";
    // A whole number such as 3.0 is written without a decimal point.
    QTest::newRow("number whole") << "ValueDeltaprofit" << QVariant(3.0) << "3";
    // Numbers are written with at most ten significant digits: 1234.567891234 becomes 1234.567891,
    // and 0.1 + 0.2 (just above 0.3 in binary) becomes "0.3".
    QTest::newRow("number ten digits")
        << "TemplateSizeValue" << QVariant(1234.567891234) << "1234.567891";
    QTest::newRow("number sum") << "TemplateSizeValue" << QVariant(0.1 + 0.2) << "0.3";
    // A combo writes the item's text, not its index: index 3 of TemplateSize is "=", and index 0
    // of TemplateCCY is "not used".
    QTest::newRow("combo") << "TemplateSize" << QVariant(3) << "=";
    QTest::newRow("combo first") << "TemplateCCY" << QVariant(0) << "not used";
    // A value that contains '=' is written unchanged after the key.
    QTest::newRow("text") << "TemplateCommentValue" << QVariant(QStringLiteral("a=b")) << "a=b";
    QTest::newRow("text empty") << "TemplateCommentValue" << QVariant(QString()) << "";
}

void TestTemplateParams::writtenText()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // The list starts with the key set to old, so the write must replace that line and leave
    // exactly one line for the key.
    QStringList params{key + QStringLiteral("=old")};
    WriteValue(params, *FindControl(key), value);
    if (text.isEmpty()) {
        // Writing an empty text removes the existing line rather than keeping an empty value.
        QVERIFY(params.isEmpty());
        return;
    }
    QCOMPARE(params, QStringList{key + QLatin1Char('=') + text});
}

void TestTemplateParams::outOfRangeKeptUntilEdited_data()
{
    QTest::addColumn<QString>("key");
    // shown is what the control displays after any clamp to its range; written is what writeTo
    // stores while the control itself has not been edited.
    QTest::addColumn<QString>("stored"); // empty: no line
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QString>("written");

    // No line reads 0, below the size box's minimum of 0.01, so it shows 0.01 while the form still
    // writes the read value, 0.
    QTest::newRow("size under its minimum") << "TemplateSizeValue"
                                            << "" << QVariant(0.01) << "0";
    // 20000 is clamped to 10000 for display but written back as 20000.
    QTest::newRow("size above its maximum") << "TemplateSizeValue"
                                            << "20000" << QVariant(10000.0) << "20000";
    QTest::newRow("delay above its maximum") << "ValueDelayB"
                                             << "50000" << QVariant(10000) << "50000";
    // Negative pips show as 0 and keep their stored -5; a radio value of 5, outside its items,
    // shows item 0 and keeps 5.
    QTest::newRow("negative pips") << "CorrectCreateASell"
                                   << "-5" << QVariant(0) << "-5";
    QTest::newRow("radio outside its items") << "SetGroupRegim"
                                             << "5" << QVariant(0) << "5";
    // An in-range value is rewritten in the form's own format: "2,5" is written as "2.5".
    QTest::newRow("in range") << "ValueCopyer"
                              << "2,5" << QVariant(2.5) << "2.5";
}

// Writing the form back (any other control changed) keeps what the control could not show; an
// edit of the control itself writes the edit.
void TestTemplateParams::outOfRangeKeptUntilEdited()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, shown);
    QFETCH(QString, written);
    QStringList params;
    if (!stored.isEmpty())
        params.append(key + QLatin1Char('=') + stored);
    Form form = Form::read(params);
    QCOMPARE(form.shown(key), shown);

    // Editing a different control gives writeTo a reason to write while the key under test stays
    // unedited.
    form.edit(QStringLiteral("RandomCorrectA"), true);
    QStringList out = params;
    form.writeTo(out);
    QCOMPARE(GetParamValue(out, key), written);
    // Writing the form does not mark the untouched control as edited.
    QVERIFY(!form.edited(key));

    // Editing the control, even to the value it already shows, marks it edited, and the clamped
    // value then replaces the stored one.
    form.edit(key, shown);
    form.writeTo(out);
    QVERIFY(form.edited(key));
    QCOMPARE(ReadValue(out, *FindControl(key)), shown);
}

void TestTemplateParams::symbolListKeptWhole()
{
    const QStringList symbols{"EURUSD", "GBPUSD", "USDJPY"};
    QStringList params{"SetRegim=on", "TemplateCCY=include"};
    // The three symbols are joined into one comma-separated value under TemplateCCYValue.
    SetSymbolListValue(params, symbols);
    SetParamValue(params, "TemplateComment", "contains");
    QCOMPARE(GetParamValue(params, "TemplateCCYValue"), QString("EURUSD,GBPUSD,USDJPY"));

    // Through the stored text (lines split at every line break) and back.
    const QString text = ParamListToText(params);
    // Four lines (SetRegim, TemplateCCY, TemplateCCYValue, TemplateComment) each end in CR LF; the
    // symbols add no line break of their own.
    QCOMPARE(text.count("\r\n"), 4);
    const QStringList loaded = ParamTextToList(text);
    QCOMPARE(SymbolListValue(loaded), symbols);
    QCOMPARE(GetParamValue(loaded, "TemplateComment"), QString("contains"));

    // One symbol is stored exactly as a single value always was.
    SetSymbolListValue(params, {"XAUUSD"});
    // A single symbol is written without any comma.
    QCOMPARE(GetParamValue(params, "TemplateCCYValue"), QString("XAUUSD"));
    // No symbol: no line.
    SetSymbolListValue(params, {});
    // The other lines keep their order once the symbol line is removed.
    QCOMPARE(params,
             (QStringList{"SetRegim=on", "TemplateCCY=include", "TemplateComment=contains"}));
}

// A list once stored as several lines left the symbols after the first as nameless lines: they
// are read as part of the list and dropped from the list when it is written again.
void TestTemplateParams::symbolListFromOldLines()
{
    // Text in the older layout: the value line holds the first symbol, and each further symbol is
    // a line without a key.
    QStringList params =
        ParamTextToList("SetRegim=on\r\nTemplateCCYValue=EURUSD\r\nGBPUSD\r\nUSDJPY\r\n"
                        "TemplateComment=contains\r\n");
    // The keyless lines that follow TemplateCCYValue are gathered into the list until the next
    // keyed line.
    QCOMPARE(SymbolListValue(params), (QStringList{"EURUSD", "GBPUSD", "USDJPY"}));

    Form form = Form::read(params);
    QCOMPARE(form.value("TemplateCCYValue").toStringList(),
             (QStringList{"EURUSD", "GBPUSD", "USDJPY"}));
    // Writing the form back stores all three symbols joined in the TemplateCCYValue line.
    form.writeTo(params);
    // Only the first three lines are compared; the list read back afterwards must still hold the
    // same three symbols.
    QCOMPARE(params.mid(0, 3), (QStringList{"SetRegim=on", "TemplateCCYValue=EURUSD,GBPUSD,USDJPY",
                                            "TemplateComment=contains"}));
    QCOMPARE(SymbolListValue(params), (QStringList{"EURUSD", "GBPUSD", "USDJPY"}));
}

void TestTemplateParams::symbolsFromMemo_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("symbols");
    // Symbols may be split by LF, CR LF or commas; blank lines are dropped and surrounding spaces
    // trimmed, as in " GBPUSD ".
    QTest::newRow("lines") << "EURUSD\nGBPUSD\nUSDJPY" << QStringList{"EURUSD", "GBPUSD", "USDJPY"};
    QTest::newRow("CR LF and blank lines") << "EURUSD\r\n\r\n GBPUSD \r\n"
                                           << QStringList{"EURUSD", "GBPUSD"};
    QTest::newRow("commas on a line")
        << "EURUSD, GBPUSD\nXAUUSD" << QStringList{"EURUSD", "GBPUSD", "XAUUSD"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestTemplateParams::symbolsFromMemo()
{
    QFETCH(QString, memo);
    QFETCH(QStringList, symbols);
    QCOMPARE(SymbolsFromMemo(memo), symbols);
    // Each expected list must also survive a trip through SymbolsToMemo and back.
    QCOMPARE(SymbolsFromMemo(SymbolsToMemo(symbols)), symbols);
}

QTEST_GUILESS_MAIN(TestTemplateParams)
#include "tst_templateparams.moc"
