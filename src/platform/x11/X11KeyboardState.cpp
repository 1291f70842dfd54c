// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11KeyboardState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The keyboard extension's header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <utility>

namespace kvorn {

namespace {
struct KeyDef
{
    Key key;
    xcb_keysym_t first;
    xcb_keysym_t second;
};
constexpr KeyDef kKeys[] = {
    {Key::Control, XK_Control_L, XK_Control_R}, {Key::Shift, XK_Shift_L, XK_Shift_R},
    {Key::Alt, XK_Alt_L, XK_Alt_R},             {Key::Z, XK_z, XK_Z},
    {Key::X, XK_x, XK_X},                       {Key::F12, XK_F12, XK_F12},
    {Key::Escape, XK_Escape, XK_Escape},        {Key::B, XK_b, XK_B},
};

unsigned char firstCode(xcb_key_symbols_t *symbols, xcb_keysym_t sym)
{
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
    if (!codes)
        return 0;
    const unsigned char code = codes[0];
    std::free(codes);
    return code;
}
} // namespace

// The modifier news from the keyboard extension.
struct X11KeyboardState::Watch
{
    xcb_connection_t *c = nullptr;
    uint8_t xkbEvent = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    QMetaObject::Connection beforeWaiting;
    std::function<void()> listener;

    static std::unique_ptr<Watch> start(xcb_connection_t *c)
    {
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        if (!xkb || !xkb->present || !QCoreApplication::instance())
            return nullptr;
        std::free(xcb_xkb_use_extension_reply(
            c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        // Only the modifiers that are held (not latched or locked ones, and no pointer
        // buttons): a click or Caps Lock must not wake the program.
        xcb_xkb_select_events_details_t details{};
        details.affectState = XCB_XKB_STATE_PART_MODIFIER_BASE;
        details.stateDetails = XCB_XKB_STATE_PART_MODIFIER_BASE;
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_xkb_select_events_aux_checked(c, XCB_XKB_ID_USE_CORE_KBD,
                                                 XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                                                 &details));
        if (error) {
            std::free(error);
            return nullptr;
        }
        auto watch = std::make_unique<Watch>();
        watch->c = c;
        watch->xkbEvent = xkb->first_event;
        watch->notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        Watch *w = watch.get();
        QObject::connect(w->notifier.get(), &QSocketNotifier::activated, w->notifier.get(),
                         [w] { w->take(false); });
        // A keymap read may have taken news out of the socket into xcb's queue, where the
        // notifier cannot see it.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            w->beforeWaiting =
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                 w->notifier.get(), [w] { w->take(true); });
        return watch;
    }

    ~Watch() { QObject::disconnect(beforeWaiting); }

    void take(bool queuedOnly)
    {
        if (xcb_connection_has_error(c))
            return;
        bool changed = false;
        while (xcb_generic_event_t *event =
                   queuedOnly ? xcb_poll_for_queued_event(c) : xcb_poll_for_event(c)) {
            const auto *e = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
            if ((event->response_type & 0x7f) == xkbEvent && e->xkbType == XCB_XKB_STATE_NOTIFY)
                changed = true;
            std::free(event);
        }
        if (changed && listener)
            listener();
    }
};

X11KeyboardState::X11KeyboardState(const char *displayName)
{
    xcb_connection_t *connection = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    for (const KeyDef &def : kKeys) {
        auto &codes = m_codes[static_cast<size_t>(def.key)];
        codes[0] = firstCode(symbols, def.first);
        codes[1] = firstCode(symbols, def.second);
    }
    xcb_key_symbols_free(symbols);
    m_watch = Watch::start(m_connection);
}

X11KeyboardState::~X11KeyboardState()
{
    m_watch.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11KeyboardState::isDown(Key key) const
{
    if (!m_connection)
        return false;
    xcb_query_keymap_reply_t *reply =
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (!reply)
        return false;
    bool down = false;
    for (const unsigned char code : m_codes[static_cast<size_t>(key)]) {
        if (code != 0 && (reply->keys[code / 8] & (1 << (code % 8))))
            down = true;
    }
    std::free(reply);
    return down;
}

bool X11KeyboardState::tellsControlChanges() const
{
    return m_watch != nullptr;
}

void X11KeyboardState::setChangeListener(std::function<void()> listener)
{
    if (m_watch)
        m_watch->listener = std::move(listener);
}

} // namespace kvorn
