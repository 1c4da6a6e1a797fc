/*
 * Keeps each source's symbols, accounts, orders, copier rules and order pairs, and the list that
 * holds every source, with lookups that give the answer a walk of the owning vectors in order
 * would give. TSource owns its objects in vectors and mirrors them in ListIndex lookups by key,
 * lower-case name, login and ticket; each add and take here updates both, and a take drops
 * references before the object leaves. SourceList owns the sources, indexes pairs across sources
 * by (source, ticket) and keeps partner back references. It announces removals by signal before
 * anything is taken out, marking the object as leaving while the announcements run. Pair lookups
 * go from a ticket to a recipient source through the list, then to an order through that source's
 * ticket indexes.
 */
#include "model/source.h"

#include "foundation/paramlist.h"
#include "model/order.h"
#include "model/symbol.h"
#include "model/user.h"
#include "model/compare.h"
#include "model/fillnetting.h"
#include "model/groupserver.h"
#include "model/rules.h"

#include <algorithm>
#include <utility>

namespace {

// Built once on first use and returned by reference, so the kind tests don't build the parameter
// name on every call.
const QString &sourceKey()
{
    static const QString key = QStringLiteral("SOURCE");
    return key;
}

// Symbol names are filed and looked up lower-cased, so "EURUSD" and "eurusd" share one key;
// inserts, removals and lookups must all pass through here.
QString nameKey(const QString &name)
{
    return name.toLower();
}

} // namespace

// A fresh generation keeps a new source from matching a cache built for an earlier one; m_groups
// starts at the owned group list and SetGroupsMT4 can point it elsewhere.
TSource::TSource(int pkSource, const QString &name, const QStringList &params)
    : PK_SOURCE(pkSource), NameSource(name), ListParamSource(params),
      m_symbolGeneration(NextModelGeneration()), m_groupList(std::make_unique<GroupMT4List>()),
      m_groups(m_groupList.get())
{
}

// Key 0; its kind parameter is set to "Aggregator", which IsAggregator then matches.
std::unique_ptr<TSource> TSource::CreateAgg()
{
    auto source = std::make_unique<TSource>(0, QStringLiteral("Aggregator"));
    SetParamValue(source->ListParamSource, sourceKey(), QStringLiteral("Aggregator"));
    return source;
}

// Accounts go before symbols, as their orders refer to the symbols.
TSource::~TSource()
{
    m_users.clear();
    m_symbols.clear();
    m_compare.clear();
    m_rules.clear();
}

// Replaces every rule; the previous rules are freed here.
void TSource::SetRules(std::vector<std::unique_ptr<TRULES>> rules)
{
    m_rules = std::move(rules);
}

// The returned pointer stays valid until TakeRule or the source frees the rule, as the vector
// holds owners, not the rules themselves.
TRULES *TSource::AddRule(std::unique_ptr<TRULES> rule)
{
    m_rules.push_back(std::move(rule));
    return m_rules.back().get();
}

// Matched by address; a pointer the source does not hold returns none and changes nothing.
std::unique_ptr<TRULES> TSource::TakeRule(TRULES *rule)
{
    const auto it = std::find_if(m_rules.begin(), m_rules.end(),
                                 [rule](const auto &r) { return r.get() == rule; });
    if (it == m_rules.end())
        return nullptr;
    std::unique_ptr<TRULES> taken = std::move(*it);
    m_rules.erase(it);
    return taken;
}

QString TSource::SourceKind() const
{
    // Every kind test below reads this parameter afresh, so a change to ListParamSource changes
    // their answers at once.
    return GetParamValue(ListParamSource, sourceKey());
}

bool TSource::GetMainQOR() const
{
    return SourceKind() == QLatin1String("QOR_FIX");
}

bool TSource::GetServerMT4() const
{
    return SourceKind() == QLatin1String("MT4_SERVER");
}

bool TSource::GetTerminalMT4() const
{
    return SourceKind() == QLatin1String("MT4_TERMINAL");
}

bool TSource::GetClearingFIX() const
{
    static const QStringList venues = {QStringLiteral("ADS SECURITIES"),
                                       QStringLiteral("SWISSQUOTE"),
                                       QStringLiteral("SMART_TRADE"),
                                       QStringLiteral("PRIMEXM"),
                                       QStringLiteral("LMAX"),
                                       QStringLiteral("FXPIG"),
                                       QStringLiteral("INTEGRAL"),
                                       QStringLiteral("CFH"),
                                       QStringLiteral("FORTEX"),
                                       QStringLiteral("CURENEX"),
                                       QStringLiteral("FXCM")};
    // Compared after upper-casing, so "lmax" and "LMAX" both count; the other kind tests compare
    // exactly.
    return venues.contains(SourceKind().toUpper());
}

