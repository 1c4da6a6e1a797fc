#pragma once

#include "model/groupsymbolmap.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConsoleSession;
class TGroupServer;
class TSource;

// What the "MT4" tab asks of its dialogs and of the manager. The application installs one that
// opens the real dialogs; tests install one that answers at once. The dialogs only edit: what
// they decide is stored through the session's checked actions.
class Mt4GroupsDialogHost
{
public:
    // Stores a setup's result; false when it was refused or not written (the manager was told
    // why, the dialog stays open).
    using SaveSetup = std::function<bool(const GroupSymbolMap::GroupSetupResult &)>;

    virtual ~Mt4GroupsDialogHost() = default;

    // The group setup of one group of `server`. Read-only: every page is shown but nothing can
    // be saved. `save` is called on "Save".
    virtual void groupSetup(ConsoleSession &session, TSource &server, TGroupServer &group,
                            bool readOnly, const SaveSetup &save) = 0;
    // The aggregator selection of a group: its lines on "Save", none on "Cancel".
    virtual std::optional<QStringList>
    aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &sources,
                     const TGroupServer &group) = 0;
    // A question with Yes and No.
    virtual bool confirm(const QString &question) = 0;
    // A message for the manager (a refused or failed action).
    virtual void tell(const QString &message) = 0;
};
