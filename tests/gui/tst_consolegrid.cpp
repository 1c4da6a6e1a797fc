// The shared grid base: roles and headers, change signals only for rows that changed, sorting
// that keeps the selected object, check-box and button cells, the Ctrl+C text and remembered
// column widths.

#include "foundation/settings.h"
#include "views/grid/consolegrid.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Runs = QList<QPair<int, int>>;

namespace {

// Rows are these objects, and their address is the row key, so an Item keeps its identity while
// rows are sorted or rebuilt even if its fields change.
struct Item
{
    QString name;
    double price = 0;
    bool flag = false;
    QString note;
};

// A grid of items: name, a two-line price header with a total, a check box and a button.
class ItemModel final : public ConsoleGridModel
{
public:
    // The order of the enumerators gives the column indexes; ColumnCount is both the column count
    // and one past Note, the last column the change signals span.
    enum Column
    {
        Name,
        Price,
        Flag,
        Action,
        Note,
        ColumnCount
    };

    // Held through unique_ptr so an Item's address, and with it rowKey, survives moves inside the
    // vector during inserts, sorts and rebuilds.
    std::vector<std::unique_ptr<Item>> items;

    int gridColumnCount() const override { return ColumnCount; }
    int objectCount() const override { return int(items.size()); }
    QString columnTitle(int column) const override
    {
        // Indexed by column; Action has an empty title, which is why the copied header carries an
        // empty field between "Flag" and "Note", and the newline in the Price title becomes a
        // space there.
        static const QStringList titles{"Name", "Price\nbid", "Flag", "", "Note"};
        return titles.at(column);
    }
    QString columnTotal(int column) const override
    {
        if (column != Price)
            return {};
        // Sums every item, not only visible ones; after fill (1..5) with row 1 set to -2 the sum
        // is 1-2+3+4+5 = 11, shown as "11.00" under the title.
        double sum = 0;
        for (const auto &item : items)
            sum += item->price;
        return QString::number(sum, 'f', 2);
    }
    GridCell cell(int row, int column) const override
    {
        const Item &item = *items.at(std::size_t(row));
        GridCell c;
        switch (column) {
        case Name:
            c.text = item.name;
            // The name goes bold with the flag, so toggling the flag changes the Name font and the
            // check box while no text changes.
            c.bold = item.flag;
            break;
        case Price:
            c.text = QString::number(item.price, 'f', 2);
            // A foreground is always set, red for negatives and black otherwise, so the colour
            // alone can mark a change in sign.
            c.foreground = item.price < 0 ? QColor(Qt::red) : QColor(Qt::black);
            break;
        case Flag:
            c.kind = GridCell::Kind::CheckBox;
            c.checked = item.flag;
            break;
        case Action:
            c.kind = GridCell::Kind::Button;
            c.text = QStringLiteral("Edit");
            break;
        case Note:
            c.text = item.note;
            // An empty note leaves the background a default-constructed, invalid QColor; only a
            // non-empty note is yellow.
            c.background = item.note.isEmpty() ? QColor() : QColor(Qt::yellow);
            break;
        }
        return c;
    }
    QVariant sortValue(int row, int column) const override
    {
        // Price sorts on the number rather than its text, so "-2.00" comes below "1.00" and
        // "10.00" above "9.00"; other columns use the base sort value.
        if (column == Price)
            return items.at(std::size_t(row))->price;
        return ConsoleGridModel::sortValue(row, column);
    }
    // The key is the Item's address, so it names the same object after a sort or after a rebuild
    // that kept the object.
    quintptr rowKey(int row) const override { return quintptr(items.at(std::size_t(row)).get()); }
    bool toggleCell(int row, int column, bool checked) override
    {
        // Only the Flag column accepts a toggle; the false returned elsewhere is what makes
        // setData on a Name cell fail in checkBoxAndButton.
        if (column != Flag)
            return false;
        items.at(std::size_t(row))->flag = checked;
        return true;
    }
    bool canSort() const override { return true; }

