/*
 * Builds the byte messages the console sends to the bridge and sends each one through a
 * LinkSender. Builders with mixed field types write a header through startMessage and then their
 * fields through a ByteWriter. Integer-only messages go through buildIntFieldsMessage as a code, a
 * source slot and a list of ints. BridgeCommands methods take their fields from accounts and
 * orders, call a builder and pass the bytes on. Every sender except RefreshTick uses the main
 * stream; RefreshTick uses the tick stream, and each sender returns the link's result.
 */
#include "link/outbound.h"

#include "foundation/paramlist.h"
#include "link/bridgelink.h"
#include "link/wirerecords.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Saturates rather than wraps when a 64-bit time leaves the qint32 range, e.g. 3000000000 becomes
// 2147483647 and a negative overflow becomes the qint32 minimum.
qint32 clampedTime(qint64 seconds)
{
    return qint32(std::clamp<qint64>(seconds, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

// An account with a Parent is addressed by the parent's source key, otherwise by its own;
// SendDeltaAB and SendUpdateUser rely on this.
qint32 userSourceKey(const TUserBridge &user)
{
    return user.Parent ? user.Parent->PK_SOURCE : user.PK_SOURCE;
}

} // namespace

// Forwards unchanged to the referenced BridgeLink, so the result is exactly the link's.
bool BridgeLinkSender::MoveClientStream(const QByteArray &message)
{
    return m_link.MoveClientStream(message);
}

bool BridgeLinkSender::MoveClientStreamTick(const QByteArray &message)
{
    return m_link.MoveClientStreamTick(message);
}

QByteArray buildDeltaAB(qint32 pkSource, qint32 pkUser, qint32 book, qint32 startType,
                        qint32 pkGroupDealing, qint32 delay, double scaling)
{
    // 40 = 12-byte header (code, length, source) + five int32 fields (20) + one double (8); the
    // header's length must match what the writes below produce.
    constexpr qint32 length = 40;
    ByteWriter writer = startMessage(OutboundCode::DeltaAB, length, pkSource);
    // Field order is the wire layout and must not be rearranged.
    writer.writeInt32(pkUser);
    writer.writeInt32(book);
    writer.writeInt32(startType);
    writer.writeInt32(pkGroupDealing);
    writer.writeInt32(delay);
    writer.writeDouble(scaling);
    return writer.take();
}

qint32 DelayBField(const QStringList &userParams)
{
    const QString text = GetParamValue(userParams, QStringLiteral("delayB")).trimmed();
    // A missing or blank "delayB" is reported as -1, distinct from a malformed one.
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok);
    // After trimming, " 250 " gives 250, while "abc" or "2.5" gives 0.
    return ok ? value : 0;
}

double ScalingField(const QStringList &userParams)
{
    QString text = GetParamValue(userParams, QStringLiteral("scaling")).trimmed();
    // Accepts a comma as the decimal mark, so "1,5" parses as 1.5.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Infinite or NaN parses fall back to 1.0, the same as unparsable or empty text.
    return ok && std::isfinite(value) ? value : 1.0;
}

QByteArray buildShablonChanged(qint32 pkShablon, bool deleted)
{
    // Deletion is signalled by negating the key: shablon 17 deleted travels as -17. The source
    // slot is 0.
    return buildIntFieldsMessage(OutboundCode::ShablonChanged, 0,
                                 {deleted ? -pkShablon : pkShablon});
}

QByteArray buildGroupShablon(qint32 pkShablon, qint32 pkGroup)
{
    return buildIntFieldsMessage(OutboundCode::GroupShablon, 0, {pkShablon, pkGroup});
}

QByteArray buildUserGroup(qint32 pkSource, qint32 pkGroup, qint32 pkUser)
{
    return buildIntFieldsMessage(OutboundCode::UserGroup, pkSource, {pkGroup, pkUser});
}

QByteArray buildClearingParams(qint32 pkSource, qint32 pkUser)
{
    return buildIntFieldsMessage(OutboundCode::ClearingParams, pkSource, {pkUser});
}

QByteArray buildGroupChanged(qint32 pkGroup)
{
    // No fields: the group key rides in the header's source slot.
    return buildIntFieldsMessage(OutboundCode::GroupChanged, pkGroup, {});
}

QByteArray buildCheckOrder(qint32 pkSource, qint32 ticket)
{
    return buildIntFieldsMessage(OutboundCode::CheckOrder, pkSource, {ticket});
}

QString SymbolListText(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &row : rows) {
        // Missing columns read as empty strings, so short rows are neither indexed out of range
        // nor kept.
        const auto cell = [&row](qsizetype column) {
            return column < row.size() ? row.at(column) : QString();
        };
        // Column 0 may be blank; only columns 1 to 3 decide whether a row is sent.
        if (cell(1).trimmed().isEmpty() || cell(2).trimmed().isEmpty() ||
            cell(3).trimmed().isEmpty())
            continue;
        // Cells are joined untrimmed with commas, one line per kept row, before ParamListToText
        // combines the lines.
        lines.append(cell(0) + u',' + cell(1) + u',' + cell(2) + u',' + cell(3));
    }
    return ParamListToText(lines);
}