bool TSource::GetClearingFIX_QOR() const
{
    return GetClearingFIX() || GetMainQOR();
}

bool TSource::GetClearing() const
{
    // An MT4 terminal or a FIX clearing venue; QOR_FIX is not counted here, unlike in
    // GetClearingFIX_QOR.
    return GetTerminalMT4() || GetClearingFIX();
}

bool TSource::IsAggregator() const
{
    return SourceKind() == QLatin1String("Aggregator");
}

int TSource::GetLoginInt() const
{
    if (!GetTerminalMT4())
        return -1;
    bool ok = false;
    // Whitespace is trimmed first, so " 1234 " gives 1234, while "12a" fails toInt and gives -1.
    const int login =
        GetParamValue(ListParamSource, QStringLiteral("login_MT4")).trimmed().toInt(&ok);
    return ok ? login : -1;
}

bool TSource::IsTradingServer() const
{
    const QString kind = SourceKind();
    return kind == QLatin1String("MT4_SERVER") || kind == QLatin1String("MT4_TERMINAL");
}

void TSource::CreateLog(const QString &text) const
{
    // Without a sink set through setLogSink the text is dropped.
    if (m_logSink)
        m_logSink(text);
}

qsizetype TSource::symbolPosition(const TSymbolSource *symbol) const
{
    // Linear search by address; a symbol not held gives m_symbols.size(), one past the last
    // position, which TakeSymbol tests for.
    const auto it = std::find_if(m_symbols.cbegin(), m_symbols.cend(),
                                 [symbol](const auto &s) { return s.get() == symbol; });
    return it - m_symbols.cbegin();
}

void TSource::indexSymbol(TSymbolSource *symbol)
{
    // Every indexing draws a new generation, a re-index after a rename included.
    m_symbolGeneration = NextModelGeneration();
    // The symbol must already be in m_symbols: positions decide the order among symbols sharing a
    // key or name, so one pushed last sorts after earlier holders of its name.
    const auto before = [this](const TSymbolSource *a, const TSymbolSource *b) {
        return symbolPosition(a) < symbolPosition(b);
    };
    m_symbolsByKey.insert(symbol->PK_SymbolSource, symbol, before);
    m_symbolsByName.insert(nameKey(symbol->Name_many), symbol, before);
}

TSymbolSource *TSource::AddSymbol(std::unique_ptr<TSymbolSource> symbol)
{
    if (!symbol)
        return nullptr;
    TSymbolSource *added = symbol.get();
    // Pushed before indexing, as indexSymbol ranks by position in m_symbols.
    m_symbols.push_back(std::move(symbol));
    indexSymbol(added);
    return added;
}

std::unique_ptr<TSymbolSource> TSource::TakeSymbol(TSymbolSource *symbol)
{
    const qsizetype at = symbolPosition(symbol);
    if (symbol == nullptr || at == qsizetype(m_symbols.size()))
        return nullptr;
    // Pending change marks are dropped so the feed never hands out the leaving symbol.
    if (m_list)
        m_list->changes().unmark(symbol);
    m_symbolsByKey.remove(symbol->PK_SymbolSource, symbol);
    m_symbolsByName.remove(nameKey(symbol->Name_many), symbol);
    m_symbolGeneration = NextModelGeneration();
    // Taken at the position found above; nothing in between changes m_symbols.
    std::unique_ptr<TSymbolSource> taken = std::move(m_symbols[at]);
    m_symbols.erase(m_symbols.begin() + at);
    return taken;
}

TSymbolSource *TSource::GetSymbol(const QString &name) const
{
    // One probe of the head table: the first symbol in list order with that lower-cased name, or
    // none.
    return m_symbolsByName.first(nameKey(name));
}

TSymbolSource *TSource::GetSymbol(int pkSymbol) const
{
    return m_symbolsByKey.first(pkSymbol);
}

QList<TSymbolSource *> TSource::SymbolsNamed(const QString &name) const
{
    return m_symbolsByName.all(nameKey(name));
}

// Called after the key or name changed: the old values find the stale entries, and indexSymbol
// files the symbol under the new ones and draws a new generation.
void TSource::SymbolIdentityChanged(TSymbolSource *symbol, int oldPk, const QString &oldName)
{
    m_symbolsByKey.remove(oldPk, symbol);
    m_symbolsByName.remove(nameKey(oldName), symbol);
    indexSymbol(symbol);
}

TSymbolSource *TSource::ApplyTick(int pkSymbol, double bid, double ask, std::int64_t now)
{
    // The tick is counted and the source marked even for an unknown key; the symbol is marked only
    // when its own ApplyTick reports a change.
    ++count_tick;
    markChanged(this);
    TSymbolSource *symbol = GetSymbol(pkSymbol);
    if (symbol && symbol->ApplyTick(bid, ask, now))
        markChanged(this, symbol);
    return symbol;
}

