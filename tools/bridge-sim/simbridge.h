#pragma once

#include "simstore.h"
#include "simworld.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <functional>

struct TcommandSendOrder;

// The stand-in bridge's dealing: simulated client trading on the client sources, covers of
// A-book orders on the clearing source, account and margin events, server log lines, and the
// execution of what a console sends. Every change goes to the database first (SimStore) and is
// then announced on the main link through `sendMain`, so that a console that reloads sees what
// it was told.
class SimBridge final
{
public:
    using Send = std::function<void(const QByteArray &message)>;

    SimBridge(SimWorld &world, SimStore &store, Send sendMain, quint32 seed);

    SimWorld &world() { return m_world; }

    // One client trading event: a market order opened or closed, a pending order placed,
    // filled or deleted, or a stop loss / take profit changed.
    void tradeStep();
    // A new account, or an account whose leverage changed, and a terminal connecting or leaving.
    void accountStep();
    // An account enters or leaves margin call or stop-out.
    void marginStep();
    // A server log line of one of the five kinds that trading alone does not produce.
    void logStep();
    // Account figures of `count` accounts (tick-link code 24), through `sendTick`.
    void figuresStep(int count, const Send &sendTick);
    // Last prices and the figures of accounts with open orders written to the database.
    void storeStep();

    // What a console sees first: the terminal connection state of the connected accounts.
    void greet(const Send &send);

    // Commands from a console (main link). Each one logs what it did.
    void executeOrderCommand(const TcommandSendOrder &command);
    void executeDealCommand(qint32 pkSource, qint32 ticket, qint32 action, double sl, double tp,
                            double price);
    void executeDelete(qint32 pkSource, qint32 ticket);
    void executeCheckOrder(qint32 pkSource, qint32 ticket);
    void executeSymbolList(qint32 pkSource, QByteArrayView text);
    // Change notices (codes 1, 4, 5, 6, 9, 10, 19, 24, 26): re-read the named row and log it.
    void executeNotice(qint32 code, qint32 headerSource, QByteArrayView body);
    // "number,symbol,contract size,digits" lines of the source's symbols (code 17 reply text).
    QByteArray precisionText(qint32 pkSource) const;

    // A server log line: to every console (code 7) and to BRIDGE_LOG. `pkSourceSrc` names a
    // second source (-1 for none); it travels in the message and, after "%%%", in the row.
    void log(qint32 kind, qint32 pkSource, const QString &text, qint32 pkSourceSrc = -1);

    // Counters for the tests and the verbose log.
    qint64 orderMessages() const { return m_orderMessages; }

private:
    SimOrder *openOrder(SimSource &source, qint32 ticket);
    void announce(const SimSource &source, const SimOrder &order, qint32 operation);
    // Writes a change of an order; when the write fails the order gets `before` back and an
    // error line says so.
    bool storeChange(const SimSource &source, SimOrder &order, const SimOrder &before, bool closed);
    // A new order of the account with the source's next ticket, opened now at `priceOpen`.
    static SimOrder newOrder(SimSource &source, const SimAccount &account, const SimSymbol &symbol,
                             qint32 type, qint32 lots, double priceOpen, double sl, double tp,
                             const QString &comment);
    bool openMarket(SimSource &source, SimAccount &account, SimSymbol &symbol, qint32 type,
                    qint32 lots, double sl, double tp, const QString &comment);
    bool placePending(SimSource &source, SimAccount &account, SimSymbol &symbol, qint32 type,
                      qint32 lots, double price, double sl, double tp, const QString &comment);
    void closeOrder(SimSource &source, qint32 ticket, bool removed);
    void deletePending(SimSource &source, qint32 ticket);
    void fillPending(SimSource &source, qint32 ticket);
    void modifyStops(SimSource &source, SimOrder &order, double sl, double tp);
    void cover(SimSource &client, SimOrder &order);
    void setMarginState(SimSource &source, SimAccount &account, qint32 state);
    void sendAccountEvent(const SimSource &source, qint32 subCode, const SimAccount &account);
    double equityOf(const SimSource &source, const SimAccount &account, double *margin) const;
    SimAccount *randomAccount(SimSource &source);
    SimSymbol *randomSymbol(SimSource &source);
    SimOrder *randomOrder(SimSource &source, bool pending);
    qint32 randomLots(const SimSymbol &symbol);
    int uniform(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }
    double real() { return m_random.generateDouble(); }

    SimWorld &m_world;
    SimStore &m_store;
    Send m_sendMain;
    QRandomGenerator m_random;
    qint64 m_orderMessages = 0;
    int m_accountTurn = 0;
};
