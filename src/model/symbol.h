#pragma once

#include "model/changefeed.h"
#include "model/records.h"
#include "model/source.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TUserBridge;

// The model's one clock of changes: every price change and every change of a source's symbol
// set takes the next value, so "newer" compares across symbols and sources. One thread.
std::uint64_t NextModelGeneration();

// A symbol's trading parameters. Symbol files fill plain objects of this class (a list of known
// names for the source editor); TSymbolSource adds the database row and the live prices.
class TInfoParaChar
{
public:
    QString Name_many; // as the venue spells it
    QString Name_many_all;
    int ident_many = 0;
    int G_type = 0;
    double value_1 = 0; // last bid, 0 until the first tick
    double value_2 = 0; // last ask, 0 until the first tick
    int Spred = 0;
    double Lever_round = 0.0001; // price step: 10 to the power of minus the digits
    int Level_SL_TP = 0;         // stop level, in price steps
    int nmb_write = 0;
    double MinLotInt = 0.01; // lots
    double MaxLotInt = 100000;
    double StepLotInt = 0.01;
    int count_decimal = 4;
    double val_contract = 100000; // units of the base currency per lot
    int type_trade = 2;
    int Exe_mode = 2;
    int profit_mode = 0;
    int margin_mode = 0;
    double tick_value = 0;
    double tick_size = 0;
    int MODE_TRADEALLOWED = 0;

    // Decimals a price can have: a row or a reply beyond them is no price step.
    static constexpr int MaxDigits = 10;
    // Sets count_decimal, held to 0..MaxDigits, and the step that goes with it.
    void SetDigits(int digits);
    // Digits derived from the step: 0.00001 gives 5; 0 when the step is 0 or less.
    int GetCountDigit() const;
    // The price with exactly GetCountDigit() decimals and "." as separator.
    QString GetValue(double price) const;
    // The stop level as a price distance.
    double GetCorrectSLTP() const { return Level_SL_TP * Lever_round; }
};

// The feed-delay alarm and price-correction keys of a symbol's PARAM_CONTROL, read with their
// bounds applied.
struct SymbolAlarm
{
    int SecAlert = 0;        // seconds, 0..999
    int ColorAlert = 255;    // colour value, 0 or more
    QString SoundAlert;      // sound file
    int SelectTimeAlert = 0; // 0 all day, 1 between FromAlarm and ToAlarm
    QString FromAlarm = QStringLiteral("00:00");
    QString ToAlarm = QStringLiteral("24:00");
    int CorrectBID = 0; // price steps, -99999..9999
    int CorrectASK = 0;

    friend bool operator==(const SymbolAlarm &, const SymbolAlarm &) = default;
};

// One symbol of a source: a LAST_PRICE row plus the last prices received on the tick link.
class TSymbolSource final : public TInfoParaChar
{
public:
    TSymbolSource() = default;
    // Accounts still holding orders of the symbol forget it.
    ~TSymbolSource();
    TSymbolSource(const TSymbolSource &) = default;
    TSymbolSource &operator=(const TSymbolSource &) = default;

    // From the current row of a LAST_PRICE query: the row, then no prices and no change mark.
    template <FieldRow Row> static std::unique_ptr<TSymbolSource> CreateSQLLast(const Row &row);
    // (Re)reads a LAST_PRICE row. A symbol that sits in a source's list must be re-read through
    // TSource::UpdateSymbolFromBaza so that the source's lookups follow a new key or name.
    template <FieldRow Row> void UpdateFromBaza(const Row &row);

    int PK_SymbolSource = 0;
    int PK_SOURCE = 0;

