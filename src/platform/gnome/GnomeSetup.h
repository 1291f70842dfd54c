// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DesktopSetupResult.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace kvorn {

/// Makes GNOME Shell load K-Vorn's window watch for this user: installs the extension's
/// files in the user's extension folder (unless the system already has them), puts it in
/// `enabled-extensions`, and where the shell runs switches it on at once. A shell loads
/// new extension files only at log-in, so a running one may need the user to log out.
class GnomeSetup
{
public:
    struct Paths
    {
        /// Where both forms of the extension are ("43/UUID", "45/UUID").
        QString extensionForms;
        /// The user's data folder ($XDG_DATA_HOME, normally ~/.local/share).
        QString userData;
        /// The system's data folders ($XDG_DATA_DIRS).
        QStringList systemData;
    };

    GnomeSetup(Paths paths, QDBusConnection bus = QDBusConnection::sessionBus());

    DesktopSetupResult run();

    /// The running shell's major version from the bus, else from `gnome-shell --version`;
    /// 0 when neither says.
    int shellVersion();
    /// The extension's form for a shell version: "43" (43, 44) or "45" (45 and later).
    static QString formFor(int shellVersion);

private:
    bool enableInSettings(DesktopSetupResult &result);
    bool waitForWatch(int ms);

    Paths m_paths;
    QDBusConnection m_bus;
};

} // namespace kvorn
