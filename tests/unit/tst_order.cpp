/*
 * Unit tests for the order model TOrderMainNew, run by Qt Test. Each test builds a TSource and
 * fills it with symbols and accounts through the helpers below. It then creates orders either
 * standalone or handed to an account through AddOpenOrder, which keeps ownership and returns the
 * pointer it holds. Data-driven cases pair a _data slot, which declares columns and rows, with a
 * slot of the same name that reads them by QFETCH and checks a named column by QTEST. The tests
 * cover profit and currency conversion, texts for views and log lines, reading database rows
 * through FakeRow, lot and unit conversion, copies, partner links, copy eligibility and manager
 * visibility.
 */
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "support/fakerow.h"

#include <QHash>
#include <QTest>

namespace {

// Builds a symbol with the given key, name, bid (stored in value_1), ask (stored in value_2),
// digits and contract size. The source takes ownership, and the raw pointer it returns stays owned
// by the source. By default the symbol has five digits and a contract of 100000 units.
TSymbolSource *addSymbol(TSource &source, int pk, const QString &name, double bid, double ask,
                         int digits = 5, double contract = 100000)
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = pk;
    symbol->Name_many = name;
    symbol->SetDigits(digits);
    symbol->val_contract = contract;
    symbol->value_1 = bid;
    symbol->value_2 = ask;
    return source.AddSymbol(std::move(symbol));
}

// Creates an account keyed by pk with the given login. AB_Copyer holds its book and
// PK_GROUP_BRIDGE_Dealing its dealing group; rowRead and setupJoinsSymbolAndAccount show orders
// taking both from the account. The source owns the account and returns the held pointer.
TUserBridge *addUser(TSource &source, int pk, int login, int book = A_TYPE, int group = 3)
{
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = pk;
    user->Login = login;
    user->AB_Copyer = book;
    user->PK_GROUP_BRIDGE_Dealing = group;
    return source.AddUser(std::move(user));
}

// "GBPUSD:1.25:1.2502;USDCHF:0:0" — further symbols with their bid and ask.
void addRates(TSource &source, const QString &rates)
{
    // Keys start at 100 so they stay clear of the keys 1 to 3 that the tests give their own
    // symbols. Each entry is "NAME:bid:ask", and entries are added in list order, which profit
    // relies on when several rates could match.
    int pk = 100;
    for (const QString &rate : rates.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = rate.split(u':');
        addSymbol(source, pk++, parts.at(0), parts.at(1).toDouble(), parts.at(2).toDouble());
    }
}

} // namespace

// QTest runs each private slot as one test. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestOrder final : public QObject
{
    Q_OBJECT
private slots:
    void profit_data();
    void profit();
    void profitAtCloseLeavesPricesAlone();
    void crossProfitFollowsTheConversionSymbols();

    void valueView_data();
    void valueView();
    void logLine_data();
    void logLine();
    void infoMin_data();
    void infoMin();
    void clearingText_data();
    void clearingText();
    void priceTexts();
    void numberTexts_data();
    void numberTexts();

    void rowRead();
    void rowReadWithoutAccountOrSymbol();
    void sameLotsFromLinkAndDatabase();
    void volumeConversion_data();
    void volumeConversion();
    void setupJoinsSymbolAndAccount();
    void copyIsIndependent();
    void partnerSearch();
    void copyEligibility_data();
    void copyEligibility();
    void managerVisibility();
    void correctPrice();
    void unknownCodes();
    void staysSmall();
};