    // How this symbol's quote currency converts to USD on one source, with the symbols that
    // convert it (USDxxx, then xxxUSD), remembered for the source's symbol generation (names
    // change only through the source): profit is read for many orders, and looking the
    // symbols up by name each time costs more than the rest.
    struct ConversionCache
    {
        // What the name says: quoted in dollars, dollar base, a cross converted through the
        // lists, or a quote currency that is no currency (kept as it is).
        enum class Kind : std::uint8_t
        {
            UsdQuote,
            UsdBase,
            Cross,
            Other
        };
        const TSource *source = nullptr;
        std::uint64_t generation = 0;
        Kind kind = Kind::Other;
        QList<TSymbolSource *> usdQuote;
        QList<TSymbolSource *> quoteUsd;
    };
    mutable ConversionCache conversion;
    bool Key_delta_price = false;     // price changed since the views last showed it
    FeedSlot changeSlot;              // set and cleared by the change feed with Key_delta_price
    std::int32_t time_last_modif = 0; // console clock, Unix seconds, of the last price change
    QStringList List_param_control;
    QString Name_Group;
    // The kept records of the last tick-history reply, in the order received.
    QList<TTickSaveRec> ListTick;

    // Reads the contract keys (MinLot, SLTP_Level, …) from List_param_control.
    void ApplyParamControl();

    // The tick rule: stores bid and ask when either differs, marks the change and stamps it with
    // `now`. Returns whether anything changed. A change takes the next model generation. A tick
    // whose bid or ask is not a finite number is refused and changes nothing.
    bool ApplyTick(double bid, double ask, std::int64_t now);
    // The model generation of the last price change; 0 before any.
    std::uint64_t PriceStamp() const { return m_priceStamp; }
    // Both prices known (finite and above zero): open orders of the symbol are priced at them.
    bool HasPrice() const;
    // Accounts holding open or closed orders of this symbol (kept by the accounts).
    const QSet<TUserBridge *> &Holders() const { return m_holders.accounts; }

    // Age of the last price for the "Delay" column: "******" before any tick, for a negative age
    // and from 100 seconds on; "5  sec", "42 sec" otherwise.
    QString GetTimeLastModif(std::int64_t now) const;
    // "24/0 sec", "08-17/30 sec".
    QString GetSetAlarm() const;
    SymbolAlarm GetAlarm() const;
    void SetAlarm(const SymbolAlarm &alarm);

    // The stored text of the settings list, as the symbol's row keeps it.
    QString SaveParamAlertText() const;

private:
    friend class TUserBridge;
    void readRow(int pkSymbol, int pkSource, const QString &name, int digits, double contract,
                 int typeTrade, const QString &nameGroup, const QString &paramControl);

    // The accounts know which symbols they hold; a copy of a symbol is held by nobody.
    struct HolderSet
    {
        QSet<TUserBridge *> accounts;
        HolderSet() = default;
        HolderSet(const HolderSet &) {}
        HolderSet &operator=(const HolderSet &) { return *this; }
    };

    std::uint64_t m_priceStamp = 0;
    HolderSet m_holders;
};

template <FieldRow Row> std::unique_ptr<TSymbolSource> TSymbolSource::CreateSQLLast(const Row &row)
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->UpdateFromBaza(row);
    symbol->value_1 = 0;
    symbol->value_2 = 0;
    symbol->time_last_modif = 0;
    symbol->Key_delta_price = false;
    return symbol;
}

template <FieldRow Row> void TSymbolSource::UpdateFromBaza(const Row &row)
{
    readRow(
        row.fieldInt(QStringLiteral("PK_SYMBOL"), 0), row.fieldInt(QStringLiteral("PK_SOURCE"), 0),
        row.fieldText(QStringLiteral("PRODUCT_ID")), row.fieldInt(QStringLiteral("DIGITS"), 4),
        row.fieldFloat(QStringLiteral("VALUE_CONTRACT"), 100000),
        row.fieldInt(QStringLiteral("TYPE_TRADE"), 2), row.fieldText(QStringLiteral("NAME_GROUP")),
        row.fieldText(QStringLiteral("PARAM_CONTROL")));
}

template <FieldRow Row> void TSource::UpdateSymbolFromBaza(TSymbolSource *symbol, const Row &row)
{
    const int oldPk = symbol->PK_SymbolSource;
    const QString oldName = symbol->Name_many;
    symbol->UpdateFromBaza(row);
    SymbolIdentityChanged(symbol, oldPk, oldName);
}
