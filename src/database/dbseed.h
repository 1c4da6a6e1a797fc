#pragma once

#include <QString>
#include <QStringList>

class DbSession;

// What a freshly created database gets so that the console can log in and show a source.
struct SeedOptions
{
    QString managerName;
    QString managerPassword; // stored as its hash
    QString managerEmail;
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
