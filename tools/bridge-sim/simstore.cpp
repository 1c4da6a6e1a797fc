/*
 * Writes the simulated bridge's orders, accounts, logs, prices and figures to the database through
 * a DbSession. Without a session, every write method returns true and does nothing, so callers
 * need no branch for the database-free mode. rereadAccount then returns false and describeRow an
 * empty string. Inserts write the new key back into the object passed in, and a negative key
 * counts as failure. updatePricesAndFigures puts a whole round into one transaction.
 */
#include "simstore.h"

#include "database/dbquery.h"
#include "database/dbseed.h"
#include "database/dbsession.h"

namespace {
// Binds every order column except the key; the caller binds :PK.
void bindOrderFields(DbQuery &query, const SimOrder &order, bool closed)
{
    query.bind(QStringLiteral(":TYPE"), order.type);
    // The status column takes 1 for a closed order and 0 for an open one.
    query.bind(QStringLiteral(":STATUS"), closed ? 1 : 0);
    query.bind(QStringLiteral(":VOLUME"), order.lots);
    query.bind(QStringLiteral(":OPEN"), order.priceOpen);
    query.bind(QStringLiteral(":CLOSE"), order.priceClose);
    query.bind(QStringLiteral(":SL"), order.sl);
    query.bind(QStringLiteral(":TP"), order.tp);
    query.bind(QStringLiteral(":TOPEN"), order.timeOpen);
    query.bind(QStringLiteral(":TCLOSE"), order.timeClose);
    query.bind(QStringLiteral(":SWAP"), order.swap);
    query.bind(QStringLiteral(":PROFIT"), order.profit);
    query.bind(QStringLiteral(":COMMISSION"), order.commission);
}
} // namespace

// The open or closed status comes from timeClose, not from a flag: any positive close time stores
// status 1.
bool SimStore::insertOrder(SimOrder &order, qint32 pkUser, double equity)
{
    if (!m_session)
        return true;
    StoredOrderRow row;
    row.ticket = order.ticket;
    row.pkSource = order.pkSource;
    row.pkUser = pkUser;
    row.pkSymbol = order.pkSymbol;
    row.type = order.type;
    row.status = order.timeClose > 0 ? 1 : 0;
    row.lots = order.lots;
    row.priceOpen = order.priceOpen;
    row.priceClose = order.priceClose;
    row.sl = order.sl;
    row.tp = order.tp;
    row.timeOpen = order.timeOpen;
    row.timeClose = order.timeClose;
    row.swap = order.swap;
    row.profit = order.profit;
    row.commission = order.commission;
    row.equity = equity;
    row.book = order.book;
    row.pkGroupBridge = order.pkGroupBridge;
    row.comment = order.comment;
    // A negative key from the insert marks failure, and pkOrder keeps it.
    order.pkOrder = InsertOrderRow(*m_session, row);
    return order.pkOrder >= 0;
}

// The order must already carry the pkOrder from insertOrder, because the row is found by that key.
bool SimStore::updateOrder(const SimOrder &order, bool closed)
{
    if (!m_session)
        return true;
    DbQuery update(
        *m_session,
        QStringLiteral("UPDATE ORDERS_MT4 SET TYPE_ORDER = :TYPE, ORDER_STATUS = :STATUS, "
                       "VALUE_ORDER = :VOLUME, PRICE_OPEN = :OPEN, PRICE_CLOSE = :CLOSE, "
                       "VALUE_SL = :SL, VALUE_TP = :TP, TIME_OPEN = :TOPEN, "
                       "TIME_CLOSE = :TCLOSE, SWAP = :SWAP, PROFIT = :PROFIT, "
                       "COMISSION = :COMMISSION WHERE PK_ORDERS_MT4 = :PK"));
    bindOrderFields(update, order, closed);
    update.bind(QStringLiteral(":PK"), order.pkOrder);
    return ExecQuery(update);
}

