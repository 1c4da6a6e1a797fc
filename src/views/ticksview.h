/*
 * Declares TTicksView, a bare QWidget that discards its session; reloadSources and activate do
 * nothing and query always returns false, so no request goes out.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TTicksView : public QWidget
{
    Q_OBJECT
public:
    TTicksView(ConsoleSession &session, QWidget *parent = nullptr) : QWidget(parent) { (void)session; }
    void reloadSources() {}
    void activate() {}
    bool query() { return false; }
signals:
    void captionChanged(const QString &caption);
};
