#pragma once

#include <cstdint>
#include <vector>

class DbSession;
class TOrderMainNew;

// A closed trade of an account as the profit chart reads it.
struct ClosedProfitRow
{
    std::int64_t timeClose = 0;
    double profit = 0;
};

// The closed orders (ORDER_STATUS 1) of the account `pkUser` whose close time lies in the
// half-open span [from, to): the memory holds only the loaded days of history, a chart period
// may reach further back. False when the read failed.
bool ReadClosedProfits(DbSession &db, int pkUser, std::int64_t from, std::int64_t to,
                       std::vector<ClosedProfitRow> &rows);

// The statements of an order row (ORDERS_MT4). Each returns whether the database took the write;
// the order in memory follows only a write that succeeded.

// Puts a stored order into the B book (AB_COPYER 1), by its key; false for an order never stored
// or a key no row holds.
bool SetOrderBookB(DbSession &db, TOrderMainNew &order);
