#pragma once

#include "views/grid/consolegrid.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGroupBridge;
class TShablonBridge;
class TUserBridge;

// The columns of the dealing groups grid.
enum class GroupColumn
{
    Number,
    Default,  // "Def": the group's "Default" is "on"
    Name,     // editable
    Color,    // the group's colour as background
    Template, // a drop-down of "Empty" and every template
    ColumnCount
};

// The columns of the two account grids of the Groups tab. The selected grid stops before
// GroupBridge (its accounts are all in the selected group).
enum class GroupAccountColumn
{
    Number,
    Tick,
    Account,
    Name,
    GroupMT4,
    GroupBridge,
    ColumnCount
};

// The text a template choice shows for none.
inline const QString NoTemplateText = QStringLiteral("Empty");

QString GroupColumnTitle(GroupColumn column);
QString GroupAccountColumnTitle(GroupAccountColumn column);

// The template's name for the group's template key, "Empty" for none or an unknown key.
QString GroupTemplateName(const TGroupBridge &group,
                          const std::vector<std::unique_ptr<TShablonBridge>> &templates);
// The Template column's choices: "Empty", then every template name in load order.
QStringList GroupTemplateChoices(const std::vector<std::unique_ptr<TShablonBridge>> &templates);
// The template key of choice `index` of GroupTemplateChoices (-1 for "Empty" or out of range).
int GroupTemplateKey(const std::vector<std::unique_ptr<TShablonBridge>> &templates, int index);

GridCell GroupCell(const TGroupBridge &group, GroupColumn column, const QString &templateName);

// A row of an account grid; `groupName` is the name of the account's dealing group as being
// edited (empty for none), shown only in the available grid.
GridCell GroupAccountCell(const TUserBridge &user, bool ticked, GroupAccountColumn column,
                          const QString &groupName);
// The empty row an account grid keeps when it has no account.
GridCell GroupAccountEmptyCell(GroupAccountColumn column);
