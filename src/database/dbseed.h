#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

class DbSession;

// What a freshly created database gets so that the console can log in and show a source.
struct SeedOptions
{
    QString managerName;
    QString managerPassword; // stored as its hash
    QString managerEmail;
    // The demo data set's "now" in Unix seconds (history lies in the three days before it);
    // 0 takes the current time.
    qint64 demoNow = 0;
};

// The rights text of a manager who may see and edit everything and is a main administrator.
QStringList AllManagerRights(const QString &email);

// Inserts one manager with every right, one MT4 server source and a few of its symbols. Each
// table's rows come from a small function of their own, so a larger demo data set can add to
// them. False with *error when a row could not be written.
bool SeedMinimal(DbSession &session, const SeedOptions &options, QString *error);

// Inserts a manager and returns its key (-1 on failure). The password is stored as its hash.
int SeedManager(DbSession &session, const QString &name, const QString &password,
                const QStringList &rights, int blockManager = 0);
// Inserts a source with the given settings lines and returns its key (-1 on failure).
int SeedSource(DbSession &session, const QString &name, const QStringList &paramPrice);
// Inserts a symbol of a source and returns its key (-1 on failure).
int SeedSymbol(DbSession &session, int pkSource, const QString &productId, int digits,
               double contractSize, const QString &groupName);

// Rows the bridge writes as it works, shared by the demo seed and the stand-in bridge: an order,
// an A-book comparison pair, and a server log line (TIME_LOG in the bridge's
// "dd.MM.yyyy hh:mm:ss").

// An ORDERS_MT4 row; VALUE_ORDER counts hundredths of a lot.
struct StoredOrderRow
{
    int ticket = 0;
    int pkSource = 0;
    int pkUser = 0;
    int pkSymbol = 0;
    int type = 0;
    int status = 0; // 0 open, 1 closed
    int lots = 0;
    double priceOpen = 0;
    double priceClose = 0;
    double sl = 0;
    double tp = 0;
    qint64 timeOpen = 0;
    qint64 timeClose = 0;
    double swap = 0;
    double profit = 0;
    double commission = 0;
    double equity = 0;
    int book = 0;
    int pkGroupBridge = 0;
    QString comment;
    QString statusFix;
};
// Inserts the row; its PK_ORDERS_MT4, or -1 when it was not written.
int InsertOrderRow(DbSession &session, const StoredOrderRow &row);
// A pair with the comment "A-book cover".
bool InsertComparePair(DbSession &session, int pkSource, int pkRecipient, int orderSource,
                       int orderRecipient, qint64 timeStart);
bool InsertServerLogRow(DbSession &session, int kind, qint64 time, const QString &text,
                        int pkSource);

// The demo data set: the manager of `options` with every right and the other demo managers of
// DemoManagerNames() (same password, fewer rights, one blocked); an MT4 server source with MT4
// groups and a few hundred accounts, the aggregator flag on it, an "LMAX" clearing source with
// its clearing account and a "QOR_FIX" source with accounts of its own; 34 symbols per source
// with last prices; dealing groups with colours and templates; copier rules; deposits; open
// orders and three days of history, A-book orders covered on the clearing source with their
// comparison pairs; server log lines. Deterministic for a given options.demoNow. One
// transaction; false with *error (and nothing written) when a row could not be written.
bool SeedDemo(DbSession &session, const SeedOptions &options, QString *error);

// The demo managers besides the seeded administrator, in seeding order, each with a short
// description of its rights (README.md, "Demo logins").
struct DemoManager
{
    const char *name;
    const char *rights;
};
QList<DemoManager> DemoManagerNames();
