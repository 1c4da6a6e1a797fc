/*
 * Declares the trades view as a Q_OBJECT widget so positionChosen and sourceChosen can be
 * connected; the public methods cover choosing sources, rebuilding, refresh ticks and the position
 * link switch.
 */
#pragma once
// STUB: replaced at merge by the trades view.
#include <QWidget>
// Forward declarations are enough because the class names these types only through pointers and
// references.
class ConsoleSession; class OrderDialogHost; class TOrderMainNew; class TSource; class ViewFilter;
struct SourceChanges;
class TTradesView : public QWidget
{
    Q_OBJECT
public:
    // With the default nullptr parent the widget stays top-level until it is parented.
    TTradesView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    void setDialogHost(OrderDialogHost *host);
    void reloadSources();
    TSource *source() const;
    void setSource(TSource *source);
    void setClearingSource(TSource *source);
    void rebuild();
    void refreshTick(const SourceChanges &changes);
    bool selectPosition(const TOrderMainNew *order);
    bool linkSwitchOn() const;
    void setLinkSwitchEnabled(bool enabled);
    TOrderMainNew *selectedPosition() const;
signals:
    void positionChosen(TOrderMainNew *order);
    void sourceChosen(TSource *source);
};
