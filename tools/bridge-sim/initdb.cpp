#include "initdb.h"

#include <QTextStream>

int runInitDb(const QStringList &args)
{
    Q_UNUSED(args);
    QTextStream(stderr) << "init-db is not built yet" << Qt::endl;
    return 2;
}
