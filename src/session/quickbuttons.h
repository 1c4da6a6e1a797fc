#pragma once

#include "session/actionresult.h"

#include <QStringList>

class ConsoleSession;

// The logged-in manager's quick buttons of the existing-order dialog, kept in the manager's
// rights as the buttons' stored forms ("005010").
namespace QuickButtons {

inline constexpr int MaxCount = 11; // "FastButton_0" … "FastButton_10"

// The stored forms of "FastButton_0" up to "FastButton_10" of a rights list, in order, stopping
// at the first missing (or empty) key.
QStringList StoredForms(const QStringList &permission);

// Replaces the manager's stored buttons by `forms` (at most 11), as the rights stand in the
// database now (see SaveFastButtons). The manager's own layout: no edit right is asked. Saved,
// with *stored the rights as stored; NotSaved when nobody is logged in, there are too many
// forms, or the write failed. The session's copy of the rights takes the stored rights at once
// (ConsoleSession::takeStoredRights), so a dialog opened next shows the saved buttons.
ActionResult Save(ConsoleSession &session, const QStringList &forms, QStringList *stored = nullptr);

} // namespace QuickButtons
