/*
 * The new-order and modify-order ticket. `OrderTicketModel` holds the ticket's state (source key,
 * symbol name, type, price, stops, volume, comment) without widgets and finds the source and
 * symbol again by key on each use. `open` must run before any other model call. `send` re-prices,
 * checks everything through `sendRefusal`, and only then writes the figures into the order and
 * stores the remembered symbol, volume and comments in the settings. `TFormParamOrders` mirrors
 * the model: widget signals feed the model's setters, and `showFields` pushes the model back into
 * the widgets under `m_showing` and signal blockers, so the pushes never loop back.
 */
#include "views/trades/orderticket.h"

#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/records.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/consolesession.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TSource *ownerOf(const TOrderMainNew &order)
{
    // The order's owner is `ParentOrder` when set, else `ParentOrderbridge`; it is null when
    // neither is set.
    return order.ParentOrder ? order.ParentOrder : order.ParentOrderbridge;
}

bool isTicketType(TTypeOrderBridge type)
{
    return TicketTypes().contains(type);
}

// Tolerances of the checks: half a price step for prices typed with the symbol's digits, a
// millionth of a step for volumes.
constexpr double VolumeTolerance = 1e-6;

QString lotText(double lots)
{
    // Up to ten significant digits, so 0.1 shows as "0.1".
    return QString::number(lots, 'g', 10);
}

// The number of whole steps in `value`, rounded and clamped into int range. Negative values give
// 0, and so does a step of zero or less. For example, 1.23456 with step 0.00001 gives 123456.
int sliderPosition(double value, double step)
{
    if (step <= 0)
        return 0;
    return int(std::clamp(std::round(value / step), 0.0, double(std::numeric_limits<int>::max())));
}

} // namespace

const QList<TTypeOrderBridge> &TicketTypes()
{
    // This order is also the order of the ticket's type buttons, and `typeButton` indexes them by
    // it.
    static const QList<TTypeOrderBridge> types{ORDER_SELL_BRIDGE,       ORDER_BUY_BRIDGE,
                                               ORDER_SELL_LIMIT_BRIDGE, ORDER_SELL_STOP_BRIDGE,
                                               ORDER_BUY_LIMIT_BRIDGE,  ORDER_BUY_STOP_BRIDGE};
    return types;
}

QString TicketTypeCaption(TTypeOrderBridge type)
{
    switch (type) {
    case ORDER_SELL_BRIDGE:
        return QStringLiteral("Sell");
    case ORDER_BUY_BRIDGE:
        return QStringLiteral("Buy");
    case ORDER_SELL_LIMIT_BRIDGE:
        return QStringLiteral("Sell Limit");
    case ORDER_SELL_STOP_BRIDGE:
        return QStringLiteral("Sell Stop");
    case ORDER_BUY_LIMIT_BRIDGE:
        return QStringLiteral("Buy Limit");
    case ORDER_BUY_STOP_BRIDGE:
        return QStringLiteral("Buy Stop");
    default:
        break;
    }
    // Any type outside the six ticket types has no caption.
    return QString();
}

bool IsSellSideType(TTypeOrderBridge type)
{
    return type == ORDER_SELL_BRIDGE || type == ORDER_SELL_LIMIT_BRIDGE ||
           type == ORDER_SELL_STOP_BRIDGE;
}

TicketBounds StopLossBounds(TTypeOrderBridge type, double price, double stop)
{
    if (IsSellSideType(type))
        return {price + stop, 2 * price};
    return {0, std::max(0.0, price - stop)};
}

// The mirror of the stop loss bounds: for a sell the take profit lies below the price, for a buy
// above it.
TicketBounds TakeProfitBounds(TTypeOrderBridge type, double price, double stop)
{
    if (IsSellSideType(type))
        return {0, std::max(0.0, price - stop)};
    return {price + stop, 2 * price};
}

