/*
 * Implements a table model, an item delegate and a table view for console grids. ConsoleGridModel
 * turns the GridCell values that cell() yields into Qt roles, sorts by having the subclass permute
 * its rows, and, with change tracking on, keeps one 64-bit digest per row so refreshRows announces
 * only rows whose contents really changed. Row inserts, removals and rebuilds go through
 * insertGridRows, removeGridRows and rebuildGrid so the digest list stays aligned with the rows.
 * ConsoleGridDelegate paints button cells and numbers row-number cells. ConsoleGridView fits row
 * heights, keeps the selection across model resets by row key, copies rows as tab-separated text
 * and keeps column widths in settings.
 */
#include "views/grid/consolegrid.h"

#include "foundation/settings.h"
#include "views/grid/fitgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHashFunctions>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

// The seed's shifted copies are added into value before scrambling, so the result depends on the
// order of calls: folding a then b generally differs from b then a, and swapped cells change a
// row's digest.
quint64 mix(quint64 seed, quint64 value)
{
    // 64-bit mixing (splitmix64 finaliser) so that a changed field changes the digest.
    value += 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return seed ^ value;
}

// Folds every field that affects display: the text hash, both colours (an invalid colour folds a
// fixed 1), then bold in bit 0, kind from bit 1 and checked in bit 4, so kinds up to 7 keep the
// packing distinct.
quint64 cellDigest(const GridCell &cell)
{
    quint64 digest = mix(0, qHash(cell.text, 0x5bd1e995U));
    digest = mix(digest, cell.background.isValid() ? cell.background.rgba64() : 1);
    digest = mix(digest, cell.foreground.isValid() ? cell.foreground.rgba64() : 1);
    return mix(digest, quint64(cell.bold) | quint64(cell.kind) << 1 | quint64(cell.checked) << 4);
}

// Line breaks (CR LF, LF or CR) become one blank; the lines' own outer blanks go with them.
QString joinedLines(const QString &text)
{
    // Text with no line break is returned unchanged, without the regex split.
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // CR LF is tried before the single characters, so a Windows break splits once.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (QString &line : lines)
        line = line.trimmed();
    // Lines that trim to nothing are dropped: "a ", an empty line and " b" become "a b".
    lines.removeAll(QString());
    return lines.join(u' ');
}

// Row-number cells copy their 1-based position (row 3 copies "4"), as the delegate paints it;
// check boxes copy "on" or "off" before any text; line breaks and tabs become blanks so a field
// cannot break the tab-separated line.
QString copyCellText(const GridCell &cell, int row)
{
    if (cell.kind == GridCell::Kind::RowNumber)
        return QString::number(row + 1);
    QString text = joinedLines(cell.text);
    if (cell.kind == GridCell::Kind::CheckBox) {
        const QString state = cell.checked ? QStringLiteral("on") : QStringLiteral("off");
        text = text.isEmpty() ? state : state + u' ' + text;
    }
    text.replace(u'\t', u' ');
    return text;
}

QString columnWidthsKey(const QString &gridName)
{
    // Key under which one grid's widths are stored as a comma-separated list.
    return gridName + QStringLiteral("_ColumnWidths");
}

} // namespace

// ---- ConsoleGridModel ------------------------------------------------------------------------

ConsoleGridModel::ConsoleGridModel(QObject *parent) : QAbstractTableModel(parent) {}

QString ConsoleGridModel::columnTotal(int) const
{
    // No total by default, so headerData shows the title alone.
    return {};
}

QVariant ConsoleGridModel::sortValue(int row, int column) const
{
    // The default sort key is the display text, so numbers compare as strings: "10" sorts before
    // "9".
    return cell(row, column).text;
}

// A row needs double height when any of its cells holds a line feed; every column is scanned.
bool ConsoleGridModel::twoLineRow(int row) const
{
    for (int column = 0; column < gridColumnCount(); ++column) {
        if (cell(row, column).text.contains(u'\n'))
            return true;
    }
    return false;
}