QByteArray buildSymbolList(qint32 pkSource, const QList<QStringList> &rows)
{
    const QByteArray text = encodeWireText(SymbolListText(rows));
    // Variable length: the header size plus the encoded text's byte count.
    const qint32 length = qint32(TcommandSend::Size + text.size());
    ByteWriter writer = startMessage(OutboundCode::SymbolList, length, pkSource);
    writer.writeBytes(text);
    return writer.take();
}

QByteArray buildRuleChanged(qint32 pkSource, qint32 pkRule, bool deleted)
{
    return buildIntFieldsMessage(OutboundCode::RuleChanged, pkSource, {deleted ? -pkRule : pkRule});
}

QByteArray buildDealCommand(qint32 pkSource, qint32 ticket, qint32 typeOrder, qint32 action,
                            double stopLoss, double takeProfit, double price)
{
    constexpr qint32 length = 48;
    ByteWriter writer = startMessage(OutboundCode::DealCommand, length, pkSource);
    writer.writeInt32(ticket);
    writer.writeInt32(typeOrder);
    writer.writeInt32(action);
    writer.writeDouble(stopLoss);
    writer.writeDouble(takeProfit);
    writer.writeDouble(price);
    return writer.take();
}

QByteArray buildDeletePending(qint32 pkSource, qint32 ticket)
{
    // Same code as buildDeleteOrder; the receiver can tell them apart only by length, 16 bytes
    // with just the ticket versus 20 with the volume.
    return buildIntFieldsMessage(OutboundCode::DeleteOrder, pkSource, {ticket});
}

QByteArray buildDeleteOrder(qint32 pkSource, qint32 ticket, qint32 volume)
{
    return buildIntFieldsMessage(OutboundCode::DeleteOrder, pkSource, {ticket, volume});
}

QByteArray buildUserNotice(qint32 code, qint32 pkSource, qint32 pkUser)
{
    // The caller chooses the code, so one builder serves both the account-changed and the stop-out
    // notice.
    return buildIntFieldsMessage(code, pkSource, {pkUser});
}

QByteArray buildTickHistoryRequest(qint32 pkSource, qint32 pkSymbol, qint32 startTime,
                                   qint32 endTime)
{
    return buildIntFieldsMessage(OutboundCode::TickHistory, pkSource,
                                 {pkSymbol, startTime, endTime});
}

TcommandSendOrder OrderCommandRecord(const TSource &source, const TOrderMainNew &order,
                                     qint32 moveCode)
{
    TcommandSendOrder record;
    // The header's length is the whole record size, and the move code takes the place of a command
    // code.
    record.head = TcommandSend{moveCode, qint32(TcommandSendOrder::Size), source.PK_SOURCE};
    record.pk_order = order.PK_ORDERS_MT4;
    record.ident_oper = order.typeOperation;
    record.ident_order = order.IdentOrder;
    // An order with no symbol source is sent with symbol key 0.
    record.pk_symbol = order.SymbolSource ? order.SymbolSource->PK_SymbolSource : 0;
    record.value_order = order.ValueOrder;
    record.Price_open = order.PriceOpen;
    record.Price_close = order.ClosePrice();
    record.time_open = order.TimeOrderCreate;
    record.time_close = order.TimeOrderClose;
    record.value_sl = order.ValueSL;
    record.value_tp = order.ValueTP;
    record.type_order = order.TypeOrder;
    record.login_user = order.IdentUser;
    record.pk_group = order.PK_GROUP_BRIDGE;
    record.AB_Copyer = order.AB_COPYER;
    record.profit = order.Profit();
    record.storage = order.storage;
    record.comission = order.Comission;
    // The cut is applied to the encoded bytes, so the limit counts wire bytes, not characters.
    record.Comment = encodeWireText(order.Comment).left(TcommandSendOrder::CommentSize - 1);
    return record;
}

