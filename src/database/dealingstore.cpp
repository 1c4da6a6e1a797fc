/*
 * Writes an account's dealing group key to its USER_BRIDGE row; an unsaved account (PK_USER -1)
 * writes nothing and counts as failed.
 */
#include "database/dealingstore.h"

#include "database/dbquery.h"
#include "model/user.h"

bool SaveDealingGroup(DbSession &db, const TUserBridge &user, int pkGroup)
{
    if (user.PK_USER == -1)
        return false;
    DbQuery update(db, QStringLiteral("UPDATE USER_BRIDGE SET PK_GROUP_BRIDGE_DEALING = :GROUP\n"
                                      "WHERE PK_USER = :PK"));
    update.bind(QStringLiteral(":GROUP"), pkGroup);
    update.bind(QStringLiteral(":PK"), user.PK_USER);
    return ExecUpdateOneRow(update);
}
