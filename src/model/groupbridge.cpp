/*
 * Reads a dealing group's row, derives its colour and default flag from the parameter lines, and
 * names new groups; readRow fills the list before the colour is read from it.
 */
#include "model/groupbridge.h"

#include "foundation/paramlist.h"

#include <QSet>

namespace {

const QString kColor = QStringLiteral("Color");
const QString kDefault = QStringLiteral("Default");

} // namespace

void TGroupBridge::readRow(int pk, const QString &name, const QString &params, int pkShablon)
{
    PK_GROUP = pk;
    name_group = name;
    ParamTextToList(params, ListParamGroup);
    Color_group = ColorFromParams(ListParamGroup);
    PK_Shablon = pkShablon;
}

int TGroupBridge::ColorFromParams(const QStringList &params)
{
    return GetParamIntDef(params, kColor, DefaultColor);
}

QString TGroupBridge::NewGroupName(const QStringList &names)
{
    const QSet<QString> taken(names.cbegin(), names.cend());
    // With n names taken, the loop stops by number n+1 at the latest; for example, Group1 and
    // Group3 taken gives Group2.
    for (int number = 1;; ++number) {
        const QString name = QStringLiteral("Group") + QString::number(number);
        if (!taken.contains(name))
            return name;
    }
}

bool TGroupBridge::GetDefault() const
{
    return GetParamOnOff(ListParamGroup, kDefault, false);
}
