// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardState.h"

#include <array>
#include <memory>

struct xcb_connection_t;

namespace kvorn {

/// Key state read from the X server's keymap (no global grabs needed). Where the server
/// has the keyboard extension (XKB), presses and releases of the modifier keys are told
/// as they happen, so that the keymap need not be read while no modifier is held.
class X11KeyboardState final : public KeyboardState
{
public:
    /// Uses its own connection to the display; with no display every key reads as up.
    explicit X11KeyboardState(const char *displayName = nullptr);
    ~X11KeyboardState() override;
    X11KeyboardState(const X11KeyboardState &) = delete;
    X11KeyboardState &operator=(const X11KeyboardState &) = delete;

    bool isDown(Key key) const override;
    bool tellsControlChanges() const override;
    void setChangeListener(std::function<void()> listener) override;
    bool connected() const { return m_connection != nullptr; }

private:
    struct Watch;

    xcb_connection_t *m_connection = nullptr;
    // Key codes of each key (a key can sit on two codes, as left and right Ctrl do).
    std::array<std::array<unsigned char, 2>, 8> m_codes{};
    std::unique_ptr<Watch> m_watch;
};

} // namespace kvorn
