/*
 * Builds a small in-memory book of sources, symbols, accounts and orders for the exposure tests,
 * registered in a SourceList the caller owns. The constructor adds an MT4 source with three
 * symbols and five accounts of different book types and dealer visibility, and an LMAX source with
 * one EURUSD symbol and a clearing account; each symbol gets one tick. Tests then call open to add
 * orders and cover to add a matching clearing order and link the two as partners. DealerRights and
 * SetFilter supply the viewing manager's rights and a filter that hides chosen objects.
 */
#pragma once

// A small book for the exposure tests: an MT4 server with A-book, B-book, moving-book, hidden
// and filtered accounts, and a clearing venue whose orders cover some of theirs.

#include "model/managerrights.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/viewfilter.h"

#include <QSet>

#include <memory>

namespace TestSupport {

// A dealer who sees only accounts whose parameters say "manager_view_dealer=on".
inline LoggedInRights DealerRights(bool edit = true)
{
    // Manager 2 gets the exposure view right and, as edit says, the edit right on or off; no other
    // right is listed.
    LoggedInManager manager;
    manager.Main_PK_MANAGER = 2;
    manager.Manager_name = QStringLiteral("dealer");
    manager.ListParamManager = {QStringLiteral("ShowExposure=on"),
                                edit ? QStringLiteral("EditExposure=on")
                                     : QStringLiteral("EditExposure=off")};
    return LoggedInRights(manager);
}

// Hides the accounts and orders named.
struct SetFilter final : ViewFilter
{
    // Membership is by address, so only the very objects inserted are hidden, not equal copies.
    QSet<const TUserBridge *> accounts;
    QSet<const TOrderMainNew *> orders;
    bool hidesAccount(const TUserBridge &user) const override { return accounts.contains(&user); }
    bool hidesOrder(const TOrderMainNew &order) const override { return orders.contains(&order); }
};

struct ExposureFixture
{
    // list is held by reference, so the SourceList must outlive the fixture.
    explicit ExposureFixture(SourceList &sources) : list(sources)
    {
        mt4 = list.AddSource(std::make_unique<TSource>(
            1, QStringLiteral("MT4 live"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        lmax = list.AddSource(std::make_unique<TSource>(
            2, QStringLiteral("LMAX"), QStringList{QStringLiteral("SOURCE=LMAX")}));
        // Each symbol gets a bid and an ask; EURUSD on MT4 has a spread of 10 points at 5 digits,
        // from 1.10030 to 1.10040.
        eurusd = addSymbol(mt4, 101, QStringLiteral("EURUSD"), 5, 1.10030, 1.10040);
        gbpusd = addSymbol(mt4, 102, QStringLiteral("GBPUSD"), 5, 1.25000, 1.25020);
        usdjpy = addSymbol(mt4, 103, QStringLiteral("USDJPY"), 3, 150.000, 150.020);
        // open looks symbols up by name on the account's own source, so a cover of an MT4 EURUSD
        // order finds this venue symbol.
        addSymbol(lmax, 201, QStringLiteral("EURUSD"), 5, 1.10031, 1.10039);
        aBook = addAccount(mt4, 11, A_TYPE, true);
        bBook = addAccount(mt4, 12, B_TYPE, true);
        moving = addAccount(mt4, 13, A_TYPE_MOVE, true);
        // hidden differs from aBook only in lacking manager_view_dealer=on, so the dealer of
        // DealerRights does not see it; filtered is visible to that dealer like aBook.
        hidden = addAccount(mt4, 14, A_TYPE, false);
        filtered = addAccount(mt4, 15, A_TYPE, true);
        clearingAccount = addAccount(lmax, 21, A_TYPE, true);
    }

    TSymbolSource *addSymbol(TSource *source, int pk, const QString &name, int digits, double bid,
                             double ask)
    {
        auto symbol = std::make_unique<TSymbolSource>();
        // The keys and name are set before AddSymbol, and the tick is applied after it, addressed
        // by pk on the source.
        symbol->PK_SymbolSource = pk;
        symbol->PK_SOURCE = source->PK_SOURCE;
        symbol->Name_many = name;
        symbol->SetDigits(digits);
        TSymbolSource *added = source->AddSymbol(std::move(symbol));
        source->ApplyTick(pk, bid, ask, 1);
        return added;
    }

    TUserBridge *addAccount(TSource *source, int login, TTypeAB book, bool dealerSees)
    {
        // Login also serves as the user key; only accounts with dealerSees get the parameter the
        // dealer's view looks for.
        auto user = std::make_unique<TUserBridge>();
        user->PK_USER = login;
        user->Login = login;
        user->PK_SOURCE = source->PK_SOURCE;
        user->AB_Copyer = book;
        if (dealerSees)
            user->Listparam = QStringList{QStringLiteral("manager_view_dealer=on")};
        return source->AddUser(std::move(user));
    }

    TOrderMainNew *open(TUserBridge *user, const QString &symbol, TTypeOrderBridge type, int volume,
                        double price)
    {
        auto order = std::make_unique<TOrderMainNew>();
        // Tickets count up from 1 across all accounts, so each order of one fixture gets its own
        // IdentOrder.
        order->IdentOrder = nextTicket++;
        order->IdentUser = user->Login;
        order->TypeOrder = type;
        order->ValueOrder = volume;
        order->PriceOpen = price;
        order->InfoMany = symbol;
        // The symbol is found by name on the account's source through Parent, so the account must
        // already be added to a source.
        order->SymbolSource = user->Parent->GetSymbol(symbol);
        order->AB_COPYER = TTypeAB(user->AB_Copyer);
        return user->AddOpenOrder(std::move(order));
    }

    // A clearing order on the venue covering `order`, linked both ways.
    TOrderMainNew *cover(TOrderMainNew *order, double price)
    {
        // The cover copies symbol, side and volume from the order but takes its own price and
        // lives on the clearing account.
        TOrderMainNew *clearing =
            open(clearingAccount, order->InfoMany, order->TypeOrder, order->ValueOrder, price);
        // SetPartner is called both ways so either order leads to the other.
        list.SetPartner(order, clearing);
        list.SetPartner(clearing, order);
        return clearing;
    }

    SourceList &list;
    TSource *mt4 = nullptr;
    TSource *lmax = nullptr;
    TSymbolSource *eurusd = nullptr;
    TSymbolSource *gbpusd = nullptr;
    TSymbolSource *usdjpy = nullptr;
    TUserBridge *aBook = nullptr;
    TUserBridge *bBook = nullptr;
    TUserBridge *moving = nullptr;
    TUserBridge *hidden = nullptr;
    TUserBridge *filtered = nullptr;
    TUserBridge *clearingAccount = nullptr;
    int nextTicket = 1;
};

} // namespace TestSupport
