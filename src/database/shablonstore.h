#pragma once

#include <memory>
#include <optional>
#include <vector>

class DbSession;
class TShablonBridge;

// The statements of templates (SHABLON_ACC). None of them tells the bridge: the group actions of
// the session send the template notice after a successful write.

// Inserts a template not yet stored (its key comes back from the insert) or updates name and
// settings of a stored one. Key_modif is cleared only when the row was written; false when it
// was not (manager.log says why) and the template keeps its key and its unsaved mark.
bool SaveShablon(DbSession &session, TShablonBridge &shablon);
// Deletes the row. A template never stored has no row: nothing runs and the answer is true.
bool DeleteShablon(DbSession &session, const TShablonBridge &shablon);

// Templates in use (ENABLE 0), by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TShablonBridge>>>
LoadListShablonBridge(DbSession &session);
// One template after the bridge announced its change: none when the query failed, a null
// pointer when there is no such row (it was deleted).
std::optional<std::unique_ptr<TShablonBridge>> LoadShablonBridge(DbSession &session, int pkShablon);