QByteArray buildOrderCommand(const TSource &source, const TOrderMainNew &order, qint32 moveCode)
{
    return OrderCommandRecord(source, order, moveCode).encoded();
}

bool BridgeCommands::SendDeltaAB(const TUserBridge &user, qint32 startType)
{
    // The book field is the account's AB_Copyer and the group is its dealing group; delay and
    // scaling come from its parameter list.
    return m_sender.MoveClientStream(buildDeltaAB(
        userSourceKey(user), user.PK_USER, user.AB_Copyer, startType, user.PK_GROUP_BRIDGE_Dealing,
        DelayBField(user.Listparam), ScalingField(user.Listparam)));
}

bool BridgeCommands::SendShablonChanged(qint32 pkShablon, bool deleted)
{
    return m_sender.MoveClientStream(buildShablonChanged(pkShablon, deleted));
}

bool BridgeCommands::SendGroupShablon(qint32 pkShablon, qint32 pkGroup)
{
    return m_sender.MoveClientStream(buildGroupShablon(pkShablon, pkGroup));
}

bool BridgeCommands::SendUserGroup(qint32 pkSource, const TUserBridge &user)
{
    return m_sender.MoveClientStream(
        buildUserGroup(pkSource, user.PK_GROUP_BRIDGE_Dealing, user.PK_USER));
}

bool BridgeCommands::SendClearingParams(qint32 pkSource, qint32 pkUser)
{
    return m_sender.MoveClientStream(buildClearingParams(pkSource, pkUser));
}

bool BridgeCommands::SendGroupChanged(qint32 pkGroup)
{
    return m_sender.MoveClientStream(buildGroupChanged(pkGroup));
}

bool BridgeCommands::SendCheckOrder(qint32 pkSource, qint32 ticket)
{
    return m_sender.MoveClientStream(buildCheckOrder(pkSource, ticket));
}

bool BridgeCommands::SendSymbolPrecisionRequest(qint32 pkSource)
{
    return m_sender.MoveClientStream(buildPrecisionRequest(pkSource));
}

bool BridgeCommands::SendSymbolList(qint32 pkSource, const QList<QStringList> &rows)
{
    return m_sender.MoveClientStream(buildSymbolList(pkSource, rows));
}

bool BridgeCommands::SendRuleChanged(qint32 pkSource, qint32 pkRule, bool deleted)
{
    return m_sender.MoveClientStream(buildRuleChanged(pkSource, pkRule, deleted));
}

bool BridgeCommands::SendDealCommand(qint32 pkSource, const TOrderMainNew &order, qint32 action,
                                     double stopLoss, double takeProfit, double price)
{
    // The dialog action is sent with the order's IdentOrder as ticket and its TypeOrder.
    return m_sender.MoveClientStream(buildDealCommand(pkSource, order.IdentOrder, order.TypeOrder,
                                                      action, stopLoss, takeProfit, price));
}

bool BridgeCommands::SendDeletePending(qint32 pkSource, const TOrderMainNew &order)
{
    return m_sender.MoveClientStream(buildDeletePending(pkSource, order.IdentOrder));
}

bool BridgeCommands::SendDeleteOrder(qint32 pkSource, const TOrderMainNew &order)
{
    // The volume sent is the order's ValueOrder, in the order's own units.
    return m_sender.MoveClientStream(
        buildDeleteOrder(pkSource, order.IdentOrder, order.ValueOrder));
}

bool BridgeCommands::SendUpdateUser(const TUserBridge &user, qint32 code)
{
    return m_sender.MoveClientStream(buildUserNotice(code, userSourceKey(user), user.PK_USER));
}

bool BridgeCommands::SendOrder(const TSource &source, const TOrderMainNew &order, qint32 moveCode)
{
    return m_sender.MoveClientStream(buildOrderCommand(source, order, moveCode));
}

bool BridgeCommands::RefreshTick(qint32 pkSource, qint32 pkSymbol, qint64 timeStartTick,
                                 qint64 interval)
{
    // Uses the tick link. The window is centred on the start time: 1000 with interval 60 requests
    // 940 to 1060, each end clamped separately.
    return m_sender.MoveClientStreamTick(
        buildTickHistoryRequest(pkSource, pkSymbol, clampedTime(timeStartTick - interval),
                                clampedTime(timeStartTick + interval)));
}
