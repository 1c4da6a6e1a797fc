#pragma once

class DbSession;
class TOrderMainNew;

// The statements of an order row (ORDERS_MT4). Each returns whether the database took the write;
// the order in memory follows only a write that succeeded.

// Puts a stored order into the B book (AB_COPYER 1), by its key; false for an order never stored
// or a key no row holds.
bool SetOrderBookB(DbSession &db, TOrderMainNew &order);
