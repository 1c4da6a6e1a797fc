/*
 * Implements TUserBridge, one account that owns its open and closed orders as unique_ptr vectors.
 * Every add, move or take goes through hold, which keeps a per-symbol count of the account's
 * orders and registers the account in that symbol's holders. For an account listed in a source
 * (Parent set and ListSeq nonzero), ticket lookups, indexing and partner links go through the
 * source; otherwise the account's own lists are scanned. The floating profit is cached per symbol
 * as volumes and volume-weighted costs, marked stale on change and settled lazily when read.
 * Control links are kept in both directions, with m_referrers mirroring every other account's
 * m_userBridgeQOR.
 */
#include "model/user.h"

#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "model/order.h"
#include "model/records.h"
#include "model/source.h"
#include "model/symbol.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

std::int64_t nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// Each threshold comes from this computer's settings, falling back to the SettingName default.
FlagSettings FlagSettings::FromLocalSettings()
{
    namespace N = SettingName;
    FlagSettings settings;
    settings.TimeOrderScalper =
        ReadSettingInt(QLatin1String(N::TimeOrderScalper), N::DefaultTimeOrderScalper);
    settings.CountOrdersScalper =
        ReadSettingInt(QLatin1String(N::CountOrdersScalper), N::DefaultCountOrdersScalper);
    settings.RatioOrderScalper =
        ReadSettingInt(QLatin1String(N::RatioOrderScalper), N::DefaultRatioOrderScalper);
    settings.RatioEqDep = ReadSettingInt(QLatin1String(N::RatioEqDep), N::DefaultRatioEqDep);
    return settings;
}

// time_last_query starts at construction time. Without a parent, PK_SOURCE stays 0.
TUserBridge::TUserBridge(TSource *parent) : Parent(parent), time_last_query(nowSeconds())
{
    if (parent)
        PK_SOURCE = parent->PK_SOURCE;
}

TUserBridge::~TUserBridge()
{
    // m_holdings holds exactly the symbols whose holders list this account (hold keeps that rule),
    // so each one is unregistered and no symbol keeps a dangling pointer.
    for (auto it = m_holdings.cbegin(); it != m_holdings.cend(); ++it)
        it.key()->m_holders.accounts.remove(this);
}

std::unique_ptr<TUserBridge> TUserBridge::CreateEmpty(TSource *source)
{
    auto user = std::make_unique<TUserBridge>(source);
    // Only an MT4 terminal source lends its login; anything else, including no source, gives -1.
    user->Login = source && source->GetTerminalMT4() ? source->GetLoginInt() : -1;
    user->DataCreate = nowSeconds();
    return user;
}

void TUserBridge::readRow(int pkUser, int login, std::int64_t created, const QString &currency,
                          int book, int pkGroupMT4, const QString &params, double plClose)
{
    // A listed account's key and login are indexed by its source, so they change through
    // SetUserKeys to keep those lookups right.
    if (Parent && ListSeq != 0)
        Parent->SetUserKeys(this, pkUser, login);
    else {
        PK_USER = pkUser;
        Login = login;
    }
    DataCreate = created;
    // An empty currency means USD.
    Valuta = currency.isEmpty() ? QStringLiteral("USD") : currency;
    AB_Copyer = book;
    PK_GROUP_MT4 = pkGroupMT4;
    ParamTextToList(params, Listparam);
    user_pl_close = plClose;
    // Runs after PK_GROUP_MT4 is read so an empty group name can be filled from the key.
    // Get_SOURCE_COPY needs Listparam, parsed just above.
    Synh_PK_GROUP_MT4();
    PK_SOURCE_COPY = Get_SOURCE_COPY();
}

