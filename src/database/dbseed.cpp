/*
 * Writes starting data through DbQuery: a minimal set of one manager, one source and four symbols,
 * and a larger demo set that DemoSeeder builds inside one transaction. DemoSeeder runs its steps
 * in a fixed order because each step saves keys that later steps bind. The steps go from sources
 * and their symbols through templates, dealing groups, GROUP_MT4 groups and accounts, to copier
 * rules, orders with their covers, and log lines. Every value is drawn from a generator with a
 * fixed seed around a "now" that options.demoNow can fix, so the same options give the same rows.
 * Each writer returns a new key or -1, or a bool, and the first failure stops the run.
 */
#include "database/dbseed.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

QStringList AllManagerRights(const QString &email)
{
    QStringList rights;
    // The rights are entries of a parameter list: ShowAdmin, Show and Edit for each page of the
    // first list, Show only for the second list, SendMail off, and the email only when one is
    // given.
    SetParamOnOff(rights, QStringLiteral("ShowAdmin"), true);
    for (const char *page : {"Trade", "Exposure", "Account", "GroupBridge", "GroupMT4", "Source",
                             "LastPrice", "Shablon", "Copy", "RM"}) {
        SetParamOnOff(rights, QStringLiteral("Show") + QLatin1String(page), true);
        SetParamOnOff(rights, QStringLiteral("Edit") + QLatin1String(page), true);
    }
    for (const char *page : {"Log", "Report", "Tick"})
        SetParamOnOff(rights, QStringLiteral("Show") + QLatin1String(page), true);
    SetParamOnOff(rights, QStringLiteral("SendMail"), false);
    if (!email.isEmpty())
        SetParamValue(rights, QStringLiteral("email"), email);
    return rights;
}

int SeedManager(DbSession &session, const QString &name, const QString &password,
                const QStringList &rights, int blockManager)
{
    // An empty hash means the password could not be hashed; nothing is written and the caller gets
    // -1.
    const QString hashed = HashManagerPassword(password);
    if (hashed.isEmpty())
        return -1;
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO USER_MANAGER "
                                  "(USER_MANAGER, PASSWORD_MANAGER, PERMISSION, BLOCK_MANAGER) "
                                  "VALUES (:NAME, :PASSWORD, :PERMISSION, :BLOCK)"));
    insert.bind(QStringLiteral(":NAME"), name);
    insert.bind(QStringLiteral(":PASSWORD"), hashed);
    insert.bind(QStringLiteral(":PERMISSION"), ParamListToText(rights));
    // blockManager is bound as given; the demo passes 1 for a manager that cannot log in.
    insert.bind(QStringLiteral(":BLOCK"), blockManager);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER_MANAGER"));
}

int SeedSource(DbSession &session, const QString &name, const QStringList &paramPrice)
{
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO BRIDGE_SOURCE "
                                  "(NAME_SOURCE, PARAM_PRICE, COMMENT_SOURCE, BLOCK_SOURCE) "
                                  "VALUES (:NAME, :PARAM, :COMMENT, 0)"));
    insert.bind(QStringLiteral(":NAME"), name);
    insert.bind(QStringLiteral(":PARAM"), ParamListToText(paramPrice));
    insert.bind(QStringLiteral(":COMMENT"), QString());
    return ExecInsertReturningKey(insert, QStringLiteral("PK_SOURCE"));
}

int SeedSymbol(DbSession &session, int pkSource, const QString &productId, int digits,
               double contractSize, const QString &groupName)
{
    // TYPE_TRADE is fixed at 2 and PARAM_CONTROL starts empty; the demo fills in the control
    // parameters and prices afterwards with an UPDATE.
    DbQuery insert(session, QStringLiteral("INSERT INTO LAST_PRICE "
                                           "(PK_SOURCE, PRODUCT_ID, DIGITS, VALUE_CONTRACT, "
                                           "TYPE_TRADE, NAME_GROUP, PARAM_CONTROL) "
                                           "VALUES (:SOURCE, :PRODUCT, :DIGITS, :CONTRACT, 2, "
                                           ":GROUP, :PARAM)"));
    insert.bind(QStringLiteral(":SOURCE"), pkSource);
    insert.bind(QStringLiteral(":PRODUCT"), productId);
    insert.bind(QStringLiteral(":DIGITS"), digits);
    insert.bind(QStringLiteral(":CONTRACT"), contractSize);
    insert.bind(QStringLiteral(":GROUP"), groupName);
    insert.bind(QStringLiteral(":PARAM"), QString());
    return ExecInsertReturningKey(insert, QStringLiteral("PK_SYMBOL"));
}

