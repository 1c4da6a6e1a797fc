#pragma once

#include <QList>
#include <QString>

#include <utility>

class DbSession;
class TSymbolSource;

// The statements of a symbol (LAST_PRICE).

// Sets each name of `values` to its text on the settings list the symbol's row holds now (the
// same column keeps the contract keys such as the lot limits, which other consoles may have
// changed: they stay as stored). The symbol takes the stored list, and its contract keys, only
// when its one row was written. False when it was not saved (the error is in manager.log); the
// caller tells the user.
bool SaveParamAlert(DbSession &session, TSymbolSource &symbol,
                    const QList<std::pair<QString, QString>> &values);
