#include "link/wirerecords.h"

#include <QtEndian>

#include <bit>
#include <cstring>

QByteArrayView ByteReader::readBytes(qsizetype count)
{
    if (!take(count))
        return {};
    const QByteArrayView view = m_bytes.sliced(m_pos, count);
    m_pos += count;
    return view;
}

void ByteReader::skip(qsizetype count)
{
    if (take(count))
        m_pos += count;
}

void ByteReader::seek(qsizetype offset)
{
    if (m_failed || offset < 0 || offset > m_bytes.size()) {
        m_failed = true;
        return;
    }
    m_pos = offset;
}

void ByteWriter::writeInt32(qint32 value)
{
    char raw[4];
    qToLittleEndian<qint32>(value, raw);
    m_bytes.append(raw, 4);
}

void ByteWriter::writeDouble(double value)
{
    char raw[8];
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), raw);
    m_bytes.append(raw, 8);
}

void ByteWriter::writeBytes(QByteArrayView bytes)
{
    m_bytes.append(bytes);
}

void ByteWriter::writeFixed(QByteArrayView bytes, qsizetype width)
{
    const qsizetype used = qMin(bytes.size(), width);
    m_bytes.append(bytes.first(used));
    writeZeros(width - used);
}

void ByteWriter::writeZeros(qsizetype count)
{
    if (count > 0)
        m_bytes.append(count, '\0');
}

void ByteWriter::patchInt32(qsizetype offset, qint32 value)
{
    Q_ASSERT(offset >= 0 && offset + 4 <= m_bytes.size());
    qToLittleEndian<qint32>(value, m_bytes.data() + offset);
}

QString decodeWireText(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? bytes.first(zero) : bytes);
}

QByteArray encodeWireText(const QString &text)
{
    return text.toLatin1();
}

TcommandSend TcommandSend::decode(ByteReader &reader)
{
    TcommandSend head;
    head.kod_command = reader.readInt32();
    head.length_command = reader.readInt32();
    head.PK_Source = reader.readInt32();
    return head;
}

void TcommandSend::encode(ByteWriter &writer) const
{
    writer.writeInt32(kod_command);
    writer.writeInt32(length_command);
    writer.writeInt32(PK_Source);
}

TcommandSendOrder TcommandSendOrder::decode(ByteReader &reader)
{
    TcommandSendOrder order;
    order.head = TcommandSend::decode(reader);
    order.pk_order = reader.readInt32();
    order.ident_oper = reader.readInt32();
    order.ident_order = reader.readInt32();
    order.pk_symbol = reader.readInt32();
    order.value_order = reader.readInt32();
    order.Price_open = reader.readDouble();
    order.Price_close = reader.readDouble();
    order.time_open = reader.readInt32();
    order.time_close = reader.readInt32();
    order.value_sl = reader.readDouble();
    order.value_tp = reader.readDouble();
    order.type_order = reader.readInt32();
    order.login_user = reader.readInt32();
    order.pk_group = reader.readInt32();
    order.AB_Copyer = reader.readInt32();
    order.profit = reader.readDouble();
    order.storage = reader.readDouble();
    order.comission = reader.readDouble();
    order.Comment = reader.readBytes(CommentSize).toByteArray();
    return order;
}

void TcommandSendOrder::encode(ByteWriter &writer) const
{
    head.encode(writer);
    writer.writeInt32(pk_order);
    writer.writeInt32(ident_oper);
    writer.writeInt32(ident_order);
    writer.writeInt32(pk_symbol);
    writer.writeInt32(value_order);
    writer.writeDouble(Price_open);
    writer.writeDouble(Price_close);
    writer.writeInt32(time_open);
    writer.writeInt32(time_close);
    writer.writeDouble(value_sl);
    writer.writeDouble(value_tp);
    writer.writeInt32(type_order);
    writer.writeInt32(login_user);
    writer.writeInt32(pk_group);
    writer.writeInt32(AB_Copyer);
    writer.writeDouble(profit);
    writer.writeDouble(storage);
    writer.writeDouble(comission);
    writer.writeFixed(Comment, CommentSize);
}

QByteArray TcommandSendOrder::encoded() const
{
    ByteWriter writer(Size);
    encode(writer);
    return writer.take();
}

TTickSaveRec TTickSaveRec::decode(ByteReader &reader)
{
    TTickSaveRec tick;
    tick.PK_Symbol = reader.readInt32();
    tick.priceBid = reader.readDouble();
    tick.priceAsk = reader.readDouble();
    tick.timeTick = reader.readInt32();
    return tick;
}

void TTickSaveRec::encode(ByteWriter &writer) const
{
    writer.writeInt32(PK_Symbol);
    writer.writeDouble(priceBid);
    writer.writeDouble(priceAsk);
    writer.writeInt32(timeTick);
}

namespace {
// Offsets within the 1120-byte account record.
constexpr qsizetype OffLogin = 0;
constexpr qsizetype OffGroup = 4;
constexpr qsizetype OffEnable = 36;
constexpr qsizetype OffChangePassword = 40;
constexpr qsizetype OffReadOnly = 44;
constexpr qsizetype OffName = 108;
constexpr qsizetype OffEmail = 508;
constexpr qsizetype OffComment = 556;
constexpr qsizetype OffLeverage = 676;
constexpr qsizetype OffBalance = 696;
constexpr qsizetype OffInterestRate = 728;
constexpr qsizetype OffSendReports = 1048;
} // namespace

