#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The filter family: every view with a filter panel keeps its own named filters, each a
// parameter list stored in the local settings under the view's register name. A stored list is
// read once, when it is chosen, edited or loaded, into a FilterValue; the views' predicates read
// only that value, never the list's text.

enum class FilterMember
{
    Trades,     // "Trd": positions and pending orders of the Trades tab
    Accounts,   // "Acc": the Accounts tab
    Clearing,   // "Clp": the clearing panel's orders
    Prices,     // "Prc": the Last price tab
    Report1,    // "Rp1": the performance report
    Report2,    // "Rp2": the scalpers report
    Monitoring, // "": the monitoring report
    FixOrders,  // "FXo": the clearing panel's FIX orders
    CopyMaster, // "Cms": the copier's master accounts
    CopySlave,  // "Csl": the copier's slave accounts
    Groups,     // "Grs": the accounts of the Groups tab's Dealing page
    Export,     // "Exp": the trade export
};
inline constexpr int FilterMemberCount = 12;

// The name under which a member keeps its filters in the local settings (empty for monitoring).
QString FilterRegisterName(FilterMember member);
// The caption of the member's filter dialog.
QString FilterDialogCaption(FilterMember member);

// Which parts of the common dialog a member shows.
struct FilterDialogParts
{
    bool mt4Page = true;
    bool groupPage = true;
    bool userPage = true;
    bool loginAndName = true;
};
FilterDialogParts FilterPartsOf(FilterMember member);

// Keys of group settings: the prefix ("GroupMT4", "GroupBridge", "groupSymbol") followed by the
// group's name, in which "%", "=" and control characters are written as "%" and two hex digits
// (a name holding "=" would otherwise read back as another key, a line break as another line).
// A dealing group named "Null" has its "N" written so, as "GroupBridgeNull" is the entry
// "Group no". Names without those characters keep the plain form older filters stored.
QString FilterGroupKey(const QString &prefix, const QString &groupName);

// A group name as a hash key that ignores letter case, as parameter names do.
struct FoldedName
{
    QString name;
    bool operator==(const FoldedName &other) const
    {
        return name.compare(other.name, Qt::CaseInsensitive) == 0;
    }
};
size_t qHash(const FoldedName &key, size_t seed = 0) noexcept;

// An account picked on the "User" page: by source key and login. Filters stored by older
// consoles name the login alone (source -1), which matches that login on any source.
struct PickedAccount
{
    int source = -1;
    int login = 0;
    bool operator==(const PickedAccount &other) const
    {
        return source == other.source && login == other.login;
    }
};

// One stored filter read into plain values. A key that is missing restricts nothing: groups are
// shown unless their key is "off", picked accounts apply only when "FilterOn" is "on".
struct FilterValue
{
    FilterMember member = FilterMember::Trades;
    // False when the stored text is not a parameter list (a line without a name and "="): such
    // a filter hides nothing, and its panel says so.
    bool readable = true;

    // --- common part
    int login = 0;                     // "login": 1 or more lets only that login pass
    QString nameUser;                  // "name_user": when set, only that exact account name passes
    QHash<FoldedName, bool> mt4Groups; // "GroupMT4" + name: true on, false off
    bool groupBridgeNull = true;       // "GroupBridgeNull" not "off"
    QHash<FoldedName, bool> bridgeGroups; // "GroupBridge" + name
    bool filterOn = false;                // "FilterOn" is "on"
    QList<PickedAccount> picked;          // "SelectUser" + i with "SelectSource" + i, in order
    QSet<qint64> pickedKeys;              // (source << 32) | login of the picked with a source
    QSet<int> pickedLogins;               // logins of the picked stored without a source

    // --- Trades ("Trd")
    int typeShowClearing = 0;    // "TypeShowClearing": 0 all, 1 only cleared, 2 only not cleared
    double maxPositionTrade = 0; // "maxPositionTrade": lots
    int typeShowErrorOrders = 0; // "TypeShowErrorOrders": 0 all, 1 only true, 2 only error
    bool showHiddenOrderMain = false; // "ShowHiddenOrderMain"

    // --- Accounts ("Acc"): the "Exclude" boxes, ticked unless "off"
    bool excludeReadOnly = true;        // "ShowReadOnly"
    bool excludeNeverTraded = true;     // "ShowNeverTraded"
    bool excludeNegativeBalance = true; // "ShowNegativeBalance"
    bool excludeCreditIssued = true;    // "ShowCreditIssued"
    bool excludeZeroBalance = true;     // "ShowZeroBalance"
    bool excludeDisabled = true;        // "ShowDisabled": kept, not applied
    bool excludeNoOpenTrades = true;    // "ShowNoOpenTrades"

    // --- Clearing ("Clp"): boxes ticked unless "off"
    int userServer = -1;        // "UserServer"
    bool clSuccessfully = true; // "Cl_successfully": hides orders without a partner
    bool clIncorrect = true;    // "Cl_incorrect": hides orders with a partner
    bool clWithoutHyst = true;  // "Cl_WithoutHyst": hides closed orders

    // --- Prices ("Prc")
    QString suff;               // "Suff"
    bool currencyPairs = true;  // "CurrencyPairs"
    bool showRest = true;       // "ShowRest"
    bool onlyRealSymbol = true; // "OnlyRealSymbol"

    // --- Monitoring
    int settingCopyer = 0;                // "SettingCopyer_Monitoring": 0 all, 1 A-book, 2 B-book
    QHash<FoldedName, bool> symbolGroups; // "groupSymbol" + name

    // --- FIX orders ("FXo")
    bool showHiddenFix = false; // "ShowHiddenFIXClearing": hidden orders are listed too
    int typeShowFix = 0;        // "TypeShowFIXClearing": 0 joint, 1 all

    // --- Export ("Exp")
    int valuePL = 0;         // "ValuePL": percent
    int exportTypeOrder = 0; // "ExportTypeOrder": 0 history, 1 open, 2 all
    int exportRegimCopy = 2; // "ExportRegimCopy": 0 with partner, 1 without, other all

    // Whether a group is ticked: its key is not "off" (a group the filter does not name is).
    bool mt4GroupShown(const QString &name) const;
    bool bridgeGroupShown(const QString &name) const;
    bool symbolGroupShown(const QString &name) const;
    // Whether "FilterOn" lets the account pass.
    bool pickedAccount(int source, int login) const;
};

// Reads a stored parameter list; never fails (an unreadable list gives `readable` false).
FilterValue ParseFilter(FilterMember member, const QStringList &params);

// The picked accounts as written: "CountSelectUser", then "SelectUser" + i (the login, as older
// consoles read it) and "SelectSource" + i (the source key).
void WritePickedAccounts(QStringList &params, const QList<PickedAccount> &picked);

// How much of a list of groups a filter lets through (the monitoring's summary): 0 when all
// of them (no restriction needed), 1 when at most half, 2 when more than half but not all.
// No groups: 0.
int FilterGroupSummary(const QHash<FoldedName, bool> &keys, const QStringList &groupNames);
