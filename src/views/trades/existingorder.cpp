/*
 * Shows a dialog for dealing with one existing order: close, re-open or delete it, or move its
 * stop loss or take profit and set a re-open price. The free functions turn a market (bid, ask,
 * step, stop distance) into the bounds and start value of a price field, and turn the dialog's
 * choices into deal commands. ExistingOrderModel keeps only the ticket, the source's key and the
 * symbol name, and looks the order and symbol up again on every call, so a closed or removed order
 * is seen as gone. TFormParamOrdersNew redraws from the model on each refresh round, lamp change
 * and link change. Send checks the prices again against the market of that moment, then passes the
 * commands one by one through BridgeCommands.
 */
#include "views/trades/existingorder.h"

#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/refreshcycle.h"
#include "session/consolesession.h"
#include "session/orderactions.h"
#include "session/quickbuttons.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Sell, sell limit and sell stop are the sell side; every other type counts as the buy side.
bool isSellSide(TTypeOrderBridge type)
{
    return type == ORDER_SELL_BRIDGE || type == ORDER_SELL_LIMIT_BRIDGE ||
           type == ORDER_SELL_STOP_BRIDGE;
}

// Prices built from steps keep the step's decimals, not the binary remainder of the sum.
double onStep(double price, double step)
{
    // A step of 0 or less would make log10 undefined, so the price is returned unrounded.
    if (step <= 0)
        return price;
    // Example: step 0.00001 gives -log10 = 5 decimals and scale 100000, so 1.123456 becomes
    // 1.12346. Steps of 1 or more give a negative count, which is clamped to 0 so the price rounds
    // to a whole number.
    const int decimals = std::max(0, int(std::lround(-std::log10(step))));
    const double scale = std::pow(10.0, decimals);
    return std::round(price * scale) / scale;
}

// A re-open order lies on the same side of the market as one close choice, so the re-open fields
// reuse ClosePriceField. For a buy, SL lies below the market, as a Buy Limit does, and TP lies
// above it, as a Buy Stop does; the same pairing holds for a sell, with the sides swapped.
CloseBy closeRowOf(ReopenBy choice)
{
    switch (choice) {
    case ReopenBy::Limit:
        return CloseBy::SL;
    case ReopenBy::Stop:
        return CloseBy::TP;
    case ReopenBy::None:
        break;
    }
    return CloseBy::None;
}

// The three step buttons of each price row; a button sets the price that many symbol steps off the
// market.
const int StepCounts[] = {5, 10, 20};

} // namespace

// Example: an order with SL 1.10, TP 1.20 and open 1.15, closed by TP at 1.25 and re-opened by
// Limit at 1.14, gives ModifySLTP(1.10, 1.25, 1.15) and then NewPrice(1.10, 1.25, 1.14). With
// CloseBy::None and close enabled, the ModifySLTP command carries the order's own SL and TP.
std::vector<DealCommand> DealCommandList(const DealFigures &order, bool closeByEnabled,
                                         CloseBy closeBy, double closePrice, bool reopenEnabled,
                                         ReopenBy reopenBy, double reopenPrice)
{
    // A copy, so the re-open command carries the SL or TP just set by the close step.
    DealFigures figures = order;
    std::vector<DealCommand> commands;
    if (closeByEnabled) {
        if (closeBy == CloseBy::SL)
            figures.stopLoss = closePrice;
        else if (closeBy == CloseBy::TP)
            figures.takeProfit = closePrice;
        commands.push_back(
            {DealAction::ModifySLTP, figures.stopLoss, figures.takeProfit, figures.priceOpen});
    }
    // Both the switch and a real choice are needed; Limit maps to NewPrice, Stop to NewPriceAlt.
    if (reopenEnabled && reopenBy != ReopenBy::None) {
        figures.priceOpen = reopenPrice;
        commands.push_back(
            {reopenBy == ReopenBy::Limit ? DealAction::NewPrice : DealAction::NewPriceAlt,
             figures.stopLoss, figures.takeProfit, figures.priceOpen});
    }
    return commands;
}

