#pragma once

#include "fuzzcheck.h"

#include "link/framer.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

// What every framing of a receive buffer must give, and that a buffer arriving in pieces
// (compacted after each read, as the link does) is cut into the same messages.
inline void checkFraming(LinkKind kind, QByteArrayView bytes)
{
    const FrameResult whole = frameMessages(kind, bytes);
    FUZZ_CHECK(whole.keepFrom >= 0 && whole.keepFrom <= bytes.size());
    if (whole.dropAll)
        FUZZ_CHECK(whole.keepFrom == bytes.size());
    qsizetype next = 0;
    for (const FramedMessage &message : whole.messages) {
        FUZZ_CHECK(message.offset == next);
        FUZZ_CHECK(isValidCode(kind, message.code));
        FUZZ_CHECK(message.length >= 12 && message.length <= maxLengthFor(kind, message.code));
        FUZZ_CHECK(message.offset + message.length <= bytes.size());
        FUZZ_CHECK(message.code == qFromLittleEndian<qint32>(bytes.data() + message.offset));
        FUZZ_CHECK(message.PK_Source == qFromLittleEndian<qint32>(bytes.data() + message.offset + 8));
        next = message.offset + message.length;
    }
    if (!whole.dropAll)
        FUZZ_CHECK(whole.keepFrom == next);

    // The same bytes in pieces of one size, taken from the last byte.
    const qsizetype piece = bytes.isEmpty() ? 1 : 1 + uchar(bytes.back()) % 40;
    QByteArray buffer;
    std::vector<QByteArray> seen;
    FrameResult part;
    bool dropped = false;
    for (qsizetype at = 0; at < bytes.size() && !dropped; at += piece) {
        buffer.append(bytes.sliced(at, std::min(piece, bytes.size() - at)));
        frameMessages(kind, buffer, part);
        for (const FramedMessage &message : part.messages)
            seen.push_back(buffer.sliced(message.offset, message.length));
        dropped = part.dropAll;
        buffer.remove(0, part.keepFrom);
    }
    FUZZ_CHECK(dropped == whole.dropAll);
    FUZZ_CHECK(seen.size() == whole.messages.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const FramedMessage &message = whole.messages[i];
        FUZZ_CHECK(seen[i] == bytes.sliced(message.offset, message.length));
    }
    if (!dropped)
        FUZZ_CHECK(buffer == bytes.sliced(whole.keepFrom));
}
