#pragma once

#include <QStringList>

// `bridge-sim init-db …`: args is the whole command line, program name first.
int runInitDb(const QStringList &args);
