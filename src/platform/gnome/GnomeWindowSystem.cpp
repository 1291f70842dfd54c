// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeWindowSystem.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

#include <unordered_map>
#include <vector>

namespace kvorn {

namespace {

const QString kWatchService = QStringLiteral("org.kvorn.WindowWatch");
const QString kWatchPath = QStringLiteral("/org/kvorn/WindowWatch");
const QString kWatchInterface = QStringLiteral("org.kvorn.WindowWatch1");

// One window as the extension describes it: (id, title, class, instance, app id, pid, type).
struct ShellWindow
{
    quint64 shellId = 0;
    QString title;
    QString wmClass;
    QString instance;
    QString appId;
    int pid = 0;
    QString clientType;
};

ShellWindow readWindow(const QDBusArgument &arg)
{
    ShellWindow w;
    arg.beginStructure();
    arg >> w.shellId >> w.title >> w.wmClass >> w.instance >> w.appId >> w.pid >> w.clientType;
    arg.endStructure();
    return w;
}

} // namespace

struct GnomeWindowSystem::Private
{
    struct Window
    {
        WindowId id = 0;
        ShellWindow shell;
    };

    QDBusConnection bus;
    bool skipX11 = false;
    bool nameOwned = false;
    bool watching = false;
    QString problem;
    std::unique_ptr<QDBusServiceWatcher> watcher;
    std::function<void()> changeHandler;

    // Oldest first, as the shell announced them.
    std::vector<Window> windows;
    std::unordered_map<quint64, WindowId> byShellId;
    WindowId nextId = 1;
    std::uint64_t changes = 1;
    // The serial the last full list was current to: older news is already in it.
    quint64 listedSerial = 0;

    explicit Private(QDBusConnection connection) : bus(std::move(connection)) {}

    const Window *find(WindowId id) const
    {
        for (const Window &w : windows) {
            if (w.id == id)
                return &w;
        }
        return nullptr;
    }

    bool wanted(const ShellWindow &w) const
    {
        return !(skipX11 && w.clientType == QLatin1String("x11"));
    }

    void changed()
    {
        ++changes;
        if (changeHandler)
            changeHandler();
    }

    void upsert(const ShellWindow &w)
    {
        if (!wanted(w))
            return;
        const auto known = byShellId.find(w.shellId);
        if (known != byShellId.end()) {
            for (Window &mine : windows) {
                if (mine.id == known->second) {
                    mine.shell = w;
                    break;
                }
            }
        } else {
            const WindowId id = nextId++;
            byShellId.emplace(w.shellId, id);
            windows.push_back({id, w});
        }
    }

    void remove(quint64 shellId)
    {
        const auto known = byShellId.find(shellId);
        if (known == byShellId.end())
            return;
        const WindowId id = known->second;
        byShellId.erase(known);
        std::erase_if(windows, [id](const Window &w) { return w.id == id; });
    }

    void clear()
    {
        windows.clear();
        byShellId.clear();
    }

    bool relist()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kWatchService, kWatchPath, kWatchInterface,
                                           QStringLiteral("List"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            watching = false;
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
                problem = QStringLiteral("the GNOME Shell window watch does not answer K-Vorn "
                                         "(another program holds its name)");
            else
                problem = QStringLiteral("the K-Vorn window watch of GNOME Shell is not on: "
                                         "run \"kvorn --desktop-setup\", then log out and in");
            clear();
            changed();
            return false;
        }
        // Ids the shell still shows keep their number here, so a detected entry stays.
        std::vector<Window> old;
        old.swap(windows);
        std::unordered_map<quint64, WindowId> oldIds;
        oldIds.swap(byShellId);
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            const ShellWindow w = readWindow(list);
            if (!wanted(w))
                continue;
            const auto kept = oldIds.find(w.shellId);
            const WindowId id = kept != oldIds.end() ? kept->second : nextId++;
            byShellId.emplace(w.shellId, id);
            windows.push_back({id, w});
        }
        list.endArray();
        listedSerial = reply.arguments().at(1).toULongLong();
        watching = true;
        problem.clear();
        changed();
        return true;
    }

    // The news of one signal, unless the last full list already holds it.
    bool fresh(const QDBusMessage &message) const
    {
        return watching && message.arguments().size() == 2 &&
               message.arguments().at(1).toULongLong() > listedSerial;
    }
};

QString GnomeWindowSystem::busName()
{
    return QStringLiteral("org.kvorn.KVorn");
}

QString GnomeWindowSystem::extensionUuid()
{
    return QStringLiteral("kvorn-windowwatch@kvorn.org");
}

