/*
 * Opens the order dialogs for a console session and shows its questions and warnings, each box
 * parented to m_parent and titled with Caption. The new-order ticket edits the order passed in and
 * returns whether it was accepted. An existing order is shown only when its dialog's model is
 * valid.
 */
#include "app/orderdialoghost.h"

#include "dialogs/existingorder.h"
#include "dialogs/orderticket.h"
#include "model/order.h"
#include "session/consolesession.h"

#include <QMessageBox>

namespace {
const QString Caption = QStringLiteral("Bridge console");
}

OrderDialogs::OrderDialogs(ConsoleSession &session) : m_session(session) {}

bool OrderDialogs::newOrderTicket(TOrderMainNew &order)
{
    TFormParamOrders ticket(m_session, order, m_parent);
    return ticket.Execute();
}

void OrderDialogs::existingOrder(TSource &panelSource, const TOrderMainNew &order)
{
    TFormParamOrdersNew dialog(m_session, panelSource, order, m_parent);
    // With an invalid model the user gets a warning and the dialog, although built, is never
    // executed.
    if (!dialog.model().isValid()) {
        tell(QStringLiteral("Order %1 cannot be dealt here: its source or symbol is unknown")
                 .arg(order.IdentOrder));
        return;
    }
    dialog.Execute();
}

bool OrderDialogs::confirm(const QString &question)
{
    // Any answer other than Yes returns false.
    return QMessageBox::question(m_parent, Caption, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void OrderDialogs::tell(const QString &message)
{
    QMessageBox::warning(m_parent, Caption, message);
}
