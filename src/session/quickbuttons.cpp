/*
 * Reads and saves the logged-in manager's quick-button forms, which live in the rights list under
 * the keys FastButton_0 to FastButton_10.
 */
#include "session/quickbuttons.h"

#include "database/quickbuttonstore.h"
#include "foundation/paramlist.h"
#include "session/consolesession.h"

namespace QuickButtons {

QStringList StoredForms(const QStringList &permission)
{
    QStringList forms;
    // Stops at the first empty value, so a gap hides later buttons: with FastButton_0 and
    // FastButton_2 set, only the first is returned.
    for (int i = 0; i < MaxCount; ++i) {
        const QString form = GetParamValue(permission, QStringLiteral("FastButton_%1").arg(i));
        if (form.isEmpty())
            break;
        forms.append(form);
    }
    return forms;
}

ActionResult Save(ConsoleSession &session, const QStringList &forms, QStringList *stored)
{
    if (!session.isLoggedIn() || !session.database())
        return ActionResult::NotSaved;
    QStringList rights;
    if (!SaveFastButtons(*session.database(), session.manager().Main_PK_MANAGER, forms, &rights))
        return ActionResult::NotSaved;
    // All MaxCount keys are named, including those beyond the count of forms, so the session
    // refreshes every button key from the stored rights.
    QStringList keys;
    for (int i = 0; i < MaxCount; ++i)
        keys.append(QStringLiteral("FastButton_%1").arg(i));
    session.takeStoredRights(rights, keys);
    if (stored)
        *stored = rights;
    return ActionResult::Saved;
}

} // namespace QuickButtons
