/*
 * Turns one account into the cells, sort values, colour, menu and questions of the accounts grid.
 * Currency, MT4 group, balance, deposits, equity and dealing group come through
 * AccountShownFigures, which for an account with a controlling account reads that one; the margin
 * state, login, name, book and free margin are read from the account itself. Dealing groups are
 * found only through the context's lookup function, and the menu and question helpers turn the
 * account's book, source kind and rights into captions and yes/no texts.
 */
#include "views/accounts/accountrows.h"

#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "model/groupbridge.h"
#include "model/managerrights.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/viewfilter.h"

#include <algorithm>

namespace {

// Margin call and stop-out are written in this green (a Windows colour value).
constexpr int MarginStateColor = 32768;

// No group when the context has no lookup or the key is 0 or negative; the lookup itself may still
// return null.
const TGroupBridge *groupOf(const TUserBridge &shown, const AccountRowContext &context)
{
    if (!context.dealingGroup || shown.PK_GROUP_BRIDGE_Dealing <= 0)
        return nullptr;
    return context.dealingGroup(shown.PK_GROUP_BRIDGE_Dealing);
}

QString marginStateText(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("Margin");
    case 2:
        return QStringLiteral("Stop");
    default:
        return {};
    }
}

// Balance, results and equity use the shown account's figures, while free margin and clearing lots
// are read from the account itself. Example: balance 1200, deposits 1000 and equity 1150 give
// ClosedResult 200 and OpenResult -50.
double moneyValue(const TUserBridge &user, AccountColumn column)
{
    const TUserBridge &shown = AccountShownFigures(user);
    switch (column) {
    case AccountColumn::Balance:
        return shown.balance;
    case AccountColumn::ClosedResult:
        return shown.balance - shown.deposite;
    case AccountColumn::OpenResult:
        return shown.equity - shown.balance;
    case AccountColumn::Equity:
        return shown.equity;
    case AccountColumn::FreeMargin:
        return user.freemargin;
    case AccountColumn::ClearingLots:
        return AccountClearingLots(user);
    default:
        return 0;
    }
}

bool isMoney(AccountColumn column)
{
    // Relies on the enum order: Balance through ClearingLots are contiguous, so the money columns
    // are exactly this range.
    return column >= AccountColumn::Balance && column <= AccountColumn::ClearingLots;
}

} // namespace

QString AccountColumnTitle(AccountColumn column, const TSource *source)
{
    switch (column) {
    case AccountColumn::Number:
        return {};
    case AccountColumn::MarginState:
        return QStringLiteral("S");
    case AccountColumn::EquityFlag:
        return QStringLiteral("E");
    case AccountColumn::Login:
        return QStringLiteral("Account");
    case AccountColumn::Name:
        return QStringLiteral("Name");
    case AccountColumn::Currency:
        return QStringLiteral("CCY");
    case AccountColumn::Book: {
        // A source that is not a main QOR source gets "A-B"; a QOR one reads "Block/Link" only
        // when its control_margin parameter names a source its list knows, else "Block".
        if (!source || !source->GetMainQOR())
            return QStringLiteral("A-B");
        const QString control =
            GetParamValue(source->ListParamSource, QStringLiteral("control_margin"));
        const bool linked = source->List() && !control.isEmpty() &&
                            source->List()->GetSourceName(control) != nullptr;
        return linked ? QStringLiteral("Block/Link") : QStringLiteral("Block");
    }
    case AccountColumn::DealingGroup:
        return QStringLiteral("Groups br");
    case AccountColumn::GroupMT4:
        return QStringLiteral("Groups MT4");
    case AccountColumn::Balance:
        return QStringLiteral("Balance");
    case AccountColumn::ClosedResult:
        return QStringLiteral("P\\L");
    case AccountColumn::OpenResult:
        return QStringLiteral("Open P\\L");
    case AccountColumn::Equity:
        return QStringLiteral("Equity");
    case AccountColumn::FreeMargin:
        return QStringLiteral("Free MRG");
    case AccountColumn::ClearingLots:
        return QStringLiteral("CLH Lots");
    case AccountColumn::ColumnCount:
        break;
    }
    return {};
}

const TUserBridge &AccountShownFigures(const TUserBridge &user)
{
    const TUserBridge *control = user.GetUserSrcQOR();
    return control ? *control : user;
}

