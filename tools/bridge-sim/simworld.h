#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <map>

class DbSession;

// What the stand-in bridge knows of its venues: sources with their symbols, accounts and open
// orders. Loaded from the shared database, or made up from a list of source keys when it runs
// without one.
//
// Volumes: an order keeps its volume in hundredths of a lot, as the VALUE_ORDER column does;
// the link carries units of the base currency (lots × contract size), see SimWorld::units().

struct SimSymbol
{
    qint32 pk = 0;
    QString name;
    int digits = 5;
    double contract = 100000;
    double point = 0.00001;
    int spreadPoints = 10;
    double bid = 0;
    double ask = 0;
};

struct SimAccount
{
    qint32 pkUser = -1;
    qint32 login = 0;
    QString name;
    QString group;   // MT4 group name
    qint32 book = 1; // TTypeAB: 0 A, 1 B
    qint32 pkGroupBridge = -1;
    qint32 leverage = 100;
    double balance = 0;
    double closedResult = 0; // closed clearing result (PL_CLH_CLOSE)
    qint32 marginState = 0;  // 0 normal, 1 margin call, 2 stopped out
    qint32 connected = 0;
    bool readOnly = false;
};

struct SimOrder
{
    qint32 pkOrder = -1; // PK_ORDERS_MT4
    qint32 ticket = 0;
    qint32 pkSource = 0;
    qint32 login = 0;
    qint32 pkSymbol = 0;
    qint32 type = 0; // TTypeOrderBridge: 0 sell, 1 buy, 2 to 5 pending
    qint32 lots = 0; // hundredths of a lot
    double priceOpen = 0;
    double priceClose = 0;
    double sl = 0;
    double tp = 0;
    qint32 timeOpen = 0;
    qint32 timeClose = 0;
    double profit = 0;
    double swap = 0;
    double commission = 0;
    qint32 book = 1;
    qint32 pkGroupBridge = -1;
    QString comment;
    // The cover of a client order on a clearing source (0 when none), or for a cover the client
    // order it stands for.
    qint32 partnerSource = 0;
    qint32 partnerTicket = 0;

    bool isPending() const { return type >= 2 && type <= 5; }
    bool isBuySide() const { return type == 1 || type == 2 || type == 4; }
};

struct SimSource
{
    qint32 pk = 0;
    QString name;
    QString kind; // the SOURCE parameter: "MT4_SERVER", "QOR_FIX", "LMAX", ...
    std::deque<SimSymbol> symbols;
    QHash<qint32, SimSymbol *> symbolByPk;
    std::deque<SimAccount> accounts;
    QHash<qint32, SimAccount *> accountByLogin;
    QHash<qint32, SimAccount *> accountByPk;
    std::map<qint32, SimOrder> open; // by ticket
    qint32 nextTicket = 1;
    qint32 nextLogin = 1001;

    bool isClientServer() const; // MT4 server or the bridge's FIX front end
    bool isClearing() const;     // MT4 terminal or a FIX clearing venue
    SimSymbol *symbol(qint32 pkSymbol) const { return symbolByPk.value(pkSymbol); }
    SimSymbol *symbolNamed(const QString &name);
    SimAccount *account(qint32 login) const { return accountByLogin.value(login); }
    SimAccount &addAccount(const SimAccount &account);
    SimSymbol &addSymbol(const SimSymbol &symbol);
};

class SimWorld final
{
public:
    // Sources with the given keys, each with a handful of symbols (keys 1 to 4) and no accounts.
    static SimWorld madeUp(const QList<qint32> &sourceKeys);
    // Reads sources, symbols, accounts, open orders and their covers. False with *error when the
    // database cannot be read.
    bool load(DbSession &session, QString *error);

    std::deque<SimSource> sources;
    // Whether LAST_PRICE has the last-price columns (a database made before they existed has
    // not; the simulator then leaves them alone).
    bool hasPriceColumns = false;

    SimSource *source(qint32 pk);
    // The clearing source on which A-book orders are covered: the first FIX clearing venue, else
    // the first clearing source; none when the bridge has none.
    SimSource *coverSource();
    QList<SimSource *> clientSources();

    // Volume on the link: units of the base currency for a volume in hundredths of a lot.
    static qint32 units(const SimSymbol &symbol, qint32 lots);
    // The reverse, rounded to the nearest hundredth.
    static qint32 lotsFromUnits(const SimSymbol &symbol, qint32 units);
    // The smallest volume step in hundredths of a lot that is a whole number of units.
    static qint32 lotStep(const SimSymbol &symbol);
    // Profit in US dollars of the order at the price it would close at now (bid for a buy, ask
    // for a sell); 0 for pending orders. Crosses convert through the source's USD symbols.
    double profitNow(const SimSource &source, const SimOrder &order) const;
    double profitAt(const SimSource &source, const SimOrder &order, double closePrice) const;
    // The price at which the order would close now (bid for a buy, ask for a sell), 0 when
    // unknown.
    static double closePrice(const SimSymbol &symbol, qint32 type);
    // Margin in US dollars that the order ties up at the account's leverage.
    double marginOf(const SimSource &source, const SimOrder &order, qint32 leverage) const;

private:
    double usdPerQuote(const SimSource &source, const QString &quote, bool sellSide) const;
};
