#pragma once

#include "model/changefeed.h"
#include "model/source.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TOrderMainNew;
class TSource;
class TSymbolSource;
struct TUserRecord;

// Who is looking: the visibility rules of accounts and orders depend on the logged-in manager.
struct ViewingManager
{
    QString name;
    bool ShowAdmin = false; // the main administrator sees everything
};

// Thresholds of the scalper and equity flags (local settings, edited in the special settings).
struct FlagSettings
{
    int TimeOrderScalper = 10;    // seconds: a shorter trade is a scalping trade
    int CountOrdersScalper = 200; // more closed trades than this before the flag can be set
    int RatioOrderScalper = 30;   // percent of scalping trades
    int RatioEqDep = 30;          // percent of equity to balance
    static FlagSettings FromLocalSettings();
};

// One trading account of a source. Owns its open and closed orders.
class TUserBridge final
{
public:
    explicit TUserBridge(TSource *parent = nullptr);
    ~TUserBridge();
    TUserBridge(const TUserBridge &) = delete;
    TUserBridge &operator=(const TUserBridge &) = delete;

    // A new account of `source`: login of an MT4 terminal's clearing account, else -1.
    static std::unique_ptr<TUserBridge> CreateEmpty(TSource *source);
    static std::unique_ptr<TUserBridge> CreateNull() { return std::make_unique<TUserBridge>(); }
    // From the current row of a USER_BRIDGE query.
    template <FieldRow Row>
    static std::unique_ptr<TUserBridge> CreateSQL(const Row &row, TSource *source);
    // Re-reads the row. Key and login of a listed account go through its source's lookups.
    // The deposit sums are not touched: they come from ACC_DEPOSIT only.
    template <FieldRow Row> void UpdateSQL(const Row &row);
    // From the link's account record.
    static std::unique_ptr<TUserBridge> CreateAPI(const TUserRecord &record, TSource *source);

    // Key and login are looked up by the source: change them of a listed account through
    // TSource::SetUserKeys.
    int PK_USER = -1;
    int Login = 0;
    TSource *Parent = nullptr; // set by TSource::AddUser
    std::int64_t DataCreate = 0;
    QString name_user = QStringLiteral("EMPTY");
    double PL_CLH_Close = 0;
    double margin = 0;
    double freemargin = 0;
    double equity = 0;
    double equity_pred = 0;
    double balance = 0;
    double margin_level = 0;
    double credit = 0;
    double deposite = 0;     // net deposits (ACC_DEPOSIT type 10)
    double deposite_add = 0; // positive amounts
    double deposite_sub = 0; // negative amounts (negative)
    int leverage = 0;
    QString Comment;
    int PK_SOURCE = 0;
    int PK_GROUP_BRIDGE_Dealing = 0;
    QString Valuta = QStringLiteral("USD");
    int ActiveConnect = 0; // -1 deleted
    int Color_Grid = 0;
    int AB_Copyer = 0; // TTypeAB code; on QOR_FIX 1 means blocked
    int TYPE_DELTA_GROUP = 0;
    QString group_mt4;
    int PK_GROUP_MT4 = -1;
    std::int64_t time_last_query = 0;
    QStringList Listparam; // PARAM_USER
    bool key_delta_PL = false; // set and cleared by the change feed
    FeedSlot changeSlot;
    int PK_SOURCE_COPY = -1; // source this account's trades are copied to
    int Count_hyst_order = 0;
    int Count_hyst_order_scalper = 0;
    bool Key_scalper = false;
    bool Key_equity = false;
    int count_day_Hist = 3;
    int Key_read_only = 0;
    int Key_close_only = 0;
    double user_pl_close = 0;
    bool key_view = false;
    int enable = 0;
    int operation_user = -1; // 0 added, 1 removed, 2 changed, -1 none
    int status_margin = 0;   // 0 normal, 1 margin call, 2 stopped out
    int status_margin_pred = 0;
    // Order of the account in its source's list; set by TSource::AddUser.
    std::uint32_t ListSeq = 0;

    // The linked controlling (or controlled) account, and the accounts of a whole MT4 group
    // controlled through this one. Change them through SetUserBridgeQOR / AddControlled, which
    // keep the back references that removal needs.
    TUserBridge *UserBridgeQOR() const { return m_userBridgeQOR; }
    const QList<TUserBridge *> &List_Control() const { return m_listControl; }
    void SetUserBridgeQOR(TUserBridge *other);
    void AddControlled(TUserBridge *user);
    // Drops every control link to and from this account.
    void ClearControlLinks();