namespace {

// Orders of one account join their lists at the end, in the order they join the index, so only
// accounts need comparing: a later order of the same account goes after the earlier ones.
bool orderBefore(const TOrderMainNew *a, const TOrderMainNew *b)
{
    // An order without an account ranks as sequence 0, before every account, since account
    // sequences start at 1. E.g. accounts 2 and 5 both holding ticket 77: the order of account 2
    // leads the bucket.
    const std::uint32_t ua = a->user_order ? a->user_order->ListSeq : 0;
    const std::uint32_t ub = b->user_order ? b->user_order->ListSeq : 0;
    return ua < ub;
}

bool isMarketFill(const TOrderMainNew *order)
{
    return order->TypeOrder == ORDER_SELL_BRIDGE || order->TypeOrder == ORDER_BUY_BRIDGE;
}

bool nettable(const TOrderMainNew *order)
{
    // Only unmarked (crc ≤ 0), not closed (status ≤ 0) bridge fills with volume left take part; a
    // fill marked by netting or closed no longer qualifies.
    return order->crc <= 0 && order->Status_order <= 0 && isMarketFill(order) &&
           order->ValueOrder > 0;
}

} // namespace

void TSource::indexUser(TUserBridge *user)
{
    // Accounts sharing a key or login rank by ListSeq, the order they were added.
    const auto before = [](const TUserBridge *a, const TUserBridge *b) {
        return a->ListSeq < b->ListSeq;
    };
    m_usersByKey.insert(user->PK_USER, user, before);
    m_usersByLogin.insert(user->Login, user, before);
}

void TSource::indexOrder(TOrderMainNew *order, bool open)
{
    (open ? m_openByTicket : m_closedByTicket).insert(order->IdentOrder, order, orderBefore);
}

void TSource::unindexOrder(TOrderMainNew *order, bool open)
{
    (open ? m_openByTicket : m_closedByTicket).remove(order->IdentOrder, order);
}

void TSource::forgetOrder(TOrderMainNew *order, bool open)
{
    // Announced first, while still indexed and linked, so handlers can still find it; then it
    // leaves the ticket index, the change marks and partner links both ways. Without a list only
    // its own partner pointer is cleared.
    if (m_list)
        m_list->announceOrder(order);
    unindexOrder(order, open);
    if (m_list) {
        m_list->changes().unmark(order);
        m_list->dropPartnerLinks(order);
    } else
        order->Order_CL = nullptr;
}

void TSource::forgetOrders(const std::vector<std::unique_ptr<TOrderMainNew>> &orders, bool open)
{
    // Last to first, by position: a removal nested in an announcement shortens the list, and an
    // order is then announced twice rather than skipped or read past the end.
    for (std::size_t at = orders.size(); at-- > 0;) {
        // E.g. at is 4 but only 3 orders remain: at becomes 3, and the loop's at-- visits index 2
        // next.
        if (at >= orders.size()) {
            at = orders.size();
            continue;
        }
        forgetOrder(orders[at].get(), open);
    }
}

TUserBridge *TSource::AddUser(std::unique_ptr<TUserBridge> user)
{
    if (!user)
        return nullptr;
    TUserBridge *added = user.get();
    added->Parent = this;
    // Sequences are never reused within the source, so later accounts sort after earlier ones; it
    // is set before the orders are indexed, as orderBefore ranks by it.
    added->ListSeq = m_nextUserSeq++;
    m_users.push_back(std::move(user));
    indexUser(added);
    // Orders the account already holds are adopted and filed: open ones by ticket in the open
    // index, closed ones in the closed index.
    for (const auto &order : added->ListOrderUser()) {
        order->ParentOrder = this;
        indexOrder(order.get(), true);
    }
    for (const auto &order : added->ListOrderHyst()) {
        order->ParentOrder = this;
        indexOrder(order.get(), false);
    }
    return added;
}

