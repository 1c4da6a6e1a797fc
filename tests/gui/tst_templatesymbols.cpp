// "Symbol for template": the memo shows the list one symbol per line, "Save" takes the memo's
// symbols, "Cancel" keeps the list, and the list stays with the window between openings.

#include "views/groups/templatesymbols.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestTemplateSymbols final : public QObject
{
    Q_OBJECT

private slots:
    void saveTakesTheMemo();
    void cancelKeepsTheList();
};

namespace {

// Runs the window; while it is open, `memo` is typed in and `button` clicked.
bool runWith(TFormInputSymbol &window, const QString &memo, const char *button)
{
    QTimer::singleShot(0, &window, [&window, memo, button] {
        if (!memo.isNull())
            window.memo()->setPlainText(memo);
        window.findChild<QPushButton *>(QLatin1String(button))->click();
    });
    return window.Execute();
}

} // namespace

void TestTemplateSymbols::saveTakesTheMemo()
{
    TFormInputSymbol window;
    window.SetSymbol({"EURUSD", "GBPUSD", "USDJPY"});
    QCOMPARE(window.memo()->toPlainText(), QString("EURUSD\nGBPUSD\nUSDJPY"));
    QVERIFY(runWith(window, "EURUSD\n\nXAUUSD\r\n USDCHF \n", "BitBtnSave"));
    QCOMPARE(window.GetSymbol(), (QStringList{"EURUSD", "XAUUSD", "USDCHF"}));
    // Opened again without SetSymbol: the list it kept.
    QVERIFY(runWith(window, QString(), "BitBtnSave"));
    QCOMPARE(window.GetSymbol(), (QStringList{"EURUSD", "XAUUSD", "USDCHF"}));
}

void TestTemplateSymbols::cancelKeepsTheList()
{
    TFormInputSymbol window;
    window.SetSymbol({"EURUSD", "GBPUSD"});
    QVERIFY(!runWith(window, "USDJPY", "BitBtnCancel"));
    QCOMPARE(window.GetSymbol(), (QStringList{"EURUSD", "GBPUSD"}));
    // The memo shows the kept list at the next opening, not the text typed before "Cancel".
    QTimer::singleShot(0, &window, [&window] {
        QCOMPARE(window.memo()->toPlainText(), QString("EURUSD\nGBPUSD"));
        window.reject();
    });
    QVERIFY(!window.Execute());
}

QTEST_MAIN(TestTemplateSymbols)
#include "tst_templatesymbols.moc"
