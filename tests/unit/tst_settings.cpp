/*
 * Checks the local settings store and the two secret stores. Before each test, and each data row,
 * init points the settings functions at a new temporary folder, so no value carries over;
 * cleanupTestCase removes that redirection. Data-driven tests fix how stored text turns into
 * integers and flags, and when a read falls back to the caller's default. MemorySecretStore runs
 * its callbacks before the call returns. KeychainSecretStore answers later through the event loop,
 * so its tests wait with QTRY and accept either a working credential store or none.
 */
#include "foundation/secretstore.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void integerReader_data();
    void integerReader();
    void integerWriterStoresDecimalText();
    void flagReader_data();
    void flagReader();
    void flagWriterStoresLowerCase();
    void textRoundTrip_data();
    void textRoundTrip();
    void missingTextReadsEmpty();
    void listKeepsElevenLinesAndSkipsEmpty();
    void listReaderAppends();
    void shorterListClearsHigherIndexes();
    void composedNamesStayFlatAndDistinct();
    void unwritableStoreLosesWritesQuietly();
    void initSetsLogPathAndStoreName();

    void memoryStoreKeepsSecrets();
    void memoryStoreUnavailable();
    void keychainStoreAnswersWithoutHanging();
    void keychainStoreDropsCallbacksAfterDestruction();

private:
    // Holds the per-test folder. The folder is deleted when the next init replaces it or when
    // cleanupTestCase resets it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test gets a store of its own, so no value leaks from one test into the next.
void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before the test body runs, so every read and write in it lands in this folder.
    SetSettingsFolderForTests(m_dir->path());
}

void TestSettings::cleanupTestCase()
{
    // The redirection is cleared before the folder is deleted on the next line, so the store is
    // never left pointing at a removed folder.
    SetSettingsFolderForTests({});
    m_dir.reset();
}

void TestSettings::integerReader_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("expected");

    // Only whole decimal text within int range counts as a value. Text that is -1, empty, partly
    // numeric, fractional, hexadecimal or out of range gives the default. For example,
    // "2147483648" is one above INT_MAX and reads as 7.
    QTest::newRow("missing") << false << QString() << 7 << 7;
    QTest::newRow("minus one means not stored") << true << "-1" << 7 << 7;
    QTest::newRow("not a number") << true << "abc" << 7 << 7;
    QTest::newRow("empty") << true << "" << 7 << 7;
    QTest::newRow("zero") << true << "0" << 7 << 0;
    QTest::newRow("positive") << true << "502" << 7 << 502;
    QTest::newRow("negative") << true << "-25" << 7 << -25;
    QTest::newRow("largest") << true << "2147483647" << 7 << 2147483647;
    QTest::newRow("beyond 32 bits") << true << "2147483648" << 7 << 7;
    QTest::newRow("trailing letters") << true << "12abc" << 7 << 7;
    QTest::newRow("fraction") << true << "1.5" << 7 << 7;
    QTest::newRow("hexadecimal") << true << "0x10" << 7 << 7;
}

void TestSettings::integerReader()
{
    QFETCH(bool, stored);
    QFETCH(QString, text);
    QFETCH(int, defaultValue);
    QFETCH(int, expected);

    if (stored)
        WriteSetting(SettingName::CountLog, text);
    QCOMPARE(ReadSettingInt(SettingName::CountLog, defaultValue), expected);
    // Whenever the default comes back, the one-argument form returns -1. So -1 is its answer for
    // text that is not stored or not usable.
    if (expected == defaultValue)
        QCOMPARE(ReadSettingInt(SettingName::CountLog), -1);
}

void TestSettings::integerWriterStoresDecimalText()
{
    WriteSettingInt(SettingName::SplitterMain, -250);
    QCOMPARE(ReadSetting(SettingName::SplitterMain), QStringLiteral("-250"));
    QCOMPARE(ReadSettingInt(SettingName::SplitterMain, 0), -250);

    // The text "-1" is stored as written, but reading it gives the default 40 because -1 means
    // "not stored".
    WriteSettingInt(SettingName::SplitterMain, -1);
    QCOMPARE(ReadSetting(SettingName::SplitterMain), QStringLiteral("-1"));
    QCOMPARE(ReadSettingInt(SettingName::SplitterMain, 40), 40);
}

