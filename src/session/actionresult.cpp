/*
 * Turns an ActionResult into the text shown to the manager: refusalText covers only the two
 * refusals, resultText every answer, and both give empty text where nothing needs saying.
 */
#include "session/actionresult.h"

QString refusalText(ActionResult result)
{
    // Every answer is listed without a default; the ones that are not refusals fall through to the
    // empty text.
    switch (result) {
    case ActionResult::Refused:
        return QStringLiteral("No rights for this action");
    case ActionResult::RefusedNotVisible:
        return QStringLiteral("This account is not visible to you");
    case ActionResult::NotSaved:
    case ActionResult::Saved:
    case ActionResult::SavedNotAnnounced:
    case ActionResult::InsufficientDeposit:
        break;
    }
    return QString();
}

QString resultText(ActionResult result)
{
    switch (result) {
    case ActionResult::Refused:
    case ActionResult::RefusedNotVisible:
        return refusalText(result);
    case ActionResult::NotSaved:
        return QStringLiteral("The change was not saved");
    case ActionResult::InsufficientDeposit:
        return QStringLiteral("Insufficient deposit");
    case ActionResult::SavedNotAnnounced:
        return QStringLiteral("Saved, but the bridge could not be told: the link is down");
    case ActionResult::Saved:
        break;
    }
    return QString();
}
