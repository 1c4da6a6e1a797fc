/*
 * Cuts a link's receive buffer into whole messages and names commands for the trace. Each message
 * starts with a 12-byte header of three little-endian integers: code, length and source.
 * frameMessages walks the buffer from offset 0 and checks each code against the link's allowed
 * set, and each length against the header size and the per-code ceiling. It stops at the first
 * incomplete message, or marks the whole buffer for dropping at the first invalid header. The
 * debug lines it gathers are returned, not written, so the caller logs them after handling the
 * messages.
 */
#include "link/framer.h"

#include "link/wirerecords.h"

#include <QtEndian>

bool isValidCode(LinkKind kind, qint32 code)
{
    // The main link accepts codes 2 through 26 and the shutdown code; the tick link accepts only
    // its three codes.
    if (kind == LinkKind::Main)
        return (code >= 2 && code <= 26) || code == LinkCode::ServerShutdown;
    return code == LinkCode::TickPrice || code == LinkCode::TickHistory ||
           code == LinkCode::AccountFigures;
}

qint32 maxLengthFor(LinkKind kind, qint32 code)
{
    // Only the tick link's history reply gets the larger ceiling; every other code on either link
    // is capped at MaxMessageLength.
    return kind == LinkKind::Tick && code == LinkCode::TickHistory ? MaxTickHistoryLength
                                                                   : MaxMessageLength;
}

namespace {
QString invalidLine(LinkKind kind, qint32 code)
{
    return (kind == LinkKind::Main ? QStringLiteral("(b1 <= 0) or (b1 > 26)  ")
                                   : QStringLiteral("(b1 <>1   12  24 )  ")) +
           QString::number(code);
}

// Reads four bytes at offset as a little-endian signed integer; every caller first checks that
// enough bytes are left.
qint32 int32At(QByteArrayView buffer, qsizetype offset)
{
    return qFromLittleEndian<qint32>(buffer.data() + offset);
}
} // namespace

void frameMessages(LinkKind kind, QByteArrayView buffer, FrameResult &result)
{
    // Cleared up front so that a reused result carries nothing over from the previous read.
    result.messages.clear();
    result.logLines.clear();
    result.dropAll = false;

    const qsizetype size = buffer.size();
    qsizetype start = 0;
    while (true) {
        const qsizetype left = size - start;
        // Fewer than four bytes cannot show a code yet; they stay in the buffer for the next read.
        if (left < 4)
            break;
        const qint32 code = int32At(buffer, start);
        if (!isValidCode(kind, code)) {
            result.dropAll = true;
            result.logLines.append(invalidLine(kind, code));
            break;
        }
        // The code is checked before the length is there, so a bad code with only four to seven
        // bytes still drops the buffer.
        if (left < 8) {
            if (kind == LinkKind::Tick)
                result.logLines.append(QStringLiteral("rez = 0 3"));
            break;
        }
        const qint32 length = int32At(buffer, start + 4);
        // A length that cannot be a message is treated like a bad code: waiting for it would
        // stall the link for good, and stepping by it would loop or overrun.
        if (length < TcommandSend::Size || length > maxLengthFor(kind, code)) {
            result.dropAll = true;
            result.logLines.append(invalidLine(kind, code));
            break;
        }
        // Example: 20 bytes left and a length of 32 means the message is not whole yet; start
        // stays on it and becomes keepFrom.
        if (left < length)
            break;
        if (left < TcommandSend::Size) {
            // Unreachable once the length is at least a header, kept for the tick link's log.
            if (kind == LinkKind::Tick)
                result.logLines.append(QStringLiteral("rez = 0 1"));
            break;
        }
        // Only the message's own length moves start on. A 40-byte message at offset 0 puts the
        // next one at 40.
        result.messages.push_back({start, code, length, int32At(buffer, start + 8)});
        start += length;
    }

    // On a drop, keepFrom equals size, so nothing is kept. Messages framed before the bad header
    // stay listed for the caller to handle.
    if (result.dropAll) {
        result.keepFrom = size;
        return;
    }
    result.keepFrom = start;
    // On the main link, leftover bytes are traced with their count: a 100-byte buffer whose whole
    // messages end at 88 logs 12.
    if (kind == LinkKind::Main && start < size)
        result.logLines.append(QStringLiteral("Leng_info > 0  ") + QString::number(size - start));
}

FrameResult frameMessages(LinkKind kind, QByteArrayView buffer)
{
    FrameResult result;
    frameMessages(kind, buffer, result);
    return result;
}

QString commandName(LinkKind kind, qint32 code)
{
    // The tick link names its three codes. On the main link, a valid code with no name here reads
    // "no handler" and anything else reads "unknown".
    if (kind == LinkKind::Tick) {
        switch (code) {
        case LinkCode::TickPrice:
            return QStringLiteral("price");
        case LinkCode::TickHistory:
            return QStringLiteral("tick-history reply");
        case LinkCode::AccountFigures:
            return QStringLiteral("account figures");
        default:
            return QStringLiteral("unknown");
        }
    }
    switch (code) {
    case LinkCode::OrderEvent:
        return QStringLiteral("order event");
    case LinkCode::ClearingCopy:
        return QStringLiteral("clearing copy made");
    case LinkCode::AccountConnection:
        return QStringLiteral("account connection state");
    case LinkCode::AccountEvent:
        return QStringLiteral("account event");
    case LinkCode::ServerLogLine:
        return QStringLiteral("server log line");
    case LinkCode::SourceStatus:
        return QStringLiteral("source status");
    case LinkCode::GroupMt4Changed:
        return QStringLiteral("trading-server group changed");
    case LinkCode::ConfigRowChanged:
        return QStringLiteral("configuration row changed");
    case LinkCode::DisconnectRequest:
        return QStringLiteral("disconnect request");
    case LinkCode::AccountRisk:
        return QStringLiteral("account risk reply");
    case LinkCode::AccountNotice:
        return QStringLiteral("account notice");
    case LinkCode::SymbolPrecision:
        return QStringLiteral("symbol precision reply");
    case LinkCode::ClearingOrderChanged:
        return QStringLiteral("clearing order changed");
    case LinkCode::ClearingOrderRemoved:
        return QStringLiteral("clearing order removed");
    case LinkCode::LastPriceChanged:
        return QStringLiteral("last price changed");
    case LinkCode::ServerShutdown:
        return QStringLiteral("server shutdown");
    default:
        return isValidCode(kind, code) ? QStringLiteral("no handler") : QStringLiteral("unknown");
    }
}
