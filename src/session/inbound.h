#pragma once

#include "model/logline.h"
#include "model/orderlifecycle.h"
#include "model/user.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class DbSession;
class DebugLog;
class InboundIndex;
class SourceList;
class TOrderMainNew;
class TSource;
class TSymbolSource;
struct LinkMessage;

// The copy of one database row that a handler hands to a module (groups, templates) through a
// signal: column names in upper case, values as text. Reads like a query row (FieldRow).
// Kinds of the configuration-row notice (code 10), carried in the header's source field.
namespace ConfigRowKind {
inline constexpr int RowAccount = 100;
inline constexpr int RowTemplate = 101;
inline constexpr int RowDealingGroup = 102;
inline constexpr int RowGroupMT4 = 104;
} // namespace ConfigRowKind

class InboundRow final
{
public:
    void set(const QString &column, const QString &value) { m_values.insert(column, value); }
    QString fieldText(const QString &column) const { return m_values.value(column.toUpper()); }
    int fieldInt(const QString &column, int def) const;
    double fieldFloat(const QString &column, double def) const;
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QHash<QString, QString> m_values;
};

// Who is looking, as far as the handlers ask: account visibility, the log's rights.
struct InboundViewer
{
    ViewingManager manager;
    bool mainAdmin = false;
    bool showLog = true; // the manager's "ShowLog" is "on" (an absent key grants nothing)
    // Whether a non-administrator may see a server log line (text, the line's source key); the
    // log view's rule. Without one every line is visible.
    std::function<bool(const QString &, int)> logLineVisible;
};

// A server log line's time: days since 30 December 1899, the fraction the time of day. Read as a
// calendar value without a time zone.
QDateTime ServerLogDateTime(double days);

// The handlers of the main link's codes 3 to 24 and of the tick link's codes 1, 24 and 12. They
// change the sources of one SourceList, mark what changed in its change feed, write the debug
// lines and announce through signals what a view must redraw at once. Codes 8, 11 and 255 of the
// main link are the connection's business and are not handled here.
class InboundHandlers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboundHandlers)

public:
    // How partner links follow an order message: only the orders whose answer can have changed,
    // or every order of every source (the plain rule, kept to check the other against).
    enum class PartnerMode
    {
        Incremental,
        Full
    };
    static constexpr qsizetype MaxLogLines = 100000;
    static constexpr int LogTextUnits = 512; // UTF-16 code units of a server log line's text

    InboundHandlers(SourceList &sources, DebugLog *log, QObject *parent = nullptr);
    ~InboundHandlers() override;

    // The database of the statements of codes 6, 9, 10 and 24; none runs without one.
    void setDatabase(DbSession *db) { m_db = db; }
    void setViewer(InboundViewer viewer) { m_viewer = std::move(viewer); }
    const InboundViewer &viewer() const { return m_viewer; }
    void setPartnerMode(PartnerMode mode) { m_partnerMode = mode; }
    // How far fill netting reaches after an order event; the whole source only to check against.
    void setNettingScope(NettingScope scope) { m_nettingScope = scope; }
    // The console clock for price stamps, Unix seconds; tests set a fixed one.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // Lookups kept for the handlers; a loader that changed order lists calls invalidate() on it.
    InboundIndex &index() const { return *m_index; }

    // Neither holds a read back: the link goes on with the next message in its buffer.
    void handleMain(const LinkMessage &message);
    void handleTick(const LinkMessage &message);

    // The rows that the notices of codes 6 (a new account's key), 9, 10 and 24 name are not read
    // inside the socket read: the notices wait, and once the read has returned to the event loop
    // their rows are read with one statement per table for every key that arrived, then the
    // notices are applied in arrival order. Tests call it directly instead of waiting.
    void flushNotices();
    qsizetype pendingNotices() const { return m_pending.size(); }
    // Keys bound into one statement at most; a larger burst takes one statement per chunk.
    static constexpr int MaxKeysPerStatement = 500;

    // Mailboxes of reply texts (8-bit, as received).
    const QByteArray &StringAnse() const { return m_stringAnse; }
    const QByteArray &string_anse_risk() const { return m_stringAnseRisk; }
    int user_anse_risk() const { return m_userAnseRisk; }

    // Server log lines not yet taken by the log view, oldest first (ListLogTimer).
    const QList<TFormLogMain> &ListLogTimer() const { return m_logLines; }
    QList<TFormLogMain> takeLogLines();

