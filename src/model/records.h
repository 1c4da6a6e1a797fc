#pragma once

#include "foundation/bytestream.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The fixed-layout records of the bridge's messages, as plain values. Each reads and writes its
// own layout field by field (little-endian, see ByteReader); which message carries which record
// is the link's business.

// The 12-byte header of every message on both links.
struct TcommandSend
{
    static constexpr qsizetype Size = 12;

    qint32 kod_command = 0;
    qint32 length_command = 0; // whole message, header included, in bytes
    qint32 PK_Source = 0;

    static TcommandSend decode(ByteReader &reader);
    void encode(ByteWriter &writer) const;
};

// One order: the whole of a code-3 message and of a manual order command.
struct TcommandSendOrder
{
    static constexpr qsizetype Size = 144;
    static constexpr qsizetype CommentSize = 32;

    TcommandSend head;
    qint32 pk_order = 0;
    qint32 ident_oper = 0;
    qint32 ident_order = 0;
    qint32 pk_symbol = 0;
    qint32 value_order = 0;
    double Price_open = 0;
    double Price_close = 0;
    qint32 time_open = 0;  // Unix seconds
    qint32 time_close = 0; // Unix seconds, 0 while open
    double value_sl = 0;
    double value_tp = 0;
    qint32 type_order = 0;
    qint32 login_user = 0;
    qint32 pk_group = 0;
    qint32 AB_Copyer = 0;
    double profit = 0;
    double storage = 0;
    double comission = 0;
    QByteArray Comment; // raw bytes; written cut or zero-padded to 32
    // Characters a comment can carry: 8-bit (Latin-1), zero-terminated within the field.
    static constexpr qsizetype CommentChars = CommentSize - 1;

    // Reads the record from the reader's position (header included).
    static TcommandSendOrder decode(ByteReader &reader);
    void encode(ByteWriter &writer) const;
    QByteArray encoded() const;
};

// Why an order comment cannot travel whole in the record's 8-bit field (a character beyond
// Latin-1, or more than CommentChars characters); empty when it can.
QString OrderCommentRefusal(const QString &comment);

// One historical tick of a tick-history reply.
struct TTickSaveRec
{
    static constexpr qsizetype Size = 24;

    qint32 PK_Symbol = 0;
    double priceBid = 0;
    double priceAsk = 0;
    qint32 timeTick = 0; // Unix seconds

    static TTickSaveRec decode(ByteReader &reader);
    void encode(ByteWriter &writer) const;
};

// A trading-server account record. Only the fields the console reads are kept; encoding writes
// them at their offsets and zeros everywhere else.
struct TUserRecord
{
    static constexpr qsizetype Size = 1120;
    static constexpr qsizetype GroupSize = 16;
    static constexpr qsizetype NameSize = 128;
    static constexpr qsizetype EmailSize = 48;
    static constexpr qsizetype CommentSize = 64;

    qint32 login = 0;
    QString group;
    qint32 enable_change_password = 0; // carries the account's book, a TTypeAB code
    qint32 enable_read_only = 0;
    QString name;
    qint32 leverage = 0;
    double interestrate = 0; // carries the account's closed profit/loss
    qint32 send_reports = 0; // carries PK_GROUP_BRIDGE
    // The bridge's layout gives these no place; they sit where the standard account record keeps
    // them (enable at 36, e-mail at 508, comment at 556, balance at 696).
    qint32 enable = 0;
    QString email;
    QString comment;
    double balance = 0;

    // Reads 1120 bytes from the reader's position; on a short span the reader fails.
    static TUserRecord decode(ByteReader &reader);
    void encode(ByteWriter &writer) const;
};
