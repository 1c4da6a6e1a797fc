#pragma once

#include "foundation/flatinttable.h"
#include "foundation/paramlist.h"
#include "model/changefeed.h"
#include "model/compare.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class GroupMT4List;
class SourceList;
class TRULES;
class TCompareObject;
class TOrderMainNew;
class TSymbolSource;
class TUserBridge;
struct ViewingManager;

// The current row of a query, read column by column with defaults: what the row constructors
// (CreateSQLLast, CreateSQLMT4, …) need of a query.
// clang-format off
template <class Row>
concept FieldRow = requires(const Row &row, const QString &column) {
    { row.fieldText(column) } -> std::convertible_to<QString>;
    { row.fieldInt(column, 0) } -> std::convertible_to<int>;
    { row.fieldFloat(column, 0.0) } -> std::convertible_to<double>;
};

// How a source's link indicator looks: lit while its venue connection is up; dark with a red
// off-colour when down, with a blue one when the bridge reports state 2.
enum class LampState : std::uint8_t { Dark, Lit, DarkBlue };
// clang-format on

// What a ListIndex keeps beside the first member of a key when asked to keep nothing.
struct NoListNote
{
    bool operator==(const NoListNote &) const = default;
};
template <class T> struct NoListNoteOf
{
    NoListNote operator()(const T *) const { return {}; }
};

// Members of one list found by key with the answer a walk of the list in order would give: the
// first member holding the key. Every member with the key is kept, in list order. Nearly always
// there is one: the first members sit in a table of their own (for integer keys a FlatIntTable,
// key and pointer in 16 bytes), marked when the key has later members, which wait in a second
// table; so a lookup is one probe of a compact table, and `before` is asked only of shared keys.
// NoteOf(first member) is kept beside the first member, for a caller that needs a field of it
// without visiting it (another memory access when the index is large); the field must not change
// while the member is listed.
template <class Key, class T, class NoteOf = NoListNoteOf<T>> class ListIndex final
{
    using Note = std::invoke_result_t<NoteOf, const T *>;
    struct Head
    {
        // The first member's address, bit 0 set when later members exist; 0 for none.
        quintptr member = 0;
        [[no_unique_address]] Note note{};
        explicit operator bool() const { return member != 0; }
    };
    static constexpr quintptr Shared = 1;
    template <class K> struct HeadTable
    {
        using Type = QHash<K, Head>;
    };
    template <std::integral K> struct HeadTable<K>
    {
        using Type = FlatIntTable<K, Head>;
    };

public:
    // The members of one key in list order; valid until the index changes.
    class Range final
    {
    public:
        class Iterator final
        {
        public:
            Iterator(const Range *range, qsizetype at) : m_range(range), m_at(at) {}
            T *operator*() const
            {
                return m_at == 0 ? m_range->m_head : m_range->m_rest->at(m_at - 1);
            }
            Iterator &operator++()
            {
                ++m_at;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return m_at != other.m_at; }

        private:
            const Range *m_range;
            qsizetype m_at;
        };

        Range() = default;
        Range(T *head, const QList<T *> *rest, Note note = {})
            : m_head(head), m_rest(rest), m_note(note)
        {
        }
        qsizetype size() const { return m_head ? 1 + (m_rest ? m_rest->size() : 0) : 0; }
        bool isEmpty() const { return m_head == nullptr; }
        T *first() const { return m_head; }
        // NoteOf(first()), kept by the index; meaningless for an empty range.
        Note firstNote() const { return m_note; }
        Iterator begin() const { return Iterator(this, 0); }
        Iterator end() const { return Iterator(this, size()); }

    private:
        T *m_head = nullptr;
        const QList<T *> *m_rest = nullptr;
        Note m_note{};
    };

    T *first(const Key &key) const { return member(m_heads.value(key)); }
    QList<T *> all(const Key &key) const
    {
        QList<T *> members;
        for (T *member : bucket(key))
            members.append(member);
        return members;
    }
    Range bucket(const Key &key) const
    {
        const Head head = m_heads.value(key);
        if (!(head.member & Shared))
            return Range(member(head), nullptr, head.note);
        return Range(member(head), &*m_rest.constFind(key), head.note);
    }
    qsizetype keyCount() const { return m_heads.size(); }
    // `before(a, b)` tells whether a stands before b in the list; asked only when a key is shared.
    template <class Before> void insert(const Key &key, T *item, Before before)
    {
        static_assert(alignof(T) >= 2);
        Head *head = findHead(key);
        if (!head) {
            m_heads.insert(key, headOf(item, 0));
            return;
        }
        QList<T *> &rest = m_rest[key];
        T *first = member(*head);
        if (before(item, first)) {
            rest.prepend(first);
            *head = headOf(item, Shared);
            return;
        }
        head->member |= Shared;
        qsizetype at = rest.size();
        while (at > 0 && before(item, rest.at(at - 1)))
            --at;
        rest.insert(at, item);
    }
    void remove(const Key &key, T *item)
    {
        Head *head = findHead(key);
        if (!head)
            return;
        if (!(head->member & Shared)) {
            if (member(*head) == item)
                m_heads.remove(key);
            return;
        }
        const auto rest = m_rest.find(key);
        if (member(*head) == item)
            *head = headOf(rest->takeFirst(), Shared);
        else
            rest->removeOne(item);
        if (rest->isEmpty()) {
            m_rest.erase(rest);
            head->member &= ~Shared;
        }
    }
    void clear()
    {
        m_heads.clear();
        m_rest.clear();
    }

private:
    static T *member(const Head &head) { return reinterpret_cast<T *>(head.member & ~Shared); }
    static Head headOf(T *item, quintptr shared)
    {
        return Head{quintptr(item) | shared, NoteOf()(item)};
    }
    Head *findHead(const Key &key)
    {
        if constexpr (std::integral<Key>) {
            return m_heads.find(key);
        } else {
            const auto it = m_heads.find(key);
            return it == m_heads.end() ? nullptr : &*it;
        }
    }

    typename HeadTable<Key>::Type m_heads;
    QHash<Key, QList<T *>> m_rest;
};

