// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kvorn {

/// What setting up a desktop for the popup killer did, and what the user must still do.
struct DesktopSetupResult
{
    bool ok = false;
    QStringList done; ///< what was changed or found in place, one line each
    QStringList toDo; ///< what the user must still do, one line each
    QString error;    ///< why it could not be done (when not ok)
};

} // namespace kvorn
