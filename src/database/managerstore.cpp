/*
 * Stores and reads USER_MANAGER rows for the managers' editor. CheckManagerName reads every name
 * and compares them in C++. SaveAdmin calls it first, then either inserts a new row or updates the
 * stored one inside a transaction through updateStoredManager. ClickBlock writes only the block
 * flag. Each writer changes the TZovaruzIdezid only after its statement succeeded.
 */
#include "database/managerstore.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/manager.h"

ManagerNameCheck CheckManagerName(DbSession &session, const TZovaruzIdezid &manager)
{
    DbQuery names(session,
                  QStringLiteral("SELECT PK_USER_MANAGER, USER_MANAGER FROM USER_MANAGER"));
    if (!OpenQuery(names))
        return ManagerNameCheck::Unknown;
    // Compared here rather than in SQL: LOWER() of some dialects folds only ASCII letters.
    bool takenByOther = false;
    // Example: a manager with key 7 whose row already holds "Anna" is accepted at once, even if
    // IsValidName refuses "Anna". Renamed to "anna", the scan goes on, and another row holding
    // "ANNA" makes the name Taken.
    while (names.next()) {
        const QString name = names.fieldText(QStringLiteral("USER_MANAGER"));
        if (names.fieldInt(QStringLiteral("PK_USER_MANAGER"), -1) == manager.PK_USER_MANAGER) {
            // The key check keeps a new manager (-1) from matching a row whose key read as -1.
            if (manager.PK_USER_MANAGER >= 0 && name == manager.USER_MANAGER)
                return ManagerNameCheck::Accepted;
        } else if (QString::compare(name, manager.USER_MANAGER, Qt::CaseInsensitive) == 0) {
            takenByOther = true;
        }
    }
    // Validity is checked after the scan, so an invalid new name gives Invalid even when it is
    // also taken.
    if (!TZovaruzIdezid::IsValidName(manager.USER_MANAGER))
        return ManagerNameCheck::Invalid;
    return takenByOther ? ManagerNameCheck::Taken : ManagerNameCheck::Accepted;
}

namespace {

// A stored manager's name (and password when it was replaced here, so that a hash written
// meanwhile by a login, the upgrade of a plain-text row, is not overwritten), with the rights
// the editor changed (against StoredPERMISSION) merged into the rights the row holds now: keys
// another console changed meanwhile keep their values. Inside the caller's transaction.
bool updateStoredManager(DbSession &session, const TZovaruzIdezid &manager, QStringList *merged)
{
    // The password column is bound only after SetPassword, so a hash written by a login's upgrade
    // meanwhile stays.
    const bool withPassword = manager.passwordChanged();
    DbQuery update(session, withPassword
                                ? QStringLiteral("UPDATE USER_MANAGER SET USER_MANAGER = :NAME, "
                                                 "PASSWORD_MANAGER = :PASSWORD "
                                                 "WHERE PK_USER_MANAGER = :PK")
                                : QStringLiteral("UPDATE USER_MANAGER SET USER_MANAGER = :NAME "
                                                 "WHERE PK_USER_MANAGER = :PK"));
    update.bind(QStringLiteral(":NAME"), manager.USER_MANAGER);
    if (withPassword)
        update.bind(QStringLiteral(":PASSWORD"), manager.PASSWORD_MANAGER);
    update.bind(QStringLiteral(":PK"), manager.PK_USER_MANAGER);
    // Exactly one row must change; a row deleted meanwhile aborts before the rights are touched.
    if (!ExecUpdateOneRow(update))
        return false;
    static const ParamColumn permission{QLatin1String("USER_MANAGER"), QLatin1String("PERMISSION"),
                                        QLatin1String("PK_USER_MANAGER")};
    return MergeParamTextInTransaction(
        session, permission, manager.PK_USER_MANAGER,
        [&](QStringList &params) {
            // Only the keys that differ between StoredPERMISSION and ListPERMISSION are applied to
            // the row's current rights.
            MergeParamEdits(params, manager.StoredPERMISSION, manager.ListPERMISSION);
        },
        merged);
}

} // namespace

bool SaveAdmin(DbSession &session, TZovaruzIdezid &manager)
{
    // Unknown, Invalid and Taken all refuse the save.
    if (CheckManagerName(session, manager) != ManagerNameCheck::Accepted)
        return false;
    // Used only by the insert and by the re-read after it; an update stores the merged rights
    // instead.
    const QString rights = ParamListToText(manager.ListPERMISSION);
    if (manager.PK_USER_MANAGER < 0) {
        if (manager.PASSWORD_MANAGER.isEmpty())
            return false;
        DbQuery insert(session, QStringLiteral("INSERT INTO USER_MANAGER "
                                               "(USER_MANAGER, PASSWORD_MANAGER, PERMISSION, "
                                               "BLOCK_MANAGER) "
                                               "VALUES (:NAME, :PASSWORD, :PERMISSION, :BLOCK)"));
        insert.bind(QStringLiteral(":NAME"), manager.USER_MANAGER);
        insert.bind(QStringLiteral(":PASSWORD"), manager.PASSWORD_MANAGER);
        insert.bind(QStringLiteral(":PERMISSION"), rights);
        insert.bind(QStringLiteral(":BLOCK"), manager.key_block);
        // A negative key means the insert failed, and the manager keeps -1.
        const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_USER_MANAGER"));
        if (key < 0)
            return false;
        manager.PK_USER_MANAGER = key;
    } else {
        if (!session.beginTransaction())
            return false;
        QStringList merged;
        // Any failure rolls back, a failed commit included, so the name is never saved without the
        // rights.
        if (!updateStoredManager(session, manager, &merged) || !session.commitTransaction()) {
            session.rollbackTransaction();
            return false;
        }
        manager.ListPERMISSION = merged;
        // Both take the stored rights, so the next save compares against what the row holds now.
        manager.StoredPERMISSION = merged;
        manager.markPasswordSaved();
        return true;
    }
    manager.markPasswordSaved();
    // Re-read from the text that was inserted, so ListPERMISSION holds the stored form.
    ParamTextToList(rights, manager.ListPERMISSION);
    manager.StoredPERMISSION = manager.ListPERMISSION;
    return true;
}

bool ClickBlock(DbSession &session, TZovaruzIdezid &manager)
{
    if (manager.PK_USER_MANAGER < 0)
        return false;
    // Any nonzero key_block becomes 0, and 0 becomes 1.
    const int block = manager.key_block != 0 ? 0 : 1;
    DbQuery update(session, QStringLiteral("UPDATE USER_MANAGER SET BLOCK_MANAGER = :BLOCK "
                                           "WHERE PK_USER_MANAGER = :PK"));
    update.bind(QStringLiteral(":BLOCK"), block);
    update.bind(QStringLiteral(":PK"), manager.PK_USER_MANAGER);
    if (!ExecUpdateOneRow(update))
        return false;
    manager.key_block = block;
    return true;
}

std::vector<std::unique_ptr<TZovaruzIdezid>> LoadManagers(DbSession &session, bool *ok)
{
    std::vector<std::unique_ptr<TZovaruzIdezid>> managers;
    DbQuery query(session, QStringLiteral("SELECT * FROM USER_MANAGER ORDER BY PK_USER_MANAGER"));
    const bool opened = OpenQuery(query);
    // When the query does not open, the list stays empty and *ok is false.
    while (opened && query.next())
        managers.push_back(TZovaruzIdezid::CreateSQL(query));
    if (ok)
        *ok = opened;
    return managers;
}
