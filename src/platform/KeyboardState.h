// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace kvorn {

/// Keys whose state the program polls.
enum class Key { Control, Shift, Alt, Z, X, F12, Escape, B };

/// Whether a key is held right now, anywhere on the desktop.
class KeyboardState
{
public:
    virtual ~KeyboardState() = default;
    /// True while the key is held down.
    virtual bool isDown(Key key) const = 0;
    /// True when the keyboard tells of every press and release of Ctrl, so that nobody
    /// has to poll while Ctrl is up (every hot key needs it).
    virtual bool tellsControlChanges() const { return false; }
    /// Calls `listener` (from the event loop) when a modifier key is pressed or released;
    /// an empty function stops the calls. Only where `tellsControlChanges` is true.
    virtual void setChangeListener(std::function<void()> listener) { (void)listener; }
};

/// A keyboard that never reports a held key (no display, or key polling switched off).
class NoKeyboard final : public KeyboardState
{
public:
    bool isDown(Key) const override { return false; }
};

} // namespace kvorn