void TUserBridge::readFigures(const QString &name, double balanceValue, double equityValue,
                              double freeMargin, double marginValue, int leverageValue,
                              const QString &comment, int pkSource, int pkGroupDealing, int active,
                              int color, int blockForMargin)
{
    name_user = name;
    balance = balanceValue;
    equity = equityValue;
    freemargin = freeMargin;
    margin = marginValue;
    leverage = leverageValue;
    // Uses user_pl_close, so readRow must run first, as UpdateSQL does.
    PL_CLH_Close = user_pl_close;
    Comment = comment;
    PK_SOURCE = pkSource;
    PK_GROUP_BRIDGE_Dealing = pkGroupDealing;
    ActiveConnect = active;
    Color_Grid = color;
    // A colour saved locally under "Color" plus the login overrides the database colour; -1 means
    // none was saved. Login must already be set.
    const int local =
        ReadSettingInt(QLatin1String(SettingName::Color) + QString::number(Login), -1);
    if (local != -1)
        Color_Grid = local;
    status_margin = blockForMargin;
    status_margin_pred = blockForMargin;
}

std::unique_ptr<TUserBridge> TUserBridge::CreateAPI(const TUserRecord &record, TSource *source)
{
    auto user = std::make_unique<TUserBridge>(source);
    user->Login = record.login;
    user->name_user = record.name;
    user->Key_read_only = record.enable_read_only;
    user->group_mt4 = record.group;
    user->leverage = record.leverage;
    user->enable = record.enable;
    user->Comment = record.comment;
    // A balance that is no number is none.
    const double balance = std::isfinite(record.balance) ? record.balance : 0;
    user->balance = balance;
    user->equity = balance;
    if (!record.email.isEmpty())
        SetParamValue(user->Listparam, QStringLiteral("email"), record.email);
    user->Synh_PK_GROUP_MT4();
    return user;
}

void TUserBridge::SetUserBridgeQOR(TUserBridge *other)
{
    // Relinking to the same account must be a no-op, or the referrer list would gain a duplicate.
    if (m_userBridgeQOR == other)
        return;
    if (m_userBridgeQOR) {
        // The old target forgets this account both as referrer and as controlled account.
        m_userBridgeQOR->m_referrers.removeOne(this);
        m_userBridgeQOR->m_listControl.removeAll(this);
    }
    m_userBridgeQOR = other;
    if (other)
        other->m_referrers.append(this);
}

void TUserBridge::AddControlled(TUserBridge *user)
{
    if (!user)
        return;
    // Setting the link also registers this account as a referrer of the new target; the contains
    // check keeps the control list free of duplicates.
    user->SetUserBridgeQOR(this);
    if (!m_listControl.contains(user))
        m_listControl.append(user);
}

void TUserBridge::ClearControlLinks()
{
    SetUserBridgeQOR(nullptr);
    // Iterates a copy because each SetUserBridgeQOR(nullptr) removes the account from m_referrers.
    const QList<TUserBridge *> referrers = m_referrers;
    for (TUserBridge *user : referrers)
        user->SetUserBridgeQOR(nullptr);
    m_referrers.clear();
    m_listControl.clear();
}

TOrderMainNew *TUserBridge::adopt(std::vector<std::unique_ptr<TOrderMainNew>> &list,
                                  std::unique_ptr<TOrderMainNew> order, bool open)
{
    if (!order)
        return nullptr;
    TOrderMainNew *added = order.get();
    added->ParentOrder = Parent;
    // An existing ParentOrderbridge is kept; only an empty one defaults to the account's source.
    if (!added->ParentOrderbridge)
        added->ParentOrderbridge = Parent;
    added->user_order = this;
    added->m_open = open;
    list.push_back(std::move(order));
    // Counted in the holdings before the source indexes it.
    hold(added, open, +1);
    if (Parent && ListSeq != 0) {
        Parent->indexOrder(added, open);
        // A copy shares its original's partner: the link is registered like any other.
        if (added->Order_CL)
            Parent->SetPartner(added, added->Order_CL);
    }
    return added;
}

TOrderMainNew *TUserBridge::AddOpenOrder(std::unique_ptr<TOrderMainNew> order)
{
    return adopt(m_open, std::move(order), true);
}

TOrderMainNew *TUserBridge::AddClosedOrder(std::unique_ptr<TOrderMainNew> order)
{
    return adopt(m_closed, std::move(order), false);
}

