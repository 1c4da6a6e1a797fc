#pragma once

#include <QStringList>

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

// Sets the keys of `edits` ("name=value" lines; an empty value removes the key) on the text the
// source's PARAM_PRICE holds now, leaving its other keys as stored; then ListParamSource takes
// the stored lines. False, with the list as it was, when the row was not updated.
bool SaveSourceParams(DbSession &db, TSource &source, const QStringList &edits);