std::unique_ptr<TUserBridge> TSource::TakeUser(TUserBridge *user)
{
    const auto it = std::find_if(m_users.begin(), m_users.end(),
                                 [user](const auto &u) { return u.get() == user; });
    // A null or unheld pointer returns none.
    if (user == nullptr || it == m_users.end())
        return nullptr;
    // A removal already under way (of this account, or of its whole source) owns the account: a
    // removal nested in its announcements is refused, never run twice on one object.
    if (m_list && (m_list->isLeaving(user) || m_list->isLeaving(this)))
        return nullptr;
    // Marked leaving until return, so a TakeUser of this account nested in the announcements is
    // refused.
    const SourceList::Leaving leaving(m_list, user);
    if (m_list)
        m_list->announceUser(user);
    // Open orders then closed ones, each announced and unlinked while the account is still
    // indexed.
    forgetOrders(user->ListOrderUser(), true);
    forgetOrders(user->ListOrderHyst(), false);
    user->ClearControlLinks();
    // Rules of any source may name the account as master or slave.
    const auto forgetInRules = [user](const TSource &source) {
        for (const auto &rule : source.m_rules) {
            if (rule->User_Master == user)
                rule->User_Master = nullptr;
            if (rule->User_Slave == user)
                rule->User_Slave = nullptr;
        }
    };
    if (m_list) {
        // With a list the rules of every source are searched; alone, only this source's.
        for (const auto &source : m_list->Sources())
            forgetInRules(*source);
    } else {
        forgetInRules(*this);
    }
    if (m_list)
        m_list->changes().unmark(user);
    // The key and login still hold the account's values, which find its index entries.
    m_usersByKey.remove(user->PK_USER, user);
    m_usersByLogin.remove(user->Login, user);
    // Found again: the announcements may have changed the list.
    const auto at = std::find_if(m_users.begin(), m_users.end(),
                                 [user](const auto &u) { return u.get() == user; });
    std::unique_ptr<TUserBridge> taken = std::move(*at);
    m_users.erase(at);
    // Sequence and parent are reset; AddUser gives a fresh sequence if the account is added again.
    taken->ListSeq = 0;
    taken->Parent = nullptr;
    return taken;
}

TUserBridge *TSource::GetUserPK(int pkUser) const
{
    return m_usersByKey.first(pkUser);
}

TUserBridge *TSource::GetUserLogin(int login) const
{
    return m_usersByLogin.first(login);
}

void TSource::SetUserKeys(TUserBridge *user, int pkUser, int login)
{
    // The old key and login must still be in the account here: they find the entries removed
    // before the new values are filed.
    m_usersByKey.remove(user->PK_USER, user);
    m_usersByLogin.remove(user->Login, user);
    user->PK_USER = pkUser;
    user->Login = login;
    indexUser(user);
}

TOrderMainNew *TSource::GetOrderFromIdentBridge(int ident) const
{
    // -1 means no ticket and never reaches the index.
    return ident == -1 ? nullptr : m_openByTicket.first(ident);
}

TOrderMainNew *TSource::GetOrderFromIdentBridgeHist(int ident) const
{
    return ident == -1 ? nullptr : m_closedByTicket.first(ident);
}

TOrderMainNew *TSource::FindAccountOrder(int ticket, bool withOpen, bool withClosed,
                                         bool closedNewestFirst, bool *fromHistory) const
{
    if (fromHistory)
        *fromHistory = false;
    if (ticket == -1)
        return nullptr;
    TOrderMainNew *open = withOpen ? m_openByTicket.first(ticket) : nullptr;
    const auto closed =
        withClosed ? m_closedByTicket.bucket(ticket) : ListIndex<int, TOrderMainNew>::Range();
    TOrderMainNew *closedFirst = closed.first();
    // Open wins when its account comes no later than the first closed holder: open in account 3
    // with closed ones in accounts 2 and 3 gives the closed order of account 2; open and closed
    // both in account 2 gives the open one.
    if (open && (!closedFirst || open->user_order->ListSeq <= closedFirst->user_order->ListSeq))
        return open;
    if (!closedFirst)
        return nullptr;
    if (fromHistory)
        *fromHistory = true;
    if (!closedNewestFirst)
        return closedFirst;
    TOrderMainNew *newest = closedFirst;
    // Closed orders of one account sit together in the bucket, oldest first, so the newest of the
    // first account is the last one met before the account changes.
    for (TOrderMainNew *order : closed) {
        if (order->user_order != closedFirst->user_order)
            break;
        newest = order;
    }
    return newest;
}

QList<TOrderMainNew *> TSource::AccountOrders(const TUserBridge *user, int ticket, bool open) const
{
    QList<TOrderMainNew *> orders;
    // Walks the whole bucket of the ticket across accounts, keeping those of this account in
    // bucket order.
    for (TOrderMainNew *order : (open ? m_openByTicket : m_closedByTicket).bucket(ticket)) {
        if (order->user_order == user)
            orders.append(order);
    }
    return orders;
}

bool TSource::getControlMarga(const TSource &other) const
{
    // Only a QOR_FIX or MT4 server source controls margin; the parameter must equal the other
    // source's name exactly.
    return (GetMainQOR() || GetServerMT4()) &&
           GetParamValue(ListParamSource, QStringLiteral("control_margin")) == other.NameSource;
}

