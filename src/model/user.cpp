#include "model/user.h"

#include "foundation/paramlist.h"
#include "model/order.h"
#include "model/source.h"

#include <cmath>

TUserBridge::TUserBridge(TSource *parent) : Parent(parent)
{
    if (parent)
        PK_SOURCE = parent->PK_SOURCE;
}

TUserBridge::~TUserBridge() = default;

TOrderMainNew *TUserBridge::adopt(std::vector<std::unique_ptr<TOrderMainNew>> &list,
                                  std::unique_ptr<TOrderMainNew> order)
{
    if (!order)
        return nullptr;
    TOrderMainNew *added = order.get();
    added->ParentOrder = Parent;
    if (!added->ParentOrderbridge)
        added->ParentOrderbridge = Parent;
    added->user_order = this;
    list.push_back(std::move(order));
    return added;
}

TOrderMainNew *TUserBridge::AddOpenOrder(std::unique_ptr<TOrderMainNew> order)
{
    return adopt(m_open, std::move(order));
}

TOrderMainNew *TUserBridge::AddClosedOrder(std::unique_ptr<TOrderMainNew> order)
{
    return adopt(m_closed, std::move(order));
}

bool TUserBridge::GetUserInManager(const ViewingManager &manager) const
{
    if (manager.ShowAdmin)
        return true;
    if (Parent && Parent->GetMainQOR())
        return GetParamValue(Listparam, QLatin1String("manager_view_") + manager.name) ==
               QLatin1String("on");
    return false;
}

double TUserBridge::Getscaling() const
{
    QString text = GetParamValue(Listparam, QStringLiteral("scaling")).trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 1.0;
}