// Columns: the traded symbol and its bid and ask, an order type code passed through
// OrderTypeFromCode (1 buy, 0 sell, 2 pending, 7 balance in these rows), volume in units, open
// price, extra conversion symbols in addRates format, whether an account holds the order, and the
// expected profit.
void TestOrder::profit_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("open");
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<double>("expected");

    // When USD is the quote currency there is no conversion, and a buy closes at the bid: 100000 *
    // (1.101 - 1.1) = 100.
    QTest::newRow("USD quote, buy") << "EURUSD" << 1 << 100000 << 1.1 << 1.101 << 1.1012 << ""
                                    << true << 100000 * (1.101 - 1.1);
    // A sell closes at the ask: 100000 * (1.1 - 1.099) = 100.
    QTest::newRow("USD quote, sell takes the ask") << "EURUSD" << 0 << 100000 << 1.1 << 1.0988
                                                   << 1.099 << "" << true << 100000 * (1.1 - 1.099);
    // When USD is the base currency, the price difference is divided by the bid even for a sell,
    // which closes at the ask 109.9: 100000 * 0.1 / 109.89, about 91.
    QTest::newRow("USD base, sell divides by the bid")
        << "USDJPY" << 0 << 100000 << 110.0 << 109.89 << 109.9 << "" << true
        << 100000 * (110.0 - 109.9) / 109.89;
    QTest::newRow("USD base, buy divides by the bid")
        << "USDJPY" << 1 << 100000 << 109.0 << 109.89 << 109.9 << "" << true
        << 100000 * (109.89 - 109.0) / 109.89;
    // A cross quoted in GBP is converted through GBPUSD. For a sell the result is multiplied by
    // that rate's ask: 100000 * 0.001 * 1.2502 = 125.02.
    QTest::newRow("cross via xxxUSD, sell takes its ask")
        << "EURGBP" << 0 << 100000 << 0.86 << 0.8588 << 0.859 << "GBPUSD:1.25:1.2502" << true
        << 100000 * (0.86 - 0.859) * 1.2502;
    // For a buy the conversion uses the rate's bid: 100000 * 0.0088 * 1.25 = 1100.
    QTest::newRow("cross via xxxUSD, buy takes its bid")
        << "EURGBP" << 1 << 100000 << 0.85 << 0.8588 << 0.859 << "GBPUSD:1.25:1.2502" << true
        << 100000 * (0.8588 - 0.85) * 1.25;
    // With a USDxxx rate the result is divided instead. A sell divides by its ask: 100000 * 0.001
    // / 0.9002, about 111.09.
    QTest::newRow("cross via USDxxx, sell takes its ask")
        << "EURCHF" << 0 << 100000 << 0.96 << 0.9588 << 0.959 << "USDCHF:0.9:0.9002" << true
        << 100000 * (0.96 - 0.959) / 0.9002;
    QTest::newRow("cross via USDxxx, buy takes its bid")
        << "EURCHF" << 1 << 100000 << 0.95 << 0.9588 << 0.959 << "USDCHF:0.9:0.9002" << true
        << 100000 * (0.9588 - 0.95) / 0.9;
    // CHFUSD is listed first, but the USDCHF rate is still used, so the result divides by 0.9
    // rather than multiplying by CHFUSD.
    QTest::newRow("USDxxx wins over xxxUSD")
        << "EURCHF" << 1 << 100000 << 0.95 << 0.9588 << 0.959
        << "CHFUSD:1.11:1.12;USDCHF:0.9:0.9002" << true << 100000 * (0.9588 - 0.95) / 0.9;
    // The first USDCHF has zero prices and is skipped. The lower-case usdchf matches without
    // regard to case and is the first entry with prices, so it divides by 0.8 and the later 0.9
    // entry is ignored.
    QTest::newRow("first priced rate in list order")
        << "EURCHF" << 1 << 100000 << 0.95 << 0.9588 << 0.959
        << "USDCHF:0:0;usdchf:0.8:0.8002;USDCHF:0.9:0.9002" << true
        << 100000 * (0.9588 - 0.95) / 0.8;
    // A buy needs the rate's bid. USDGBP has a bid of 0, so it is passed over even though its ask
    // is set, and GBPUSD's bid 1.25 converts the result.
    QTest::newRow("unpriced rate falls through to xxxUSD")
        << "EURGBP" << 1 << 100000 << 0.85 << 0.8588 << 0.859 << "USDGBP:0:0.8;GBPUSD:1.25:1.2502"
        << true << 100000 * (0.8588 - 0.85) * 1.25;
    // With no rate for GBP, the profit stays in the quote currency: 100000 * 0.0088 = 880.
    QTest::newRow("unconvertible cross") << "EURGBP" << 1 << 100000 << 0.85 << 0.8588 << 0.859 << ""
                                         << true << 100000 * (0.8588 - 0.85);
    QTest::newRow("lower-case name") << "eurusd" << 1 << 100000 << 1.1 << 1.101 << 1.1012 << ""
                                     << true << 100000 * (1.101 - 1.1);
    // A name too short to hold two currency codes gets no conversion: 100 * (1910 - 1900) = 1000.
    QTest::newRow("short name") << "GOLD" << 1 << 100 << 1900.0 << 1910.0 << 1910.5 << "" << true
                                << 100 * 10.0;
    QTest::newRow("empty name") << "" << 1 << 100 << 1900.0 << 1910.0 << 1910.5 << "" << true
                                << 100 * 10.0;
    // Pending, balance, ownerless and unpriced orders all give 0. The missing price is the one
    // that closes the order: the bid for a buy, the ask for a sell.
    QTest::newRow("pending order")
        << "EURUSD" << 2 << 100000 << 1.1 << 1.101 << 1.1012 << "" << true << 0.0;
    QTest::newRow("balance record")
        << "EURUSD" << 7 << 100000 << 1.1 << 1.101 << 1.1012 << "" << true << 0.0;
    QTest::newRow("without owner")
        << "EURUSD" << 1 << 100000 << 1.1 << 1.101 << 1.1012 << "" << false << 0.0;
    QTest::newRow("no bid yet") << "EURUSD" << 1 << 100000 << 1.1 << 0.0 << 1.1012 << "" << true
                                << 0.0;
    QTest::newRow("no ask yet") << "EURUSD" << 0 << 100000 << 1.1 << 1.1 << 0.0 << "" << true
                                << 0.0;
}