bool SimStore::insertPair(qint32 pkSource, qint32 pkRecipient, qint32 orderSource,
                          qint32 orderRecipient, qint32 time)
{
    if (!m_session)
        return true;
    return InsertComparePair(*m_session, pkSource, pkRecipient, orderSource, orderRecipient, time);
}

bool SimStore::insertLog(qint32 kind, qint64 time, const QString &text, qint32 pkSource)
{
    if (!m_session)
        return true;
    return InsertServerLogRow(*m_session, kind, time, text, pkSource);
}

// Looks up the account's group key by source and group name, then inserts the account with its
// opening figures.
bool SimStore::insertAccount(SimAccount &account, qint32 pkSource, qint64 created)
{
    if (!m_session)
        return true;
    // Stays 0 when no group of that name exists for the source or the lookup fails; the insert
    // still goes ahead.
    qint32 pkGroupMt4 = 0;
    {
        DbQuery group(*m_session, QStringLiteral("SELECT PK_GROUP_MT4 FROM GROUP_MT4 WHERE "
                                                 "PK_SOURCE = :SOURCE AND NAME_GROUP_MT4 = :NAME"));
        group.bind(QStringLiteral(":SOURCE"), pkSource);
        group.bind(QStringLiteral(":NAME"), account.group);
        if (OpenQuery(group) && group.next())
            pkGroupMt4 = group.fieldInt(QStringLiteral("PK_GROUP_MT4"), 0);
    }
    DbQuery insert(*m_session,
                   QStringLiteral("INSERT INTO USER_BRIDGE (CUSTACC_ID, PK_SOURCE, NAME_USER, "
                                  "PARAM_USER, DATE_CREATED, ACCT_CCY, LEVERAGE, AB_COPYER, "
                                  "TYPE_DELTA_GROUP, PK_GROUP_MT4, PK_GROUP_BRIDGE_DEALING, "
                                  "ACTIVE_TERMINAL, BALANCE, EQUITY, FREEMRG, MARGIN, DEPOSIT) "
                                  "VALUES (:LOGIN, :SOURCE, :NAME, :PARAM, :CREATED, 'USD', "
                                  ":LEVERAGE, :BOOK, :BOOK2, :GROUP_MT4, :GROUP, 0, :BALANCE, "
                                  ":EQUITY, :FREE, 0, :DEPOSIT)"));
    insert.bind(QStringLiteral(":LOGIN"), account.login);
    insert.bind(QStringLiteral(":SOURCE"), pkSource);
    insert.bind(QStringLiteral(":NAME"), account.name);
    insert.bind(QStringLiteral(":PARAM"), QString());
    insert.bind(QStringLiteral(":CREATED"), created);
    insert.bind(QStringLiteral(":LEVERAGE"), account.leverage);
    // The book value goes into both AB_COPYER and TYPE_DELTA_GROUP.
    insert.bind(QStringLiteral(":BOOK"), account.book);
    insert.bind(QStringLiteral(":BOOK2"), account.book);
    insert.bind(QStringLiteral(":GROUP_MT4"), pkGroupMt4);
    insert.bind(QStringLiteral(":GROUP"), account.pkGroupBridge);
    insert.bind(QStringLiteral(":BALANCE"), account.balance);
    // A new account starts with equity, free margin and deposit all equal to its balance, and a
    // margin of 0.
    insert.bind(QStringLiteral(":EQUITY"), account.balance);
    insert.bind(QStringLiteral(":FREE"), account.balance);
    insert.bind(QStringLiteral(":DEPOSIT"), account.balance);
    account.pkUser = ExecInsertReturningKey(insert, QStringLiteral("PK_USER"));
    return account.pkUser >= 0;
}

