/*
 * Declares the head figures. rebuild feeds them the sources, and the other calls feed them order
 * and account changes and removals. texts, given two clearing flags, returns five display fields:
 * a server value, an order count with a red flag, and a P/L caption and value.
 */
#pragma once
// STUB: replaced at merge by the trades view's head figures.
#include <QString>
#include <memory>
#include <vector>
class TOrderMainNew; class TSource; class TUserBridge;
struct HeadFigureTexts {
    QString valueServer;
    QString countOrder;
    bool countOrderRed = false;
    QString plHead;
    QString plValue;
};
class HeadFigures {
public:
    void rebuild(const std::vector<std::unique_ptr<TSource>> &sources);
    void ordersChanged(const std::vector<TOrderMainNew *> &orders);
    void accountsChanged(const std::vector<TUserBridge *> &accounts);
    void orderRemoved(const TOrderMainNew *order);
    void accountRemoved(const TUserBridge *user);
    HeadFigureTexts texts(bool keyUserClearing, bool keyUserClearingFIX) const;
};