// What accounts ask of the MT4 groups of their source. The groups module answers; until one is
// set (TSource::SetGroupsMT4) every group is unknown.
class GroupMT4Directory
{
public:
    virtual ~GroupMT4Directory() = default;
    virtual int GroupKey(const QString &name) const = 0; // -1 when there is none
    virtual QString GroupName(int pkGroupMT4) const = 0; // empty when there is none
    // The group's answer for a manager (GetUseForManager), none when the group is unknown.
    virtual std::optional<bool> UseForManager(int pkGroupMT4,
                                              const ViewingManager &manager) const = 0;
    // Whether the group is shown (getShow), none when unknown.
    virtual std::optional<bool> Show(int pkGroupMT4) const = 0;
    // The group's user parameter list, none when the group is unknown.
    virtual std::optional<QStringList> UserParams(int pkGroupMT4) const = 0;
};

// One venue or trading-server connection of the bridge: owns the venue's symbols, accounts and
// order pairs. Widget-free: the views draw it from its state, flags and queues.
class TSource final
{
public:
    TSource(int pkSource, const QString &name, const QStringList &params = {});
    ~TSource();
    Q_DISABLE_COPY_MOVE(TSource)

    // From the current row of a BRIDGE_SOURCE query. The copier rules are loaded by the rules
    // module.
    template <FieldRow Row> static std::unique_ptr<TSource> CreateSQL(const Row &row);
    // The aggregator pseudo-source: kind "Aggregator", no lamp.
    static std::unique_ptr<TSource> CreateAgg();

    int PK_SOURCE = 0;
    QString NameSource;
    QStringList ListParamSource;
    QStringList ListComment;

    // Rounds of the five-second lamp cadence since the last status message.
    int interval_control = 0;
    LampState lamp = LampState::Dark; // change it through SourceList::SetLamp
    // Time correction the bridge reports with the source status, in seconds.
    int correct_time = 0;
    int count_tick = 0;
    int count_order = 0;
    // Something of this source changed since the views last refreshed it; set and cleared by
    // the change feed (markChanged).
    bool key_delta_source = false;
    FeedSlot changeSlot;
    // Unix seconds of the tick chart's load window.
    std::int32_t time_load_start_Glob = 2147483647;
    std::int32_t time_load_finish_Glob = -2147483647;
    std::int64_t time_refresh_tick = 0;
    // For the aggregator: the clearing sources it bundles (not owned).
    QList<TSource *> ListAgregator;