int AccountRowColor(const TUserBridge &user, const AccountRowContext &context)
{
    // A colour the manager chose wins; 0 or below means none was chosen, and the dealing group of
    // the shown account decides instead.
    if (user.Color_Grid > 0)
        return user.Color_Grid;
    if (const TGroupBridge *group = groupOf(AccountShownFigures(user), context))
        return group->Color_group;
    return TGroupBridge::DefaultColor;
}

double AccountClearingLots(const TUserBridge &user)
{
    double lots = 0;
    for (const auto &order : user.ListOrderUser()) {
        const TOrderMainNew *partner = order->Order_CL;
        // Orders with no clearing partner and pending orders add nothing.
        if (!partner || order->IsPending())
            continue;
        const double contract = partner->ContractSize();
        // The partner's value is divided by the partner's own contract size; a size of zero or
        // below is skipped rather than divided by. Example: value 200000 with contract size 100000
        // adds 2 lots.
        if (contract > 0)
            lots += partner->ValueOrder / contract;
    }
    return lots;
}

GridCell AccountCell(const TUserBridge &user, AccountColumn column,
                     const AccountRowContext &context)
{
    GridCell cell;
    // Every cell, whatever its column, carries the row colour as its background.
    cell.background = WindowsColor(AccountRowColor(user, context));
    const TUserBridge &shown = AccountShownFigures(user);
    switch (column) {
    case AccountColumn::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case AccountColumn::MarginState:
        cell.text = marginStateText(user.status_margin);
        // The green foreground is set only for states 1 and 2; any other state leaves an empty
        // cell in the default text colour.
        if (!cell.text.isEmpty())
            cell.foreground = WindowsColor(MarginStateColor);
        break;
    case AccountColumn::EquityFlag:
        // A space rather than empty text when the flag is off.
        cell.text = user.Key_equity ? QStringLiteral("E") : QStringLiteral(" ");
        break;
    case AccountColumn::Login:
        cell.text = QString::number(user.Login);
        break;
    case AccountColumn::Name:
        cell.text = user.GetnameUserView();
        break;
    case AccountColumn::Currency:
        cell.text = shown.Valuta;
        break;
    case AccountColumn::Book:
        cell.text = user.GetNameAB_Copyer();
        break;
    case AccountColumn::DealingGroup:
        if (const TGroupBridge *group = groupOf(shown, context))
            cell.text = group->name_group;
        break;
    case AccountColumn::GroupMT4:
        cell.text = shown.group_mt4;
        break;
    case AccountColumn::ColumnCount:
        break;
    default:
        // The columns left here are the money columns, written through FloatText2.
        cell.text = FloatText2(moneyValue(user, column));
        break;
    }
    return cell;
}

QVariant AccountSortValue(const TUserBridge &user, AccountColumn column,
                          const AccountRowContext &context)
{
    // Login and margin state sort as integers and money columns as doubles; every other column
    // sorts by its cell text, so the dealing group sorts by its name.
    if (column == AccountColumn::Login)
        return user.Login;
    if (column == AccountColumn::MarginState)
        return user.status_margin;
    if (isMoney(column))
        return moneyValue(user, column);
    return AccountCell(user, column, context).text;
}

bool AccountRowShown(const TUserBridge &user, const ManagerRights &rights, const ViewFilter &filter)
{
    return ActionRights::SeesAccount(rights, &user) && !filter.hidesAccount(user);
}

bool AccountsPageShown(const ManagerRights &rights)
{
    // Needs both a logged-in manager and the view right "Account"; this is separate from the sight
    // of single accounts.
    return rights.isLoggedIn() && rights.GetParamView(QStringLiteral("Account"));
}

bool AccountsPageSource(const TSource &source)
{
    return source.GetServerMT4() || source.GetMainQOR();
}

