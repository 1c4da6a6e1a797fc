#include "model/orderlifecycle.h"

#include "model/compare.h"
#include "model/fillnetting.h"
#include "model/inboundindex.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <memory>

namespace {

// The whole-source netting frees orders of any ticket of the source: the result's order is
// followed through the list's announcements.
void netWholeSource(TSource &source, InboundIndex &index, OrderEventResult &result)
{
    QMetaObject::Connection watch;
    if (SourceList *list = source.List()) {
        watch = QObject::connect(list, &SourceList::aboutToRemoveOrder,
                                 [&result](TOrderMainNew *order) {
                                     if (order == result.order)
                                         result.order = nullptr;
                                 });
    }
    source.CreateHystOrderFIX();
    QObject::disconnect(watch);
    index.invalidate();
    result.allPartners = true;
}

} // namespace

OrderEventResult ApplyOrderEvent(TSource &source, const TcommandSendOrder &record,
                                 InboundIndex &index, NettingScope scope, const OrderEventLog &log)
{
    OrderEventResult result;
    std::unique_ptr<TOrderMainNew> incoming = TOrderMainNew::CreateSocket(record, &source);
    markChanged(&source);
    ++source.count_order;
    TUserBridge *user = incoming->user_order;
    if (!user) {
        // The order belongs to nobody: it is dropped here, not left behind.
        log(QStringLiteral("tmp_user = nil socket "));
        return result;
    }
    const QString &name = source.NameSource;
    const int ticket = incoming->IdentOrder;
    // The symbol whose fills a netting after this event concerns.
    QString symbol = incoming->InfoMany;
    TOrderMainNew *order = nullptr;
    // The open order of that account and symbol the event added or changed, if any.
    TOrderMainNew *changed = nullptr;
    bool pairsMayChange = true;
    bool netting = false;

    switch (incoming->typeOperation) {
    case ORDER_CREATE: {
        log(QStringLiteral("ORDER_CREATE  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        incoming->IdentUser = user->Login;
        // ListOrder_Add frees an order the account refuses (a ticket it holds already).
        order = user->ListOrder_Add(std::move(incoming));
        if (order) {
            // Only an order with its owner prices against its symbol; before the symbol's first
            // tick the bridge's figure stands.
            const TSymbolSource *priced = order->SymbolSource;
            if (priced && priced->HasPrice())
                order->KalkProfit();
            index.addOrder(order, true);
            changed = order;
        }
        netting = true;
        break;
    }
    case ORDER_CLOSE:
    case ORDER_DELETE: {
        log(QStringLiteral("ORDER_CLOSE  ") + name + QStringLiteral("   ") + incoming->GetString());
        order = user->GetOrderIdent(ticket);
        if (order) {
            symbol = order->InfoMany;
            user->MoveToHistory(order);
            index.setOpen(order, false);
            order->TimeOrderClose = incoming->TimeOrderClose;
            order->PriceClose = incoming->PriceClose;
            order->typeOperation = incoming->typeOperation;
            order->KalkProfitClose();
            // The bridge's figures win; commission and swap are final only now.
            order->profit = incoming->profit;
            order->Comission = incoming->Comission;
            order->storage = incoming->storage;
        }
        netting = true;
        break;
    }
    case ORDER_MODIFY:
    case FILLED_ORDER: {
        log(QStringLiteral("ORDER_MODIFY  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        order = user->GetOrderIdent(ticket);
        if (!order)
            return result;
        order->ValueSL = incoming->ValueSL;
        order->ValueTP = incoming->ValueTP;
        order->TypeOrder = incoming->TypeOrder;
        if (order->PriceOpen == 0 && incoming->PriceOpen != 0) {
            // A pending order was filled: its open price first, then the profit against it.
            order->PriceOpen = incoming->PriceOpen;
            if (const TSymbolSource *priced = source.GetSymbol(order->InfoMany)) {
                order->PriceClose =
                    order->TypeOrder == ORDER_SELL_BRIDGE ? priced->value_2 : priced->value_1;
                order->KalkProfit();
            }
        }
        order->PriceOpen = incoming->PriceOpen;
        if (incoming->typeOperation == FILLED_ORDER) {
            // The position opens with the fill: its time and charges are the fill's, as the
            // bridge stores them, so that durations (scalper counts) and equity agree with a
            // load from the database.
            if (incoming->TimeOrderCreate != 0)
                order->TimeOrderCreate = incoming->TimeOrderCreate;
            order->Comission = incoming->Comission;
            order->storage = incoming->storage;
        }
        index.refreshFill(order);
        // The fill's type, price or time changed outside netting; it nets with the next fill.
        if (source.GetClearingFIX_QOR())
            index.markUnsettled(user, order->InfoMany);
        result.modified = true;
        pairsMayChange = false;
        break;
    }
    case ORDER_ACTIVE: {
        log(QStringLiteral("ORDER_ACTIVE  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        order = user->GetOrderIdent(ticket);
        if (order) {
            symbol = order->InfoMany;
            order->ValueSL = incoming->ValueSL;
            order->ValueTP = incoming->ValueTP;
            order->PriceOpen = incoming->PriceOpen;
            order->TypeOrder = incoming->TypeOrder;
            index.refreshFill(order);
            changed = order;
        } else {
            // Nobody holds the order: it is logged and dropped, never queued.
            log(QStringLiteral("ORDER_ACTIVE ERROR ") + incoming->GetString());
        }
        netting = true;
        break;
    }
    case ORDER_MODIFY_AB:
        if (TOrderMainNew *found = user->GetOrderIdent(ticket))
            found->AB_COPYER = incoming->AB_COPYER;
        pairsMayChange = false;
        break;
    default:
        pairsMayChange = false;
        break;
    }

    result.order = order;
    if (netting && source.GetClearingFIX_QOR()) {
        if (scope == NettingScope::Source) {
            netWholeSource(source, index, result);
            return result;
        }
        result.movedTickets.append(TicketKey(source.PK_SOURCE, ticket));
        result.movedTickets.append(
            SettleFills(source, user, symbol, changed, index, &result.order));
    } else if (pairsMayChange) {
        result.movedTickets.append(TicketKey(source.PK_SOURCE, ticket));
    }
    return result;
}
