// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kde/KdeWindowSystem.h"

#include "plasma-window-management-client-protocol.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <unordered_map>
#include <vector>

namespace kvorn {

namespace {

// 16 adds nothing we read; 13 brings the windows' uuids, 4 the end of a window's first state.
constexpr std::uint32_t kPlasmaVersion = 16;

} // namespace

struct KdeWindowSystem::Private
{
    struct Window
    {
        Private *owner = nullptr;
        WindowId id = 0;
        org_kde_plasma_window *handle = nullptr;
        QString title;
        QString appId;
        bool active = false;
        WindowId parent = 0;
        // Until KWin has sent the first state, the window is not shown to the survey.
        bool shown = false;
    };

    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    org_kde_plasma_window_management *manager = nullptr;
    std::uint32_t version = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    std::vector<std::unique_ptr<Window>> windows;
    std::unordered_map<org_kde_plasma_window *, Window *> byHandle;
    std::unordered_map<WindowId, Window *> byId;
    WindowId nextId = 1;
    std::uint64_t changes = 1;
    std::function<void()> changeHandler;

    ~Private() { release(); }

    void release()
    {
        notifier.reset();
        for (const auto &w : windows)
            destroyHandle(w->handle);
        windows.clear();
        byHandle.clear();
        byId.clear();
        if (manager)
            org_kde_plasma_window_management_destroy(manager);
        manager = nullptr;
        if (registry)
            wl_registry_destroy(registry);
        registry = nullptr;
        if (display)
            wl_display_disconnect(display);
        display = nullptr;
    }

    void destroyHandle(org_kde_plasma_window *handle) const
    {
        if (version >= 4)
            org_kde_plasma_window_destroy(handle);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy *>(handle));
    }

    void changed()
    {
        ++changes;
        if (changeHandler)
            changeHandler();
    }

    Window *shownWindow(WindowId id) const
    {
        const auto it = byId.find(id);
        return it != byId.end() && it->second->shown ? it->second : nullptr;
    }

    void track(org_kde_plasma_window *handle)
    {
        auto w = std::make_unique<Window>();
        w->owner = this;
        w->id = nextId++;
        w->handle = handle;
        byHandle[handle] = w.get();
        byId[w->id] = w.get();
        org_kde_plasma_window_add_listener(handle, &kWindowListener, w.get());
        windows.push_back(std::move(w));
    }

    void remove(Window *gone)
    {
        const bool wasShown = gone->shown;
        byHandle.erase(gone->handle);
        byId.erase(gone->id);
        destroyHandle(gone->handle);
        for (const auto &w : windows) {
            if (w->parent == gone->id)
                w->parent = 0;
        }
        std::erase_if(windows, [gone](const auto &w) { return w.get() == gone; });
        if (wasShown)
            changed();
    }

    void pump()
    {
        if (!display)
            return;
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN))
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_pending(display);
        if (wl_display_get_error(display) != 0)
            lost();
    }

    // KWin went away or broke the protocol: an empty desktop from now on.
    void lost()
    {
        release();
        changed();
    }

    void roundTrip()
    {
        if (display && wl_display_roundtrip(display) < 0)
            lost();
    }

    // A shown window's detail changed.
    static void update(Window *w)
    {
        if (w->shown)
            w->owner->changed();
    }

    static void onTitle(void *data, org_kde_plasma_window *, const char *title)
    {
        auto *w = static_cast<Window *>(data);
        w->title = QString::fromUtf8(title);
        update(w);
    }
    static void onAppId(void *data, org_kde_plasma_window *, const char *appId)
    {
        auto *w = static_cast<Window *>(data);
        w->appId = QString::fromUtf8(appId);
        update(w);
    }
    static void onState(void *data, org_kde_plasma_window *, std::uint32_t flags)
    {
        auto *w = static_cast<Window *>(data);
        const bool active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        if (active != w->active) {
            w->active = active;
            update(w);
        }
    }
    static void onVirtualDesktop(void *, org_kde_plasma_window *, std::int32_t) {}
    static void onThemedIcon(void *, org_kde_plasma_window *, const char *) {}
    static void onUnmapped(void *data, org_kde_plasma_window *)
    {
        auto *w = static_cast<Window *>(data);
        w->owner->remove(w);
    }
    static void onInitialState(void *data, org_kde_plasma_window *)
    {
        auto *w = static_cast<Window *>(data);
        w->shown = true;
        w->owner->changed();
    }
    static void onParent(void *data, org_kde_plasma_window *, org_kde_plasma_window *parent)
    {
        auto *w = static_cast<Window *>(data);
        w->parent = 0;
        if (parent) {
            const auto it = w->owner->byHandle.find(parent);
            if (it != w->owner->byHandle.end())
                w->parent = it->second->id;
        }
        update(w);
    }
    static void onGeometry(void *, org_kde_plasma_window *, std::int32_t, std::int32_t,
                           std::uint32_t, std::uint32_t)
    {
    }
    static void onIcon(void *, org_kde_plasma_window *) {}
    static void onPid(void *, org_kde_plasma_window *, std::uint32_t) {}
    static void onDesktopEntered(void *, org_kde_plasma_window *, const char *) {}
    static void onDesktopLeft(void *, org_kde_plasma_window *, const char *) {}
    static void onMenu(void *, org_kde_plasma_window *, const char *, const char *) {}
    static void onActivityEntered(void *, org_kde_plasma_window *, const char *) {}
    static void onActivityLeft(void *, org_kde_plasma_window *, const char *) {}
    static void onResourceName(void *, org_kde_plasma_window *, const char *) {}

    static constexpr org_kde_plasma_window_listener kWindowListener = {
        .title_changed = onTitle,
        .app_id_changed = onAppId,
        .state_changed = onState,
        .virtual_desktop_changed = onVirtualDesktop,
        .themed_icon_name_changed = onThemedIcon,
        .unmapped = onUnmapped,
        .initial_state = onInitialState,
        .parent_window = onParent,
        .geometry = onGeometry,
        .icon_changed = onIcon,
        .pid_changed = onPid,
        .virtual_desktop_entered = onDesktopEntered,
        .virtual_desktop_left = onDesktopLeft,
        .application_menu = onMenu,
        .activity_entered = onActivityEntered,
        .activity_left = onActivityLeft,
        .resource_name_changed = onResourceName,
    };

    static void onShowDesktop(void *, org_kde_plasma_window_management *, std::uint32_t) {}
    static void onWindow(void *data, org_kde_plasma_window_management *manager, std::uint32_t id)
    {
        auto *d = static_cast<Private *>(data);
        // From version 13 on every window comes again with its uuid, the way to ask for it.
        if (d->version < 13)
            d->track(org_kde_plasma_window_management_get_window(manager, id));
    }
    static void onStacking(void *, org_kde_plasma_window_management *, wl_array *) {}
    static void onStackingUuid(void *, org_kde_plasma_window_management *, const char *) {}
    static void onWindowUuid(void *data, org_kde_plasma_window_management *manager,
                             std::uint32_t, const char *uuid)
    {
        auto *d = static_cast<Private *>(data);
        d->track(org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
    }
    static constexpr org_kde_plasma_window_management_listener kManagerListener = {
        .show_desktop_changed = onShowDesktop,
        .window = onWindow,
        .stacking_order_changed = onStacking,
        .stacking_order_uuid_changed = onStackingUuid,
        .window_with_uuid = onWindowUuid,
    };

    static void onGlobal(void *data, wl_registry *registry, std::uint32_t name,
                         const char *interface, std::uint32_t version)
    {
        auto *d = static_cast<Private *>(data);
        if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 &&
            !d->manager) {
            d->version = std::min(version, kPlasmaVersion);
            d->manager = static_cast<org_kde_plasma_window_management *>(wl_registry_bind(
                registry, name, &org_kde_plasma_window_management_interface, d->version));
            org_kde_plasma_window_management_add_listener(d->manager, &kManagerListener, d);
        }
    }
    static void onGlobalRemove(void *, wl_registry *, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener = {
        .global = onGlobal,
        .global_remove = onGlobalRemove,
    };
};