bool PendingPriceValid(TTypeOrderBridge type, double price, double bid, double ask, double stop,
                       double step)
{
    // The gap is at least one price step even when the stop level is 0.
    const double gap = std::max(stop, step);
    // Half a step absorbs the rounding of prices typed with the symbol's digits.
    const double tolerance = step / 2;
    // A zero or negative price passes only for a market type.
    if (price <= 0)
        return !IsPendingType(type);
    switch (type) {
    case ORDER_BUY_LIMIT_BRIDGE:
        // A Buy Limit must sit below the ask. With ask 1.2000, stop 0.0010 and step 0.0001, a
        // price of 1.1990 gives 0.0010 ≥ 0.00095 and passes; 1.1991 gives 0.0009 and is refused.
        return ask - price >= gap - tolerance;
    case ORDER_BUY_STOP_BRIDGE:
        return price - ask >= gap - tolerance;
    case ORDER_SELL_LIMIT_BRIDGE:
        return price - bid >= gap - tolerance;
    case ORDER_SELL_STOP_BRIDGE:
        return bid - price >= gap - tolerance;
    default:
        break;
    }
    // Market types have no pending-price rule.
    return true;
}

OrderTicketModel::OrderTicketModel(ConsoleSession &session, TOrderMainNew &order)
    : m_session(session), m_order(order)
{
}

// Fails when the order has no owner, or when an MT4 account or its group cannot be found. The
// source is remembered by its key, not by pointer.
bool OrderTicketModel::open()
{
    TSource *src = ownerOf(m_order);
    if (!src)
        return false;
    m_pkSource = src->PK_SOURCE;
    m_modify = m_order.typeOperation == ORDER_MODIFY;

    m_symbols.clear();
    if (src->GetServerMT4()) {
        // An MT4 server trades for its accounts only the symbols their group lets them trade.
        const TUserBridge *user =
            m_order.user_order ? m_order.user_order : src->GetUserLogin(m_order.IdentUser);
        if (!user)
            return false;
        // The group is looked up by `PK_GROUP_MT4` first, then by `group_mt4`.
        const TGroupServer *group = src->ListGroupMT4().GetGroupMT4(user->PK_GROUP_MT4);
        if (!group)
            group = src->ListGroupMT4().GetGroupMT4(user->group_mt4);
        if (!group)
            return false;
        for (const auto &symbol : src->ListSymbol()) {
            // `G_type` indexes the group's symbol-group table; a slot out of range, or with
            // `trade` below 1, leaves the symbol out.
            const int slot = symbol->G_type;
            if (slot >= 0 && slot < TGroupServer::SymbolGroupCount &&
                group->ListSymbolGroup[size_t(slot)].trade >= 1)
                m_symbols.append(symbol->Name_many);
        }
    } else {
        for (const auto &symbol : src->ListSymbol())
            m_symbols.append(symbol->Name_many);
    }

    m_comments.clear();
    // Comments are read from numbered settings 0 to count − 1; empty ones are skipped, so the kept
    // list can be shorter than the count.
    const int count = ReadSettingInt(QLatin1String(SettingName::CommentCount), 0);
    for (int i = 0; i < count; ++i) {
        const QString text =
            ReadSetting(QLatin1String(SettingName::CommentOrder) + QString::number(i));
        if (!text.isEmpty())
            m_comments.append(text);
    }

    // A modify keeps the order's symbol, type (a non-ticket type falls back to Sell), pending
    // price, stops, volume and comment. The stops are taken as they are, without clamping.
    if (m_modify) {
        const TSymbolSource *own =
            m_order.SymbolSource ? m_order.SymbolSource : src->GetSymbol(m_order.InfoMany);
        m_symbolName = own ? own->Name_many : m_order.InfoMany;
        m_type = isTicketType(m_order.TypeOrder) ? m_order.TypeOrder : ORDER_SELL_BRIDGE;
        m_price = IsPendingType(m_type) ? m_order.PriceOpen : 0;
        // Runs after the type is set, so a market order's price follows the market now.
        Refreshprice();
        m_stopLoss = m_order.ValueSL;
        m_takeProfit = m_order.ValueTP;
        m_volume = m_order.LotHundredths() / 100.0;
        m_comment = m_order.Comment;
        return true;
    }

    m_type = isTicketType(m_order.TypeOrder) ? m_order.TypeOrder : ORDER_SELL_BRIDGE;
    // The symbol remembered for this source is matched case-insensitively. If it is not listed,
    // the first symbol is used; with no symbols the name stays empty.
    const QString remembered =
        ReadSetting(QLatin1String(SettingName::Select_symbol_) + src->NameSource);
    QString first = m_symbols.isEmpty() ? QString() : m_symbols.first();
    for (const QString &name : m_symbols)
        if (name.compare(remembered, Qt::CaseInsensitive) == 0)
            first = name;
    // The symbol must be chosen before the type, because the type's market price is read from the
    // symbol.
    chooseSymbol(first);
    chooseType(m_type);
    const int hundredths =
        ReadSettingInt(QLatin1String(SettingName::Select_value_) + src->NameSource, -1);
    // A remembered volume, in hundredths, is used only when it lies within the symbol's bounds;
    // otherwise the minimum set by `chooseSymbol` stays.
    if (hundredths > 0) {
        const double lots = hundredths / 100.0;
        if (lots >= volumeMinimum() - VolumeTolerance && lots <= volumeMaximum() + VolumeTolerance)
            m_volume = lots;
    }
    m_comment = m_comments.isEmpty() ? QString() : m_comments.first();
    return true;
}