DealPriceField ClosePriceField(bool sellOrder, CloseBy choice, const DealMarket &market)
{
    DealPriceField field;
    const double d = market.stopDistance;
    // As the new-order ticket's bounds, at least the stop distance off the market on both sides:
    // above it from the ask plus the distance up to twice the ask; below it from 0 up to the bid
    // less the distance. Each starts at the bound nearest the market.
    const bool above = (choice == CloseBy::SL) == sellOrder;
    switch (choice) {
    case CloseBy::None:
        // None returns the field as constructed, disabled and unrounded.
        return field;
    case CloseBy::SL:
    case CloseBy::TP:
        field.enabled = true;
        // Example: a buy's TP with ask 1.2000 and distance 0.0010 gives minimum and value 1.2010
        // and maximum 2.4000.
        if (above) {
            field.minimum = market.ask + d;
            // The max keeps the range from inverting when the distance exceeds the ask. With ask
            // 0.0005 and distance 0.001, the minimum 0.0015 is above twice the ask, 0.001.
            field.maximum = std::max(field.minimum, 2 * market.ask);
            field.value = field.minimum;
        } else {
            // Clamped at 0 for a bid smaller than the distance; the value starts at this bound,
            // the one nearest the bid.
            field.maximum = std::max(0.0, market.bid - d);
            field.value = field.maximum;
        }
        break;
    }
    field.minimum = onStep(field.minimum, market.step);
    field.maximum = onStep(field.maximum, market.step);
    // Rounding can move a bound by half a step, so the value is clamped to the rounded bounds and
    // then rounded itself.
    field.value = onStep(std::clamp(field.value, field.minimum, field.maximum), market.step);
    return field;
}

DealPriceField ReopenPriceField(bool sellOrder, ReopenBy choice, const DealMarket &market)
{
    return ClosePriceField(sellOrder, closeRowOf(choice), market);
}

// The field keeps the bounds of ClosePriceField; only its value moves, measured from the market
// and not from the bound.
DealPriceField CloseStepField(bool sellOrder, CloseBy choice, const DealMarket &market, int steps)
{
    DealPriceField field = ClosePriceField(sellOrder, choice, market);
    // A None choice leaves the disabled field as it is.
    if (!field.enabled)
        return field;
    const double offset = steps * market.step;
    const bool above = (choice == CloseBy::SL) == sellOrder;
    // Example: a buy's SL with bid 1.1990, step 0.0001 and 10 steps gives 1.1980. If the stop
    // distance is 0.0020, the maximum is 1.1970, so the value clamps to 1.1970.
    const double value = above ? market.ask + offset : market.bid - offset;
    field.value = onStep(std::clamp(value, field.minimum, field.maximum), market.step);
    return field;
}

DealPriceField ReopenStepField(bool sellOrder, ReopenBy choice, const DealMarket &market, int steps)
{
    return CloseStepField(sellOrder, closeRowOf(choice), market, steps);
}

// The model stores identifiers only and holds no pointer to the order, so it stays usable after
// the order is freed.
ExistingOrderModel::ExistingOrderModel(ConsoleSession &session, const TSource &panelSource,
                                       const TOrderMainNew &order)
    : m_session(session), m_ticket(order.IdentOrder), m_symbolName(order.InfoMany),
      m_type(order.TypeOrder), m_sell(isSellSide(order.TypeOrder))
{
    // The order's own source is preferred, then its bridge source; the panel's source is used only
    // when it has neither.
    const TSource *owner = order.ParentOrder ? order.ParentOrder : order.ParentOrderbridge;
    m_pkSource = owner ? owner->PK_SOURCE : panelSource.PK_SOURCE;
    // The symbol's own name replaces InfoMany whenever the order has a symbol.
    if (order.SymbolSource)
        m_symbolName = order.SymbolSource->Name_many;
}

// Execute refuses to open the dialog unless both the order and its symbol resolve.
bool ExistingOrderModel::isValid() const
{
    return order() && symbol();
}

QString ExistingOrderModel::caption() const
{
    return QStringLiteral("Deal existing order ") + QString::number(m_ticket);
}

TSource *ExistingOrderModel::source() const
{
    return m_session.GetSourcePK(m_pkSource);
}

