// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kvorn {

/// The desktop's windows on KDE Plasma (KWin on Wayland), through its window-management
/// protocol, org_kde_plasma_window_management.
///
/// KWin grants the protocol only to a program that a desktop entry names, with an absolute
/// `Exec` path and `X-KDE-Wayland-Interfaces=org_kde_plasma_window_management` (the
/// installed entry says so; `kvorn --desktop-setup` writes a hidden one otherwise). KWin
/// sends every window with its title and app id and keeps them current with events; this
/// object keeps what it said, so a survey never waits for KWin. A window's class is its app
/// id (both names); there are no child windows, dialog texts or keystrokes.
class KdeWindowSystem final : public WindowSystem
{
public:
    /// Connects to KWin (nullptr: $WAYLAND_DISPLAY; a name or an absolute socket path
    /// otherwise). Without it, or without the grant, every call answers as an empty desktop.
    explicit KdeWindowSystem(const char *displayName = nullptr);
    ~KdeWindowSystem() override;
    KdeWindowSystem(const KdeWindowSystem &) = delete;
    KdeWindowSystem &operator=(const KdeWindowSystem &) = delete;

    /// True while connected to a compositor.
    bool connected() const;
    /// True when KWin grants the window list (the windows are seen).
    bool offersWindows() const;
    /// Takes in KWin's pending events without waiting.
    void processPendingEvents();
    /// Waits until KWin has answered everything asked so far (tests).
    void sync();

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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kvorn