void TestOrder::profit()
{
    QFETCH(QString, symbol);
    QFETCH(int, type);
    QFETCH(int, volume);
    QFETCH(double, open);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(QString, rates);
    QFETCH(bool, owned);
    QFETCH(double, expected);

    // The SOURCE parameter sets the kind of venue; MT4_SERVER is the kind that shows volumes as
    // lots in valueView.
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TSymbolSource *traded = addSymbol(source, 1, symbol, bid, ask);
    addRates(source, rates);
    TUserBridge *user = addUser(source, 11, 1001);

    auto order = std::make_unique<TOrderMainNew>();
    order->ParentOrderbridge = &source;
    order->SymbolSource = traded;
    order->TypeOrder = OrderTypeFromCode(type);
    order->ValueOrder = volume;
    order->PriceOpen = open;
    // A sentinel value, so the check on profit after the call shows that KalkProfit writes its
    // result back even when that result is 0.
    order->profit = 12345;
    // When owned is false, the order stays in the local unique_ptr and is freed when the test
    // returns; held then points into that unique_ptr.
    TOrderMainNew *held = owned ? user->AddOpenOrder(std::move(order)) : order.get();

    const double result = held->KalkProfit();
    QCOMPARE(result + 1.0, expected + 1.0); // fuzzy, and 0 compares too
    QCOMPARE(held->profit, result);
}

void TestOrder::crossProfitFollowsTheConversionSymbols()
{
    // The conversion symbols are remembered per traded symbol; symbols joining, leaving or
    // renamed must be seen at the next profit, never a freed one.
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TSymbolSource *traded = addSymbol(source, 1, "EURJPY", 160.0, 160.02, 3);
    TUserBridge *user = addUser(source, 11, 1001);
    auto owned = std::make_unique<TOrderMainNew>();
    owned->SymbolSource = traded;
    owned->TypeOrder = ORDER_BUY_BRIDGE;
    owned->ValueOrder = 100000;
    owned->PriceOpen = 159.0;
    TOrderMainNew *order = user->AddOpenOrder(std::move(owned));
    // A buy closes at the bid 160.0, so the raw JPY profit is 100000 * (160.0 - 159.0) = 100000.
    const double raw = 100000 * 1.0;

    QCOMPARE(order->KalkProfit(), raw); // nothing converts JPY yet
    TSymbolSource *usdjpy = addSymbol(source, 2, "USDJPY", 100.0, 100.02, 3);
    // The new USDJPY symbol is found with no extra call; its bid 100 gives 1000.
    QCOMPARE(order->KalkProfit(), raw / 100.0);
    usdjpy->value_1 = 125.0;
    QCOMPARE(order->KalkProfit(), raw / 125.0); // prices are read live, not remembered
    // After TakeSymbol, the next profit must drop USDJPY rather than read the freed symbol.
    source.TakeSymbol(usdjpy);                  // freed here
    QCOMPARE(order->KalkProfit(), raw);
    TSymbolSource *renamed = addSymbol(source, 3, "USDCHF", 0.9, 0.9002, 4);
    // USDCHF names no JPY pair, so the profit stays raw.
    QCOMPARE(order->KalkProfit(), raw);
    const QString oldName = renamed->Name_many;
    renamed->Name_many = "USDJPY";
    // The rename is reported to the source with the old name and key. Only after this call does
    // the test expect the renamed symbol to serve as USDJPY.
    source.SymbolIdentityChanged(renamed, renamed->PK_SymbolSource, oldName);
    // The renamed symbol's bid 0.9 now converts: 100000 / 0.9.
    QCOMPARE(order->KalkProfit(), raw / 0.9);
}

// KalkProfitClose values a buy at PriceClose rather than at the live bid, and converts by the
// close price too: 100000 * (110 - 109) / 110, not divided by the bid 109.89. It also stores the
// result in profit. The checks afterwards show it leaves the symbol's prices and Key_delta_price
// untouched.
void TestOrder::profitAtCloseLeavesPricesAlone()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TSymbolSource *symbol = addSymbol(source, 1, "USDJPY", 109.89, 109.9, 3);
    TUserBridge *user = addUser(source, 11, 1001);
    auto owned = std::make_unique<TOrderMainNew>();
    owned->SymbolSource = symbol;
    owned->TypeOrder = ORDER_BUY_BRIDGE;
    owned->ValueOrder = 100000;
    owned->PriceOpen = 109.0;
    owned->PriceClose = 110.0;
    TOrderMainNew *order = user->AddOpenOrder(std::move(owned));

    QCOMPARE(order->KalkProfitClose(), 100000 * 1.0 / 110.0);
    QCOMPARE(order->profit, 100000 * 1.0 / 110.0);
    QCOMPARE(symbol->value_1, 109.89);
    QCOMPARE(symbol->value_2, 109.9);
    QVERIFY(!symbol->Key_delta_price);

    // A close price of 0 yields 0, not a profit against a zero price.
    order->PriceClose = 0;
    QCOMPARE(order->KalkProfitClose(), 0.0);
}

