/*
 * Declares the copier view's widget: it is built on the session, takes a dialog host, reloads its
 * sources, rebuilds, is asked before leaving, and reports a chosen source through sourceChosen.
 */
#pragma once
// STUB: replaced at merge by the copier view.
#include <QWidget>
class ConsoleSession; class CopierDialogHost; class TSource;
class TCopierView : public QWidget
{
    Q_OBJECT
public:
    explicit TCopierView(ConsoleSession &session, QWidget *parent = nullptr);
    void setDialogHost(CopierDialogHost *host);
    void reloadSources();
    TSource *source() const;
    void rebuild();
    bool hasUnsavedEdits() const;
    bool confirmLeave();
signals:
    void sourceChosen(TSource *source);
};