    // Open orders and positions, and closed orders, oldest first.
    const std::vector<std::unique_ptr<TOrderMainNew>> &ListOrderUser() const { return m_open; }
    const std::vector<std::unique_ptr<TOrderMainNew>> &ListOrderHyst() const { return m_closed; }
    // Appends an order; it becomes owned by this account, its owning source (ParentOrder) is
    // the account's source and its account is this one.
    TOrderMainNew *AddOpenOrder(std::unique_ptr<TOrderMainNew> order);
    TOrderMainNew *AddClosedOrder(std::unique_ptr<TOrderMainNew> order);
    // AddOpenOrder unless the operation is ORDER_CLOSE_ALL or the ticket is already open here
    // (ticket 0 only when every open order of ticket 0 has its symbol and volume). Returns the
    // added order, or none (the order is then freed).
    TOrderMainNew *ListOrder_Add(std::unique_ptr<TOrderMainNew> order);
    // Appends a copy to the closed orders and counts it for the scalper flag.
    TOrderMainNew *ListOrderHyst_Add(const TOrderMainNew &order, const FlagSettings &settings);
    // Moves an open order to the closed orders; the pointer stays valid.
    void MoveToHistory(TOrderMainNew *order);
    // Takes an order out of either list; every index, queue and partner link lets go of it.
    std::unique_ptr<TOrderMainNew> TakeOrder(TOrderMainNew *order);

    // Lookups: open order of a ticket newest first; closed newest first; closed oldest first.
    TOrderMainNew *GetOrderIdent(int ident) const;
    TOrderMainNew *GetOrderIdentHist(int ident) const;
    TOrderMainNew *GetOrderIdentHistSpec(int ident) const;
    // For a QOR_FIX account: the account `Control_login` on the source `Control_source`.
    TUserBridge *GetUserSrcQOR() const;
    // Key of the last source in list order with "copy_<key>" on, stopping at the own source.
    int Get_SOURCE_COPY() const;
    bool Compare_PK_SOURCE_COPY() const { return Get_SOURCE_COPY() == PK_SOURCE_COPY; }

    // Aligns the MT4 group key and name through the source's MT4 groups.
    void Synh_PK_GROUP_MT4();
    // Whether the manager may see this account (main administrator; QOR_FIX by
    // "manager_view_<name>"; MT4 server through the MT4 group; otherwise not).
    bool GetUserInManager(const ViewingManager &manager) const;
    bool GetUserInManagerControl(const ViewingManager &manager) const;
    bool GetUserGroup() const;

    // equity := balance plus, over the open orders, profit + commission + swap; the profits
    // at the current prices, from the per-symbol sums (FloatingProfit).
    void KalkEquity();
    // The open orders' profit at the current prices: per symbol, the volumes and volume × open
    // price of each side make a side's profit linear in the price, so bringing it up to date
    // costs the same whatever the number of orders. Equal to the sum of the orders' Profit()
    // up to the rounding of the summation order.
    double FloatingProfit() const;
    // Commission plus swap of the open orders.
    double OpenCharges() const;
    // Open orders of `symbol` changed (terms, charges, stored figures): that symbol's sums are
    // rebuilt from its orders when next read; none (an order without symbol) rebuilds them all.
    void invalidateSums(TSymbolSource *symbol);
    double PL_Close() const { return balance - deposite; }
    double GetPL_active() const { return equity - balance; }
    double Get_CLHLot() const;
    double Get_CLHProf() const;
    double Getdeposite() const { return deposite_add; }
    double GetWithdrawal() const { return deposite_sub; }
    double Getequity() const { return equity; }
    double Getfreemargin() const { return freemargin; }
    // The copy scaling factor: the real of "scaling", 1 when missing or not a number.
    double Getscaling() const;
    int GetDelayB() const;
    // Average seconds between open and close of the closed market orders held, counting those
    // with both times and a duration not below 0; 0 when there is none. The caller reloads the
    // history window first.
    double GetTimeAvarage() const;
    void SetScalperUser(const FlagSettings &settings);
    void SetEquityUser(int ratioEqDep);

    QString GetnameUserView() const;
    QString GetTextMain() const;
    QString GetNameAB_Copyer() const;
    QString GetNameAB_Copyer_revers() const;
    QString GetTextLinkQOR() const;

