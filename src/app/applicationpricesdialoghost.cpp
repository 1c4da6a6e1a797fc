/*
 * Opens the feed-delay settings dialog for a symbol and closes it if the symbol's source is
 * removed while it is open; confirm and tell are plain message boxes over the parent.
 */
#include "app/applicationpricesdialoghost.h"

#include "views/prices/paramsymbol.h"
#include "model/source.h"
#include "session/consolesession.h"

#include <QMessageBox>

ApplicationPricesDialogHost::ApplicationPricesDialogHost(ConsoleSession &session, QWidget *parent)
    : m_session(session), m_parent(parent)
{
}

bool ApplicationPricesDialogHost::feedAlarmSettings(TSymbolSource &symbol)
{
    TFormParamSymbol dialog(m_session.rights(), m_session.database(), symbol, m_parent);
    // A source blocked while the window is open frees the symbol: the window closes first.
    bool gone = false;
    // With the dialog as context the connection ends if the dialog is destroyed; it is also
    // dropped right after exec, since the lambda holds a reference to the local `gone`.
    const QMetaObject::Connection watch =
        QObject::connect(&m_session.sources(), &SourceList::aboutToRemoveSource, &dialog,
                         [&gone, &dialog, pkSource = symbol.PK_SOURCE](TSource *source) {
                             // Removal of any other source leaves the dialog open.
                             if (source->PK_SOURCE != pkSource)
                                 return;
                             gone = true;
                             dialog.reject();
                         });
    const bool saved = dialog.exec() == QDialog::Accepted;
    QObject::disconnect(watch);
    // True only when the dialog was accepted and its source was not removed meanwhile.
    return saved && !gone;
}

void ApplicationPricesDialogHost::priceHistory(TSource &, TSymbolSource &)
{
    tell(QStringLiteral("The price history window: not available yet"));
}

bool ApplicationPricesDialogHost::editSource(TSource &)
{
    tell(QStringLiteral("The source editor: not available yet"));
    return false;
}

bool ApplicationPricesDialogHost::confirm(const QString &question)
{
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ApplicationPricesDialogHost::tell(const QString &message)
{
    QMessageBox::information(m_parent, QStringLiteral("Information"), message);
}
