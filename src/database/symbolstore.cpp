#include "database/symbolstore.h"

#include "database/dbquery.h"
#include "model/symbol.h"

const QString &SaveParamAlertStatement()
{
    static const QString statement = QStringLiteral(
        "UPDATE LAST_PRICE SET PARAM_CONTROL = :PARAM_CONTROL WHERE PK_SYMBOL = :PK_SYMBOL");
    return statement;
}

bool SaveParamAlert(DbSession &session, const TSymbolSource &symbol)
{
    DbQuery query(session, SaveParamAlertStatement());
    query.bind(QStringLiteral(":PARAM_CONTROL"), symbol.SaveParamAlertText());
    query.bind(QStringLiteral(":PK_SYMBOL"), symbol.PK_SymbolSource);
    return ExecQuery(query);
}
