/*
 * Declares a group view whose constructor ignores the session and the filter, and whose slots do
 * nothing. Because mayLeave always returns true, this tab never holds the user back when switching
 * away.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TGroupsView : public QWidget
{
    Q_OBJECT
public:
    TGroupsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr) : QWidget(parent) { (void)session; (void)filter; }
    void reloadSources() {}
    void activate() {}
    bool mayLeave() { return true; }
    void templatesChanged() {}
signals:
    void captionChanged(const QString &caption);
    void accountsRegrouped();
};
