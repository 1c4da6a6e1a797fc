// The application's feed-delay settings window: a source blocked while the window is open frees
// the symbol the window edits, so the window closes first and reports nothing saved.
#include "app/applicationpricesdialoghost.h"
#include "views/prices/paramsymbol.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "support/harness.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Runs the host's settings window modally and destroys a source from inside that window's event
// loop, once for the window's own source and once for another.
class TestPricesDialogHost final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }

    void settingsWindowClosesWhenItsSourceIsBlocked_data()
    {
        QTest::addColumn<bool>("blockOwnSource");
        QTest::newRow("its own source") << true;
        QTest::newRow("another source") << false;
    }

    void settingsWindowClosesWhenItsSourceIsBlocked()
    {
        QFETCH(bool, blockOwnSource);
        ConsoleSession session;
        // Two sources, so blocking the second shows that the window closes only for its own
        // source.
        TSource *venue = session.addSource(std::make_unique<TSource>(
            1, QStringLiteral("Venue"), QStringList{QStringLiteral("SOURCE=LMAX")}));
        TSource *other = session.addSource(std::make_unique<TSource>(
            2, QStringLiteral("Other"), QStringList{QStringLiteral("SOURCE=LMAX")}));
        auto made = std::make_unique<TSymbolSource>();
        made->PK_SymbolSource = 11;
        made->PK_SOURCE = venue->PK_SOURCE;
        made->Name_many = QStringLiteral("EURUSD");
        made->List_param_control = {QStringLiteral("SecAlert=10")};
        // The source takes ownership of the symbol; the window is opened on this pointer, which
        // dies with venue.
        TSymbolSource *symbol = venue->AddSymbol(std::move(made));

        QWidget parent;
        ApplicationPricesDialogHost host(session, &parent);
        bool windowSeen = false;
        bool stillOpen = false;
        // A zero timer fires only once an event loop runs, here the modal window's own loop inside
        // feedAlarmSettings.
        QTimer::singleShot(0, this, [&] {
            auto *window = qobject_cast<TFormParamSymbol *>(QApplication::activeModalWidget());
            windowSeen = window != nullptr;
            // Taking the source out and destroying it frees its symbols; for venue that includes
            // the symbol the window edits.
            std::unique_ptr<TSource> gone =
                session.sources().TakeSource(blockOwnSource ? venue : other);
            gone.reset();
            // Blocking the window's own source must already have closed it by this point.
            stillOpen = window && window->isVisible();
            if (stillOpen)
                window->reject(); // the other source's block leaves the window to its manager
        });
        // False in both rows: the window was either closed by the block or rejected above.
        const bool saved = host.feedAlarmSettings(*symbol);
        QVERIFY(windowSeen);
        QCOMPARE(stillOpen, !blockOwnSource);
        QVERIFY(!saved);
    }
};

QTEST_MAIN(TestPricesDialogHost)
#include "tst_pricesdialoghost.moc"
