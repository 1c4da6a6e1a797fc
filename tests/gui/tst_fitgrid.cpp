/*
 * Tests the grid-fitting helpers on a four-column QTableView backed by a QStandardItemModel. Each
 * test fits the columns and lets events run, then checks column widths against the viewport width,
 * each column's content width and the scroll bar policies. init builds a fresh 600x300 view with
 * three rows before every test, and cleanup destroys it, so no fitted state or remembered width
 * carries over between tests. columnsTotal and contentWidth give the two measures that the
 * assertions compare.
 */
#include "support/harness.h"
#include "views/grid/fitgrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>

class TestFitGrid final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void init();
    void cleanup();

    void columnsFillTheViewport();
    void hiddenFirstColumnIsOnePixel();
    void sameWidthDoesNothingUntilReset();
    void manyRowsShowTheVerticalBar();
    void wideContentKeepsWidthsAndScrolls();
    void columnsHiddenByTheViewStayHidden();
    void refitsOnResize();

private:
    void fill(int rows, const QString &text);
    int columnsTotal() const;
    int contentWidth(int column) const;

    // Recreated by init for every test. cleanup resets the view before the model because the view
    // holds a raw pointer to the model.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<QTableView> m_view;
};

void TestFitGrid::init()
{
    // Starts with four columns and no rows; fill sets the row count afterwards.
    m_model = std::make_unique<QStandardItemModel>(0, 4);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Login"), QStringLiteral("Name"),
                                        QStringLiteral("Balance"), QStringLiteral("Equity")});
    m_view = std::make_unique<QTableView>();
    m_view->setModel(m_model.get());
    // Wide enough that three rows of short text leave spare width to share out.
    // wideContentKeepsWidthsAndScrolls narrows it to force overflow.
    m_view->resize(600, 300);
    fill(3, QStringLiteral("12345"));
    m_view->show();
    // Measurements below depend on real viewport geometry, which exists only once the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestFitGrid::cleanup()
{
    m_view.reset();
    m_model.reset();
}

// Sets the row count first, so extra rows are dropped and missing rows created. Column c then gets
// the text repeated c+1 times, so "12345" gives 5, 10, 15 and 20 characters and the content widths
// differ per column.
void TestFitGrid::fill(int rows, const QString &text)
{
    m_model->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < m_model->columnCount(); ++column)
            m_model->setItem(row, column, new QStandardItem(text.repeated(column + 1)));
    }
}

// Skips hidden columns so the sum covers only the columns that take up viewport space.
int TestFitGrid::columnsTotal() const
{
    int total = 0;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (!m_view->isColumnHidden(column))
            total += m_view->columnWidth(column);
    }
    return total;
}

// The largest of the cell hint, the header hint and the minimum section size; the tests treat this
// as a column's width before any spare share is added.
int TestFitGrid::contentWidth(int column) const
{
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, hence the base
    // pointer.
    const QAbstractItemView *view = m_view.get();
    return std::max({view->sizeHintForColumn(column),
                     m_view->horizontalHeader()->sectionSizeHint(column),
                     m_view->horizontalHeader()->minimumSectionSize()});
}