    // The parameter SOURCE: "MT4_SERVER", "QOR_FIX", a venue name …
    QString SourceKind() const;
    bool GetMainQOR() const;     // the bridge's own FIX front end
    bool GetServerMT4() const;   // exact "MT4_SERVER"
    bool GetTerminalMT4() const; // exact "MT4_TERMINAL"
    bool GetClearingFIX() const; // a FIX clearing venue, letter case ignored
    bool GetClearingFIX_QOR() const;
    bool GetClearing() const;
    bool IsAggregator() const;
    // MT4 terminal or MT4 server: volumes are shown in lots.
    bool IsTradingServer() const;
    // For an MT4 terminal the integer of "login_MT4", -1 when not a number; -1 for other kinds.
    int GetLoginInt() const;
    bool GetStatus_JvLED() const { return lamp == LampState::Lit; }

    // Debug lines of the model ("SetupAllParam  SymbolSource = nil"); dropped without a sink.
    void setLogSink(std::function<void(const QString &)> sink) { m_logSink = std::move(sink); }
    void CreateLog(const QString &text) const;

    // The list this source belongs to, none while it belongs to none.
    SourceList *List() const { return m_list; }
    std::uint32_t ListSeq() const { return m_listSeq; }
    // The MT4 groups of this source (ListGroupMT4), owned and loaded with the source; they
    // answer the accounts' group questions unless another directory is set.
    GroupMT4List &ListGroupMT4() const { return *m_groupList; }
    void SetGroupsMT4(const GroupMT4Directory *groups) { m_groups = groups; }
    const GroupMT4Directory *GroupsMT4() const { return m_groups; }
    // The enabled copier rules of the source's master accounts, owned, in key order. Removing an
    // account clears the rules' references to it.
    const std::vector<std::unique_ptr<TRULES>> &ListRules() const { return m_rules; }
    void SetRules(std::vector<std::unique_ptr<TRULES>> rules);
    TRULES *AddRule(std::unique_ptr<TRULES> rule);
    std::unique_ptr<TRULES> TakeRule(TRULES *rule);

    // Symbols, in load order.
    const std::vector<std::unique_ptr<TSymbolSource>> &ListSymbol() const { return m_symbols; }
    TSymbolSource *AddSymbol(std::unique_ptr<TSymbolSource> symbol);
    std::unique_ptr<TSymbolSource> TakeSymbol(TSymbolSource *symbol);
    // First symbol in list order whose name equals `name` without regard to letter case.
    TSymbolSource *GetSymbol(const QString &name) const;
    TSymbolSource *GetSymbol(int pkSymbol) const;
    // Every symbol of that name (letter case ignored), in list order.
    QList<TSymbolSource *> SymbolsNamed(const QString &name) const;
    // Changes whenever a symbol joins, leaves or is renamed; unique across every source of the
    // process, so a cache keyed by (source, generation) can never match a later source.
    std::uint64_t SymbolGeneration() const { return m_symbolGeneration; }
    // Re-reads a listed symbol's row and keeps the lookups in step with its key and name.
    template <FieldRow Row> void UpdateSymbolFromBaza(TSymbolSource *symbol, const Row &row);
    void SymbolIdentityChanged(TSymbolSource *symbol, int oldPk, const QString &oldName);
    // The tick rule of the source: counts the tick, marks the source changed and applies the
    // prices to the symbol of that key, marking it when they changed. Returns the symbol, or
    // none for an unknown key.
    TSymbolSource *ApplyTick(int pkSymbol, double bid, double ask, std::int64_t now);

    // Accounts, in load order.
    const std::vector<std::unique_ptr<TUserBridge>> &ListUser() const { return m_users; }
    TUserBridge *AddUser(std::unique_ptr<TUserBridge> user);
    // Takes an account out: its orders leave every index, queue and partner link, its control
    // links are dropped, and the list announces it first (SourceList::aboutToRemoveUser).
    std::unique_ptr<TUserBridge> TakeUser(TUserBridge *user);
    TUserBridge *GetUserPK(int pkUser) const;
    TUserBridge *GetUserLogin(int login) const;
    // Changes a listed account's key and login together with the lookups.
    void SetUserKeys(TUserBridge *user, int pkUser, int login);

    // Open (closed) order of a ticket: first account in list order, first order of the account.
    // None for ticket -1.
    TOrderMainNew *GetOrderFromIdentBridge(int ident) const;
    TOrderMainNew *GetOrderFromIdentBridgeHist(int ident) const;
    // Within the source: the first account in list order holding the ticket open or (when
    // `withClosed`) closed; open wins within one account. Closed orders oldest first, or newest
    // first with `closedNewestFirst`.
    TOrderMainNew *FindAccountOrder(int ticket, bool withOpen, bool withClosed,
                                    bool closedNewestFirst, bool *fromHistory = nullptr) const;
    // Every order of one ticket of one account, in the account's list order.
    QList<TOrderMainNew *> AccountOrders(const TUserBridge *user, int ticket, bool open) const;

