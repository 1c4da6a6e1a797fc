#pragma once

#include "foundation/vocabulary.h"
#include "model/changefeed.h"
#include "model/source.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TSymbolSource;
class TUserBridge;
struct TcommandSendOrder;
struct ViewingManager;

// One order: an open position, a pending order or a closed trade. A broker's console holds
// hundreds of thousands, so an order keeps only what the console reads, in compact types, and
// is no QObject.
//
// Volume: `ValueOrder` is in units of the base currency (lots × contract size) everywhere in the
// console, as the bridge sends it on the main link. The database column VALUE_ORDER, the order
// tickets and the "Size" columns count hundredths of a lot; they convert with the symbol's
// contract size (UnitsFromHundredths / LotHundredths).
class TOrderMainNew final
{
public:
    TOrderMainNew() = default;
    TOrderMainNew(const TOrderMainNew &) = delete;
    TOrderMainNew &operator=(const TOrderMainNew &) = delete;

    // From a code-3 record of the main link, announced for `source`.
    static std::unique_ptr<TOrderMainNew> CreateSocket(const TcommandSendOrder &record,
                                                       TSource *source);
    // From the current row of an ORDERS_MT4 query of `source`.
    template <FieldRow Row>
    static std::unique_ptr<TOrderMainNew> CreateSQLMT4(const Row &row, TSource *source);
    // Every field copied (references shared), then joined again.
    static std::unique_ptr<TOrderMainNew> CreateCopy(const TOrderMainNew &order);
    // A copy of an open order that reads as open (IsOpen, priced at the current prices with its
    // own volume) for a view that shows it in the order's place; it is in no account's list and
    // the change feed never marks it.
    static std::unique_ptr<TOrderMainNew> CreateOpenCopy(const TOrderMainNew &order);
    // Reads an ORDERS_MT4 row into this order; VALUE_ORDER comes in hundredths of a lot.
    template <FieldRow Row> void UpdateOrder(const Row &row);

    // References (not owned).
    TSource *ParentOrder = nullptr;       // owning source, set when an account takes the order
    TSource *ParentOrderbridge = nullptr; // source it was announced for or loaded from
    TUserBridge *user_order = nullptr;
    TSymbolSource *SymbolSource = nullptr;
    // Partner: the clearing order covering a client order, or the client order a clearing
    // order covers. Set it through TSource::SetPartner, which keeps the back references that
    // let an account or source drop every link to an order it frees; the destructor touches
    // no other order, since the partner may already be gone.
    TOrderMainNew *Order_CL = nullptr;

    double PriceOpen = 0;
    // Stored close price and profit: a closed order's, or an open order's as the bridge or the
    // database gave them. Read an open order's figures through ClosePrice() and Profit().
    double PriceClose = 0;
    double ValueSL = 0; // 0 for none
    double ValueTP = 0; // 0 for none
    double Comission = 0;
    double storage = 0; // swap
    double profit = 0;  // in US dollars where convertible, else in the quote currency

    std::int32_t IdentOrder = 0;      // ticket on its source; a key of the source's lookups
                                      // while listed, so it must not change then
    std::int32_t IdentUser = 0;       // account login
    std::int32_t TimeOrderCreate = 0; // Unix seconds, shown without a time-zone shift
    std::int32_t TimeOrderClose = 0;  // 0 while open
    std::int32_t ValueOrder = 0;      // units of the base currency, see above
    std::int32_t ValueOrder_tmp = 0;  // volume kept aside while fills are netted
    std::int32_t PK_ORDERS_MT4 = -1;
    std::int32_t PK_GROUP_BRIDGE = -1;
    std::int32_t Status_order = 0; // ORDER_STATUS; 4 is hidden
    std::int32_t IdentOrder_Close = 0;

    QString InfoMany; // symbol name
    QString Comment;
    QString Status_FIX;

    TOperationOrder typeOperation = ORDER_CREATE;
    TTypeOrderBridge TypeOrder = ORDER_SELL_BRIDGE;
    TTypeAB AB_COPYER = A_TYPE;
    std::int8_t crc = -1; // fill netting: 1 closed trade, 2 consumed fill
    bool Key_error_CL = false;

    // Joins the order to its symbol and account.
    void SetupAllParam();
    // SetupAllParam, then whether both the account and the symbol are known.
    bool CorrectInfoOrder();
    // Finds the partner order through the source.
    void Init_CL_Order();

    // Profit at the symbol's current prices, stored in `profit`.
    double KalkProfit();
    // Profit at the close price, stored in `profit`; the symbol's prices are not touched.
    double KalkProfitClose();
    // Profit if the symbol stood at `bid` / `ask`; changes nothing.
    double ProfitAt(double bid, double ask) const;
    // Held in an account's open list.
    bool IsOpen() const { return m_open; }
    // An open order whose symbol has both prices is priced now: the profit at the current
    // prices of its symbol and of the symbols converting its quote currency, and the price at
    // which it would close or trigger (the ask for sell, buy limit and buy stop, the bid for
    // buy, sell limit and sell stop). Otherwise, and for other types' close price, the stored
    // figures stand: before the symbol's first price the bridge's or the database's. Computed at
    // each read: the conversion symbols are remembered per symbol and source generation, and
    // the rest costs less than checking a remembered figure would.
    bool IsPricedLive() const;
    double Profit() const;
    double ClosePrice() const;

