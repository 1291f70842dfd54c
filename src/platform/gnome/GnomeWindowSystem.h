// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowSystem.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class QDBusMessage;

namespace kvorn {

/// The desktop's windows on GNOME Shell, seen through K-Vorn's own Shell extension (the
/// window watch), which the shell loads and which speaks to this object over the session
/// bus.
///
/// The extension sends every window that opens, changes its title or class, or goes; this
/// object keeps what it said, so a survey never waits for the shell. A Wayland window's
/// class is its app id (both names); an X11 window keeps its class and instance. As on any
/// Wayland desktop there are no child windows, dialog texts, owners or keystrokes.
///
/// The extension answers the owner of `kBusName` alone, so this object claims that name.
class GnomeWindowSystem final : public QObject, public WindowSystem
{
    Q_OBJECT

public:
    /// The name K-Vorn owns on the session bus; the extension answers nobody else.
    static QString busName();
    /// The extension's folder name (its UUID).
    static QString extensionUuid();

    /// Watches the shell's windows on `bus`. With `skipX11`, windows of the X server are
    /// left out (another window system sees them with more detail).
    explicit GnomeWindowSystem(QDBusConnection bus = QDBusConnection::sessionBus(),
                               bool skipX11 = false, QObject *parent = nullptr);
    ~GnomeWindowSystem() override;

    /// True while the extension answers us (the windows are seen).
    bool watching() const;
    /// Why the windows are not seen, in the user's words; empty while they are.
    QString problem() const;
    /// Asks the extension for the whole list again and waits for the answer (tests).
    bool relist();

    QList<WindowId> titledWindows() override;
    QList<WindowId> descendants(WindowId window) override;
    QString title(WindowId window) override;
    WindowClass windowClass(WindowId window) override;
    QString staticText(WindowId window) override;
    WindowId transientFor(WindowId window) override;
    bool isDialog(WindowId window) override;
    bool requestClose(WindowId window) override;
    bool activate(WindowId window) override;
    bool sendKey(WindowId window, DialogKey key) override;
    WindowId foregroundWindow() override;
    QString address(WindowId window) override;
    std::uint64_t changeCount() override;
    void setChangeHandler(std::function<void()> handler) override;
    bool announcesChanges() const override { return true; }

private Q_SLOTS:
    void onWindowAdded(const QDBusMessage &message);
    void onWindowChanged(const QDBusMessage &message);
    void onWindowRemoved(const QDBusMessage &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kvorn