void TSource::CreateControlUser_QOR_FIX()
{
    if (!m_list)
        return;
    // Without a list or a source of that name nothing is linked, and earlier links are left as
    // they are.
    const TSource *control =
        m_list->GetSourceName(GetParamValue(ListParamSource, QStringLiteral("control_margin")));
    if (!control)
        return;
    // Earlier links of these accounts go first, so a second run finds what the first found.
    for (const auto &user : m_users)
        user->ClearControlLinks();
    for (const auto &user : m_users) {
        // An account's own "Control_login" wins and links the pair both ways; -1 or a login not
        // found on the control source falls back to the account's MT4 group.
        const int login = GetParamIntDef(user->Listparam, QStringLiteral("Control_login"), -1);
        TUserBridge *controller = login == -1 ? nullptr : control->GetUserLogin(login);
        if (controller) {
            user->SetUserBridgeQOR(controller);
            controller->SetUserBridgeQOR(user.get());
            continue;
        }
        if (!m_groups)
            continue;
        const std::optional<QStringList> groupParams = m_groups->UserParams(user->PK_GROUP_MT4);
        // An unknown group, or a group without a control login that resolves, leaves the account
        // unlinked.
        if (!groupParams)
            continue;
        const int groupLogin = GetParamIntDef(*groupParams, QStringLiteral("Control_login"), -1);
        controller = groupLogin == -1 ? nullptr : control->GetUserLogin(groupLogin);
        if (!controller)
            continue;
        // Group control is one to many: the controller's one-to-one link is set to none and the
        // account joins those it controls.
        controller->SetUserBridgeQOR(nullptr);
        controller->AddControlled(user.get());
    }
}

TCompareObject *TSource::AddCompare(std::unique_ptr<TCompareObject> pair)
{
    if (!pair)
        return nullptr;
    TCompareObject *added = pair.get();
    added->Owner = this;
    // Within a pair bucket one source's pairs run highest sequence first (pairBefore), so the pair
    // added last is met first.
    added->ListSeq = m_nextCompareSeq++;
    m_compare.push_back(std::move(pair));
    // Without a list the pair is indexed later, when AddSource lists the source.
    if (m_list)
        m_list->indexCompare(added);
    return added;
}

void TSource::SetCompares(std::vector<std::unique_ptr<TCompareObject>> pairs)
{
    if (m_list) {
        // Old pairs leave the cross-source indexes before they are freed, so no index keeps their
        // pointers.
        for (const auto &pair : m_compare)
            m_list->unindexCompare(pair.get());
    }
    m_compare.clear();
    for (auto &pair : pairs)
        AddCompare(std::move(pair));
}

TOrderMainNew *TSource::GetOrder_CL(TOrderMainNew *order, TSource *preferred) const
{
    TOrderMainNew *partner = m_list ? m_list->GetOrder_CL(order, preferred, false) : nullptr;
    // A found partner is recorded as Order_CL with its back reference; the history and reverse
    // lookups below record nothing.
    if (partner)
        SetPartner(order, partner);
    return partner;
}

TOrderMainNew *TSource::GetOrder_CL_Hist(TOrderMainNew *order, TSource *preferred) const
{
    return m_list ? m_list->GetOrder_CL(order, preferred, true) : nullptr;
}

TOrderMainNew *TSource::GetOrder_CL_Revers(TOrderMainNew *order, bool history,
                                           bool *fromHistory) const
{
    if (fromHistory)
        *fromHistory = false;
    return m_list ? m_list->GetOrder_CL_Revers(order, history, fromHistory) : nullptr;
}

int TSource::GetOrder_CL_Revers_Error(const TOrderMainNew *order) const
{
    // 0 means no pair from another source, and is also the answer without a list.
    return m_list ? m_list->GetOrder_CL_Revers_Error(order) : 0;
}

void TSource::SetPartner(TOrderMainNew *order, TOrderMainNew *partner) const
{
    if (!order)
        return;
    // Without a list there is no back-reference table; only the pointer is set.
    if (m_list)
        m_list->SetPartner(order, partner);
    else
        order->Order_CL = partner;
}

void TSource::Init_CL_Order()
{
    for (const auto &user : m_users) {
        for (const auto &order : user->ListOrderUser())
            order->Init_CL_Order();
        for (const auto &order : user->ListOrderHyst())
            order->Init_CL_Order();
    }
}