TSource *OrderTicketModel::source() const
{
    // Null once the source with this key is no longer listed.
    return m_session.GetSourcePK(m_pkSource);
}

TSymbolSource *OrderTicketModel::symbol() const
{
    const TSource *src = source();
    return src && !m_symbolName.isEmpty() ? src->GetSymbol(m_symbolName) : nullptr;
}

void OrderTicketModel::chooseSymbol(const QString &name)
{
    // The symbol is fixed when modifying. A new symbol resets the volume to its minimum and the
    // price to its market, and clears the stops, since the old bounds no longer apply.
    if (m_modify)
        return;
    m_symbolName = name;
    m_volume = volumeMinimum();
    m_price = marketPrice();
    Refreshprice();
    m_stopLoss = 0;
    m_takeProfit = 0;
}

void OrderTicketModel::chooseType(TTypeOrderBridge type)
{
    // Disabled types are ignored; when modifying, only the current type is enabled.
    if (!isTypeEnabled(type))
        return;
    const bool wasPending = IsPendingType(m_type);
    m_type = type;
    // Going from market to pending, or being pending with no price yet, starts at the market
    // price. Going from pending to pending keeps the typed price.
    if (IsPendingType(type) && (!wasPending || m_price <= 0))
        m_price = marketPrice();
    Refreshprice();
    // Stops are cleared on a type change only for a new order.
    if (!m_modify) {
        m_stopLoss = 0;
        m_takeProfit = 0;
    }
}

bool OrderTicketModel::isTypeEnabled(TTypeOrderBridge type) const
{
    return isTicketType(type) && (!m_modify || type == m_type);
}

bool OrderTicketModel::priceEditable() const
{
    return IsPendingType(m_type);
}

void OrderTicketModel::setPrice(double price)
{
    if (priceEditable())
        m_price = price;
}

void OrderTicketModel::Refreshprice()
{
    // Market types follow the market; pending types keep their own price.
    if (!IsPendingType(m_type))
        m_price = marketPrice();
}

double OrderTicketModel::marketPrice() const
{
    const TSymbolSource *s = symbol();
    if (!s)
        return 0;
    // The sell side uses `value_1` and the buy side `value_2`, shown as bid and ask in the refusal
    // texts.
    return IsSellSideType(m_type) ? s->value_1 : s->value_2;
}

int OrderTicketModel::priceDecimals() const
{
    const TSymbolSource *s = symbol();
    // Without a symbol, prices use 5 decimals and a step of 0.00001.
    return s ? s->count_decimal : 5;
}

double OrderTicketModel::priceStep() const
{
    const TSymbolSource *s = symbol();
    return s ? s->Lever_round : 0.00001;
}

bool OrderTicketModel::hasPrice() const
{
    const TSymbolSource *s = symbol();
    return s && s->HasPrice();
}

TicketBounds OrderTicketModel::stopLossBounds() const
{
    const TSymbolSource *s = symbol();
    // Without a symbol the stop distance is 0.
    return StopLossBounds(m_type, m_price, s ? s->GetCorrectSLTP() : 0);
}

TicketBounds OrderTicketModel::takeProfitBounds() const
{
    const TSymbolSource *s = symbol();
    return TakeProfitBounds(m_type, m_price, s ? s->GetCorrectSLTP() : 0);
}

