/*
 * Builds a new order from one decoded order record: it copies the record's times, prices, volume,
 * stop levels, owner and charges, and resolves the operation, the order type and, through the
 * given source, the symbol.
 */
#include "model/order.h"

#include "model/records.h"
#include "model/symbol.h"

// The record's pk_order, pk_group, AB_Copyer and Comment are not taken: the order gets its book
// and dealing group from its account.
std::unique_ptr<TOrderMainNew> TOrderMainNew::CreateSocket(const TcommandSendOrder &record,
                                                           TSource *source)
{
    auto order = std::make_unique<TOrderMainNew>();
    order->ParentOrderbridge = source;
    order->typeOperation = OperationFromCode(record.ident_oper);
    order->IdentOrder = record.ident_order;
    if (source)
        order->SymbolSource = source->GetSymbol(record.pk_symbol);
    order->TimeOrderCreate = record.time_open;
    order->TimeOrderClose = record.time_close;
    order->ValueOrder = record.value_order;
    order->PriceOpen = record.Price_open;
    order->PriceClose = record.Price_close;
    order->ValueSL = record.value_sl;
    order->ValueTP = record.value_tp;
    order->IdentUser = record.login_user;
    order->TypeOrder = OrderTypeFromCode(record.type_order);
    order->storage = record.storage;
    order->Comission = record.comission;
    order->profit = record.profit;
    // Runs last, after every field copied from the record is in place.
    order->SetupAllParam();
    return order;
}
