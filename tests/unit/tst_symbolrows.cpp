/*
 * Every test function gets a fresh SQLite database in its own temporary folder, with the schema
 * installed, a DbSession on it, and an empty TSource with key 7. init builds these and cleanup
 * drops them. The helpers insert LAST_PRICE rows, load them into the source in key order, and read
 * PARAM_CONTROL back. The tests check the parsed fields, a rename read back through
 * UpdateSymbolFromBaza, alert settings saved by SaveParamAlert with and without an open session,
 * and order sizes read from ORDERS_MT4.
 */
#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "database/symbolstore.h"
#include "foundation/managerlog.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The row constructors of symbols and orders on real query rows (an embedded SQLite database
// with the console's schema), and the symbol settings written back.
class TestSymbolRows final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void symbolsFromRows();
    void symbolReadAgain();
    void settingsWrittenBack();
    void settingsNotSavedWithoutSession();
    void orderFromRowInLots();

private:
    bool insertSymbol(int pk, const QString &name, const QVariant &digits, const QString &params);
    void loadSymbols();
    QString storedParams(int pk);

    // cleanup frees these in the order source, session, folder, so the database is closed before
    // the folder holding its file is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DbSession> m_session;
    std::unique_ptr<TSource> m_source;
};

void TestSymbolRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The log goes into the temporary folder; cleanup points it back to an empty path before that
    // folder is deleted.
    ManagerLog::setPath(m_dir->filePath("manager.log"));
    DbConfig config;
    config.driver = QStringLiteral("QSQLITE");
    config.databaseName = m_dir->filePath("bridge.db");
    QFile file(config.databaseName); // the session opens only an existing database file
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_session = std::make_unique<DbSession>(config);
    QVERIFY2(m_session->open(), qPrintable(m_session->lastError()));
    QString error;
    // InstallSchema fills error on failure, and that text becomes the failure message.
    QVERIFY2(InstallSchema(*m_session, &error), qPrintable(error));
    // Key 7 matches PK_SOURCE in every inserted row and the filter in loadSymbols.
    m_source = std::make_unique<TSource>(7, "MT4", QStringList{"SOURCE=MT4_SERVER"});
}

void TestSymbolRows::cleanup()
{
    m_source.reset();
    m_session.reset();
    m_dir.reset();
    ManagerLog::setPath(QString());
}

// digits is a QVariant so that a null QVariant stores NULL in DIGITS. The contract is 100 for
// XAUUSD and 100000 for any other name. The type is always 0 and the group always "Forex". The
// result of ExecQuery is returned.
bool TestSymbolRows::insertSymbol(int pk, const QString &name, const QVariant &digits,
                                  const QString &params)
{
    DbQuery insert(*m_session,
                   "INSERT INTO LAST_PRICE (PK_SYMBOL, PK_SOURCE, PRODUCT_ID, DIGITS, "
                   "VALUE_CONTRACT, TYPE_TRADE, NAME_GROUP, PARAM_CONTROL) VALUES (:PK, :SRC, "
                   ":NAME, :DIGITS, :CONTRACT, 0, :GRP, :PARAM)");
    insert.bind(":PK", pk);
    insert.bind(":SRC", 7);
    insert.bind(":NAME", name);
    insert.bind(":DIGITS", digits);
    insert.bind(":CONTRACT", name == "XAUUSD" ? 100.0 : 100000.0);
    insert.bind(":GRP", "Forex");
    insert.bind(":PARAM", params);
    return ExecQuery(insert);
}

void TestSymbolRows::loadSymbols()
{
    // ORDER BY PK_SYMBOL fixes the order in which symbols are added, so the source's list follows
    // the keys.
    DbQuery read(*m_session, "SELECT * FROM LAST_PRICE WHERE PK_SOURCE = :SRC ORDER BY PK_SYMBOL");
    read.bind(":SRC", 7);
    QVERIFY(OpenQuery(read));
    while (read.next())
        m_source->AddSymbol(TSymbolSource::CreateSQLLast(read));
}

// A missing row returns "<no row>" rather than an empty string, so it cannot be mistaken for an
// empty PARAM_CONTROL.
QString TestSymbolRows::storedParams(int pk)
{
    DbQuery read(*m_session, "SELECT PARAM_CONTROL FROM LAST_PRICE WHERE PK_SYMBOL = :PK");
    read.bind(":PK", pk);
    if (!OpenQuery(read) || !read.next())
        return QStringLiteral("<no row>");
    return read.fieldText("PARAM_CONTROL");
}

