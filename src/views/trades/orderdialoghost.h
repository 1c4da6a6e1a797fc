#pragma once

#include <QString>

class TOrderMainNew;
class TSource;

// What the trading views ask of the order dialogs and of the manager. The dialogs live beside
// the views, so the application installs a host that opens them; tests install one that answers
// at once.
class OrderDialogHost
{
public:
    virtual ~OrderDialogHost() = default;

    // The new-order ticket for `order` (owning source set, ORDER_CREATE, stops 0). True when
    // the manager pressed Send; the order then carries type, symbol, volume, stops, price and
    // comment.
    virtual bool newOrderTicket(TOrderMainNew &order) = 0;
    // The existing-order dialog on a clearing order of `panelSource` (modal). The dialog keeps
    // the order's source and ticket and finds the order again whenever it acts.
    virtual void existingOrder(TSource &panelSource, const TOrderMainNew &order) = 0;
    // A yes/no question ("Close orders?"); true for yes.
    virtual bool confirm(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
