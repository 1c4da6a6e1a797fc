#include "database/dbseed.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "foundation/paramlist.h"

QStringList AllManagerRights(const QString &email)
{
    QStringList rights;
    SetParamOnOff(rights, QStringLiteral("ShowAdmin"), true);
    for (const char *page : {"Trade", "Exposure", "Account", "GroupBridge", "GroupMT4", "Source",
                             "LastPrice", "Shablon", "Copy", "RM"}) {
        SetParamOnOff(rights, QStringLiteral("Show") + QLatin1String(page), true);
        SetParamOnOff(rights, QStringLiteral("Edit") + QLatin1String(page), true);
    }
    for (const char *page : {"Log", "Report", "Tick"})
        SetParamOnOff(rights, QStringLiteral("Show") + QLatin1String(page), true);
    SetParamOnOff(rights, QStringLiteral("SendMail"), false);
    if (!email.isEmpty())
        SetParamValue(rights, QStringLiteral("email"), email);
    return rights;
}

int SeedManager(DbSession &session, const QString &name, const QString &password,
                const QStringList &rights, int blockManager)
{
    const QString hashed = HashManagerPassword(password);
    if (hashed.isEmpty())
        return -1;
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO USER_MANAGER "
                                  "(USER_MANAGER, PASSWORD_MANAGER, PERMISSION, BLOCK_MANAGER) "
                                  "VALUES (:NAME, :PASSWORD, :PERMISSION, :BLOCK)"));
    insert.bind(QStringLiteral(":NAME"), name);
    insert.bind(QStringLiteral(":PASSWORD"), hashed);
    insert.bind(QStringLiteral(":PERMISSION"), ParamListToText(rights));
    insert.bind(QStringLiteral(":BLOCK"), blockManager);
    return ExecInsertReturningKey(insert, QStringLiteral("PK_USER_MANAGER"));
}

int SeedSource(DbSession &session, const QString &name, const QStringList &paramPrice)
{
    DbQuery insert(session,
                   QStringLiteral("INSERT INTO BRIDGE_SOURCE "
                                  "(NAME_SOURCE, PARAM_PRICE, COMMENT_SOURCE, BLOCK_SOURCE) "
                                  "VALUES (:NAME, :PARAM, :COMMENT, 0)"));
    insert.bind(QStringLiteral(":NAME"), name);
    insert.bind(QStringLiteral(":PARAM"), ParamListToText(paramPrice));
    insert.bind(QStringLiteral(":COMMENT"), QString());
    return ExecInsertReturningKey(insert, QStringLiteral("PK_SOURCE"));
}

int SeedSymbol(DbSession &session, int pkSource, const QString &productId, int digits,
               double contractSize, const QString &groupName)
{
    DbQuery insert(session, QStringLiteral("INSERT INTO LAST_PRICE "
                                           "(PK_SOURCE, PRODUCT_ID, DIGITS, VALUE_CONTRACT, "
                                           "TYPE_TRADE, NAME_GROUP, PARAM_CONTROL) "
                                           "VALUES (:SOURCE, :PRODUCT, :DIGITS, :CONTRACT, 2, "
                                           ":GROUP, :PARAM)"));
    insert.bind(QStringLiteral(":SOURCE"), pkSource);
    insert.bind(QStringLiteral(":PRODUCT"), productId);
    insert.bind(QStringLiteral(":DIGITS"), digits);
    insert.bind(QStringLiteral(":CONTRACT"), contractSize);
    insert.bind(QStringLiteral(":GROUP"), groupName);
    insert.bind(QStringLiteral(":PARAM"), QString());
    return ExecInsertReturningKey(insert, QStringLiteral("PK_SYMBOL"));
}

bool SeedMinimal(DbSession &session, const SeedOptions &options, QString *error)
{
    auto fail = [error](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    if (SeedManager(session, options.managerName, options.managerPassword,
                    AllManagerRights(options.managerEmail)) < 0)
        return fail(QStringLiteral("The manager could not be written"));

    QStringList sourceParams;
    SetParamValue(sourceParams, QStringLiteral("SOURCE"), QStringLiteral("MT4_SERVER"));
    const int pkSource = SeedSource(session, QStringLiteral("MT4 Demo"), sourceParams);
    if (pkSource < 0)
        return fail(QStringLiteral("The source could not be written"));

    struct Symbol
    {
        const char *name;
        int digits;
        double contract;
        const char *group;
    };
    static const Symbol symbols[] = {{"EURUSD", 5, 100000, "Forex"},
                                     {"GBPUSD", 5, 100000, "Forex"},
                                     {"USDJPY", 3, 100000, "Forex"},
                                     {"XAUUSD", 2, 100, "Metals"}};
    for (const Symbol &symbol : symbols) {
        if (SeedSymbol(session, pkSource, QLatin1String(symbol.name), symbol.digits,
                       symbol.contract, QLatin1String(symbol.group)) < 0)
            return fail(QStringLiteral("The symbol %1 could not be written")
                            .arg(QLatin1String(symbol.name)));
    }
    return true;
}
