#pragma once

#include <memory>
#include <optional>
#include <vector>

class DbSession;
class TGroupServer;

// The statements of an MT4 server's groups (GROUP_MT4).

// Writes ListParamGroupUser (its stored text) to the group's row and refreshes getShow. False
// when the row was not updated (manager.log says why); the caller tells the user.
bool Save_PARAM_GROUP_USER(DbSession &session, TGroupServer &group);

// The groups of one MT4 server source, by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TGroupServer>>> LoadListGroupServer(DbSession &session,
                                                                              int pkSource);
// One group after the bridge announced its change: none when the query failed, a null pointer
// when there is no such row.
std::optional<std::unique_ptr<TGroupServer>> LoadGroupServer(DbSession &session, int pkGroup);
