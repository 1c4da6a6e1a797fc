#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class BridgeLink;
class TOrderMainNew;
class TSource;
class TUserBridge;
struct TcommandSendOrder;

// Everything the console sends to the bridge. Each message is built whole by a builder (pure,
// tested byte for byte) and sent in one piece by a sender of BridgeCommands. Nothing is queued
// or retried: a message sent while its link is down is lost, and the sender returns false.

// Where messages go. BridgeLinkSender puts them on the bridge's two links; tests record them.
class LinkSender
{
public:
    virtual ~LinkSender() = default;
    virtual bool MoveClientStream(const QByteArray &message) = 0;
    virtual bool MoveClientStreamTick(const QByteArray &message) = 0;
};

class BridgeLinkSender final : public LinkSender
{
public:
    explicit BridgeLinkSender(BridgeLink &link) : m_link(link) {}
    bool MoveClientStream(const QByteArray &message) override;
    bool MoveClientStreamTick(const QByteArray &message) override;

private:
    BridgeLink &m_link;
};

// Codes of the console's messages; they count apart from the codes the bridge sends.
namespace OutboundCode {
inline constexpr qint32 DeltaAB = 1;
inline constexpr qint32 ShablonChanged = 4;
inline constexpr qint32 GroupShablon = 5;
inline constexpr qint32 UserGroup = 6;
inline constexpr qint32 ClearingParams = 9;
inline constexpr qint32 GroupChanged = 10;
inline constexpr qint32 TickHistory = 12; // tick link
inline constexpr qint32 CheckOrder = 16;
inline constexpr qint32 SymbolPrecision = 17;
inline constexpr qint32 SymbolList = 18;
inline constexpr qint32 RuleChanged = 19;
inline constexpr qint32 DealCommand = 22;
inline constexpr qint32 DeleteOrder = 23;
inline constexpr qint32 UpdateUser = 24;
inline constexpr qint32 LiftStopOut = 26;
} // namespace OutboundCode

// The move codes of an order command; the code travels as the record's command code.
namespace OrderMove {
inline constexpr qint32 New = 3;    // new order, orders button, delete a clearing order
inline constexpr qint32 Copy = 7;   // copy a position, delete a pending order
inline constexpr qint32 Close = 14; // close a FIX order, delete an order on the server
inline constexpr qint32 CloseClearing = 25;
} // namespace OrderMove

// Actions of the existing-order dialog (code 22).
namespace DealAction {
inline constexpr qint32 Delete = 0;
inline constexpr qint32 Close = 1;
inline constexpr qint32 ModifySLTP = 2;
inline constexpr qint32 Reopen = 3;
inline constexpr qint32 NewPrice = 4;
inline constexpr qint32 NewPriceAlt = 5;
} // namespace DealAction

// Code 1, 40 bytes. `delay` and `scaling` as the account's parameters give them
// (DelayBField, ScalingField).
QByteArray buildDeltaAB(qint32 pkSource, qint32 pkUser, qint32 book, qint32 startType,
                        qint32 pkGroupDealing, qint32 delay, double scaling);
// "delayB" of an account's parameter list as code 1 carries it: -1 when missing or empty, 0 when
// not an integer.
qint32 DelayBField(const QStringList &userParams);
// "scaling" as code 1 carries it: 1.0 when missing, empty or not a number.
double ScalingField(const QStringList &userParams);

