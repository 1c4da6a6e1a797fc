/*
 * Declares a last-price tab whose constructor ignores the session. Its reloadSources, activate and
 * refreshSource do nothing, so the tab never shows any source data and never emits captionChanged.
 */
#pragma once

#include "views/refreshdriver.h"

#include <QWidget>

class ConsoleSession;
class ViewFilter;
class TSource;

// Placeholder until the view lands.
class TLastPriceView : public QWidget
{
    Q_OBJECT
public:
    TLastPriceView(ConsoleSession &session, QWidget *parent = nullptr) : QWidget(parent) { (void)session; }
    void reloadSources() {}
    void activate() {}
    void refreshSource(TSource *, const SourceChanges &) {}
signals:
    void captionChanged(const QString &caption);
};