// Resolved by ticket on each call. The result is null once the source is gone or no longer has the
// ticket.
TOrderMainNew *ExistingOrderModel::order() const
{
    const TSource *owner = source();
    return owner ? owner->GetOrderFromIdentBridge(m_ticket) : nullptr;
}

TSymbolSource *ExistingOrderModel::symbol() const
{
    const TSource *owner = source();
    return owner ? owner->GetSymbol(m_symbolName) : nullptr;
}

// Without a symbol, the market is returned as constructed.
DealMarket ExistingOrderModel::market() const
{
    DealMarket market;
    if (const TSymbolSource *s = symbol()) {
        market.bid = s->value_1;
        market.ask = s->value_2;
        market.step = s->Lever_round;
        market.stopDistance = s->GetCorrectSLTP();
    }
    return market;
}

QString ExistingOrderModel::symbolText() const
{
    const TSymbolSource *s = symbol();
    return s ? s->Name_many : QString();
}

QString ExistingOrderModel::typeText() const
{
    return TypeOrderText(m_type);
}

QString ExistingOrderModel::bidText() const
{
    const TSymbolSource *s = symbol();
    return s ? s->GetValue(s->value_1) : QString();
}

QString ExistingOrderModel::askText() const
{
    const TSymbolSource *s = symbol();
    return s ? s->GetValue(s->value_2) : QString();
}

// Seven texts in the grid's column order: size in lots from hundredths, open, SL, TP, profit, an
// empty Delta and the source's name. All seven are empty when the order or symbol is missing.
QStringList ExistingOrderModel::rowTexts() const
{
    const TOrderMainNew *o = order();
    const TSymbolSource *s = symbol();
    const TSource *owner = source();
    if (!o || !s)
        return QStringList(7, QString());
    return {FloatText2(o->LotHundredths() / 100.0),
            s->GetValue(o->PriceOpen),
            s->GetValue(o->ValueSL),
            s->GetValue(o->ValueTP),
            FloatText2(o->Profit()),
            QString(),
            owner ? owner->NameSource : QString()};
}

// sendClicked casts the combo index straight to ReopenBy, so this order of items has to match that
// enum.
QStringList ExistingOrderModel::reopenChoices() const
{
    if (m_sell)
        return {QStringLiteral("None"), QStringLiteral("Sell Limit"), QStringLiteral("Sell Stop")};
    return {QStringLiteral("None"), QStringLiteral("Buy Limit"), QStringLiteral("Buy Stop")};
}

// The source's lamp must be on. An injected m_sender replaces the check that the main link is
// connected.
bool ExistingOrderModel::actionsEnabled() const
{
    const TSource *owner = source();
    if (!owner || !owner->GetStatus_JvLED())
        return false;
    return m_sender || (m_session.link() && m_session.link()->isMainConnected());
}

QString ExistingOrderModel::goneText() const
{
    return QStringLiteral("Order %1 is no longer open: nothing was sent").arg(m_ticket);
}

// Delete, close and re-open each send a single command with the order's figures as they are at the
// moment of the click.
ExistingOrderModel::Outcome ExistingOrderModel::deleteOrder()
{
    const TOrderMainNew *o = order();
    if (!o)
        return {false, goneText()};
    return sendCommands({{DealAction::Delete, o->ValueSL, o->ValueTP, o->PriceOpen}});
}

ExistingOrderModel::Outcome ExistingOrderModel::closeOrder()
{
    const TOrderMainNew *o = order();
    if (!o)
        return {false, goneText()};
    return sendCommands({{DealAction::Close, o->ValueSL, o->ValueTP, o->PriceOpen}});
}

ExistingOrderModel::Outcome ExistingOrderModel::reopenOrder()
{
    const TOrderMainNew *o = order();
    if (!o)
        return {false, goneText()};
    return sendCommands({{DealAction::Reopen, o->ValueSL, o->ValueTP, o->PriceOpen}});
}