bool SeedMinimal(DbSession &session, const SeedOptions &options, QString *error)
{
    // Stores the message when the caller asked for one and yields false, so each step can simply
    // return fail(...).
    auto fail = [error](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    // The steps run in order and stop at the first failure. This function starts no transaction of
    // its own, so rows written before a failing step are not removed here.
    if (SeedManager(session, options.managerName, options.managerPassword,
                    AllManagerRights(options.managerEmail)) < 0)
        return fail(QStringLiteral("The manager could not be written"));

    QStringList sourceParams;
    SetParamValue(sourceParams, QStringLiteral("SOURCE"), QStringLiteral("MT4_SERVER"));
    const int pkSource = SeedSource(session, QStringLiteral("MT4 Demo"), sourceParams);
    if (pkSource < 0)
        return fail(QStringLiteral("The source could not be written"));

    struct Symbol
    {
        const char *name;
        int digits;
        double contract;
        const char *group;
    };
    // Each entry is written with the source key just returned.
    static const Symbol symbols[] = {{"EURUSD", 5, 100000, "Forex"},
                                     {"GBPUSD", 5, 100000, "Forex"},
                                     {"USDJPY", 3, 100000, "Forex"},
                                     {"XAUUSD", 2, 100, "Metals"}};
    for (const Symbol &symbol : symbols) {
        if (SeedSymbol(session, pkSource, QLatin1String(symbol.name), symbol.digits,
                       symbol.contract, QLatin1String(symbol.group)) < 0)
            return fail(QStringLiteral("The symbol %1 could not be written")
                            .arg(QLatin1String(symbol.name)));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The demo data set.

namespace {

// One demo instrument. mid is the level that prices are drawn around, digits sets the price grid,
// contract is the number of units per lot, spreadPoints is the spread counted in points of
// 10^-digits, and group is the name written to LAST_PRICE.
struct DemoSymbol
{
    const char *name;
    double mid;
    int digits;
    double contract;
    int spreadPoints;
    const char *group;
};

// Levels of a quiet trading day.
constexpr DemoSymbol DemoSymbols[] = {
    {"EURUSD", 1.08500, 5, 100000, 8, "Forex"},    {"GBPUSD", 1.27000, 5, 100000, 12, "Forex"},
    {"USDJPY", 151.500, 3, 100000, 10, "Forex"},   {"USDCHF", 0.90500, 5, 100000, 14, "Forex"},
    {"AUDUSD", 0.66000, 5, 100000, 10, "Forex"},   {"USDCAD", 1.36000, 5, 100000, 15, "Forex"},
    {"NZDUSD", 0.61000, 5, 100000, 16, "Forex"},   {"EURGBP", 0.85400, 5, 100000, 14, "Crosses"},
    {"EURJPY", 164.500, 3, 100000, 18, "Crosses"}, {"GBPJPY", 192.500, 3, 100000, 28, "Crosses"},
    {"EURCHF", 0.98200, 5, 100000, 20, "Crosses"}, {"AUDJPY", 100.000, 3, 100000, 20, "Crosses"},
    {"EURAUD", 1.64300, 5, 100000, 26, "Crosses"}, {"EURCAD", 1.47500, 5, 100000, 28, "Crosses"},
    {"GBPCHF", 1.15000, 5, 100000, 30, "Crosses"}, {"CADJPY", 111.400, 3, 100000, 24, "Crosses"},
    {"CHFJPY", 167.400, 3, 100000, 26, "Crosses"}, {"AUDNZD", 1.08200, 5, 100000, 30, "Crosses"},
    {"AUDCAD", 0.89800, 5, 100000, 24, "Crosses"}, {"NZDJPY", 92.400, 3, 100000, 26, "Crosses"},
    {"GBPAUD", 1.92400, 5, 100000, 36, "Crosses"}, {"GBPCAD", 1.72700, 5, 100000, 38, "Crosses"},
    {"EURNZD", 1.77800, 5, 100000, 42, "Crosses"}, {"USDSEK", 10.4500, 5, 100000, 350, "Exotic"},
    {"USDNOK", 10.6000, 5, 100000, 380, "Exotic"}, {"USDMXN", 17.0500, 5, 100000, 420, "Exotic"},
    {"USDZAR", 18.8000, 5, 100000, 650, "Exotic"}, {"USDSGD", 1.34500, 5, 100000, 30, "Exotic"},
    {"XAUUSD", 2350.00, 2, 100, 25, "Metals"},     {"XAGUSD", 28.500, 3, 5000, 25, "Metals"},
    {"XTIUSD", 78.50, 2, 1000, 4, "Energy"},       {"US30", 39000.0, 1, 10, 30, "Indices"},
    {"NAS100", 18200.0, 1, 10, 15, "Indices"},     {"BTCUSD", 62000.00, 2, 1, 3000, "Crypto"},
};

// Client names are drawn from these two lists with uniform(0, 23), so each list must keep 24
// entries.
const char *const FirstNames[] = {"James",  "Maria", "Oliver", "Anna",  "Lucas",  "Sofia",
                                  "Daniel", "Elena", "Marco",  "Chloe", "Ahmed",  "Yuki",
                                  "Pavel",  "Laura", "Tomas",  "Ines",  "Viktor", "Hannah",
                                  "Rafael", "Zara",  "Jonas",  "Amira", "Felix",  "Nora"};
const char *const LastNames[] = {"Smith",  "Garcia",   "Muller", "Rossi",  "Novak",  "Dubois",
                                 "Silva",  "Kowalski", "Jensen", "Tanaka", "Haddad", "Petrov",
                                 "Brown",  "Lopez",    "Weber",  "Conti",  "Horvat", "Laurent",
                                 "Santos", "Nowak",    "Berg",   "Sato",   "Khalil", "Ivanova"};

// Windows colour values (red + 256 green + 65536 blue) of the dealing groups.
constexpr int rgb(int r, int g, int b)
{
    // Example: rgb(170, 255, 170) = 170 + 65280 + 11141120 = 11206570.
    return r + 256 * g + 65536 * b;
}

// A written symbol's key paired with its table entry; spec points into the static DemoSymbols
// array and so stays valid for the whole run.
struct SeedSymbolRow
{
    int pk = 0;
    const DemoSymbol *spec = nullptr;
};

// An account as the later steps need it: its key, its login, its book (0 for A-book, 1 for B-book,
// as drawn in clientAccounts), its dealing group key and its opening balance.
struct SeedAccount
{
    int pk = 0;
    int login = 0;
    int book = 0;
    int pkGroupBridge = -1;
    double balance = 0;
};

// Profit in US dollars of `units` of the symbol between two prices, with the rates of the
// demo's own symbol table for currencies other than the dollar.
double demoProfit(const DemoSymbol &symbol, int type, double units, double open, double close)
{
    // Type 0 gains when the price falls, and every other type gains when it rises.
    const double diff = type == 0 ? open - close : close - open;
    const QByteArray name(symbol.name);
    // Names shorter than six characters, such as US30, are taken as already priced in dollars.
    if (name.size() < 6)
        return units * diff;
    const QByteArray base = name.left(3);
    const QByteArray quote = name.mid(3, 3);
    // When the quote currency is the dollar, the difference is already in dollars per unit.
    // Example: 20000 EURUSD units rising by 0.00100 earn 20.
    if (quote == "USD")
        return units * diff;
    // When the base currency is the dollar, the amount in the quote currency is converted at the
    // closing price. Example: 100000 USDJPY units rising 0.500 to 152.000 earn 50000 / 152 ≈
    // 328.95.
    if (base == "USD")
        return units * diff / close;
    // Crosses look up their quote currency against the dollar in this same table: EURJPY divides
    // by the USDJPY mid of 151.5, and EURGBP multiplies by the GBPUSD mid of 1.27.
    for (const DemoSymbol &other : DemoSymbols) {
        if (QByteArray("USD") + quote == other.name)
            return units * diff / other.mid;
        if (quote + QByteArray("USD") == other.name)
            return units * diff * other.mid;
    }
    // With no dollar rate found, the difference is used unconverted; NAS100 ends here.
    return units * diff;
}

double roundTo(double value, int digits)
{
    // Example: roundTo(1.0849637, 5) gives 1.08496.
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

// Volume step in hundredths of a lot such that a step is a whole number of units.
int lotStep(double contract)
{
    // Examples: a contract of 100000 or 100 gives 1 (0.01 lot), 10 gives 10 (0.1 lot), and 1 gives
    // 100 (1 lot).
    return contract >= 100 ? 1 : int(std::ceil(100.0 / contract));
}

// Builds the demo data set one step after another. Each step keeps the keys it wrote in members
// that later steps read, and the first failure's text goes to m_error.
class DemoSeeder
{
public:
    // The fixed seed makes every draw repeatable, and with options.demoNow set the times are
    // repeatable too. options is held by reference, so it must outlive the seeder.
    DemoSeeder(DbSession &session, const SeedOptions &options)
        : m_session(session), m_options(options), m_random(20240613u),
          m_now(options.demoNow > 0 ? options.demoNow : QDateTime::currentSecsSinceEpoch())
    {
    }

    bool run(QString *error);

private:
    bool fail(const QString &what)
    {
        m_error = what;
        return false;
    }
    bool managers();
    bool sources();
    bool symbols(int pkSource, QList<SeedSymbolRow> &rows);
    bool templatesAndGroups();
    bool mt4Groups();
    bool accounts();
    bool clientAccounts(int pkSource, int count, int firstLogin, bool withGroups,
                        QList<SeedAccount> &out);
    bool copierRules();
    bool orders();
    bool order(int pkSource, const SeedAccount &account, const SeedSymbolRow &symbol, int ticket,
               int type, int lots, double open, double close, double sl, double tp, qint64 timeOpen,
               qint64 timeClose, const QString &comment);
    bool logLines();
    // Both bounds are inclusive: uniform(2, 5) returns 2, 3, 4 or 5.
    int uniform(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }
    // A double in [0, 1).
    double real() { return m_random.generateDouble(); }
    double priceNear(const DemoSymbol &symbol, double spreadFraction);

    DbSession &m_session;
    const SeedOptions &m_options;
    QRandomGenerator m_random;
    qint64 m_now;
    QString m_error;

    // Each stays -1 until sources() has written it.
    int m_pkMt4 = -1;
    int m_pkLmax = -1;
    int m_pkQor = -1;
    QList<SeedSymbolRow> m_mt4Symbols;
    QList<SeedSymbolRow> m_lmaxSymbols;
    QList<SeedSymbolRow> m_qorSymbols;
    QList<int> m_templates;
    QList<int> m_dealingGroups; // A-book core, B-book retail, scalpers, VIP, watch list
    // Key and name of each GROUP_MT4 row in insertion order; clientAccounts picks groups by index,
    // so indexes 1 to 3 are the pro, ECN and VIP groups.
    QList<std::pair<int, QString>> m_mt4GroupKeys;
    QList<SeedAccount> m_mt4Accounts;
    QList<SeedAccount> m_qorAccounts;
    SeedAccount m_lmaxAccount;
    // The next ticket per source. Each order takes one and increments it, and every cover on the
    // clearing source draws from m_nextLmaxTicket.
    int m_nextMt4Ticket = 5000001;
    int m_nextLmaxTicket = 8000001;
    int m_nextQorTicket = 3000001;
};

bool DemoSeeder::run(QString *error)
{
    // The order is required. mt4Groups binds m_pkLmax from sources, accounts reads the keys of the
    // two steps before it, and copierRules and orders need the accounts. && stops at the first
    // false.
    const bool ok = managers() && sources() && templatesAndGroups() && mt4Groups() && accounts() &&
                    copierRules() && orders() && logLines();
    // m_error is copied out only on failure; a successful run leaves *error as the caller set it.
    if (!ok && error)
        *error = m_error;
    return ok;
}

bool DemoSeeder::managers()
{
    // The full-rights manager from options comes first, followed by four demo managers that share
    // its password.
    if (SeedManager(m_session, m_options.managerName, m_options.managerPassword,
                    AllManagerRights(m_options.managerEmail)) < 0)
        return fail(QStringLiteral("The manager could not be written"));
    struct Rights
    {
        const char *name;
        std::initializer_list<const char *> show;
        std::initializer_list<const char *> edit;
        int block;
    };
    // Pages to show and edit for each role; a block of 1 marks a manager that cannot log in.
    const Rights others[] = {
        {"dealer",
         {"Trade", "Exposure", "Account", "GroupBridge", "GroupMT4", "Source", "LastPrice", "Log",
          "Tick", "Copy"},
         {"Trade", "Exposure", "Account"},
         0},
        {"risk",
         {"Trade", "Exposure", "Account", "RM", "Report", "Log", "Tick", "LastPrice"},
         {"RM"},
         0},
        {"support", {"Account", "Source", "LastPrice", "Log"}, {}, 0},
        {"former", {"Trade", "Account", "Log"}, {"Trade"}, 1},
    };
    for (const Rights &manager : others) {
        QStringList rights;
        for (const char *page : manager.show)
            SetParamOnOff(rights, QStringLiteral("Show") + QLatin1String(page), true);
        for (const char *page : manager.edit)
            SetParamOnOff(rights, QStringLiteral("Edit") + QLatin1String(page), true);
        SetParamOnOff(rights, QStringLiteral("SendMail"), false);
        if (SeedManager(m_session, QLatin1String(manager.name), m_options.managerPassword, rights,
                        manager.block) < 0)
            return fail(QStringLiteral("The manager %1 could not be written")
                            .arg(QLatin1String(manager.name)));
    }
    return true;
}

bool DemoSeeder::sources()
{
    QStringList mt4;
    SetParamValue(mt4, QStringLiteral("SOURCE"), QStringLiteral("MT4_SERVER"));
    SetParamOnOff(mt4, QStringLiteral("Aggregator"), true);
    SetParamValue(mt4, QStringLiteral("control_margin"), QStringLiteral("Internal control"));
    SetParamValue(mt4, QStringLiteral("delayB"), QStringLiteral("0"));
    SetParamValue(mt4, QStringLiteral("host"), QStringLiteral("10.20.0.11"));
    SetParamValue(mt4, QStringLiteral("port"), QStringLiteral("443"));
    // Each source gets a parameter list naming its SOURCE type; the three keys are checked
    // together after all three inserts.
    m_pkMt4 = SeedSource(m_session, QStringLiteral("MT4 Live"), mt4);

    QStringList lmax;
    SetParamValue(lmax, QStringLiteral("SOURCE"), QStringLiteral("LMAX"));
    SetParamValue(lmax, QStringLiteral("host"), QStringLiteral("fix-order.london-demo.lmax.com"));
    SetParamValue(lmax, QStringLiteral("port"), QStringLiteral("443"));
    SetParamValue(lmax, QStringLiteral("SenderCompID"), QStringLiteral("BRIDGE-DEMO"));
    m_pkLmax = SeedSource(m_session, QStringLiteral("LMAX Clearing"), lmax);

    QStringList qor;
    SetParamValue(qor, QStringLiteral("SOURCE"), QStringLiteral("QOR_FIX"));
    SetParamValue(qor, QStringLiteral("control_margin"), QStringLiteral("Internal control"));
    SetParamValue(qor, QStringLiteral("port"), QStringLiteral("9880"));
    m_pkQor = SeedSource(m_session, QStringLiteral("Bridge FIX"), qor);

    if (m_pkMt4 < 0 || m_pkLmax < 0 || m_pkQor < 0)
        return fail(QStringLiteral("The sources could not be written"));
    // Every source receives the whole symbol table in the same order, so one index names the same
    // instrument on each source; orders() relies on this to find a cover's symbol.
    return symbols(m_pkMt4, m_mt4Symbols) && symbols(m_pkLmax, m_lmaxSymbols) &&
           symbols(m_pkQor, m_qorSymbols);
}

bool DemoSeeder::symbols(int pkSource, QList<SeedSymbolRow> &rows)
{
    for (const DemoSymbol &symbol : DemoSymbols) {
        const int pk = SeedSymbol(m_session, pkSource, QLatin1String(symbol.name), symbol.digits,
                                  symbol.contract, QLatin1String(symbol.group));
        if (pk < 0)
            return fail(QStringLiteral("The symbol %1 could not be written")
                            .arg(QLatin1String(symbol.name)));
        QStringList control;
        // Example: BTCUSD, with a contract of 1, gets MinLot and StepLot 1.0; US30, with 10, gets
        // 0.1; a forex pair gets 0.01.
        const double minLot = lotStep(symbol.contract) / 100.0;
        SetParamFloat(control, QStringLiteral("MinLot"), minLot);
        SetParamFloat(control, QStringLiteral("StepLot"), minLot);
        SetParamFloat(control, QStringLiteral("MaxLot"), 100);
        SetParamInt(control, QStringLiteral("Exe_mode"), 2);
        const double point = std::pow(10.0, -symbol.digits);
        // Example: EURUSD with 8 points at 5 digits gives half = 0.00004, so the bid is 1.08496
        // and the ask 1.08504.
        const double half = symbol.spreadPoints * point / 2;
        DbQuery price(m_session, QStringLiteral("UPDATE LAST_PRICE SET PARAM_CONTROL = :PARAM, "
                                                "PRICE_BID = :BID, PRICE_ASK = :ASK, "
                                                "TIME_PRICE = :TIME WHERE PK_SYMBOL = :PK"));
        price.bind(QStringLiteral(":PARAM"), ParamListToText(control));
        price.bind(QStringLiteral(":BID"), roundTo(symbol.mid - half, symbol.digits));
        price.bind(QStringLiteral(":ASK"), roundTo(symbol.mid + half, symbol.digits));
        price.bind(QStringLiteral(":TIME"), m_now);
        price.bind(QStringLiteral(":PK"), pk);
        if (!ExecQuery(price))
            return fail(QStringLiteral("The last price of %1 could not be written")
                            .arg(QLatin1String(symbol.name)));
        // &symbol is an element of DemoSymbols itself, not of a copy, so the stored pointer stays
        // valid.
        rows.append({pk, &symbol});
    }
    return true;
}

bool DemoSeeder::templatesAndGroups()
{
    struct Template
    {
        const char *name;
        std::initializer_list<std::pair<const char *, const char *>> params;
    };
    // The groups below refer to these templates by position: 0 is A-book standard, 1 B-book
    // delayed, 2 Scalper control.
    const Template templates[] = {
        {"A-book standard", {{"SetRegim", "on"}, {"SetGroupRegim", "0"}, {"SetDeltaRegim", "1"}}},
        {"B-book delayed",
         {{"SetRegim", "on"},
          {"SetGroupRegim", "1"},
          {"SetDeltaRegim", "1"},
          {"ActivateDelayB", "on"},
          {"ValueDelayB", "500"}}},
        {"Scalper control",
         {{"SetRegim", "on"},
          {"SetGroupRegim", "0"},
          {"SetValuesCopyer", "on"},
          {"ValueCopyer", "0.5"},
          {"ConditionA", "on"},
          {"TemplateSize", ">"},
          {"TemplateSizeValue", "5"}}},
    };
    for (const Template &shablon : templates) {
        QStringList params;
        for (const auto &[key, value] : shablon.params)
            SetParamValue(params, QLatin1String(key), QLatin1String(value));
        // Every template is written with ENABLE 0.
        DbQuery insert(m_session, QStringLiteral("INSERT INTO SHABLON_ACC "
                                                 "(NAME_SHABLON_ACC, PARAM_SHABLON, ENABLE) "
                                                 "VALUES (:NAME, :PARAM, 0)"));
        insert.bind(QStringLiteral(":NAME"), QLatin1String(shablon.name));
        insert.bind(QStringLiteral(":PARAM"), ParamListToText(params));
        const int pk = ExecInsertReturningKey(insert, QStringLiteral("PK_SHABLON_ACC"));
        // Keys are appended in table order, which is the position the groups refer to.
        if (pk < 0)
            return fail(QStringLiteral("A template could not be written"));
        m_templates.append(pk);
    }

    struct Group
    {
        const char *name;
        int color;
        int shablon; // index into m_templates, -1 for none
        bool isDefault;
    };
    // Order matters: clientAccounts reads m_dealingGroups by index, with 0 and 1 the A- and B-book
    // groups, 2 scalpers, 3 VIP and 4 the watch list.
    const Group groups[] = {
        {"A-Book Core", rgb(170, 255, 170), 0, false},
        {"B-Book Retail", rgb(255, 255, 170), 1, true},
        {"Scalpers", rgb(255, 182, 193), 2, false},
        {"VIP", rgb(170, 210, 255), 0, false},
        {"Watch list", rgb(255, 200, 120), -1, false},
    };
    for (const Group &group : groups) {
        QStringList params;
        SetParamInt(params, QStringLiteral("Color"), group.color);
        SetParamOnOff(params, QStringLiteral("Default"), group.isDefault);
        DbQuery insert(m_session, QStringLiteral("INSERT INTO GROUP_BRIDGE (NAME_GROUP_BRIDGE, "
                                                 "PARAM_GROUP_BRIDGE, ENABLE_GROUP, PK_SHABLON) "
                                                 "VALUES (:NAME, :PARAM, 0, :SHABLON)"));
        insert.bind(QStringLiteral(":NAME"), QLatin1String(group.name));
        insert.bind(QStringLiteral(":PARAM"), ParamListToText(params));
        // A group without a template binds 0 as its PK_SHABLON.
        insert.bind(QStringLiteral(":SHABLON"),
                    group.shablon >= 0 ? m_templates.at(group.shablon) : 0);
        const int pk = ExecInsertReturningKey(insert, QStringLiteral("PK_GROUP_BRIDGE"));
        if (pk < 0)
            return fail(QStringLiteral("A dealing group could not be written"));
        m_dealingGroups.append(pk);
    }
    return true;
}

bool DemoSeeder::mt4Groups()
{
    struct Group
    {
        const char *name;
        bool copied; // routed to the clearing source
        bool dealerSees;
    };
    // clientAccounts treats positions 1 to 3 as the groups leaning to A-book, and position 3 as
    // VIP.
    const Group groups[] = {{"real\\standard", false, true},
                            {"real\\pro", true, true},
                            {"real\\ecn", true, true},
                            {"real\\vip", true, false},
                            {"demo\\contest", false, false}};
    for (const Group &group : groups) {
        QStringList server;
        // Six slots, numbered 0 to 5. Every slot is shown and tradable with lots 1 to 10000;
        // execution is 0 on slots 0 and 1 and 1 on the rest, and only slot 0 has a spread
        // difference, of 2.
        for (int slot = 0; slot < 6; ++slot) {
            const QString i = QString::number(slot);
            SetParamInt(server, QStringLiteral("show") + i, 1);
            SetParamInt(server, QStringLiteral("trade") + i, 1);
            SetParamInt(server, QStringLiteral("execution") + i, slot < 2 ? 0 : 1);
            SetParamInt(server, QStringLiteral("min_lot") + i, 1);
            SetParamInt(server, QStringLiteral("max_lot") + i, 10000);
            SetParamInt(server, QStringLiteral("step_lot") + i, 1);
            SetParamInt(server, QStringLiteral("spread_diff") + i, slot == 0 ? 2 : 0);
        }
        QStringList user;
        SetParamOnOff(user, QStringLiteral("key_show"), true);
        // The key copy_ followed by the clearing source's key marks the group as routed to that
        // source.
        if (group.copied)
            SetParamOnOff(user, QStringLiteral("copy_") + QString::number(m_pkLmax), true);
        // Only groups with dealerSees give the dealer manager a view; risk and support see every
        // group.
        if (group.dealerSees)
            SetParamOnOff(user, QStringLiteral("manager_view_dealer"), true);
        SetParamOnOff(user, QStringLiteral("manager_view_risk"), true);
        SetParamOnOff(user, QStringLiteral("manager_view_support"), true);
        DbQuery insert(m_session,
                       QStringLiteral("INSERT INTO GROUP_MT4 (PK_SOURCE, NAME_GROUP_MT4, "
                                      "PARAM_GROUP_SERVER, PARAM_GROUP_USER) "
                                      "VALUES (:SOURCE, :NAME, :SERVER, :USER)"));
        insert.bind(QStringLiteral(":SOURCE"), m_pkMt4);
        insert.bind(QStringLiteral(":NAME"), QLatin1String(group.name));
        insert.bind(QStringLiteral(":SERVER"), ParamListToText(server));
        insert.bind(QStringLiteral(":USER"), ParamListToText(user));
        const int pk = ExecInsertReturningKey(insert, QStringLiteral("PK_GROUP_MT4"));
        if (pk < 0)
            return fail(QStringLiteral("An MT4 group could not be written"));
        // accounts bind this key as PK_GROUP_MT4 and write the name into PARAM_USER under "group".
        m_mt4GroupKeys.append({pk, QLatin1String(group.name)});
    }
    return true;
}

bool DemoSeeder::clientAccounts(int pkSource, int count, int firstLogin, bool withGroups,
                                QList<SeedAccount> &out)
{
    for (int i = 0; i < count; ++i) {
        SeedAccount account;
        account.login = firstLogin + i;
        // Accounts without groups get index -1, which fails every index test below: such an
        // account leans to B-book and gets the default balance scale.
        const int groupIndex = withGroups ? uniform(0, int(m_mt4GroupKeys.size()) - 1) : -1;
        const QString groupName =
            groupIndex >= 0 ? m_mt4GroupKeys.at(groupIndex).second : QString();
        // Pro, ECN and VIP traders are mostly A-book; the rest mostly B-book.
        const bool aLikely = groupIndex >= 1 && groupIndex <= 3;
        // Example: an ECN account is A-book (0) with a probability of 0.75, a standard account
        // with 0.15.
        account.book = real() < (aLikely ? 0.75 : 0.15) ? 0 : 1;
        // VIP accounts always go to the VIP dealing group. Of the others, about 6 % go to
        // scalpers, then about 4 % of the rest to the watch list, and the remainder to the A- or
        // B-book group that matches the book.
        if (groupIndex == 3)
            account.pkGroupBridge = m_dealingGroups.at(3);
        else if (real() < 0.06)
            account.pkGroupBridge = m_dealingGroups.at(2);
        else if (real() < 0.04)
            account.pkGroupBridge = m_dealingGroups.at(4);
        else
            account.pkGroupBridge = m_dealingGroups.at(account.book == 0 ? 0 : 1);
        const double scale = groupIndex == 3 ? 50000 : (groupIndex == 4 ? 10000 : 2500);
        // Squaring a uniform draw makes small balances more common. Example: scale 2500 and a draw
        // of 0.5 give 2500 × (0.2 + 1) = 3000.00; at that scale the range runs from 500 to just
        // under 10500.
        account.balance = std::round(scale * (0.2 + 4 * real() * real()) * 100) / 100;
        const int leverages[] = {50, 100, 200, 500};
        // Indexes 0 to 23 cover the 24 names of each list.
        const QString name = QLatin1String(FirstNames[uniform(0, 23)]) + u' ' +
                             QLatin1String(LastNames[uniform(0, 23)]);

        DbQuery insert(
            m_session,
            QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, PARAM_USER, "
                           "DATE_CREATED, ACCT_CCY, LEVERAGE, AB_COPYER, TYPE_DELTA_GROUP, "
                           "PK_GROUP_MT4, PK_GROUP_BRIDGE_DEALING, ACTIVE_TERMINAL, COLOR_GRID, "
                           "BALANCE, EQUITY, FREEMRG, MARGIN, DEPOSIT, PL_CLH_CLOSE, COMMENT_USER, "
                           "BLOCK_FOR_MARGIN) VALUES (:LOGIN, :SOURCE, :NAME, :PARAM, :CREATED, "
                           "'USD', :LEVERAGE, :BOOK, :BOOK2, :GROUP_MT4, :GROUP_BRIDGE, 0, 0, "
                           ":BALANCE, :EQUITY, :FREE, 0, :DEPOSIT, 0, :COMMENT, 0)"));
        QStringList params;
        if (groupIndex >= 0)
            SetParamValue(params, QStringLiteral("group"), groupName);
        insert.bind(QStringLiteral(":LOGIN"), account.login);
        insert.bind(QStringLiteral(":SOURCE"), pkSource);
        insert.bind(QStringLiteral(":NAME"), name);
        insert.bind(QStringLiteral(":PARAM"), ParamListToText(params));
        insert.bind(QStringLiteral(":CREATED"),
                    m_now - 86400 * uniform(10, 700) - uniform(0, 86399));
        insert.bind(QStringLiteral(":LEVERAGE"), leverages[uniform(0, 3)]);
        insert.bind(QStringLiteral(":BOOK"), account.book);
        // The same book value is bound twice, once for AB_COPYER and once for TYPE_DELTA_GROUP,
        // since each placeholder appears once in the text.
        insert.bind(QStringLiteral(":BOOK2"), account.book);
        insert.bind(QStringLiteral(":GROUP_MT4"),
                    groupIndex >= 0 ? m_mt4GroupKeys.at(groupIndex).first : 0);
        insert.bind(QStringLiteral(":GROUP_BRIDGE"), account.pkGroupBridge);
        insert.bind(QStringLiteral(":BALANCE"), account.balance);
        // Balance, equity, free margin and deposit all start at the same value, as for an account
        // with no open trades.
        insert.bind(QStringLiteral(":EQUITY"), account.balance);
        insert.bind(QStringLiteral(":FREE"), account.balance);
        insert.bind(QStringLiteral(":DEPOSIT"), account.balance);
        insert.bind(QStringLiteral(":COMMENT"), QString());
        account.pk = ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
        if (account.pk < 0)
            return fail(QStringLiteral("An account could not be written"));
        out.append(account);

        // The first deposit, now and then a top-up, a withdrawal or a credit line.
        struct Entry
        {
            int type;
            double amount;
            const char *comment;
        };
        // Every account gets an opening deposit of its full balance. The optional entries are
        // rounded to whole amounts, the withdrawal is negative, and type 11 marks the credit.
        QList<Entry> entries{{10, account.balance, "Deposit wire"}};
        if (real() < 0.3)
            entries.append({10, std::round(account.balance * 0.5), "Deposit card"});
        if (real() < 0.2)
            entries.append({10, -std::round(account.balance * 0.3), "Withdrawal"});
        if (real() < 0.1)
            entries.append({11, 500, "Credit bonus"});
        for (const Entry &entry : entries) {
            DbQuery deposit(m_session,
                            QStringLiteral("INSERT INTO ACC_DEPOSIT (PK_SOURCE, PK_USER_CUSTOMER, "
                                           "DEPOSIT_TYPE, AMOUNT, DEPOSIT_DATETIME, "
                                           "DEPOSIT_COMMENT, IDENT_STATUS, IDENT_ORDER) VALUES "
                                           "(:SOURCE, :USER, :TYPE, :AMOUNT, :TIME, :COMMENT, "
                                           "0, -1)"));
            deposit.bind(QStringLiteral(":SOURCE"), pkSource);
            deposit.bind(QStringLiteral(":USER"), account.pk);
            deposit.bind(QStringLiteral(":TYPE"), entry.type);
            deposit.bind(QStringLiteral(":AMOUNT"), entry.amount);
            // Each entry gets a date drawn separately, between 4 and 300 days before now.
            deposit.bind(QStringLiteral(":TIME"), m_now - 86400 * uniform(4, 300));
            deposit.bind(QStringLiteral(":COMMENT"), QLatin1String(entry.comment));
            if (!ExecQuery(deposit))
                return fail(QStringLiteral("A deposit could not be written"));
        }
    }
    return true;
}

bool DemoSeeder::accounts()
{
    // First 300 accounts with logins 100001 to 100300 on the first source, each with a GROUP_MT4
    // group, then 24 accounts with logins 700001 to 700024 and no group. copierRules reads
    // positions up to 199 of the first list.
    if (!clientAccounts(m_pkMt4, 300, 100001, true, m_mt4Accounts) ||
        !clientAccounts(m_pkQor, 24, 700001, false, m_qorAccounts))
        return false;
    // The bridge's clearing account on the venue.
    DbQuery insert(m_session,
                   QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, "
                                  "PARAM_USER, DATE_CREATED, ACCT_CCY, LEVERAGE, AB_COPYER, "
                                  "ACTIVE_TERMINAL, BALANCE, EQUITY, FREEMRG) VALUES (:LOGIN, "
                                  ":SOURCE, :NAME, :PARAM, :CREATED, 'USD', 100, 0, 0, :BALANCE, "
                                  ":BALANCE2, :BALANCE3)"));
    // The clearing account receives every A-book cover written in orders().
    m_lmaxAccount.login = 90001;
    m_lmaxAccount.balance = 2500000;
    insert.bind(QStringLiteral(":LOGIN"), m_lmaxAccount.login);
    insert.bind(QStringLiteral(":SOURCE"), m_pkLmax);
    insert.bind(QStringLiteral(":NAME"), QStringLiteral("Clearing account"));
    insert.bind(QStringLiteral(":PARAM"), QString());
    insert.bind(QStringLiteral(":CREATED"), m_now - 86400 * 400);
    insert.bind(QStringLiteral(":BALANCE"), m_lmaxAccount.balance);
    insert.bind(QStringLiteral(":BALANCE2"), m_lmaxAccount.balance);
    insert.bind(QStringLiteral(":BALANCE3"), m_lmaxAccount.balance);
    m_lmaxAccount.pk = ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
    if (m_lmaxAccount.pk < 0)
        return fail(QStringLiteral("The clearing account could not be written"));
    return true;
}

bool DemoSeeder::copierRules()
{
    for (int i = 0; i < 8; ++i) {
        // Masters sit at positions 0, 7, … 49 and slaves at 150 to 199, so no account is both.
        const SeedAccount &master = m_mt4Accounts.at(i * 7);
        const SeedAccount &slave = m_mt4Accounts.at(i * 7 + 150);
        QStringList params;
        // Rules vary with their index: scaling mode 0, 1 and 2 in turn, a ratio of 0.5 on odd
        // rules and 1.0 on even ones.
        SetParamInt(params, QStringLiteral("CopyerScalling"), i % 3);
        SetParamFloat(params, QStringLiteral("CopyerRatioValue"), i % 2 ? 0.5 : 1.0);
        SetParamFloat(params, QStringLiteral("CopyerBalance"), 1.0);
        DbQuery insert(m_session,
                       QStringLiteral("INSERT INTO SOCIAL_RULES (PK_USER_MASTER, PK_USER_SLAVE, "
                                      "ENABLED, RULE_DATA, PK_SOURCE) VALUES (:MASTER, :SLAVE, "
                                      ":ENABLED, :DATA, :SOURCE)"));
        insert.bind(QStringLiteral(":MASTER"), master.pk);
        insert.bind(QStringLiteral(":SLAVE"), slave.pk);
        // Only the last of the eight rules is written enabled.
        insert.bind(QStringLiteral(":ENABLED"), i == 7 ? 1 : 0);
        // RULE_DATA is the text "$", a CRLF, and then the parameter list.
        insert.bind(QStringLiteral(":DATA"), QStringLiteral("$\r\n") + ParamListToText(params));
        insert.bind(QStringLiteral(":SOURCE"), m_pkMt4);
        if (!ExecQuery(insert))
            return fail(QStringLiteral("A copier rule could not be written"));
    }
    return true;
}

double DemoSeeder::priceNear(const DemoSymbol &symbol, double spreadFraction)
{
    // Within about ±0.6 % of the level, on the symbol's price grid.
    const double drift = (real() - 0.5) * 0.012 * spreadFraction;
    // Example: EURUSD with a draw of 1.0 and a fraction of 1 gives 1.085 × 1.006 = 1.09151.
    return roundTo(symbol.mid * (1 + drift), symbol.digits);
}

bool DemoSeeder::order(int pkSource, const SeedAccount &account, const SeedSymbolRow &symbol,
                       int ticket, int type, int lots, double open, double close, double sl,
                       double tp, qint64 timeOpen, qint64 timeClose, const QString &comment)
{
    const DemoSymbol &spec = *symbol.spec;
    // lots counts hundredths of a lot: 20 EURUSD lots mean 0.2 lot, which is 20000 units.
    const double units = lots * spec.contract / 100.0;
    // Types 2 to 5 are pending and carry no profit and no commission.
    const bool pending = type >= 2 && type <= 5;
    const double profit =
        pending ? 0 : std::round(demoProfit(spec, type, units, open, close) * 100) / 100;
    StoredOrderRow row;
    row.ticket = ticket;
    row.pkSource = pkSource;
    row.pkUser = account.pk;
    row.pkSymbol = symbol.pk;
    row.type = type;
    // A close time marks the order closed (status 1); open and pending orders get status 0.
    row.status = timeClose > 0 ? 1 : 0;
    row.lots = lots;
    row.priceOpen = open;
    row.priceClose = close;
    row.sl = sl;
    row.tp = tp;
    row.timeOpen = timeOpen;
    row.timeClose = timeClose;
    const double days = timeClose > 0 ? double(timeClose - timeOpen) / 86400 : 0;
    // Swap is -0.8 per lot for each whole day held. Example: 100 lots over 2.5 days give -0.8 × 1
    // × 2 = -1.60; open orders count 0 days.
    row.swap = std::round(-0.8 * lots / 100.0 * std::floor(days) * 100) / 100;
    row.profit = profit;
    // Commission is -7 per lot, so 20 lots give -1.40.
    row.commission = pending ? 0.0 : -7.0 * lots / 100.0;
    row.equity = account.balance;
    row.book = account.book;
    row.pkGroupBridge = account.pkGroupBridge;
    row.comment = comment;
    // Only orders on the clearing source carry FILLED as their FIX status.
    row.statusFix = pkSource == m_pkLmax ? QStringLiteral("FILLED") : QString();
    if (InsertOrderRow(m_session, row) < 0)
        return fail(QStringLiteral("An order could not be written"));
    return true;
}

bool DemoSeeder::orders()
{
    // Trades of client accounts over the last three days: most closed, some still open, a few
    // pending. An A-book market order is covered on the clearing source by an order of the same
    // volume and direction, and the pair is written to COMPARE_ORDER.
    auto trade = [this](int pkClient, const SeedAccount &account,
                        const QList<SeedSymbolRow> &clientSymbols, int &nextTicket,
                        bool open) -> bool {
        // About 60 % of trades fall on the first seven symbols of the table, and the rest on any
        // symbol.
        const int index = real() < 0.6 ? uniform(0, 6) : uniform(0, int(clientSymbols.size()) - 1);
        const SeedSymbolRow &symbol = clientSymbols.at(index);
        const DemoSymbol &spec = *symbol.spec;
        const int step = lotStep(spec.contract);
        // The volume is in hundredths of a lot and is a multiple of the symbol's step: usually 1
        // to 20 steps, otherwise 20 to 300.
        const int lots = step * (real() < 0.7 ? uniform(1, 20) : uniform(20, 300));
        const bool pending = open && real() < 0.15;
        const int type = pending ? uniform(2, 5) : uniform(0, 1);
        // Open orders start between a minute and three days ago; closed orders start within the
        // last three days, no later than an hour ago.
        const qint64 timeOpen = open ? m_now - uniform(60, 3 * 86400)
                                     : m_now - 3 * 86400 + uniform(0, 3 * 86400 - 3600);
        const qint64 timeClose =
            open ? 0
                 : qMin<qint64>(m_now - 30, timeOpen + uniform(20, real() < 0.8 ? 7200 : 86400));
        const double point = std::pow(10.0, -spec.digits);
        double priceOpen = priceNear(spec, 1.0);
        // An open order's close price is the current level, which is what its running profit is
        // computed from.
        double priceClose = open ? roundTo(spec.mid, spec.digits) : priceNear(spec, 1.0);
        if (pending) {
            // Limits below (buy) or above (sell) the market, stops the other way round.
            const double away = spec.mid * (0.002 + 0.004 * real());
            // Types 2 and 5 sit below the level and types 3 and 4 above it, at 0.2 % to 0.6 % of
            // the mid.
            const bool below = type == 2 || type == 5;
            priceOpen = roundTo(spec.mid + (below ? -away : away), spec.digits);
            priceClose = roundTo(spec.mid, spec.digits);
        }
        double sl = 0;
        double tp = 0;
        if (real() < 0.35) {
            // Types 1, 2 and 4 are on the buy side: their stop loss lies 300 to 600 points below
            // the opening price and their take profit 500 to 1000 points above. The other types
            // mirror this.
            const bool buySide = type == 1 || type == 2 || type == 4;
            sl = roundTo(priceOpen + (buySide ? -1 : 1) * 300 * point * (1 + real()), spec.digits);
            tp = roundTo(priceOpen + (buySide ? 1 : -1) * 500 * point * (1 + real()), spec.digits);
        }
        const int ticket = nextTicket++;
        if (!order(pkClient, account, symbol, ticket, type, lots, priceOpen, priceClose, sl, tp,
                   timeOpen, timeClose, QString()))
            return false;
        // B-book orders and pending orders get no cover.
        if (account.book != 0 || pending)
            return true;
        // The cover: same symbol on the clearing source, filled a moment later.
        const SeedSymbolRow &cover = m_lmaxSymbols.at(index);
        const int coverTicket = m_nextLmaxTicket++;
        // The cover's opening price slips by -2 to +2 points.
        const double slip = (uniform(0, 4) - 2) * point;
        if (!order(m_pkLmax, m_lmaxAccount, cover, coverTicket, type, lots,
                   roundTo(priceOpen + slip, spec.digits), priceClose, 0, 0, timeOpen + 1,
                   timeClose > 0 ? timeClose + 1 : 0, QStringLiteral("cover %1").arg(ticket)))
            return false;
        // The pair is stored with the client's source as source and the clearing source as
        // recipient.
        if (!InsertComparePair(m_session, pkClient, m_pkLmax, ticket, coverTicket, timeOpen + 1))
            return fail(QStringLiteral("A comparison pair could not be written"));
        return true;
    };

    // First 1500 closed and 160 open trades on random accounts of the first source, then 120 on
    // the second source, of which the last 20 (i from 100) are open.
    for (int i = 0; i < 1500; ++i) {
        if (!trade(m_pkMt4, m_mt4Accounts.at(uniform(0, int(m_mt4Accounts.size()) - 1)),
                   m_mt4Symbols, m_nextMt4Ticket, false))
            return false;
    }
    for (int i = 0; i < 160; ++i) {
        if (!trade(m_pkMt4, m_mt4Accounts.at(uniform(0, int(m_mt4Accounts.size()) - 1)),
                   m_mt4Symbols, m_nextMt4Ticket, true))
            return false;
    }
    for (int i = 0; i < 120; ++i) {
        if (!trade(m_pkQor, m_qorAccounts.at(uniform(0, int(m_qorAccounts.size()) - 1)),
                   m_qorSymbols, m_nextQorTicket, i >= 100))
            return false;
    }
    return true;
}

bool DemoSeeder::logLines()
{
    struct Line
    {
        int kind;
        const char *text;
    };
    const Line lines[] = {
        {0, "Logon FIX session BRIDGE-DEMO accepted"},
        {0, "MT4 manager connection established, 300 accounts synchronised"},
        {2, "Copier: order copied from master to slave account"},
        {3, "Order rejected by venue: insufficient liquidity"},
        {4, "Price feed delay above 5 seconds on XAUUSD"},
        {5, "Risk: account exposure above 80 % of the limit"},
        {0, "Heartbeat from venue"},
        {4, "Slippage above 3 points on EURUSD cover"},
    };
    const int sources[] = {m_pkMt4, m_pkLmax, m_pkQor};
    // 240 lines, one every 3 × 86400 / 240 = 1080 seconds across the last three days, each with a
    // random text and a random source.
    for (int i = 0; i < 240; ++i) {
        const Line &line = lines[uniform(0, 7)];
        const int pkSource = sources[uniform(0, 2)];
        const qint64 when = m_now - 3 * 86400 + qint64(i) * (3 * 86400 / 240);
        QString text = QLatin1String(line.text);
        // Copier lines carry %%% followed by the clearing source's key after their text.
        if (line.kind == 2)
            text += QStringLiteral("%%%") + QString::number(m_pkLmax);
        if (!InsertServerLogRow(m_session, line.kind, when, text, pkSource))
            return fail(QStringLiteral("A log line could not be written"));
    }
    return true;
}

} // namespace

// Descriptions of the demo managers that managers() writes; the rights described here follow that
// table.
QList<DemoManager> DemoManagerNames()
{
    return {{"dealer", "trading, exposure and accounts with edit rights; groups, sources, last "
                       "prices, log, ticks and copier to view; sees the MT4 groups real\\standard, "
                       "real\\pro and real\\ecn"},
            {"risk", "trading, exposure, accounts, reports, log, ticks and last prices to view; "
                     "risk-manager rights"},
            {"support", "accounts, sources, last prices and log to view"},
            {"former", "blocked: cannot log in"}};
}

bool SeedDemo(DbSession &session, const SeedOptions &options, QString *error)
{
    // The whole demo set is written in one transaction, so a failing step rolls back every row
    // already written.
    if (!session.beginTransaction()) {
        if (error)
            *error = QStringLiteral("No transaction could be started");
        return false;
    }
    DemoSeeder seeder(session, options);
    if (!seeder.run(error)) {
        session.rollbackTransaction();
        return false;
    }
    if (!session.commitTransaction()) {
        if (error)
            *error = QStringLiteral("The demo data could not be committed");
        return false;
    }
    return true;
}

bool InsertComparePair(DbSession &session, int pkSource, int pkRecipient, int orderSource,
                       int orderRecipient, qint64 timeStart)
{
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO COMPARE_ORDER (PK_SOURCE, PK_RECIPIENT, "
                                  "ORDER_SOURCE, ORDER_RECIPIENT, ORDER_COMMENT, TIME_START) "
                                  "VALUES (:SRC, :DST, :OSRC, :ODST, :COMMENT, :TIME)"));
    insert.bind(QStringLiteral(":SRC"), pkSource);
    insert.bind(QStringLiteral(":DST"), pkRecipient);
    insert.bind(QStringLiteral(":OSRC"), orderSource);
    insert.bind(QStringLiteral(":ODST"), orderRecipient);
    insert.bind(QStringLiteral(":COMMENT"), QStringLiteral("A-book cover"));
    insert.bind(QStringLiteral(":TIME"), timeStart);
    return ExecQuery(insert);
}

bool InsertServerLogRow(DbSession &session, int kind, qint64 time, const QString &text,
                        int pkSource)
{
    DbQuery insert(session, QStringLiteral("INSERT INTO BRIDGE_LOG (TIME_SORT, TIME_LOG, "
                                           "TYPE_LOG, TEXT_LOG, PK_Source) VALUES "
                                           "(:SORT, :TIME, :KIND, :TEXT, :SOURCE)"));
    insert.bind(QStringLiteral(":SORT"), time);
    // TIME_SORT holds the seconds for ordering, and TIME_LOG the same moment as day.month.year
    // hours:minutes:seconds text in local time.
    insert.bind(QStringLiteral(":TIME"), QDateTime::fromSecsSinceEpoch(time).toString(
                                             QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    insert.bind(QStringLiteral(":KIND"), kind);
    insert.bind(QStringLiteral(":TEXT"), text);
    insert.bind(QStringLiteral(":SOURCE"), pkSource);
    return ExecQuery(insert);
}

int InsertOrderRow(DbSession &session, const StoredOrderRow &row)
{
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO ORDERS_MT4 (IDENT_ORDER, PK_SOURCE, "
                                  "PK_USER_BRIDGE, PK_SYMBOL, TYPE_ORDER, ORDER_STATUS, "
                                  "VALUE_ORDER, PRICE_OPEN, PRICE_CLOSE, VALUE_SL, VALUE_TP, "
                                  "TIME_OPEN, TIME_CLOSE, SWAP, PROFIT, COMISSION, EQUITY, "
                                  "AB_COPYER, PK_GROUP_BRIDGE, COMMENT_ORDER, STATUS_ORDER_FIX) "
                                  "VALUES (:TICKET, :SOURCE, :USER, :SYMBOL, :TYPE, :STATUS, "
                                  ":VOLUME, :OPEN, :CLOSE, :SL, :TP, :TOPEN, :TCLOSE, :SWAP, "
                                  ":PROFIT, :COMMISSION, :EQUITY, :BOOK, :GROUP, :COMMENT, "
                                  ":FIX)"));
    insert.bind(QStringLiteral(":TICKET"), row.ticket);
    insert.bind(QStringLiteral(":SOURCE"), row.pkSource);
    insert.bind(QStringLiteral(":USER"), row.pkUser);
    insert.bind(QStringLiteral(":SYMBOL"), row.pkSymbol);
    insert.bind(QStringLiteral(":TYPE"), row.type);
    insert.bind(QStringLiteral(":STATUS"), row.status);
    insert.bind(QStringLiteral(":VOLUME"), row.lots);
    insert.bind(QStringLiteral(":OPEN"), row.priceOpen);
    insert.bind(QStringLiteral(":CLOSE"), row.priceClose);
    insert.bind(QStringLiteral(":SL"), row.sl);
    insert.bind(QStringLiteral(":TP"), row.tp);
    insert.bind(QStringLiteral(":TOPEN"), row.timeOpen);
    insert.bind(QStringLiteral(":TCLOSE"), row.timeClose);
    insert.bind(QStringLiteral(":SWAP"), row.swap);
    insert.bind(QStringLiteral(":PROFIT"), row.profit);
    insert.bind(QStringLiteral(":COMMISSION"), row.commission);
    insert.bind(QStringLiteral(":EQUITY"), row.equity);
    insert.bind(QStringLiteral(":BOOK"), row.book);
    insert.bind(QStringLiteral(":GROUP"), row.pkGroupBridge);
    insert.bind(QStringLiteral(":COMMENT"), row.comment);
    insert.bind(QStringLiteral(":FIX"), row.statusFix);
    // Returns the new PK_ORDERS_MT4, or -1 when the insert failed; the ticket is stored as
    // IDENT_ORDER.
    return ExecInsertReturningKey(insert, QStringLiteral("PK_ORDERS_MT4"));
}
