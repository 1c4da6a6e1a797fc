#include "model/source.h"

#include "foundation/paramlist.h"
#include "model/order.h"
#include "model/symbol.h"
#include "model/user.h"

#include <algorithm>

namespace {

const QString &sourceKey()
{
    static const QString key = QStringLiteral("SOURCE");
    return key;
}

QString nameKey(const QString &name)
{
    return name.toLower();
}

} // namespace

TSource::TSource(int pkSource, const QString &name, const QStringList &params)
    : PK_SOURCE(pkSource), NameSource(name), ListParamSource(params)
{
}

// Accounts go before symbols, as their orders refer to the symbols.
TSource::~TSource()
{
    m_users.clear();
    m_symbols.clear();
}

QString TSource::SourceKind() const
{
    return GetParamValue(ListParamSource, sourceKey());
}

bool TSource::GetMainQOR() const
{
    return SourceKind() == QLatin1String("QOR_FIX");
}

bool TSource::GetServerMT4() const
{
    return SourceKind() == QLatin1String("MT4_SERVER");
}

bool TSource::GetTerminalMT4() const
{
    return SourceKind() == QLatin1String("MT4_TERMINAL");
}

bool TSource::GetClearingFIX() const
{
    static const QStringList venues = {QStringLiteral("ADS SECURITIES"),
                                       QStringLiteral("SWISSQUOTE"),
                                       QStringLiteral("SMART_TRADE"),
                                       QStringLiteral("PRIMEXM"),
                                       QStringLiteral("LMAX"),
                                       QStringLiteral("FXPIG"),
                                       QStringLiteral("INTEGRAL"),
                                       QStringLiteral("CFH"),
                                       QStringLiteral("FORTEX"),
                                       QStringLiteral("CURENEX"),
                                       QStringLiteral("FXCM")};
    return venues.contains(SourceKind().toUpper());
}

bool TSource::GetClearingFIX_QOR() const
{
    return GetClearingFIX() || GetMainQOR();
}

bool TSource::GetClearing() const
{
    return GetTerminalMT4() || GetClearingFIX();
}

bool TSource::IsTradingServer() const
{
    const QString kind = SourceKind();
    return kind == QLatin1String("MT4_SERVER") || kind == QLatin1String("MT4_TERMINAL");
}

void TSource::CreateLog(const QString &text) const
{
    if (m_logSink)
        m_logSink(text);
}

qsizetype TSource::symbolPosition(const TSymbolSource *symbol) const
{
    const auto it = std::find_if(m_symbols.cbegin(), m_symbols.cend(),
                                 [symbol](const auto &s) { return s.get() == symbol; });
    return it - m_symbols.cbegin();
}

qsizetype TSource::userPosition(const TUserBridge *user) const
{
    const auto it = std::find_if(m_users.cbegin(), m_users.cend(),
                                 [user](const auto &u) { return u.get() == user; });
    return it - m_users.cbegin();
}

void TSource::indexSymbol(TSymbolSource *symbol)
{
    const auto before = [this](const TSymbolSource *a, const TSymbolSource *b) {
        return symbolPosition(a) < symbolPosition(b);
    };
    m_symbolsByKey.insert(symbol->PK_SymbolSource, symbol, before);
    m_symbolsByName.insert(nameKey(symbol->Name_many), symbol, before);
}

void TSource::indexUser(TUserBridge *user)
{
    const auto before = [this](const TUserBridge *a, const TUserBridge *b) {
        return userPosition(a) < userPosition(b);
    };
    m_usersByKey.insert(user->PK_USER, user, before);
    m_usersByLogin.insert(user->Login, user, before);
}

TSymbolSource *TSource::AddSymbol(std::unique_ptr<TSymbolSource> symbol)
{
    if (!symbol)
        return nullptr;
    TSymbolSource *added = symbol.get();
    m_symbols.push_back(std::move(symbol));
    indexSymbol(added);
    return added;
}

std::unique_ptr<TSymbolSource> TSource::TakeSymbol(TSymbolSource *symbol)
{
    const qsizetype at = symbolPosition(symbol);
    if (symbol == nullptr || at == qsizetype(m_symbols.size()))
        return nullptr;
    m_symbolsByKey.remove(symbol->PK_SymbolSource, symbol);
    m_symbolsByName.remove(nameKey(symbol->Name_many), symbol);
    std::unique_ptr<TSymbolSource> taken = std::move(m_symbols[at]);
    m_symbols.erase(m_symbols.begin() + at);
    return taken;
}

TSymbolSource *TSource::GetSymbol(const QString &name) const
{
    return m_symbolsByName.first(nameKey(name));
}

TSymbolSource *TSource::GetSymbol(int pkSymbol) const
{
    return m_symbolsByKey.first(pkSymbol);
}

QList<TSymbolSource *> TSource::SymbolsNamed(const QString &name) const
{
    return m_symbolsByName.all(nameKey(name));
}

void TSource::SymbolIdentityChanged(TSymbolSource *symbol, int oldPk, const QString &oldName)
{
    m_symbolsByKey.remove(oldPk, symbol);
    m_symbolsByName.remove(nameKey(oldName), symbol);
    indexSymbol(symbol);
}

TSymbolSource *TSource::ApplyTick(int pkSymbol, double bid, double ask, std::int64_t now)
{
    ++count_tick;
    key_delta_source = true;
    TSymbolSource *symbol = GetSymbol(pkSymbol);
    if (symbol)
        symbol->ApplyTick(bid, ask, now);
    return symbol;
}

TUserBridge *TSource::AddUser(std::unique_ptr<TUserBridge> user)
{
    if (!user)
        return nullptr;
    TUserBridge *added = user.get();
    added->Parent = this;
    m_users.push_back(std::move(user));
    indexUser(added);
    return added;
}

std::unique_ptr<TUserBridge> TSource::TakeUser(TUserBridge *user)
{
    const qsizetype at = userPosition(user);
    if (user == nullptr || at == qsizetype(m_users.size()))
        return nullptr;
    m_usersByKey.remove(user->PK_USER, user);
    m_usersByLogin.remove(user->Login, user);
    std::unique_ptr<TUserBridge> taken = std::move(m_users[at]);
    m_users.erase(m_users.begin() + at);
    return taken;
}

TUserBridge *TSource::GetUserPK(int pkUser) const
{
    return m_usersByKey.first(pkUser);
}

TUserBridge *TSource::GetUserLogin(int login) const
{
    return m_usersByLogin.first(login);
}

void TSource::SetUserKeys(TUserBridge *user, int pkUser, int login)
{
    m_usersByKey.remove(user->PK_USER, user);
    m_usersByLogin.remove(user->Login, user);
    user->PK_USER = pkUser;
    user->Login = login;
    indexUser(user);
}

TOrderMainNew *TSource::GetOrder_CL(TOrderMainNew *order, TSource *preferred) const
{
    Q_UNUSED(order);
    Q_UNUSED(preferred);
    return nullptr;
}

TOrderMainNew *TSource::GetOrder_CL_Revers(TOrderMainNew *order, bool history,
                                           bool *fromHistory) const
{
    Q_UNUSED(order);
    Q_UNUSED(history);
    if (fromHistory)
        *fromHistory = false;
    return nullptr;
}
