/*
 * Fills a template from its row's key, name and parameter text, or makes a blank one.
 */
#include "model/shablon.h"

#include "foundation/paramlist.h"

void TShablonBridge::readRow(int pk, const QString &name, const QString &params)
{
    PK_SHABLON = pk;
    name_shablon = name;
    ParamTextToList(params, ListParamShablon);
    // A freshly read template carries no modification mark.
    Key_modif = 0;
}

std::unique_ptr<TShablonBridge> TShablonBridge::CreateNull()
{
    return std::make_unique<TShablonBridge>();
}
