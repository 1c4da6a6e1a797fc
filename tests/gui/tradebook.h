/*
 * Builds a fixed trading model inside a caller's SourceList: an MT4 server source with two
 * accounts and a terminal source with one clearing account, each with an EURUSD symbol under its
 * own key. The constructor prices both symbols with one tick. open() then adds open EURUSD orders
 * with rising tickets, and cover() pairs a client order with a clearing order of the same type and
 * price. The book keeps a reference to the list and pointers to what it added, so the list must
 * outlive it.
 */
#pragma once

// A small trading model for the Trades tab's tests: an MT4 server with one priced symbol and
// two accounts, and an MT4 terminal (a clearing source) whose orders cover the server's.

#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"

#include <memory>

struct TradeBook
{
    // Keys of the two sources and their symbols; tick() addresses the symbols by them.
    static constexpr int ServerKey = 10;
    static constexpr int ClearingKey = 20;
    static constexpr int SymbolKey = 100;
    static constexpr int ClearingSymbolKey = 200;

    explicit TradeBook(SourceList &list) : sources(list)
    {
        server = sources.AddSource(
            std::make_unique<TSource>(ServerKey, QStringLiteral("MT4 Live"),
                                      QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        clearing = sources.AddSource(std::make_unique<TSource>(
            ClearingKey, QStringLiteral("Terminal"),
            QStringList{QStringLiteral("SOURCE=MT4_TERMINAL"), QStringLiteral("login_MT4=900")}));
        symbol = addSymbol(*server, SymbolKey);
        clearingSymbol = addSymbol(*clearing, ClearingSymbolKey);
        account = addAccount(*server, 1, 5001);
        second = addAccount(*server, 2, 5002);
        clearingAccount = addAccount(*clearing, 3, 900);
        // Starting quote: bid 1.10000, ask 1.10020, a spread of 20 points at 5 digits.
        tick(1.10000, 1.10020);
    }

    static TSymbolSource *addSymbol(TSource &source, int key)
    {
        auto created = std::make_unique<TSymbolSource>();
        created->PK_SymbolSource = key;
        created->Name_many = QStringLiteral("EURUSD");
        created->SetDigits(5);
        created->val_contract = 100000;
        return source.AddSymbol(std::move(created));
    }

    static TUserBridge *addAccount(TSource &source, int key, int login)
    {
        auto created = std::make_unique<TUserBridge>();
        created->PK_USER = key;
        created->Login = login;
        created->PK_SOURCE = source.PK_SOURCE;
        created->group_mt4 = QStringLiteral("real");
        return source.AddUser(std::move(created));
    }

    void tick(double bid, double ask)
    {
        server->ApplyTick(SymbolKey, bid, ask, 1700000000);
        clearing->ApplyTick(ClearingSymbolKey, bid, ask, 1700000000);
    }

    // An open order of `user` (1 lot, opened at `price`), A book unless told.
    TOrderMainNew *open(TUserBridge *user, TTypeOrderBridge type, double price,
                        TTypeAB book = A_TYPE)
    {
        auto created = std::make_unique<TOrderMainNew>();
        // Tickets count up from lastTicket across both sources: the first order gets 1001, the
        // next 1002.
        created->IdentOrder = ++lastTicket;
        created->IdentUser = user->Login;
        created->TypeOrder = type;
        created->ValueOrder = 100000;
        created->PriceOpen = price;
        created->TimeOrderCreate = 1700000000;
        created->InfoMany = QStringLiteral("EURUSD");
        TOrderMainNew *order = user->AddOpenOrder(std::move(created));
        // The symbol is resolved by name on the user's own source after the order is added, so a
        // server order points at the server's symbol and a clearing order at the terminal's.
        order->SymbolSource = user->Parent->GetSymbol(QStringLiteral("EURUSD"));
        order->AB_COPYER = book;
        return order;
    }

    // A clearing order covering `client`.
    TOrderMainNew *cover(TOrderMainNew *client)
    {
        TOrderMainNew *partner = open(clearingAccount, client->TypeOrder, client->PriceOpen);
        // The partner link is set both ways, client to clearing and clearing to client.
        sources.SetPartner(client, partner);
        sources.SetPartner(partner, client);
        return partner;
    }

    SourceList &sources;
    TSource *server = nullptr;
    TSource *clearing = nullptr;
    TSymbolSource *symbol = nullptr;
    TSymbolSource *clearingSymbol = nullptr;
    TUserBridge *account = nullptr;
    TUserBridge *second = nullptr;
    TUserBridge *clearingAccount = nullptr;
    int lastTicket = 1000;
};
