/*
 * Writes one order's book and reads closed-order profits from ORDERS_MT4. SetOrderBookB changes
 * the in-memory order only after the update reached its row. ReadClosedProfits appends to the
 * caller's vector.
 */
#include "database/orderstore.h"

#include "database/dbquery.h"
#include "model/order.h"

bool SetOrderBookB(DbSession &db, TOrderMainNew &order)
{
    // A negative key means the order has no row, so no statement runs.
    if (order.PK_ORDERS_MT4 < 0)
        return false;
    DbQuery update(db, QStringLiteral("UPDATE ORDERS_MT4 SET AB_COPYER = :BOOK\n"
                                      "WHERE PK_ORDERS_MT4 = :PK"));
    update.bind(QStringLiteral(":BOOK"), int(B_TYPE));
    update.bind(QStringLiteral(":PK"), order.PK_ORDERS_MT4);
    // A key no row holds changes nothing: not saved.
    if (!ExecUpdateOneRow(update))
        return false;
    order.AB_COPYER = B_TYPE;
    return true;
}

bool ReadClosedProfits(DbSession &db, int pkUser, std::int64_t from, std::int64_t to,
                       std::vector<ClosedProfitRow> &rows)
{
    // Closed orders only (ORDER_STATUS 1). The range includes from and excludes to, so adjacent
    // ranges such as [0, 86400) and [86400, 172800) count each close exactly once.
    DbQuery query(db, QStringLiteral("SELECT TIME_CLOSE, PROFIT FROM ORDERS_MT4\n"
                                     "WHERE PK_USER_BRIDGE = :PK AND ORDER_STATUS = 1"
                                     " AND TIME_CLOSE >= :FROM AND TIME_CLOSE < :TO"));
    query.bind(QStringLiteral(":PK"), pkUser);
    query.bind(QStringLiteral(":FROM"), qint64(from));
    query.bind(QStringLiteral(":TO"), qint64(to));
    if (!OpenQuery(query))
        return false;
    // Rows are appended without clearing the vector; a failed open returns before anything is
    // added.
    while (query.next())
        rows.push_back({query.fieldInt(QStringLiteral("TIME_CLOSE"), 0),
                        query.fieldFloat(QStringLiteral("PROFIT"), 0.0)});
    return true;
}