    // Margin control: whether this client source names `other` in "control_margin".
    bool getControlMarga(const TSource &other) const;
    // Links every account to its controlling account on the source named by "control_margin".
    // Running it again gives the same links.
    void CreateControlUser_QOR_FIX();

    // Order pairs of this source (COMPARE_ORDER), in load order.
    const std::vector<std::unique_ptr<TCompareObject>> &ListCompareOrder() const
    {
        return m_compare;
    }
    TCompareObject *AddCompare(std::unique_ptr<TCompareObject> pair);
    // Replaces the pairs, as a load does.
    void SetCompares(std::vector<std::unique_ptr<TCompareObject>> pairs);

    // Partner orders through the pairs of every source of the list (none without a list).
    // Only pairs whose originating (recipient) source is the order's own source count.
    TOrderMainNew *GetOrder_CL(TOrderMainNew *order, TSource *preferred) const;
    TOrderMainNew *GetOrder_CL_Hist(TOrderMainNew *order, TSource *preferred) const;
    TOrderMainNew *GetOrder_CL_Revers(TOrderMainNew *order, bool history,
                                      bool *fromHistory = nullptr) const;
    int GetOrder_CL_Revers_Error(const TOrderMainNew *order) const;
    // Sets (or clears) an order's partner, keeping the back references removal needs.
    void SetPartner(TOrderMainNew *order, TOrderMainNew *partner) const;
    // Resolves the partner of every open and closed order of every account.
    void Init_CL_Order();

    // FIX fill netting, first in first out, of a list of this source's orders (a FIX clearing
    // or QOR_FIX source only): pairs opposite fills of one symbol into closed trades (crc 1)
    // and consumed fills (crc 2); unpaired fills keep the open remainder. Returns the pairings.
    int CreateHystOrderFIX(std::vector<TOrderMainNew *> &orders) const;
    // For every account: nets the open orders, moves closed trades to the history with their
    // closing profit and frees consumed fills and orders of a closed status.
    void CreateHystOrderFIX();


private:
    friend class SourceList;
    friend class TUserBridge;
    void indexSymbol(TSymbolSource *symbol);
    qsizetype symbolPosition(const TSymbolSource *symbol) const;
    void indexUser(TUserBridge *user);
    void indexOrder(TOrderMainNew *order, bool open);
    void unindexOrder(TOrderMainNew *order, bool open);
    // Every reference to an order that is about to be freed or taken is dropped.
    void forgetOrder(TOrderMainNew *order, bool open);
    void forgetOrders(const std::vector<std::unique_ptr<TOrderMainNew>> &orders, bool open);

    std::vector<std::unique_ptr<TSymbolSource>> m_symbols;
    std::uint64_t m_symbolGeneration = 0;
    std::vector<std::unique_ptr<TUserBridge>> m_users;
    std::vector<std::unique_ptr<TCompareObject>> m_compare;
    std::unique_ptr<GroupMT4List> m_groupList;
    std::vector<std::unique_ptr<TRULES>> m_rules;
    ListIndex<int, TSymbolSource> m_symbolsByKey;
    ListIndex<QString, TSymbolSource> m_symbolsByName; // lower-case names
    ListIndex<int, TUserBridge> m_usersByKey;
    ListIndex<int, TUserBridge> m_usersByLogin;
    // Tickets of open and of closed orders, in (account, order) list order.
    ListIndex<int, TOrderMainNew> m_openByTicket;
    ListIndex<int, TOrderMainNew> m_closedByTicket;
    std::uint32_t m_nextUserSeq = 1;
    std::uint32_t m_nextCompareSeq = 1;
    std::uint32_t m_listSeq = 0;
    SourceList *m_list = nullptr;
    const GroupMT4Directory *m_groups = nullptr;
    std::function<void(const QString &)> m_logSink;
};

// The console's sources in load order (ListSource), with the lookups and the pairing indexes
// that span sources. Announces removals before they happen and the lamp as it changes.
class SourceList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceList)