// GetValueView gives the volume as eight characters, left aligned. MT4 kinds show lots, which is
// units divided by contract, with two decimals: 250000 / 100000 = 2.50. Other kinds, an unknown
// symbol or a zero contract fall back to plain units. Longer text is cut to its first eight
// characters.
void TestOrder::valueView_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("contract");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("text");
    QTest::newRow("MT4 server, lots") << "MT4_SERVER"
                                      << "EURUSD" << 100000.0 << 250000 << "2.50    ";
    QTest::newRow("MT4 terminal, lots") << "MT4_TERMINAL"
                                        << "EURUSD" << 100000.0 << 250000 << "2.50    ";
    QTest::newRow("small contract") << "MT4_SERVER"
                                    << "XAUUSD" << 100.0 << 150 << "1.50    ";
    QTest::newRow("FIX venue, units") << "LMAX"
                                      << "EURUSD" << 100000.0 << 250000 << "250000  ";
    QTest::newRow("unknown symbol, units") << "MT4_SERVER"
                                           << "" << 100000.0 << 250000 << "250000  ";
    QTest::newRow("no contract, units") << "MT4_SERVER"
                                        << "EURUSD" << 0.0 << 250000 << "250000  ";
    QTest::newRow("cut to 8") << "LMAX"
                              << "EURUSD" << 100000.0 << 123456789 << "12345678";
}

void TestOrder::valueView()
{
    QFETCH(QString, kind);
    QFETCH(QString, symbol);
    QFETCH(double, contract);
    QFETCH(int, volume);
    TSource source(1, "S", {"SOURCE=" + kind});
    // Both symbols take the row's contract, so the lookup by InfoMany decides which contract
    // applies.
    addSymbol(source, 1, "EURUSD", 1.1, 1.1002, 5, contract);
    addSymbol(source, 2, "XAUUSD", 1900, 1901, 2, contract);
    TOrderMainNew order;
    order.ParentOrderbridge = &source;
    order.InfoMany = symbol;
    order.ValueOrder = volume;
    QTEST(order.GetValueView(), "text");
}

// Each expected line has the ticket and the login padded to fixed widths, then the operation and
// order-type texts, the symbol, the volume (lots or units by source kind), then the open, close,
// SL and TP prices and the comment. The balance row carries no operation or type texts. The LMAX
// row shows 250000 units as "25000", its open price at three decimals, and SL 0 as 0.00000.
void TestOrder::logLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("open");
    QTest::addColumn<QString>("line");
    QTest::newRow("MT4 buy, lots")
        << "MT4_SERVER" << int(ORDER_CREATE) << int(ORDER_BUY_BRIDGE) << 1.1
        << "12345          1001          CREATE BUY        EURUSD       2.50  1.10000 1.10500 "
           "0.00000 1.20000 hello";
    QTest::newRow("FIX sell limit, units cut")
        << "LMAX" << int(ORDER_ACTIVE) << int(ORDER_SELL_LIMIT_BRIDGE) << 110.5
        << "12345          1001          ACTUVE SELL LIMIT EURUSD       25000 110.500 1.10500 "
           "0.00000 1.20000 hello";
    QTest::newRow("balance, no texts")
        << "MT4_SERVER" << int(ORDER_SWAP) << int(ORDER_BALANCE) << 1.1
        << "12345          1001          EURUSD       2.50  1.10000 1.10500 0.00000 1.20000 hello";
}

void TestOrder::logLine()
{
    QFETCH(QString, kind);
    QFETCH(int, operation);
    QFETCH(int, type);
    QFETCH(double, open);
    TSource source(1, "S", {"SOURCE=" + kind});
    addSymbol(source, 1, "EURUSD", 1.1, 1.1002);
    TOrderMainNew order;
    order.ParentOrderbridge = &source;
    order.IdentOrder = 12345;
    order.IdentUser = 1001;
    order.typeOperation = OperationFromCode(operation);
    order.TypeOrder = OrderTypeFromCode(type);
    order.InfoMany = "EURUSD";
    order.ValueOrder = 250000;
    order.PriceOpen = open;
    order.PriceClose = 1.105;
    order.ValueTP = 1.2;
    order.Comment = "hello";
    QTEST(order.GetString(), "line");
}

void TestOrder::infoMin_data()
{
    QTest::addColumn<int>("ticket");
    QTest::addColumn<int>("login");
    QTest::addColumn<QString>("text");
    // A login of 0 is masked by asterisks, while a negative ticket is printed as it is.
    QTest::newRow("no login") << 123 << 0 << "123/*****";
    QTest::newRow("login") << 123 << 1001 << "123/1001";
    QTest::newRow("negative ticket") << -5 << 7 << "-5/7";
}

void TestOrder::infoMin()
{
    QFETCH(int, ticket);
    QFETCH(int, login);
    TOrderMainNew order;
    order.IdentOrder = ticket;
    order.IdentUser = login;
    QTEST(order.GetInfoMin(), "text");
}