TOrderMainNew *TUserBridge::ListOrder_Add(std::unique_ptr<TOrderMainNew> order)
{
    // Close-all operations are never stored. A refused order is freed when its unique_ptr goes out
    // of scope.
    if (!order || order->typeOperation == ORDER_CLOSE_ALL)
        return nullptr;
    if (order->IdentOrder != 0) {
        if (GetOrderIdent(order->IdentOrder))
            return nullptr;
    } else {
        QList<TOrderMainNew *> zeros;
        if (Parent && ListSeq != 0) {
            zeros = Parent->AccountOrders(this, 0, true);
        } else {
            for (const auto &open : m_open) {
                if (open->IdentOrder == 0)
                    zeros.append(open.get());
            }
        }
        // A ticket-0 order is refused only when ticket-0 orders exist and all of them have a
        // symbol and a nonzero volume. With none, or with one still incomplete, it is added.
        const bool complete = std::all_of(zeros.cbegin(), zeros.cend(), [](const auto *o) {
            return o->SymbolSource != nullptr && o->ValueOrder != 0;
        });
        if (!zeros.isEmpty() && complete)
            return nullptr;
    }
    return AddOpenOrder(std::move(order));
}

TOrderMainNew *TUserBridge::ListOrderHyst_Add(const TOrderMainNew &order,
                                              const FlagSettings &settings)
{
    TOrderMainNew *copy = AddClosedOrder(TOrderMainNew::CreateCopy(order));
    ++Count_hyst_order;
    // The order is a scalping trade when it lasted less than the threshold; for example, created
    // at 100 and closed at 105 is 5 seconds, under the default 10.
    if (order.TimeOrderClose - order.TimeOrderCreate < settings.TimeOrderScalper)
        ++Count_hyst_order_scalper;
    // Re-evaluated on each closed order, so the flag follows the counters.
    SetScalperUser(settings);
    return copy;
}

void TUserBridge::MoveToHistory(TOrderMainNew *order)
{
    const auto it = std::find_if(m_open.begin(), m_open.end(),
                                 [order](const auto &o) { return o.get() == order; });
    // An order not open here is left untouched.
    if (it == m_open.end())
        return;
    const bool indexed = Parent && ListSeq != 0;
    // Unindexed as an open order before the move and indexed as closed after it, so the source
    // never sees it in both lists.
    if (indexed)
        Parent->unindexOrder(order, true);
    std::unique_ptr<TOrderMainNew> moved = std::move(*it);
    m_open.erase(it);
    // If this was the symbol's last order, the holding is erased and then recreated by the closed
    // +1; the order object itself never moves.
    hold(order, true, -1);
    order->m_open = false;
    m_closed.push_back(std::move(moved));
    hold(order, false, +1);
    if (indexed)
        Parent->indexOrder(order, false);
}

std::unique_ptr<TOrderMainNew> TUserBridge::TakeOrder(TOrderMainNew *order)
{
    // The open list is searched before the closed one; nullptr means this account does not own the
    // order.
    for (const bool open : {true, false}) {
        auto &list = open ? m_open : m_closed;
        const auto it = std::find_if(list.begin(), list.end(),
                                     [order](const auto &o) { return o.get() == order; });
        if (it == list.end())
            continue;
        if (Parent && ListSeq != 0)
            Parent->forgetOrder(order, open);
        else
            order->Order_CL = nullptr;
        std::unique_ptr<TOrderMainNew> taken = std::move(*it);
        list.erase(it);
        hold(order, open, -1);
        order->m_open = false;
        return taken;
    }
    return nullptr;
}

TOrderMainNew *TUserBridge::lastOrderWithTicket(int ident, bool open) const
{
    // Listed accounts use the source's ticket index, which returns the account's orders in list
    // order, so the last one is the newest.
    if (Parent && ListSeq != 0) {
        const QList<TOrderMainNew *> orders = Parent->AccountOrders(this, ident, open);
        return orders.isEmpty() ? nullptr : orders.constLast();
    }
    const auto &list = open ? m_open : m_closed;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->IdentOrder == ident)
            return it->get();
    }
    return nullptr;
}