ExistingOrderModel::Outcome ExistingOrderModel::send(bool closeByEnabled, CloseBy closeBy,
                                                     double closePrice, bool reopenEnabled,
                                                     ReopenBy reopenBy, double reopenPrice)
{
    const TOrderMainNew *o = order();
    if (!o)
        return {false, goneText()};
    // The market moved since the fields took their bounds: checked again against it now.
    const TSymbolSource *s = symbol();
    const DealMarket now = market();
    // Half a step of tolerance lets a price the spin box rounded still pass. With step 0.0001 and
    // minimum 1.2010, the price 1.20096 is accepted.
    const double tolerance = now.step / 2;
    const auto outside = [&](const DealPriceField &field, double price) {
        return field.enabled &&
               (price < field.minimum - tolerance || price > field.maximum + tolerance);
    };
    // Only called behind the checks on s below, so the symbol it reads is present.
    const auto boundsText = [&](const QString &what, const DealPriceField &field) {
        return QStringLiteral("The %1 must lie between %2 and %3 (bid %4, ask %5): nothing was "
                              "sent")
            .arg(what, s->GetValue(field.minimum), s->GetValue(field.maximum), s->GetValue(now.bid),
                 s->GetValue(now.ask));
    };
    // Without a symbol both bound checks are skipped and the commands are sent unchecked.
    if (s && closeByEnabled && closeBy != CloseBy::None) {
        const DealPriceField field = ClosePriceField(m_sell, closeBy, now);
        if (outside(field, closePrice))
            return {false, boundsText(closeBy == CloseBy::SL ? QStringLiteral("stop loss")
                                                             : QStringLiteral("take profit"),
                                      field)};
    }
    if (s && reopenEnabled && reopenBy != ReopenBy::None) {
        const DealPriceField field = ReopenPriceField(m_sell, reopenBy, now);
        if (outside(field, reopenPrice))
            return {false, boundsText(QStringLiteral("re-open price"), field)};
    }
    // The command list starts from the order's current SL, TP and open price, not from those it
    // had when the dialog opened.
    return sendCommands(DealCommandList({o->ValueSL, o->ValueTP, o->PriceOpen}, closeByEnabled,
                                        closeBy, closePrice, reopenEnabled, reopenBy, reopenPrice));
}

ExistingOrderModel::Outcome
ExistingOrderModel::sendCommands(const std::vector<DealCommand> &commands)
{
    TOrderMainNew *o = order();
    TSource *owner = source();
    if (!o || !owner)
        return {false, goneText()};
    if (!actionsEnabled())
        return {false, QStringLiteral("The link or the source %1 is down: nothing was sent")
                           .arg(owner->NameSource)};
    // Owns a sender built for this call when none was injected. It lives until return, longer than
    // the BridgeCommands that uses it.
    std::unique_ptr<BridgeLinkSender> linkSender;
    LinkSender *sender = m_sender;
    if (!sender) {
        // Safe to dereference here: without m_sender, actionsEnabled passed only with a link
        // present.
        linkSender = std::make_unique<BridgeLinkSender>(*m_session.link());
        sender = linkSender.get();
    }
    BridgeCommands bridge(*sender);
    // Commands go out in list order. The first refusal or failure stops the rest, and a command
    // sent before it is not undone.
    for (const DealCommand &command : commands) {
        const ActionResult result =
            OrderActions::SendDealCommand(m_session.rights(), &bridge, *owner, *o, command.action,
                                          command.stopLoss, command.takeProfit, command.price);
        if (isRefused(result))
            return {false, refusalText(result)};
        // Any result that is neither a refusal nor Saved is reported as a link that is down.
        if (result != ActionResult::Saved)
            return {false, QStringLiteral("The command for order %1 could not be sent: the link "
                                          "is down")
                               .arg(m_ticket)};
    }
    return {true, QString()};
}

