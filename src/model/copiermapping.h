#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Which symbol of a slave server each symbol of a master server is copied to, for one pair of
// MT4 groups. The pairs live in the master MT4 group's console settings (ListParamGroupUser),
// one line per pair beside the group's other keys:
//   <master symbol>%<slave PK_SOURCE>%<slave group name>=<slave symbol>
// e.g. "EURUSD%12%real=EURUSD.m".

struct SymbolPair
{
    QString master;
    QString slave;
    bool operator==(const SymbolPair &) const = default;
};

// The text that marks every line of one slave source and slave group: "%" key "%" group "=".
QString MappingMarker(int pkSlaveSource, const QString &slaveGroup);
// One stored line of a pair.
QString MappingLine(const SymbolPair &pair, int pkSlaveSource, const QString &slaveGroup);
// The pairs stored for the slave source and group, read from the last line to the first (the
// order the mapping dialog adds them in). The master symbol is the text before the first "%",
// the slave symbol the text after the first "=".
std::vector<SymbolPair> MappingPairs(const QStringList &groupParams, int pkSlaveSource,
                                     const QString &slaveGroup);
// The group's lines with every line of that slave source and group taken out and one line per
// pair appended in the given order; the group's other lines stay as they are.
QStringList ReplaceMappingLines(const QStringList &groupParams, int pkSlaveSource,
                                const QString &slaveGroup, const std::vector<SymbolPair> &pairs);

// The slave symbol suggested for a master symbol: the first of `slaveNames` with exactly the
// same text, else the first whose standard symbol name equals the master's; -1 when none.
int SuggestSlaveSymbol(const QString &master, const QStringList &slaveNames);

// A pair as the mapping dialog lists it (in a fixed-width font): the master name cut or padded
// to 14 characters, "-> ", the slave name.
QString PairDisplayText(const SymbolPair &pair);