void TestSettings::flagReader_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    // Only exact lower-case "on" and "off" are recognised. Case variants, 1, true, empty text and
    // a leading blank all give the default.
    QTest::newRow("on, default off") << true << "on" << false << true;
    QTest::newRow("off, default on") << true << "off" << true << false;
    QTest::newRow("missing, default on") << false << QString() << true << true;
    QTest::newRow("missing, default off") << false << QString() << false << false;
    QTest::newRow("On is not on") << true << "On" << false << false;
    QTest::newRow("OFF is not off") << true << "OFF" << true << true;
    QTest::newRow("1 is not on") << true << "1" << false << false;
    QTest::newRow("true is not on") << true << "true" << false << false;
    QTest::newRow("empty") << true << "" << true << true;
    QTest::newRow("blank before on") << true << " on" << false << false;
}

void TestSettings::flagReader()
{
    QFETCH(bool, stored);
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    if (stored)
        WriteSetting(SettingName::ShowReadOnly, text);
    QCOMPARE(ReadSettingOnOff(SettingName::ShowReadOnly, defaultValue), expected);
}

void TestSettings::flagWriterStoresLowerCase()
{
    WriteSettingOnOff(SettingName::OnlyWord, true);
    QCOMPARE(ReadSetting(SettingName::OnlyWord), QStringLiteral("on"));
    WriteSettingOnOff(SettingName::OnlyWord, false);
    QCOMPARE(ReadSetting(SettingName::OnlyWord), QStringLiteral("off"));
}

void TestSettings::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    // Each row is text an INI file could change on the way through: commas read as lists, the
    // @Variant prefix, section and comment syntax, line breaks, non-Latin letters, quotes and
    // backslashes. Reading must return the exact text.
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("EURUSD");
    QTest::newRow("comma, read as a list by INI files") << QStringLiteral("a, b,c");
    QTest::newRow("parameter list with CR LF") << QStringLiteral("login=5\r\nname_user=x=y\r\n");
    QTest::newRow("variant marker") << QStringLiteral("@Variant(abc)");
    QTest::newRow("blanks around") << QStringLiteral("  spaced  ");
    QTest::newRow("not Latin") << QStringLiteral("Привет € 漢");
    QTest::newRow("INI syntax") << QStringLiteral("[General]\nkey=value ; comment # too");
    QTest::newRow("quotes and backslash") << QStringLiteral("\"C:\\Program Files\\\"");
}

void TestSettings::textRoundTrip()
{
    QFETCH(QString, text);

    WriteSetting(SettingName::EditAccaunt_search, text);
    QCOMPARE(ReadSetting(SettingName::EditAccaunt_search), text);
}

void TestSettings::missingTextReadsEmpty()
{
    // A name that was never written reads as empty text, and RemoveSetting makes an existing name
    // absent again.
    QCOMPARE(ReadSetting(SettingName::TrademainSrc), QString());
    QVERIFY(!SettingExists(SettingName::TrademainSrc));
    WriteSetting(SettingName::TrademainSrc, QStringLiteral("LMAX"));
    QVERIFY(SettingExists(SettingName::TrademainSrc));
    RemoveSetting(SettingName::TrademainSrc);
    QVERIFY(!SettingExists(SettingName::TrademainSrc));
}

