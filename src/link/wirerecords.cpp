/*
 * Builds the link's binary messages as whole byte arrays and reads the text of a precision reply.
 * Each builder opens a ByteWriter sized to the message's total length and writes the header with
 * code, length and source. It then appends the body fields in order and hands the bytes out.
 * Bodies made only of 32-bit integers go through buildIntFieldsMessage, and buildHeaderOnly sends
 * a bare header. parsePrecisionReply works the other way, turning a reply's text into symbol
 * entries.
 */
#include "link/wirerecords.h"

#include <QtEndian>

ByteWriter startMessage(qint32 code, qint32 length, qint32 pkSource)
{
    // length is the whole message, header included, and is also the value written into the header,
    // so each caller's body must add up to exactly the rest.
    ByteWriter writer(length);
    TcommandSend{code, length, pkSource}.encode(writer);
    return writer;
}

QByteArray buildIntFieldsMessage(qint32 code, qint32 pkSource, std::initializer_list<qint32> fields)
{
    // A header of TcommandSend::Size bytes plus 4 per field; with the 12-byte header, four fields
    // make 28 bytes.
    const auto length = static_cast<qint32>(TcommandSend::Size + 4 * fields.size());
    ByteWriter writer = startMessage(code, length, pkSource);
    for (const qint32 field : fields)
        writer.writeInt32(field);
    return writer.take();
}

QByteArray buildHeaderOnly(qint32 code, qint32 pkSource)
{
    return startMessage(code, TcommandSend::Size, pkSource).take();
}

QByteArray buildSourceStatus(qint32 pkSource, qint32 linkState, qint32 timeCorrection)
{
    // 20 = 12-byte header + two 32-bit fields.
    ByteWriter writer = startMessage(LinkCode::SourceStatus, 20, pkSource);
    writer.writeInt32(linkState);
    writer.writeInt32(timeCorrection);
    return writer.take();
}

QByteArray buildTickPrice(qint32 pkSource, qint32 pkSymbol, double bid, double ask)
{
    // 32 = header 12 + symbol key 4 + two 8-byte doubles.
    ByteWriter writer = startMessage(LinkCode::TickPrice, 32, pkSource);
    writer.writeInt32(pkSymbol);
    writer.writeDouble(bid);
    writer.writeDouble(ask);
    return writer.take();
}

QByteArray buildServerShutdown()
{
    return buildHeaderOnly(LinkCode::ServerShutdown, -1);
}

QByteArray buildAccountFigures(qint32 pkSource, qint32 login, double balance, double equity,
                               double margin, double freeMargin)
{
    // 48 = header 12 + login 4 + four 8-byte doubles.
    ByteWriter writer = startMessage(LinkCode::AccountFigures, 48, pkSource);
    writer.writeInt32(login);
    writer.writeDouble(balance);
    writer.writeDouble(equity);
    writer.writeDouble(margin);
    writer.writeDouble(freeMargin);
    return writer.take();
}

QByteArray buildPrecisionRequest(qint32 pkSource)
{
    return buildHeaderOnly(LinkCode::SymbolPrecision, pkSource);
}

QByteArray buildPrecisionReply(qint32 pkSource, QByteArrayView text)
{
    // The text follows the header as raw bytes with no terminator or length of its own; only the
    // header's length tells where it ends.
    const auto length = static_cast<qint32>(TcommandSend::Size + text.size());
    ByteWriter writer = startMessage(LinkCode::SymbolPrecision, length, pkSource);
    writer.writeBytes(text);
    return writer.take();
}

