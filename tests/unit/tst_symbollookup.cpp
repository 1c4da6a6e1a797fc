/*
 * Checks TSource's keyed lookups of symbols and users against plain scans of its lists. Each seed
 * drives 600 random steps of adding, removing and re-keying, and every step is followed by a probe
 * of every possible key. The symbol test changes fields directly and then reports the old key and
 * name through SymbolIdentityChanged. Users are re-keyed only through SetUserKeys. A table test
 * also checks the kind predicates that the "SOURCE=" setting line gives the source.
 */
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QRandomGenerator>
#include <QTest>

// The source's lookups are hash lookups; they must give what a walk of the list in order gives.
class TestSymbolLookup final : public QObject
{
    Q_OBJECT
private slots:
    void symbolsMatchScan_data();
    void symbolsMatchScan();
    void usersMatchScan_data();
    void usersMatchScan();
    void kindPredicates_data();
    void kindPredicates();
};

namespace {

// Reference answer for GetSymbol(name): the first symbol in list order whose name matches ignoring
// case, so among duplicates the earliest one wins.
TSymbolSource *scanByName(const TSource &source, const QString &name)
{
    for (const auto &symbol : source.ListSymbol()) {
        if (symbol->Name_many.compare(name, Qt::CaseInsensitive) == 0)
            return symbol.get();
    }
    return nullptr;
}

// Reference answer for GetSymbol(pk): the first symbol in list order with that key. Keys repeat in
// this test, so the order matters.
TSymbolSource *scanByKey(const TSource &source, int pk)
{
    for (const auto &symbol : source.ListSymbol()) {
        if (symbol->PK_SymbolSource == pk)
            return symbol.get();
    }
    return nullptr;
}

// Reference answer for SymbolsNamed: every symbol whose name matches, in list order.
QList<TSymbolSource *> scanAllByName(const TSource &source, const QString &name)
{
    QList<TSymbolSource *> all;
    for (const auto &symbol : source.ListSymbol()) {
        if (symbol->Name_many.compare(name, Qt::CaseInsensitive) == 0)
            all.append(symbol.get());
    }
    return all;
}

// Three spellings of EURUSD fall under one case-insensitive name, and the empty string is used as
// a name too. Both kinds of clash are probed on every step.
const QStringList names = {"EURUSD", "eurusd", "GBPUSD", "USDJPY", "GOLD", "", "EurUsd", "XAU"};

} // namespace

void TestSymbolLookup::symbolsMatchScan_data()
{
    // A fixed seed makes each row repeat the same sequence of steps, so a failure can be run
    // again.
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 17u, 4242u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestSymbolLookup::symbolsMatchScan()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TSource source(1, "LMAX", {"SOURCE=LMAX"});
    for (int step = 0; step < 600; ++step) {
        // Values 0–4 add a symbol, 5–6 remove one and 7–9 re-key one. An empty list forces an add,
        // so the other two branches always have a symbol to pick.
        const int action = random.bounded(10);
        const auto &list = source.ListSymbol();
        if (action < 5 || list.empty()) {
            auto symbol = std::make_unique<TSymbolSource>();
            // With only 12 possible keys and 8 names, duplicate keys and duplicate names come up
            // often.
            symbol->PK_SymbolSource = random.bounded(12);
            symbol->Name_many = names.at(random.bounded(names.size()));
            source.AddSymbol(std::move(symbol));
        } else if (action < 7) {
            TSymbolSource *victim = list.at(random.bounded(int(list.size()))).get();
            // TakeSymbol must return something other than null for a symbol the source holds.
            QVERIFY(source.TakeSymbol(victim) != nullptr);
        } else {
            TSymbolSource *changed = list.at(random.bounded(int(list.size()))).get();
            // The old key and name are kept before the fields are edited, because the source's
            // index still files the symbol under them until SymbolIdentityChanged is told both.
            const int oldPk = changed->PK_SymbolSource;
            const QString oldName = changed->Name_many;
            changed->PK_SymbolSource = random.bounded(12);
            changed->Name_many = names.at(random.bounded(names.size()));
            source.SymbolIdentityChanged(changed, oldPk, oldName);
        }
        // After every step, every name in the pool and every key from 0 to 11 are probed,
        // including those that no symbol holds at the moment.
        for (const QString &name : names) {
            QCOMPARE(source.GetSymbol(name), scanByName(source, name));
            QCOMPARE(source.SymbolsNamed(name), scanAllByName(source, name));
        }
        for (int pk = 0; pk < 12; ++pk)
            QCOMPARE(source.GetSymbol(pk), scanByKey(source, pk));
    }
}

