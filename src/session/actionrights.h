#pragma once

#include "session/actionresult.h"

#include <QLatin1String>

#include <optional>

class ManagerRights;
class TGroupServer;
class TOrderMainNew;
class TSource;
class TUserBridge;

// The session's actions ask the rights here each time they run, so a change of the manager's
// rights in the database is in force from the next action on. An edit right is the page right
// of that name: "Edit" + the name in the manager's PERMISSION lines.
namespace EditRight {
inline constexpr QLatin1String Trade("Trade");
inline constexpr QLatin1String Account("Account");
inline constexpr QLatin1String GroupBridge("GroupBridge");
inline constexpr QLatin1String GroupMT4("GroupMT4");
inline constexpr QLatin1String Shablon("Shablon");
inline constexpr QLatin1String Copy("Copy");
inline constexpr QLatin1String Exposure("Exposure");
} // namespace EditRight

namespace ActionRights {

// Whether the manager may act on the account: a main administrator on every account; anyone
// else logged in on an account whose parameter list has "manager_view_" + the manager's name
// "on", or that the accounts' own visibility grants (an MT4 server account through its MT4
// group). None (an account the console does not know) only a main administrator.
bool SeesAccount(const ManagerRights &rights, const TUserBridge *user);

// The account an order command concerns: the order's own, else the account of the order's
// login on `source` (the source the command goes to); none when neither is known.
const TUserBridge *OrderAccount(const TOrderMainNew &order, const TSource &source);

// Refused when the edit right is off; none when the action may run.
std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight);
// Refused when the edit right is off, RefusedNotVisible when the manager may not see the
// account; none when the action may run.
std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight,
                                    const TUserBridge *user);
// Refused when the edit right is off or the manager may not see the MT4 group.
std::optional<ActionResult> Refusal(const ManagerRights &rights, QLatin1String editRight,
                                    const TGroupServer &group);

} // namespace ActionRights
