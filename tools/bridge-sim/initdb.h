#pragma once

#include <QStringList>

// "bridge-sim init-db": creates the bridge schema in a new database and seeds it (see --help).
// args are the arguments after the program name; a leading "init-db" is skipped. Returns the
// process exit code: 0 done, 1 failed, 2 wrong arguments.
int runInitDb(const QStringList &args);
