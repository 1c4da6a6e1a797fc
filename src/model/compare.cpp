/*
 * Builds a link-announced pair; each order number fills both its order field and its ticket field,
 * which the pairing indexes key on.
 */
#include "model/compare.h"

std::unique_ptr<TCompareObject> TCompareObject::CreateLink(int pkSourceSrc, int pkSourceDst,
                                                           int orderSrc, int orderDst)
{
    auto pair = std::make_unique<TCompareObject>();
    pair->pk_source_src = pkSourceSrc;
    pair->pk_source_dst = pkSourceDst;
    pair->order_src = orderSrc;
    pair->order_dst = orderDst;
    pair->pk_order_src = orderSrc;
    pair->pk_order_dst = orderDst;
    return pair;
}
