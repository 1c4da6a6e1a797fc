/*
 * Opens order tickets and order questions over the window set through setParentWidget, top-level
 * until then. The new-order ticket edits the passed order in place and reports acceptance; the
 * existing-order dialog is run only when its model can resolve the order's source and symbol.
 */
#include "app/applicationorderdialoghost.h"

#include "views/trades/existingorder.h"
#include "views/trades/orderticket.h"
#include "model/order.h"
#include "session/consolesession.h"

#include <QMessageBox>

namespace {
const QString Caption = QStringLiteral("Bridge console");
}

ApplicationOrderDialogHost::ApplicationOrderDialogHost(ConsoleSession &session) : m_session(session) {}

bool ApplicationOrderDialogHost::newOrderTicket(TOrderMainNew &order)
{
    TFormParamOrders ticket(m_session, order, m_parent);
    return ticket.Execute();
}

void ApplicationOrderDialogHost::existingOrder(TSource &panelSource, const TOrderMainNew &order)
{
    TFormParamOrdersNew dialog(m_session, panelSource, order, m_parent);
    // An invalid model means the dialog has no source or symbol to work on, so the user is told,
    // for example "Order 5 cannot be dealt here...", and nothing is run.
    if (!dialog.model().isValid()) {
        tell(QStringLiteral("Order %1 cannot be dealt here: its source or symbol is unknown")
                 .arg(order.IdentOrder));
        return;
    }
    dialog.Execute();
}

bool ApplicationOrderDialogHost::confirm(const QString &question)
{
    return QMessageBox::question(m_parent, Caption, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ApplicationOrderDialogHost::tell(const QString &message)
{
    // Messages here use a warning box, so they show the warning icon.
    QMessageBox::warning(m_parent, Caption, message);
}