    void add(const QString &name, double price, int at = -1)
    {
        // A negative position appends; an explicit one inserts before that row, e.g. add("new", 7,
        // 0) puts the new item first.
        const int row = at < 0 ? objectCount() : at;
        // The vector changes only inside the callback handed to insertGridRows, with the same row
        // and a count of 1.
        insertGridRows(row, 1, [&] {
            auto item = std::make_unique<Item>();
            item->name = name;
            item->price = price;
            items.insert(items.begin() + row, std::move(item));
        });
    }
    void removeAt(int row)
    {
        // The row must exist; the erase runs inside the callback handed to removeGridRows, as the
        // insert does.
        removeGridRows(row, 1, [&] { items.erase(items.begin() + row); });
    }
    void rebuild(const QStringList &names)
    {
        // Objects that stay keep their identity, as domain objects do across a rebuild.
        rebuildGrid([&] {
            std::vector<std::unique_ptr<Item>> old = std::move(items);
            items.clear();
            // Prices follow the position in names, not the old value: rebuild({"c", "b", "x"})
            // gives c=1, b=2, x=3.
            double price = 1;
            for (const QString &name : names) {
                auto kept = std::find_if(old.begin(), old.end(), [&](const auto &item) {
                    // The null check skips entries already moved out of old, so a repeated name
                    // gets a fresh Item instead of a moved-from pointer.
                    return item && item->name == name;
                });
                // A kept Item is moved, not copied, so its address and key stay the same and the
                // grid can select it again.
                auto item = kept != old.end() ? std::move(*kept) : std::make_unique<Item>();
                item->name = name;
                item->price = price;
                price += 1;
                items.push_back(std::move(item));
            }
        });
    }
    int rowOf(const QString &name) const
    {
        for (int row = 0; row < objectCount(); ++row) {
            // Linear scan returning the first row with that name, or -1 when there is none.
            if (items.at(std::size_t(row))->name == name)
                return row;
        }
        return -1;
    }

protected:
    // order[i] is the old row that becomes row i; each old row must appear exactly once, since
    // each is moved out of items. For prices 1..5 sorted descending, order is {4, 3, 2, 1, 0}.
    void permuteRows(const std::vector<int> &order) override
    {
        std::vector<std::unique_ptr<Item>> sorted;
        for (const int old : order)
            sorted.push_back(std::move(items.at(std::size_t(old))));
        items = std::move(sorted);
    }
};

// Rows a..e with prices 1..5.
void fill(ItemModel &model)
{
    // Goes through rebuild, so a..e get prices 1..5 in row order.
    model.rebuild({"a", "b", "c", "d", "e"});
}

} // namespace