TOrderMainNew *TUserBridge::GetOrderIdent(int ident) const
{
    return lastOrderWithTicket(ident, true);
}

TOrderMainNew *TUserBridge::GetOrderIdentHist(int ident) const
{
    return lastOrderWithTicket(ident, false);
}

TOrderMainNew *TUserBridge::GetOrderIdentHistSpec(int ident) const
{
    if (Parent && ListSeq != 0) {
        const QList<TOrderMainNew *> orders = Parent->AccountOrders(this, ident, false);
        // Same as lastOrderWithTicket, but it takes the first match, the oldest.
        return orders.isEmpty() ? nullptr : orders.constFirst();
    }
    for (const auto &order : m_closed) {
        if (order->IdentOrder == ident)
            return order.get();
    }
    return nullptr;
}

TUserBridge *TUserBridge::GetUserSrcQOR() const
{
    // Only a main QOR source that belongs to a list can resolve the control parameters.
    if (!Parent || !Parent->GetMainQOR() || !Parent->List())
        return nullptr;
    const int pkSource = GetParamIntDef(Listparam, QStringLiteral("Control_source"), -1);
    const int login = GetParamIntDef(Listparam, QStringLiteral("Control_login"), -1);
    const TSource *control = Parent->List()->GetSourcePK(pkSource);
    // A missing Control_login (-1) or an unknown source gives no account.
    return control && login != -1 ? control->GetUserLogin(login) : nullptr;
}

int TUserBridge::Get_SOURCE_COPY() const
{
    if (!Parent || !Parent->List())
        return -1;
    int found = -1;
    for (const auto &source : Parent->List()->Sources()) {
        const QString key = QLatin1String("copy_") + QString::number(source->PK_SOURCE);
        // Each source with "copy_<key>" on overwrites the result, so the last one in list order
        // wins unless the own source is on. For example, with sources 3, 7 (own) and 9, copy_3 and
        // copy_9 give 9, while copy_3 and copy_7 give 7.
        if (GetParamValue(Listparam, key) == QLatin1String("on")) {
            found = source->PK_SOURCE;
            if (source.get() == Parent)
                break;
        }
    }
    return found;
}

void TUserBridge::Synh_PK_GROUP_MT4()
{
    const GroupMT4Directory *groups = Parent ? Parent->GroupsMT4() : nullptr;
    // A group name decides the key (-1 without a group directory); only without a name is the name
    // taken from a positive key.
    if (!group_mt4.isEmpty()) {
        PK_GROUP_MT4 = groups ? groups->GroupKey(group_mt4) : -1;
    } else if (PK_GROUP_MT4 > 0 && groups) {
        group_mt4 = groups->GroupName(PK_GROUP_MT4);
    }
}

bool TUserBridge::GetUserInManager(const ViewingManager &manager) const
{
    if (manager.ShowAdmin)
        return true;
    if (!Parent)
        return false;
    if (Parent->GetMainQOR())
        return GetParamValue(Listparam, QLatin1String("manager_view_") + manager.name) ==
               QLatin1String("on");
    if (Parent->GetServerMT4()) {
        const GroupMT4Directory *groups = Parent->GroupsMT4();
        // An unknown group hides the account.
        return groups && groups->UseForManager(PK_GROUP_MT4, manager).value_or(false);
    }
    return false;
}

bool TUserBridge::GetUserInManagerControl(const ViewingManager &manager) const
{
    // Only an MT4 server account with a linked account is filtered, by the linked account's
    // "manager_view_<name>".
    if (manager.ShowAdmin || !Parent || !Parent->GetServerMT4() || !m_userBridgeQOR)
        return true;
    return GetParamValue(m_userBridgeQOR->Listparam,
                         QLatin1String("manager_view_") + manager.name) == QLatin1String("on");
}

bool TUserBridge::GetUserGroup() const
{
    const GroupMT4Directory *groups = Parent ? Parent->GroupsMT4() : nullptr;
    // No directory or an unknown group gives false.
    return groups && groups->Show(PK_GROUP_MT4).value_or(false);
}

