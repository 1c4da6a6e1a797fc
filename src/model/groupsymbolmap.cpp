/*
 * Reads, writes and merges the mapping, extended-pattern, manager and control lines of an MT4
 * group's console settings, and keeps the working copy that a group setup edits. Names are matched
 * whole and without letter case. GroupSetupCopy holds the chosen clearing source's mappings as
 * entries apart from m_list: chooseClearing writes the previous source's entries back as lines
 * before pulling out the new source's lines. result() reads the mappings of every visited source
 * back from workingList(), and mergeGroupSetup applies that result to the lines as stored.
 */
#include "model/groupsymbolmap.h"

#include "foundation/paramlist.h"

#include <algorithm>

namespace GroupSymbolMap {

namespace {

QString lineName(const QString &line)
{
    // A line with no "=" gives an empty name and an empty value.
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals);
}

QString lineValue(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.mid(equals + 1);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isExtendedLine(const QString &line, int pkClearing)
{
    // The "=" must follow at least one character; for key 2 the name "#2" matches "#2=x" but not
    // "#12=x".
    return line.indexOf(u'=') > 0 && sameName(lineName(line), extendedName(pkClearing));
}

bool containsName(const QStringList &names, const QString &name)
{
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString &n) { return sameName(n, name); });
}

// A mapping line (well formed or not) of a shown symbol and that clearing source.
bool isShownMapLine(const QString &line, int pkClearing, const QStringList &shown)
{
    // nameOnly lets a line with a malformed value still be recognized by its name, so such a line
    // is replaced rather than left beside the new ones.
    const std::optional<MapEntry> entry = parseMapLine(line, true);
    return entry && entry->pkClearing == pkClearing && containsName(shown, entry->groupSymbol);
}

} // namespace

QString mapName(const QString &groupSymbol, int pkClearing)
{
    return groupSymbol + QLatin1Char('&') + QString::number(pkClearing);
}

QString mapLine(const MapEntry &entry)
{
    return mapName(entry.groupSymbol, entry.pkClearing) + QLatin1Char('=') + entry.groupName +
           QLatin1Char('&') + entry.clearingSymbol + QLatin1Char('&');
}

std::optional<MapEntry> parseMapLine(const QString &line, bool nameOnly)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0)
        return std::nullopt;
    const QString name = line.left(equals);
    // The last "&" splits off the key, so a group symbol may itself hold "&": "A&B&3" gives symbol
    // "A&B" and key 3.
    const qsizetype amp = name.lastIndexOf(u'&');
    if (amp <= 0)
        return std::nullopt;
    const QString keyText = name.mid(amp + 1);
    bool ok = false;
    const int key = keyText.toInt(&ok);
    // Only the canonical decimal form is a key: "012" or "+12" would make a second name for it.
    if (!ok || QString::number(key) != keyText)
        return std::nullopt;
    MapEntry entry;
    entry.groupSymbol = name.left(amp);
    entry.pkClearing = key;
    // A stored value ends in "&", so "G&SYM&" splits into three fields with an empty last one;
    // fewer than three means that trailing "&" is missing.
    const QStringList fields = line.mid(equals + 1).split(u'&');
    if (fields.size() >= 3 && !fields.at(0).isEmpty() && !fields.at(1).isEmpty()) {
        entry.groupName = fields.at(0);
        entry.clearingSymbol = fields.at(1);
    } else if (!nameOnly) {
        return std::nullopt;
    }
    // With nameOnly and a malformed value, groupName and clearingSymbol stay empty.
    return entry;
}

QString extendedName(int pkClearing)
{
    return QLatin1Char('#') + QString::number(pkClearing);
}

QStringList extendedPatterns(const QStringList &params, int pkClearing)
{
    QStringList patterns;
    for (const QString &line : params)
        if (isExtendedLine(line, pkClearing))
            patterns.append(lineValue(line));
    return patterns;
}

QStringList replaceExtendedPatterns(const QStringList &params, int pkClearing,
                                    const QStringList &patterns)
{
    QStringList out;
    // Every line of that key goes, so the patterns end up at the end of the list, in the given
    // order, even when empty.
    for (const QString &line : params)
        if (!isExtendedLine(line, pkClearing))
            out.append(line);
    // A pattern is typed by the manager: a line break in it must not start a key of its own
    // (a manager_view_ line would pass the main administrator's check for that key).
    for (const QString &pattern : patterns)
        out.append(extendedName(pkClearing) + QLatin1Char('=') + CleanParamValue(pattern));
    return out;
}

QString managerViewName(const QString &manager)
{
    return QLatin1String(ManagerViewPrefix) + manager;
}

QStringList mergeGroupSetup(const QStringList &stored, const GroupSetupResult &result)
{
    QStringList out;
    // A stored line is dropped when it maps a shown symbol for any source in result.mappings,
    // whatever group it names: with "EURUSD" shown and source 3 visited, "EURUSD&3=Other&X&" goes
    // too.
    for (const QString &line : stored) {
        bool replaced = false;
        for (auto it = result.mappings.cbegin(); it != result.mappings.cend() && !replaced; ++it)
            replaced = isShownMapLine(line, it.key(), result.shownSymbols);
        if (!replaced)
            out.append(line);
    }
    // The result's lines are appended after the kept ones, so replaced mappings move to the end.
    for (auto it = result.mappings.cbegin(); it != result.mappings.cend(); ++it)
        for (const MapEntry &entry : it.value())
            out.append(mapLine(entry));
    for (auto it = result.patterns.cbegin(); it != result.patterns.cend(); ++it)
        out = replaceExtendedPatterns(out, it.key(), it.value());
    if (result.managerViews) {
        for (auto it = result.managerViews->cbegin(); it != result.managerViews->cend(); ++it)
            SetParamOnOff(out, managerViewName(it.key()), it.value());
    }
    if (result.control) {
        // Login 0 sets both lines' values empty; otherwise both take the result's numbers.
        if (result.control->login == 0) {
            SetParamValue(out, QLatin1String(ControlLogin), QString());
            SetParamValue(out, QLatin1String(ControlSource), QString());
        } else {
            SetParamInt(out, QLatin1String(ControlLogin), result.control->login);
            SetParamInt(out, QLatin1String(ControlSource), result.control->pkSource);
        }
    }
    return out;
}

