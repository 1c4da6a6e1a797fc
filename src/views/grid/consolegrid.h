#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

// A colour stored the Windows way (red in the low byte, blue in the high one), as the bridge's
// tables and the settings keep them.
QColor WindowsColor(int value);

// What one grid cell shows. Colours left invalid fall back to the view's palette.
struct GridCell
{
    enum class Kind
    {
        Text,
        CheckBox, // `checked`; the text, if any, beside the box
        Button,   // a push button with the text as caption
        // The row's place, 1 for the first row: drawn by the view, copied as shown. The model
        // holds nothing positional, so rows coming and going renumber the rest without a signal.
        RowNumber
    };
    QString text; // may hold one line break: the cell is then two lines high
    QColor background;
    QColor foreground;
    bool bold = false;
    Kind kind = Kind::Text;
    bool checked = false;
};

// The base of every grid model of the console. A subclass keeps its rows (an object or a key
// per row) and answers, per row and column, a GridCell that is a pure function of the row's
// object; the base turns it into roles, headers, check-box and button cells, sorting and
// change signals.
//
// Rows change only inside insertGridRows / removeGridRows / rebuildGrid (the only place of a
// model reset: a full rebuild, never a refresh tick). An object that changed in place is
// announced by refreshRows(): the base compares each row's cells with what it last announced
// (a 64-bit digest per row) and emits one dataChanged per contiguous run of changed rows, or
// one for the whole table when most rows changed.
class ConsoleGridModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleGridModel)

public:
    // The raw value of a cell for sorting and export (sortValue()).
    static constexpr int SortRole = Qt::UserRole + 1;
    // GridCell::Kind of a cell, as an int, for the delegate.
    static constexpr int CellKindRole = Qt::UserRole + 2;

    explicit ConsoleGridModel(QObject *parent = nullptr);

    // --- what a subclass answers
    virtual int gridColumnCount() const = 0;
    virtual int objectCount() const = 0;
    // The column's title; a line break makes a two-line header.
    virtual QString columnTitle(int column) const = 0;
    // A figure shown as the header's last line (a column total); empty for none.
    virtual QString columnTotal(int column) const;
    virtual GridCell cell(int row, int column) const = 0;
    // The value sorted by; by default the cell's text.
    virtual QVariant sortValue(int row, int column) const;
    // Whether the row needs two lines (a cell text holds a line break); by default read from the
    // cells, a subclass with many rows answers it cheaper.
    virtual bool twoLineRow(int row) const;
    // Identity of the row's object, kept by the view across rebuilds; by default the row.
    virtual quintptr rowKey(int row) const;
    // A check-box cell clicked by the user; true when the object took the new state.
    virtual bool toggleCell(int row, int column, bool checked);
    // A button cell clicked by the user.
    virtual void clickButton(int row, int column);

    // --- change announcements
    // Compares rows first..last (all when last < 0) with what was last announced and emits
    // dataChanged for those that differ. Cheap for unchanged rows: no signal at all.
    void refreshRows(int first = 0, int last = -1);
    // Column titles or totals changed.
    void refreshHeader();
    // Off: refreshRows announces every row it is given and no digests are kept (grids whose
    // rows never change in place, or that are too large to keep eight bytes per row).
    void setChangeTracking(bool on);
    bool changeTracking() const { return m_tracking; }

    // --- sorting: the column and direction are remembered and applied after every rebuild
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Whether the subclass can reorder its rows (permuteRows); the view offers sorting then.
    virtual bool canSort() const;

    // The first row whose rowKey is key, -1 when none.
    int rowOfKey(quintptr key) const;

    // The rows as tab-separated text: a line of titles (line breaks as blanks, totals left
    // out), then one line per row with each cell's text as shown (a two-line cell joined by a
    // blank; a check box as "on"/"off"). Rows in the given order; columns all or those given.
    QString tabSeparatedText(const QList<int> &rows, const QList<int> &columns = {}) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void buttonClicked(int row, int column);

protected:
    // The subclass changes its rows inside `change`; the base sends the signals around it.
    void insertGridRows(int first, int count, const std::function<void()> &change);
    void removeGridRows(int first, int count, const std::function<void()> &change);
    // A full rebuild: a model reset, then the remembered sort.
    void rebuildGrid(const std::function<void()> &change);
    // Reorders the rows: new row i holds what old row order[i] held.
    virtual void permuteRows(const std::vector<int> &order);

private:
    bool holds(const QModelIndex &index) const;
    quint64 rowDigest(int row) const;
    std::vector<int> sortedOrder(int column, Qt::SortOrder order) const;

    std::vector<quint64> m_digests; // per row, while tracking
    bool m_tracking = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Draws button cells as push buttons and sends their clicks to the model.
class ConsoleGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// The table view of every grid: whole rows selected, columns not movable, Ctrl+C copies the
// selected rows (ConsoleGridModel::tabSeparatedText), the selected objects kept across
// rebuilds, two-line rows made two lines high. Columns are either fitted to the width
// (setFitColumns) or keep the widths the user gave them, remembered in the settings store
// under "<grid name>_ColumnWidths".
class ConsoleGridView : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleGridView)

public:
    explicit ConsoleGridView(const QString &gridName, QWidget *parent = nullptr);

    void setGridModel(ConsoleGridModel *model);
    ConsoleGridModel *gridModel() const { return m_model; }
    const QString &gridName() const { return m_gridName; }

    // The columns follow the view's width (views/grid/fitgrid.h); widths are then not remembered.
    void setFitColumns(bool hideFirstColumn);
    // The width a column starts with, to fit texts of the given sample: kept only until the
    // manager has sized the column (a remembered width wins). Call after setGridModel.
    void setInitialColumnWidth(int column, const QString &sample);
    // A width the grid sets itself (a colour strip, a number column that grows with the rows):
    // not a manager's choice, so not remembered.
    void setFixedColumnWidth(int column, int width);
    // The text Ctrl+C puts on the clipboard.
    QString copiedText() const;
    // The selected rows, ascending.
    QList<int> selectedGridRows() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restoreColumnWidths();
    void saveColumnWidths() const;
    void rememberSelection();
    void restoreSelection();
    void fitRowHeights(int first, int last);

    QString m_gridName;
    ConsoleGridModel *m_model = nullptr;
    bool m_fitColumns = false;
    bool m_hideFirstColumn = false;
    bool m_restoringWidths = false;
    QList<quintptr> m_selectedKeys;
    quintptr m_currentKey = 0;
    bool m_hadCurrent = false;
};