TUserRecord TUserRecord::decode(ByteReader &reader)
{
    TUserRecord user;
    const QByteArrayView record = reader.readBytes(Size);
    if (reader.failed())
        return user;
    ByteReader in(record);
    in.seek(OffLogin);
    user.login = in.readInt32();
    in.seek(OffGroup);
    user.group = decodeWireText(in.readBytes(GroupSize));
    in.seek(OffEnable);
    user.enable = in.readInt32();
    in.seek(OffChangePassword);
    user.enable_change_password = in.readInt32();
    in.seek(OffReadOnly);
    user.enable_read_only = in.readInt32();
    in.seek(OffName);
    user.name = decodeWireText(in.readBytes(NameSize));
    in.seek(OffEmail);
    user.email = decodeWireText(in.readBytes(EmailSize));
    in.seek(OffComment);
    user.comment = decodeWireText(in.readBytes(CommentSize));
    in.seek(OffLeverage);
    user.leverage = in.readInt32();
    in.seek(OffBalance);
    user.balance = in.readDouble();
    in.seek(OffInterestRate);
    user.interestrate = in.readDouble();
    in.seek(OffSendReports);
    user.send_reports = in.readInt32();
    return user;
}

void TUserRecord::encode(ByteWriter &writer) const
{
    const qsizetype base = writer.size();
    auto padTo = [&](qsizetype offset) { writer.writeZeros(base + offset - writer.size()); };
    padTo(OffLogin);
    writer.writeInt32(login);
    padTo(OffGroup);
    // Zero-terminated: at most GroupSize - 1 characters travel.
    writer.writeFixed(encodeWireText(group).first(qMin(group.size(), GroupSize - 1)), GroupSize);
    padTo(OffEnable);
    writer.writeInt32(enable);
    padTo(OffChangePassword);
    writer.writeInt32(enable_change_password);
    padTo(OffReadOnly);
    writer.writeInt32(enable_read_only);
    padTo(OffName);
    writer.writeFixed(encodeWireText(name).first(qMin(name.size(), NameSize - 1)), NameSize);
    padTo(OffEmail);
    writer.writeFixed(encodeWireText(email).first(qMin(email.size(), EmailSize - 1)), EmailSize);
    padTo(OffComment);
    writer.writeFixed(encodeWireText(comment).first(qMin(comment.size(), CommentSize - 1)),
                      CommentSize);
    padTo(OffLeverage);
    writer.writeInt32(leverage);
    padTo(OffBalance);
    writer.writeDouble(balance);
    padTo(OffInterestRate);
    writer.writeDouble(interestrate);
    padTo(OffSendReports);
    writer.writeInt32(send_reports);
    padTo(Size);
}

ByteWriter startMessage(qint32 code, qint32 length, qint32 pkSource)
{
    ByteWriter writer(length);
    TcommandSend{code, length, pkSource}.encode(writer);
    return writer;
}

QByteArray buildIntFieldsMessage(qint32 code, qint32 pkSource, std::initializer_list<qint32> fields)
{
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
    ByteWriter writer = startMessage(LinkCode::SourceStatus, 20, pkSource);
    writer.writeInt32(linkState);
    writer.writeInt32(timeCorrection);
    return writer.take();
}

QByteArray buildTickPrice(qint32 pkSource, qint32 pkSymbol, double bid, double ask)
{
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
        while (lineEnd < whole.size() && whole[lineEnd] != u'\r' && whole[lineEnd] != u'\n')
            ++lineEnd;
        const QStringView line = QStringView(whole).sliced(lineStart, lineEnd - lineStart);
        // CR LF, a lone CR and a lone LF each end one line.
        lineStart = lineEnd + 1;
        if (lineEnd + 1 < whole.size() && whole[lineEnd] == u'\r' && whole[lineEnd + 1] == u'\n')
            ++lineStart;

        const QList<QStringView> fields = line.split(u',');
        if (fields.size() < 2 || fields[1].isEmpty())
            continue;
        PrecisionEntry entry;
        entry.symbol = fields[1].toString();
        if (fields.size() >= 4) {
            bool ok = false;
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
        qToLittleEndian<quint16>(text.at(i).unicode(), raw);
        writer.writeBytes(QByteArrayView(raw, 2));
    }
    writer.writeZeros(2 * (ServerLogTextUnits - units));
    return writer.take();
}

QByteArray buildGroupMt4Changed(qint32 pkSource, qint32 pkGroupMt4)
{
    return buildIntFieldsMessage(LinkCode::GroupMt4Changed, pkSource, {pkGroupMt4});
}

QByteArray buildConfigRowChanged(qint32 kind, qint32 key)
{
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
    const auto length =
        static_cast<qint32>(TcommandSend::Size + 4 + TTickSaveRec::Size * ticks.size());
    ByteWriter writer = startMessage(LinkCode::TickHistory, length, pkSource);
    writer.writeInt32(pkSymbol);
    for (const TTickSaveRec &tick : ticks)
        tick.encode(writer);
    return writer.take();
}