void TUserBridge::hold(TOrderMainNew *order, bool open, int change)
{
    TSymbolSource *symbol = order->SymbolSource;
    // Every change to an open order dirties the sums, and a symbol-less order dirties all of them.
    if (open)
        invalidateSums(symbol);
    if (!symbol)
        return;
    auto it = m_holdings.find(symbol);
    if (it == m_holdings.end()) {
        // Removing from a symbol not held is ignored, so counts never go negative.
        if (change < 0)
            return;
        // The first order of a symbol creates the holding and registers this account as one of the
        // symbol's holders.
        it = m_holdings.insert(symbol, open ? Holding{change, 0, {}} : Holding{0, change, {}});
        symbol->m_holders.accounts.insert(this);
        if (open)
            it->openOrders.push_back(order);
        return;
    }
    (open ? it->open : it->closed) += change;
    if (open) {
        // Orders join an account's open list at its end and leave it keeping the order of the
        // rest, so the symbol's list keeps the account's list order.
        if (change > 0)
            it->openOrders.push_back(order);
        else
            std::erase(it->openOrders, order);
    }
    // A symbol with no open and no closed orders left is dropped and unregistered, keeping
    // m_holdings equal to the symbols holding this account.
    if (it->open <= 0 && it->closed <= 0) {
        m_holdings.erase(it);
        symbol->m_holders.accounts.remove(this);
    }
}

void TUserBridge::invalidateSums(TSymbolSource *symbol)
{
    if (!symbol) {
        m_sumsStale = true;
        return;
    }
    // Once everything is stale a full rebuild follows anyway, so no per-symbol entry is recorded;
    // the find keeps each symbol listed once.
    if (!m_sumsStale && std::find(m_staleSymbols.cbegin(), m_staleSymbols.cend(), symbol) ==
                            m_staleSymbols.cend())
        m_staleSymbols.push_back(symbol);
}

void TUserBridge::forgetSymbol(TSymbolSource *symbol)
{
    // The symbol's own holders list is not touched here. The full rebuild that follows groups its
    // orders under no symbol, since rebuildSums checks m_holdings.
    m_holdings.remove(symbol);
    m_sumsStale = true;
    std::erase_if(m_sums, [symbol](const SymbolSums &sums) { return sums.symbol == symbol; });
}

void TUserBridge::rebuildSums() const
{
    m_sums.clear();
    m_openCharges = 0;
    // Maps each symbol to its index in m_sums, so orders are grouped in the order their symbol
    // first appears in the open list.
    QHash<const TSymbolSource *, std::size_t> at;
    for (const auto &order : m_open) {
        TSymbolSource *symbol = order->SymbolSource;
        // A symbol that is gone is no longer priced: its orders keep their stored figures.
        if (symbol && !m_holdings.contains(symbol))
            symbol = nullptr;
        const auto found = at.constFind(symbol);
        std::size_t index = 0;
        if (found == at.cend()) {
            index = m_sums.size();
            at.insert(symbol, index);
            m_sums.push_back(SymbolSums{});
            m_sums.back().symbol = symbol;
        } else {
            index = *found;
        }
        SymbolSums &sums = m_sums[index];
        sums.add(*order);
        m_openCharges += order->Comission + order->storage;
    }
    // Every fresh entry has valid false, so FloatingProfit prices each group again.
    m_sumsStale = false;
    m_staleSymbols.clear();
}

void TUserBridge::SymbolSums::add(const TOrderMainNew &order)
{
    const double volume = double(order.ValueOrder);
    // Orders that are neither buy nor sell add only their stored profit and charges. For example,
    // buys of 2 at 1.10 and 3 at 1.20 give buyVolume 5 and buyCost 5.8.
    if (order.TypeOrder == ORDER_BUY_BRIDGE) {
        buyVolume += order.ValueOrder;
        buyCost += volume * order.PriceOpen;
    } else if (order.TypeOrder == ORDER_SELL_BRIDGE) {
        sellVolume += order.ValueOrder;
        sellCost += volume * order.PriceOpen;
    }
    stored += order.profit;
    charges += order.Comission + order.storage;
}

