/*
 * Tests the dialog that picks which clearing sources feed an aggregator. It is built from a source
 * list and an optional group and shows one checkable row per clearing source. The group's user
 * params set the rows' ticks and the ignore-close box, and edits() turns the current boxes back
 * into parameter strings without touching the group.
 */
#include "views/groups/aggregatorchoice.h"
#include "model/groupserver.h"
#include "model/source.h"

#include <QCheckBox>
#include <QTableWidget>
#include <QTest>

namespace {

// Each source carries only its SOURCE= kind parameter, and that kind alone decides whether it gets
// a row.
std::unique_ptr<TSource> makeSource(int pk, const QString &name, const QString &kind)
{
    return std::make_unique<TSource>(pk, name, QStringList{QStringLiteral("SOURCE=") + kind});
}

// Four sources in a fixed order; only LMAX Clearing (pk 4) and Terminal (pk 7) are kinds the
// dialog lists, so they become rows 0 and 1.
std::vector<std::unique_ptr<TSource>> consoleSources()
{
    std::vector<std::unique_ptr<TSource>> sources;
    sources.push_back(makeSource(1, "MT4 Live", "MT4_SERVER"));
    sources.push_back(makeSource(4, "LMAX Clearing", "LMAX"));
    sources.push_back(makeSource(2, "Bridge FIX", "QOR_FIX"));
    sources.push_back(makeSource(7, "Terminal", "MT4_TERMINAL"));
    return sources;
}

} // namespace

class TestAggregatorChoice final : public QObject
{
    Q_OBJECT
private slots:
    void boxesFollowTheGroup_data();
    void boxesFollowTheGroup();
    void saveWritesEveryRow();
};

void TestAggregatorChoice::boxesFollowTheGroup_data()
{
    QTest::addColumn<QStringList>("userParams");
    QTest::addColumn<QList<bool>>("ticked"); // LMAX Clearing, Terminal
    QTest::addColumn<bool>("ignoreClose");

    QTest::newRow("first on") << QStringList{"copy_4=on"} << QList<bool>{true, false} << false;
    QTest::newRow("second on, ignore close")
        << QStringList{"copy_7=on", "IgnoreClose=on"} << QList<bool>{false, true} << true;
    // Only the exact value on ticks a box: copy_4=On, copy_7=1 and IgnoreClose=yes all leave
    // theirs clear.
    QTest::newRow("only on counts") << QStringList{"copy_4=On", "copy_7=1", "IgnoreClose=yes"}
                                    << QList<bool>{false, false} << false;
    // Pk 2 is the QOR_FIX source, which has no row, so its key ticks nothing.
    QTest::newRow("a non-clearing source's key is no row")
        << QStringList{"copy_2=on"} << QList<bool>{false, false} << false;
}

void TestAggregatorChoice::boxesFollowTheGroup()
{
    QFETCH(QStringList, userParams);
    QFETCH(QList<bool>, ticked);
    QFETCH(bool, ignoreClose);
    const auto sources = consoleSources();
    TGroupServer group;
    group.ListParamGroupUser = userParams;
    group.ApplyParams();

    TFormSelectClearingAgregator dialog(sources, &group);
    QCOMPARE(dialog.windowTitle(), QString("Select clearing  for agregator"));
    QTableWidget *grid = dialog.grid();
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Connect"));
    QCOMPARE(grid->rowCount(), 2); // the clearing sources, in list order
    QCOMPARE(grid->item(0, 1)->text(), QString("LMAX Clearing"));
    QCOMPARE(grid->item(1, 1)->text(), QString("Terminal"));
    for (int row = 0; row < 2; ++row)
        QCOMPARE(grid->item(row, 0)->checkState() == Qt::Checked, ticked.at(row));
    QCOMPARE(dialog.ignoreCloseBox()->isChecked(), ignoreClose);
}

void TestAggregatorChoice::saveWritesEveryRow()
{
    const auto sources = consoleSources();
    TGroupServer group;
    group.ListParamGroupUser = {"copy_4=on"};
    TFormSelectClearingAgregator dialog(sources, &group);
    // Row 0 (pk 4) is unticked and row 1 (pk 7) ticked, the reverse of the group's copy_4=on, so
    // edits() must follow the boxes rather than the group.
    dialog.grid()->item(0, 0)->setCheckState(Qt::Unchecked);
    dialog.grid()->item(1, 0)->setCheckState(Qt::Checked);
    dialog.ignoreCloseBox()->setChecked(true);
    // Aggregator=on and IgnoreClose come first, then one copy_<pk> entry per row in row order, off
    // as well as on.
    QCOMPARE(dialog.edits(),
             QStringList({"Aggregator=on", "IgnoreClose=on", "copy_4=off", "copy_7=on"}));
    // The group itself is the caller's to store.
    QCOMPARE(group.ListParamGroupUser, QStringList{"copy_4=on"});

    // Without a group: nothing ticked, the rows still there.
    TFormSelectClearingAgregator bare(sources, nullptr);
    // A null group still lists both clearing rows, and every edit comes out off except Aggregator.
    QCOMPARE(bare.grid()->rowCount(), 2);
    QCOMPARE(bare.edits(),
             QStringList({"Aggregator=on", "IgnoreClose=off", "copy_4=off", "copy_7=off"}));
}

QTEST_MAIN(TestAggregatorChoice)
#include "tst_aggregatorchoice.moc"
