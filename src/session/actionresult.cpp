#include "session/actionresult.h"

QString refusalText(ActionResult result)
{
    switch (result) {
    case ActionResult::Refused:
        return QStringLiteral("No rights for this action");
    case ActionResult::RefusedNotVisible:
        return QStringLiteral("This account is not visible to you");
    case ActionResult::NotSaved:
    case ActionResult::Saved:
    case ActionResult::SavedNotAnnounced:
        break;
    }
    return QString();
}
