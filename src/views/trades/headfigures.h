#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TOrderMainNew;
class TSource;
class TUserBridge;

// The summary strip's figures, texts as the strip shows them.
struct HeadFigureTexts
{
    QString valueServer; // LabelValueServer
    QString countOrder;  // LabelCountOrder
    bool countOrderRed = false;
    QString plHead;  // LabelValuePL_Head
    QString plValue; // LabelValuePL_Value
};

// The summary strip's volumes, counts and profits, kept from the orders and accounts that
// changed (never a walk of every order per tick): each order and account remembers what it
// added, which is taken away when it changes again or goes. Volumes are in lots.
class HeadFigures
{
public:
    void rebuild(const std::vector<std::unique_ptr<TSource>> &sources); // after a load
    void ordersChanged(const std::vector<TOrderMainNew *> &orders);     // from a tick
    void accountsChanged(const std::vector<TUserBridge *> &accounts);   // from a tick
    void orderRemoved(const TOrderMainNew *order);                      // aboutToRemoveOrder
    void accountRemoved(const TUserBridge *user);                       // aboutToRemoveUser
    // keyUserClearing / keyUserClearingFIX: the manager's flags
    HeadFigureTexts texts(bool keyUserClearing, bool keyUserClearingFIX) const;

    // The sums, for checks.
    struct Sums
    {
        int serverCount = 0;
        double serverVolume = 0;
        int clearingCount1 = 0; // open and closed clearing orders
        int clearingCount2 = 0; // open ones only
        double clearingVolume = 0;
        double serverProfit = 0;  // open profit of the shown MT4 server accounts
        double serverAProfit = 0; // their A-book orders that are copied or covered
        double clearingProfit = 0;
        Sums &operator+=(const Sums &other);
        Sums &operator-=(const Sums &other);
    };
    const Sums &sums() const { return m_sums; }
    // The same sums by a walk of every order, for checks and benches.
    static Sums Walk(const std::vector<std::unique_ptr<TSource>> &sources);

private:
    static Sums orderPart(const TOrderMainNew &order);
    Sums accountPart(const TUserBridge &user) const;
    void setOrder(const TOrderMainNew *order, const Sums &part);
    void setAccount(const TUserBridge *user, const Sums &part);

    // Orders whose partner is going: counted again once it is gone.
    void recheckPartners();

    QHash<const TOrderMainNew *, Sums> m_orders;
    QSet<TOrderMainNew *> m_recheck;
    QHash<const TUserBridge *, Sums> m_accounts;
    Sums m_sums;
};
