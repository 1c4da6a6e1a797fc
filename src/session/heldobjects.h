#pragma once

#include <QString>

class SourceList;
class TOrderMainNew;
class TSource;
class TUserBridge;

// What a view holds of an object across a menu, a question or a dialog. While the event loop
// runs the bridge may delete an account, remove an order (code 23, a fill consumed by netting)
// or block its source, and a freed address is soon handed to another object of the same size:
// so the keys are held, and the object is found again when the action runs. None when it is
// gone; the action then tells the manager and does nothing.

struct HeldSource
{
    int pkSource = -1;

    static HeldSource of(const TSource *source);
    TSource *find(const SourceList &sources) const;
    // Whether `current` (a view's chosen source, maybe null) is still the held source: listed
    // under the held key and that very object.
    bool is(const SourceList &sources, const TSource *current) const;
};

struct HeldAccount
{
    int pkSource = -1; // the account's source
    int pkUser = -1;

    static HeldAccount of(const TUserBridge &user);
    TUserBridge *find(const SourceList &sources) const;
};

struct HeldOrder
{
    int pkSource = -1; // the source holding the order's account (its own source without one)
    int pkUser = -1;   // -1 without an account
    int ticket = 0;
    bool open = true;

    static HeldOrder of(const TOrderMainNew &order);
    // The order of that account and ticket (the latest, as the bridge names the live one), open
    // or closed as it was held.
    TOrderMainNew *find(const SourceList &sources) const;
    // "Order N is no longer open".
    QString goneText() const;
};
