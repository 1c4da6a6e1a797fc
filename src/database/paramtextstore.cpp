#include "database/paramtextstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/sqldialect.h"
#include "foundation/paramlist.h"

namespace {

bool readAndWrite(DbSession &session, const ParamColumn &where, int key,
                  const std::function<void(QStringList &)> &edit, QStringList *merged)
{
    DbQuery read(session, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :PK%4")
                              .arg(where.column, where.table, where.keyColumn,
                                   session.dialect().lockRowForUpdate()));
    read.bind(QStringLiteral(":PK"), key);
    if (!OpenQuery(read) || !read.next())
        return false;
    const QString current = read.fieldText(where.column);
    read.close();

    QStringList params = ParamTextToList(current);
    edit(params);
    const QString stored = ParamListToText(params);
    if (stored != current) {
        DbQuery write(session, QStringLiteral("UPDATE %1 SET %2 = :PARAM WHERE %3 = :PK")
                                   .arg(where.table, where.column, where.keyColumn));
        write.bind(QStringLiteral(":PARAM"), stored);
        write.bind(QStringLiteral(":PK"), key);
        if (!ExecQuery(write) || write.numRowsAffected() <= 0)
            return false;
    }
    *merged = ParamTextToList(stored);
    return true;
}

} // namespace

bool MergeParamText(DbSession &session, const ParamColumn &where, int key,
                    const std::function<void(QStringList &)> &edit, QStringList *merged)
{
    if (!session.beginTransaction())
        return false;
    QStringList result;
    if (!readAndWrite(session, where, key, edit, &result)) {
        session.rollbackTransaction();
        return false;
    }
    if (!session.commitTransaction())
        return false;
    *merged = std::move(result);
    return true;
}
