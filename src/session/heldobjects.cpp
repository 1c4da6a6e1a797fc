/*
 * Turns a source, account or order into the keys that name it and later resolves those keys
 * against the current SourceList, so a view never dereferences an address kept across the event
 * loop. A key of -1 stands for an object that had none, and each find answers null as soon as one
 * step of its lookup is missing.
 */
#include "session/heldobjects.h"

#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

HeldSource HeldSource::of(const TSource *source)
{
    return HeldSource{source ? source->PK_SOURCE : -1};
}

TSource *HeldSource::find(const SourceList &sources) const
{
    // -1 is what `of` stores for a null source; it is answered with null without asking the list.
    return pkSource == -1 ? nullptr : sources.GetSourcePK(pkSource);
}

bool HeldSource::is(const SourceList &sources, const TSource *current) const
{
    // The key first: the address alone may be that of a later source.
    return current && current->PK_SOURCE == pkSource && find(sources) == current;
}

HeldAccount HeldAccount::of(const TUserBridge &user)
{
    // An account without a parent source is held under -1 and so can never be found again.
    return HeldAccount{user.Parent ? user.Parent->PK_SOURCE : -1, user.PK_USER};
}

TUserBridge *HeldAccount::find(const SourceList &sources) const
{
    const TSource *source = pkSource == -1 ? nullptr : sources.GetSourcePK(pkSource);
    return source ? source->GetUserPK(pkUser) : nullptr;
}

HeldOrder HeldOrder::of(const TOrderMainNew &order)
{
    HeldOrder held;
    const TUserBridge *user = order.user_order;
    // The order's own source is used only when the account, or the account's source, is missing.
    const TSource *source = user && user->Parent ? user->Parent : order.ParentOrder;
    held.pkSource = source ? source->PK_SOURCE : -1;
    held.pkUser = user ? user->PK_USER : -1;
    held.ticket = order.IdentOrder;
    held.open = order.IsOpen();
    return held;
}

TOrderMainNew *HeldOrder::find(const SourceList &sources) const
{
    const TSource *source = pkSource == -1 ? nullptr : sources.GetSourcePK(pkSource);
    if (!source)
        return nullptr;
    // Without an account the order is looked up by ticket alone, in the open or the history list
    // as it was held.
    if (pkUser == -1)
        return open ? source->GetOrderFromIdentBridge(ticket)
                    : source->GetOrderFromIdentBridgeHist(ticket);
    const TUserBridge *user = source->GetUserPK(pkUser);
    if (!user)
        return nullptr;
    const QList<TOrderMainNew *> orders = source->AccountOrders(user, ticket, open);
    return orders.isEmpty() ? nullptr : orders.constLast();
}

QString HeldOrder::goneText() const
{
    return QStringLiteral("Order %1 is no longer open").arg(ticket);
}
