/*
 * Declares the clearing panel's interface. It takes a session, a clearing filter and a FIX orders
 * filter, a dialog host, a main and a trades source, tick refreshes and one account's figures. It
 * signals a chosen order, a chosen source and whether a link can be followed.
 */
#pragma once
// STUB: replaced at merge by the clearing panel.
#include <QWidget>
class ConsoleSession; class OrderDialogHost; class TOrderMainNew; class TSource; class TUserBridge; class ViewFilter;
struct SourceChanges;
class TClearingPanel : public QWidget
{
    Q_OBJECT
public:
    TClearingPanel(ConsoleSession &session, const ViewFilter &clearingFilter,
                   const ViewFilter &fixOrdersFilter, QWidget *parent = nullptr);
    void setDialogHost(OrderDialogHost *host);
    void reloadSources();
    TSource *source() const;
    void setSource(TSource *source);
    void setTradesSource(TSource *source);
    void rebuild();
    void refreshTick(const SourceChanges &changes);
    void showAccountFigures(const TUserBridge &account);
    bool selectOrder(const TOrderMainNew *order);
    bool canFollowLink() const;
signals:
    void orderChosen(TOrderMainNew *order);
    void sourceChosen(TSource *source);
    void linkFollowChanged(bool canFollow);
};
