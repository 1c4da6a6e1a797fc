/*
 * Out-of-line parts of the byte reader and writer, and the Latin-1 conversion of wire texts. The
 * writer appends little-endian fields to its own array. The reader's failures stay set, so a
 * failed read also stops later skips and seeks.
 */
#include "foundation/bytestream.h"

#include <QtEndian>

#include <bit>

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
    // An offset equal to the size is accepted and leaves the reader at its end.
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
    // Width 4 with 6 bytes writes the first 4; width 4 with 2 bytes writes 2 and then 2 zero
    // bytes.
    const qsizetype used = qMin(bytes.size(), width);
    m_bytes.append(bytes.first(used));
    writeZeros(width - used);
}

void ByteWriter::writeZeros(qsizetype count)
{
    // A zero or negative count writes nothing.
    if (count > 0)
        m_bytes.append(count, '\0');
}

void ByteWriter::patchInt32(qsizetype offset, qint32 value)
{
    // The field must lie wholly within what is already written; the size never changes.
    Q_ASSERT(offset >= 0 && offset + 4 <= m_bytes.size());
    qToLittleEndian<qint32>(value, m_bytes.data() + offset);
}

QString decodeWireText(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    // Without a zero byte the whole span is text.
    return QString::fromLatin1(zero >= 0 ? bytes.first(zero) : bytes);
}

QByteArray encodeWireText(const QString &text)
{
    return text.toLatin1();
}
