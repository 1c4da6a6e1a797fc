#pragma once

#include "foundation/bytestream.h"
#include "model/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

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
