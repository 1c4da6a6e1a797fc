/*
 * Queries and writes the data a TSource keeps beside its own row. The helpers propose the next
 * account login, reload the order pairs, and update the PARAM_PRICE keys. They change the source
 * object only after the database read or write succeeded. The pair reload picks one of two queries
 * depending on GetServerMT4.
 */
#include "database/sourcestore.h"

#include "database/dbquery.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/compare.h"
#include "model/source.h"

#include <algorithm>
#include <memory>
#include <vector>

int GetNewIdentUser(DbSession &db, const TSource &source)
{
    DbQuery query(db, QStringLiteral("SELECT MAX(CUSTACC_ID) AS LOGIN FROM USER_BRIDGE "
                                     "WHERE PK_SOURCE = :PK"));
    query.bind(QStringLiteral(":PK"), source.PK_SOURCE);
    // A failed read, or no result row, gives -1.
    if (!OpenQuery(query) || !query.next())
        return -1;
    // A largest login of 1500 gives 1501, and one of 42 gives 1001. A read value of 0 also gives
    // 1001.
    return std::max(1000, query.fieldInt(QStringLiteral("LOGIN"), 0)) + 1;
}

bool InitListCompareOrder(DbSession &db, TSource &source)
{
    // A pair is kept when its order on this side exists on the source the pair names; matching
    // the ticket alone would also take an equal ticket of another server.
    static const QString mt4 = QStringLiteral(
        "SELECT C.* FROM COMPARE_ORDER C WHERE C.PK_SOURCE = :PK AND C.ORDER_RECIPIENT > 0\n"
        " AND EXISTS (SELECT 1 FROM ORDERS_MT4 O WHERE O.IDENT_ORDER = C.ORDER_SOURCE"
        " AND O.PK_SOURCE = C.PK_SOURCE)\n ORDER BY C.PK_COMPARE_ORDER");
    // On other servers, the pair's recipient order must exist on the source the pair names as its
    // recipient.
    static const QString other = QStringLiteral(
        "SELECT C.* FROM COMPARE_ORDER C WHERE C.PK_SOURCE = :PK\n"
        " AND EXISTS (SELECT 1 FROM ORDERS_MT4 O WHERE O.IDENT_ORDER = C.ORDER_RECIPIENT"
        " AND O.PK_SOURCE = C.PK_RECIPIENT)\n ORDER BY C.PK_COMPARE_ORDER");
    DbQuery query(db, source.GetServerMT4() ? mt4 : other);
    query.bind(QStringLiteral(":PK"), source.PK_SOURCE);
    // On failure SetCompares is not reached, so the pairs held before stay.
    if (!OpenQuery(query))
        return false;
    std::vector<std::unique_ptr<TCompareObject>> pairs;
    while (query.next())
        pairs.push_back(TCompareObject::CreateSQL(query));
    // The loaded pairs replace the old ones whole, in PK_COMPARE_ORDER order.
    source.SetCompares(std::move(pairs));
    return true;
}

bool SaveSourceParams(DbSession &db, TSource &source, const QStringList &edits)
{
    static const ParamColumn paramPrice{QLatin1String("BRIDGE_SOURCE"),
                                        QLatin1String("PARAM_PRICE"), QLatin1String("PK_SOURCE")};
    QStringList merged;
    if (!MergeParamText(
            db, paramPrice, source.PK_SOURCE,
            [&](QStringList &params) {
                for (const QString &line : edits) {
                    const qsizetype equals = line.indexOf(u'=');
                    // A line with no '=', or with '=' first, is skipped. "Spread=" sets an empty
                    // value.
                    if (equals > 0)
                        SetParamValue(params, line.left(equals), line.mid(equals + 1));
                }
            },
            &merged))
        return false;
    // ListParamSource takes the lines as stored, which also hold keys set by others, and only
    // after the commit.
    source.ListParamSource = merged;
    return true;
}