QByteArray buildShablonChanged(qint32 pkShablon, bool deleted); // code 4, key negated on delete
QByteArray buildGroupShablon(qint32 pkShablon, qint32 pkGroup); // code 5
QByteArray buildUserGroup(qint32 pkSource, qint32 pkGroup, qint32 pkUser); // code 6
QByteArray buildClearingParams(qint32 pkSource, qint32 pkUser);            // code 9
QByteArray buildGroupChanged(qint32 pkGroup);               // code 10, key in the source slot
QByteArray buildCheckOrder(qint32 pkSource, qint32 ticket); // code 16
// Code 18: the symbol list of the source editor. Rows are the grid's columns 0..3; a row whose
// columns 1, 2 or 3 are blank (or missing) is left out.
QByteArray buildSymbolList(qint32 pkSource, const QList<QStringList> &rows);
QString SymbolListText(const QList<QStringList> &rows);
QByteArray buildRuleChanged(qint32 pkSource, qint32 pkRule, bool deleted); // code 19
QByteArray buildDealCommand(qint32 pkSource, qint32 ticket, qint32 typeOrder, qint32 action,
                            double stopLoss, double takeProfit, double price); // code 22
QByteArray buildDeletePending(qint32 pkSource, qint32 ticket);                 // code 23, 16 bytes
QByteArray buildDeleteOrder(qint32 pkSource, qint32 ticket, qint32 volume);    // code 23, 20 bytes
// Codes 24 (account changed) and 26 (lift a stop-out).
QByteArray buildUserNotice(qint32 code, qint32 pkSource, qint32 pkUser);
// Tick link, code 12: ticks of a symbol between two Unix times.
QByteArray buildTickHistoryRequest(qint32 pkSource, qint32 pkSymbol, qint32 startTime,
                                   qint32 endTime);

// The 144-byte order command: command code = move code, length 144, PK_Source = the source's
// key, ident_oper = the order's typeOperation, every other field from the order (volume in the
// order's units, comment cut to 31 bytes so that a zero byte always ends it).
TcommandSendOrder OrderCommandRecord(const TSource &source, const TOrderMainNew &order,
                                     qint32 moveCode);
QByteArray buildOrderCommand(const TSource &source, const TOrderMainNew &order, qint32 moveCode);

// The senders. Each returns what the link returned. They check no rights: a manager's order
// commands and the notices of its writes go through the session's actions (OrderActions,
// AccountActions, GroupActions, RuleActions), which do.
class BridgeCommands final
{
public:
    explicit BridgeCommands(LinkSender &sender) : m_sender(sender) {}

    // The account's book, group, delay, scaling or block state changed.
    bool SendDeltaAB(const TUserBridge &user, qint32 startType);
    bool SendShablonChanged(qint32 pkShablon, bool deleted);
    bool SendGroupShablon(qint32 pkShablon, qint32 pkGroup);
    // The account's dealing group was saved; `pkSource` is the source shown in the groups view.
    bool SendUserGroup(qint32 pkSource, const TUserBridge &user);
    bool SendClearingParams(qint32 pkSource, qint32 pkUser);
    bool SendGroupChanged(qint32 pkGroup);
    bool SendCheckOrder(qint32 pkSource, qint32 ticket);
    // Code 17, built by the link (buildPrecisionRequest); its reply comes through BridgeLink.
    bool SendSymbolPrecisionRequest(qint32 pkSource);
    bool SendSymbolList(qint32 pkSource, const QList<QStringList> &rows);
    bool SendRuleChanged(qint32 pkSource, qint32 pkRule, bool deleted);
    bool SendDealCommand(qint32 pkSource, const TOrderMainNew &order, qint32 action,
                         double stopLoss, double takeProfit, double price);
    bool SendDeletePending(qint32 pkSource, const TOrderMainNew &order);
    bool SendDeleteOrder(qint32 pkSource, const TOrderMainNew &order);
    // Code 24 by default; 26 lifts a stop-out.
    bool SendUpdateUser(const TUserBridge &user, qint32 code = OutboundCode::UpdateUser);
    bool SendOrder(const TSource &source, const TOrderMainNew &order, qint32 moveCode);
    // Tick history around `timeStartTick`: from it minus `interval` to it plus `interval`.
    bool RefreshTick(qint32 pkSource, qint32 pkSymbol, qint64 timeStartTick, qint64 interval);

private:
    LinkSender &m_sender;
};
