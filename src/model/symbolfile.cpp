/*
 * Finds and reads the text lists of symbols for a venue. A venue number picks a name from a fixed
 * table; FindSymbolFile then tries the venue-and-name file, the venue file and the default file,
 * in that order, in the "Fix symbols" folder. ParseSymbolFileText turns each data line of the
 * chosen file into a TInfoParaChar that takes its number, name, contract size and digits from the
 * line and fixed values for everything else. ReadSymbolFile chains the two steps, so when no file
 * is found the result is an empty list.
 */
#include "model/symbolfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace {

// Size of the venue table; SymbolFileVenueName accepts only 0..VenueSlots-1.
constexpr int VenueSlots = 68;

// The bridge numbers its venues; slots 21 and 23 are unnamed.
const std::array<const char *, VenueSlots> &venueNames()
{
    // clang-format off
    static const std::array<const char *, VenueSlots> names = {
        /*  0 */ "MT4", "CURENEX slave", "ADSS", "IB", "FORTEX", "TST_1", "TST_2", "NUR_BANK",
        /*  8 */ "INTEGRATION", "CITI_FX", "HOTSPOT_FX", "SWISSQUOTE", "CQG", "MYSQL_1",
        /* 14 */ "DUKAS slave", "LMAX", "MT5", "DUKAS master", "STONEX", "CURRENEX",
        /* 20 */ "INTERACTIVE", "", "SAXO", "", "PROTRADER slave", "FXCM", "CFH", "PRIMEXM",
        /* 28 */ "INTEGRAL", "FORTRESS", "UBS", "SMART_TRADE", "PFD", "OLFATRADE",
        /* 34 */ "MATCHTRADE", "ONETRADE", "BBO", "DUKAS", "FXPIG", "EXANTE", "INVAST",
        /* 41 */ "FIRSTDERIVATIVES", "VISUALTRADING", "INTERTRADER", "CMC", "LCG",
        /* 46 */ "SQUARED_FINANCIAL", "SPOTEX", "ALPHA", "TT", "FXBA", "ONEZERO", "CTRADER",
        /* 53 */ "QOR", "XENFIN", "TRADAIR", "IGGROUP", "THINKFOREX", "PRICEMARKETS",
        /* 59 */ "GAIN CAPITAL", "SPOTFIX", "FOREXWARE", "XOPENHUB", "QTX", "ICM",
        /* 65 */ "NEXUSPRIME", "IOWORKS", "EMAE"};
    // clang-format on
    return names;
}

// A piece of a file name taken from venue or user text: path separators, characters that no
// file system accepts and control characters become "_", and a leading dot is dropped, so the
// piece can never leave the folder.
QString safeFilePart(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    // Each character is kept or replaced one for one, so the length changes only when leading dots
    // are dropped.
    for (const QChar c : text) {
        // Code points below 0x20 are the control characters.
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            safe += u'_';
        else
            safe += c;
    }
    // Removing every leading dot, not just one, means a text made only of dots ends empty.
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    return safe;
}

// Fields are counted from 1, and a field past the end reads as the last one. For example, "5,ABC"
// gives "ABC" for fields 3 and 4, which then fail to parse as numbers and take their defaults.
// QStringList::split always returns at least one field, so constLast always has something to
// return.
QString fieldOf(const QStringList &fields, int n)
{
    return n <= fields.size() ? fields.at(n - 1) : fields.constLast();
}

} // namespace

QString SymbolFileVenueName(int venue)
{
    // Out-of-range numbers give an empty name instead of reading past the table.
    if (venue < 0 || venue >= VenueSlots)
        return {};
    return QString::fromLatin1(venueNames()[venue]);
}

QString FindSymbolFile(const QString &programFolder, int venue, const QString &name)
{
    const QDir folder(QDir(programFolder).filePath(QStringLiteral("Fix symbols")));
    const QString venueName = safeFilePart(SymbolFileVenueName(venue));
    // The array order is the lookup priority: the most specific file wins.
    const QString candidates[] = {
        venueName + u'_' + safeFilePart(name) + QLatin1String(".SYM"),
        venueName + QLatin1String(".SYM"),
        QStringLiteral("default.SYM"),
    };
    for (const QString &candidate : candidates) {
        const QFileInfo file(folder.filePath(candidate));
        // isFile rejects directories that happen to carry a candidate's name.
        if (file.isFile())
            return file.filePath();
    }
    return {};
}

std::vector<TInfoParaChar> ReadSymbolFileEntries(const QString &path)
{
    QFile file(path);
    // An empty path, which is FindSymbolFile's "nothing found", returns before any open is tried.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return ParseSymbolFileText(file.readAll());
}

std::vector<TInfoParaChar> ParseSymbolFileText(QByteArrayView bytes)
{
    std::vector<TInfoParaChar> entries;
    // Files are written by hand in the venue's 8-bit code page; Latin-1 keeps every byte.
    const QStringList lines =
        QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const QStringList fields = line.split(u',');
        bool ok = false;
        int number = fieldOf(fields, 1).trimmed().toInt(&ok);
        // An unreadable number takes the entry's position among those kept so far, so the third
        // kept entry gets 3.
        if (!ok)
            number = int(entries.size()) + 1;
        const QString symbolName = fieldOf(fields, 2).trimmed();
        int contract = fieldOf(fields, 3).trimmed().toInt(&ok);
        if (!ok)
            contract = 100000;
        int digits = fieldOf(fields, 4).trimmed().toInt(&ok);
        // Digits outside 0..MaxDigits fall back to 4, as an unreadable value does.
        if (!ok || digits < 0 || digits > TInfoParaChar::MaxDigits)
            digits = 4;

        // Spread, trade permission and lot limits are the same for every entry. The number is used
        // both as identifier and as write number.
        TInfoParaChar entry;
        entry.Name_many = symbolName;
        entry.Name_many_all = symbolName;
        entry.ident_many = number;
        entry.nmb_write = number;
        entry.Spred = 10000;
        entry.val_contract = contract;
        entry.SetDigits(digits);
        entry.MODE_TRADEALLOWED = 1;
        entry.MinLotInt = 1;
        entry.MaxLotInt = 100000000;
        entry.StepLotInt = 1;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<TInfoParaChar> ReadSymbolFile(const QString &programFolder, int venue,
                                          const QString &name)
{
    return ReadSymbolFileEntries(FindSymbolFile(programFolder, venue, name));
}
