#pragma once

#include "views/prices/pricesdialoghost.h"

class ConsoleSession;
class QWidget;

// The application's dialogs of the "Last  price" and "Connect" tabs: the feed-delay settings and
// the questions are real; the price history window and the source editor are not built yet and
// say so.
class ApplicationPricesDialogHost final : public PricesDialogHost
{
public:
    ApplicationPricesDialogHost(ConsoleSession &session, QWidget *parent);

    bool feedAlarmSettings(TSymbolSource &symbol) override;
    void priceHistory(TSource &source, TSymbolSource &symbol) override;
    bool editSource(TSource &source) override;
    bool confirm(const QString &question) override;
    void tell(const QString &message) override;

private:
    ConsoleSession &m_session;
    QWidget *m_parent;
};