TFormParamOrdersNew::TFormParamOrdersNew(ConsoleSession &session, const TSource &panelSource,
                                         const TOrderMainNew &order, QWidget *parent)
    : QDialog(parent), m_session(session), m_model(session, panelSource, order),
      m_symbol(new QLabel(this)), m_type(new QLabel(this)), m_bid(new QLabel(this)),
      m_ask(new QLabel(this)), m_message(new QLabel(this)), m_grid(new QTableWidget(1, 7, this)),
      m_close(new QPushButton(QStringLiteral("Close"), this)),
      m_reopen(new QPushButton(QStringLiteral("Re-open"), this)),
      m_delete(new QPushButton(QStringLiteral("Delete"), this)),
      m_send(new QPushButton(QStringLiteral("Send"), this)),
      m_setup(new QPushButton(QStringLiteral("..."), this)), m_quickRow(new QHBoxLayout),
      m_closeBy(new QComboBox(this)), m_reopenBy(new QComboBox(this)),
      m_closePrice(new QDoubleSpinBox(this)), m_reopenPrice(new QDoubleSpinBox(this))
{
    setWindowTitle(m_model.caption());
    m_symbol->setObjectName(QStringLiteral("LabelSymbol"));
    m_type->setObjectName(QStringLiteral("LabelType"));
    m_bid->setObjectName(QStringLiteral("LabelPriceSell"));
    m_ask->setObjectName(QStringLiteral("LabelPriceBye"));
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_message->setWordWrap(true);
    m_grid->setObjectName(QStringLiteral("AdvStringGridOrder"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Size"), QStringLiteral("Open price"),
                                       QStringLiteral("S\\L"), QStringLiteral("T\\P"),
                                       QStringLiteral("Profit"), QStringLiteral("Delta"),
                                       QStringLiteral("Source")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid is fixed to the height of its header plus one row.
    m_grid->setFixedHeight(m_grid->horizontalHeader()->sizeHint().height() +
                           m_grid->verticalHeader()->defaultSectionSize() + 4);
    // The items are created here because RefreshPriceSymbol sets text on item(0, column) without
    // checking for null.
    for (int column = 0; column < 7; ++column)
        m_grid->setItem(0, column, new QTableWidgetItem);
    m_setup->setObjectName(QStringLiteral("SpeedButtonSetupSpeed"));
    m_send->setObjectName(QStringLiteral("ButtonSend"));
    m_closeBy->setObjectName(QStringLiteral("ComboCloseBy"));
    m_reopenBy->setObjectName(QStringLiteral("ComboReopenBy"));
    m_closeBy->addItems({QStringLiteral("None"), QStringLiteral("SL"), QStringLiteral("TP")});
    m_reopenBy->addItems(m_model.reopenChoices());

    int decimals = 5;
    double step = 0.00001;
    if (const TSymbolSource *symbol = m_model.symbol()) {
        decimals = symbol->count_decimal;
        step = symbol->Lever_round;
    }
    // This wide range only serves until applyField gives each field its own bounds.
    for (QDoubleSpinBox *edit : {m_closePrice, m_reopenPrice}) {
        edit->setDecimals(decimals);
        edit->setSingleStep(step);
        edit->setRange(0, DealPriceField::Largest);
    }

    auto *labels = new QHBoxLayout;
    labels->addWidget(m_symbol);
    labels->addWidget(m_type);
    labels->addStretch();
    labels->addWidget(new QLabel(QStringLiteral("Bid"), this));
    labels->addWidget(m_bid);
    labels->addWidget(new QLabel(QStringLiteral("Ask"), this));
    labels->addWidget(m_ask);

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_close);
    actions->addWidget(m_reopen);
    actions->addWidget(m_delete);
    actions->addStretch();

    auto *choices = new QGridLayout;
    choices->addWidget(new QLabel(QStringLiteral("Close by"), this), 0, 0);
    choices->addWidget(m_closeBy, 0, 1);
    choices->addWidget(m_closePrice, 0, 2);
    choices->addWidget(new QLabel(QStringLiteral("Re-open by"), this), 1, 0);
    choices->addWidget(m_reopenBy, 1, 1);
    choices->addWidget(m_reopenPrice, 1, 2);
    for (int i = 0; i < 3; ++i) {
        const int steps = StepCounts[i];
        auto *closeStep = new QPushButton(QString::number(steps), this);
        auto *reopenStep = new QPushButton(QString::number(steps), this);
        closeStep->setObjectName(QStringLiteral("CloseStep%1").arg(steps));
        reopenStep->setObjectName(QStringLiteral("ReopenStep%1").arg(steps));
        closeStep->setFixedWidth(32);
        reopenStep->setFixedWidth(32);
        choices->addWidget(closeStep, 0, 3 + i);
        choices->addWidget(reopenStep, 1, 3 + i);
        m_closeSteps.append(closeStep);
        m_reopenSteps.append(reopenStep);
        // steps is captured by value, so each button keeps its own count.
        connect(closeStep, &QPushButton::clicked, this,
                [this, steps] { closeStepsClicked(steps); });
        connect(reopenStep, &QPushButton::clicked, this,
                [this, steps] { reopenStepsClicked(steps); });
    }

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *bottom = new QHBoxLayout;
    m_setup->setFixedWidth(TDefButton::Width);
    m_quickRow->setSpacing(TDefButton::Spacing);
    m_quickRow->addWidget(m_setup);
    bottom->addLayout(m_quickRow);
    bottom->addStretch();
    bottom->addWidget(m_send);
    bottom->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(labels);
    layout->addWidget(m_grid);
    layout->addLayout(actions);
    layout->addLayout(choices);
    layout->addWidget(m_message);
    layout->addLayout(bottom);

    connect(m_close, &QPushButton::clicked, this, &TFormParamOrdersNew::closeClicked);
    connect(m_reopen, &QPushButton::clicked, this, &TFormParamOrdersNew::reopenClicked);
    connect(m_delete, &QPushButton::clicked, this, &TFormParamOrdersNew::deleteClicked);
    connect(m_send, &QPushButton::clicked, this, &TFormParamOrdersNew::sendClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_setup, &QPushButton::clicked, this, &TFormParamOrdersNew::setupClicked);
    connect(m_closeBy, &QComboBox::activated, this, &TFormParamOrdersNew::closeByChosen);
    connect(m_reopenBy, &QComboBox::activated, this, &TFormParamOrdersNew::reopenByChosen);

    // The figures follow the model: every refresh round, a lamp change and the link's state.
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, this,
            [this] { RefreshPriceSymbol(); });
    connect(&session.sources(), &SourceList::lampChanged, this, [this] { RefreshPriceSymbol(); });
    // The link's signals are connected only when a link exists at construction.
    if (BridgeLink *link = session.link()) {
        connect(link, &BridgeLink::mainLinkConnected, this, [this] { RefreshPriceSymbol(); });
        connect(link, &BridgeLink::mainLinkLost, this, [this] { RefreshPriceSymbol(); });
    }

    // Starts both rows at None, with the price edits and step buttons disabled.
    closeByChosen(0);
    reopenByChosen(0);
    LoadListFastOrders(session.manager().ListParamManager);
    RefreshPriceSymbol();
}

