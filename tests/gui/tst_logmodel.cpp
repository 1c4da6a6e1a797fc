// The Log tab's model: cell texts and colours, live insertion on top, the "Count log" cap (also
// while a filter is set) and redisplay by kind.

#include "model/source.h"
#include "views/log/logmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds one log line with a fixed time text; pkSource becomes the line's own source and second
// goes into PK_Source_src, which is -1 when left out (cellsAndColours passes 42 there, a pk the
// source list does not hold).
TFormLogMain line(int kind, const QString &text, int pkSource = 0, int second = -1)
{
    TFormLogMain result;
    result.type_message = kind;
    result.time_string = QStringLiteral("10.02.2026 12:00:00");
    result.log_string = text;
    result.PK_Source = pkSource;
    result.PK_Source_src = second;
    return result;
}

// Reads log_string of each shown row, top to bottom, through lineAt, so the result is what the
// model displays after the kind filter or a search result, which can differ from ListLog.
QStringList messages(const ServerLogModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.lineAt(row)->log_string);
    return result;
}

} // namespace

class TestLogModel final : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new source list with pks 3 and 7, and a model that resolves a pk through
    // the lambda into m_sources, so the list must stay alive as long as the model. The tester
    // checks each change the model signals against the item-model rules and reports any breach as
    // a QtTest failure.
    void init()
    {
        m_sources = std::make_unique<SourceList>();
        m_sources->AddSource(std::make_unique<TSource>(3, QStringLiteral("Clearing venue"),
                                                       QStringList{"SOURCE=LMAX"}));
        m_sources->AddSource(std::make_unique<TSource>(7, QStringLiteral("MT4 live"),
                                                       QStringList{"SOURCE=MT4_SERVER"}));
        m_model = std::make_unique<ServerLogModel>(
            [this](int pk) -> const TSource * { return m_sources->GetSourcePK(pk); });
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Teardown runs against the order of construction: the tester holds the model and the model's
    // lookup lambda reads m_sources, so each goes before what it uses.
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_sources.reset();
    }

    // Worked cases for LogMessageCellText. At "->" the text breaks after the '-', and the next
    // line starts with 17 blanks and the whole "->". At "-<" it breaks after the '-', drops the
    // '<' and adds no blanks. When both are present, the "->" decides. In the last row the tail
    // from the arrow on, "->" plus 400 'y', is cut to 300 characters, which keeps 298 'y'.
    void messageCell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "order 5 opened"
                               << "order 5 opened";
        QTest::newRow("arrow") << "copy 1->2 done"
                               << "copy 1-\n" + QString(17, u' ') + "->2 done";
        QTest::newRow("back arrow") << "cover 9-<4 late"
                                    << "cover 9-\n4 late";
        QTest::newRow("arrow wins over back arrow") << "a-<b->c"
                                                    << "a-<b-\n" + QString(17, u' ') + "->c";
        QTest::newRow("tail cut to 300")
            << "x->" + QString(400, u'y') << "x-\n" + QString(17, u' ') + "->" + QString(298, u'y');
    }
    void messageCell()
    {
        QFETCH(QString, text);
        // QTEST fetches the current row's "cell" value and compares it with the computed text.
        QTEST(LogMessageCellText(text), "cell");
    }

    // Three lines: a stored line whose "%%%7" suffix names source 7 beside its own source 3, a
    // plain line from source 7, and a line whose sources 99 and 42 are both missing from the list.
    void cellsAndColours()
    {
        // A stored text ending in "%%%7": the second source's name on a second line.
        m_model->setListLog({LogLineFromStored(2, QStringLiteral("t1"), "copied%%%7", 3),
                             line(3, QStringLiteral("plain"), 7),
                             line(1, QStringLiteral("unknown source"), 99, 42)});
        QCOMPARE(m_model->rowCount(), 3);
        using C = ServerLogModel::Column;
        const auto text = [this](int row, C column) {
            return m_model->index(row, int(column)).data().toString();
        };
        const auto background = [this](int row, C column) {
            return m_model->index(row, int(column)).data(Qt::BackgroundRole).value<QColor>();
        };
        // The running number is the row's place, drawn by the view and copied as shown.
        QVERIFY(text(0, C::Number).isEmpty());
        // The Number column has no text of its own. cell() marks it RowNumber so the view paints
        // the place, and tabSeparatedText writes that place one-based: row 2 becomes "3" under the
        // "№" header.
        QCOMPARE(m_model->cell(2, int(C::Number)).kind, GridCell::Kind::RowNumber);
        QCOMPARE(m_model->tabSeparatedText({2}, {int(C::Number), int(C::Message)}),
                 QStringLiteral("№\tMessage\n3\tunknown source\n"));
        QCOMPARE(text(0, C::Time), QStringLiteral("t1"));
        // Row 0's Connect cell stacks the names of source 3 and of the source taken from the
        // suffix, and the Message cell shows the text with the suffix removed.
        QCOMPARE(text(0, C::Connect), QStringLiteral("Clearing venue\nMT4 live"));
        QCOMPARE(text(0, C::Message), QStringLiteral("copied"));
        QVERIFY(text(0, C::Kind).isEmpty());
        // The Kind column is coloured by kind and has no text: kind 2 is blue, kind 3 is red and
        // kind 1 has no background at all.
        QCOMPARE(background(0, C::Kind), QColor(0, 0, 255));
        QCOMPARE(background(1, C::Kind), QColor(255, 0, 0));
        QVERIFY(!background(2, C::Kind).isValid());
        // Light green for a clearing source, white for others and for unknown sources.
        for (const C column : {C::Time, C::Connect, C::Message}) {
            QCOMPARE(background(0, column), QColor(170, 255, 170));
            QCOMPARE(background(1, column), QColor(Qt::white));
            QCOMPARE(background(2, column), QColor(Qt::white));
        }
        QCOMPARE(text(1, C::Connect), QStringLiteral("MT4 live"));
        // Sources 99 and 42 are both unknown, so row 2's Connect cell is just empty.
        QVERIFY(text(2, C::Connect).isEmpty());
        // Only row 0, whose Connect cell holds two names, asks for a two-line height.
        QVERIFY(m_model->twoLineRow(0));
        QVERIFY(!m_model->twoLineRow(1));
        QVERIFY(!m_model->twoLineRow(2));
        QCOMPARE(m_model->headerData(int(C::Number), Qt::Horizontal).toString(),
                 QStringLiteral("№"));
        QCOMPARE(m_model->headerData(int(C::Message), Qt::Horizontal).toString(),
                 QStringLiteral("Message"));
    }

    void liveLinesOnTop()
    {
        m_model->setListLog({line(0, "old 2"), line(0, "old 1")});
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        // insertLive returns how many lines it added: here the three queued ones.
        QCOMPARE(m_model->insertLive({line(0, "new 1"), line(4, "new 2"), line(0, "new 3")}), 3);
        // One insertion for the batch, the last queued line on top, no reset.
        QCOMPARE(inserted.count(), 1);
        // The rowsInserted arguments are parent, first and last, so the whole batch of three
        // arrives as rows 0 to 2 in one signal.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(messages(*m_model), (QStringList{"new 3", "new 2", "new 1", "old 2", "old 1"}));
        // ListLog keeps the same newest-first order as the rows.
        QCOMPARE(m_model->ListLog().front()->log_string, QStringLiteral("new 3"));
        // An empty batch adds nothing and signals nothing, so the spy stays at one.
        QCOMPARE(m_model->insertLive({}), 0);
        QCOMPARE(inserted.count(), 1);
    }

    void hiddenKindShownAgainInPlace()
    {
        LogDisplayFilter filter;
        // With Error kinds hidden, the kind-3 line is stored but gets no row.
        filter.kindShown[std::size_t(LogKind::Error)] = false;
        m_model->setFilter(filter);
        m_model->setListLog({line(0, "work 1")});
        m_model->insertLive({line(3, "error"), line(0, "work 2")});
        // Stored, not shown.
        QCOMPARE(messages(*m_model), (QStringList{"work 2", "work 1"}));
        QCOMPARE(m_model->ListLog().size(), std::size_t(3));
        filter.kindShown.fill(true);
        m_model->setFilter(filter);
        // Once every kind is shown again, redisplay rebuilds the rows from ListLog, so "error"
        // comes back between "work 2" and "work 1" in the order it arrived, not on top.
        m_model->redisplay();
        QCOMPARE(messages(*m_model), (QStringList{"work 2", "error", "work 1"}));
    }

    // Runs the cap twice: once on ListLog alone, and once with a filter text set and a search
    // result in view.
    void cap_data()
    {
        QTest::addColumn<QString>("filterText");
        QTest::addColumn<bool>("search");
        QTest::newRow("no filter") << QString() << false;
        QTest::newRow("filter set, search in view") << QStringLiteral("EUR") << true;
    }
    // Count log is 1000 and the time window already fills it. Five batches of 150 live lines, with
    // every odd one of kind 4, bring 750 more, so each batch must push lines out of both the rows
    // and ListLog.
    void cap()
    {
        QFETCH(QString, filterText);
        QFETCH(bool, search);
        m_model->setCountLog(1000);
        LogDisplayFilter filter;
        filter.text = filterText;
        m_model->setFilter(filter);
        std::vector<TFormLogMain> window;
        for (int i = 0; i < 1000; ++i)
            window.push_back(line(0, QStringLiteral("EUR window %1").arg(i)));
        m_model->setListLog(std::move(window));
        if (search) {
            std::vector<TFormLogMain> found;
            for (int i = 0; i < 600; ++i)
                found.push_back(line(0, QStringLiteral("EUR found %1").arg(i)));
            // With the search on, 600 found lines are in view and the live lines go on top of
            // them. Since 750 plus 600 exceeds 1000, the cut falls on found lines, and the bottom
            // row is still one of them.
            m_model->showSearchResult(std::move(found));
        }
        for (int batch = 0; batch < 5; ++batch) {
            QList<TFormLogMain> queue;
            for (int i = 0; i < 150; ++i)
                queue.append(
                    line(i % 2 ? 4 : 0, QStringLiteral("EUR live %1 %2").arg(batch).arg(i)));
            m_model->insertLive(queue);
            QVERIFY(m_model->rowCount() <= 1000);
            QVERIFY(m_model->ListLog().size() <= 1000);
        }
        QCOMPARE(m_model->rowCount(), 1000);
        // Row 0 holds the last line of the last batch: batch 4, i = 149.
        QCOMPARE(m_model->index(0, int(ServerLogModel::Column::Message)).data().toString(),
                 QStringLiteral("EUR live 4 149"));
        // Every row still reads its line after the lists were cut under it.
        for (int row = 0; row < m_model->rowCount(); ++row)
            QVERIFY(m_model->lineAt(row)->log_string.startsWith(QLatin1String("EUR ")));
        QCOMPARE(m_model->showsSearch(), search);
        if (search) {
            // The oldest rows shown are search results that ListLog never held.
            QVERIFY(m_model->lineAt(999)->log_string.startsWith(QLatin1String("EUR found")));
        }
    }

    // A search result replaces what is shown. A time window set in the meantime is stored and
    // appears only after showListLog, which also empties ListLogSelect.
    void searchAndBack()
    {
        m_model->setListLog({line(0, "window")});
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        m_model->showSearchResult({line(0, "found 2"), line(0, "found 1")});
        QVERIFY(m_model->showsSearch());
        QCOMPARE(messages(*m_model), (QStringList{"found 2", "found 1"}));
        // A new time window waits behind the search result.
        m_model->setListLog({line(0, "window 2")});
        QCOMPARE(messages(*m_model), (QStringList{"found 2", "found 1"}));
        m_model->showListLog();
        QVERIFY(!m_model->showsSearch());
        QVERIFY(m_model->ListLogSelect().empty());
        QCOMPARE(messages(*m_model), QStringList{"window 2"});
        // Two model resets occur across the three calls made after the spy started.
        QCOMPARE(reset.count(), 2);
    }

private:
    std::unique_ptr<SourceList> m_sources;
    std::unique_ptr<ServerLogModel> m_model;
    // Checks the model's signals for the length of each test, and is reset first in cleanup.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

QTEST_MAIN(TestLogModel)
#include "tst_logmodel.moc"
