#pragma once

#include <QString>

class TSource;
class TSymbolSource;

// What the "Last  price" and "Connect" tabs ask of the dialogs and of the manager. The
// application installs a host that opens the dialogs; tests install one that answers at once.
// A dialog that is not built yet says so and answers as if cancelled.
class PricesDialogHost
{
public:
    virtual ~PricesDialogHost() = default;

    // "Feed delay alert settings" of the symbol; true when they were stored.
    virtual bool feedAlarmSettings(TSymbolSource &symbol) = 0;
    // The price history window of the symbol.
    virtual void priceHistory(TSource &source, TSymbolSource &symbol) = 0;
    // The source editor; true when it changed the source.
    virtual bool editSource(TSource &source) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &question) = 0;
    // A message for the manager (a refused or failed action, a result).
    virtual void tell(const QString &message) = 0;
};

// Plays the sound of a feed-delay alarm. The application plays it; tests record it.
class FeedAlarmSound
{
public:
    virtual ~FeedAlarmSound() = default;
    // `file` is the symbol's SoundAlert (may be empty: the default signal).
    virtual void play(const QString &file) = 0;
};
