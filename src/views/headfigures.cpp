/*
 * Every HeadFigures method ignores its arguments and does nothing. texts returns a default
 * HeadFigureTexts: all four strings are empty and countOrderRed is false.
 */
#include "views/headfigures.h"
#include "model/source.h"
void HeadFigures::rebuild(const std::vector<std::unique_ptr<TSource>> &) {}
void HeadFigures::ordersChanged(const std::vector<TOrderMainNew *> &) {}
void HeadFigures::accountsChanged(const std::vector<TUserBridge *> &) {}
void HeadFigures::orderRemoved(const TOrderMainNew *) {}
void HeadFigures::accountRemoved(const TUserBridge *) {}
HeadFigureTexts HeadFigures::texts(bool, bool) const { return {}; }
