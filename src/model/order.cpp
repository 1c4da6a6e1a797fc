/*
 * Implements the order model: reading a database row into an order, joining it to its symbol and
 * account through its source, linking it to its partner order, pricing open orders live and
 * formatting orders for views and the log. Profit is the volume times the price difference, turned
 * into US dollars by ConversionAt, which picks a rate through a per-symbol cache rebuilt when the
 * source or its symbol generation changes. Volumes move between units and hundredths of a lot
 * through one saturating rounding helper, with 100000 as the contract size when the symbol gives
 * none above zero. SetupAllParam runs after the fields are filled, so copies and loaded rows are
 * joined again.
 */
#include "model/order.h"

#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "model/symbol.h"
#include "model/user.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double DefaultContractSize = 100000;

std::int32_t saturatedInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

// A contract size of 0 or below falls back to the default, so the conversions below never divide
// by zero.
double usableContract(double contractSize)
{
    return contractSize > 0 ? contractSize : DefaultContractSize;
}

// First symbol of the candidates (one name, list order) with a price (TSymbolSource::HasPrice).
const TSymbolSource *firstPriced(const QList<TSymbolSource *> &candidates)
{
    // Candidates are tried in list order; nullptr when none has a price.
    for (const TSymbolSource *symbol : candidates) {
        if (symbol->HasPrice())
            return symbol;
    }
    return nullptr;
}

} // namespace

// Any code from ORDER_SELL_BRIDGE to ORDER_NULL inclusive is cast as it stands; anything else
// becomes ORDER_NULL.
TTypeOrderBridge OrderTypeFromCode(int code)
{
    return code >= ORDER_SELL_BRIDGE && code <= ORDER_NULL ? static_cast<TTypeOrderBridge>(code)
                                                           : ORDER_NULL;
}

TOperationOrder OperationFromCode(int code)
{
    return code >= ORDER_CREATE && code <= FILLED_ORDER ? static_cast<TOperationOrder>(code)
                                                        : ORDER_NONE;
}

TTypeAB TypeABFromCode(int code)
{
    return code >= A_TYPE && code <= B_TYPE_MOVE ? static_cast<TTypeAB>(code) : A_TYPE;
}

std::unique_ptr<TOrderMainNew> TOrderMainNew::CreateCopy(const TOrderMainNew &order)
{
    auto copy = std::make_unique<TOrderMainNew>();
    copy->ParentOrder = order.ParentOrder;
    copy->ParentOrderbridge = order.ParentOrderbridge;
    copy->user_order = order.user_order;
    copy->SymbolSource = order.SymbolSource;
    copy->Order_CL = order.Order_CL;
    copy->PriceOpen = order.PriceOpen;
    // Close price and profit go through ClosePrice() and Profit(), so a copy of an order priced
    // live stores the live figures, not the stored ones.
    copy->PriceClose = order.ClosePrice();
    copy->ValueSL = order.ValueSL;
    copy->ValueTP = order.ValueTP;
    copy->Comission = order.Comission;
    copy->storage = order.storage;
    copy->profit = order.Profit();
    copy->IdentOrder = order.IdentOrder;
    copy->IdentUser = order.IdentUser;
    copy->TimeOrderCreate = order.TimeOrderCreate;
    copy->TimeOrderClose = order.TimeOrderClose;
    copy->ValueOrder = order.ValueOrder;
    copy->ValueOrder_tmp = order.ValueOrder_tmp;
    copy->PK_ORDERS_MT4 = order.PK_ORDERS_MT4;
    copy->PK_GROUP_BRIDGE = order.PK_GROUP_BRIDGE;
    copy->Status_order = order.Status_order;
    copy->IdentOrder_Close = order.IdentOrder_Close;
    copy->InfoMany = order.InfoMany;
    copy->Comment = order.Comment;
    copy->Status_FIX = order.Status_FIX;
    copy->typeOperation = order.typeOperation;
    copy->TypeOrder = order.TypeOrder;
    copy->AB_COPYER = order.AB_COPYER;
    copy->crc = order.crc;
    copy->Key_error_CL = order.Key_error_CL;
    // The references are already copied, so this mostly takes AB_COPYER, PK_GROUP_BRIDGE and
    // IdentUser from the account again.
    copy->SetupAllParam();
    return copy;
}

