#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <memory>

// A template (SHABLON_ACC row): a named set of dealing settings a dealing group can point to.
class TShablonBridge final
{
public:
    static constexpr int NotStored = -1;

    int PK_SHABLON = NotStored;
    int Key_modif = 0; // in the templates view: 2 changed and not stored, 3 marked for deletion
    QString name_shablon = QStringLiteral("*******");
    QStringList ListParamShablon; // PARAM_SHABLON

    template <FieldRow Row> static std::unique_ptr<TShablonBridge> CreateSQL(const Row &row);
    // Re-reads the row in place, so that pointers to the template stay valid.
    template <FieldRow Row> void UpdateSQL(const Row &row);
    // A new template: not stored, no settings.
    static std::unique_ptr<TShablonBridge> CreateNull();

private:
    void readRow(int pk, const QString &name, const QString &params);
};

template <FieldRow Row> std::unique_ptr<TShablonBridge> TShablonBridge::CreateSQL(const Row &row)
{
    auto shablon = std::make_unique<TShablonBridge>();
    shablon->UpdateSQL(row);
    return shablon;
}

template <FieldRow Row> void TShablonBridge::UpdateSQL(const Row &row)
{
    readRow(row.fieldInt(QStringLiteral("PK_SHABLON_ACC"), NotStored),
            row.fieldText(QStringLiteral("NAME_SHABLON_ACC")),
            row.fieldText(QStringLiteral("PARAM_SHABLON")));
}