void TestSymbolRows::symbolsFromRows()
{
    // PARAM_CONTROL holds key=value lines, each ended by CRLF.
    QVERIFY(insertSymbol(1, "EURUSD", 5, "MinLot=0.1\r\nSecAlert=5000\r\n"));
    QVERIFY(insertSymbol(2, "XAUUSD", QVariant(), ""));
    loadSymbols();
    QCOMPARE(m_source->ListSymbol().size(), size_t(2));

    // The lowercase lookup still finds EURUSD, because lookup by name ignores case.
    const TSymbolSource *eurusd = m_source->GetSymbol("eurusd");
    QVERIFY(eurusd);
    QCOMPARE(eurusd->PK_SymbolSource, 1);
    QCOMPARE(eurusd->PK_SOURCE, 7);
    QCOMPARE(eurusd->GetCountDigit(), 5);
    QCOMPARE(eurusd->val_contract, 100000.0);
    QCOMPARE(eurusd->type_trade, 0);
    QCOMPARE(eurusd->Name_Group, QStringLiteral("Forex"));
    QCOMPARE(eurusd->MinLotInt, 0.1);
    // The alarm text for SecAlert=5000 with no time window; compare "08-17/30 sec" in
    // settingsWrittenBack.
    QCOMPARE(eurusd->GetSetAlarm(), QStringLiteral("24/999 sec"));
    // GetValue formats with the symbol's 5 digits, so 1.1 becomes "1.10000".
    QCOMPARE(eurusd->GetValue(1.1), QStringLiteral("1.10000"));

    const TSymbolSource *gold = m_source->GetSymbol(2);
    QVERIFY(gold);
    QCOMPARE(gold->count_decimal, 4); // DIGITS is NULL
    // The rounding step matches the 4 digits of a NULL DIGITS: 10^-4 = 0.0001.
    QCOMPARE(gold->Lever_round, 0.0001);
    QCOMPARE(gold->val_contract, 100.0);
    // An empty PARAM_CONTROL gives an empty list.
    QVERIFY(gold->List_param_control.isEmpty());
}

void TestSymbolRows::symbolReadAgain()
{
    QVERIFY(insertSymbol(1, "EURUSD", 5, ""));
    loadSymbols();
    TSymbolSource *symbol = m_source->GetSymbol(1);
    QVERIFY(symbol);

    DbQuery change(*m_session,
                   "UPDATE LAST_PRICE SET PRODUCT_ID = :NAME, DIGITS = 3 WHERE PK_SYMBOL = 1");
    change.bind(":NAME", "EURUSD.pro");
    QVERIFY(ExecQuery(change));
    DbQuery read(*m_session, "SELECT * FROM LAST_PRICE WHERE PK_SYMBOL = 1");
    QVERIFY(OpenQuery(read));
    QVERIFY(read.next());
    m_source->UpdateSymbolFromBaza(symbol, read);
    QCOMPARE(symbol->GetCountDigit(), 3);
    QCOMPARE(m_source->GetSymbol("EURUSD"), nullptr);
    QCOMPARE(m_source->GetSymbol("eurusd.PRO"), symbol);
}

void TestSymbolRows::settingsWrittenBack()
{
    QVERIFY(insertSymbol(1, "EURUSD", 5, "MinLot=0.1\r\n"));
    loadSymbols();
    TSymbolSource *symbol = m_source->GetSymbol(1);
    QVERIFY(SaveParamAlert(*m_session, *symbol,
                           {{"SecAlert", "30"},
                            {"SelectTimeAlert", "1"},
                            {"FromAlarm", "08:00"},
                            {"ToAlarm", "17:30"},
                            {"SoundAlert", "it's; DROP TABLE LAST_PRICE.wav"}}));
    // FromAlarm 08:00, ToAlarm 17:30 and SecAlert 30 show as "08-17/30 sec": the hours of the
    // window, then the seconds.
    QCOMPARE(symbol->GetSetAlarm(), QStringLiteral("08-17/30 sec"));

    const QString stored = storedParams(1);
    // The existing MinLot line stays first, and the new keys follow it in the same CRLF form.
    QVERIFY2(stored.startsWith("MinLot=0.1\r\nSecAlert=30\r\n"), qPrintable(stored));
    QVERIFY(stored.contains("SoundAlert=it s; DROP TABLE LAST_PRICE.wav\r\n"));

    // Read back, the settings are what was saved.
    m_source = std::make_unique<TSource>(7, "MT4", QStringList{"SOURCE=MT4_SERVER"});
    loadSymbols();
    QCOMPARE(m_source->GetSymbol(1)->GetSetAlarm(), QStringLiteral("08-17/30 sec"));
}

