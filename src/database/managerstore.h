#pragma once

#include <memory>
#include <vector>

class DbSession;
class TZovaruzIdezid;

// The statements of managers (USER_MANAGER).

// Whether the manager's name may be stored. A stored manager keeping the name it has in the
// table is accepted as it is (blocking an old row must stay possible); a new name must be
// TZovaruzIdezid::IsValidName and differ, ignoring letter case, from every other manager's,
// because rights keys name managers without regard to case. Unknown when the names could not
// be read (session down, statement failed).
enum class ManagerNameCheck
{
    Accepted,
    Invalid,
    Taken,
    Unknown
};
ManagerNameCheck CheckManagerName(DbSession &session, const TZovaruzIdezid &manager);

// Stores the manager, every value bound: a new one (key -1) is inserted and gets its key from
// the insert; a stored one is updated by key (its one row, or nothing is saved): the name, the
// password column only after SetPassword, and the rights the editor changed against
// StoredPERMISSION merged into the rights the row holds now, so that keys another console changed
// meanwhile keep their values. The block flag is ClickBlock's. A new manager needs a password, and
// a name that CheckManagerName accepts. On success ListPERMISSION holds the stored form (quotes
// became blanks). False when the statement failed or the session is down: nothing was saved.
bool SaveAdmin(DbSession &session, TZovaruzIdezid &manager);

// Toggles the block flag: BLOCK_MANAGER alone is written, on the manager's one row; key_block
// takes the new value only then.
bool ClickBlock(DbSession &session, TZovaruzIdezid &manager);

// Every manager, in key order. *ok (optional) is false when the read failed; the managers read
// before the failure are returned.
std::vector<std::unique_ptr<TZovaruzIdezid>> LoadManagers(DbSession &session, bool *ok = nullptr);
