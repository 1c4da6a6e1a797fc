/*
 * Reads and writes the bridge's fixed-layout records. The order and tick records are sequential:
 * each decode reads its fields in wire order, and the matching encode writes them back in that
 * same order. The account record works differently. Its decode cuts out the whole 1120-byte span
 * and seeks to each kept field, and its encode zero-fills the gaps up to each offset.
 * OrderCommentRefusal decides whether a comment fits the order record's 8-bit field before the
 * comment is put there.
 */
#include "model/records.h"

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
    // The header belongs to the record, so the reader must sit at the start of the message, not
    // after its header.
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
    // Takes exactly CommentSize bytes, zero padding included, copied out of the reader's buffer.
    order.Comment = reader.readBytes(CommentSize).toByteArray();
    return order;
}

void TcommandSendOrder::encode(ByteWriter &writer) const
{
    // Mirrors decode field for field. Moving one write shifts every later field and breaks the
    // round trip.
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
    // The fields sum to Size: a 12-byte header, 100 bytes of numbers and a 32-byte comment give
    // 144.
    ByteWriter writer(Size);
    encode(writer);
    return writer.take();
}

QString OrderCommentRefusal(const QString &comment)
{
    // Characters are checked before length, so a comment that is both too long and beyond Latin-1
    // is refused for the character. For example, U+00E9 passes and U+20AC is refused.
    for (const QChar c : comment) {
        if (c.unicode() > 0xff)
            return QStringLiteral("The comment cannot carry \"%1\": only Western European "
                                  "(Latin-1) characters travel with an order")
                .arg(c);
    }
    // Once every character is at most 0xff, one character is one byte. Then 31 characters fit with
    // the terminating zero, and 32 are refused.
    if (comment.size() > TcommandSendOrder::CommentChars)
        return QStringLiteral("The comment can hold at most %1 characters (it has %2)")
            .arg(TcommandSendOrder::CommentChars)
            .arg(comment.size());
    // An empty result means the comment can travel whole.
    return QString();
}

TTickSaveRec TTickSaveRec::decode(ByteReader &reader)
{
    // The fields make 4 + 8 + 8 + 4 = 24 bytes, which equals Size.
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
    // The whole span is taken first, so the outer reader ends past the record whichever fields are
    // kept. On a short span the default record (login 0) is returned.
    const QByteArrayView record = reader.readBytes(Size);
    if (reader.failed())
        return user;
    // A separate reader over the span makes each seek relative to the record's start.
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
    // Offsets count from where this record begins, so it can follow other data in the same writer.
    const qsizetype base = writer.size();
    // Writes zeros up to the field's offset. Calls must therefore come in ascending offset order.
    // Example: the group ends at 20, so padding to 36 writes 16 zeros.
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
    // At most 127 characters of the name travel.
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
    // The tail is zero-filled to exactly 1120 bytes. The last field ends at 1052, so 68 zeros
    // follow it.
    padTo(Size);
}
