/*
 * Reads and writes the symbol mapping lines stored among a master group's settings, and suggests
 * slave symbols. Reading and replacing both find the lines of one slave source and group by the
 * text that MappingMarker builds.
 */
#include "model/copiermapping.h"

#include "foundation/texts.h"

QString MappingMarker(int pkSlaveSource, const QString &slaveGroup)
{
    return QLatin1Char('%') + QString::number(pkSlaveSource) + QLatin1Char('%') + slaveGroup +
           QLatin1Char('=');
}

QString MappingLine(const SymbolPair &pair, int pkSlaveSource, const QString &slaveGroup)
{
    return pair.master + MappingMarker(pkSlaveSource, slaveGroup) + pair.slave;
}

std::vector<SymbolPair> MappingPairs(const QStringList &groupParams, int pkSlaveSource,
                                     const QString &slaveGroup)
{
    const QString marker = MappingMarker(pkSlaveSource, slaveGroup);
    std::vector<SymbolPair> pairs;
    // Walking backwards puts the last stored line first; for example, lines A then B give [B, A].
    for (qsizetype i = groupParams.size() - 1; i >= 0; --i) {
        const QString &line = groupParams.at(i);
        if (!line.contains(marker))
            continue;
        // The line is split at its first '%' and its first '='; "EURUSD%12%real=EURUSD.m" gives
        // master "EURUSD" and slave "EURUSD.m".
        const qsizetype percent = line.indexOf(u'%');
        const qsizetype equals = line.indexOf(u'=');
        pairs.push_back({line.left(percent), line.mid(equals + 1)});
    }
    return pairs;
}

QStringList ReplaceMappingLines(const QStringList &groupParams, int pkSlaveSource,
                                const QString &slaveGroup, const std::vector<SymbolPair> &pairs)
{
    const QString marker = MappingMarker(pkSlaveSource, slaveGroup);
    QStringList lines;
    // Kept lines stay in their relative order and the new lines go at the end, so the order of
    // `pairs` becomes the stored order.
    for (const QString &line : groupParams) {
        if (!line.contains(marker))
            lines.append(line);
    }
    for (const SymbolPair &pair : pairs)
        lines.append(MappingLine(pair, pkSlaveSource, slaveGroup));
    return lines;
}

int SuggestSlaveSymbol(const QString &master, const QStringList &slaveNames)
{
    // An exact text match wins before the StandardSymbolName comparison is tried.
    const qsizetype exact = slaveNames.indexOf(master);
    if (exact >= 0)
        return int(exact);
    const QString standard = StandardSymbolName(master);
    for (qsizetype i = 0; i < slaveNames.size(); ++i) {
        if (StandardSymbolName(slaveNames.at(i)) == standard)
            return int(i);
    }
    return -1;
}

QString PairDisplayText(const SymbolPair &pair)
{
    return PadRight(pair.master, 14) + QStringLiteral("-> ") + pair.slave;
}