void OrderTicketModel::clampStopLoss()
{
    const TicketBounds bounds = stopLossBounds();
    // A stop of 0 means none and is left alone. Raising the upper bound to at least the lower one
    // keeps `std::clamp`'s precondition when the bounds invert. For example, a sell whose price is
    // below the stop distance gets min above max, so the stop is set to the min.
    if (m_stopLoss != 0)
        m_stopLoss =
            std::clamp(m_stopLoss, bounds.minimum, std::max(bounds.minimum, bounds.maximum));
}

void OrderTicketModel::clampTakeProfit()
{
    const TicketBounds bounds = takeProfitBounds();
    if (m_takeProfit != 0)
        m_takeProfit =
            std::clamp(m_takeProfit, bounds.minimum, std::max(bounds.minimum, bounds.maximum));
}

double OrderTicketModel::volumeMinimum() const
{
    const TSymbolSource *s = symbol();
    // Without a symbol or a positive symbol value, the volume minimum and the volume step are both
    // 0.01 lots.
    return s && s->MinLotInt > 0 ? s->MinLotInt : 0.01;
}

double OrderTicketModel::volumeStep() const
{
    const TSymbolSource *s = symbol();
    return s && s->StepLotInt > 0 ? s->StepLotInt : 0.01;
}

double OrderTicketModel::volumeMaximum() const
{
    const TSymbolSource *s = symbol();
    const double maximum = s && s->MaxLotInt > 0 ? s->MaxLotInt : 100000;
    // The smallest of the symbol's maximum (100000 without one), the field's maximum, and what the
    // order's unit field can carry.
    return std::min({maximum, FieldMaximum, VolumeCarriedMaximum(s ? s->val_contract : 0)});
}

void OrderTicketModel::addComment(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The text is trimmed; empty text and duplicates are ignored, and a new comment is appended at
    // the end.
    if (!trimmed.isEmpty() && !m_comments.contains(trimmed))
        m_comments.append(trimmed);
}

double VolumeCarriedMaximum(double contractSize)
{
    // For a usable contract of 100000: 2147483647 × 100 / 100000 = 2147483.647, floored to 2147483
    // hundredths, which is 21474.83 lots.
    const double contract = TOrderMainNew::UsableContract(contractSize);
    // Whole hundredths of a lot whose units the order's field still holds.
    const double hundredths =
        std::floor(double(std::numeric_limits<std::int32_t>::max()) * 100.0 / contract);
    return hundredths / 100.0;
}

QString OrderTicketModel::sendRefusal() const
{
    // Checks run in a fixed order and the first reason wins; an empty result means the ticket can
    // be sent. Symbol and price come first because the later checks read them.
    const TSymbolSource *s = symbol();
    if (!s)
        return QStringLiteral("Choose a symbol");
    if (!s->HasPrice())
        return QStringLiteral("%1 has no price yet: the order cannot be sent").arg(s->Name_many);

    const double minimum = volumeMinimum();
    const double maximum = volumeMaximum();
    const double step = volumeStep();
    if (m_volume < minimum - VolumeTolerance)
        return QStringLiteral("The volume must be at least %1 lots").arg(lotText(minimum));
    if (m_volume > maximum + VolumeTolerance)
        return QStringLiteral("The volume must be at most %1 lots").arg(lotText(maximum));
    // Counts steps from the minimum, with a tolerance that grows with the number of steps. For
    // example, with minimum 0.01 and step 0.01, a volume of 0.25 gives 24 steps and passes, while
    // 0.255 gives 24.5 and is refused.
    const double steps = (m_volume - minimum) / step;
    if (std::abs(steps - std::round(steps)) > VolumeTolerance * std::max(1.0, steps))
        return QStringLiteral("The volume must be %1 lots plus steps of %2")
            .arg(lotText(minimum), lotText(step));
    // Refuses a volume that rounds to zero hundredths.
    if (std::lround(m_volume * 100) <= 0)
        return QStringLiteral("The volume is too small");
    // The order carries its volume in units: never clipped to what the field holds.
    const double units =
        std::round(m_volume * 100) * TOrderMainNew::UsableContract(s->val_contract) / 100.0;
    // The negated `<=` also refuses a NaN unit count.
    if (!(units <= double(std::numeric_limits<std::int32_t>::max())))
        return QStringLiteral("%1 lots of %2 are more units than an order can carry (at most %3 "
                              "lots)")
            .arg(lotText(m_volume), s->Name_many, lotText(VolumeCarriedMaximum(s->val_contract)));
    // A new order's comment is typed here; a modified order keeps the one it has.
    if (!m_modify) {
        if (const QString why = OrderCommentRefusal(m_comment); !why.isEmpty())
            return why;
    }

    // Prices get half a price step of tolerance.
    const double tolerance = s->Lever_round / 2;
    if (IsPendingType(m_type) && !PendingPriceValid(m_type, m_price, s->value_1, s->value_2,
                                                    s->GetCorrectSLTP(), s->Lever_round))
        return QStringLiteral("The price %1 of a %2 order is too close to or on the wrong side of "
                              "the market (bid %3, ask %4)")
            .arg(s->GetValue(m_price), TicketTypeCaption(m_type), s->GetValue(s->value_1),
                 s->GetValue(s->value_2));
    const TicketBounds sl = stopLossBounds();
    if (m_stopLoss != 0 && !sl.contains(m_stopLoss, tolerance))
        return QStringLiteral("The stop loss must lie between %1 and %2")
            .arg(s->GetValue(sl.minimum), s->GetValue(sl.maximum));
    const TicketBounds tp = takeProfitBounds();
    if (m_takeProfit != 0 && !tp.contains(m_takeProfit, tolerance))
        return QStringLiteral("The take profit must lie between %1 and %2")
            .arg(s->GetValue(tp.minimum), s->GetValue(tp.maximum));
    if (m_stopLoss < 0 || m_takeProfit < 0)
        return QStringLiteral("Stops are not negative");
    return QString();
}