int TSource::CreateHystOrderFIX(std::vector<TOrderMainNew *> &orders) const
{
    if (!GetClearingFIX_QOR())
        return 0;
    // Stable by creation time, so fills made at the same moment keep their given order; this sort
    // makes the netting first in first out.
    std::stable_sort(orders.begin(), orders.end(), [](const auto *a, const auto *b) {
        return a->TimeOrderCreate < b->TimeOrderCreate;
    });
    int pairings = 0;
    bool paired = true;
    // Passes repeat until one makes no pairing, so what is left after one pairing can be matched
    // in the next pass.
    while (paired) {
        paired = false;
        for (std::size_t i = 0; i < orders.size(); ++i) {
            TOrderMainNew *p = orders[i];
            if (!nettable(p))
                continue;
            // The partner is the earliest qualifying opposite fill with the same InfoMany; i < j
            // tells NetFillPair which came first, e.g. a buy at 0 and a sell at 2 give true.
            for (std::size_t j = 0; j < orders.size(); ++j) {
                TOrderMainNew *q = orders[j];
                if (j == i || !nettable(q) || q->InfoMany != p->InfoMany ||
                    q->TypeOrder == p->TypeOrder)
                    continue;
                NetFillPair(p, q, i < j);
                ++pairings;
                paired = true;
                break;
            }
        }
    }
    return pairings;
}

void TSource::CreateHystOrderFIX()
{
    if (!GetClearingFIX_QOR())
        return;
    for (const auto &user : m_users) {
        std::vector<TOrderMainNew *> listed;
        listed.reserve(user->ListOrderUser().size());
        for (const auto &order : user->ListOrderUser())
            listed.push_back(order.get());
        // The account's own list keeps its order (the lookups follow it); a copy is netted.
        std::vector<TOrderMainNew *> netted = listed;
        CreateHystOrderFIX(netted);
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
            TOrderMainNew *order = *it;
            // Orders still open and unmarked stay with the account; the rest are set to close.
            if (order->Status_order <= 0 && order->crc <= 0)
                continue;
            order->typeOperation = ORDER_CLOSE;
            // A closed trade (crc 1) whose status is still open gets its closing profit and goes
            // to history; anything else reaching here, a crc other than 1 or a status above 0, is
            // taken from the account.
            if (order->Status_order <= 0 && order->crc == 1) {
                order->KalkProfitClose();
                user->MoveToHistory(order);
            } else {
                user->TakeOrder(order);
            }
        }
    }
}

SourceList::SourceList(QObject *parent) : QObject(parent)
{
    // Queued connections and signal spies carry these pointers.
    qRegisterMetaType<TSource *>();
    qRegisterMetaType<TUserBridge *>();
    qRegisterMetaType<TOrderMainNew *>();
}

// Last to first, as the console frees its sources at the end.
SourceList::~SourceList()
{
    while (!m_sources.empty()) {
        // The back pointer is cleared first, so the source is freed as one that belongs to no
        // list.
        m_sources.back()->m_list = nullptr;
        m_sources.pop_back();
    }
}

TSource *SourceList::AddSource(std::unique_ptr<TSource> source)
{
    if (!source)
        return nullptr;
    TSource *added = source.get();
    added->m_list = this;
    // Sequence is set before indexing, as sources sharing a key or name rank by it; pairs added
    // while the source had no list are indexed here.
    added->m_listSeq = m_nextSeq++;
    m_sources.push_back(std::move(source));
    const auto before = [](const TSource *a, const TSource *b) {
        return a->m_listSeq < b->m_listSeq;
    };
    m_byKey.insert(added->PK_SOURCE, added, before);
    m_byName.insert(added->NameSource, added, before);
    for (const auto &pair : added->m_compare)
        indexCompare(pair.get());
    return added;
}