    bool IsPending() const { return IsPendingType(TypeOrder); }
    QString GetTextTypeOrderShort() const;
    // Volume text, 8 characters: lots with two decimals on MT4 sources, units elsewhere.
    QString GetValueView() const;
    // A price with the symbol's decimals; 5 without an owning source.
    QString GetPrice(double price) const;
    // Up to 10 significant digits; up to 6 for a commission. "." as separator.
    static QString GetValue(double value);
    static QString GetComission(double value);
    // "123/1001"; "123/*****" for login 0.
    QString GetInfoMin() const;
    // The order log line.
    QString GetString() const;
    // "Hidden" for a hidden order, then " Open  " and the partner's ticket when there is one.
    QString GetTextCLOrder() const;
    // Whether the order's account is set up to be copied. `groupUserParams` is the user
    // parameter list of the account's MT4 group (none when the group is unknown); `sources` is
    // the console's source list in order.
    bool GetTrueCopyer(const QStringList *groupUserParams,
                       const std::vector<TSource *> &sources) const;
    bool GetUserInManager(const ViewingManager &manager) const;
    bool GetUserInManagerCL(const ViewingManager &manager) const;
    // For a manager other than the main administrator, on a clearing order with a partner: the
    // partner's open price minus this one's; otherwise 0.
    double CorrectPrice(const ViewingManager &manager) const;

    // Units per lot of the order's symbol; 100000 without a symbol.
    double ContractSize() const;
    // The volume in hundredths of a lot, as tickets and the database count it.
    std::int32_t LotHundredths() const;
    // The contract size volumes are converted with: the symbol's, or 100,000 when it has none
    // above zero.
    static double UsableContract(double contractSize);
    static std::int32_t UnitsFromHundredths(double hundredths, double contractSize);
    static std::int32_t HundredthsFromUnits(double units, double contractSize);

private:
    friend class ChangeFeed;
    friend class TUserBridge;
    friend bool isMarkedChanged(const TOrderMainNew *order);
    TSource *source() const { return ParentOrderbridge ? ParentOrderbridge : ParentOrder; }
    void readRow(int identOrder, int pkOrder, int typeOrder, double sl, double tp, double priceOpen,
                 double valueHundredths, int pkGroup, double swap, double rowProfit, int ab,
                 int timeOpen, int timeClose, double priceClose, int pkUser, int pkSymbol,
                 const QString &comment, double commission, int status, const QString &statusFix);

    // In the tail padding: hundreds of thousands of orders live at once.
    bool m_open = false;
    bool m_changeMarked = false; // held by the change feed
};

// How a raw figure in a symbol's quote currency becomes US dollars at the given prices, on one
// source: kept, divided or multiplied by the rate of the side (a sell takes the ask side).
struct QuoteConversion
{
    enum class Op : std::uint8_t
    {
        Keep,
        Divide,
        Multiply
    };
    Op op = Op::Keep;
    double buyRate = 1;
    double sellRate = 1;
    double apply(double raw, bool sell) const
    {
        switch (op) {
        case Op::Divide:
            return raw / (sell ? sellRate : buyRate);
        case Op::Multiply:
            return raw * (sell ? sellRate : buyRate);
        case Op::Keep:
            break;
        }
        return raw;
    }
};
QuoteConversion ConversionAt(const TSymbolSource &symbol, const TSource &source, double bid,
                             double ask);
// The newest model generation among what ConversionAt reads besides the symbol's own prices:
// the converting symbols' prices and the source's symbol set.
std::uint64_t ConversionGeneration(const TSymbolSource &symbol, const TSource &source);

// Codes read from outside mapped into the enumerations: an unknown code becomes ORDER_NULL,
// ORDER_NONE and A_TYPE respectively.
TTypeOrderBridge OrderTypeFromCode(int code);
TOperationOrder OperationFromCode(int code);
TTypeAB TypeABFromCode(int code);

template <FieldRow Row>
std::unique_ptr<TOrderMainNew> TOrderMainNew::CreateSQLMT4(const Row &row, TSource *source)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->ParentOrderbridge = source;
    order->ParentOrder = source;
    order->UpdateOrder(row);
    order->SetupAllParam();
    return order;
}

template <FieldRow Row> void TOrderMainNew::UpdateOrder(const Row &row)
{
    readRow(
        row.fieldInt(QStringLiteral("IDENT_ORDER"), 0),
        row.fieldInt(QStringLiteral("PK_ORDERS_MT4"), 0),
        row.fieldInt(QStringLiteral("TYPE_ORDER"), 0),
        row.fieldFloat(QStringLiteral("VALUE_SL"), 0.0),
        row.fieldFloat(QStringLiteral("VALUE_TP"), 0.0),
        row.fieldFloat(QStringLiteral("PRICE_OPEN"), 0.0),
        row.fieldFloat(QStringLiteral("VALUE_ORDER"), 0.0),
        row.fieldInt(QStringLiteral("PK_GROUP_BRIDGE"), -1),
        row.fieldFloat(QStringLiteral("SWAP"), 0.0), row.fieldFloat(QStringLiteral("PROFIT"), 0.0),
        row.fieldInt(QStringLiteral("AB_COPYER"), 0), row.fieldInt(QStringLiteral("TIME_OPEN"), 0),
        row.fieldInt(QStringLiteral("TIME_CLOSE"), 0),
        row.fieldFloat(QStringLiteral("PRICE_CLOSE"), 0.0),
        row.fieldInt(QStringLiteral("PK_USER_BRIDGE"), 0),
        row.fieldInt(QStringLiteral("PK_SYMBOL"), 0),
        row.fieldText(QStringLiteral("COMMENT_ORDER")),
        row.fieldFloat(QStringLiteral("COMISSION"), 0.0),
        row.fieldInt(QStringLiteral("ORDER_STATUS"), 0),
        row.fieldText(QStringLiteral("STATUS_ORDER_FIX")));
}