// Status 4 is expected to give "Hidden". A partner adds " Open  " and the partner's ticket after
// it, and status 1 adds nothing.
void TestOrder::clearingText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("partner");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 0 << false << "";
    QTest::newRow("hidden, no partner") << 4 << false << "Hidden";
    QTest::newRow("partner") << 0 << true << " Open  777";
    QTest::newRow("hidden with partner") << 4 << true << "Hidden Open  777";
    QTest::newRow("closed status") << 1 << false << "";
}

void TestOrder::clearingText()
{
    QFETCH(int, status);
    QFETCH(bool, partner);
    TOrderMainNew clearing;
    clearing.IdentOrder = 777;
    TOrderMainNew order;
    order.Status_order = status;
    // The partner is a local object, so the link is cleared before the test returns.
    if (partner)
        order.Order_CL = &clearing;
    QTEST(order.GetTextCLOrder(), "text");
    order.Order_CL = nullptr;
}

// GetPrice formats with the symbol's digits only once an account holds the order: five decimals
// before AddOpenOrder, three after it, since USDJPY has three digits, and five again once the
// symbol is gone.
void TestOrder::priceTexts()
{
    TSource source(1, "S", {"SOURCE=MT4_SERVER"});
    TSymbolSource *symbol = addSymbol(source, 1, "USDJPY", 110, 110.02, 3);
    TUserBridge *user = addUser(source, 11, 1001);
    auto owned = std::make_unique<TOrderMainNew>();
    owned->SymbolSource = symbol;
    QCOMPARE(owned->GetPrice(110.5), QStringLiteral("110.50000")); // no owner yet: 5 decimals
    TOrderMainNew *order = user->AddOpenOrder(std::move(owned));
    QCOMPARE(order->GetPrice(110.5), QStringLiteral("110.500"));
    order->SymbolSource = nullptr;
    QCOMPARE(order->GetPrice(1.1), QStringLiteral("1.10000"));
}

// GetValue keeps up to eight decimals and GetComission fewer (1.23457). Both drop trailing zeros,
// hide binary noise such as 0.1 + 0.2, and print negative zero as "0".
void TestOrder::numberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("commission");
    QTest::newRow("half") << 1.5 << "1.5"
                          << "1.5";
    QTest::newRow("whole") << 100000.0 << "100000"
                           << "100000";
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3"
                                  << "0.3";
    QTest::newRow("many digits") << 1.23456789012 << "1.23456789"
                                 << "1.23457";
    QTest::newRow("negative") << -7.25 << "-7.25"
                              << "-7.25";
    QTest::newRow("negative zero") << -0.0 << "0"
                                   << "0";
}

void TestOrder::numberTexts()
{
    QFETCH(double, value);
    // The default locale is set to German, which writes a decimal comma. The expected texts still
    // use a point, so both formatters must not follow the default locale. The saved locale is
    // restored afterwards.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    QTEST(TOrderMainNew::GetValue(value), "general");
    QTEST(TOrderMainNew::GetComission(value), "commission");
    QLocale::setDefault(saved);
}

// CreateSQLMT4 reads columns by name. VALUE_ORDER is in hundredths of a lot, so 250 at a contract
// of 100000 gives 250000 units, and LotHundredths returns 250. SWAP lands in storage.
// PK_USER_BRIDGE 11 resolves to login 1001, and PK_SYMBOL 42 resolves to the symbol and its name.
// The row's AB_COPYER of 0 is overridden by the account.
void TestOrder::rowRead()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    addSymbol(source, 42, "EURUSD", 1.1, 1.1002);
    addUser(source, 11, 1001, B_TYPE, 8);
    FakeRow row;
    row.columns = {{"IDENT_ORDER", "555"},      {"PK_ORDERS_MT4", "9001"},
                   {"TYPE_ORDER", "1"},         {"VALUE_SL", "1.05"},
                   {"VALUE_TP", "1.2"},         {"PRICE_OPEN", "1.09"},
                   {"VALUE_ORDER", "250"},      {"SWAP", "-1.5"},
                   {"PROFIT", "25.5"},          {"AB_COPYER", "0"},
                   {"TIME_OPEN", "1700000000"}, {"TIME_CLOSE", "0"},
                   {"PRICE_CLOSE", "1.1"},      {"PK_USER_BRIDGE", "11"},
                   {"PK_SYMBOL", "42"},         {"COMMENT_ORDER", "manual"},
                   {"COMISSION", "-3"},         {"ORDER_STATUS", "4"},
                   {"EQUITY", "1000"},          {"STATUS_ORDER_FIX", "FILLED"}};
    const auto order = TOrderMainNew::CreateSQLMT4(row, &source);
    QCOMPARE(order->ParentOrder, &source);
    QCOMPARE(order->ParentOrderbridge, &source);
    QCOMPARE(order->IdentOrder, 555);
    QCOMPARE(order->PK_ORDERS_MT4, 9001);
    QCOMPARE(order->TypeOrder, ORDER_BUY_BRIDGE);
    QCOMPARE(order->ValueSL, 1.05);
    QCOMPARE(order->ValueTP, 1.2);
    QCOMPARE(order->PriceOpen, 1.09);
    QCOMPARE(order->ValueOrder, 250000);
    QCOMPARE(order->LotHundredths(), 250);
    QCOMPARE(order->storage, -1.5);
    QCOMPARE(order->profit, 25.5);
    QCOMPARE(order->TimeOrderCreate, 1700000000);
    QCOMPARE(order->TimeOrderClose, 0);
    QCOMPARE(order->PriceClose, 1.1);
    QCOMPARE(order->IdentUser, 1001);
    QCOMPARE(order->InfoMany, QStringLiteral("EURUSD"));
    QCOMPARE(order->SymbolSource, source.GetSymbol(42));
    QCOMPARE(order->Comment, QStringLiteral("manual"));
    QCOMPARE(order->Comission, -3.0);
    QCOMPARE(order->Status_order, 4);
    QCOMPARE(order->Status_FIX, QStringLiteral("FILLED"));
    // The account decides book and dealing group.
    QCOMPARE(order->user_order, source.GetUserPK(11));
    QCOMPARE(order->AB_COPYER, B_TYPE);
    QCOMPARE(order->PK_GROUP_BRIDGE, 8);
    QVERIFY(order->CorrectInfoOrder());
}

