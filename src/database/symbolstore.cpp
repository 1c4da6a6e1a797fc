/*
 * Writes a symbol's alert values into the settings text of its LAST_PRICE row. The named values
 * are merged into the list the row holds at write time by the shared parameter-text helper. The
 * symbol takes the stored list, and re-reads its control keys from it, only after the write
 * succeeded.
 */
#include "database/symbolstore.h"

#include "database/paramtextstore.h"
#include "foundation/paramlist.h"
#include "model/symbol.h"

bool SaveParamAlert(DbSession &session, TSymbolSource &symbol,
                    const QList<std::pair<QString, QString>> &values)
{
    static const ParamColumn paramControl{
        QLatin1String("LAST_PRICE"), QLatin1String("PARAM_CONTROL"), QLatin1String("PK_SYMBOL")};
    QStringList merged;
    if (!MergeParamText(
            session, paramControl, symbol.PK_SymbolSource,
            [&](QStringList &params) {
                for (const auto &[name, text] : values)
                    SetParamValue(params, name, text);
            },
            &merged))
        return false;
    symbol.List_param_control = merged;
    symbol.ApplyParamControl();
    return true;
}
