#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <bit>
#include <initializer_list>

// Every number on the two bridge links is little-endian: 32-bit signed integers and IEEE 754
// doubles, with no padding between fields. These helpers read and write them field by field on
// byte spans, whatever the host's byte order.

// Bounded reader over one span. A read that would pass the end reads nothing, returns 0 (or an
// empty view) and sets the failed flag, which stays set; the position never passes the end.
class ByteReader final
{
public:
    explicit ByteReader(QByteArrayView bytes) : m_bytes(bytes) {}

    // Inline: the price handler reads a few fields of millions of messages a second.
    qint32 readInt32()
    {
        if (!take(4))
            return 0;
        const qint32 value = qFromLittleEndian<qint32>(m_bytes.data() + m_pos);
        m_pos += 4;
        return value;
    }
    double readDouble()
    {
        if (!take(8))
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(m_bytes.data() + m_pos);
        m_pos += 8;
        return std::bit_cast<double>(bits);
    }
    QByteArrayView readBytes(qsizetype count);
    void skip(qsizetype count);
    // Moves to an absolute offset within the span; an offset outside it fails.
    void seek(qsizetype offset);

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    bool failed() const { return m_failed; }

private:
    bool take(qsizetype count)
    {
        if (m_failed || count < 0 || count > remaining()) [[unlikely]] {
            m_failed = true;
            return false;
        }
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Appends fields to a byte array that it owns until `take()`.
class ByteWriter final
{
public:
    ByteWriter() = default;
    explicit ByteWriter(qsizetype reserve) { m_bytes.reserve(reserve); }

    void writeInt32(qint32 value);
    void writeDouble(double value);
    void writeBytes(QByteArrayView bytes);
    // Writes exactly `width` bytes: the text cut to the width, or padded with zero bytes.
    void writeFixed(QByteArrayView bytes, qsizetype width);
    void writeZeros(qsizetype count);
    // Overwrites a 32-bit field already written, e.g. a length known only at the end.
    void patchInt32(qsizetype offset, qint32 value);

    qsizetype size() const { return m_bytes.size(); }
    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

// 8-bit texts of the wire records (account group and holder's name, reply texts). They are read
// as Latin-1 so that every byte survives a round trip unchanged, and cut at the first zero byte.
QString decodeWireText(QByteArrayView bytes);
QByteArray encodeWireText(const QString &text);

// Command codes the console knows on either link.
namespace LinkCode {
inline constexpr qint32 TickPrice = 1;
inline constexpr qint32 OrderEvent = 3;
inline constexpr qint32 ClearingCopy = 4;
inline constexpr qint32 AccountConnection = 5;
inline constexpr qint32 AccountEvent = 6;
inline constexpr qint32 ServerLogLine = 7;
inline constexpr qint32 SourceStatus = 8;
inline constexpr qint32 GroupMt4Changed = 9;
inline constexpr qint32 ConfigRowChanged = 10;
inline constexpr qint32 DisconnectRequest = 11;
inline constexpr qint32 TickHistory = 12;
inline constexpr qint32 AccountRisk = 13;
inline constexpr qint32 AccountNotice = 14;
inline constexpr qint32 SymbolPrecision = 17;
inline constexpr qint32 ClearingOrderChanged = 22;
inline constexpr qint32 ClearingOrderRemoved = 23;
inline constexpr qint32 LastPriceChanged = 24; // main link
inline constexpr qint32 AccountFigures = 24;   // tick link
inline constexpr qint32 ServerShutdown = 255;
} // namespace LinkCode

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

    // Reads the record from the reader's position (header included).
    static TcommandSendOrder decode(ByteReader &reader);
    void encode(ByteWriter &writer) const;
    QByteArray encoded() const;
};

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

// A message of `length` bytes begun with its header; the caller writes the body.
ByteWriter startMessage(qint32 code, qint32 length, qint32 pkSource);
// A message whose body is the given 32-bit integers.
QByteArray buildIntFieldsMessage(qint32 code, qint32 pkSource,
                                 std::initializer_list<qint32> fields);

// Whole messages the simulator and the console build.
QByteArray buildHeaderOnly(qint32 code, qint32 pkSource);
QByteArray buildSourceStatus(qint32 pkSource, qint32 linkState, qint32 timeCorrection); // code 8
QByteArray buildTickPrice(qint32 pkSource, qint32 pkSymbol, double bid, double ask);    // code 1
QByteArray buildServerShutdown();                                                       // code 255
QByteArray buildAccountFigures(qint32 pkSource, qint32 login, double balance, double equity,
                               double margin, double freeMargin);     // tick-link code 24
QByteArray buildPrecisionRequest(qint32 pkSource);                    // code 17, 12 bytes
QByteArray buildPrecisionReply(qint32 pkSource, QByteArrayView text); // code 17 with its text

// One line of a symbol precision reply: the symbol's name and its number of decimals.
struct PrecisionEntry
{
    QString symbol;
    int decimals = 5;

    friend bool operator==(const PrecisionEntry &, const PrecisionEntry &) = default;
};

// Reads the text of a precision reply (the bytes after the header): per line, the second
// comma-separated field is the symbol name and the fourth the decimals, 5 when that field is not
// an integer. Lines without a symbol name are left out; the order of the lines is kept.
QList<PrecisionEntry> parsePrecisionReply(QByteArrayView text);

// ---------------------------------------------------------------------------------------------
// Messages that only the bridge side builds (the stand-in bridge sends them; the console reads
// them with its handlers). Each returns the whole message, header included.

// Code 4: the bridge covered order `orderSrc` of source `pkSourceSrc` by order `orderDst` on
// source `pkSourceDst`; the header names the originating source. 28 bytes.
QByteArray buildClearingCopy(qint32 pkSourceSrc, qint32 pkSourceDst, qint32 orderSrc,
                             qint32 orderDst);
// Code 5: an account's terminal connection state (0 off, 1 on). 20 bytes.
QByteArray buildAccountConnection(qint32 pkSource, qint32 pkUser, qint32 state);
// Code 6: an account event with its sub-code (0 new, 1 removed, 2 and 3 changed, 4 closed
// result, 25 to 27 margin state) and the account record. 1140 bytes.
QByteArray buildAccountEvent(qint32 pkSource, qint32 subCode, qint32 pkUser,
                             const TUserRecord &user);
// Code 7: one server log line. `timeDays` is a calendar value in days since 30 December 1899
// (wireDaysFromUnix); the text travels as 512 UTF-16 code units, cut or zero-padded. 1060 bytes.
QByteArray buildServerLogLine(qint32 kind, double timeDays, qint32 pkSource, qint32 pkSourceSrc,
                              const QString &text);
inline constexpr qsizetype ServerLogTextUnits = 512;
double wireDaysFromUnix(qint64 unixSeconds);
// Code 9: an MT4 group of the source changed. 16 bytes.
QByteArray buildGroupMt4Changed(qint32 pkSource, qint32 pkGroupMt4);
// Code 10: a configuration row changed; the header's source field carries the kind (100
// account, 101 template, 102 dealing group, 104 MT4 group). 16 bytes.
QByteArray buildConfigRowChanged(qint32 kind, qint32 key);
// Code 13: an account's risk text (8-bit characters). 16 + n bytes.
QByteArray buildAccountRisk(qint32 pkSource, qint32 pkUser, QByteArrayView text);
// Code 14: a notice about an account login. 16 bytes.
QByteArray buildAccountNotice(qint32 pkSource, qint32 login);
// Code 22: a clearing order of the account changed. 24 bytes (the last field is unused, 0).
QByteArray buildClearingOrderChanged(qint32 pkSource, qint32 login, qint32 ticket);
// Code 23: an order of the source was removed. 16 bytes.
QByteArray buildClearingOrderRemoved(qint32 pkSource, qint32 ticket);
// Main-link code 24: the LAST_PRICE row of a symbol changed. 16 bytes.
QByteArray buildLastPriceChanged(qint32 pkSource, qint32 pkSymbol);
// Tick-link code 12: the ticks of one symbol, 16 + 24 × n bytes.
QByteArray buildTickHistoryReply(qint32 pkSource, qint32 pkSymbol,
                                 const QList<TTickSaveRec> &ticks);