void TUserBridge::rebuildSymbolSums(TSymbolSource *symbol) const
{
    // The entry is rebuilt from the holding's open-order list and appended at the end, so m_sums
    // order may change; only the totals are read.
    std::erase_if(m_sums, [symbol](const SymbolSums &sums) { return sums.symbol == symbol; });
    const auto holding = m_holdings.constFind(symbol);
    // With no open orders left for the symbol, its entry simply disappears.
    if (holding == m_holdings.cend() || holding->openOrders.empty())
        return;
    SymbolSums sums;
    sums.symbol = symbol;
    for (const TOrderMainNew *order : holding->openOrders) {
        sums.add(*order);
    }
    m_sums.push_back(sums);
}

void TUserBridge::settleSums() const
{
    if (m_sumsStale) {
        rebuildSums();
        return;
    }
    if (m_staleSymbols.empty())
        return;
    // An account's open orders may be many (a venue's clearing account) while an event touches
    // one symbol: only that symbol's orders are summed again.
    for (TSymbolSource *symbol : m_staleSymbols)
        rebuildSymbolSums(symbol);
    m_staleSymbols.clear();
    // Charges are summed again over all entries because rebuilt entries replaced the old ones.
    m_openCharges = 0;
    for (const SymbolSums &sums : m_sums)
        m_openCharges += sums.charges;
}

double TUserBridge::FloatingProfit() const
{
    settleSums();
    double total = 0;
    for (SymbolSums &sums : m_sums) {
        const TSymbolSource *symbol = sums.symbol;
        // Before the symbol's first price (or without a symbol) the stored figures stand; an
        // account of no source prices its orders at 0, as ProfitAt does.
        if (!symbol || !symbol->HasPrice()) {
            total += sums.stored;
            continue;
        }
        if (!Parent)
            continue;
        const double bid = symbol->value_1;
        const double ask = symbol->value_2;
        const std::uint64_t generation = ConversionGeneration(*symbol, *Parent);
        // Recomputed only when the cache is empty, the conversion has a newer generation, or the
        // quotes moved; otherwise the last profit is reused.
        if (!sums.valid || sums.generation < generation || sums.bid != bid || sums.ask != ask) {
            const QuoteConversion conversion = ConversionAt(*symbol, *Parent, bid, ask);
            // Buys close at the bid and sells at the ask. With the example above and a bid of
            // 1.30, the buy side is 5 × 1.30 − 5.8 = 0.7 before conversion.
            sums.profit = conversion.apply(double(sums.buyVolume) * bid - sums.buyCost, false) +
                          conversion.apply(sums.sellCost - double(sums.sellVolume) * ask, true);
            sums.bid = bid;
            sums.ask = ask;
            // The stored generation also covers the price stamp, so a later conversion generation
            // below that stamp does not force a recompute.
            sums.generation = std::max(generation, symbol->PriceStamp());
            sums.valid = true;
        }
        total += sums.profit;
    }
    return total;
}

double TUserBridge::OpenCharges() const
{
    settleSums();
    return m_openCharges;
}

void TUserBridge::KalkEquity()
{
    // FloatingProfit settles the sums first, so OpenCharges finds nothing left to settle.
    equity = balance + FloatingProfit() + OpenCharges();
}

double TUserBridge::Get_CLHLot() const
{
    double sum = 0;
    for (const auto &order : m_open) {
        // Pending orders and orders without a partner add nothing; the volume summed is the
        // partner's.
        if (order->Order_CL && !order->IsPending())
            sum += order->Order_CL->ValueOrder;
    }
    return sum;
}

double TUserBridge::Get_CLHProf() const
{
    double sum = 0;
    for (const auto &order : m_open) {
        if (order->Order_CL && !order->IsPending())
            sum += order->Order_CL->Profit();
    }
    return sum;
}

double TUserBridge::Getscaling() const
{
    QString text = GetParamValue(Listparam, QStringLiteral("scaling")).trimmed();
    // A decimal comma is accepted, so "1,5" reads as 1.5. Missing, unparsable or infinite text
    // gives 1.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 1.0;
}