bool OrderTicketModel::send(QString *refusal)
{
    // The market moves while the ticket is open: the bounds are checked against the price now.
    Refreshprice();
    // `refusal` is written even when it is empty.
    const QString why = sendRefusal();
    if (refusal)
        *refusal = why;
    if (!why.isEmpty())
        return false;
    TSource *src = source();
    TSymbolSource *s = symbol();
    // The volume goes to the order in whole hundredths, rounded.
    const int hundredths = int(std::lround(m_volume * 100));
    // The source is found by key: one blocked and listed again while the ticket was open is
    // another object, and the order goes to the one listed now.
    const TSource *opened = ownerOf(m_order);
    // Only the pointer that held the owner at open is moved to the source listed now.
    if (m_order.ParentOrder == opened)
        m_order.ParentOrder = src;
    if (m_order.ParentOrderbridge == opened)
        m_order.ParentOrderbridge = src;
    m_order.TypeOrder = m_type;
    m_order.SymbolSource = s;
    m_order.InfoMany = s->Name_many;
    m_order.ValueSL = m_stopLoss;
    m_order.ValueTP = m_takeProfit;
    m_order.ValueOrder = TOrderMainNew::UnitsFromHundredths(hundredths, s->val_contract);
    m_order.Comment = m_comment;
    if (IsPendingType(m_type))
        m_order.PriceOpen = m_price;
    m_order.SetupAllParam();

    // Both a new and a modified ticket remember the volume and symbol per source name; `open`
    // reads them for the next new ticket.
    WriteSettingInt(QLatin1String(SettingName::Select_value_) + src->NameSource, hundredths);
    WriteSetting(QLatin1String(SettingName::Select_symbol_) + src->NameSource, s->Name_many);
    // The whole comment list is written back, the count first and then each comment by index.
    if (!m_modify) {
        addComment(m_comment);
        WriteSettingInt(QLatin1String(SettingName::CommentCount), int(m_comments.size()));
        for (int i = 0; i < m_comments.size(); ++i)
            WriteSetting(QLatin1String(SettingName::CommentOrder) + QString::number(i),
                         m_comments.at(i));
    }
    return true;
}

