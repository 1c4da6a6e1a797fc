#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TOrderMainNew;
class TSource;

// Who is looking: the visibility rules of accounts and orders depend on the logged-in manager.
struct ViewingManager
{
    QString name;
    bool ShowAdmin = false; // the main administrator sees everything
};

// One trading account of a source. Owns its open and closed orders.
class TUserBridge final
{
public:
    explicit TUserBridge(TSource *parent = nullptr);
    ~TUserBridge();
    TUserBridge(const TUserBridge &) = delete;
    TUserBridge &operator=(const TUserBridge &) = delete;

    // Key and login are looked up by the source: change them of a listed account through
    // TSource::SetUserKeys.
    int PK_USER = -1;
    int Login = 0;
    TSource *Parent = nullptr; // set by TSource::AddUser
    QString name_user = QStringLiteral("EMPTY");
    int PK_SOURCE = 0;
    int PK_GROUP_BRIDGE_Dealing = 0;
    int AB_Copyer = 0; // TTypeAB code
    QString group_mt4;
    int PK_SOURCE_COPY = -1; // source this account's trades are copied to
    QStringList Listparam;   // PARAM_USER

    // Open orders and positions, and closed orders, oldest first.
    const std::vector<std::unique_ptr<TOrderMainNew>> &ListOrderUser() const { return m_open; }
    const std::vector<std::unique_ptr<TOrderMainNew>> &ListOrderHyst() const { return m_closed; }
    // Appends an order; it becomes owned by this account, its owning source (ParentOrder) is
    // the account's source and its account is this one.
    TOrderMainNew *AddOpenOrder(std::unique_ptr<TOrderMainNew> order);
    TOrderMainNew *AddClosedOrder(std::unique_ptr<TOrderMainNew> order);

    // Whether the manager may see this account: the main administrator always; on the bridge's
    // FIX front end when "manager_view_<name>" is "on". Accounts of an MT4 server answer through
    // their MT4 group, which joins the model in its next step; until then they answer false.
    bool GetUserInManager(const ViewingManager &manager) const;

    // The copy scaling factor: the real of "scaling", 1 when missing or not a number.
    double Getscaling() const;

private:
    TOrderMainNew *adopt(std::vector<std::unique_ptr<TOrderMainNew>> &list,
                         std::unique_ptr<TOrderMainNew> order);

    std::vector<std::unique_ptr<TOrderMainNew>> m_open;
    std::vector<std::unique_ptr<TOrderMainNew>> m_closed;
};