std::unique_ptr<TOrderMainNew> TOrderMainNew::CreateOpenCopy(const TOrderMainNew &order)
{
    std::unique_ptr<TOrderMainNew> copy = CreateCopy(order);
    // Only this copy keeps m_open; CreateCopy leaves it false, so a plain copy reads its stored
    // figures.
    copy->m_open = order.m_open;
    return copy;
}

void TOrderMainNew::readRow(int identOrder, int pkOrder, int typeOrder, double sl, double tp,
                            double priceOpen, double valueHundredths, int pkGroup, double swap,
                            double rowProfit, int ab, int timeOpen, int timeClose,
                            double priceClose, int pkUser, int pkSymbol, const QString &comment,
                            double commission, int status, const QString &statusFix)
{
    IdentOrder = identOrder;
    PK_ORDERS_MT4 = pkOrder;
    TypeOrder = OrderTypeFromCode(typeOrder);
    ValueSL = sl;
    ValueTP = tp;
    PriceOpen = priceOpen;
    PK_GROUP_BRIDGE = pkGroup;
    storage = swap;
    profit = rowProfit;
    AB_COPYER = TypeABFromCode(ab);
    TimeOrderCreate = timeOpen;
    TimeOrderClose = timeClose;
    PriceClose = priceClose;
    // Account and symbol are found by primary key on the source; IdentUser changes only when the
    // account is found.
    if (TSource *src = source()) {
        if (TUserBridge *user = src->GetUserPK(pkUser))
            IdentUser = user->Login;
        SymbolSource = src->GetSymbol(pkSymbol);
    }
    InfoMany = SymbolSource ? SymbolSource->Name_many : QString();
    // The volume is converted after SymbolSource is set so the symbol's contract size is used: 150
    // hundredths at 100000 gives 150000 units.
    ValueOrder = UnitsFromHundredths(valueHundredths, ContractSize());
    Comment = comment;
    Comission = commission;
    Status_order = status;
    Status_FIX = statusFix;
}

void TOrderMainNew::SetupAllParam()
{
    TSource *src = source();
    if (!src)
        return;
    // The symbol is looked up by name only when it is not joined yet; a joined symbol then renames
    // InfoMany.
    if (!InfoMany.isEmpty() && !SymbolSource)
        SymbolSource = src->GetSymbol(InfoMany);
    if (SymbolSource)
        InfoMany = SymbolSource->Name_many;
    else
        src->CreateLog(QStringLiteral("SetupAllParam  SymbolSource = nil"));

    // The account is looked up by login when not joined; once joined, its copier type and dealing
    // group override the row's values.
    if (!user_order)
        user_order = src->GetUserLogin(IdentUser);
    if (user_order) {
        AB_COPYER = TypeABFromCode(user_order->AB_Copyer);
        PK_GROUP_BRIDGE = user_order->PK_GROUP_BRIDGE_Dealing;
        IdentUser = user_order->Login;
    } else {
        src->CreateLog(QStringLiteral("SetupAllParam  tmp_user = nil"));
    }
}

bool TOrderMainNew::CorrectInfoOrder()
{
    SetupAllParam();
    return user_order != nullptr && SymbolSource != nullptr;
}