AccountMenuItems AccountMenuFor(const TUserBridge &user, const ManagerRights &rights,
                                bool databaseOk, bool linkUp)
{
    AccountMenuItems items;
    // Without sight of the account every item stays false, so opens() is false and no menu shows.
    if (!ActionRights::SeesAccount(rights, &user))
        return items;
    const bool edit = rights.GetParamEdit(QStringLiteral("Account"));
    const TSource *source = user.Parent;
    const bool fix = source && source->GetMainQOR();
    items.colorGlobal = true;
    items.colorLocal = true;
    // The book switch needs the edit right and an MT4 server or QOR source. A QOR source toggles
    // "Block"/"UnBlock" by AB_Copyer 1 and asks nothing; an MT4 server asks before moving from
    // book 0 to B, or otherwise to A.
    if (edit && source && (source->GetServerMT4() || fix)) {
        items.switchBook = true;
        if (fix) {
            items.switchCaption =
                user.AB_Copyer == 1 ? QStringLiteral("UnBlock") : QStringLiteral("Block");
        } else if (user.AB_Copyer == 0) {
            items.switchCaption = QStringLiteral("Switch to B book");
            items.switchQuestion = QStringLiteral("Change to B book?");
        } else {
            items.switchCaption = QStringLiteral("Switch to A book");
            items.switchQuestion = QStringLiteral("Change to A book?");
        }
    }
    items.dealingGroup = edit;
    items.clearingCopy = edit;
    items.editCopy = edit;
    // The account window opens for whoever sees the account: read-only without the edit right.
    items.trades = true;
    // Editing and deleting the account need the edit right, a QOR source and a working database.
    items.editUser = edit && fix && databaseOk;
    items.deleteUser = items.editUser;
    // The stop-out unblock is offered whenever the margin state is 2, but enabled only with the
    // edit right and the link up.
    items.unblockStopOut = user.status_margin == 2;
    items.unblockStopOutEnabled = items.unblockStopOut && edit && linkUp;
    return items;
}

QList<std::pair<QString, QString>> ClearingCopyValues(const TUserBridge &user,
                                                      const std::vector<int> &clearingKeys,
                                                      int chosenPk)
{
    const QString prefix = QStringLiteral("copy_");
    // Starts from the given clearing keys; every key below is added only once.
    std::vector<int> keys = clearingKeys;
    // Targets the account copies to now, whether or not they are clearing sources still.
    for (const QString &line : user.Listparam) {
        const qsizetype equals = line.indexOf(u'=');
        if (!line.startsWith(prefix) || equals < 0)
            continue;
        bool isNumber = false;
        // The text between "copy_" and "=" must parse as an integer, so a line such as "copy_x=on"
        // is skipped.
        const int pk = line.mid(prefix.size(), equals - prefix.size()).toInt(&isNumber);
        if (isNumber && std::find(keys.begin(), keys.end(), pk) == keys.end())
            keys.push_back(pk);
    }
    // A negative chosenPk, such as -1, adds no key and matches none, so every key is wanted "off".
    if (chosenPk >= 0 && std::find(keys.begin(), keys.end(), chosenPk) == keys.end())
        keys.push_back(chosenPk);
    QList<std::pair<QString, QString>> values;
    for (const int pk : keys) {
        const QString key = prefix + QString::number(pk);
        const QString wanted = pk == chosenPk ? QStringLiteral("on") : QStringLiteral("off");
        // Example: keys 5 and 7, chosen 7, Listparam holding copy_5=on gives copy_5 off and copy_7
        // on; had copy_7 already been on, only copy_5 would be returned.
        const QString stored = GetParamValue(user.Listparam, key);
        // A missing key already means off.
        if (stored == wanted || (wanted == QLatin1String("off") && stored.isEmpty()))
            continue;
        values.append({key, wanted});
    }
    return values;
}

QString ClearingCopyQuestion(const TUserBridge &user, const QString &targetName)
{
    if (targetName.isEmpty())
        return QStringLiteral("Do not copy the trades of account %1?").arg(user.Login);
    return QStringLiteral("Copy the trades of account %1 to %2?").arg(user.Login).arg(targetName);
}

QString DealingGroupBookQuestion(const TUserBridge &user, int groupRegim)
{
    // Empty when the account's AB_Copyer already equals the group's regime.
    if (user.AB_Copyer == groupRegim)
        return {};
    // On a QOR source regime 1 reads "Block" and any other "Copy"; on other sources 0 and 1 name
    // the A and B books and any other value is shown as its number.
    const bool fix = user.Parent && user.Parent->GetMainQOR();
    QString book;
    if (fix)
        book = groupRegim == 1 ? QStringLiteral("Block") : QStringLiteral("Copy");
    else if (groupRegim == 0 || groupRegim == 1)
        book = groupRegim == 0 ? QStringLiteral("the A book") : QStringLiteral("the B book");
    else
        book = QStringLiteral("book %1").arg(groupRegim);
    return QStringLiteral("Move account %1 to %2?").arg(user.Login).arg(book);
}