class TestConsoleGrid final : public QObject
{
    Q_OBJECT

private slots:
    // m_settings is checked first because a temporary folder that could not be made would send the
    // settings written by the width tests to an unusable path; every grid made by this test then
    // reads and writes its widths there.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        SetSettingsFolderForTests(m_settings.path());
    }

    void rolesAndHeaders()
    {
        ItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(model);
        model.items[1]->price = -2;
        model.items[1]->flag = true;
        model.items[2]->note = "late";
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), int(ItemModel::ColumnCount));
        // The total of 11.00 comes from row 1's price of -2 set above.
        QCOMPARE(model.headerData(ItemModel::Price, Qt::Horizontal).toString(),
                 QStringLiteral("Price\nbid\n11.00"));
        QCOMPARE(model.headerData(ItemModel::Name, Qt::Horizontal).toString(),
                 QStringLiteral("Name"));
        const QModelIndex price = model.index(1, ItemModel::Price);
        QCOMPARE(price.data().toString(), QStringLiteral("-2.00"));
        QCOMPARE(price.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(price.data(ConsoleGridModel::SortRole).toDouble(), -2.0);
        QVERIFY(!price.data(Qt::BackgroundRole).isValid());
        QVERIFY(!price.data(Qt::CheckStateRole).isValid());
        QVERIFY(model.index(1, ItemModel::Name).data(Qt::FontRole).value<QFont>().bold());
        // Row 0 has no flag, so its name is not bold and no font is reported at all.
        QVERIFY(!model.index(0, ItemModel::Name).data(Qt::FontRole).isValid());
        QCOMPARE(model.index(2, ItemModel::Note).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::yellow));
        const QModelIndex flag = model.index(1, ItemModel::Flag);
        QCOMPARE(flag.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QVERIFY(model.flags(flag) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(price) & Qt::ItemIsUserCheckable));
        QCOMPARE(model.index(0, ItemModel::Action).data(ConsoleGridModel::CellKindRole).toInt(),
                 int(GridCell::Kind::Button));
    }

    void checkBoxAndButton()
    {
        ItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A check state reaches toggleCell, and a single dataChanged names row 3.
        QVERIFY(model.setData(model.index(3, ItemModel::Flag), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model.items[3]->flag);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
        // Not a check box: refused, nothing announced.
        QVERIFY(!model.setData(model.index(3, ItemModel::Name), Qt::Checked, Qt::CheckStateRole));
        // Even the check-box column refuses display text; the signal count stays at one.
        QVERIFY(!model.setData(model.index(3, ItemModel::Flag), "x", Qt::DisplayRole));
        QCOMPARE(changed.count(), 1);

        // A click on a button cell reaches the model through the delegate.
        ConsoleGridView view(QStringLiteral("ItemsButtons"));
        view.setGridModel(&model);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&model, &ConsoleGridModel::buttonClicked);
        // Clicking the centre of row 2's button cell; the signal carries row and column.
        const QRect rect = view.visualRect(model.index(2, ItemModel::Action));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 2);
        QCOMPARE(clicked.at(0).at(1).toInt(), int(ItemModel::Action));
    }

    void changedRowsOnly_data()
    {
        QTest::addColumn<QList<int>>("changedRows");
        QTest::addColumn<Runs>("signalled");
        QTest::newRow("nothing changed") << QList<int>{} << Runs{};
        QTest::newRow("one row") << QList<int>{2} << Runs{{2, 2}};
        QTest::newRow("a run") << QList<int>{1, 2, 3} << Runs{{1, 3}};
        QTest::newRow("two runs") << QList<int>{0, 4} << Runs{{0, 0}, {4, 4}};
        // Four of five rows changed: one signal from 0 to 4 covers the unchanged row 2 as well,
        // rather than two runs.
        QTest::newRow("most rows: one signal") << QList<int>{0, 1, 3, 4} << Runs{{0, 4}};
    }
    void changedRowsOnly()
    {
        ItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(model);
        QFETCH(QList<int>, changedRows);
        QFETCH(Runs, signalled);
        // Rows written with what they already show announce nothing.
        for (auto &item : model.items)
            item->price = item->price + 0.0;
        // Adding 10 changes the shown text, e.g. "3.00" becomes "13.00"; other rows keep text
        // equal to what they showed.
        for (const int row : changedRows)
            model.items[std::size_t(row)]->price += 10;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refreshRows();
        // One signal per run, each spanning from column 0 to the last column.
        QCOMPARE(changed.count(), signalled.size());
        for (int i = 0; i < signalled.size(); ++i) {
            QCOMPARE(changed.at(i).at(0).toModelIndex().row(), signalled.at(i).first);
            QCOMPARE(changed.at(i).at(1).toModelIndex().row(), signalled.at(i).second);
            QCOMPARE(changed.at(i).at(0).toModelIndex().column(), 0);
            QCOMPARE(changed.at(i).at(1).toModelIndex().column(), ItemModel::ColumnCount - 1);
        }
        // A second refresh finds nothing new.
        model.refreshRows();
        // The first refresh stored the new cell contents, so the same data announces nothing.
        QCOMPARE(changed.count(), signalled.size());
    }

    void colourOrFontAloneIsAChange()
    {
        ItemModel model;
        fill(model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.items[1]->note = "x";
        // The cell is compared as shown, not by edits made to it: a note set and cleared before
        // the refresh counts as no change.
        model.items[1]->note.clear(); // text back as it was
        model.refreshRows();
        QCOMPARE(changed.count(), 0);
        model.items[1]->flag = true; // bold name, checked box
        model.refreshRows();
        QCOMPARE(changed.count(), 1);
        // After inserts and removals the digests stay with their rows.
        model.add(QStringLiteral("new"), 7, 0);
        // After the insert at 0 the rows are new,a,b,c,d,e; removing row 3 drops c, leaving
        // new,a,b,d,e, so the refresh must find no change.
        model.removeAt(3);
        model.refreshRows();
        QCOMPARE(changed.count(), 1);
        // items[4] is e; only its row is announced, so the stored contents moved with the rows
        // through the insert and removal.
        model.items[4]->price = 99;
        model.refreshRows();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 4);
    }

    void sortKeepsSelectedObject()
    {
        ItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(model);
        ConsoleGridView view(QStringLiteral("ItemsSort"));
        view.setGridModel(&model);
        QVERIFY(view.isSortingEnabled());
        // Sections cannot be moved, so a column's visual place stays its model index.
        QVERIFY(!view.horizontalHeader()->sectionsMovable());
        view.selectRow(model.rowOf("b"));
        view.sortByColumn(ItemModel::Price, Qt::DescendingOrder);
        QCOMPARE(model.sortColumn(), int(ItemModel::Price));
        QCOMPARE(model.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(model.rowOf("e"), 0);
        // Descending prices give e,d,c,b,a; b, selected before, is now row 3 and stays selected
        // and current.
        QCOMPARE(model.rowOf("b"), 3);
        QCOMPARE(view.selectedGridRows(), QList<int>{3});
        QCOMPARE(view.currentIndex().row(), 3);

        // A rebuild applies the remembered sort and selects the same object again.
        model.rebuild({"c", "b", "x"});
        // The rebuilt prices c=1, b=2, x=3 under the remembered descending Price sort give x, b,
        // c.
        QCOMPARE(model.rowOf("x"), 0);
        QCOMPARE(model.rowOf("c"), 2);
        QCOMPARE(view.selectedGridRows(), QList<int>{model.rowOf("b")});
        // Gone after the rebuild: nothing selected.
        model.rebuild({"c", "x"});
        // b is not in the new list, so its key matches no row and the selection is empty.
        QVERIFY(view.selectedGridRows().isEmpty());

        // Digests follow the rows through the sort: nothing changed, nothing announced.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Sorting by name moves rows, but each row's contents are unchanged, so the refresh that
        // follows sends nothing.
        model.sort(ItemModel::Name, Qt::AscendingOrder);
        model.refreshRows();
        QCOMPARE(changed.count(), 0);
    }

    void copiedText()
    {
        ItemModel model;
        fill(model);
        // The copied text puts a line break and the spaces after it as one space, and a tab inside
        // a cell becomes a space too.
        model.items[0]->note = "two\r\n      lines";
        model.items[2]->note = "tab\tinside";
        model.items[2]->flag = true;
        const QString expected = QStringLiteral("Name\tPrice bid\tFlag\t\tNote\n"
                                                "a\t1.00\toff\tEdit\ttwo lines\n"
                                                "c\t3.00\ton\tEdit\ttab inside\n");
        // Copied text is a header line and one line per given row, fields joined by tabs, check
        // boxes as "off"/"on" and button cells as their text, every line ending in "\n".
        QCOMPARE(model.tabSeparatedText({0, 2}), expected);

        ConsoleGridView view(QStringLiteral("ItemsCopy"));
        view.setGridModel(&model);
        // The hidden Action column leaves the clipboard text, empty header included.
        view.setColumnHidden(ItemModel::Action, true);
        view.selectRow(2);
        view.selectionModel()->select(model.index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Row 2 was selected before row 0, yet the rows come back in row order.
        QCOMPARE(view.selectedGridRows(), (QList<int>{0, 2}));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Name\tPrice bid\tFlag\tNote\n"
                                "a\t1.00\toff\ttwo lines\n"
                                "c\t3.00\ton\ttab inside\n"));
    }

    void columnWidthsRemembered()
    {
        ItemModel model;
        fill(model);
        {
            ConsoleGridView view(QStringLiteral("ItemsWidths"));
            view.setGridModel(&model);
            view.setColumnWidth(ItemModel::Note, 177);
        }
        // Widths are kept under "<grid name>_ColumnWidths" as a comma list in column order, so
        // index 4 is Note; the inner view is gone before this read.
        QCOMPARE(ReadSetting(QStringLiteral("ItemsWidths_ColumnWidths")).split(u',').value(4),
                 QStringLiteral("177"));
        ConsoleGridView again(QStringLiteral("ItemsWidths"));
        again.setGridModel(&model);
        QCOMPARE(again.columnWidth(ItemModel::Note), 177);
        // Another grid keeps its own widths.
        ConsoleGridView other(QStringLiteral("ItemsOther"));
        other.setGridModel(&model);
        // The width is stored per grid name, so another name does not pick up 177.
        QVERIFY(other.columnWidth(ItemModel::Note) != 177);
        // A fitted grid does not remember.
        ConsoleGridView fitted(QStringLiteral("ItemsFitted"));
        // setFitColumns(false) is called before the model is set; a width changed afterwards
        // writes no setting.
        fitted.setFitColumns(false);
        fitted.setGridModel(&model);
        fitted.setColumnWidth(ItemModel::Note, 160);
        QVERIFY(!SettingExists(QStringLiteral("ItemsFitted_ColumnWidths")));
    }

    void initialAndFixedWidthsAreNotRemembered()
    {
        ItemModel model;
        fill(model);
        // A sample text that an initial width is measured from; the column comes out wider than
        // its advance.
        const QString sample = QStringLiteral("00.00.0000 00:00:00");
        {
            ConsoleGridView view(QStringLiteral("ItemsInitial"));
            view.setGridModel(&model);
            // Neither a fixed nor an initial width is written to the settings.
            view.setFixedColumnWidth(0, 14);
            view.setInitialColumnWidth(1, sample);
            QVERIFY(view.columnWidth(1) > view.fontMetrics().horizontalAdvance(sample));
            QVERIFY(!SettingExists(QStringLiteral("ItemsInitial_ColumnWidths")));
            // The manager's width wins over the initial one from then on.
            view.setColumnWidth(1, 61);
        }
        ConsoleGridView again(QStringLiteral("ItemsInitial"));
        again.setGridModel(&model);
        again.setInitialColumnWidth(1, sample);
        // A width the user set earlier wins over the initial width asked for again.
        QCOMPARE(again.columnWidth(1), 61);
    }

    void twoLineRowsAreTaller()
    {
        ItemModel model;
        fill(model);
        ConsoleGridView view(QStringLiteral("ItemsRows"));
        view.setGridModel(&model);
        const int single = view.verticalHeader()->defaultSectionSize();
        model.items[1]->note = "one\ntwo";
        model.refreshRows();
        // A cell with a line break makes its row nearly twice as tall: with a default height of 30
        // the row becomes 55; other rows keep the default, and it shrinks back once the note is
        // one line.
        QCOMPARE(view.rowHeight(1), 2 * single - 5);
        QCOMPARE(view.rowHeight(0), single);
        model.items[1]->note = "one";
        model.refreshRows();
        QCOMPARE(view.rowHeight(1), single);
    }

private:
    // Lives as long as the test object, so the settings folder stays valid for every test
    // function.
    QTemporaryDir m_settings;
};

QTEST_MAIN(TestConsoleGrid)
#include "tst_consolegrid.moc"
