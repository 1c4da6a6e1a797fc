/*
 * A widget with the tab views' shape: it takes the session without keeping it, reloadSources and
 * activate do nothing, and captionChanged is only declared.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TMT4GroupsView : public QWidget
{
    Q_OBJECT
public:
    TMT4GroupsView(ConsoleSession &session, QWidget *parent = nullptr) : QWidget(parent) { (void)session; }
    void reloadSources() {}
    void activate() {}
signals:
    void captionChanged(const QString &caption);
};
