#pragma once

class DbSession;
class TSource;

// The statements of a source's own data beyond its row: account logins and order pairs.

// Login for a new account: the largest CUSTACC_ID of the source, at least 1000, plus one; -1
// when the database could not be read. Shown before the account is stored; SaveInfo takes the
// login that is free when it stores.
int GetNewIdentUser(DbSession &db, const TSource &source);

// Replaces the source's order pairs (COMPARE_ORDER) by those of the database whose order on the
// source's side exists; false (pairs kept) when the read failed.
bool InitListCompareOrder(DbSession &db, TSource &source);