GnomeWindowSystem::GnomeWindowSystem(QDBusConnection bus, bool skipX11, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(std::move(bus)))
{
    d->skipX11 = skipX11;
    if (!d->bus.isConnected()) {
        d->problem = QStringLiteral("no session bus");
        return;
    }
    d->nameOwned = d->bus.registerService(busName());
    if (!d->nameOwned) {
        d->problem = QStringLiteral("another program owns the bus name %1").arg(busName());
        return;
    }
    for (const auto &[name, slot] :
         {std::pair{QStringLiteral("WindowAdded"), SLOT(onWindowAdded(QDBusMessage))},
          std::pair{QStringLiteral("WindowChanged"), SLOT(onWindowChanged(QDBusMessage))},
          std::pair{QStringLiteral("WindowRemoved"), SLOT(onWindowRemoved(QDBusMessage))}})
        d->bus.connect(kWatchService, kWatchPath, kWatchInterface, name, this, slot);
    // The shell restarted or the extension was switched on or off: the list starts afresh.
    d->watcher = std::make_unique<QDBusServiceWatcher>(
        kWatchService, d->bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(d->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty()) {
                    d->watching = false;
                    d->problem = QStringLiteral("the K-Vorn window watch of GNOME Shell ended");
                    d->clear();
                    d->changed();
                } else {
                    d->relist();
                }
            });
    d->relist();
}

GnomeWindowSystem::~GnomeWindowSystem()
{
    if (d->nameOwned)
        d->bus.unregisterService(busName());
}

bool GnomeWindowSystem::watching() const
{
    return d->watching;
}

QString GnomeWindowSystem::problem() const
{
    return d->problem;
}

bool GnomeWindowSystem::relist()
{
    return d->nameOwned && d->relist();
}

void GnomeWindowSystem::onWindowAdded(const QDBusMessage &message)
{
    onWindowChanged(message);
}

void GnomeWindowSystem::onWindowChanged(const QDBusMessage &message)
{
    if (!d->fresh(message))
        return;
    d->upsert(readWindow(message.arguments().at(0).value<QDBusArgument>()));
    d->changed();
}

void GnomeWindowSystem::onWindowRemoved(const QDBusMessage &message)
{
    if (!d->fresh(message))
        return;
    d->remove(message.arguments().at(0).toULongLong());
    d->changed();
}

QList<WindowId> GnomeWindowSystem::titledWindows()
{
    QList<WindowId> ids;
    for (const Private::Window &w : d->windows) {
        if (!w.shell.title.isEmpty())
            ids.append(w.id);
    }
    return ids;
}

QList<WindowId> GnomeWindowSystem::descendants(WindowId)
{
    return {};
}

QString GnomeWindowSystem::title(WindowId window)
{
    const Private::Window *w = d->find(window);
    return w ? w->shell.title : QString();
}

WindowClass GnomeWindowSystem::windowClass(WindowId window)
{
    const Private::Window *w = d->find(window);
    if (!w)
        return {};
    // The shell gives a Wayland window's app id as its class.
    if (w->shell.clientType == QLatin1String("wayland"))
        return WindowClass{w->shell.wmClass, w->shell.wmClass, true};
    return WindowClass{w->shell.instance, w->shell.wmClass, false};
}

QString GnomeWindowSystem::staticText(WindowId)
{
    return {};
}

WindowId GnomeWindowSystem::transientFor(WindowId)
{
    return 0;
}

bool GnomeWindowSystem::isDialog(WindowId)
{
    return false;
}

bool GnomeWindowSystem::requestClose(WindowId window)
{
    const Private::Window *w = d->find(window);
    if (!w || !d->watching)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kWatchService, kWatchPath, kWatchInterface,
                                                       QStringLiteral("Close"));
    call << QVariant::fromValue(w->shell.shellId);
    // Not waited for: the window's going is news the extension sends anyway.
    d->bus.asyncCall(call);
    return true;
}

bool GnomeWindowSystem::activate(WindowId)
{
    return false;
}

bool GnomeWindowSystem::sendKey(WindowId, DialogKey)
{
    // Wayland lets no client type into another one's window.
    return false;
}

WindowId GnomeWindowSystem::foregroundWindow()
{
    return 0;
}

QString GnomeWindowSystem::address(WindowId)
{
    return {};
}

std::uint64_t GnomeWindowSystem::changeCount()
{
    return d->changes;
}

void GnomeWindowSystem::setChangeHandler(std::function<void()> handler)
{
    d->changeHandler = std::move(handler);
}

} // namespace kvorn
