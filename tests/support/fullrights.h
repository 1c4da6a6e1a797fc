#pragma once

#include "model/managerrights.h"

namespace TestSupport {

// A main administrator holding every right the manager editor writes: for tests about what an
// action writes and sends, not about whether it may.
inline const ManagerRights &FullRights()
{
    static const LoggedInRights rights = [] {
        LoggedInManager manager;
        manager.Main_PK_MANAGER = 1;
        manager.Manager_name = QStringLiteral("admin");
        for (const QString &key : ManagerRightKeys())
            manager.ListParamManager.append(key + QStringLiteral("=on"));
        return LoggedInRights(manager);
    }();
    return rights;
}

} // namespace TestSupport