void TestSettings::listKeepsElevenLinesAndSkipsEmpty()
{
    QStringList fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.append(QStringLiteral("filter %1").arg(i));
    // Entries are stored under name_index. Of 15 entries only indexes 0 to 10 are kept, the first
    // 11.
    WriteSettingList(SettingName::FilterFastLog, fifteen);

    QVERIFY(SettingExists(QStringLiteral("FilterFastLog_10")));
    QVERIFY(!SettingExists(QStringLiteral("FilterFastLog_11")));
    QStringList read;
    ReadSettingList(SettingName::FilterFastLog, read);
    QCOMPARE(read, fifteen.first(11));

    // The empty middle entry leaves FilterFastLog_1 empty, and the reader skips it, so the list
    // reads back as a, b.
    WriteSettingList(SettingName::FilterFastLog,
                     {QStringLiteral("a"), QString(), QStringLiteral("b")});
    QCOMPARE(ReadSetting(QStringLiteral("FilterFastLog_1")), QString());
    read.clear();
    ReadSettingList(SettingName::FilterFastLog, read);
    QCOMPARE(read, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

void TestSettings::listReaderAppends()
{
    WriteSettingList(SettingName::FilterFastLog, {QStringLiteral("b"), QStringLiteral("c")});
    QStringList read{QStringLiteral("a")};
    // ReadSettingList appends to what the list already holds, which is why the other tests clear
    // it before reading.
    ReadSettingList(SettingName::FilterFastLog, read);
    QCOMPARE(read, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    QStringList none;
    // A name that was never written adds nothing.
    ReadSettingList(QStringLiteral("NeverWritten"), none);
    QVERIFY(none.isEmpty());
}

void TestSettings::shorterListClearsHigherIndexes()
{
    WriteSettingList(SettingName::FilterFastLog,
                     {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                      QStringLiteral("4"), QStringLiteral("5")});
    // Writing one entry after five must clear indexes 1 up to SettingListMaxLines - 1, or the old
    // entries would read back.
    WriteSettingList(SettingName::FilterFastLog, {QStringLiteral("new")});

    QStringList read;
    ReadSettingList(SettingName::FilterFastLog, read);
    QCOMPARE(read, QStringList{QStringLiteral("new")});
    for (int i = 1; i < SettingListMaxLines; ++i)
        QVERIFY2(!SettingExists(QStringLiteral("FilterFastLog_%1").arg(i)),
                 qPrintable(QString::number(i)));

    // An empty list clears index 0 as well, so nothing reads back.
    WriteSettingList(SettingName::FilterFastLog, {});
    read.clear();
    ReadSettingList(SettingName::FilterFastLog, read);
    QVERIFY(read.isEmpty());
}

// Server addresses and source names are built into names; whatever they hold, each name must be
// one value of its own at the top of the store.
void TestSettings::composedNamesStayFlatAndDistinct()
{
    const QString prefix = QLatin1String(SettingName::ManagerName);
    const QStringList names{
        prefix,
        prefix + QStringLiteral("10.0.0.5"),
        prefix + QStringLiteral("10.0.0.5/orcl"),
        prefix + QStringLiteral("10.0.0.5\\orcl"),
        prefix + QStringLiteral("10.0.0.5//orcl"),
        prefix + QStringLiteral("10.0.0.5/"),
        prefix + QStringLiteral("/10.0.0.5"),
        prefix + QStringLiteral("10.0.0.5%2Forcl"),
        prefix + QStringLiteral("10.0.0.5%5Corcl"),
        prefix + QStringLiteral("10.0.0.5%"),
        prefix + QStringLiteral("db.example:1521/ORCL"),
    };
    for (const QString &name : names)
        WriteSetting(name, QStringLiteral("value of ") + name);
    for (const QString &name : names)
        QCOMPARE(ReadSetting(name), QStringLiteral("value of ") + name);

    // Opens the file directly as INI. No groups means no name was split on a slash into sections.
    // The key count matching the name count means no two names collided.
    const QSettings raw(SettingsLocation(), QSettings::IniFormat);
    QVERIFY(raw.childGroups().isEmpty());
    const QStringList keys = raw.allKeys();
    QCOMPARE(keys.size(), names.size());
    QVERIFY(keys.contains(QStringLiteral("ManagerName")));
    QVERIFY(keys.contains(QStringLiteral("ManagerName10.0.0.5")));
    // The slash is stored as %2F. The literal "%2Forcl" name is also present, so a stored % must
    // differ from a stored slash for both to survive.
    QVERIFY(keys.contains(QStringLiteral("ManagerNamedb.example:1521%2FORCL")));
}

void TestSettings::unwritableStoreLosesWritesQuietly()
{
    const QString file = m_dir->filePath(QStringLiteral("plain-file"));
    {
        // Creates an empty plain file, closed at the end of the block, so the path below it can
        // never become a folder.
        QFile blocker(file);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // A folder below a plain file can never be created.
    SetSettingsFolderForTests(file + QStringLiteral("/store"));
    WriteSetting(SettingName::BoxGroupMT4, QStringLiteral("lost"));
    WriteSettingInt(SettingName::CountLog, 5);
    WriteSettingList(SettingName::FilterFastLog, {QStringLiteral("lost")});
    // None of the three writes reported anything, and nothing was kept: text reads empty, the
    // integer gives its default and the list stays empty.
    QCOMPARE(ReadSetting(SettingName::BoxGroupMT4), QString());
    QCOMPARE(ReadSettingInt(SettingName::CountLog, 10000), 10000);
    QStringList read;
    ReadSettingList(SettingName::FilterFastLog, read);
    QVERIFY(read.isEmpty());
}

void TestSettings::initSetsLogPathAndStoreName()
{
    InitLocalSettings(QStringLiteral("/opt/console/manager.log"), QStringLiteral("OtherConsole"));
    QCOMPARE(ErrorLogPath(), QStringLiteral("/opt/console/manager.log"));
    // The store file takes its name from the second argument plus .ini.
    QVERIFY(SettingsLocation().endsWith(QStringLiteral("/OtherConsole.ini")));
    WriteSetting(SettingName::suff, QStringLiteral(".m"));

    InitLocalSettings(QStringLiteral("manager.log"), QStringLiteral("DedavovUdedid"));
    QVERIFY(SettingsLocation().endsWith(QStringLiteral("/DedavovUdedid.ini")));
    // A different store name means a different file, so suff written under OtherConsole is not
    // seen here.
    QCOMPARE(ReadSetting(SettingName::suff), QString());
}

void TestSettings::memoryStoreKeepsSecrets()
{
    MemorySecretStore store;
    const QString key = QLatin1String(SettingName::ManagerPasssowrd) + QStringLiteral("10.0.0.5");

    bool written = false;
    store.writeSecret(key, QStringLiteral("s3cret"), [&](bool ok) { written = ok; });
    // The callback has already run by this line, which shows that MemorySecretStore answers before
    // returning.
    QVERIFY(written);

    std::optional<QString> read;
    bool called = false;
    store.readSecret(key, [&](std::optional<QString> secret) {
        called = true;
        read = secret;
    });
    QVERIFY(called);
    QCOMPARE(read, std::optional<QString>(QStringLiteral("s3cret")));

    store.readSecret(QStringLiteral("other"),
                     [&](std::optional<QString> secret) { read = secret; });
    QVERIFY(!read.has_value());

    bool removed = false;
    store.removeSecret(key, [&](bool ok) { removed = ok; });
    QVERIFY(removed);
    QCOMPARE(store.secretCount(), 0);
    removed = false;
    store.removeSecret(key, [&](bool ok) { removed = ok; });
    // Removing a key that is already gone still reports success.
    QVERIFY(removed);

    // Callers may leave out the callbacks.
    store.writeSecret(key, QStringLiteral("again"));
    store.removeSecret(key);
    QCOMPARE(store.secretCount(), 0);
}

void TestSettings::memoryStoreUnavailable()
{
    MemorySecretStore store;
    store.writeSecret(QStringLiteral("k"), QStringLiteral("kept"));
    // While unavailable, every call reports failure: write false, remove false, and read empty
    // even for the key stored earlier. Stored values are left as they are.
    store.setAvailable(false);

    bool written = true;
    store.writeSecret(QStringLiteral("k2"), QStringLiteral("x"), [&](bool ok) { written = ok; });
    QVERIFY(!written);
    std::optional<QString> read = QStringLiteral("stale");
    store.readSecret(QStringLiteral("k"), [&](std::optional<QString> secret) { read = secret; });
    QVERIFY(!read.has_value());
    bool removed = true;
    store.removeSecret(QStringLiteral("k"), [&](bool ok) { removed = ok; });
    QVERIFY(!removed);

    store.setAvailable(true);
    // Once available again, k is still there and k2 was never stored.
    QCOMPARE(store.storedSecret(QStringLiteral("k")),
             std::optional<QString>(QStringLiteral("kept")));
    QVERIFY(!store.storedSecret(QStringLiteral("k2")).has_value());
}

// A headless machine has no credential store: the jobs must end, report failure and read
// nothing. Where a store does exist the same calls must round-trip instead.
void TestSettings::keychainStoreAnswersWithoutHanging()
{
    KeychainSecretStore store(QStringLiteral("DedavovUdedid-test"));
    const QString key =
        QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    std::optional<bool> written;
    store.writeSecret(key, QStringLiteral("s3cret"), [&](bool ok) { written = ok; });
    QVERIFY(!written.has_value()); // the answer comes from the event loop, never from inside
    QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), 60000);

    bool readDone = false;
    std::optional<QString> read;
    store.readSecret(key, [&](std::optional<QString> secret) {
        readDone = true;
        read = secret;
    });
    QTRY_VERIFY_WITH_TIMEOUT(readDone, 60000);

    std::optional<bool> removed;
    store.removeSecret(key, [&](bool ok) { removed = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(removed.has_value(), 60000);

    // A working store must return the secret and remove it. Without one, the read returns nothing,
    // the remove fails and lastError explains why.
    if (*written) {
        QCOMPARE(read, std::optional<QString>(QStringLiteral("s3cret")));
        QVERIFY(*removed);
    } else {
        QVERIFY(!read.has_value());
        QVERIFY(!*removed);
        QVERIFY(!store.lastError().isEmpty());
    }
}

void TestSettings::keychainStoreDropsCallbacksAfterDestruction()
{
    bool lateCallback = false;
    {
        KeychainSecretStore gone(QStringLiteral("DedavovUdedid-test"));
        gone.readSecret(QStringLiteral("test-missing"),
                        [&](std::optional<QString>) { lateCallback = true; });
    }
    // The credential store runs its jobs one after another, so once a later job has answered the
    // first one has ended too.
    KeychainSecretStore store(QStringLiteral("DedavovUdedid-test"));
    bool done = false;
    store.readSecret(QStringLiteral("test-missing"), [&](std::optional<QString>) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    // After the later job has answered, lateCallback is still false, which shows the destroyed
    // store's answer was dropped.
    QVERIFY(!lateCallback);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
