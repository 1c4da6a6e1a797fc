#pragma once

// A console session on a fresh SQLite file with the minimal seed, for the benches that draw a
// logged-in window or view.

#include "database/dbconfig.h"
#include "database/dbseed.h"
#include "database/dbsession.h"
#include "database/schemainstall.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "session/consolesession.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace BenchSupport {

[[noreturn]] inline void Fail(const QString &why)
{
    qFatal("%s", qPrintable(why));
}

// Points the settings store into `folder`, seeds "bench.sqlite" there (manager "admin",
// password "bench") and opens `session` on it; stops the program when a step fails.
inline void OpenSeededSession(ConsoleSession &session, const QTemporaryDir &folder)
{
    SetSettingsFolderForTests(folder.path());
    DbConfig config;
    config.driver = QStringLiteral("QSQLITE");
    config.databaseName = folder.filePath(QStringLiteral("bench.sqlite"));
    {
        // The session opens an existing file only.
        QFile file(config.databaseName);
        if (!file.open(QIODevice::WriteOnly))
            Fail(QStringLiteral("cannot create ") + config.databaseName);
    }
    {
        DbSession db(config);
        QString error;
        SeedOptions seed;
        seed.managerName = QStringLiteral("admin");
        seed.managerPassword = QStringLiteral("bench");
        if (!db.open() || !InstallSchema(db, &error) || !SeedMinimal(db, seed, &error))
            Fail(QStringLiteral("seed: ") + error + db.lastError());
    }
    session.setSecretStore(std::make_unique<MemorySecretStore>());
    session.database()->setConfig(config);
    QString error;
    if (!session.openDatabase(&error))
        Fail(error);
}

} // namespace BenchSupport
