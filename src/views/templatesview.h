/*
 * Declares TTemplatesView, a bare QWidget that discards the session it is given, does nothing on
 * reloadSources or activate, and only declares two signals.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TTemplatesView : public QWidget
{
    Q_OBJECT
public:
    TTemplatesView(ConsoleSession &session, QWidget *parent = nullptr) : QWidget(parent) { (void)session; }
    void reloadSources() {}
    void activate() {}
signals:
    void captionChanged(const QString &caption);
    void templatesChanged();
};