quintptr ConsoleGridModel::rowKey(int row) const
{
    // The default key is the row index, so a selection kept over a reset returns to the same row
    // numbers, not the same objects.
    return quintptr(row);
}

bool ConsoleGridModel::toggleCell(int, int, bool)
{
    // Refuses every toggle by default, so setData on a check box returns false and refreshes
    // nothing.
    return false;
}

void ConsoleGridModel::clickButton(int row, int column)
{
    // Relays a click on a button cell from the delegate as buttonClicked.
    emit buttonClicked(row, column);
}

bool ConsoleGridModel::canSort() const
{
    // Unsortable by default: the view then leaves sorting off and sort() ignores requests.
    return false;
}

// A sortable model must reorder so that new row i holds old row order[i]; sort() moves digests and
// persistent indexes on that basis.
void ConsoleGridModel::permuteRows(const std::vector<int> &) {}

quint64 ConsoleGridModel::rowDigest(int row) const
{
    // A row with no columns digests to 0.
    quint64 digest = 0;
    for (int column = 0; column < gridColumnCount(); ++column)
        digest = mix(digest, cellDigest(cell(row, column)));
    return digest;
}

// Turning tracking on takes every current row's digest as the baseline, so the next refreshRows
// reports only later changes; turning it off drops the list.
void ConsoleGridModel::setChangeTracking(bool on)
{
    m_tracking = on;
    m_digests.clear();
    if (on) {
        m_digests.resize(std::size_t(objectCount()));
        for (int row = 0; row < objectCount(); ++row)
            m_digests[std::size_t(row)] = rowDigest(row);
    }
}

