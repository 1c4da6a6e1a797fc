#pragma once

#include <QColor>
#include <QString>

class TSource;
class TUserBridge;

// What the accounts view asks of the dialogs and of the manager. The dialogs live beside the
// views, so the application installs a host that opens them; tests install one that answers at
// once. A dialog that is not built yet answers as if cancelled.
class AccountDialogHost
{
public:
    virtual ~AccountDialogHost() = default;

    // The special settings (scalper and equity thresholds); true when they were stored.
    virtual bool specialSettings() = 0;
    // The account trades window of `user`; true when it changed something (the page is filled
    // again).
    virtual bool accountTrades(TUserBridge &user) = 0;
    // The account window on an existing QOR_FIX account; true when it changed something.
    virtual bool editAccount(TUserBridge &user) = 0;
    // The account window on a new account of `source` (not yet listed); true when it was
    // confirmed and stored.
    virtual bool newAccount(TSource &source) = 0;
    // The delay-and-scaling dialog; true on OK with the new values.
    virtual bool copySettings(const TUserBridge &user, int &delay, double &scaling) = 0;
    // The start type of a QOR_FIX block switch (the delta-group choice); false when cancelled.
    virtual bool startType(const TUserBridge &user, int &startType) = 0;
    // A colour choice starting at `initial`; an invalid colour when cancelled.
    virtual QColor chooseColor(const QColor &initial) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