std::unique_ptr<TSource> SourceList::TakeSource(TSource *source)
{
    const auto it = std::find_if(m_sources.begin(), m_sources.end(),
                                 [source](const auto &s) { return s.get() == source; });
    // Refused when not listed or already leaving, so a removal of the same source nested in its
    // announcements never runs twice.
    if (source == nullptr || it == m_sources.end() || isLeaving(source))
        return nullptr;
    const Leaving leaving(this, source);
    emit aboutToRemoveSource(source);
    // Whoever holds an account or an order of the source learns that it leaves, as when the
    // account alone were removed: the account first, then its orders.
    const auto &users = source->m_users;
    // Accounts last to first, each marked leaving while it and its orders are announced; the size
    // checks restart at the new end if a handler shrank a list.
    for (std::size_t at = users.size(); at-- > 0;) {
        if (at >= users.size()) {
            at = users.size();
            continue;
        }
        TUserBridge *user = users[at].get();
        const Leaving userLeaving(this, user);
        emit aboutToRemoveUser(user);
        for (const bool open : {true, false}) {
            const auto &orders = open ? user->ListOrderUser() : user->ListOrderHyst();
            for (std::size_t o = orders.size(); o-- > 0;) {
                if (o >= orders.size()) {
                    o = orders.size();
                    continue;
                }
                emit aboutToRemoveOrder(orders[o].get());
            }
        }
    }
    // Nothing is announced from here on: marks, pair entries and partner links of everything the
    // source holds are dropped while it is still intact.
    m_changes.unmark(source);
    for (const auto &symbol : source->m_symbols)
        m_changes.unmark(symbol.get());
    for (const auto &pair : source->m_compare)
        unindexCompare(pair.get());
    for (const auto &user : source->m_users) {
        m_changes.unmark(user.get());
        for (const auto &order : user->ListOrderUser()) {
            m_changes.unmark(order.get());
            dropPartnerLinks(order.get());
        }
        for (const auto &order : user->ListOrderHyst()) {
            m_changes.unmark(order.get());
            dropPartnerLinks(order.get());
        }
        user->ClearControlLinks();
    }
    // Other sources, this one included, hold plain pointers into it: aggregator lists, and rules
    // naming its accounts or naming it as slave source.
    for (const auto &other : m_sources) {
        other->ListAgregator.removeAll(source);
        for (const auto &rule : other->m_rules) {
            if (rule->User_Slave && rule->User_Slave->Parent == source)
                rule->User_Slave = nullptr;
            if (rule->User_Master && rule->User_Master->Parent == source)
                rule->User_Master = nullptr;
            if (rule->Source_Slave == source)
                rule->Source_Slave = nullptr;
        }
    }
    m_byKey.remove(source->PK_SOURCE, source);
    m_byName.remove(source->NameSource, source);
    // Found again: the announcements may have changed the list.
    const auto at = std::find_if(m_sources.begin(), m_sources.end(),
                                 [source](const auto &s) { return s.get() == source; });
    std::unique_ptr<TSource> taken = std::move(*at);
    m_sources.erase(at);
    // The caller gets a source of no list, which AddSource can list again.
    taken->m_list = nullptr;
    taken->m_listSeq = 0;
    return taken;
}

TSource *SourceList::GetSourcePK(int pkSource) const
{
    return m_byKey.first(pkSource);
}

TSource *SourceList::GetSourceName(const QString &name) const
{
    return m_byName.first(name);
}

void SourceList::SetLamp(TSource *source, LampState state)
{
    // lampChanged fires only when the state really changes.
    if (!source || source->lamp == state)
        return;
    source->lamp = state;
    emit lampChanged(source);
}

void SourceList::ApplySourceStatus(TSource *source, int status, int correctTime)
{
    if (!source)
        return;
    // Any status message restarts the silence count that AgeLamps keeps.
    source->interval_control = 0;
    source->correct_time = correctTime;
    // E.g. status 1 lights the lamp, 2 darkens it blue, 0 or any other value plain dark.
    SetLamp(source, status == 1   ? LampState::Lit
                    : status == 2 ? LampState::DarkBlue
                                  : LampState::Dark);
}

void SourceList::AgeLamps()
{
    for (const auto &source : m_sources) {
        // After a status, the eleventh round finds the count at 11, turns the lamp dark and
        // restarts the count at 0.
        if (++source->interval_control > 10) {
            source->interval_control = 0;
            SetLamp(source.get(), LampState::Dark);
        }
    }
}

void SourceList::InitEquty(int ratioEqDep)
{
    for (const auto &source : m_sources) {
        // Only MT4 server sources; the ratio is passed to each account unchanged.
        if (!source->GetServerMT4())
            continue;
        for (const auto &user : source->ListUser())
            user->SetEquityUser(ratioEqDep);
    }
}

namespace {

bool pairBefore(const TCompareObject *a, const TCompareObject *b)
{
    const std::uint32_t sa = a->Owner->ListSeq();
    const std::uint32_t sb = b->Owner->ListSeq();
    // Pairs of earlier-listed owners come first; within one owner the pair with the higher
    // ListSeq, the later added, comes first.
    return sa != sb ? sa < sb : a->ListSeq > b->ListSeq;
}

} // namespace

void SourceList::indexCompare(TCompareObject *pair)
{
    // Each pair is filed twice, by its source side and by its destination side, each key combining
    // a source key and a ticket.
    m_pairsBySrc.insert(TicketKey(pair->pk_source_src, pair->pk_order_src), pair, pairBefore);
    m_pairsByDst.insert(TicketKey(pair->pk_source_dst, pair->pk_order_dst), pair, pairBefore);
}

void SourceList::unindexCompare(TCompareObject *pair)
{
    m_pairsBySrc.remove(TicketKey(pair->pk_source_src, pair->pk_order_src), pair);
    m_pairsByDst.remove(TicketKey(pair->pk_source_dst, pair->pk_order_dst), pair);
}

