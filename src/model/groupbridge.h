#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <memory>

// A dealing group (GROUP_BRIDGE row): accounts of any source that the bridge operator deals
// alike. Accounts name it by PK_GROUP_BRIDGE_Dealing.
class TGroupBridge final
{
public:
    static constexpr int DefaultColor = 16777215; // white, as a Windows colour value

    int PK_GROUP = -1;
    QString name_group;
    QStringList ListParamGroup; // PARAM_GROUP_BRIDGE: "Color", "Default"
    int Color_group = DefaultColor;
    int PK_Shablon = 0; // the group's template; 0 or -1 for none

    template <FieldRow Row> static std::unique_ptr<TGroupBridge> CreateSQL(const Row &row);
    // Re-reads the row in place, so that pointers to the group stay valid.
    template <FieldRow Row> void UpdateSQL(const Row &row);

    // "Group" followed by the smallest number from 1 up that is not a name in `names`.
    static QString NewGroupName(const QStringList &names);

    bool GetDefault() const; // "Default" is "on"

    // The colour of the list's "Color" line; white when missing or not a number.
    static int ColorFromParams(const QStringList &params);

private:
    void readRow(int pk, const QString &name, const QString &params, int pkShablon);
};

template <FieldRow Row> std::unique_ptr<TGroupBridge> TGroupBridge::CreateSQL(const Row &row)
{
    auto group = std::make_unique<TGroupBridge>();
    group->UpdateSQL(row);
    return group;
}

template <FieldRow Row> void TGroupBridge::UpdateSQL(const Row &row)
{
    readRow(row.fieldInt(QStringLiteral("PK_GROUP_BRIDGE"), -1),
            row.fieldText(QStringLiteral("NAME_GROUP_BRIDGE")),
            row.fieldText(QStringLiteral("PARAM_GROUP_BRIDGE")),
            row.fieldInt(QStringLiteral("PK_SHABLON"), 0));
}
