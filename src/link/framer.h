#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

enum class LinkKind
{
    Main,
    Tick
};

// Largest message accepted on either link; the tick link's history reply may be larger.
inline constexpr qint32 MaxMessageLength = 1 << 20;      // 1 MiB
inline constexpr qint32 MaxTickHistoryLength = 64 << 20; // 64 MiB

// Where one whole message sits in the receive buffer, with its header.
struct FramedMessage
{
    qsizetype offset = 0;
    qint32 code = 0;
    qint32 length = 0; // whole message, header included
    qint32 PK_Source = 0;
};

struct FrameResult
{
    // Whole messages in buffer order. Each one starts where the previous one ended
    // (start + length), whatever its handler reads.
    std::vector<FramedMessage> messages;
    // The bytes from this offset to the end are an incomplete message to keep for the next read;
    // equal to the buffer's size when nothing is kept.
    qsizetype keepFrom = 0;
    // Set when an invalid code or length was met: the caller handles the messages before it and
    // then drops the whole buffer.
    bool dropAll = false;
    // Debug lines to write after the messages have been handled.
    QStringList logLines;
};

bool isValidCode(LinkKind kind, qint32 code);
qint32 maxLengthFor(LinkKind kind, qint32 code);

// Cuts a receive buffer into whole messages. Pure: it reads the buffer and nothing else.
// `result` is cleared first; passing the same object on every read reuses its storage.
void frameMessages(LinkKind kind, QByteArrayView buffer, FrameResult &result);
FrameResult frameMessages(LinkKind kind, QByteArrayView buffer);

// A short name of a command for the debug trace, e.g. "source status".
QString commandName(LinkKind kind, qint32 code);
