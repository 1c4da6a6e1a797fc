#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TOrderMainNew;
class TSymbolSource;
class TUserBridge;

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

// Members of one list found by key with the answer a walk of the list in order would give: the
// first member holding the key. A bucket keeps every member with its key in list order; nearly
// always there is one.
template <class Key, class T> class ListIndex final
{
public:
    T *first(const Key &key) const
    {
        const auto it = m_buckets.constFind(key);
        return it == m_buckets.cend() ? nullptr : it->constFirst();
    }
    QList<T *> all(const Key &key) const { return m_buckets.value(key); }
    // `before(a, b)` tells whether a stands before b in the list; asked only when a key is shared.
    template <class Before> void insert(const Key &key, T *item, Before before)
    {
        QList<T *> &bucket = m_buckets[key];
        qsizetype at = bucket.size();
        while (at > 0 && before(item, bucket.at(at - 1)))
            --at;
        bucket.insert(at, item);
    }
    void remove(const Key &key, T *item)
    {
        const auto it = m_buckets.find(key);
        if (it == m_buckets.end())
            return;
        it->removeOne(item);
        if (it->isEmpty())
            m_buckets.erase(it);
    }
    void clear() { m_buckets.clear(); }

private:
    QHash<Key, QList<T *>> m_buckets;
};

// One venue or trading-server connection of the bridge: owns the venue's symbols and accounts.
class TSource final
{
public:
    TSource(int pkSource, const QString &name, const QStringList &params = {});
    ~TSource();
    Q_DISABLE_COPY_MOVE(TSource)

    int PK_SOURCE = 0;
    QString NameSource;
    QStringList ListParamSource;

    // Rounds of the five-second lamp cadence since the last status message.
    int interval_control = 0;
    LampState lamp = LampState::Dark;
    // Time correction the bridge reports with the source status, in seconds.
    int correct_time = 0;
    int count_tick = 0;
    int count_order = 0;
    // Something of this source changed since the views last refreshed it.
    bool key_delta_source = false;

    // The parameter SOURCE: "MT4_SERVER", "QOR_FIX", a venue name …
    QString SourceKind() const;
    bool GetMainQOR() const;     // the bridge's own FIX front end
    bool GetServerMT4() const;   // exact "MT4_SERVER"
    bool GetTerminalMT4() const; // exact "MT4_TERMINAL"
    bool GetClearingFIX() const; // a FIX clearing venue, letter case ignored
    bool GetClearingFIX_QOR() const;
    bool GetClearing() const;
    // MT4 terminal or MT4 server: volumes are shown in lots.
    bool IsTradingServer() const;

    // Debug lines of the model ("SetupAllParam  SymbolSource = nil"); dropped without a sink.
    void setLogSink(std::function<void(const QString &)> sink) { m_logSink = std::move(sink); }
    void CreateLog(const QString &text) const;

    // Symbols, in load order.
    const std::vector<std::unique_ptr<TSymbolSource>> &ListSymbol() const { return m_symbols; }
    TSymbolSource *AddSymbol(std::unique_ptr<TSymbolSource> symbol);
    std::unique_ptr<TSymbolSource> TakeSymbol(TSymbolSource *symbol);
    // First symbol in list order whose name equals `name` without regard to letter case.
    TSymbolSource *GetSymbol(const QString &name) const;
    TSymbolSource *GetSymbol(int pkSymbol) const;
    // Every symbol of that name (letter case ignored), in list order.
    QList<TSymbolSource *> SymbolsNamed(const QString &name) const;
    // Re-reads a listed symbol's row and keeps the lookups in step with its key and name.
    template <FieldRow Row> void UpdateSymbolFromBaza(TSymbolSource *symbol, const Row &row);
    void SymbolIdentityChanged(TSymbolSource *symbol, int oldPk, const QString &oldName);
    // The tick rule of the source: counts the tick, marks the source changed and applies the
    // prices to the symbol of that key. Returns the symbol, or none for an unknown key.
    TSymbolSource *ApplyTick(int pkSymbol, double bid, double ask, std::int64_t now);

    // Accounts, in load order.
    const std::vector<std::unique_ptr<TUserBridge>> &ListUser() const { return m_users; }
    TUserBridge *AddUser(std::unique_ptr<TUserBridge> user);
    std::unique_ptr<TUserBridge> TakeUser(TUserBridge *user);
    TUserBridge *GetUserPK(int pkUser) const;
    TUserBridge *GetUserLogin(int login) const;
    // Changes a listed account's key and login together with the lookups.
    void SetUserKeys(TUserBridge *user, int pkUser, int login);

    // Partner orders through the comparison records: the clearing order that covers a client
    // order, and the client order a clearing order covers. The records join the source in the
    // next step of the model; until then no partner is known and both answer none.
    TOrderMainNew *GetOrder_CL(TOrderMainNew *order, TSource *preferred) const;
    TOrderMainNew *GetOrder_CL_Revers(TOrderMainNew *order, bool history,
                                      bool *fromHistory = nullptr) const;

private:
    qsizetype symbolPosition(const TSymbolSource *symbol) const;
    qsizetype userPosition(const TUserBridge *user) const;
    void indexSymbol(TSymbolSource *symbol);
    void indexUser(TUserBridge *user);

    std::vector<std::unique_ptr<TSymbolSource>> m_symbols;
    std::vector<std::unique_ptr<TUserBridge>> m_users;
    ListIndex<int, TSymbolSource> m_symbolsByKey;
    ListIndex<QString, TSymbolSource> m_symbolsByName; // lower-case names
    ListIndex<int, TUserBridge> m_usersByKey;
    ListIndex<int, TUserBridge> m_usersByLogin;
    std::function<void(const QString &)> m_logSink;
};
