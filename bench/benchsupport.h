#pragma once

// What several benches build the same way: a book of open orders on one source, the process's
// resident memory.

#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace BenchSupport {

// Resident memory of this process in bytes.
inline long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Fills `source` with `symbols` priced symbols (keys 100 + s, named by `symbolName`) and
// accounts of `ordersPerAccount` open orders each, `openOrders` in all, tickets from 1 and
// sides alternating; account keys start at `firstPkUser`, logins at 10000. The orders land in
// `orders` in ticket order; returns the number of accounts.
inline int FillBook(TSource &source, int openOrders, int symbols, int ordersPerAccount,
                    int firstPkUser, const std::function<QString(int)> &symbolName,
                    std::vector<TOrderMainNew *> &orders)
{
    for (int s = 0; s < symbols; ++s) {
        auto symbol = std::make_unique<TSymbolSource>();
        symbol->PK_SymbolSource = 100 + s;
        symbol->Name_many = symbolName(s);
        symbol->SetDigits(5);
        symbol->value_1 = 1.1;
        symbol->value_2 = 1.1002;
        source.AddSymbol(std::move(symbol));
    }
    const int accounts = std::max(1, openOrders / ordersPerAccount);
    int ticket = 1;
    for (int a = 0; a < accounts; ++a) {
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = firstPkUser + a;
        user->Login = 10000 + a;
        user->PK_SOURCE = source.PK_SOURCE;
        TUserBridge *added = source.AddUser(std::move(user));
        for (int o = 0; o < ordersPerAccount && ticket <= openOrders; ++o, ++ticket) {
            auto order = std::make_unique<TOrderMainNew>();
            order->IdentOrder = ticket;
            order->TypeOrder = ticket % 2 ? ORDER_BUY_BRIDGE : ORDER_SELL_BRIDGE;
            order->ValueOrder = 100000;
            order->PriceOpen = 1.1;
            order->SymbolSource = source.GetSymbol(100 + ticket % symbols);
            order->InfoMany = order->SymbolSource->Name_many;
            orders.push_back(added->AddOpenOrder(std::move(order)));
        }
    }
    return accounts;
}

} // namespace BenchSupport