KdeWindowSystem::KdeWindowSystem(const char *displayName) : d(std::make_unique<Private>())
{
    d->display = wl_display_connect(displayName);
    if (!d->display)
        return;
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &Private::kRegistryListener, d.get());
    // The globals; then the windows; then each window's first state.
    d->roundTrip();
    if (d->manager) {
        d->roundTrip();
        d->roundTrip();
    }
    if (d->display && QCoreApplication::instance()) {
        d->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(d->display),
                                                        QSocketNotifier::Read);
        QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                         [this] { d->pump(); });
    }
}

KdeWindowSystem::~KdeWindowSystem() = default;

bool KdeWindowSystem::connected() const
{
    return d->display != nullptr;
}

bool KdeWindowSystem::offersWindows() const
{
    return d->manager != nullptr;
}

void KdeWindowSystem::processPendingEvents()
{
    d->pump();
}

void KdeWindowSystem::sync()
{
    d->roundTrip();
}

QList<WindowId> KdeWindowSystem::titledWindows()
{
    d->pump();
    QList<WindowId> ids;
    for (const auto &w : d->windows) {
        if (w->shown && !w->title.isEmpty())
            ids.append(w->id);
    }
    return ids;
}

QList<WindowId> KdeWindowSystem::descendants(WindowId)
{
    return {};
}

QString KdeWindowSystem::title(WindowId window)
{
    const Private::Window *w = d->shownWindow(window);
    return w ? w->title : QString();
}

WindowClass KdeWindowSystem::windowClass(WindowId window)
{
    const Private::Window *w = d->shownWindow(window);
    return w ? WindowClass{w->appId, w->appId, true} : WindowClass{};
}

QString KdeWindowSystem::staticText(WindowId)
{
    return {};
}

WindowId KdeWindowSystem::transientFor(WindowId window)
{
    const Private::Window *w = d->shownWindow(window);
    return w ? w->parent : 0;
}

bool KdeWindowSystem::isDialog(WindowId)
{
    return false;
}

bool KdeWindowSystem::requestClose(WindowId window)
{
    const Private::Window *w = d->shownWindow(window);
    if (!w || !d->display)
        return false;
    org_kde_plasma_window_close(w->handle);
    wl_display_flush(d->display);
    return true;
}

bool KdeWindowSystem::activate(WindowId window)
{
    const Private::Window *w = d->shownWindow(window);
    if (!w || !d->display)
        return false;
    org_kde_plasma_window_set_state(w->handle, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    wl_display_flush(d->display);
    return true;
}

bool KdeWindowSystem::sendKey(WindowId, DialogKey)
{
    // Wayland lets no client type into another one's window.
    return false;
}

WindowId KdeWindowSystem::foregroundWindow()
{
    d->pump();
    for (const auto &w : d->windows) {
        if (w->shown && w->active)
            return w->id;
    }
    return 0;
}

QString KdeWindowSystem::address(WindowId)
{
    return {};
}

std::uint64_t KdeWindowSystem::changeCount()
{
    d->pump();
    return d->changes;
}

void KdeWindowSystem::setChangeHandler(std::function<void()> handler)
{
    d->changeHandler = std::move(handler);
}

} // namespace kvorn
