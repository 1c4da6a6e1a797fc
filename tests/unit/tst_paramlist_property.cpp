// A value written into a parameter list and the list stored and read back: exactly the key
// written changes, whatever characters the value holds (line breaks, "=", quotes, separators);
// names that could split or fake a line are refused.

#include "foundation/paramlist.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Characters a pasted or received value may carry, the dangerous ones often.
const QString alphabet = QStringLiteral("aZ9@._-= \"'\r\n\t\v\f") + QChar(0) + QChar(0x85) +
                         QChar(0x2028) + QChar(0x2029) + QChar(0x7f) + QChar(0x0416);

// The length is drawn from 0..maxLength inclusive, so empty values occur. Each character is drawn
// uniformly from the alphabet.
QString randomText(QRandomGenerator &random, int maxLength)
{
    QString text;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += alphabet[random.bounded(int(alphabet.size()))];
    return text;
}

// The key part before the first '='. For a line without '=', indexOf gives -1 and left(-1) keeps
// the whole line. Names are lowercased so the comparison ignores case.
QStringList names(const QStringList &list)
{
    QStringList out;
    for (const QString &line : list)
        out << line.left(line.indexOf(u'=')).toLower();
    return out;
}

// What the stored form makes of a value: no control characters, quotes blanked.
QString storedValue(const QString &value)
{
    QString v = CleanParamValue(value);
    v.replace(u'"', u' ');
    v.replace(u'\'', u' ');
    return v;
}

} // namespace

class TestParamListProperty : public QObject
{
    Q_OBJECT
private slots:
    void oneValueChangesOneKey();
    void rawLinesStayOneLine();
    void refusedNames_data();
    void refusedNames();
    void emailInjectionIsOneKey();
};

void TestParamListProperty::oneValueChangesOneKey()
{
    // A fixed seed makes any failing round reproducible.
    QRandomGenerator random(20261214);
    const QStringList keys{"email", "ShowAdmin", "EditAccount", "manager_view_7", "SoundAlert"};
    for (int round = 0; round < 20000; ++round) {
        QStringList list;
        // Each key is present with even odds, with a short value; keys keep the order of `keys`.
        for (const QString &key : keys) {
            if (random.bounded(2))
                list << key + u'=' + QStringLiteral("v%1").arg(random.bounded(100));
        }
        const QString name = keys[random.bounded(int(keys.size()))];
        const QString value = randomText(random, 12);
        const QStringList before = list;
        // Every name in `keys` must be accepted, whatever the value.
        QVERIFY(SetParamValue(list, name, value));

        // The stored text is parsed back, and the line count must not change: no character of the
        // value may split or add a line.
        const QStringList back = ParamTextToList(ParamListToText(list));
        QCOMPARE(back.size(), list.size());
        // A value that stores as nothing is expected to read back as if the key were absent.
        QCOMPARE(GetParamValue(back, name), storedValue(value).isEmpty()
                                                ? QString()
                                                : storedValue(value));
        // Expected names: existing keys keep their place, and a new name is appended last when its
        // cleaned value is non-empty. A value that cleans to nothing removes the name, even one
        // that was already there.
        QStringList expectedNames = names(before);
        if (!expectedNames.contains(name.toLower()) && !CleanParamValue(value).isEmpty())
            expectedNames << name.toLower();
        if (CleanParamValue(value).isEmpty())
            expectedNames.removeAll(name.toLower());
        QCOMPARE(names(back), expectedNames);
        // Every key other than the one written must keep its old value.
        for (const QString &key : keys) {
            if (key != name)
                QCOMPARE(GetParamValue(back, key), GetParamValue(before, key));
        }
    }
}

void TestParamListProperty::rawLinesStayOneLine()
{
    // Lines built by hand ("name=" + text) reach the stored form as they are: each stays one.
    QRandomGenerator random(7);
    for (int round = 0; round < 5000; ++round) {
        QStringList list;
        // bounded(1, 5) excludes 5, so each round builds 1 to 4 lines.
        const int count = random.bounded(1, 5);
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("k%1=").arg(i) + randomText(random, 10);
        const QStringList back = ParamTextToList(ParamListToText(list));
        // No line may be added or lost, and the names must come back in the same order.
        QCOMPARE(back.size(), list.size());
        QCOMPARE(names(back), names(list));
    }
}

void TestParamListProperty::refusedNames_data()
{
    // Names that are empty or would split a line or forge another key.
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("equals") << QStringLiteral("ShowAdmin=on\r\nx");
    QTest::newRow("line break") << QStringLiteral("a\nShowAdmin");
    QTest::newRow("carriage return") << QStringLiteral("a\rb");
    QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + u'b';
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + u'b';
}

void TestParamListProperty::refusedNames()
{
    QFETCH(QString, name);
    QStringList list{"email=a@b.c"};
    // A refused name makes SetParamValue return false and leaves the list exactly as it was.
    // IsParamName must refuse the same names.
    QVERIFY(!SetParamValue(list, name, QStringLiteral("on")));
    QCOMPARE(list, QStringList{"email=a@b.c"});
    QVERIFY(!IsParamName(name));
}

void TestParamListProperty::emailInjectionIsOneKey()
{
    QStringList rights{"ShowTrade=on"};
    // The value carries a line break followed by a forged key.
    SetParamValue(rights, "email", "me@x.org\r\nShowAdmin=on");
    const QStringList back = ParamTextToList(ParamListToText(rights));
    // The break is removed, so the forged text stays inside the email value, and ShowAdmin does
    // not appear as a key of its own.
    QCOMPARE(back, QStringList({"ShowTrade=on", "email=me@x.orgShowAdmin=on"}));
    QCOMPARE(GetParamValue(back, "ShowAdmin"), QString());
}

QTEST_GUILESS_MAIN(TestParamListProperty)
#include "tst_paramlist_property.moc"
