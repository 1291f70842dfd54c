// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DesktopSetupResult.h"

#include <QString>
#include <QStringList>

namespace kvorn {

/// Makes KDE Plasma grant this K-Vorn its window list: KWin grants
/// org_kde_plasma_window_management to a program that a desktop entry names by absolute
/// path with that interface. The installed entry does so for the installed program; for a
/// program anywhere else a hidden entry of its own is written into the user's folder.
class KdeSetup
{
public:
    struct Paths
    {
        /// The absolute path of the program to grant.
        QString program;
        /// The user's data folder ($XDG_DATA_HOME, normally ~/.local/share).
        QString userData;
        /// The system's data folders ($XDG_DATA_DIRS).
        QStringList systemData;
    };

    explicit KdeSetup(Paths paths);

    DesktopSetupResult run();

    /// The file name of the hidden entry written for a program run from elsewhere.
    static QString entryName();
    /// The path of a desktop entry that grants `program` the window list, or empty.
    static QString grantingEntry(const QString &program, const QStringList &dataFolders);

private:
    Paths m_paths;
};

} // namespace kvorn