TFormParamOrdersNew::~TFormParamOrdersNew() = default;

// Returns false without showing anything when the order or symbol cannot be found.
bool TFormParamOrdersNew::Execute()
{
    if (!m_model.isValid())
        return false;
    return exec() == QDialog::Accepted;
}

void TFormParamOrdersNew::RefreshPriceSymbol()
{
    const bool present = m_model.order() != nullptr;
    // m_gone makes the gone text appear only once, so a later outcome message is not overwritten
    // on every refresh round.
    if (!present && !m_gone) {
        m_gone = true;
        m_message->setText(m_model.goneText());
    }
    m_symbol->setText(m_model.symbolText());
    m_type->setText(m_model.typeText());
    m_bid->setText(m_model.bidText());
    m_ask->setText(m_model.askText());
    // Once the order is gone, the grid keeps its last figures.
    if (present) {
        const QStringList texts = m_model.rowTexts();
        for (int column = 0; column < texts.size(); ++column)
            m_grid->item(0, column)->setText(texts.at(column));
    }
    // The action buttons are disabled when the order is gone, the lamp is off or the link is down.
    const bool enabled = present && m_model.actionsEnabled();
    for (QPushButton *button : {m_close, m_reopen, m_delete, m_send})
        button->setEnabled(enabled);
}

void TFormParamOrdersNew::LoadListFastOrders(const QStringList &permission)
{
    // The free function of the same name builds the buttons from the manager's parameter list.
    m_fastButtons = ::LoadListFastOrders(permission);
    placeQuickButtons();
}

