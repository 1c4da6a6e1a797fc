#pragma once

#include <QStringList>

class QTextStream;

struct DbConfig;

// "bridge-sim init-db": creates the bridge schema in a new database and seeds it (see --help).
// args is the whole command line, program name first; everything up to and including the word
// "init-db" is skipped (so the options alone are accepted too). Returns the process exit code:
// 0 done, 1 failed, 2 wrong arguments.
int runInitDb(const QStringList &args);
// The same, writing its messages (and a generated password) to out and its errors to err.
int runInitDb(const QStringList &args, QTextStream &out, QTextStream &err);

// Reads a PostgreSQL connection text "host=H port=P dbname=D user=U" (any subset, space
// separated) into config and sets its driver to QPSQL. A password item is refused: passwords
// come from BRIDGE_DB_PASSWORD only. False with *error on a malformed or unknown item.
bool ParseConnInfo(const QString &connInfo, DbConfig &config, QString *error);