TFormParamOrders::TFormParamOrders(ConsoleSession &session, TOrderMainNew &order, QWidget *parent)
    : QDialog(parent), m_model(session, order), m_symbolBox(new QComboBox(this)),
      m_price(new QDoubleSpinBox(this)), m_stopLoss(new QDoubleSpinBox(this)),
      m_takeProfit(new QDoubleSpinBox(this)), m_volume(new QDoubleSpinBox(this)),
      m_stopLossSlider(new QSlider(Qt::Horizontal, this)),
      m_takeProfitSlider(new QSlider(Qt::Horizontal, this)),
      m_volumeSlider(new QSlider(Qt::Horizontal, this)), m_comment(new QComboBox(this)),
      m_bounds(new QLabel(this)), m_message(new QLabel(this)),
      m_send(new QPushButton(QStringLiteral("Send"), this))
{
    setWindowTitle(QStringLiteral("New market order"));
    auto *types = new QHBoxLayout;
    for (TTypeOrderBridge type : TicketTypes()) {
        auto *button = new QPushButton(TicketTypeCaption(type), this);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // Object names are "Type" followed by the type's numeric value.
        button->setObjectName(QStringLiteral("Type") + QString::number(int(type)));
        connect(button, &QPushButton::clicked, this, [this, type] { chooseType(type); });
        types->addWidget(button);
        m_typeButtons.append(button);
    }
    m_symbolBox->setObjectName(QStringLiteral("ComboSymbol"));
    m_comment->setObjectName(QStringLiteral("ComboComment"));
    m_comment->setEditable(true);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_message->setWordWrap(true);
    m_bounds->setObjectName(QStringLiteral("LabelBounds"));
    m_send->setObjectName(QStringLiteral("BitBtnSend"));
    // These ranges hold until `showFields` narrows the volume to the symbol's bounds.
    for (QDoubleSpinBox *edit : {m_price, m_stopLoss, m_takeProfit, m_volume})
        edit->setRange(0, OrderTicketModel::FieldMaximum);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Symbol"), this), 0, 0);
    fields->addWidget(m_symbolBox, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Price"), this), 1, 0);
    fields->addWidget(m_price, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Stop loss"), this), 2, 0);
    fields->addWidget(m_stopLoss, 2, 1);
    fields->addWidget(m_stopLossSlider, 2, 2);
    fields->addWidget(new QLabel(QStringLiteral("Take profit"), this), 3, 0);
    fields->addWidget(m_takeProfit, 3, 1);
    fields->addWidget(m_takeProfitSlider, 3, 2);
    fields->addWidget(new QLabel(QStringLiteral("Volume"), this), 4, 0);
    fields->addWidget(m_volume, 4, 1);
    fields->addWidget(m_volumeSlider, 4, 2);
    fields->addWidget(new QLabel(QStringLiteral("Comment"), this), 5, 0);
    fields->addWidget(m_comment, 5, 1, 1, 2);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(types);
    layout->addLayout(fields);
    layout->addWidget(m_bounds);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    connect(m_symbolBox, &QComboBox::activated, this,
            [this](int index) { chooseSymbol(m_symbolBox->itemText(index)); });
    connect(m_price, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // `m_showing` ignores the changes `showFields` makes itself. A typed price redraws
        // everything, because the stop bounds depend on it.
        if (m_showing)
            return;
        m_model.setPrice(value);
        showFields();
    });
    // Fields and sliders move each other through the step, never re-triggering themselves.
    connect(m_stopLoss, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_showing)
            return;
        m_model.setStopLoss(value);
        const QSignalBlocker block(m_stopLossSlider);
        m_stopLossSlider->setValue(sliderPosition(value, m_model.priceStep()));
    });
    connect(m_takeProfit, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_showing)
            return;
        m_model.setTakeProfit(value);
        const QSignalBlocker block(m_takeProfitSlider);
        m_takeProfitSlider->setValue(sliderPosition(value, m_model.priceStep()));
    });
    connect(m_volume, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_showing)
            return;
        m_model.setVolume(value);
        const QSignalBlocker block(m_volumeSlider);
        // The volume slider counts hundredths. Its maximum is raised when a typed volume lies
        // beyond it, so the slider is not left clipped.
        const int position = sliderPosition(value * 100, 1);
        if (position > m_volumeSlider->maximum())
            m_volumeSlider->setMaximum(position);
        m_volumeSlider->setValue(position);
    });
    connect(m_stopLossSlider, &QSlider::valueChanged, this, [this](int position) {
        // The slider position times the price step becomes the stop; the field then shows the
        // model's value while blocked, so it does not echo back.
        m_model.setStopLoss(position * m_model.priceStep());
        const QSignalBlocker block(m_stopLoss);
        m_stopLoss->setValue(m_model.stopLoss());
    });
    connect(m_takeProfitSlider, &QSlider::valueChanged, this, [this](int position) {
        m_model.setTakeProfit(position * m_model.priceStep());
        const QSignalBlocker block(m_takeProfit);
        m_takeProfit->setValue(m_model.takeProfit());
    });
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int position) {
        m_model.setVolume(position / 100.0);
        const QSignalBlocker block(m_volume);
        m_volume->setValue(m_model.volume());
    });
    // Clamping waits until editing finishes, so a value mid-typing is not snapped.
    connect(m_stopLoss, &QDoubleSpinBox::editingFinished, this, [this] {
        m_model.clampStopLoss();
        showFields();
    });
    connect(m_takeProfit, &QDoubleSpinBox::editingFinished, this, [this] {
        m_model.clampTakeProfit();
        showFields();
    });
    connect(m_comment, &QComboBox::activated, this,
            [this] { m_model.addComment(m_comment->currentText()); });
    // Said while typing: a comment the order cannot carry is refused at Send, never cut.
    connect(m_comment, &QComboBox::editTextChanged, this, [this](const QString &text) {
        // The warning shows while the text is refused. The message is cleared only when it still
        // shows the previous warning, so other messages stay.
        const QString warning = OrderCommentRefusal(text.trimmed());
        if (!warning.isEmpty())
            m_message->setText(warning);
        else if (!m_commentWarning.isEmpty() && m_message->text() == m_commentWarning)
            m_message->clear();
        m_commentWarning = warning;
    });
    connect(m_send, &QPushButton::clicked, this, [this] { BitBtnSendClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every refresh round re-prices a market ticket.
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, this, [this] { Refreshprice(); });
}

