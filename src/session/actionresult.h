#pragma once

#include <QString>

// What a manager action that writes to the database and then tells the bridge achieved. The
// bridge reads its settings from the database only when told, so a write it was not told about
// is in force for the console but not yet for the bridge: the caller says so to the manager.
enum class ActionResult
{
    NotSaved,            // the write did not happen; nothing was changed in memory or sent
    Saved,               // written, and every notice was handed to the link (or none was due)
    SavedNotAnnounced,   // written, but a notice could not be sent (no link, link down)
    Refused,             // the manager lacks the right: nothing was written or sent
    RefusedNotVisible,   // the manager may not see the account: nothing was written or sent
    InsufficientDeposit, // a withdrawal larger than the deposit the row holds: nothing written
};

// Written, whether or not the bridge was told.
inline bool isSaved(ActionResult result)
{
    return result == ActionResult::Saved || result == ActionResult::SavedNotAnnounced;
}

// Turned down by the manager's rights before anything was written or sent.
inline bool isRefused(ActionResult result)
{
    return result == ActionResult::Refused || result == ActionResult::RefusedNotVisible;
}

// The answer of a write that succeeded, by whether its notice reached the link.
inline ActionResult savedAndSent(bool sent)
{
    return sent ? ActionResult::Saved : ActionResult::SavedNotAnnounced;
}

// What to show the manager for a refusal ("No rights for this action", "This account is not
// visible to you"); empty for any other answer.
QString refusalText(ActionResult result);

// What to tell the manager after an action: the refusal's text, "The change was not saved",
// "Insufficient deposit", or
// "Saved, but the bridge could not be told: the link is down"; empty when it was saved and sent.
QString resultText(ActionResult result);
