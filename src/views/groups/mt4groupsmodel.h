#pragma once

#include "views/grid/consolegrid.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGroupServer;
class TSource;

// Texts of the "MT4" tab, pure functions of a group and the console's sources.
namespace Mt4GroupTexts {
inline constexpr char Aggregator[] = "Aggregator";
inline constexpr char DoNotCopy[] = "Do not copy";

// "Aggregator" when the group is in aggregator mode; otherwise the name of the first source, in
// list order, the group's trades are copied to ("copy_<key>" on); else "Do not copy".
QString ClearingDefaultText(const TGroupServer &group,
                            const std::vector<std::unique_ptr<TSource>> &sources);
// The choices of the "Clearing default" cell: "Do not copy", "Aggregator" when the server's own
// "Aggregator" is on, then every other clearing source by name, in list order.
QStringList ClearingDefaultChoices(const TSource &server,
                                   const std::vector<std::unique_ptr<TSource>> &sources);
// The choice preselected for the group: its shown text when listed, else "Do not copy".
int ClearingDefaultChoice(const TGroupServer &group, const TSource &server,
                          const std::vector<std::unique_ptr<TSource>> &sources);
} // namespace Mt4GroupTexts

// The MT4 groups of one server (AdvStringGridGroupMT4): "№", "Group", "Clearing default",
// "Show". Rows hold the groups (owned by the server source; the view clears the rows before
// the source goes).
class Mt4GroupsModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mt4GroupsModel)

public:
    enum class Column
    {
        Number,
        Group,
        ClearingDefault,
        Show,
        ColumnCount
    };
    // The choices of a "Clearing default" cell (a QStringList), for the editor.
    static constexpr int ChoicesRole = Qt::UserRole + 10;

    Mt4GroupsModel(const std::vector<std::unique_ptr<TSource>> &sources, QObject *parent = nullptr);

    void setGroups(TSource *server, std::vector<TGroupServer *> groups);
    TSource *server() const { return m_server; }
    TGroupServer *groupAt(int row) const;
    int rowOf(const TGroupServer *group) const;
    const std::vector<TGroupServer *> &groups() const { return m_groups; }

    // Whether the cells may be changed (the edit right); read-only otherwise.
    void setEditable(bool editable) { m_editable = editable; }
    // What a "Show" click asks (true when stored) and a "Clearing default" choice.
    void setShowHandler(std::function<bool(TGroupServer *, bool)> handler)
    {
        m_showHandler = std::move(handler);
    }
    void setClearingHandler(std::function<void(TGroupServer *, const QString &)> handler)
    {
        m_clearingHandler = std::move(handler);
    }

    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_groups.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override;
    bool toggleCell(int row, int column, bool checked) override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    const std::vector<std::unique_ptr<TSource>> &m_sources;
    TSource *m_server = nullptr;
    std::vector<TGroupServer *> m_groups;
    bool m_editable = false;
    std::function<bool(TGroupServer *, bool)> m_showHandler;
    std::function<void(TGroupServer *, const QString &)> m_clearingHandler;
};

// The drop-down editor of the "Clearing default" cells.
class Mt4ClearingDelegate final : public ConsoleGridDelegate
{
    Q_OBJECT

public:
    using ConsoleGridDelegate::ConsoleGridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};