TFormParamOrders::~TFormParamOrders() = default;

bool TFormParamOrders::prepare()
{
    // The widgets are filled only after the model opened.
    if (!m_model.open())
        return false;
    showModel();
    return true;
}

bool TFormParamOrders::Execute()
{
    if (!prepare())
        return false;
    // True only when the dialog was accepted, which `BitBtnSendClick` does after a successful
    // send.
    return exec() == QDialog::Accepted;
}

QPushButton *TFormParamOrders::typeButton(TTypeOrderBridge type) const
{
    const qsizetype at = TicketTypes().indexOf(type);
    // The buttons were created in `TicketTypes` order, so the same index finds them.
    return at < 0 ? nullptr : m_typeButtons.at(at);
}

void TFormParamOrders::showModel()
{
    m_showing = true;
    m_symbolBox->clear();
    // A modify lists only its own symbol, and both combo boxes are locked.
    m_symbolBox->addItems(m_model.isModify() ? QStringList{m_model.symbolName()}
                                             : m_model.symbolNames());
    m_symbolBox->setCurrentText(m_model.symbolName());
    m_symbolBox->setEnabled(!m_model.isModify());
    m_comment->clear();
    m_comment->addItems(m_model.comments());
    m_comment->setCurrentText(m_model.comment());
    m_comment->setEnabled(!m_model.isModify());
    m_showing = false;
    showFields();
}

