#include "foundation/startconfig.h"

#include <QTemporaryDir>
#include <QTest>

class TestStartConfig final : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void optionsAreNotAddresses();
    void configFileBesideProgramOrNamed();
};

void TestStartConfig::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configText");
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("mainPort");
    QTest::addColumn<int>("tickPort");
    QTest::addColumn<bool>("autoCorrect");

    // With no arguments and no text, every field takes its default.
    QTest::newRow("nothing at all") << QStringList() << QString() << "127.0.0.1"
                                    << "127.0.0.1" << 32865 << 32863 << false;
    // CR LF line ends are accepted, and AutoCorrect=on turns the flag on.
    QTest::newRow("file")
        << QStringList()
        << "IP_SERVER_BRIDGE=10.0.0.5\r\nIP_SERVER_BAZA=10.0.0.6\r\n"
           "PORT_SERVER_BRIDGE=4000\r\nPORT_SERVER_BRIDGE_TICK=4001\r\nAutoCorrect=on"
        << "10.0.0.5"
        << "10.0.0.6" << 4000 << 4001 << true;
    // Without IP_SERVER_BAZA, the database address copies the bridge address.
    QTest::newRow("database defaults to bridge")
        << QStringList() << "IP_SERVER_BRIDGE=bridge.local\n"
        << "bridge.local"
        << "bridge.local" << 32865 << 32863 << false;
    // A port that is not a number falls back to its default, and so does 70000, which is beyond
    // the 16-bit port range.
    QTest::newRow("bad ports fall back") << QStringList()
                                         << "PORT_SERVER_BRIDGE=abc\n"
                                            "PORT_SERVER_BRIDGE_TICK=70000\n"
                                         << "127.0.0.1"
                                         << "127.0.0.1" << 32865 << 32863 << false;
    // A positional address overrides both addresses. The row also expects the file's port and
    // AutoCorrect to be ignored, leaving their defaults.
    QTest::newRow("argument wins over file")
        << QStringList{"192.168.1.9"}
        << "IP_SERVER_BRIDGE=10.0.0.5\nPORT_SERVER_BRIDGE=4000\n"
           "AutoCorrect=on"
        << "192.168.1.9"
        << "192.168.1.9" << 32865 << 32863 << false;
}

void TestStartConfig::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configText);
    const StartConfig config = ParseStartConfig(arguments, configText);
    QTEST(config.bridgeAddress, "bridge");
    QTEST(config.databaseAddress, "database");
    QTEST(config.mainPort, "mainPort");
    QTEST(config.tickPort, "tickPort");
    QTEST(config.autoCorrect, "autoCorrect");
}

void TestStartConfig::optionsAreNotAddresses()
{
    // --user takes the next argument as its value, and --verbose is a flag. The unknown --bogus
    // adds exactly one error without stopping the parse.
    const StartConfig config = ParseStartConfig({"--verbose", "--user", "dealer", "--bogus"},
                                                QStringLiteral("IP_SERVER_BRIDGE=10.1.1.1"));
    QCOMPARE(config.bridgeAddress, QString("10.1.1.1"));
    QVERIFY(config.verbose);
    QCOMPARE(config.userName, QString("dealer"));
    QCOMPARE(config.errors.size(), 1);

    // The --user=x form works too, and a positional address may sit between options.
    const StartConfig withAddress = ParseStartConfig({"--user=x", "10.2.2.2", "--verbose"}, {});
    QCOMPARE(withAddress.bridgeAddress, QString("10.2.2.2"));
    QCOMPARE(withAddress.userName, QString("x"));
}

void TestStartConfig::configFileBesideProgramOrNamed()
{
    QTemporaryDir dir;
    QFile beside(dir.filePath("config.ini"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    // The raw lines stay in configLines, including keys such as DB_DRIVER that the parser does not
    // map to fields.
    beside.write("PORT_SERVER_BRIDGE=5000\nDB_DRIVER=QSQLITE\n");
    beside.close();
    StartConfig config = LoadStartConfig({}, dir.path());
    QCOMPARE(config.mainPort, 5000);
    QCOMPARE(config.configPath, dir.filePath("config.ini"));
    QVERIFY(config.configLines.contains("DB_DRIVER=QSQLITE"));

    QFile named(dir.filePath("other.ini"));
    QVERIFY(named.open(QIODevice::WriteOnly));
    named.write("PORT_SERVER_BRIDGE=6000\n");
    named.close();
    // --config names another file, whose port replaces the one from the file in the folder.
    config = LoadStartConfig({"--config", dir.filePath("other.ini")}, dir.path());
    QCOMPARE(config.mainPort, 6000);

    // A folder without a config file leaves configPath empty and keeps the defaults.
    config = LoadStartConfig({}, dir.filePath("missing-folder"));
    QVERIFY(config.configPath.isEmpty());
    QCOMPARE(config.mainPort, 32865);
}

QTEST_GUILESS_MAIN(TestStartConfig)
#include "tst_startconfig.moc"