// Without an account or symbol, the order gets login 0, an empty symbol name and group -1. Its
// volume uses the default contract: 100 hundredths becomes 100000 units. SetupAllParam logs one
// line for each lookup that failed, and CorrectInfoOrder then rejects the order.
void TestOrder::rowReadWithoutAccountOrSymbol()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    QStringList log;
    source.setLogSink([&log](const QString &line) { log.append(line); });
    FakeRow row;
    row.columns = {{"IDENT_ORDER", "555"},
                   {"PK_USER_BRIDGE", "11"},
                   {"PK_SYMBOL", "42"},
                   {"VALUE_ORDER", "100"}};
    const auto order = TOrderMainNew::CreateSQLMT4(row, &source);
    QCOMPARE(order->IdentUser, 0);
    QVERIFY(order->InfoMany.isEmpty());
    QCOMPARE(order->PK_GROUP_BRIDGE, -1);
    QCOMPARE(order->PK_ORDERS_MT4, 0);
    QCOMPARE(order->ValueOrder, 100000); // one lot of the default contract
    QCOMPARE(log,
             QStringList({"SetupAllParam  SymbolSource = nil", "SetupAllParam  tmp_user = nil"}));
    QVERIFY(!order->CorrectInfoOrder());
}

// A volume read from the database in hundredths and one that arrives in units must end in the same
// view and the same profit: 250000 * (1.101 - 1.1) = 275.
void TestOrder::sameLotsFromLinkAndDatabase()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TSymbolSource *symbol = addSymbol(source, 42, "EURUSD", 1.101, 1.1012);
    TUserBridge *user = addUser(source, 11, 1001);

    FakeRow row;
    row.columns = {{"IDENT_ORDER", "1"},   {"TYPE_ORDER", "1"},      {"PRICE_OPEN", "1.1"},
                   {"VALUE_ORDER", "250"}, {"PK_USER_BRIDGE", "11"}, {"PK_SYMBOL", "42"}};
    TOrderMainNew *fromDatabase = user->AddOpenOrder(TOrderMainNew::CreateSQLMT4(row, &source));

    auto linked = std::make_unique<TOrderMainNew>();
    linked->ParentOrderbridge = &source;
    linked->SymbolSource = symbol;
    linked->IdentUser = 1001;
    linked->TypeOrder = ORDER_BUY_BRIDGE;
    linked->PriceOpen = 1.1;
    linked->ValueOrder = 250000; // as the link carries it
    linked->SetupAllParam();
    TOrderMainNew *fromLink = user->AddOpenOrder(std::move(linked));

    QCOMPARE(fromDatabase->GetValueView(), fromLink->GetValueView());
    QCOMPARE(fromDatabase->GetValueView(), QStringLiteral("2.50    "));
    QCOMPARE(fromDatabase->KalkProfit(), fromLink->KalkProfit());
    QCOMPARE(fromLink->profit, 250000 * (1.101 - 1.1));
    QCOMPARE(fromDatabase->LotHundredths(), 250);
}

// Units are hundredths / 100 * contract: 1 hundredth at 100000 gives 1000. A zero contract uses
// 100000. Results beyond the int32 range, such as 1e9 / 100 * 100000 = 1e12, clamp to its limits.
void TestOrder::volumeConversion_data()
{
    QTest::addColumn<double>("hundredths");
    QTest::addColumn<double>("contract");
    QTest::addColumn<int>("units");
    QTest::newRow("one lot") << 100.0 << 100000.0 << 100000;
    QTest::newRow("micro lot") << 1.0 << 100000.0 << 1000;
    QTest::newRow("gold") << 150.0 << 100.0 << 150;
    QTest::newRow("no contract uses the default") << 100.0 << 0.0 << 100000;
    QTest::newRow("saturates") << 1e9 << 100000.0 << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("saturates below")
        << -1e9 << 100000.0 << std::numeric_limits<std::int32_t>::min();
}

