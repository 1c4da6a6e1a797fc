/*
 * Runs the SHABLON_ACC statements for one TShablonBridge. SaveShablon inserts or updates depending
 * on whether the template has a key, and it clears Key_modif only after the write succeeded. The
 * loaders build objects through TShablonBridge::CreateSQL. Their results tell a failed query
 * (std::nullopt) apart from rows that are absent.
 */
#include "database/shablonstore.h"

#include "database/dbquery.h"
#include "foundation/paramlist.h"
#include "model/shablon.h"

bool SaveShablon(DbSession &session, TShablonBridge &shablon)
{
    // The settings text is built once and bound in either branch.
    const QString params = ParamListToText(shablon.ListParamShablon);
    if (shablon.PK_SHABLON == TShablonBridge::NotStored) {
        // One statement that returns the key: no other session's insert can come between.
        DbQuery insert(session, QStringLiteral("INSERT INTO SHABLON_ACC (NAME_SHABLON_ACC,"
                                               "PARAM_SHABLON,ENABLE) VALUES (:NAME_SHABLON_ACC,"
                                               ":PARAM_SHABLON,0)"));
        insert.bind(QStringLiteral(":NAME_SHABLON_ACC"), shablon.name_shablon);
        insert.bind(QStringLiteral(":PARAM_SHABLON"), params);
        const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_SHABLON_ACC"));
        // On failure the template keeps its NotStored key and its Key_modif.
        if (key < 0)
            return false;
        // The object takes the key only after the insert returned it.
        shablon.PK_SHABLON = key;
    } else {
        DbQuery update(session, QStringLiteral("UPDATE SHABLON_ACC SET NAME_SHABLON_ACC = "
                                               ":NAME_SHABLON_ACC, PARAM_SHABLON = "
                                               ":PARAM_SHABLON WHERE PK_SHABLON_ACC = :PK"));
        update.bind(QStringLiteral(":NAME_SHABLON_ACC"), shablon.name_shablon);
        update.bind(QStringLiteral(":PARAM_SHABLON"), params);
        update.bind(QStringLiteral(":PK"), shablon.PK_SHABLON);
        // A template deleted meanwhile by another console has no row left to update.
        if (!ExecUpdateOneRow(update))
            return false;
    }
    // Key_modif clears only after either branch wrote the row.
    shablon.Key_modif = 0;
    return true;
}

bool DeleteShablon(DbSession &session, const TShablonBridge &shablon)
{
    // Without a key there is no row, so the answer is true with no statement.
    if (shablon.PK_SHABLON == TShablonBridge::NotStored)
        return true;
    DbQuery remove(session, QStringLiteral("DELETE FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK"));
    remove.bind(QStringLiteral(":PK"), shablon.PK_SHABLON);
    return ExecQuery(remove);
}

std::optional<std::vector<std::unique_ptr<TShablonBridge>>>
LoadListShablonBridge(DbSession &session)
{
    // Only templates in use, ENABLE 0, in key order.
    DbQuery query(session, QStringLiteral("SELECT * FROM SHABLON_ACC WHERE ENABLE = 0 "
                                          "ORDER BY PK_SHABLON_ACC"));
    if (!OpenQuery(query))
        return std::nullopt;
    std::vector<std::unique_ptr<TShablonBridge>> templates;
    while (query.next())
        templates.push_back(TShablonBridge::CreateSQL(query));
    return templates;
}

std::optional<std::unique_ptr<TShablonBridge>> LoadShablonBridge(DbSession &session, int pkShablon)
{
    DbQuery query(session, QStringLiteral("SELECT * FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :PK"));
    query.bind(QStringLiteral(":PK"), pkShablon);
    if (!OpenQuery(query))
        return std::nullopt;
    // The query ran but found no row, so the answer is a null pointer inside the optional.
    if (!query.next())
        return std::unique_ptr<TShablonBridge>();
    return TShablonBridge::CreateSQL(query);
}
