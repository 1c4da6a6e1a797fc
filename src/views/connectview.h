/*
 * Declares a connect view whose members do nothing: the constructor ignores the session, and no
 * member here emits captionChanged.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TConnectView : public QWidget
{
    Q_OBJECT
public:
    TConnectView(ConsoleSession &session, QWidget *parent = nullptr) : QWidget(parent) { (void)session; }
    void reloadSources() {}
    void activate() {}
    void refreshSource(TSource *, bool) {}
    void refreshAll() {}
signals:
    void captionChanged(const QString &caption);
};