void TestOrder::volumeConversion()
{
    QFETCH(double, hundredths);
    QFETCH(double, contract);
    QFETCH(int, units);
    QCOMPARE(TOrderMainNew::UnitsFromHundredths(hundredths, contract), units);
    // The round trip back to hundredths is checked only for values that did not clamp.
    if (std::abs(hundredths) < 1e6)
        QCOMPARE(TOrderMainNew::HundredthsFromUnits(units, contract), int(hundredths));
}

// SetupAllParam finds the symbol whatever the case of InfoMany, then rewrites InfoMany to the
// stored name. It finds the account by login and copies the account's book and group. An order
// with no source is left untouched.
void TestOrder::setupJoinsSymbolAndAccount()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TSymbolSource *symbol = addSymbol(source, 42, "EURUSD", 1.1, 1.1002);
    TUserBridge *user = addUser(source, 11, 1001, B_TYPE, 5);
    TOrderMainNew order;
    order.ParentOrderbridge = &source;
    order.InfoMany = "eurusd";
    order.IdentUser = 1001;
    order.SetupAllParam();
    QCOMPARE(order.SymbolSource, symbol);
    QCOMPARE(order.InfoMany, QStringLiteral("EURUSD"));
    QCOMPARE(order.user_order, user);
    QCOMPARE(order.AB_COPYER, B_TYPE);
    QCOMPARE(order.PK_GROUP_BRIDGE, 5);

    TOrderMainNew lone;
    lone.InfoMany = "EURUSD";
    lone.SetupAllParam(); // no source: nothing happens
    QCOMPARE(lone.SymbolSource, nullptr);
}

// CreateCopy returns a new object. Values and strings are copied, so later changes to the copy
// stay apart from the original, while Order_CL, SymbolSource and user_order point to the same
// objects as the original.
void TestOrder::copyIsIndependent()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    addSymbol(source, 42, "EURUSD", 1.1, 1.1002);
    addUser(source, 11, 1001);
    TOrderMainNew partner;
    TOrderMainNew order;
    order.ParentOrderbridge = &source;
    order.IdentOrder = 9;
    order.IdentUser = 1001;
    order.InfoMany = "EURUSD";
    order.Comment = "c";
    order.ValueOrder = 300;
    order.ValueOrder_tmp = 400;
    order.TypeOrder = ORDER_SELL_STOP_BRIDGE;
    order.Status_FIX = "NEW";
    order.crc = 2;
    order.Order_CL = &partner;
    order.SetupAllParam();

    const auto copy = TOrderMainNew::CreateCopy(order);
    QVERIFY(copy.get() != &order);
    QCOMPARE(copy->IdentOrder, 9);
    QCOMPARE(copy->Comment, QStringLiteral("c"));
    QCOMPARE(copy->ValueOrder, 300);
    QCOMPARE(copy->ValueOrder_tmp, 400);
    QCOMPARE(copy->TypeOrder, ORDER_SELL_STOP_BRIDGE);
    QCOMPARE(copy->Status_FIX, QStringLiteral("NEW"));
    QCOMPARE(copy->crc, std::int8_t(2));
    QCOMPARE(copy->Order_CL, &partner);
    QCOMPARE(copy->SymbolSource, order.SymbolSource);
    QCOMPARE(copy->user_order, order.user_order);
    copy->Comment = "changed";
    QCOMPARE(order.Comment, QStringLiteral("c"));
    order.Order_CL = nullptr;
}

// In a source holding no orders, Init_CL_Order clears a stale partner link both for status 0 and
// for status 4.
void TestOrder::partnerSearch()
{
    TSource source(1, "MT4", {"SOURCE=MT4_SERVER"});
    TOrderMainNew stale;
    TOrderMainNew order;
    order.ParentOrderbridge = &source;
    order.Order_CL = &stale;
    order.Init_CL_Order();
    QCOMPARE(order.Order_CL, nullptr);

    order.Status_order = 4;
    order.Order_CL = &stale;
    order.Init_CL_Order();
    QCOMPARE(order.Order_CL, nullptr);
}

// The order is eligible only if its account is not on the B book and an MT4 group's parameters are
// given. An account copy source other than -1 then qualifies alone. With -1, the group needs
// "copy_<key>=on", spelled exactly, for a key among the given sources (1, 3 and 7). B_TYPE_MOVE
// counts as eligible here.
void TestOrder::copyEligibility_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<bool>("hasGroup");
    QTest::addColumn<QStringList>("groupParams");
    QTest::addColumn<int>("copySource");
    QTest::addColumn<bool>("eligible");
    QTest::newRow("B book") << int(B_TYPE) << true << QStringList{"copy_7=on"} << 7 << false;
    QTest::newRow("no MT4 group") << int(A_TYPE) << false << QStringList{} << 7 << false;
    QTest::newRow("own copy source") << int(A_TYPE) << true << QStringList{} << 7 << true;
    QTest::newRow("group copies to a listed source")
        << int(A_TYPE) << true << QStringList{"copy_3=off", "copy_7=on"} << -1 << true;
    QTest::newRow("flag must be exactly on")
        << int(A_TYPE) << true << QStringList{"copy_7=On"} << -1 << false;
    QTest::newRow("source not in the list")
        << int(A_TYPE) << true << QStringList{"copy_9=on"} << -1 << false;
    QTest::newRow("book being moved")
        << int(B_TYPE_MOVE) << true << QStringList{"copy_7=on"} << -1 << true;
}

