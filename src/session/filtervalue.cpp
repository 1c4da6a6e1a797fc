/*
 * Turns a stored filter's "name=value" lines into a FilterValue and supplies what surrounds it:
 * per-member register names, dialog captions and dialog parts, the escaping of group names into
 * line names and its reverse, the group and picked-account lookups, writing the picked list back
 * and a summary of how many groups a key set shows. Group lines are read directly by ParseFilter,
 * with keys compared case-insensitively through FoldedName and its qHash; every other value comes
 * through the param-list getters. A line that cannot be split makes the whole value unreadable,
 * which the filter predicates treat as "hide nothing".
 */
#include "session/filtervalue.h"

#include "foundation/paramlist.h"

namespace {

// Line-name prefixes, matched case-insensitively; for the group prefixes the escaped group name
// follows directly.
const QLatin1String GroupMT4("GroupMT4");
const QLatin1String GroupBridge("GroupBridge");
const QLatin1String GroupBridgeNull("GroupBridgeNull");
const QLatin1String GroupSymbol("groupSymbol");
const QLatin1String SelectUser("SelectUser");
const QLatin1String SelectSource("SelectSource");

// Characters that would split the line ("="), be mistaken for an escape ("%") or break the line
// apart.
bool mustEscape(QChar c)
{
    return c == u'%' || c == u'=' || c.category() == QChar::Other_Control ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Any character that is not a hex digit gives -1, so the caller can leave the "%" as it is.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    return -1;
}

// One "%XX" per UTF-8 byte in upper-case hex: "=" becomes "%3D", while a separator takes three
// escapes.
QString escaped(QChar c)
{
    // Every character escaped here is below U+0100 but the two Unicode separators.
    QString text;
    for (const char byte : QString(c).toUtf8())
        text += u'%' + QStringLiteral("%1").arg(uchar(byte), 2, 16, QChar(u'0')).toUpper();
    return text;
}

// Reverses FilterGroupKey's escapes; a "%" not followed by two hex digits stays as it is (a
// name stored by an older console).
QString unescapedName(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs two characters after the "%": in "A%41" the escape at 1 is read, a trailing "%4"
        // is kept.
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 2;
                any = true;
                continue;
            }
        }
        // Collected as bytes and decoded together so that a character escaped as several bytes is
        // rebuilt.
        bytes.append(QString(text[i]).toUtf8());
    }
    return any ? QString::fromUtf8(bytes) : text.toString();
}

// An empty key set shows every group, and a group absent from the set is shown too; only a key
// stored as off hides.
bool groupShown(const QHash<FoldedName, bool> &keys, const QString &name)
{
    if (keys.isEmpty())
        return true;
    const auto it = keys.constFind(FoldedName{name});
    return it == keys.cend() || *it;
}

bool notOff(const QString &value)
{
    // Any value but exactly "off", empty included, counts as on.
    return value != QLatin1String("off");
}

qint64 accountKey(int source, int login)
{
    // Source in the high 32 bits, login as unsigned low 32 bits so a negative login cannot spill
    // into the source: source 2, login 5 give (2 << 32) | 5.
    return (qint64(source) << 32) | quint32(login);
}

} // namespace

// Folding each character keeps names differing only in case on the same hash.
size_t qHash(const FoldedName &key, size_t seed) noexcept
{
    // Case folding per character, without building a folded copy of the name.
    size_t hash = seed ^ 0x9e3779b9u;
    for (const QChar c : key.name)
        hash = hash * 1000003u ^ c.toCaseFolded().unicode();
    return hash;
}

// Monitoring has no register name.
QString FilterRegisterName(FilterMember member)
{
    switch (member) {
    case FilterMember::Trades:
        return QStringLiteral("Trd");
    case FilterMember::Accounts:
        return QStringLiteral("Acc");
    case FilterMember::Clearing:
        return QStringLiteral("Clp");
    case FilterMember::Prices:
        return QStringLiteral("Prc");
    case FilterMember::Report1:
        return QStringLiteral("Rp1");
    case FilterMember::Report2:
        return QStringLiteral("Rp2");
    case FilterMember::Monitoring:
        return {};
    case FilterMember::FixOrders:
        return QStringLiteral("FXo");
    case FilterMember::CopyMaster:
        return QStringLiteral("Cms");
    case FilterMember::CopySlave:
        return QStringLiteral("Csl");
    case FilterMember::Groups:
        return QStringLiteral("Grs");
    case FilterMember::Export:
        return QStringLiteral("Exp");
    }
    return {};
}

