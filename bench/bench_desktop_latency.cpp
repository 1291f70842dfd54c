// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the popup killer follows a retitle on GNOME Shell and on KDE Plasma: each desktop
// runs headless as an unprivileged user (as the desktop tests run it), 20 harmless browser
// windows stay open, and a plain Wayland window that opened as "Untitled" is retitled into
// a black-listed pop-up again and again; the time from its retitle (stamped by the window
// itself) to the killer's close request is measured with the program's own timers running.
// Then the killer is left alone with the 20 windows to measure what it costs while nothing
// happens.
//
// Usage: bench_desktop_latency [samples (30)] [idle seconds (20)] [gnome|kde (both)]
#include "EventLoopTiming.h"
#include "KillerRig.h"
#include "desktops/HeadlessGnome.h"
#include "desktops/HeadlessKwin.h"
#include "platform/gnome/GnomeWindowSystem.h"
#include "platform/kde/KdeWindowSystem.h"
#include "x11/CpuTime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <vector>

using namespace kvorn;
using namespace kvorn::test;
using kvorn::bench::percentile;
using kvorn::bench::runFor;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The real window system, noting when the killer asks a window to close.
class TimedWindows final : public WindowSystem
{
public:
    explicit TimedWindows(WindowSystem &real) : m_real(real) {}

    QList<WindowId> titledWindows() override
    {
        ++surveys;
        return m_real.titledWindows();
    }
    QList<WindowId> descendants(WindowId w) override { return m_real.descendants(w); }
    QString title(WindowId w) override { return m_real.title(w); }
    WindowClass windowClass(WindowId w) override { return m_real.windowClass(w); }
    QString staticText(WindowId w) override { return m_real.staticText(w); }
    WindowId transientFor(WindowId w) override { return m_real.transientFor(w); }
    bool isDialog(WindowId w) override { return m_real.isDialog(w); }
    bool announcesChanges() const override { return m_real.announcesChanges(); }
    bool requestClose(WindowId w) override
    {
        closes.push_back(monotonicNs());
        return m_real.requestClose(w);
    }
    bool activate(WindowId w) override { return m_real.activate(w); }
    bool sendKey(WindowId w, DialogKey key) override { return m_real.sendKey(w, key); }
    WindowId foregroundWindow() override { return m_real.foregroundWindow(); }
    QString address(WindowId w) override { return m_real.address(w); }
    std::uint64_t changeCount() override { return m_real.changeCount(); }
    void setChangeHandler(std::function<void()> handler) override
    {
        m_real.setChangeHandler(std::move(handler));
    }

    std::vector<qint64> closes;
    std::uint64_t surveys = 0;

private:
    WindowSystem &m_real;
};

bool seen(WindowSystem &windows, const QString &title)
{
    for (const WindowId id : windows.titledWindows()) {
        if (windows.title(id) == title)
            return true;
    }
    return false;
}

// Runs the event loop until `done` or the time is up.
template <typename F>
bool runUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        runFor(1);
    return done();
}

// The measurements on one desktop; false when a target is missed.
bool measure(const char *desktop, WindowSystem &real, const QProcessEnvironment &env, int samples,
             int idleSeconds)
{
    TimedWindows windows(real);
    KillerRig rig(windows);
    std::vector<qint64> news;
    windows.setChangeHandler([&rig, &news] {
        news.push_back(monotonicNs());
        rig.loop.windowsChanged();
    });
    // As the program runs it on a Wayland desktop that announces its changes.
    rig.loop.setNewsDriven(true);
    rig.core.controller.load();
    rig.blackList(QStringLiteral("*casino*"));

    // The crowd lives in one process of its own, as a browser's windows would.
    WaylandTestWindow crowd(env, QStringLiteral("chromium"), QStringLiteral("Page %1 - Chromium"), 20);
    crowd.waitShown();
    runUntil([&] { return windows.titledWindows().size() >= 20; }, 10000);

    std::vector<double> latencies;
    std::vector<double> ours;
    int missed = 0;
    for (int i = 0; i < samples; ++i) {
        WaylandTestWindow popup(env, QStringLiteral("chromium"), QStringLiteral("Untitled"));
        popup.waitShown();
        if (!runUntil([&] { return seen(windows, QStringLiteral("Untitled")); }, 5000)) {
            ++missed;
            continue;
        }
        runFor(50);
        const std::size_t before = windows.closes.size();
        popup.retitle(QStringLiteral("Free Casino Bonus %1 - Chromium").arg(i));
        if (!runUntil([&] { return windows.closes.size() > before; }, 5000)) {
            ++missed;
            continue;
        }
        const qint64 titled = popup.waitTitled();
        if (titled < 0) {
            ++missed;
            continue;
        }
        latencies.push_back(double(windows.closes[before] - titled) / 1e6);
        // The desktop's part ends when its news reaches this process.
        const auto arrived = std::lower_bound(news.begin(), news.end(), titled);
        if (arrived != news.end() && *arrived <= windows.closes[before])
            ours.push_back(double(windows.closes[before] - *arrived) / 1e6);
        popup.waitForEnd(3000);
        runUntil([&] { return !seen(windows, QStringLiteral("Free Casino Bonus %1 - Chromium").arg(i)); }, 3000);
    }
    const double median = percentile(latencies, 0.5);
    const double p95 = percentile(latencies, 0.95);
    std::printf("%s: retitle to close request, %zu samples (%d missed): median %.2f ms, p95 %.2f ms, "
                "max %.2f ms (target: median under 5 ms)\n",
                desktop, latencies.size(), missed, median, p95, percentile(latencies, 1.0));
    std::printf("%s:   of which K-Vorn's part (news received to close request): median %.3f ms, "
                "p95 %.3f ms\n",
                desktop, percentile(ours, 0.5), percentile(ours, 0.95));

    // Settle, then the idle killer with the 20 windows open.
    runFor(1000);
    const std::uint64_t surveys0 = windows.surveys;
    const double cpu0 = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    runFor(idleSeconds * 1000);
    const double wall = double(idle.elapsed()) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    const double share = 100.0 * cpu / wall;
    std::printf("%s: idle killer with 20 windows: %.4f s CPU in %.1f s = %.4f %% of one core "
                "(target under 0.02 %%), %llu surveys read the windows\n",
                desktop, cpu, wall, share,
                static_cast<unsigned long long>(windows.surveys - surveys0));
    std::fflush(stdout);
    windows.setChangeHandler({});
    return missed == 0 && median < 5.0 && share < 0.02;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    bool ok = true;
    if (only.isEmpty() || only == "gnome") {
        HeadlessGnome gnome;
        if (!gnome.start()) {
            std::fprintf(stderr, "GNOME Shell: %s\n", qPrintable(gnome.errorText()));
            return 1;
        }
        GnomeWindowSystem windows(gnome.session().bus());
        ok = measure("GNOME Shell", windows, gnome.clientEnvironment(), samples, idleSeconds) && ok;
    }
    if (only.isEmpty() || only == "kde") {
        // This process is named by no desktop entry: this KWin grants everyone the list.
        HeadlessKwin kwin(true);
        if (!kwin.start()) {
            std::fprintf(stderr, "KWin: %s\n", qPrintable(kwin.errorText()));
            return 1;
        }
        KdeWindowSystem windows(QFile::encodeName(kwin.socket()).constData());
        if (!windows.offersWindows()) {
            std::fprintf(stderr, "KWin does not grant the window list\n");
            return 1;
        }
        ok = measure("KDE Plasma", windows, kwin.clientEnvironment(), samples, idleSeconds) && ok;
    }
    return ok ? 0 : 2;
}