void TOrderMainNew::Init_CL_Order()
{
    // Hidden orders (status 4) and orders without an announcing source search no partner; partner
    // then stays null and clears any link.
    TSource *src = ParentOrderbridge;
    TOrderMainNew *partner = nullptr;
    // A terminal is a clearing account of the bridge: its orders are covers, so they look for
    // the client order they cover. Both sides look among open and closed orders alike, so a
    // link holds in both directions whichever end has closed.
    if (Status_order != 4 && src) {
        if (src->GetServerMT4() || src->GetMainQOR())
            partner = src->GetOrder_CL(this, nullptr);
        else if (src->GetClearing())
            partner = src->GetOrder_CL_Revers(this, true);
    }
    // SetPartner on the owner keeps the back references; Order_CL is set directly only when the
    // order has no source at all.
    if (TSource *owner = ParentOrder ? ParentOrder : src)
        owner->SetPartner(this, partner);
    else
        Order_CL = partner;
}

namespace {

bool isUsd(QStringView currency)
{
    return currency.compare(u"USD", Qt::CaseInsensitive) == 0;
}

using ConversionKind = TSymbolSource::ConversionCache::Kind;

// Currencies are the first three and the next three characters; a shorter name simply has a
// shorter (or empty) quote currency, which converts as nothing.
const TSymbolSource::ConversionCache &conversionOf(const TSymbolSource &symbol,
                                                   const TSource &source)
{
    TSymbolSource::ConversionCache &cache = symbol.conversion;
    // The cache lives in the symbol and is reused while both the source pointer and its symbol
    // generation match; otherwise the candidate lists are rebuilt.
    if (cache.source == &source && cache.generation == source.SymbolGeneration())
        return cache;
    cache.source = &source;
    cache.generation = source.SymbolGeneration();
    cache.usdQuote.clear();
    cache.quoteUsd.clear();
    const QStringView name(symbol.Name_many);
    // For "EURGBP" the base is "EUR" and the quote "GBP"; a name of three characters or fewer has
    // an empty quote.
    const QStringView quote = name.size() > 3 ? name.mid(3, 3) : QStringView();
    if (isUsd(quote)) {
        cache.kind = ConversionKind::UsdQuote;
    } else if (isUsd(name.left(3))) {
        cache.kind = ConversionKind::UsdBase;
    } else if (quote.size() == 3) {
        const QString usd = QStringLiteral("USD");
        cache.kind = ConversionKind::Cross;
        cache.usdQuote = source.SymbolsNamed(usd + quote.toString());
        cache.quoteUsd = source.SymbolsNamed(quote.toString() + usd);
    } else {
        cache.kind = ConversionKind::Other;
    }
    return cache;
}

} // namespace

QuoteConversion ConversionAt(const TSymbolSource &symbol, const TSource &source, double bid,
                             double /*ask*/)
{
    QuoteConversion conversion;
    const TSymbolSource::ConversionCache &cache = conversionOf(symbol, source);
    switch (cache.kind) {
    // A dollar quote is already in dollars, and a name without a three-letter quote cannot
    // convert; both keep the raw figure.
    case ConversionKind::UsdQuote:
    case ConversionKind::Other:
        return conversion;
    case ConversionKind::UsdBase:
        // A dollar base divides by the order's own bid on both sides, e.g. a USDJPY profit in yen
        // divided by the bid; the ask is not read.
        conversion.op = QuoteConversion::Op::Divide;
        conversion.buyRate = conversion.sellRate = bid;
        return conversion;
    case ConversionKind::Cross:
        break;
    }
    // The dollar-first symbol is preferred and divided by; otherwise the quote-first one
    // multiplies. Buy takes value_1, sell value_2: a buy EURGBP profit of 50 with GBPUSD bid 1.25
    // gives 62.5.
    const TSymbolSource *rate = firstPriced(cache.usdQuote);
    conversion.op = QuoteConversion::Op::Divide;
    if (!rate) {
        rate = firstPriced(cache.quoteUsd);
        conversion.op = QuoteConversion::Op::Multiply;
    }
    // Without any priced candidate the figure stays in the quote currency.
    if (!rate)
        return QuoteConversion();
    conversion.buyRate = rate->value_1;
    conversion.sellRate = rate->value_2;
    return conversion;
}