    // The row colour kept only in this computer's settings, under the login.
    void SaveColorLocal(int color);

private:
    friend class TSymbolSource;
    // Per symbol: open orders of each side and what the account holds of it.
    struct SymbolSums
    {
        TSymbolSource *symbol = nullptr; // none for orders without a symbol
        qint64 buyVolume = 0;
        qint64 sellVolume = 0;
        double buyCost = 0; // sum of volume × open price
        double sellCost = 0;
        double stored = 0; // sum of the stored profits, the figure before the first price
        double charges = 0;
        // The profit last computed and what it was computed from.
        double profit = 0;
        double bid = 0;
        double ask = 0;
        std::uint64_t generation = 0;
        bool valid = false;
        void add(const TOrderMainNew &order);
    };
    struct Holding
    {
        int open = 0;
        int closed = 0;
        std::vector<TOrderMainNew *> openOrders; // in the account's list order
    };
    void hold(TOrderMainNew *order, bool open, int change);
    void forgetSymbol(TSymbolSource *symbol);
    void rebuildSums() const;
    // Brings the sums up to date: all of them, or only the symbols whose orders changed.
    void settleSums() const;
    void rebuildSymbolSums(TSymbolSource *symbol) const;
    // The last order of the open (or closed) list with the ticket, through the source's index.
    TOrderMainNew *lastOrderWithTicket(int ident, bool open) const;
    friend class TSource;
    TOrderMainNew *adopt(std::vector<std::unique_ptr<TOrderMainNew>> &list,
                         std::unique_ptr<TOrderMainNew> order, bool open);
    void readRow(int pkUser, int login, std::int64_t created, const QString &currency, int book,
                 int pkGroupMT4, const QString &params, double plClose);
    void readFigures(const QString &name, double balanceValue, double equityValue,
                     double freeMargin, double marginValue, int leverageValue,
                     const QString &comment, int pkSource, int pkGroupDealing, int active,
                     int color, int blockForMargin);
    void removeReferrer(TUserBridge *user);

    std::vector<std::unique_ptr<TOrderMainNew>> m_open;
    std::vector<std::unique_ptr<TOrderMainNew>> m_closed;
    TUserBridge *m_userBridgeQOR = nullptr;
    QList<TUserBridge *> m_listControl;
    QList<TUserBridge *> m_referrers; // accounts whose UserBridgeQOR is this one
    QHash<TSymbolSource *, Holding> m_holdings;
    mutable std::vector<SymbolSums> m_sums;
    mutable double m_openCharges = 0;
    mutable bool m_sumsStale = true;
    mutable std::vector<TSymbolSource *> m_staleSymbols;
};

template <FieldRow Row>
std::unique_ptr<TUserBridge> TUserBridge::CreateSQL(const Row &row, TSource *source)
{
    auto user = std::make_unique<TUserBridge>(source);
    user->UpdateSQL(row);
    return user;
}

template <FieldRow Row> void TUserBridge::UpdateSQL(const Row &row)
{
    readRow(row.fieldInt(QStringLiteral("PK_USER"), 0),
            row.fieldInt(QStringLiteral("CUSTACC_ID"), 0),
            row.fieldInt(QStringLiteral("DATE_CREATED"), 0),
            row.fieldText(QStringLiteral("ACCT_CCY")), row.fieldInt(QStringLiteral("AB_COPYER"), 0),
            row.fieldInt(QStringLiteral("PK_GROUP_MT4"), 0),
            row.fieldText(QStringLiteral("PARAM_USER")),
            row.fieldFloat(QStringLiteral("PL_CLH_CLOSE"), 0.0));
    readFigures(
        row.fieldText(QStringLiteral("NAME_USER")), row.fieldFloat(QStringLiteral("BALANCE"), 0.0),
        row.fieldFloat(QStringLiteral("EQUITY"), 0.0),
        row.fieldFloat(QStringLiteral("FREEMRG"), 0.0),
        row.fieldFloat(QStringLiteral("MARGIN"), 0.0),
        row.fieldInt(QStringLiteral("LEVERAGE"), 100),
        row.fieldText(QStringLiteral("COMMENT_USER")), row.fieldInt(QStringLiteral("PK_SOURCE"), 0),
        row.fieldInt(QStringLiteral("PK_GROUP_BRIDGE_DEALING"), -1),
        row.fieldInt(QStringLiteral("ACTIVE_TERMINAL"), 0),
        row.fieldInt(QStringLiteral("COLOR_GRID"), 0),
        row.fieldInt(QStringLiteral("BLOCK_FOR_MARGIN"), 0));
}
