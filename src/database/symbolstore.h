#pragma once

#include <QString>

class DbSession;
class TSymbolSource;

// The statements of a symbol (LAST_PRICE).

// Writes the whole settings list back to the symbol's row, the stored text of the list and the
// key as bound values. False when it was not saved (the error is in manager.log); the caller
// tells the user.
bool SaveParamAlert(DbSession &session, const TSymbolSource &symbol);
const QString &SaveParamAlertStatement();
