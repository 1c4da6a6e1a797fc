/*
 * Declares TExposureView as a QWidget with its constructor, the source and refresh entry points
 * and the sourceChosen signal; forward declarations keep QWidget the only include.
 */
#pragma once
// STUB: replaced at merge by the exposure view.
#include <QWidget>
class ConsoleSession; class OrderDialogHost; class TSource; class ViewFilter;
struct SourceChanges;
class TExposureView : public QWidget
{
    Q_OBJECT
public:
    TExposureView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    void setDialogHost(OrderDialogHost *host);
    void reloadSources();
    TSource *source() const;
    void rebuild();
    void refreshTick(TSource *source, const SourceChanges &changes);
signals:
    void sourceChosen(TSource *source);
};