int TUserBridge::GetDelayB() const
{
    bool ok = false;
    const int own = GetParamValue(Listparam, QStringLiteral("delayB")).trimmed().toInt(&ok);
    // The account's own value wins, then the source's, then 0.
    if (ok)
        return own;
    if (Parent) {
        const int inherited =
            GetParamValue(Parent->ListParamSource, QStringLiteral("delayB")).trimmed().toInt(&ok);
        if (ok)
            return inherited;
    }
    return 0;
}

double TUserBridge::GetTimeAvarage() const
{
    double sum = 0;
    int count = 0;
    for (const auto &order : m_closed) {
        const std::int64_t duration =
            std::int64_t(order->TimeOrderClose) - std::int64_t(order->TimeOrderCreate);
        if (order->IsPending() || order->TimeOrderCreate == 0 || order->TimeOrderClose == 0 ||
            duration < 0)
            continue;
        sum += double(duration);
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

void TUserBridge::SetScalperUser(const FlagSettings &settings)
{
    // For example, 250 closed trades with 80 scalping gives 32%, which meets the default 30% after
    // passing 200 trades. The count > 0 test keeps the division defined.
    Key_scalper = Count_hyst_order > settings.CountOrdersScalper && Count_hyst_order > 0 &&
                  Count_hyst_order_scalper * 100.0 / Count_hyst_order >= settings.RatioOrderScalper;
}

void TUserBridge::SetEquityUser(int ratioEqDep)
{
    // A balance of 0 or less never sets the flag. For example, equity 300 on balance 1000 is 30%,
    // which meets a ratio of 30.
    Key_equity = balance > 0 && equity * 100.0 / balance >= ratioEqDep;
}

QString TUserBridge::GetnameUserView() const
{
    // Names of 23 characters or more are cut to 22; a name of exactly 22 is shown whole.
    return name_user.size() >= 23 ? name_user.left(22) : name_user;
}

QString TUserBridge::GetTextMain() const
{
    // Fixed-width columns: the login padded to 18 and the name to 22.
    return PadRight(QString::number(Login), 18) + u' ' + PadRight(name_user, 22) + u' ' + group_mt4;
}

QString TUserBridge::GetNameAB_Copyer() const
{
    if (!Parent)
        return QStringLiteral("***");
    // MT4 server accounts show the A/B label of the code; main QOR accounts show Copy, Block or
    // nothing, then the linked login or "Free"; all others show "***".
    if (Parent->GetServerMT4()) {
        if (AB_Copyer == 0)
            return QStringLiteral("A Copy");
        if (AB_Copyer == 1)
            return QStringLiteral("B Copy");
        return QStringLiteral("* Copy");
    }
    if (Parent->GetMainQOR()) {
        QString text = AB_Copyer == 0   ? QStringLiteral("Copy")
                       : AB_Copyer == 1 ? QStringLiteral("Block")
                                        : QString();
        text += u'/';
        text += m_userBridgeQOR ? QString::number(m_userBridgeQOR->Login) : QStringLiteral("Free");
        return text;
    }
    return QStringLiteral("***");
}

QString TUserBridge::GetNameAB_Copyer_revers() const
{
    // The A and B labels are swapped from GetNameAB_Copyer's MT4 labels.
    if (AB_Copyer == 0)
        return QStringLiteral("B Copy");
    if (AB_Copyer == 1)
        return QStringLiteral("A Copy");
    return QStringLiteral("* Copy");
}

QString TUserBridge::GetTextLinkQOR() const
{
    return PadRight(QString::number(Login), 12) +
           (m_userBridgeQOR ? QString::number(m_userBridgeQOR->Login) : QStringLiteral("Free"));
}

void TUserBridge::SaveColorLocal(int color)
{
    // Written under the same key readFigures reads, so the colour overrides the database colour
    // from the next load on.
    WriteSettingInt(QLatin1String(SettingName::Color) + QString::number(Login), color);
    Color_Grid = color;
}
