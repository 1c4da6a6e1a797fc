#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class DbSession;
class TGroupServer;
struct SymbolPair;

// The statements of an MT4 server's groups (GROUP_MT4).

// Sets the keys of `edits` ("name=value" lines; an empty value removes the key) on the text the
// group's row holds now, leaving its other keys as stored; then ListParamGroupUser takes the
// stored lines and getShow follows them. False when the row was not updated (manager.log says
// why); the caller tells the user.
bool Save_PARAM_GROUP_USER(DbSession &session, TGroupServer &group, const QStringList &edits);

// Rewrites the symbol pairs of one slave source and slave group in the group's console settings
// (model/copiermapping.h) on the text the row holds now: that pair's lines are replaced by
// `pairs`, every other line stays as stored. ListParamGroupUser then takes the stored lines.
// False when the row was not updated; the group keeps its lines.
bool SaveSymbolMapping(DbSession &session, TGroupServer &group, int pkSlaveSource,
                       const QString &slaveGroup, const std::vector<SymbolPair> &pairs);

// The groups of one MT4 server source, by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TGroupServer>>> LoadListGroupServer(DbSession &session,
                                                                              int pkSource);
// One group after the bridge announced its change: none when the query failed, a null pointer
// when there is no such row.
std::optional<std::unique_ptr<TGroupServer>> LoadGroupServer(DbSession &session, int pkGroup);