QString FilterDialogCaption(FilterMember member)
{
    switch (member) {
    case FilterMember::Trades:
        return QStringLiteral("Filter trade");
    case FilterMember::Accounts:
        return QStringLiteral("Accounts Filter Settings");
    case FilterMember::Clearing:
        return QStringLiteral("FormFilterClearingNew");
    case FilterMember::Prices:
        return QStringLiteral("FormFilterPrice");
    case FilterMember::Report1:
        return QStringLiteral("Filter User");
    case FilterMember::Report2:
        return QStringLiteral("FormFilterUserReport2");
    case FilterMember::Monitoring:
        return QStringLiteral("Report settings :Monitoring ");
    case FilterMember::FixOrders:
        return {};
    case FilterMember::CopyMaster:
        return QStringLiteral("FormFilterUserMaster");
    case FilterMember::CopySlave:
        return QStringLiteral("FormFilterUserSlave");
    case FilterMember::Groups:
        return QStringLiteral("Filter user");
    case FilterMember::Export:
        return QStringLiteral("Filter trade for export");
    }
    return {};
}

// Members not listed keep the struct's default parts; Prices and FixOrders turn all four off.
FilterDialogParts FilterPartsOf(FilterMember member)
{
    FilterDialogParts parts;
    switch (member) {
    case FilterMember::Accounts:
    case FilterMember::Monitoring:
        parts.loginAndName = false;
        break;
    case FilterMember::Clearing:
        parts.mt4Page = false;
        parts.groupPage = false;
        parts.loginAndName = false;
        break;
    case FilterMember::Prices:
    case FilterMember::FixOrders:
        parts = FilterDialogParts{false, false, false, false};
        break;
    case FilterMember::Groups:
        parts.groupPage = false;
        break;
    default:
        break;
    }
    return parts;
}

QString FilterGroupKey(const QString &prefix, const QString &groupName)
{
    QString key = prefix;
    key.reserve(prefix.size() + groupName.size());
    for (qsizetype i = 0; i < groupName.size(); ++i) {
        const QChar c = groupName[i];
        // Only the whole name "Null", in any case, under the GroupBridge prefix: its first
        // character is escaped ("null" gives "GroupBridge%6Eull") so the key never reads as the
        // GroupBridgeNull switch.
        const bool nullName = i == 0 && prefix == GroupBridge &&
                              groupName.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0;
        if (mustEscape(c) || nullName)
            key += escaped(c);
        else
            key += c;
    }
    return key;
}

bool FilterValue::mt4GroupShown(const QString &name) const
{
    return groupShown(mt4Groups, name);
}

bool FilterValue::bridgeGroupShown(const QString &name) const
{
    return groupShown(bridgeGroups, name);
}

bool FilterValue::symbolGroupShown(const QString &name) const
{
    return groupShown(symbolGroups, name);
}

bool FilterValue::pickedAccount(int source, int login) const
{
    // An account matches by its source and login, or by login alone for an account picked without
    // a source.
    return pickedKeys.contains(accountKey(source, login)) || pickedLogins.contains(login);
}

