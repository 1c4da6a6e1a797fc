#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BridgeCommands;
class DbSession;

// A template (SHABLON_ACC row): a named set of dealing settings a dealing group can point to.
class TShablonBridge final
{
public:
    static constexpr int NotStored = -1;

    int PK_SHABLON = NotStored;
    int Key_modif = 0; // 1 while the templates view holds unsaved changes
    QString name_shablon = QStringLiteral("*******");
    QStringList ListParamShablon; // PARAM_SHABLON

    template <FieldRow Row> static std::unique_ptr<TShablonBridge> CreateSQL(const Row &row);
    // Re-reads the row in place, so that pointers to the template stay valid.
    template <FieldRow Row> void UpdateSQL(const Row &row);
    // A new template: not stored, no settings.
    static std::unique_ptr<TShablonBridge> CreateNull();

    // Inserts a template not yet stored (its key comes back from the insert) or updates name and
    // settings of a stored one, then sends the template notice (code 4). Key_modif is cleared
    // only when the row was written; false when it was not (manager.log says why) and the
    // template keeps its key and its unsaved mark.
    bool SaveShablon(DbSession &session, BridgeCommands &commands);
    // Deletes the row, then sends the template notice with the key negated. A template never
    // stored has no row and the bridge never heard of it: nothing is run or sent and the answer
    // is true. False when the delete failed.
    bool DeleteShablon(DbSession &session, BridgeCommands &commands);

private:
    void readRow(int pk, const QString &name, const QString &params);
};

// Templates in use (ENABLE 0), by key; none when the query failed.
std::optional<std::vector<std::unique_ptr<TShablonBridge>>>
LoadListShablonBridge(DbSession &session);
// One template after the bridge announced its change: none when the query failed, a null
// pointer when there is no such row (it was deleted).
std::optional<std::unique_ptr<TShablonBridge>> LoadShablonBridge(DbSession &session, int pkShablon);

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
