#pragma once

#include <memory>
#include <vector>

class DbSession;
class TZovaruzIdezid;

// The statements of managers (USER_MANAGER).

// Stores the manager, every value bound: a new one (key -1) is inserted and gets its key from
// the insert; a stored one is updated by key, its password column only after SetPassword.
// A new manager needs a password. On success ListPERMISSION holds the stored form (quotes
// became blanks). False when the statement failed or the session is down: nothing was saved.
bool SaveAdmin(DbSession &session, TZovaruzIdezid &manager);

// Toggles key_block and saves; on failure key_block is restored and false returned.
bool ClickBlock(DbSession &session, TZovaruzIdezid &manager);

// Every manager, in key order. *ok (optional) is false when the read failed; the managers read
// before the failure are returned.
std::vector<std::unique_ptr<TZovaruzIdezid>> LoadManagers(DbSession &session, bool *ok = nullptr);