signals:
    // An account came or went (code 6 sub-codes 0 and 1): redraw the accounts and the head count.
    void accountsChanged(TSource *source);
    // One account's row (code 6, every sub-code); `user` is none when the account is unknown or
    // was removed.
    void accountRowChanged(TSource *source, TUserBridge *user);
    // A kind-3 server log line arrived that the manager may read (visible to them, and "ShowLog"
    // on): show the error indicator.
    void serverErrorLogged();
    void serverLogLineQueued();
    // Code 9: the MT4 group row of `pkGroupMT4` for the source (exactly one row read).
    void groupMT4RowChanged(TSource *source, int pkGroupMT4, const InboundRow &row);
    // Code 10 kinds 101 (template), 102 (dealing group), 104 (MT4 group user parameters).
    void configRowChanged(int kind, int key, const InboundRow &row);
    // Code 10 kind 100 reloaded accounts: the dealing-group view may show them.
    void dealingGroupAccountsChanged(int pkUser);
    void accountRiskReceived(int pkUser, const QByteArray &text);
    // Code 22 found its order: redraw the clearing panel if it shows the source.
    void clearingPanelStale(TSource *source);
    // Code 23 is about to free the order: the trade and clearing grids drop its row.
    void clearingOrderRemoved(TSource *source, int ticket, bool pending);
    // Code 24 (main link) re-read or added the symbol's row.
    void lastPriceChanged(TSource *source, TSymbolSource *symbol);
    // Tick link code 12: the symbol's ListTick was replaced; or the symbol is unknown.
    void tickHistoryReceived(TSource *source, TSymbolSource *symbol);
    void tickHistoryFailed(TSource *source);

private:
    // A notice waiting for its row: the message's code, its source (or row kind for code 10),
    // the key it names and, for a new account, the login whose key is looked up.
    struct PendingNotice
    {
        int code = 0;
        int pkSource = 0;
        int key = 0;
        int login = 0;
    };
    void queueNotice(const PendingNotice &notice);

    void onOrderEvent(const LinkMessage &message);
    void onClearingCopy(const LinkMessage &message);
    void onAccountConnection(const LinkMessage &message);
    void onAccountEvent(const LinkMessage &message);
    void addAccount(TSource *source, int pkUser, const TUserRecord &record);
    void removeAccount(TSource *source, TUserBridge *user);
    void onServerLogLine(const LinkMessage &message);
    void onGroupMT4Changed(const LinkMessage &message);
    void onConfigRowChanged(const LinkMessage &message);
    void onAccountRisk(const LinkMessage &message);
    void onSymbolPrecision(const LinkMessage &message);
    void onClearingOrderChanged(const LinkMessage &message);
    void onClearingOrderRemoved(const LinkMessage &message);
    void onLastPriceChanged(const LinkMessage &message);
    void onTickPrice(const LinkMessage &message);
    void onAccountFigures(const LinkMessage &message);
    void onTickHistory(const LinkMessage &message);

    // Partner links after the orders of these tickets (TicketKey) appeared, moved or went.
    void recomputePartners(const QList<std::int64_t> &tickets);
    void recomputeAllPartners();
    bool visible(const TUserBridge *user) const;
    void log(const QString &text) const;

    SourceList &m_sources;
    DebugLog *m_log;
    DbSession *m_db = nullptr;
    InboundIndex *m_index;
    InboundViewer m_viewer;
    PartnerMode m_partnerMode = PartnerMode::Incremental;
    NettingScope m_nettingScope = NettingScope::AccountSymbol;
    std::function<std::int64_t()> m_clock;
    QByteArray m_stringAnse;
    QByteArray m_stringAnseRisk;
    int m_userAnseRisk = 0;
    QList<TFormLogMain> m_logLines;
    QList<PendingNotice> m_pending;
    bool m_flushQueued = false;
};