public:
    explicit SourceList(QObject *parent = nullptr);
    ~SourceList() override;

    const std::vector<std::unique_ptr<TSource>> &Sources() const { return m_sources; }
    // What changed of the listed sources, symbols, accounts and orders since the last drain.
    ChangeFeed &changes() { return m_changes; }
    TSource *AddSource(std::unique_ptr<TSource> source);
    // Takes a source out: announced first, then each of its accounts with its orders (as
    // TakeUser announces them), so holders of those let go too; its pairs leave the indexes,
    // partner and control links from other sources into it are dropped, and aggregators forget
    // it. None when the source is not listed or already leaving (a removal nested in the
    // announcements of the same source).
    std::unique_ptr<TSource> TakeSource(TSource *source);
    // Whether a source or an account is being announced for removal right now; a handler of
    // the announcements that would remove something else waits until removing() is false.
    bool isLeaving(const void *object) const { return m_leaving.contains(object); }
    bool removing() const { return !m_leaving.isEmpty(); }
    TSource *GetSourcePK(int pkSource) const;
    TSource *GetSourceName(const QString &name) const;

    // The lamp of a source; lampChanged when it changed.
    void SetLamp(TSource *source, LampState state);
    // A source status message: lamp lit for 1, dark (blue for 2) otherwise.
    void ApplySourceStatus(TSource *source, int status, int correctTime);
    // One round of the lamp cadence: a source silent for more than 10 rounds goes dark.
    void AgeLamps();

    // Equity flag of every MT4 server account; scalper flags of every account from its counts.
    void InitEquty(int ratioEqDep);

    // Pairing over every source, in list order (see TSource::GetOrder_CL).
    TOrderMainNew *GetOrder_CL(TOrderMainNew *order, TSource *preferred, bool closedOnly) const;
    TOrderMainNew *GetOrder_CL_Revers(TOrderMainNew *order, bool history, bool *fromHistory) const;
    int GetOrder_CL_Revers_Error(const TOrderMainNew *order) const;
    void SetPartner(TOrderMainNew *order, TOrderMainNew *partner);
    // Orders whose partner is `order`.
    QList<TOrderMainNew *> PartnersOf(const TOrderMainNew *order) const;

signals:
    void lampChanged(TSource *source);
    void aboutToRemoveSource(TSource *source);
    void aboutToRemoveUser(TUserBridge *user);
    void aboutToRemoveOrder(TOrderMainNew *order);

private:
    friend class TSource;
    void indexCompare(TCompareObject *pair);
    void unindexCompare(TCompareObject *pair);
    void dropPartnerLinks(TOrderMainNew *order);
    void announceOrder(TOrderMainNew *order) { emit aboutToRemoveOrder(order); }
    void announceUser(TUserBridge *user) { emit aboutToRemoveUser(user); }
    // Marks an object as leaving for its scope (nothing without a list).
    class Leaving final
    {
    public:
        Leaving(SourceList *list, const void *object) : m_list(list), m_object(object)
        {
            if (m_list)
                m_list->m_leaving.insert(m_object);
        }
        ~Leaving()
        {
            if (m_list)
                m_list->m_leaving.remove(m_object);
        }
        Q_DISABLE_COPY_MOVE(Leaving)

    private:
        SourceList *m_list;
        const void *m_object;
    };

    std::vector<std::unique_ptr<TSource>> m_sources;
    ChangeFeed m_changes;
    ListIndex<int, TSource> m_byKey;
    ListIndex<QString, TSource> m_byName;
    // Pairs by (originating source, ticket) and by (recipient source, ticket); in each bucket
    // the owning sources in list order and each source's pairs last to first.
    ListIndex<std::int64_t, TCompareObject, PairRecipientNote> m_pairsBySrc;
    ListIndex<std::int64_t, TCompareObject, PairOriginNote> m_pairsByDst;
    // Partner back references: order -> the orders whose Order_CL it is.
    QMultiHash<const TOrderMainNew *, TOrderMainNew *> m_partnerOf;
    std::uint32_t m_nextSeq = 1;
    QSet<const void *> m_leaving;
};

template <FieldRow Row> std::unique_ptr<TSource> TSource::CreateSQL(const Row &row)
{
    auto source = std::make_unique<TSource>(row.fieldInt(QStringLiteral("PK_SOURCE"), 0),
                                            row.fieldText(QStringLiteral("NAME_SOURCE")));
    source->ListParamSource = ParamTextToList(row.fieldText(QStringLiteral("PARAM_PRICE")));
    source->ListComment = ParamTextToList(row.fieldText(QStringLiteral("COMMENT_SOURCE")));
    return source;
}