// Clamps the range to existing rows, then announces it whole without tracking; with tracking only
// rows whose digest moved are announced, merged into runs of adjacent rows.
void ConsoleGridModel::refreshRows(int first, int last)
{
    const int rows = objectCount();
    const int columns = gridColumnCount();
    if (rows == 0 || columns == 0)
        return;
    first = std::max(first, 0);
    // A negative last means up to the final row: refreshRows(0, -1) with 10 rows covers 0 to 9.
    last = last < 0 ? rows - 1 : std::min(last, rows - 1);
    if (first > last)
        return;
    if (!m_tracking) {
        emit dataChanged(index(first, 0), index(last, columns - 1));
        return;
    }
    // Runs of changed rows, as [begin, end] pairs.
    QList<std::pair<int, int>> runs;
    int changed = 0;
    for (int row = first; row <= last; ++row) {
        const quint64 digest = rowDigest(row);
        // The stored digest is updated in place, so a row reported once is not reported again
        // until it changes again.
        quint64 &held = m_digests[std::size_t(row)];
        if (digest == held)
            continue;
        held = digest;
        ++changed;
        // A row right after the current run's end extends it: changes at 2, 3, 4 and 7 give runs
        // [2,4] and [7,7].
        if (!runs.isEmpty() && runs.last().second == row - 1)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    if (runs.isEmpty())
        return;
    // Most of the table changed: one signal is cheaper for the view than many.
    if (runs.size() > 1 && changed * 2 > rows) {
        emit dataChanged(index(runs.first().first, 0), index(runs.last().second, columns - 1));
        return;
    }
    for (const auto &[begin, end] : std::as_const(runs))
        emit dataChanged(index(begin, 0), index(end, columns - 1));
}

void ConsoleGridModel::refreshHeader()
{
    // Header text holds the column totals, so totals are redrawn only through this; with no
    // columns there is no valid range.
    if (gridColumnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
}

// Linear search, first match wins, -1 when no row has the key; restoring k keys costs k scans of
// the rows.
int ConsoleGridModel::rowOfKey(quintptr key) const
{
    for (int row = 0; row < objectCount(); ++row) {
        if (rowKey(row) == key)
            return row;
    }
    return -1;
}

// change must add exactly count rows at first between the begin and end calls, so views see them
// after the data exists; with count <= 0 the change still runs but nothing is announced.
void ConsoleGridModel::insertGridRows(int first, int count, const std::function<void()> &change)
{
    if (count <= 0) {
        change();
        return;
    }
    beginInsertRows(QModelIndex(), first, first + count - 1);
    change();
    if (m_tracking) {
        // New rows get their digests at once, so they are not reported as changed later, and later
        // rows keep their digests.
        m_digests.insert(m_digests.begin() + first, std::size_t(count), 0);
        for (int row = first; row < first + count; ++row)
            m_digests[std::size_t(row)] = rowDigest(row);
    }
    endInsertRows();
}

void ConsoleGridModel::removeGridRows(int first, int count, const std::function<void()> &change)
{
    if (count <= 0) {
        change();
        return;
    }
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    change();
    if (m_tracking)
        m_digests.erase(m_digests.begin() + first, m_digests.begin() + first + count);
    endRemoveRows();
}

// Resets around change, reapplies the remembered sort so new data shows in the chosen order, and
// takes fresh digests; the view keeps the selection by key around the reset.
void ConsoleGridModel::rebuildGrid(const std::function<void()> &change)
{
    beginResetModel();
    change();
    // A negative remembered column, or one that no longer exists after change, is skipped.
    if (m_sortColumn >= 0 && m_sortColumn < gridColumnCount() && canSort())
        permuteRows(sortedOrder(m_sortColumn, m_sortOrder));
    m_digests.clear();
    if (m_tracking) {
        m_digests.resize(std::size_t(objectCount()));
        for (int row = 0; row < objectCount(); ++row)
            m_digests[std::size_t(row)] = rowDigest(row);
    }
    endResetModel();
}

// Returns a permutation where result[i] is the old row placed at i; sort values are read once per
// row, not per comparison.
std::vector<int> ConsoleGridModel::sortedOrder(int column, Qt::SortOrder order) const
{
    const int rows = objectCount();
    std::vector<QVariant> values;
    values.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row)
        values.push_back(sortValue(row, column));
    std::vector<int> result(static_cast<std::size_t>(rows));
    std::iota(result.begin(), result.end(), 0);
    // Values QVariant::compare cannot order, such as different types, count as not less.
    const auto less = [&values](int a, int b) {
        return QVariant::compare(values[std::size_t(a)], values[std::size_t(b)]) ==
               QPartialOrdering::Less;
    };
    // Stable, so equal values keep their list order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(result.begin(), result.end(), less);
    else
        std::stable_sort(result.begin(), result.end(),
                         [&less](int a, int b) { return less(b, a); });
    return result;
}

// Ignores unsortable models and out-of-range columns, keeping the last remembered sort.
void ConsoleGridModel::sort(int column, Qt::SortOrder order)
{
    if (!canSort() || column < 0 || column >= gridColumnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    const std::vector<int> newOrder = sortedOrder(column, order);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The data is reordered between the two layout signals; persistent indexes are remapped before
    // layoutChanged.
    permuteRows(newOrder);
    if (m_tracking) {
        // Digests move with their rows: new digest i is the old digest of row newOrder[i].
        std::vector<quint64> digests(newOrder.size());
        for (std::size_t i = 0; i < newOrder.size(); ++i)
            digests[i] = m_digests[std::size_t(newOrder[i])];
        m_digests = std::move(digests);
    }
    // Selections and current rows follow their objects to the new places.
    std::vector<int> newRowOf(newOrder.size());
    for (std::size_t i = 0; i < newOrder.size(); ++i)
        newRowOf[std::size_t(newOrder[i])] = int(i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newRowOf[std::size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Accepts only a valid top-level index of this model within the current counts; data, flags and
// setData check it before calling cell().
bool ConsoleGridModel::holds(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.row() < objectCount() && index.column() < gridColumnCount();
}

// A flat table: only the invisible root has rows and columns.
int ConsoleGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : objectCount();
}

int ConsoleGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : gridColumnCount();
}

QVariant ConsoleGridModel::data(const QModelIndex &index, int role) const
{
    if (!holds(index))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const GridCell c = cell(index.row(), index.column());
        // Row-number cells return no text; the delegate fills in the number.
        return c.kind == GridCell::Kind::RowNumber ? QVariant() : QVariant(c.text);
    }
    case Qt::CheckStateRole: {
        const GridCell c = cell(index.row(), index.column());
        if (c.kind != GridCell::Kind::CheckBox)
            return {};
        return c.checked ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::BackgroundRole: {
        const QColor color = cell(index.row(), index.column()).background;
        // An invalid colour returns an empty variant, so the style's colour applies.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor color = cell(index.row(), index.column()).foreground;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::FontRole: {
        // Only bold cells set a font; the rest use the view's.
        if (!cell(index.row(), index.column()).bold)
            return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    case SortRole:
        return sortValue(index.row(), index.column());
    case CellKindRole:
        return int(cell(index.row(), index.column()).kind);
    default:
        return {};
    }
}

// A non-empty columnTotal goes on a second line under the title; vertical headers and out-of-range
// sections go to the base class, other roles get nothing.
QVariant ConsoleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= gridColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole)
        return {};
    const QString total = columnTotal(section);
    const QString title = columnTitle(section);
    return total.isEmpty() ? title : title + u'\n' + total;
}

// Cells are enabled and selectable but never editable; only check boxes are user-checkable, which
// lets the view toggle them through setData.
Qt::ItemFlags ConsoleGridModel::flags(const QModelIndex &index) const
{
    if (!holds(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cell(index.row(), index.column()).kind == GridCell::Kind::CheckBox)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool ConsoleGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !holds(index))
        return false;
    if (cell(index.row(), index.column()).kind != GridCell::Kind::CheckBox)
        return false;
    // Accepts a Qt::CheckState or a plain int equal to Qt::Checked; any other value means
    // unchecked.
    const bool checked =
        value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == int(Qt::Checked);
    if (!toggleCell(index.row(), index.column(), checked))
        return false;
    // Refreshing through refreshRows updates the stored digest, so a later tracked refresh does
    // not report the row again.
    refreshRows(index.row(), index.row());
    return true;
}

// Produces a title line, then one line per valid row, fields split by tabs and lines ended by LF;
// an empty column list means all columns, and out-of-range rows are skipped.
QString ConsoleGridModel::tabSeparatedText(const QList<int> &rows, const QList<int> &columns) const
{
    QList<int> shown = columns;
    if (shown.isEmpty()) {
        for (int column = 0; column < gridColumnCount(); ++column)
            shown.append(column);
    }
    QStringList fields;
    for (const int column : std::as_const(shown))
        fields.append(joinedLines(columnTitle(column)).replace(u'\t', u' '));
    QString text = fields.join(u'\t') + u'\n';
    for (const int row : rows) {
        if (row < 0 || row >= objectCount())
            continue;
        fields.clear();
        for (const int column : std::as_const(shown))
            fields.append(copyCellText(cell(row, column), row));
        text += fields.join(u'\t') + u'\n';
    }
    return text;
}

// ---- ConsoleGridDelegate ---------------------------------------------------------------------

void ConsoleGridDelegate::initStyleOption(QStyleOptionViewItem *option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Row-number cells are numbered by the row's place in the view and right-aligned, since the
    // model gives them no text.
    if (index.data(ConsoleGridModel::CellKindRole).toInt() == int(GridCell::Kind::RowNumber)) {
        option->text = QString::number(index.row() + 1);
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
}

void ConsoleGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // Button cells are drawn as raised push buttons inset one pixel, captioned with the cell text;
    // other kinds paint as usual.
    if (index.data(ConsoleGridModel::CellKindRole).toInt() != int(GridCell::Kind::Button)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget *widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool ConsoleGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // A left release inside a button cell clicks it and is consumed, so the base class never sees
    // it; other events go to the base class.
    if (index.data(ConsoleGridModel::CellKindRole).toInt() == int(GridCell::Kind::Button) &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            option.rect.contains(mouse->position().toPoint())) {
            // With a model that is not a ConsoleGridModel the release is still consumed but clicks
            // nothing.
            if (auto *grid = qobject_cast<ConsoleGridModel *>(model))
                grid->clickButton(index.row(), index.column());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- ConsoleGridView -------------------------------------------------------------------------

ConsoleGridView::ConsoleGridView(const QString &gridName, QWidget *parent)
    : QTableView(parent), m_gridName(gridName)
{
    // The grid name is also the object name and the prefix of the settings key for its widths.
    setObjectName(gridName);
    setItemDelegate(new ConsoleGridDelegate(this));
    // Whole rows are selected, several at a time, and cells are never edited in place; check boxes
    // and buttons go through the model and delegate.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // A stretched last column follows the window, not the manager.
        const bool stretched = horizontalHeader()->stretchLastSection()
                               && column == horizontalHeader()->count() - 1;
        // Widths are saved on each manual resize, but not while fitting or restoring, which would
        // write computed widths back.
        if (!m_fitColumns && !m_restoringWidths && !stretched)
            saveColumnWidths();
    });
}

void ConsoleGridView::setGridModel(ConsoleGridModel *model)
{
    m_model = model;
    setModel(model);
    // Enabling sorting sorts at once by the header's indicator: without a remembered column
    // the rows keep their list order.
    horizontalHeader()->setSortIndicator(model->sortColumn(), model->sortOrder());
    // The sort indicator is set before sorting is enabled, because enabling sorts at once by it.
    setSortingEnabled(model->canSort());
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            &ConsoleGridView::rememberSelection);
    // After a reset the view refits row heights, reselects by key, and refits column widths when
    // fitting.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // With no rows, last is -1 and nothing is fitted.
        fitRowHeights(0, m_model->objectCount() - 1);
        restoreSelection();
        if (m_fitColumns) {
            ResetFitGridWidth(this);
            FitGridColumns(this, m_hideFirstColumn);
        }
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { fitRowHeights(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Changed rows may gain or lose a line feed, so their heights are refit.
                fitRowHeights(topLeft.row(), bottomRight.row());
            });
    fitRowHeights(0, model->objectCount() - 1);
    restoreColumnWidths();
}

void ConsoleGridView::setFitColumns(bool hideFirstColumn)
{
    // From here on, widths are neither saved nor restored; FitGridColumnsOnResize takes over
    // sizing.
    m_fitColumns = true;
    m_hideFirstColumn = hideFirstColumn;
    FitGridColumnsOnResize(this, hideFirstColumn);
}

void ConsoleGridView::fitRowHeights(int first, int last)
{
    if (!m_model || first < 0)
        return;
    // Only two-line rows get a height of their own; the rest keep the default section size,
    // so that a large grid holds no per-row sizes.
    const int single = verticalHeader()->defaultSectionSize();
    for (int row = first; row <= last && row < m_model->objectCount(); ++row) {
        // Two-line height is twice the default less 5: a default of 30 gives 55.
        const int wanted = m_model->twoLineRow(row) ? 2 * single - 5 : single;
        // Only differing heights are set, so refreshing unchanged rows causes no relayout.
        if (rowHeight(row) != wanted)
            setRowHeight(row, wanted);
    }
}

QList<int> ConsoleGridView::selectedGridRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Rows come back ascending, so copies follow display order, not click order.
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString ConsoleGridView::copiedText() const
{
    if (!m_model)
        return {};
    QList<int> columns;
    for (int column = 0; column < m_model->gridColumnCount(); ++column) {
        if (!isColumnHidden(column))
            columns.append(column);
    }
    // Only visible columns are copied, in model order, under a title line.
    return m_model->tabSeparatedText(selectedGridRows(), columns);
}

void ConsoleGridView::keyPressEvent(QKeyEvent *event)
{
    // The copy key replaces the table's own copy; with no selected row the clipboard is left alone
    // but the key is still consumed.
    if (event == QKeySequence::Copy) {
        if (!selectedGridRows().isEmpty())
            QGuiApplication::clipboard()->setText(copiedText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ConsoleGridView::restoreColumnWidths()
{
    if (m_fitColumns || !m_model)
        return;
    // Entries that are missing, not numbers or not positive leave that column alone; entries past
    // the column count are ignored.
    const QStringList widths = ReadSetting(columnWidthsKey(m_gridName)).split(u',');
    // The flag stops sectionResized from saving widths while they are only half restored.
    m_restoringWidths = true;
    for (int column = 0; column < widths.size() && column < m_model->gridColumnCount(); ++column) {
        bool ok = false;
        const int width = widths.at(column).toInt(&ok);
        if (ok && width > 0)
            setColumnWidth(column, width);
    }
    m_restoringWidths = false;
}

void ConsoleGridView::setInitialColumnWidth(int column, const QString &sample)
{
    const QStringList widths = ReadSetting(columnWidthsKey(m_gridName)).split(u',');
    bool remembered = false;
    // A column past the stored list has no remembered width.
    if (column < widths.size())
        remembered = widths.at(column).toInt() > 0;
    if (remembered)
        return;
    constexpr int CellMargin = 12;
    // A sample text's width plus a 12-pixel margin, set without saving; a stored positive width
    // wins.
    setFixedColumnWidth(column, fontMetrics().horizontalAdvance(sample) + CellMargin);
}

void ConsoleGridView::setFixedColumnWidth(int column, int width)
{
    // The flag keeps this width from being saved as the manager's choice.
    m_restoringWidths = true;
    setColumnWidth(column, width);
    m_restoringWidths = false;
}

void ConsoleGridView::saveColumnWidths() const
{
    if (!m_model)
        return;
    QStringList widths;
    for (int column = 0; column < m_model->gridColumnCount(); ++column)
        widths.append(QString::number(columnWidth(column)));
    // All columns, hidden ones included, are stored as one list such as "80,120,45".
    WriteSetting(columnWidthsKey(m_gridName), widths.join(u','));
}

// Runs just before a model reset: rows do not survive it, so the selected and current rows are
// kept as rowKey values.
void ConsoleGridView::rememberSelection()
{
    m_selectedKeys.clear();
    const QList<int> rows = selectedGridRows();
    for (const int row : rows)
        m_selectedKeys.append(m_model->rowKey(row));
    m_hadCurrent = currentIndex().isValid();
    if (m_hadCurrent)
        m_currentKey = m_model->rowKey(currentIndex().row());
}

void ConsoleGridView::restoreSelection()
{
    // Keys whose rows are gone are dropped; nothing happens when nothing was remembered.
    if (!selectionModel() || (m_selectedKeys.isEmpty() && !m_hadCurrent))
        return;
    QItemSelection selection;
    for (const quintptr key : std::as_const(m_selectedKeys)) {
        const int row = m_model->rowOfKey(key);
        if (row >= 0)
            selection.select(m_model->index(row, 0),
                             m_model->index(row, m_model->gridColumnCount() - 1));
    }
    if (m_hadCurrent) {
        const int row = m_model->rowOfKey(m_currentKey);
        if (row >= 0)
            selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                              QItemSelectionModel::NoUpdate);
    }
    // The rebuilt selection replaces any selection present.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The memory is cleared, so a later reset starts fresh.
    m_selectedKeys.clear();
    m_hadCurrent = false;
}

QColor WindowsColor(int value)
{
    // Red is the low byte, green the next, blue the third, and the top byte is ignored: 0x0000FF
    // gives red, 0xFF0000 blue.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}