void TestFitGrid::columnsFillTheViewport()
{
    FitGridColumns(m_view.get(), false);
    QCoreApplication::processEvents();

    const int viewport = m_view->viewport()->width();
    QCOMPARE(FitGridRememberedWidth(m_view.get()), viewport);
    // Each of the 4 columns got the same share; what is left is the grid line and the remainder.
    const int left = viewport - 1 - columnsTotal();
    // A bound below 4 allows the remainder of splitting the spare width four ways; for example,
    // 203 spare pixels give each column 50, with 3 left over.
    QVERIFY2(left >= 0 && left < 4, qPrintable(QString::number(left)));
    // The share is taken from column 0, and every other column must have received exactly the same
    // amount on top of its content width.
    const int share = m_view->columnWidth(0) - contentWidth(0);
    QVERIFY(share > 0);
    for (int column = 1; column < 4; ++column)
        QCOMPARE(m_view->columnWidth(column) - contentWidth(column), share);
    // Nothing overflows, so neither bar is forced on.
    QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(m_view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestFitGrid::hiddenFirstColumnIsOnePixel()
{
    // Passing true collapses the first column to a single pixel, and the other three share the
    // width.
    FitGridColumns(m_view.get(), true);
    QCoreApplication::processEvents();

    QCOMPARE(m_view->columnWidth(0), 1);
    // No grid-line pixel is subtracted here, so the bound is one above the count of the three
    // sharing columns.
    const int left = m_view->viewport()->width() - columnsTotal();
    QVERIFY2(left >= 0 && left < 3 + 1, qPrintable(QString::number(left)));
}

void TestFitGrid::sameWidthDoesNothingUntilReset()
{
    FitGridColumns(m_view.get(), false);
    const int fitted = m_view->columnWidth(1);
    // The odd offset makes it obvious whether a later fit overwrote this manual width.
    m_view->setColumnWidth(1, fitted + 37);

    // Same viewport width as the remembered one, so the manual width must survive.
    FitGridColumns(m_view.get(), false);
    QCOMPARE(m_view->columnWidth(1), fitted + 37);

    ResetFitGridWidth(m_view.get());
    // Reset sets the remembered width to -1, so the next fit recomputes and restores the fitted
    // width.
    QCOMPARE(FitGridRememberedWidth(m_view.get()), -1);
    FitGridColumns(m_view.get(), false);
    QCOMPARE(m_view->columnWidth(1), fitted);
}

void TestFitGrid::manyRowsShowTheVerticalBar()
{
    // 200 rows are far taller than the 300-pixel view.
    fill(200, QStringLiteral("7"));
    FitGridColumns(m_view.get(), false);
    QCoreApplication::processEvents();

    // With the rows overflowing, the vertical bar is forced on, and the columns fill the narrower
    // viewport that remains.
    QCOMPARE(m_view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(m_view->verticalScrollBar()->isVisible());
    const int left = m_view->viewport()->width() - 1 - columnsTotal();
    QVERIFY2(left >= 0 && left < 4, qPrintable(QString::number(left)));
    QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    fill(2, QStringLiteral("7"));
    // The width is unchanged, so without the reset the fit would do nothing and the policy would
    // stay forced on.
    ResetFitGridWidth(m_view.get());
    FitGridColumns(m_view.get(), false);
    QCOMPARE(m_view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestFitGrid::wideContentKeepsWidthsAndScrolls()
{
    // Long text repeated up to four times makes the content wider than the 250-pixel view.
    fill(3, QStringLiteral("a rather long account name "));
    m_view->resize(250, 300);
    FitGridColumns(m_view.get(), false);
    QCoreApplication::processEvents();

    for (int column = 0; column < 4; ++column)
        QCOMPARE(m_view->columnWidth(column), contentWidth(column));
    QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(m_view->horizontalScrollBar()->isVisible());
}

void TestFitGrid::columnsHiddenByTheViewStayHidden()
{
    m_view->setColumnHidden(2, true);
    FitGridColumns(m_view.get(), true);
    QCoreApplication::processEvents();

    QVERIFY(m_view->isColumnHidden(2));
    QCOMPARE(m_view->columnWidth(0), 1);
    const int left = m_view->viewport()->width() - columnsTotal();
    QVERIFY2(left >= 0 && left < 2 + 1, qPrintable(QString::number(left)));
}

void TestFitGrid::refitsOnResize()
{
    // Installs refitting on resize, so no explicit fit call follows.
    FitGridColumnsOnResize(m_view.get(), false);
    m_view->resize(800, 300);
    // The refit runs asynchronously after the resize event, hence polling until the remembered
    // width catches up.
    QTRY_COMPARE(FitGridRememberedWidth(m_view.get()), m_view->viewport()->width());
    int left = m_view->viewport()->width() - 1 - columnsTotal();
    QVERIFY2(left >= 0 && left < 4, qPrintable(QString::number(left)));

    // Shrinking must refit as well, not only growing.
    m_view->resize(500, 300);
    QTRY_COMPARE(FitGridRememberedWidth(m_view.get()), m_view->viewport()->width());
    left = m_view->viewport()->width() - 1 - columnsTotal();
    QVERIFY2(left >= 0 && left < 4, qPrintable(QString::number(left)));
}

QTEST_MAIN(TestFitGrid)
#include "tst_fitgrid.moc"
