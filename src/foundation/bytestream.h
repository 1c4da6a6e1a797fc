#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <bit>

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