QList<PrecisionEntry> parsePrecisionReply(QByteArrayView text)
{
    const QString whole = decodeWireText(text);
    QList<PrecisionEntry> entries;
    qsizetype lineStart = 0;
    while (lineStart < whole.size()) {
        qsizetype lineEnd = lineStart;
        // Scans to the next CR or LF, or to the end, so a last line without a line break is still
        // read.
        while (lineEnd < whole.size() && whole[lineEnd] != u'\r' && whole[lineEnd] != u'\n')
            ++lineEnd;
        const QStringView line = QStringView(whole).sliced(lineStart, lineEnd - lineStart);
        // CR LF, a lone CR and a lone LF each end one line.
        lineStart = lineEnd + 1;
        // Example: "a\r\nb" yields the lines "a" and "b" with no empty line between them; when the
        // text ends on a break, lineStart passes the end and the loop stops.
        if (lineEnd + 1 < whole.size() && whole[lineEnd] == u'\r' && whole[lineEnd + 1] == u'\n')
            ++lineStart;

        const QList<QStringView> fields = line.split(u',');
        // Empty lines and lines without a comma split into fewer than two fields and are skipped;
        // the name itself is taken untrimmed.
        if (fields.size() < 2 || fields[1].isEmpty())
            continue;
        PrecisionEntry entry;
        entry.symbol = fields[1].toString();
        if (fields.size() >= 4) {
            bool ok = false;
            // Example: "1,ABC,x, 4" gives ABC with 4 decimals; a missing or non-numeric fourth
            // field leaves PrecisionEntry's default.
            const int decimals = fields[3].trimmed().toInt(&ok);
            if (ok)
                entry.decimals = decimals;
        }
        entries.append(entry);
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Messages that only the bridge side builds.

QByteArray buildClearingCopy(qint32 pkSourceSrc, qint32 pkSourceDst, qint32 orderSrc,
                             qint32 orderDst)
{
    return buildIntFieldsMessage(LinkCode::ClearingCopy, pkSourceSrc,
                                 {pkSourceSrc, pkSourceDst, orderSrc, orderDst});
}

QByteArray buildAccountConnection(qint32 pkSource, qint32 pkUser, qint32 state)
{
    return buildIntFieldsMessage(LinkCode::AccountConnection, pkSource, {pkUser, state});
}

QByteArray buildAccountEvent(qint32 pkSource, qint32 subCode, qint32 pkUser,
                             const TUserRecord &user)
{
    // Header, then the sub-code and account key (8 bytes), then the fixed-size account record.
    constexpr qint32 length = TcommandSend::Size + 8 + TUserRecord::Size;
    ByteWriter writer = startMessage(LinkCode::AccountEvent, length, pkSource);
    writer.writeInt32(subCode);
    writer.writeInt32(pkUser);
    user.encode(writer);
    return writer.take();
}

double wireDaysFromUnix(qint64 unixSeconds)
{
    // 25569 days lie between 30 December 1899 and 1 January 1970.
    return 25569.0 + double(unixSeconds) / 86400.0;
}

QByteArray buildServerLogLine(qint32 kind, double timeDays, qint32 pkSource, qint32 pkSourceSrc,
                              const QString &text)
{
    // 36 = header 12 + kind 4 + time 8 + a zero field 4 + two source keys of 4 each; the text's
    // 1024 bytes follow.
    constexpr qint32 length = 36 + 2 * ServerLogTextUnits;
    ByteWriter writer = startMessage(LinkCode::ServerLogLine, length, pkSource);
    writer.writeInt32(kind);
    writer.writeDouble(timeDays);
    writer.writeInt32(0);
    writer.writeInt32(pkSource);
    writer.writeInt32(pkSourceSrc);
    const qsizetype units = qMin(text.size(), ServerLogTextUnits);
    for (qsizetype i = 0; i < units; ++i) {
        char raw[2];
        // Each UTF-16 unit goes out as two bytes, low byte first, whatever order the writer's own
        // integer methods use.
        qToLittleEndian<quint16>(text.at(i).unicode(), raw);
        writer.writeBytes(QByteArrayView(raw, 2));
    }
    // Pads the text to exactly 512 units: a 3-unit text writes 6 bytes and then 1018 zero bytes,
    // and a longer text is cut at 512 units.
    writer.writeZeros(2 * (ServerLogTextUnits - units));
    return writer.take();
}

QByteArray buildGroupMt4Changed(qint32 pkSource, qint32 pkGroupMt4)
{
    return buildIntFieldsMessage(LinkCode::GroupMt4Changed, pkSource, {pkGroupMt4});
}

QByteArray buildConfigRowChanged(qint32 kind, qint32 key)
{
    // The kind travels in the header's source field, not in the body.
    return buildIntFieldsMessage(LinkCode::ConfigRowChanged, kind, {key});
}

QByteArray buildAccountRisk(qint32 pkSource, qint32 pkUser, QByteArrayView text)
{
    const auto length = static_cast<qint32>(TcommandSend::Size + 4 + text.size());
    ByteWriter writer = startMessage(LinkCode::AccountRisk, length, pkSource);
    writer.writeInt32(pkUser);
    writer.writeBytes(text);
    return writer.take();
}

QByteArray buildAccountNotice(qint32 pkSource, qint32 login)
{
    return buildIntFieldsMessage(LinkCode::AccountNotice, pkSource, {login});
}

QByteArray buildClearingOrderChanged(qint32 pkSource, qint32 login, qint32 ticket)
{
    // The third field is always written as 0, which makes 24 bytes.
    return buildIntFieldsMessage(LinkCode::ClearingOrderChanged, pkSource, {login, ticket, 0});
}

QByteArray buildClearingOrderRemoved(qint32 pkSource, qint32 ticket)
{
    return buildIntFieldsMessage(LinkCode::ClearingOrderRemoved, pkSource, {ticket});
}

QByteArray buildLastPriceChanged(qint32 pkSource, qint32 pkSymbol)
{
    return buildIntFieldsMessage(LinkCode::LastPriceChanged, pkSource, {pkSymbol});
}

QByteArray buildTickHistoryReply(qint32 pkSource, qint32 pkSymbol, const QList<TTickSaveRec> &ticks)
{
    // Each tick takes TTickSaveRec::Size bytes after the 4-byte symbol key; an empty list gives
    // the header and key only.
    const auto length =
        static_cast<qint32>(TcommandSend::Size + 4 + TTickSaveRec::Size * ticks.size());
    ByteWriter writer = startMessage(LinkCode::TickHistory, length, pkSource);
    writer.writeInt32(pkSymbol);
    for (const TTickSaveRec &tick : ticks)
        tick.encode(writer);
    return writer.take();
}