void TestOrder::copyEligibility()
{
    QFETCH(int, book);
    QFETCH(bool, hasGroup);
    QFETCH(QStringList, groupParams);
    QFETCH(int, copySource);
    TSource three(3, "A", {"SOURCE=LMAX"});
    TSource seven(7, "B", {"SOURCE=CFH"});
    TSource mt4(1, "MT4", {"SOURCE=MT4_SERVER"});
    TUserBridge *user = addUser(mt4, 11, 1001, book);
    user->PK_SOURCE_COPY = copySource;
    auto owned = std::make_unique<TOrderMainNew>();
    owned->IdentUser = 1001;
    TOrderMainNew *order = user->AddOpenOrder(std::move(owned));
    order->SetupAllParam();
    const std::vector<TSource *> sources = {&mt4, &three, &seven};
    QTEST(order->GetTrueCopyer(hasGroup ? &groupParams : nullptr, sources), "eligible");
}

// An admin sees every order. Other managers need "manager_view_<name>=on" in the account's
// Listparam, and an order without an account is visible to all. GetUserInManagerCL applies the
// same check to the partner's account, and passes when there is no partner.
void TestOrder::managerVisibility()
{
    TSource qor(2, "QOR", {"SOURCE=QOR_FIX"});
    TUserBridge *user = addUser(qor, 11, 1001);
    user->Listparam = {"manager_view_bob=on", "manager_view_eve=off"};
    auto owned = std::make_unique<TOrderMainNew>();
    TOrderMainNew *order = user->AddOpenOrder(std::move(owned));
    TOrderMainNew orphan;

    const ViewingManager admin{"root", true};
    const ViewingManager bob{"bob", false};
    const ViewingManager eve{"eve", false};
    QVERIFY(order->GetUserInManager(admin));
    QVERIFY(order->GetUserInManager(bob));
    QVERIFY(!order->GetUserInManager(eve));
    QVERIFY(orphan.GetUserInManager(eve));

    QVERIFY(orphan.GetUserInManagerCL(eve)); // no partner
    orphan.Order_CL = order;
    QVERIFY(!orphan.GetUserInManagerCL(eve));
    QVERIFY(orphan.GetUserInManagerCL(bob));
    orphan.Order_CL = nullptr;
}

// For a cover order in a venue source, a dealer gets the client price minus the cover price:
// 1.1005 - 1.1 = 0.0005. An admin gets 0, and so does a cover with no partner.
void TestOrder::correctPrice()
{
    TSource venue(3, "LMAX", {"SOURCE=LMAX"});
    TSource mt4(1, "MT4", {"SOURCE=MT4_SERVER"});
    TOrderMainNew client;
    client.ParentOrderbridge = &mt4;
    client.PriceOpen = 1.1005;
    TOrderMainNew cover;
    cover.ParentOrderbridge = &venue;
    cover.PriceOpen = 1.1;
    cover.Order_CL = &client;
    client.Order_CL = &cover;

    const ViewingManager admin{"root", true};
    const ViewingManager dealer{"bob", false};
    QCOMPARE(cover.CorrectPrice(dealer), 1.1005 - 1.1);
    QCOMPARE(cover.CorrectPrice(admin), 0.0);
    QCOMPARE(client.CorrectPrice(dealer), 0.0); // not a clearing source
    cover.Order_CL = nullptr;
    QCOMPARE(cover.CorrectPrice(dealer), 0.0);
}

// Codes outside the known range map to ORDER_NULL, ORDER_NONE or A_TYPE rather than failing.
void TestOrder::unknownCodes()
{
    QCOMPARE(OrderTypeFromCode(5), ORDER_SELL_STOP_BRIDGE);
    QCOMPARE(OrderTypeFromCode(10), ORDER_NULL);
    QCOMPARE(OrderTypeFromCode(-1), ORDER_NULL);
    QCOMPARE(OperationFromCode(14), FILLED_ORDER);
    QCOMPARE(OperationFromCode(15), ORDER_NONE);
    QCOMPARE(TypeABFromCode(3), B_TYPE_MOVE);
    QCOMPARE(TypeABFromCode(4), A_TYPE);
}

// A new field that pushes TOrderMainNew past 216 bytes makes this test fail.
void TestOrder::staysSmall()
{
    // Hundreds of thousands of these live at once.
    QVERIFY(sizeof(TOrderMainNew) <= 216);
}

// Creates a QCoreApplication without GUI and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestOrder)
#include "tst_order.moc"