void TestSymbolRows::settingsNotSavedWithoutSession()
{
    QVERIFY(insertSymbol(1, "EURUSD", 5, ""));
    loadSymbols();
    TSymbolSource *symbol = m_source->GetSymbol(1);
    // With the session closed the write fails, and the symbol's settings in memory must stay as
    // loaded, here empty.
    m_session->close();
    QVERIFY(!SaveParamAlert(*m_session, *symbol, {{"SecAlert", "5"}}));
    QVERIFY(symbol->List_param_control.isEmpty());
}

void TestSymbolRows::orderFromRowInLots()
{
    QVERIFY(insertSymbol(1, "EURUSD", 5, ""));
    QVERIFY(insertSymbol(2, "XAUUSD", 2, ""));
    loadSymbols();
    auto account = std::make_unique<TUserBridge>();
    account->PK_USER = 11;
    account->Login = 1001;
    TUserBridge *user = m_source->AddUser(std::move(account));

    DbQuery insert(*m_session,
                   "INSERT INTO ORDERS_MT4 (PK_ORDERS_MT4, IDENT_ORDER, PK_SOURCE, PK_USER_BRIDGE, "
                   "PK_SYMBOL, TYPE_ORDER, VALUE_ORDER, PRICE_OPEN, TIME_OPEN, COMMENT_ORDER) "
                   "VALUES (:PK, :TICKET, 7, 11, :SYMBOL, 1, :VALUE, 1.1, 1700000000, :COMMENT)");
    // Two orders for the user with key 11 (PK_USER_BRIDGE): EURUSD with VALUE_ORDER 250 and XAUUSD
    // with 150, tickets 501 and 502.
    for (const auto &[pk, symbol, value] : {std::tuple{1, 1, 250}, std::tuple{2, 2, 150}}) {
        insert.bind(":PK", pk);
        insert.bind(":TICKET", 500 + pk);
        insert.bind(":SYMBOL", symbol);
        insert.bind(":VALUE", value);
        // The apostrophe is bound, not spliced into the SQL, and must come back unchanged.
        insert.bind(":COMMENT", "o'k");
        QVERIFY(ExecQuery(insert));
    }
    DbQuery read(*m_session,
                 "SELECT * FROM ORDERS_MT4 WHERE PK_SOURCE = :SRC ORDER BY IDENT_ORDER");
    read.bind(":SRC", 7);
    QVERIFY(OpenQuery(read));
    while (read.next())
        user->AddOpenOrder(TOrderMainNew::CreateSQLMT4(read, m_source.get()));

    QCOMPARE(user->ListOrderUser().size(), size_t(2));
    const TOrderMainNew &euro = *user->ListOrderUser().at(0);
    QCOMPARE(euro.IdentOrder, 501);
    // IdentUser is the login, 1001, not the user key 11.
    QCOMPARE(euro.IdentUser, 1001);
    QCOMPARE(euro.InfoMany, QStringLiteral("EURUSD"));
    // The numbers fit value × contract / 100. EURUSD gives 250 × 100000 / 100 = 250000, while
    // XAUUSD gives 150 × 100 / 100 = 150. Both show as lots: 2.50 and 1.50.
    QCOMPARE(euro.ValueOrder, 250000);
    QCOMPARE(euro.LotHundredths(), 250);
    // The view text is padded on the right to eight characters.
    QCOMPARE(euro.GetValueView(), QStringLiteral("2.50    "));
    QCOMPARE(euro.Comment, QStringLiteral("o'k"));
    QCOMPARE(euro.TimeOrderCreate, 1700000000);
    const TOrderMainNew &gold = *user->ListOrderUser().at(1);
    QCOMPARE(gold.ValueOrder, 150);
    QCOMPARE(gold.GetValueView(), QStringLiteral("1.50    "));
}

QTEST_GUILESS_MAIN(TestSymbolRows)
#include "tst_symbolrows.moc"