void TestSymbolLookup::usersMatchScan_data()
{
    symbolsMatchScan_data();
}

void TestSymbolLookup::usersMatchScan()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TSource source(2, "MT4", {"SOURCE=MT4_SERVER"});
    // A scan that works with any key field: it returns the first user in list order whose chosen
    // field equals key, or null.
    const auto scan = [&source](auto keyOf, int key) -> TUserBridge * {
        for (const auto &user : source.ListUser()) {
            if (keyOf(*user) == key)
                return user.get();
        }
        return nullptr;
    };
    for (int step = 0; step < 600; ++step) {
        const int action = random.bounded(10);
        const auto &list = source.ListUser();
        if (action < 5 || list.empty()) {
            auto user = std::make_unique<TUserBridge>();
            // bounded(low, high) leaves out high, so PK_USER runs from -1 to 9 and Login from 1000
            // to 1009.
            user->PK_USER = random.bounded(-1, 10);
            user->Login = random.bounded(1000, 1010);
            TUserBridge *added = source.AddUser(std::move(user));
            // AddUser returns the user it now keeps, and sets that user's Parent to the source.
            QCOMPARE(added->Parent, &source);
        } else if (action < 7) {
            TUserBridge *victim = list.at(random.bounded(int(list.size()))).get();
            QVERIFY(source.TakeUser(victim) != nullptr);
        } else {
            TUserBridge *changed = list.at(random.bounded(int(list.size()))).get();
            // Unlike symbols, users are re-keyed only through SetUserKeys, which takes the new
            // PK_USER and Login together.
            source.SetUserKeys(changed, random.bounded(-1, 10), random.bounded(1000, 1010));
        }
        // The probed ranges match the random ranges exactly, so every key that can occur is
        // checked, as is every key that is absent.
        for (int pk = -1; pk < 10; ++pk)
            QCOMPARE(source.GetUserPK(pk),
                     scan([](const TUserBridge &u) { return u.PK_USER; }, pk));
        for (int login = 1000; login < 1010; ++login)
            QCOMPARE(source.GetUserLogin(login),
                     scan([](const TUserBridge &u) { return u.Login; }, login));
    }
}

void TestSymbolLookup::kindPredicates_data()
{
    // One column per predicate, holding its expected result for the given kind.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("mainQor");
    QTest::addColumn<bool>("serverMt4");
    QTest::addColumn<bool>("terminalMt4");
    QTest::addColumn<bool>("clearingFix");
    QTest::addColumn<bool>("clearing");
    QTest::addColumn<bool>("tradingServer");
    QTest::newRow("MT4 server") << "MT4_SERVER" << false << true << false << false << false << true;
    // Case matters differently by kind: "Mt4_Server" matches no predicate at all, while lowercase
    // "lmax" still counts as clearing FIX and clearing.
    QTest::newRow("mt4 server, other case")
        << "Mt4_Server" << false << false << false << false << false << false;
    // A terminal counts as both a clearing source and a trading server.
    QTest::newRow("terminal") << "MT4_TERMINAL" << false << false << true << false << true << true;
    QTest::newRow("front end") << "QOR_FIX" << true << false << false << false << false << false;
    QTest::newRow("lmax lower case") << "lmax" << false << false << false << true << true << false;
    QTest::newRow("ADS Securities")
        << "ADS Securities" << false << false << false << true << true << false;
    QTest::newRow("aggregator") << "Aggregator" << false << false << false << false << false
                                << false;
    QTest::newRow("no kind") << "" << false << false << false << false << false << false;
}

void TestSymbolLookup::kindPredicates()
{
    QFETCH(QString, kind);
    // The kind is the only setting line; an empty kind gives the line "SOURCE=".
    TSource source(1, "S", {"SOURCE=" + kind});
    QTEST(source.GetMainQOR(), "mainQor");
    QTEST(source.GetServerMT4(), "serverMt4");
    QTEST(source.GetTerminalMT4(), "terminalMt4");
    QTEST(source.GetClearingFIX(), "clearingFix");
    QTEST(source.GetClearing(), "clearing");
    QTEST(source.IsTradingServer(), "tradingServer");
    // GetClearingFIX_QOR has no column of its own; on every row it must equal the OR of the two
    // predicates it stands for.
    QCOMPARE(source.GetClearingFIX_QOR(), source.GetClearingFIX() || source.GetMainQOR());
}

QTEST_GUILESS_MAIN(TestSymbolLookup)
#include "tst_symbollookup.moc"
