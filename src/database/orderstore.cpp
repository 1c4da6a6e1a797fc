#include "database/orderstore.h"

#include "database/dbquery.h"
#include "model/order.h"

bool SetOrderBookB(DbSession &db, TOrderMainNew &order)
{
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