bool SimStore::updateAccountSettings(const SimAccount &account)
{
    if (!m_session)
        return true;
    DbQuery update(*m_session, QStringLiteral("UPDATE USER_BRIDGE SET LEVERAGE = :LEVERAGE, "
                                              "NAME_USER = :NAME WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":LEVERAGE"), account.leverage);
    update.bind(QStringLiteral(":NAME"), account.name);
    update.bind(QStringLiteral(":PK"), account.pkUser);
    return ExecQuery(update);
}

bool SimStore::updateBalance(const SimAccount &account)
{
    if (!m_session)
        return true;
    DbQuery update(*m_session,
                   QStringLiteral("UPDATE USER_BRIDGE SET BALANCE = :BALANCE WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":BALANCE"), account.balance);
    update.bind(QStringLiteral(":PK"), account.pkUser);
    return ExecQuery(update);
}

bool SimStore::updateMarginState(const SimAccount &account)
{
    if (!m_session)
        return true;
    DbQuery update(*m_session, QStringLiteral("UPDATE USER_BRIDGE SET BLOCK_FOR_MARGIN = :STATE "
                                              "WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":STATE"), account.marginState);
    update.bind(QStringLiteral(":PK"), account.pkUser);
    return ExecQuery(update);
}

bool SimStore::updateClosedResult(const SimAccount &account)
{
    if (!m_session)
        return true;
    DbQuery update(*m_session, QStringLiteral("UPDATE USER_BRIDGE SET PL_CLH_CLOSE = :RESULT "
                                              "WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":RESULT"), account.closedResult);
    update.bind(QStringLiteral(":PK"), account.pkUser);
    return ExecQuery(update);
}

// Writes every symbol's last price and every figure row in one transaction, so either the whole
// round is stored or none of it.
bool SimStore::updatePricesAndFigures(const SimWorld &world, const QList<Figures> &figures,
                                      qint64 time)
{
    if (!m_session)
        return true;
    // If the transaction cannot begin, nothing is written and false is returned.
    if (!m_session->beginTransaction())
        return false;
    bool ok = true;
    for (const SimSource &source : world.sources) {
        // hasPriceColumns belongs to the world, not to a source, so false skips every price
        // update; the figure rows are still written.
        if (!world.hasPriceColumns)
            break;
        for (const SimSymbol &symbol : source.symbols) {
            DbQuery update(*m_session,
                           QStringLiteral("UPDATE LAST_PRICE SET PRICE_BID = :BID, PRICE_ASK = "
                                          ":ASK, TIME_PRICE = :TIME WHERE PK_SYMBOL = :PK"));
            update.bind(QStringLiteral(":BID"), symbol.bid);
            update.bind(QStringLiteral(":ASK"), symbol.ask);
            update.bind(QStringLiteral(":TIME"), time);
            update.bind(QStringLiteral(":PK"), symbol.pk);
            // The update runs before the and, so each later statement still runs after a failure,
            // and the failure is remembered.
            ok = ExecQuery(update) && ok;
        }
    }
    for (const Figures &row : figures) {
        DbQuery update(
            *m_session,
            QStringLiteral("UPDATE USER_BRIDGE SET BALANCE = :BALANCE, EQUITY = :EQUITY, "
                           "MARGIN = :MARGIN, FREEMRG = :FREE WHERE PK_USER = :PK"));
        update.bind(QStringLiteral(":BALANCE"), row.balance);
        update.bind(QStringLiteral(":EQUITY"), row.equity);
        update.bind(QStringLiteral(":MARGIN"), row.margin);
        update.bind(QStringLiteral(":FREE"), row.freeMargin);
        update.bind(QStringLiteral(":PK"), row.pkUser);
        ok = ExecQuery(update) && ok;
    }
    // One failed statement rolls back the whole round, prices included.
    if (!ok) {
        m_session->rollbackTransaction();
        return false;
    }
    return m_session->commitTransaction();
}

// A new symbol is inserted with its prices and gets its key back; an existing one only has its
// digits and contract size updated.
bool SimStore::saveSymbol(SimSymbol &symbol, qint32 pkSource, bool isNew, const QString &group)
{
    if (!m_session)
        return true;
    if (isNew) {
        DbQuery insert(*m_session,
                       QStringLiteral("INSERT INTO LAST_PRICE (PK_SOURCE, PRODUCT_ID, DIGITS, "
                                      "VALUE_CONTRACT, TYPE_TRADE, NAME_GROUP, PARAM_CONTROL, "
                                      "PRICE_BID, PRICE_ASK, TIME_PRICE) VALUES (:SOURCE, :NAME, "
                                      ":DIGITS, :CONTRACT, 2, :GROUP, :PARAM, :BID, :ASK, 0)"));
        insert.bind(QStringLiteral(":SOURCE"), pkSource);
        insert.bind(QStringLiteral(":NAME"), symbol.name);
        insert.bind(QStringLiteral(":DIGITS"), symbol.digits);
        insert.bind(QStringLiteral(":CONTRACT"), symbol.contract);
        insert.bind(QStringLiteral(":GROUP"), group);
        insert.bind(QStringLiteral(":PARAM"), QString());
        insert.bind(QStringLiteral(":BID"), symbol.bid);
        insert.bind(QStringLiteral(":ASK"), symbol.ask);
        // A negative key marks failure and is left in symbol.pk.
        symbol.pk = ExecInsertReturningKey(insert, QStringLiteral("PK_SYMBOL"));
        return symbol.pk >= 0;
    }
    DbQuery update(*m_session, QStringLiteral("UPDATE LAST_PRICE SET DIGITS = :DIGITS, "
                                              "VALUE_CONTRACT = :CONTRACT WHERE PK_SYMBOL = :PK"));
    update.bind(QStringLiteral(":DIGITS"), symbol.digits);
    update.bind(QStringLiteral(":CONTRACT"), symbol.contract);
    update.bind(QStringLiteral(":PK"), symbol.pk);
    return ExecQuery(update);
}

// Refreshes the account's settings from its row and, when asked, reports its source; a missing row
// returns false and leaves the account as it was.
bool SimStore::rereadAccount(qint32 pkUser, SimAccount &account, qint32 *pkSource)
{
    if (!m_session)
        return false;
    DbQuery row(*m_session, QStringLiteral("SELECT * FROM USER_BRIDGE WHERE PK_USER = :PK"));
    row.bind(QStringLiteral(":PK"), pkUser);
    if (!OpenQuery(row) || !row.next())
        return false;
    if (pkSource)
        *pkSource = row.fieldInt(QStringLiteral("PK_SOURCE"), 0);
    account.name = row.fieldText(QStringLiteral("NAME_USER"));
    // Columns that come back empty keep the account's current value, except the dealing group,
    // which falls back to -1.
    account.book = row.fieldInt(QStringLiteral("AB_COPYER"), account.book);
    account.pkGroupBridge = row.fieldInt(QStringLiteral("PK_GROUP_BRIDGE_DEALING"), -1);
    // Leverage is never below 1, even if the row holds 0.
    account.leverage = qMax(1, row.fieldInt(QStringLiteral("LEVERAGE"), account.leverage));
    account.marginState = row.fieldInt(QStringLiteral("BLOCK_FOR_MARGIN"), account.marginState);
    return true;
}

// Reads one name column from the row with the given key; no session, no row or a failed query all
// give an empty string.
QString SimStore::describeRow(const QString &table, const QString &keyColumn,
                              const QString &nameColumn, qint32 key)
{
    if (!m_session)
        return QString();
    // Table and column names are constants of the caller, never outside text.
    DbQuery row(*m_session, QStringLiteral("SELECT %1 AS NAME FROM %2 WHERE %3 = :KEY")
                                .arg(nameColumn, table, keyColumn));
    row.bind(QStringLiteral(":KEY"), key);
    // Only the key is bound as a parameter; table and column names are put into the statement
    // text.
    if (!OpenQuery(row) || !row.next())
        return QString();
    return row.fieldText(QStringLiteral("NAME"));
}