std::uint64_t ConversionGeneration(const TSymbolSource &symbol, const TSource &source)
{
    const TSymbolSource::ConversionCache &cache = conversionOf(symbol, source);
    // The kind follows the name, and names change only with the source's symbol generation.
    std::uint64_t newest = source.SymbolGeneration();
    // Only a cross reads other symbols' prices, so only it looks past the symbol generation.
    if (cache.kind != ConversionKind::Cross)
        return newest;
    // Every candidate counts, priced or not, so a first price on any of them moves the generation.
    for (const QList<TSymbolSource *> *candidates : {&cache.usdQuote, &cache.quoteUsd}) {
        for (const TSymbolSource *candidate : *candidates)
            newest = std::max(newest, candidate->PriceStamp());
    }
    return newest;
}

double TOrderMainNew::ProfitAt(double bid, double ask) const
{
    // Pending and unknown types, a missing symbol or owner, or a zero price give 0.
    if (!SymbolSource || bid == 0 || ask == 0 || !ParentOrder)
        return 0;
    double difference = 0;
    // A sell closes at the ask: 100000 units sold at 1.1000 with the ask at 1.0990 give a raw 10.
    if (TypeOrder == ORDER_SELL_BRIDGE)
        difference = PriceOpen - ask;
    else if (TypeOrder == ORDER_BUY_BRIDGE)
        difference = bid - PriceOpen;
    else
        return 0;
    const double raw = double(ValueOrder) * difference;
    return ConversionAt(*SymbolSource, *ParentOrder, bid, ask)
        .apply(raw, TypeOrder == ORDER_SELL_BRIDGE);
}

bool TOrderMainNew::IsPricedLive() const
{
    return m_open && SymbolSource && SymbolSource->HasPrice();
}

double TOrderMainNew::Profit() const
{
    return IsPricedLive() ? ProfitAt(SymbolSource->value_1, SymbolSource->value_2) : profit;
}

double TOrderMainNew::ClosePrice() const
{
    if (!IsPricedLive())
        return PriceClose;
    switch (TypeOrder) {
    case ORDER_SELL_BRIDGE:
    case ORDER_BUY_LIMIT_BRIDGE:
    case ORDER_BUY_STOP_BRIDGE:
        return SymbolSource->value_2;
    case ORDER_BUY_BRIDGE:
    case ORDER_SELL_LIMIT_BRIDGE:
    case ORDER_SELL_STOP_BRIDGE:
        return SymbolSource->value_1;
    default:
        return PriceClose;
    }
}

double TOrderMainNew::KalkProfit()
{
    // Without a symbol the stored profit becomes 0; a symbol without prices also gives 0 through
    // ProfitAt.
    profit = SymbolSource ? ProfitAt(SymbolSource->value_1, SymbolSource->value_2) : 0;
    return profit;
}

double TOrderMainNew::KalkProfitClose()
{
    // The close price serves as both bid and ask; a cross still converts at its candidates'
    // current rates.
    profit = ProfitAt(PriceClose, PriceClose);
    return profit;
}

QString TOrderMainNew::GetTextTypeOrderShort() const
{
    return TypeOrderText(TypeOrder);
}

QString TOrderMainNew::GetValueView() const
{
    const TSource *src = source();
    // On a trading server the units are divided by the contract size of the symbol found by name:
    // 150000 over 100000 shows "1.50".
    if (src && src->IsTradingServer()) {
        const TSymbolSource *symbol = src->GetSymbol(InfoMany);
        if (symbol && symbol->val_contract != 0)
            return PadRight(FloatText2(ValueOrder / symbol->val_contract), 8);
    }
    return PadRight(QString::number(ValueOrder), 8);
}

QString TOrderMainNew::GetPrice(double price) const
{
    // Digits come from the symbol only when the order also has an owning source.
    const int digits = ParentOrder && SymbolSource ? SymbolSource->GetCountDigit() : 5;
    return FloatTextN(price, digits);
}

