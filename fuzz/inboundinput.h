#pragma once

// The input layout of fuzz_inbound, shared with the seed writer: a run of messages, each
//   byte 0   bit 0 the link (main, tick); bits 1-7 pick the command code of that link
//   byte 1   the header's source key (an index into InboundSourceKeys)
//   byte 2   bit 0 flush the waiting notices after this message; bit 1 run a refresh round
//   byte 3-4 body length, little-endian (at most InboundMaxBody is taken)
//   body     the message after its 12-byte header

#include "link/wirerecords.h"

#include <QByteArray>

#include <iterator>

inline constexpr qsizetype InboundMaxBody = 1200;

inline constexpr qint32 InboundMainCodes[] = {
    LinkCode::OrderEvent,       LinkCode::ClearingCopy,         LinkCode::AccountConnection,
    LinkCode::AccountEvent,     LinkCode::ServerLogLine,        LinkCode::GroupMt4Changed,
    LinkCode::ConfigRowChanged, LinkCode::AccountRisk,          LinkCode::AccountNotice,
    LinkCode::SymbolPrecision,  LinkCode::ClearingOrderChanged, LinkCode::ClearingOrderRemoved,
    LinkCode::LastPriceChanged};
inline constexpr qint32 InboundTickCodes[] = {LinkCode::TickPrice, LinkCode::AccountFigures,
                                              LinkCode::TickHistory};
// The model's sources (1 MT4 server, 2 MT4 terminal, 3 clearing venue), an unknown one and the
// row kinds that code 10 carries in the same field.
inline constexpr qint32 InboundSourceKeys[] = {1, 2, 3, 99, 100, 101, 102, 104};

inline constexpr quint8 InboundFlush = 1;
inline constexpr quint8 InboundRefresh = 2;

// One step of an input from a whole message (its header gives the code and source key, which
// must be among the tables above).
inline QByteArray inboundStep(bool tick, const QByteArray &message, quint8 after = 0)
{
    ByteReader reader(message);
    const TcommandSend head = TcommandSend::decode(reader);
    const auto index = [](const auto &table, qint32 value) {
        for (std::size_t i = 0; i < std::size(table); ++i) {
            if (table[i] == value)
                return quint8(i);
        }
        return quint8(0);
    };
    const quint8 code = tick ? index(InboundTickCodes, head.kod_command)
                             : index(InboundMainCodes, head.kod_command);
    const QByteArray body = message.mid(TcommandSend::Size);
    QByteArray step;
    step.append(char((code << 1) | (tick ? 1 : 0)));
    step.append(char(index(InboundSourceKeys, head.PK_Source)));
    step.append(char(after));
    step.append(char(body.size() & 0xff));
    step.append(char((body.size() >> 8) & 0xff));
    return step + body;
}
