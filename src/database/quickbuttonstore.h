#pragma once

#include <QStringList>

class DbSession;

// The quick buttons of the existing-order dialog live in the manager's rights (USER_MANAGER
// PERMISSION) as "FastButton_0" … "FastButton_10", each a button's six-character stored form.

// Every "FastButton_" line of the rights as stored now is removed (whatever its number, however
// often it repeats) and one line per form is appended, numbered from 0, in one transaction with
// bound values (MergeParamText). At most 11 forms. *stored receives the rights as
// stored. False, with nothing written, when the manager's row is missing, the session is down or
// a statement fails.
bool SaveFastButtons(DbSession &session, int pkManager, const QStringList &forms,
                     QStringList *stored);
