/*
 * Maps group bridge objects and accounts to the titles and GridCells of the two group grids, and
 * templates to names and choice positions. Each function is a pure mapping from object and column
 * to what is shown. Row-number and tick columns get a kind but no title. The choice list and
 * GroupTemplateKey share one numbering, in which position 0 means no template.
 */
#include "views/groups/grouprows.h"

#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/user.h"

namespace {

const TShablonBridge *shablonOf(int pk, const std::vector<std::unique_ptr<TShablonBridge>> &list)
{
    // A key of zero or below means no template; otherwise the first template with that key wins,
    // and an unknown key also gives null.
    if (pk <= 0)
        return nullptr;
    for (const auto &shablon : list) {
        if (shablon->PK_SHABLON == pk)
            return shablon.get();
    }
    return nullptr;
}

} // namespace

QString GroupColumnTitle(GroupColumn column)
{
    switch (column) {
    case GroupColumn::Default:
        return QStringLiteral("Def");
    case GroupColumn::Name:
        return QStringLiteral("Name");
    case GroupColumn::Color:
        return QStringLiteral("Color");
    case GroupColumn::Template:
        return QStringLiteral("Template");
    case GroupColumn::Number:
    // The number column and the count marker have no title.
    case GroupColumn::ColumnCount:
        break;
    }
    return QString();
}

QString GroupAccountColumnTitle(GroupAccountColumn column)
{
    switch (column) {
    case GroupAccountColumn::Account:
        return QStringLiteral("Account");
    case GroupAccountColumn::Name:
        return QStringLiteral("Name");
    case GroupAccountColumn::GroupMT4:
        return QStringLiteral("Group MT4");
    case GroupAccountColumn::GroupBridge:
        return QStringLiteral("Group bridge");
    case GroupAccountColumn::Number:
    case GroupAccountColumn::Tick:
    case GroupAccountColumn::ColumnCount:
        break;
    }
    return QString();
}

QString GroupTemplateName(const TGroupBridge &group,
                          const std::vector<std::unique_ptr<TShablonBridge>> &templates)
{
    const TShablonBridge *shablon = shablonOf(group.PK_Shablon, templates);
    return shablon ? shablon->name_shablon : NoTemplateText;
}

QStringList GroupTemplateChoices(const std::vector<std::unique_ptr<TShablonBridge>> &templates)
{
    // Position 0 is the no-template entry, so template i of the vector sits at position i+1.
    QStringList choices{NoTemplateText};
    for (const auto &shablon : templates)
        choices.append(shablon->name_shablon);
    return choices;
}

int GroupTemplateKey(const std::vector<std::unique_ptr<TShablonBridge>> &templates, int index)
{
    // This reverses GroupTemplateChoices: position 0 and out-of-range positions give -1, and
    // position 3 gives the key of templates[2].
    if (index < 1 || index > int(templates.size()))
        return -1;
    return templates[size_t(index - 1)]->PK_SHABLON;
}

GridCell GroupCell(const TGroupBridge &group, GroupColumn column, const QString &templateName)
{
    GridCell cell;
    switch (column) {
    case GroupColumn::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case GroupColumn::Default:
        cell.kind = GridCell::Kind::CheckBox;
        cell.checked = group.GetDefault();
        break;
    case GroupColumn::Name:
        cell.text = group.name_group;
        break;
    case GroupColumn::Color:
        // This column has no text; it only shows the group's colour as the background.
        cell.background = WindowsColor(group.Color_group);
        break;
    case GroupColumn::Template:
        cell.text = templateName;
        break;
    case GroupColumn::ColumnCount:
        break;
    }
    return cell;
}

// The tick state and the bridge group name come from the caller; only the login, display name and
// MT4 group are read from the user.
GridCell GroupAccountCell(const TUserBridge &user, bool ticked, GroupAccountColumn column,
                          const QString &groupName)
{
    GridCell cell;
    switch (column) {
    case GroupAccountColumn::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case GroupAccountColumn::Tick:
        cell.kind = GridCell::Kind::CheckBox;
        cell.checked = ticked;
        break;
    case GroupAccountColumn::Account:
        cell.text = QString::number(user.Login);
        break;
    case GroupAccountColumn::Name:
        cell.text = user.GetnameUserView();
        break;
    case GroupAccountColumn::GroupMT4:
        cell.text = user.group_mt4;
        break;
    case GroupAccountColumn::GroupBridge:
        cell.text = groupName;
        break;
    case GroupAccountColumn::ColumnCount:
        break;
    }
    return cell;
}

GridCell GroupAccountEmptyCell(GroupAccountColumn column)
{
    GridCell cell;
    // A row without an account shows only its row number; every other column is a blank text cell.
    if (column == GroupAccountColumn::Number)
        cell.kind = GridCell::Kind::RowNumber;
    return cell;
}