GroupSetupCopy::GroupSetupCopy(const QStringList &groupParams, const QString &groupName,
                               const QStringList &shownSymbols)
    : m_list(groupParams), m_groupName(groupName), m_shown(shownSymbols)
{
}

void GroupSetupCopy::putBack()
{
    // Entries return as lines at the end of m_list; clearing m_entries keeps a second call from
    // writing them twice.
    for (const MapEntry &entry : std::as_const(m_entries))
        m_list.append(mapLine(entry));
    m_entries.clear();
}

void GroupSetupCopy::chooseClearing(int pkClearing, const QStringList &clearingSymbols)
{
    putBack();
    m_clearing = pkClearing;
    m_clearingSymbols = clearingSymbols;
    // Records each source once, in the order it was first chosen; result() reports only these.
    if (!m_visited.contains(pkClearing))
        m_visited.append(pkClearing);
    // Each pass rebuilds m_list without this symbol's lines for the source, going from the last
    // symbol to the first, so the last shown symbol's entries come first.
    for (auto symbol = m_shown.crbegin(); symbol != m_shown.crend(); ++symbol) {
        const QString name = mapName(*symbol, pkClearing);
        QStringList kept;
        for (const QString &line : std::as_const(m_list)) {
            if (line.indexOf(u'=') <= 0 || !sameName(lineName(line), name)) {
                kept.append(line);
                continue;
            }
            // A line of this symbol and source: an entry when it names this group and a symbol
            // the source still has, otherwise dropped.
            const std::optional<MapEntry> entry = parseMapLine(line);
            // groupName is compared exactly, although the name match above ignores case.
            if (entry && entry->groupName == m_groupName &&
                m_clearingSymbols.contains(entry->clearingSymbol))
                add(*symbol, entry->clearingSymbol);
        }
        m_list = kept;
    }
}

GroupSetupCopy::AddResult GroupSetupCopy::add(const QString &groupSymbol,
                                              const QString &clearingSymbol)
{
    // Stays -1 until chooseClearing runs, so nothing is added before a source is chosen.
    if (m_clearing < 0)
        return AddResult::NoClearing;
    if (!m_shown.contains(groupSymbol) || !m_clearingSymbols.contains(clearingSymbol))
        return AddResult::UnknownSymbol;
    const MapEntry entry{groupSymbol, clearingSymbol, m_clearing, m_groupName};
    // Equality covers all four fields; source and group are the same for every entry, so a
    // repeated symbol pair is refused.
    if (m_entries.contains(entry))
        return AddResult::Duplicate;
    m_entries.append(entry);
    return AddResult::Added;
}

bool GroupSetupCopy::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    m_entries.removeAt(index);
    return true;
}

QList<QPair<QString, QString>> GroupSetupCopy::copyPairs() const
{
    QList<QPair<QString, QString>> pairs;
    for (const MapEntry &entry : m_entries)
        pairs.append({entry.groupSymbol, entry.clearingSymbol});
    return pairs;
}

int GroupSetupCopy::paste(const QList<QPair<QString, QString>> &pairs)
{
    int added = 0;
    for (const auto &pair : pairs)
        if (add(pair.first, pair.second) == AddResult::Added)
            ++added;
    return added;
}

QStringList GroupSetupCopy::patterns() const
{
    return extendedPatterns(m_list, m_clearing);
}

void GroupSetupCopy::setPatterns(const QStringList &patterns)
{
    if (m_clearing < 0)
        return;
    m_list = replaceExtendedPatterns(m_list, m_clearing, patterns);
    // Kept per source for result(); a later call for the same source overwrites it.
    m_patterns.insert(m_clearing, patterns);
}

QStringList GroupSetupCopy::workingList() const
{
    QStringList list = m_list;
    for (const MapEntry &entry : m_entries)
        list.append(mapLine(entry));
    return list;
}

GroupSetupResult GroupSetupCopy::result() const
{
    GroupSetupResult result;
    result.groupName = m_groupName;
    result.shownSymbols = m_shown;
    result.patterns = m_patterns;
    const QStringList list = workingList();
    // An unvisited source gets no key, so the merge leaves its lines alone. A visited source with
    // no entries gets an empty list, which clears its mappings of shown symbols on merge.
    for (int pkClearing : m_visited) {
        QList<MapEntry> entries;
        for (const QString &line : list) {
            const std::optional<MapEntry> entry = parseMapLine(line);
            if (entry && entry->pkClearing == pkClearing && entry->groupName == m_groupName &&
                m_shown.contains(entry->groupSymbol))
                entries.append(*entry);
        }
        result.mappings.insert(pkClearing, entries);
    }
    return result;
}

} // namespace GroupSymbolMap
