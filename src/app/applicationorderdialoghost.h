#pragma once

#include "views/trades/orderdialoghost.h"

class ConsoleSession;
class QWidget;

// The application's order dialogs: the tickets open modally over the window, questions and
// messages are message boxes.
class ApplicationOrderDialogHost final : public OrderDialogHost
{
public:
    explicit ApplicationOrderDialogHost(ConsoleSession &session);

    // The window the dialogs open over (none: top-level dialogs).
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    bool newOrderTicket(TOrderMainNew &order) override;
    void existingOrder(TSource &panelSource, const TOrderMainNew &order) override;
    bool confirm(const QString &question) override;
    void tell(const QString &message) override;

private:
    ConsoleSession &m_session;
    QWidget *m_parent = nullptr;
};
