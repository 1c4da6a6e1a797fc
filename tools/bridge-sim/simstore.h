#pragma once

#include "simworld.h"

#include <QString>
#include <QStringList>

class DbSession;

// The stand-in bridge's writes to the shared database. Without a session every write is skipped
// and reported as done, so the simulator runs the same with and without a database. A failed
// write is logged by the query routines and returned as false; the simulation goes on.
class SimStore final
{
public:
    explicit SimStore(DbSession *session) : m_session(session) {}

    bool hasDatabase() const { return m_session != nullptr; }
    DbSession *session() const { return m_session; }

    // Inserts the order (open or closed by its timeClose) and sets its pkOrder.
    bool insertOrder(SimOrder &order, qint32 pkUser, double equity);
    // Rewrites prices, volume, type, stop loss, take profit, times, results and the status.
    bool updateOrder(const SimOrder &order, bool closed);
    bool insertPair(qint32 pkSource, qint32 pkRecipient, qint32 orderSource, qint32 orderRecipient,
                    qint32 time);
    bool insertLog(qint32 kind, qint64 time, const QString &text, qint32 pkSource);
    // Inserts the account and sets its pkUser.
    bool insertAccount(SimAccount &account, qint32 pkSource, qint64 created);
    bool updateAccountSettings(const SimAccount &account);
    bool updateBalance(const SimAccount &account);
    bool updateMarginState(const SimAccount &account);
    bool updateClosedResult(const SimAccount &account);
    // One transaction: every symbol's last price and the figures of the given accounts.
    struct Figures
    {
        qint32 pkUser;
        double balance, equity, margin, freeMargin;
    };
    bool updatePricesAndFigures(const SimWorld &world, const QList<Figures> &figures, qint64 time);
    // A symbol of a source's symbol list: inserted when new (pk set), else digits and contract
    // rewritten.
    bool saveSymbol(SimSymbol &symbol, qint32 pkSource, bool isNew, const QString &group);

    // Re-reads one account row into the account (book, dealing group, name, leverage, margin
    // state). False when the row is not there.
    bool rereadAccount(qint32 pkUser, SimAccount &account, qint32 *pkSource);
    // A short description of a configuration row for the log: "template 3 \"A-book\"", ...
    // Empty when the row is not there.
    QString describeRow(const QString &table, const QString &keyColumn, const QString &nameColumn,
                        qint32 key);

private:
    DbSession *m_session;
};
