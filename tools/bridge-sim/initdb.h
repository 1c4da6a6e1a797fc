#pragma once

#include <QStringList>

// "bridge-sim init-db": creates the bridge schema in a new database and seeds it (see --help).
// args is the whole command line, program name first; everything up to and including the word
// "init-db" is skipped (so the options alone are accepted too). Returns the process exit code:
// 0 done, 1 failed, 2 wrong arguments.
int runInitDb(const QStringList &args);
