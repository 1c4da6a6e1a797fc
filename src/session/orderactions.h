#pragma once

#include "session/actionresult.h"

#include <QLatin1String>
#include <QtGlobal>

class BridgeCommands;
class DbSession;
class ManagerRights;
class TOrderMainNew;
class TSource;

// The manager's order commands: views send them through here, never on BridgeCommands directly.
// Each first asks `rights` (read at each call) for the trading edit right ("Trade") and the
// manager's sight of the order's account (ActionRights::OrderAccount, ActionRights::SeesAccount);
// a refused command is not sent and answers Refused or RefusedNotVisible. Nothing is written:
// an allowed command answers Saved when the link took it and NotSaved when there is no link
// (`bridge` none) or it is down. `source` is the source the command goes to.
namespace OrderActions {

// Code 22: an action of the existing-order dialog (DealAction) with its stops and price.
ActionResult SendDealCommand(const ManagerRights &rights, BridgeCommands *bridge,
                             const TSource &source, const TOrderMainNew &order, qint32 action,
                             double stopLoss, double takeProfit, double price);
// Code 23: delete a pending order (16 bytes), or an order with its volume (20 bytes).
ActionResult SendDeletePending(const ManagerRights &rights, BridgeCommands *bridge,
                               const TSource &source, const TOrderMainNew &order);
ActionResult SendDeleteOrder(const ManagerRights &rights, BridgeCommands *bridge,
                             const TSource &source, const TOrderMainNew &order);
// Code 16: ask the bridge to check the order's ticket.
ActionResult SendCheckOrder(const ManagerRights &rights, BridgeCommands *bridge,
                            const TSource &source, const TOrderMainNew &order);
// The 144-byte order command with a move code (OrderMove): new, copy, close.
ActionResult SendOrder(const ManagerRights &rights, BridgeCommands *bridge, const TSource &source,
                       const TOrderMainNew &order, qint32 moveCode);
// The same command from a page that another edit right governs (EditRight::Exposure for the
// exposure's "Send to clearing at Market"), with the same sight of the account.
ActionResult SendOrder(const ManagerRights &rights, BridgeCommands *bridge, const TSource &source,
                       const TOrderMainNew &order, qint32 moveCode, QLatin1String editRight);

// "Set B copyer": the stored order goes to the B book (AB_COPYER 1, by the order's key); only
// after the write succeeded does the order take the book in memory (and is marked changed) and
// the bridge hear of it, by the account's A/B change (code 1, start type 0). NotSaved, with
// nothing changed or sent, for an order without account or never stored, or a failed write.
ActionResult SetBCopyer(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                        TOrderMainNew &order);

} // namespace OrderActions