QString TOrderMainNew::GetValue(double value)
{
    // Adding 0.0 turns -0.0 into 0.0, so "-0" is never printed.
    return QString::number(value + 0.0, 'g', 10);
}

QString TOrderMainNew::GetComission(double value)
{
    return QString::number(value + 0.0, 'g', 6);
}

QString TOrderMainNew::GetInfoMin() const
{
    const QString login = IdentUser == 0 ? QStringLiteral("*****") : QString::number(IdentUser);
    return QString::number(IdentOrder) + u'/' + login;
}

QString TOrderMainNew::GetString() const
{
    QString line;
    line.reserve(160);
    line += PadRight(QString::number(IdentOrder), 14);
    line += u' ';
    line += PadRight(QString::number(IdentUser), 14);
    line += OperationLogText(typeOperation);
    line += TypeOrderLogText(TypeOrder);
    line += PadRight(InfoMany, 12);
    line += u' ';
    line += PadRight(GetValueView(), 5);
    line += u' ';
    for (const double price : {PriceOpen, PriceClose, ValueSL, ValueTP}) {
        line += PadRight(FloatText5(price), 7);
        line += u' ';
    }
    line += Comment;
    return line;
}

QString TOrderMainNew::GetTextCLOrder() const
{
    QString text = Status_order == 4 ? QStringLiteral("Hidden") : QString();
    if (Order_CL)
        text += QLatin1String(" Open  ") + QString::number(Order_CL->IdentOrder);
    return text;
}

bool TOrderMainNew::GetTrueCopyer(const QStringList *groupUserParams,
                                  const std::vector<TSource *> &sources) const
{
    // A B-type order or an unknown group is never a copier; an account with its own copy source
    // always is; otherwise any source whose "copy_" plus PK_SOURCE key is "on" in the group's
    // parameters.
    if (AB_COPYER == B_TYPE || !groupUserParams)
        return false;
    if (user_order && user_order->PK_SOURCE_COPY > 0)
        return true;
    for (const TSource *src : sources) {
        const QString key = QLatin1String("copy_") + QString::number(src->PK_SOURCE);
        if (GetParamValue(*groupUserParams, key) == QLatin1String("on"))
            return true;
    }
    return false;
}

bool TOrderMainNew::GetUserInManager(const ViewingManager &manager) const
{
    // The main administrator, or an order without a known account, is always visible.
    if (manager.ShowAdmin || !user_order)
        return true;
    return user_order->GetUserInManager(manager);
}

bool TOrderMainNew::GetUserInManagerCL(const ViewingManager &manager) const
{
    // An order without a partner passes; otherwise the partner's account decides.
    return !Order_CL || Order_CL->GetUserInManager(manager);
}

double TOrderMainNew::CorrectPrice(const ViewingManager &manager) const
{
    const TSource *src = source();
    // 0 for the main administrator, without partner or source, and on sources that are not
    // clearing.
    if (manager.ShowAdmin || !Order_CL || !src || !src->GetClearing())
        return 0;
    return Order_CL->PriceOpen - PriceOpen;
}

double TOrderMainNew::ContractSize() const
{
    return SymbolSource ? usableContract(SymbolSource->val_contract) : DefaultContractSize;
}

std::int32_t TOrderMainNew::LotHundredths() const
{
    return HundredthsFromUnits(ValueOrder, ContractSize());
}

double TOrderMainNew::UsableContract(double contractSize)
{
    return usableContract(contractSize);
}

std::int32_t TOrderMainNew::UnitsFromHundredths(double hundredths, double contractSize)
{
    // 150 hundredths at contract 100000 give 150000 units; a contract of 0 uses the default.
    return saturatedInt32(hundredths * usableContract(contractSize) / 100.0);
}

std::int32_t TOrderMainNew::HundredthsFromUnits(double units, double contractSize)
{
    // The reverse: 150000 units times 100 over 100000 give 150 hundredths.
    return saturatedInt32(units * 100.0 / usableContract(contractSize));
}