bool TFormParamOrdersNew::storeQuickButtons(const std::vector<TDefButton> &buttons)
{
    const ActionResult result = QuickButtons::Save(m_session, FastButtonForms(buttons));
    // On a failed save the old buttons stay as they are.
    if (!isSaved(result)) {
        m_message->setText(QStringLiteral("The quick buttons were not saved"));
        return false;
    }
    m_fastButtons = buttons;
    placeQuickButtons();
    return true;
}

void TFormParamOrdersNew::placeQuickButtons()
{
    // The old widgets are deleted first; Qt takes a deleted widget out of its layout, so m_setup
    // stays first in the row.
    qDeleteAll(m_fastButtonWidgets);
    m_fastButtonWidgets.clear();
    for (const TDefButton &button : m_fastButtons) {
        auto *widget = new QPushButton(button.Caption(), this);
        widget->setObjectName(QStringLiteral("QuickButton"));
        widget->setFixedSize(TDefButton::Width, m_setup->sizeHint().height());
        m_quickRow->addWidget(widget);
        m_fastButtonWidgets.append(widget);
    }
}

void TFormParamOrdersNew::setupClicked()
{
    TFortSetupClearingOrders setup(m_fastButtons, this);
    if (setup.Execute())
        storeQuickButtons(setup.buttons());
}

QString TFormParamOrdersNew::message() const
{
    return m_message->text();
}

void TFormParamOrdersNew::act(const ExistingOrderModel::Outcome &outcome)
{
    // Success closes the dialog as accepted; failure shows the reason and redraws.
    if (outcome.done) {
        accept();
        return;
    }
    m_message->setText(outcome.message);
    RefreshPriceSymbol();
}

void TFormParamOrdersNew::deleteClicked()
{
    act(m_model.deleteOrder());
}

void TFormParamOrdersNew::closeClicked()
{
    act(m_model.closeOrder());
}

void TFormParamOrdersNew::reopenClicked()
{
    act(m_model.reopenOrder());
}

void TFormParamOrdersNew::sendClicked()
{
    // The combo indexes are cast to CloseBy and ReopenBy, so the item order None, SL, TP has to
    // match CloseBy.
    act(m_model.send(m_closeBy->isEnabled(), CloseBy(m_closeBy->currentIndex()),
                     m_closePrice->value(), m_reopenBy->isEnabled(),
                     ReopenBy(m_reopenBy->currentIndex()), m_reopenPrice->value()));
}

void TFormParamOrdersNew::applyField(QDoubleSpinBox *edit, const DealPriceField &field,
                                     QList<QPushButton *> steps)
{
    // The range is set before the value because the spin box clamps setValue to its current range.
    edit->setRange(field.minimum, field.maximum);
    edit->setValue(field.value);
    edit->setEnabled(field.enabled);
    for (QPushButton *button : steps)
        button->setEnabled(field.enabled);
}

void TFormParamOrdersNew::closeByChosen(int index)
{
    // Syncs the combo when this is called from code rather than from the combo.
    if (m_closeBy->currentIndex() != index)
        m_closeBy->setCurrentIndex(index);
    applyField(m_closePrice, ClosePriceField(m_model.sellOrder(), CloseBy(index), m_model.market()),
               m_closeSteps);
}

void TFormParamOrdersNew::reopenByChosen(int index)
{
    if (m_reopenBy->currentIndex() != index)
        m_reopenBy->setCurrentIndex(index);
    applyField(m_reopenPrice,
               ReopenPriceField(m_model.sellOrder(), ReopenBy(index), m_model.market()),
               m_reopenSteps);
}

void TFormParamOrdersNew::closeStepsClicked(int steps)
{
    // Uses the current choice and the market of this moment, not the market when the row was
    // chosen.
    applyField(m_closePrice,
               CloseStepField(m_model.sellOrder(), CloseBy(m_closeBy->currentIndex()),
                              m_model.market(), steps),
               m_closeSteps);
}

void TFormParamOrdersNew::reopenStepsClicked(int steps)
{
    applyField(m_reopenPrice,
               ReopenStepField(m_model.sellOrder(), ReopenBy(m_reopenBy->currentIndex()),
                               m_model.market(), steps),
               m_reopenSteps);
}
