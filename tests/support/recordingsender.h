#pragma once

#include "link/outbound.h"

#include <QByteArray>
#include <QList>

// Keeps what BridgeCommands would put on the wire, link by link. With `linkDown` set every send
// fails and nothing is kept, as on links that are not connected; `attempts` counts the sends
// either way.
struct RecordingSender final : LinkSender
{
    QList<QByteArray> main;
    QList<QByteArray> tick;
    bool linkDown = false;
    int attempts = 0;

    bool MoveClientStream(const QByteArray &message) override { return record(main, message); }
    bool MoveClientStreamTick(const QByteArray &message) override { return record(tick, message); }

private:
    bool record(QList<QByteArray> &kept, const QByteArray &message)
    {
        ++attempts;
        if (linkDown)
            return false;
        kept.append(message);
        return true;
    }
};
