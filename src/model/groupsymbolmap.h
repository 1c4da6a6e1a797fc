#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The lines an MT4 group's console settings (ListParamGroupUser) hold for the group setup:
//   <group symbol>&<clearing key>=<group name>&<clearing symbol>&   a symbol hedged to a symbol
//                                                                   of a clearing source
//   #<clearing key>=<pattern>                                       an extended pattern ("*=>*");
//                                                                   several lines share a name
//   manager_view_<manager>=on|off                                   who may see the group
//   Control_login=<login>, Control_source=<source key>             the controlling account
// Every line is found by its whole name (letter case ignored, as parameter names are), never by
// a part of it: key 2 never takes the lines of key 12, "#1" never those of "#12".

namespace GroupSymbolMap {

inline constexpr char ControlLogin[] = "Control_login";
inline constexpr char ControlSource[] = "Control_source";
inline constexpr char ManagerViewPrefix[] = "manager_view_";
// The pattern a new extended line starts with.
inline constexpr char NewPattern[] = "*=>*";

// One mapping of a group symbol to a clearing symbol.
struct MapEntry
{
    QString groupSymbol;
    QString clearingSymbol;
    int pkClearing = 0;
    QString groupName;

    bool operator==(const MapEntry &) const = default;
};

// "<group symbol>&<clearing key>".
QString mapName(const QString &groupSymbol, int pkClearing);
// The stored line of an entry.
QString mapLine(const MapEntry &entry);
// A mapping line read back; none for any other line (a name without "&" and an integer key
// after the last "&", or a value that is not "<group>&<symbol>&" with both parts non-empty).
// `nameOnly` also answers lines whose value is malformed (only the symbol and key are set).
std::optional<MapEntry> parseMapLine(const QString &line, bool nameOnly = false);

// "#<clearing key>".
QString extendedName(int pkClearing);
// The patterns of one clearing source, in list order.
QStringList extendedPatterns(const QStringList &params, int pkClearing);
// The list with every "#<key>" line taken out and one line per pattern appended.
QStringList replaceExtendedPatterns(const QStringList &params, int pkClearing,
                                    const QStringList &patterns);

QString managerViewName(const QString &manager);

// What one opening of the group setup decided, to be merged into the group's stored lines.
struct GroupSetupResult
{
    struct Control
    {
        int login = 0; // 0: no controlling account (both lines removed)
        int pkSource = 0;
    };

    int pkSource = 0; // the MT4 server that owns the group
    int pkGroup = -1;
    QString groupName;
    // The group symbols the setup showed (trade above 0); mappings of other symbols stay.
    QStringList shownSymbols;
    // Per clearing source the manager looked at: its complete mappings of the shown symbols.
    QMap<int, QList<MapEntry>> mappings;
    // Per clearing source whose extended patterns were saved: the patterns.
    QMap<int, QStringList> patterns;
    // Only when the managers' page was shown: each listed manager's check.
    std::optional<QMap<QString, bool>> managerViews;
    // Only when the controlling-account page was shown.
    std::optional<Control> control;
};

// The result applied to the group's lines as stored now: for each clearing source in
// `mappings`, the mapping lines of the shown symbols (whatever group they name) are replaced by
// the result's; extended lines of the sources in `patterns` are replaced; manager checks and the
// control account are written when present. Every other line stays as it is, in its place.
QStringList mergeGroupSetup(const QStringList &stored, const GroupSetupResult &result);

// The setup's working copy of a group's lines (main_String_List) and the mapping entries of the
// clearing source being edited. Choosing a clearing source puts the entries of the previous one
// back as lines and reads the chosen one's lines into entries, so switching away and back keeps
// unsaved entries.
class GroupSetupCopy final
{
public:
    enum class AddResult
    {
        Added,
        NoClearing,    // no clearing source chosen
        UnknownSymbol, // not a shown group symbol or not a symbol of the clearing source
        Duplicate,     // the same pair of the same source is already an entry
    };

    GroupSetupCopy(const QStringList &groupParams, const QString &groupName,
                   const QStringList &shownSymbols);

    // The clearing source and its symbol names. Its mapping lines of shown symbols become
    // entries (symbols from the last to the first, lines in list order); lines naming another
    // group or a clearing symbol the source no longer has are dropped.
    void chooseClearing(int pkClearing, const QStringList &clearingSymbols);
    int clearing() const { return m_clearing; }

    const QList<MapEntry> &entries() const { return m_entries; }
    AddResult add(const QString &groupSymbol, const QString &clearingSymbol);
    bool remove(int index);

    // The pairs (group symbol, clearing symbol) of the entries, for the copy buffer.
    QList<QPair<QString, QString>> copyPairs() const;
    // Adds the pairs as entries of the chosen clearing source, skipping what add() refuses.
    // The number added.
    int paste(const QList<QPair<QString, QString>> &pairs);

    // Extended patterns of the chosen clearing source, as the working copy holds them.
    QStringList patterns() const;
    void setPatterns(const QStringList &patterns);

    // The working copy with the entries written back as lines.
    QStringList workingList() const;
    // The mappings of every clearing source chosen so far and the patterns saved; manager
    // checks and the control account are the caller's.
    GroupSetupResult result() const;

private:
    void putBack();

    QStringList m_list;
    QString m_groupName;
    QStringList m_shown;
    int m_clearing = -1;
    QStringList m_clearingSymbols;
    QList<MapEntry> m_entries;
    QList<int> m_visited;
    QMap<int, QStringList> m_patterns;
};

} // namespace GroupSymbolMap