FilterValue ParseFilter(FilterMember member, const QStringList &params)
{
    FilterValue value;
    value.member = member;
    // Group keys are read from the lines themselves, first line of a name winning, as the
    // list's own readers do.
    bool nullSeen = false;
    // Blank lines are ignored; a line with no "=", or one starting with it, makes the value
    // unreadable but parsing goes on.
    for (const QString &line : params) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            value.readable = false;
            continue;
        }
        const QStringView name = QStringView(line).left(equals);
        const QString text = line.mid(equals + 1);
        // The first line of a group wins; later duplicates, even differing in case, are ignored.
        const auto take = [&](QHash<FoldedName, bool> &keys, qsizetype prefixLength) {
            const FoldedName group{unescapedName(name.mid(prefixLength))};
            if (!keys.contains(group))
                keys.insert(group, notOff(text));
        };
        // Checked before the GroupBridge prefix, which it starts with; only its first line counts.
        if (name.compare(GroupBridgeNull, Qt::CaseInsensitive) == 0) {
            if (!nullSeen)
                value.groupBridgeNull = notOff(text);
            nullSeen = true;
        } else if (name.startsWith(GroupMT4, Qt::CaseInsensitive)) {
            take(value.mt4Groups, GroupMT4.size());
        } else if (name.startsWith(GroupBridge, Qt::CaseInsensitive)) {
            take(value.bridgeGroups, GroupBridge.size());
        } else if (name.startsWith(GroupSymbol, Qt::CaseInsensitive)) {
            take(value.symbolGroups, GroupSymbol.size());
        }
    }

    value.login = GetParamIntDef(params, QStringLiteral("login"), 0);
    value.nameUser = GetParamValue(params, QStringLiteral("name_user"));
    value.filterOn = GetParamOnOff(params, QStringLiteral("FilterOn"), false);
    const int count = qMax(0, GetParamIntDef(params, QStringLiteral("CountSelectUser"), 0));
    // The 1000000 cap bounds the loop when the stored count is huge.
    for (int i = 0; i < count && i < 1000000; ++i) {
        const QString number = QString::number(i);
        PickedAccount account;
        account.login = GetParamIntDef(params, SelectUser + number, -1);
        account.source = GetParamIntDef(params, SelectSource + number, -1);
        value.picked.push_back(account);
        // A pick with a source is matched by key; one without a source, by login only.
        if (account.source >= 0)
            value.pickedKeys.insert(accountKey(account.source, account.login));
        else
            value.pickedLogins.insert(account.login);
    }

    value.typeShowClearing = GetParamIntDef(params, QStringLiteral("TypeShowClearing"), 0);
    value.maxPositionTrade = GetParamFloat(params, QStringLiteral("maxPositionTrade"));
    value.typeShowErrorOrders = GetParamIntDef(params, QStringLiteral("TypeShowErrorOrders"), 0);
    value.showHiddenOrderMain = GetParamOnOff(params, QStringLiteral("ShowHiddenOrderMain"), false);

    // Each "Show…" line feeds the matching exclude flag as GetParamNotOff reads it.
    value.excludeReadOnly = GetParamNotOff(params, QStringLiteral("ShowReadOnly"));
    value.excludeNeverTraded = GetParamNotOff(params, QStringLiteral("ShowNeverTraded"));
    value.excludeNegativeBalance = GetParamNotOff(params, QStringLiteral("ShowNegativeBalance"));
    value.excludeCreditIssued = GetParamNotOff(params, QStringLiteral("ShowCreditIssued"));
    value.excludeZeroBalance = GetParamNotOff(params, QStringLiteral("ShowZeroBalance"));
    value.excludeDisabled = GetParamNotOff(params, QStringLiteral("ShowDisabled"));
    value.excludeNoOpenTrades = GetParamNotOff(params, QStringLiteral("ShowNoOpenTrades"));

    value.userServer = GetParamIntDef(params, QStringLiteral("UserServer"), -1);
    value.clSuccessfully = GetParamNotOff(params, QStringLiteral("Cl_successfully"));
    value.clIncorrect = GetParamNotOff(params, QStringLiteral("Cl_incorrect"));
    value.clWithoutHyst = GetParamNotOff(params, QStringLiteral("Cl_WithoutHyst"));

    value.suff = GetParamValue(params, QStringLiteral("Suff"));
    value.currencyPairs = GetParamNotOff(params, QStringLiteral("CurrencyPairs"));
    value.showRest = GetParamNotOff(params, QStringLiteral("ShowRest"));
    value.onlyRealSymbol = GetParamNotOff(params, QStringLiteral("OnlyRealSymbol"));

    value.settingCopyer = GetParamIntDef(params, QStringLiteral("SettingCopyer_Monitoring"), 0);

    value.showHiddenFix = GetParamOnOff(params, QStringLiteral("ShowHiddenFIXClearing"), false);
    value.typeShowFix = GetParamIntDef(params, QStringLiteral("TypeShowFIXClearing"), 0);

    value.valuePL = GetParamIntDef(params, QStringLiteral("ValuePL"), 0);
    value.exportTypeOrder = GetParamIntDef(params, QStringLiteral("ExportTypeOrder"), 0);
    // The default 2 is the value ExportRuleHides treats as hiding no row.
    value.exportRegimCopy = GetParamIntDef(params, QStringLiteral("ExportRegimCopy"), 2);
    return value;
}

void WritePickedAccounts(QStringList &params, const QList<PickedAccount> &picked)
{
    // Entries above the new count are removed, so a shorter list leaves nothing behind.
    const int before = qMax(0, GetParamIntDef(params, QStringLiteral("CountSelectUser"), 0));
    // With an old count of 5 and 3 picks, entries 3 and 4 are emptied.
    for (int i = int(picked.size()); i < before; ++i) {
        SetParamValue(params, SelectUser + QString::number(i), {});
        SetParamValue(params, SelectSource + QString::number(i), {});
    }
    SetParamInt(params, QStringLiteral("CountSelectUser"), int(picked.size()));
    for (int i = 0; i < picked.size(); ++i) {
        SetParamInt(params, SelectUser + QString::number(i), picked[i].login);
        // A pick without a source empties the source value so one stored earlier at that index is
        // not left behind.
        if (picked[i].source >= 0)
            SetParamInt(params, SelectSource + QString::number(i), picked[i].source);
        else
            SetParamValue(params, SelectSource + QString::number(i), {});
    }
}

// Answers 0 when there are no names or every name is shown, 1 when at most half are shown, 2 when
// more: with 5 names, 2 shown give 1 and 3 shown give 2.
int FilterGroupSummary(const QHash<FoldedName, bool> &keys, const QStringList &groupNames)
{
    const qsizetype n = groupNames.size();
    if (n == 0)
        return 0;
    qsizetype shown = 0;
    for (const QString &name : groupNames)
        shown += groupShown(keys, name) ? 1 : 0;
    if (shown == n)
        return 0;
    return shown <= n / 2 ? 1 : 2;
}