TOrderMainNew *SourceList::GetOrder_CL(TOrderMainNew *order, TSource *preferred,
                                       bool closedOnly) const
{
    // -1 is no ticket; an order with no source to name gives none.
    if (!order || order->IdentOrder == -1)
        return nullptr;
    // ParentOrderbridge, when set, is taken over ParentOrder as the source of the key.
    const TSource *own = order->ParentOrderbridge ? order->ParentOrderbridge : order->ParentOrder;
    if (!own)
        return nullptr;
    const auto pairs = m_pairsBySrc.bucket(TicketKey(own->PK_SOURCE, order->IdentOrder));
    bool first = true;
    for (const TCompareObject *pair : pairs) {
        // The index knows where the first pair leads: the usual single pair is never visited.
        const std::int64_t to =
            std::exchange(first, false) ? pairs.firstNote() : PairRecipientNote()(pair);
        const TSource *recipient = GetSourcePK(TicketKeySource(to));
        // A recipient not listed is skipped; with `preferred`, only pairs leading to it count.
        if (!recipient || (preferred && recipient != preferred))
            continue;
        const int ticket = TicketKeyTicket(to);
        // For history, closed orders only, newest first within the first holding account;
        // otherwise open or closed, the oldest closed one first.
        TOrderMainNew *found = closedOnly ? recipient->FindAccountOrder(ticket, false, true, true)
                                          : recipient->FindAccountOrder(ticket, true, true, false);
        if (found)
            return found;
    }
    return nullptr;
}

TOrderMainNew *SourceList::GetOrder_CL_Revers(TOrderMainNew *order, bool history,
                                              bool *fromHistory) const
{
    if (fromHistory)
        *fromHistory = false;
    if (!order || order->IdentOrder == -1)
        return nullptr;
    const TSource *own = order->ParentOrderbridge ? order->ParentOrderbridge : order->ParentOrder;
    if (!own)
        return nullptr;
    const auto pairs = m_pairsByDst.bucket(TicketKey(own->PK_SOURCE, order->IdentOrder));
    bool first = true;
    for (const TCompareObject *pair : pairs) {
        const PairOrigin from =
            std::exchange(first, false) ? pairs.firstNote() : PairOriginNote()(pair);
        // Pairs whose origin owner is the order's own source are skipped; only pairs from another
        // source lead back.
        if (from.owner == own)
            continue;
        const TSource *origin = GetSourcePK(TicketKeySource(from.ticketKey));
        if (!origin)
            continue;
        // Open orders always, closed ones only with `history`; the first found wins and
        // fromHistory tells which index held it.
        if (TOrderMainNew *found = origin->FindAccountOrder(TicketKeyTicket(from.ticketKey), true,
                                                            history, false, fromHistory))
            return found;
    }
    return nullptr;
}

int SourceList::GetOrder_CL_Revers_Error(const TOrderMainNew *order) const
{
    if (!order || order->IdentOrder == -1)
        return 0;
    const TSource *own = order->ParentOrderbridge ? order->ParentOrderbridge : order->ParentOrder;
    if (!own)
        return 0;
    const auto pairs = m_pairsByDst.bucket(TicketKey(own->PK_SOURCE, order->IdentOrder));
    bool first = true;
    for (const TCompareObject *pair : pairs) {
        const PairOrigin from =
            std::exchange(first, false) ? pairs.firstNote() : PairOriginNote()(pair);
        // The origin ticket of the first pair from another owner, with no check that such an order
        // exists.
        if (from.owner != own)
            return TicketKeyTicket(from.ticketKey);
    }
    return 0;
}

void SourceList::SetPartner(TOrderMainNew *order, TOrderMainNew *partner)
{
    // Setting the same partner again changes nothing; otherwise the old back reference is removed
    // before the new one is filed.
    if (order->Order_CL == partner)
        return;
    if (order->Order_CL)
        m_partnerOf.remove(order->Order_CL, order);
    order->Order_CL = partner;
    if (partner)
        m_partnerOf.insert(partner, order);
}

QList<TOrderMainNew *> SourceList::PartnersOf(const TOrderMainNew *order) const
{
    return m_partnerOf.values(order);
}

void SourceList::dropPartnerLinks(TOrderMainNew *order)
{
    // First each order naming this one as partner loses that link, then this order's own link and
    // its back reference go.
    for (auto it = m_partnerOf.find(order); it != m_partnerOf.end() && it.key() == order;) {
        it.value()->Order_CL = nullptr;
        it = m_partnerOf.erase(it);
    }
    if (order->Order_CL) {
        m_partnerOf.remove(order->Order_CL, order);
        order->Order_CL = nullptr;
    }
}