void TFormParamOrders::showFields()
{
    // Both `m_showing` and the signal blockers stay set for the whole push, so no handler feeds
    // these values back into the model.
    m_showing = true;
    for (TTypeOrderBridge type : TicketTypes()) {
        QPushButton *button = typeButton(type);
        button->setEnabled(m_model.isTypeEnabled(type));
        button->setChecked(type == m_model.type());
    }
    const int decimals = m_model.priceDecimals();
    const double step = m_model.priceStep();
    for (QDoubleSpinBox *edit : {m_price, m_stopLoss, m_takeProfit}) {
        const QSignalBlocker block(edit);
        edit->setDecimals(decimals);
        edit->setSingleStep(step);
    }
    {
        const QSignalBlocker block(m_price);
        m_price->setValue(m_model.price());
        m_price->setEnabled(m_model.priceEditable());
    }
    const TicketBounds sl = m_model.stopLossBounds();
    const TicketBounds tp = m_model.takeProfitBounds();
    {
        const QSignalBlocker block(m_stopLoss);
        const QSignalBlocker blockSlider(m_stopLossSlider);
        m_stopLoss->setValue(m_model.stopLoss());
        // The slider range is the bounds in whole price steps. For example, with step 0.00001,
        // bounds 1.2010 to 2.4000 give 120100 to 240000.
        m_stopLossSlider->setRange(sliderPosition(sl.minimum, step),
                                   sliderPosition(sl.maximum, step));
        m_stopLossSlider->setValue(sliderPosition(m_model.stopLoss(), step));
    }
    {
        const QSignalBlocker block(m_takeProfit);
        const QSignalBlocker blockSlider(m_takeProfitSlider);
        m_takeProfit->setValue(m_model.takeProfit());
        m_takeProfitSlider->setRange(sliderPosition(tp.minimum, step),
                                     sliderPosition(tp.maximum, step));
        m_takeProfitSlider->setValue(sliderPosition(m_model.takeProfit(), step));
    }
    {
        const QSignalBlocker block(m_volume);
        const QSignalBlocker blockSlider(m_volumeSlider);
        const double volumeStep = m_model.volumeStep();
        // Decimals follow the step: 0.01 gives 2 and 0.001 gives 3; a step of 0.1 still gets 2.
        m_volume->setDecimals(std::max(2, int(std::lround(-std::log10(volumeStep)))));
        m_volume->setRange(m_model.volumeMinimum(), m_model.volumeMaximum());
        m_volume->setSingleStep(volumeStep);
        m_volume->setValue(m_model.volume());
        m_volumeSlider->setRange(sliderPosition(m_model.volumeMinimum() * 100, 1),
                                 sliderPosition(m_model.volumeMaximum() * 100, 1));
        // The slider moves at least one hundredth per step.
        m_volumeSlider->setSingleStep(std::max(1, sliderPosition(volumeStep * 100, 1)));
        m_volumeSlider->setValue(sliderPosition(m_model.volume() * 100, 1));
    }
    const TSymbolSource *s = m_model.symbol();
    m_bounds->setText(s ? QStringLiteral("S/L %1 - %2   T/P %3 - %4")
                              .arg(s->GetValue(sl.minimum), s->GetValue(sl.maximum),
                                   s->GetValue(tp.minimum), s->GetValue(tp.maximum))
                        : QString());
    // Send stays disabled while the symbol has no price.
    m_send->setEnabled(m_model.hasPrice());
    m_showing = false;
}

// Typed values are copied into the model before a type change or a send. The price is copied only
// when it is editable, and the comment is trimmed.
void TFormParamOrders::takeFields()
{
    m_model.setVolume(m_volume->value());
    m_model.setStopLoss(m_stopLoss->value());
    m_model.setTakeProfit(m_takeProfit->value());
    if (m_model.priceEditable())
        m_model.setPrice(m_price->value());
    m_model.setComment(m_comment->currentText().trimmed());
}

void TFormParamOrders::Refreshprice()
{
    const double before = m_model.price();
    m_model.Refreshprice();
    // Redraws only when the price moved or the availability of a price flipped, rather than
    // resetting the fields every round.
    if (m_model.price() != before || m_send->isEnabled() != m_model.hasPrice())
        showFields();
}

bool TFormParamOrders::BitBtnSendClick()
{
    takeFields();
    QString refusal;
    // On a refusal the reason is shown and the fields are redrawn, since the send re-priced first.
    if (!m_model.send(&refusal)) {
        m_message->setText(refusal);
        showFields();
        return false;
    }
    accept();
    return true;
}

void TFormParamOrders::chooseType(TTypeOrderBridge type)
{
    // The typed values are taken first, so they survive the type change; for a new order the stops
    // are then cleared.
    takeFields();
    m_model.chooseType(type);
    m_message->clear();
    showFields();
}

void TFormParamOrders::chooseSymbol(const QString &name)
{
    m_model.chooseSymbol(name);
    // The box is set only when it differs, since a box activation also ends up here.
    if (m_symbolBox->currentText() != name)
        m_symbolBox->setCurrentText(name);
    m_message->clear();
    showFields();
}

QString TFormParamOrders::message() const
{
    return m_message->text();
}
