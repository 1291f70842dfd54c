// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's popup killer against devilspie2, the established X11 window-rule
// daemon, in one run: each contender on an Xvfb display of its own (with openbox), the
// cases alternating between them. An observer of its own owns the windows and times, from
// a window's map (or its retitle) to the close request the window manager hands it:
//
//   new      a window opens with a black-listed title
//   retitle  a window opens as "Loading…" and takes a black-listed title 300 ms later
//   burst    20 black-listed windows open at once (per window; and bursts with a window
//            waiting over 100 ms)
//   launch   a black-listed window is open when the contender starts: start to close
//            (K-Vorn also with 100,000-entry lists)
//   idle     CPU used in 20 s with 10 windows open, as a share of one core
//
// devilspie2 comes from Debian (`apt-get install devilspie2`; `./kvorn bench` installs it).
// Without it only K-Vorn's column is measured.
//
// Usage: bench_versus_daemon [rounds (30)]
#include "EventLoopTiming.h"
#include "fakes/TestEnv.h"
#include "x11/VirtualDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace kvorn;
using namespace kvorn::test;
using kvorn::bench::percentile;

namespace {

QElapsedTimer g_clock;

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

// Owns the windows on one display: opens, retitles and destroys them, and notes when the
// window manager passes a close request on.
class Observer
{
public:
    explicit Observer(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_utf8 = intern("UTF8_STRING");
        m_netWmName = intern("_NET_WM_NAME");
        m_protocols = intern("WM_PROTOCOLS");
        m_delete = intern("WM_DELETE_WINDOW");
    }
    ~Observer()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ok() const { return m_screen != nullptr; }

    struct Window
    {
        double mapped = -1;
        double closeAsked = -1;
    };

    xcb_window_t open(const QByteArray &title)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const uint32_t values[] = {m_screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_screen->root, 0, 0, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        static const char kClass[] = "chromium\0Chromium";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof(kClass), kClass);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, m_protocols, XCB_ATOM_ATOM, 32, 1,
                            &m_delete);
        setTitle(w, title);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        m_windows[w] = Window{};
        return w;
    }
    void setTitle(xcb_window_t w, const QByteArray &title)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, m_netWmName, m_utf8, 8,
                            uint32_t(title.size()), title.constData());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.constData());
        xcb_flush(m_c);
    }
    void close(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        xcb_flush(m_c);
        m_windows.erase(w);
    }
    const Window &window(xcb_window_t w) { return m_windows[w]; }

    /// Takes in events until `done()` or the time is up.
    template <class Done> void waitUntil(double deadlineMs, Done done)
    {
        for (;;) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                take(e);
                std::free(e);
            }
            if (done() || nowMs() >= deadlineMs)
                return;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, std::max(1, int(deadlineMs - nowMs())));
        }
    }
    void settle(double ms)
    {
        waitUntil(nowMs() + ms, [] { return false; });
    }

private:
    void take(const xcb_generic_event_t *e)
    {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto *m = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            const auto it = m_windows.find(m->window);
            if (it != m_windows.end() && it->second.mapped < 0)
                it->second.mapped = nowMs();
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
            const auto it = m_windows.find(m->window);
            if (m->type == m_protocols && m->data.data32[0] == m_delete &&
                it != m_windows.end() && it->second.closeAsked < 0)
                it->second.closeAsked = nowMs();
        }
    }
    xcb_atom_t intern(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : XCB_NONE;
        std::free(r);
        return atom;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_atom_t m_utf8 = XCB_NONE, m_netWmName = XCB_NONE, m_protocols = XCB_NONE,
               m_delete = XCB_NONE;
    std::map<xcb_window_t, Window> m_windows;
};

// One contender: a program started on its display with the rule "close windows whose
// title holds 'casino'".
class Contender
{
public:
    Contender(QString name, const VirtualDisplay &display) : m_name(std::move(name))
    {
        m_env = display.environment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    virtual ~Contender() { stop(); }
    const QString &name() const { return m_name; }

    virtual void start() = 0;
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    /// Lets the contender settle after its start: its first survey and its timers.
    void warmUp(Observer &observer) { observer.settle(1500); }
    qint64 pid() const { return m_process.processId(); }

protected:
    QString m_name;
    QProcessEnvironment m_env;
    QProcess m_process;
};

class KVorn final : public Contender
{
public:
    KVorn(const VirtualDisplay &display, int fillerEntries) : Contender(QStringLiteral("K-Vorn"), display)
    {
        const QString runtime = m_home.root() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_env.insert(QStringLiteral("KVORN_HOME"), m_home.programFolder());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.configFolder());
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.root() + QStringLiteral("/data"));
        // No tip window, no tray question: the program starts straight into its work.
        QDir().mkpath(m_home.configFolder() + QStringLiteral("/kvorn"));
        QFile ini(m_home.settingsFile());
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Options]\nShow Tips at Startup=0\nTipofDay=False\n");
        QDir().mkpath(m_home.programFolder());
        QFile list(m_home.programFolder() + QStringLiteral("/spamlist.kbl"));
        if (list.open(QIODevice::WriteOnly)) {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> letter(0, 25);
            QByteArray text;
            for (int i = 0; i < fillerEntries; ++i) {
                QByteArray word;
                for (int k = 0; k < 10; ++k)
                    word += char('a' + letter(rng));
                text += (i % 4 == 0 ? "1\xff*" + word + "*" : "1\xff" + word) +
                        "\xff" "01/01/01\xff" "01/01/01\r\n";
            }
            text += "1\xff*casino*\xff" "01/01/01\xff" "01/01/01\r\n";
            list.write(text);
        }
        if (fillerEntries > 0) {
            QFile white(m_home.programFolder() + QStringLiteral("/spamex.kbl"));
            if (white.open(QIODevice::WriteOnly)) {
                QByteArray text;
                for (int i = 0; i < fillerEntries; ++i)
                    text += "1\xff" "white entry " + QByteArray::number(i) +
                            "\xff" "01/01/01\xff" "01/01/01\r\n";
                white.write(text);
            }
        }
    }
    void start() override
    {
        m_process.setProcessEnvironment(m_env);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(KVORN_BINARY_DIR "/src/app/kvorn"), {});
    }

private:
    TestEnv m_home;
};

class DevilsPie final : public Contender
{
public:
    explicit DevilsPie(const VirtualDisplay &display) : Contender(QStringLiteral("devilspie2"), display)
    {
        QFile rules(m_folder.path() + QStringLiteral("/rules.lua"));
        if (rules.open(QIODevice::WriteOnly))
            rules.write("if string.find(string.lower(get_window_name()), \"casino\") then\n"
                        "  close_window()\nend\n");
    }
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("devilspie2")).isEmpty();
    }
    void start() override
    {
        m_process.setProcessEnvironment(m_env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("devilspie2"), {QStringLiteral("-f"), m_folder.path()});
    }

private:
    QTemporaryDir m_folder;
};

struct Figures
{
    std::vector<double> ms;
    int missed = 0;
    int stalls = 0; ///< bursts with a window waiting over 100 ms
    double idleShare = -1;

    QString text() const
    {
        if (idleShare >= 0)
            return QString::asprintf("%.4f %%", idleShare);
        if (ms.empty())
            return missed ? QStringLiteral("missed %1 of %1").arg(missed) : QStringLiteral("-");
        QString out = QString::asprintf("%.1f / %.1f / %.1f", percentile(ms, 0.5), percentile(ms, 0.95),
                                        *std::max_element(ms.begin(), ms.end()));
        if (missed)
            out += QStringLiteral(", missed %1 of %2").arg(missed).arg(missed + int(ms.size()));
        return out;
    }
};

const QByteArray kBlackTitle = "Free Casino Bonus - Chromium";
constexpr double kMissAfterMs = 1500;

void newWindow(Observer &o, Figures &f)
{
    const xcb_window_t w = o.open(kBlackTitle);
    o.waitUntil(nowMs() + kMissAfterMs, [&] { return o.window(w).closeAsked >= 0; });
    const auto &win = o.window(w);
    if (win.closeAsked >= 0 && win.mapped >= 0)
        f.ms.push_back(std::max(0.0, win.closeAsked - win.mapped));
    else
        ++f.missed;
    o.close(w);
}

void retitle(Observer &o, Figures &f)
{
    const xcb_window_t w = o.open("Loading\xe2\x80\xa6 - Chromium");
    o.settle(300);
    const double at = nowMs();
    o.setTitle(w, kBlackTitle);
    o.waitUntil(at + kMissAfterMs, [&] { return o.window(w).closeAsked >= 0; });
    if (o.window(w).closeAsked >= 0)
        f.ms.push_back(o.window(w).closeAsked - at);
    else
        ++f.missed;
    o.close(w);
}

void burst(Observer &o, Figures &f)
{
    std::vector<xcb_window_t> ws;
    for (int i = 0; i < 20; ++i)
        ws.push_back(o.open("Casino " + QByteArray::number(i) + " - Chromium"));
    o.waitUntil(nowMs() + 3000, [&] {
        return std::all_of(ws.begin(), ws.end(), [&](xcb_window_t w) { return o.window(w).closeAsked >= 0; });
    });
    double worst = 0;
    for (const xcb_window_t w : ws) {
        const auto &win = o.window(w);
        if (win.closeAsked >= 0 && win.mapped >= 0) {
            const double ms = std::max(0.0, win.closeAsked - win.mapped);
            f.ms.push_back(ms);
            worst = std::max(worst, ms);
        } else {
            ++f.missed;
        }
        o.close(w);
    }
    if (worst > 100)
        ++f.stalls;
}

void launch(Contender &c, Observer &o, Figures &f)
{
    const xcb_window_t w = o.open(kBlackTitle);
    o.settle(300);
    const double at = nowMs();
    c.start();
    o.waitUntil(at + 5000, [&] { return o.window(w).closeAsked >= 0; });
    if (o.window(w).closeAsked >= 0)
        f.ms.push_back(o.window(w).closeAsked - at);
    else
        ++f.missed;
    o.close(w);
    c.stop();
}

// CPU time from the scheduler (nanoseconds), finer than the clock ticks of /proc/PID/stat.
double cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

void idle(Contender &c, Observer &o, Figures &f, int seconds)
{
    std::vector<xcb_window_t> ws;
    for (int i = 0; i < 10; ++i)
        ws.push_back(o.open("News " + QByteArray::number(i) + " - Chromium"));
    o.settle(2000);
    const double cpu = cpuMs(c.pid());
    const double at = nowMs();
    o.settle(seconds * 1000.0);
    f.idleShare = (cpuMs(c.pid()) - cpu) / (nowMs() - at) * 100;
    for (const xcb_window_t w : ws)
        o.close(w);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    g_clock.start();

    const bool withDaemon = DevilsPie::available();
    if (!withDaemon)
        std::printf("devilspie2 is not installed (apt-get install devilspie2): K-Vorn alone\n");

    struct Side
    {
        std::unique_ptr<VirtualDisplay> display;
        std::unique_ptr<Observer> observer;
        std::unique_ptr<Contender> contender;
        std::map<QString, Figures> figures;
    };
    std::vector<Side> sides(withDaemon ? 2 : 1);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        Side &s = sides[i];
        s.display = std::make_unique<VirtualDisplay>();
        if (!s.display->isReady()) {
            std::fprintf(stderr, "no display: %s\n", qPrintable(s.display->errorText()));
            return 1;
        }
        s.observer = std::make_unique<Observer>(s.display->name());
        if (!s.observer->ok())
            return 1;
        if (i == 0)
            s.contender = std::make_unique<KVorn>(*s.display, 0);
        else
            s.contender = std::make_unique<DevilsPie>(*s.display);
    }

    const QStringList cases{QStringLiteral("new window"), QStringLiteral("retitled after 300 ms"),
                            QStringLiteral("bursts of 20"), QStringLiteral("launch -> gone"),
                            QStringLiteral("launch -> gone, 100,000-entry lists"),
                            QStringLiteral("idle CPU, 10 windows (share of a core)")};

    // Launch first: the contenders are not running yet.
    const int launches = std::max(3, rounds / 6);
    for (int r = 0; r < launches; ++r) {
        for (Side &s : sides)
            launch(*s.contender, *s.observer, s.figures[cases[3]]);
    }
    {
        KVorn big(*sides[0].display, 100000);
        for (int r = 0; r < launches; ++r)
            launch(big, *sides[0].observer, sides[0].figures[cases[4]]);
    }

    for (Side &s : sides) {
        s.contender->start();
        s.contender->warmUp(*s.observer);
    }
    for (int r = 0; r < rounds; ++r) {
        for (Side &s : sides)
            newWindow(*s.observer, s.figures[cases[0]]);
        for (Side &s : sides)
            retitle(*s.observer, s.figures[cases[1]]);
        for (Side &s : sides)
            burst(*s.observer, s.figures[cases[2]]);
        for (Side &s : sides)
            s.observer->settle(100);
    }
    for (Side &s : sides)
        idle(*s.contender, *s.observer, s.figures[cases[5]], 20);

    std::printf("\n%-40s | %-34s | %s\n", "case (median / p95 / worst ms)", "K-Vorn",
                withDaemon ? "devilspie2" : "");
    for (const QString &name : cases) {
        QString line = QStringLiteral("%1 | %2 | %3")
                           .arg(name, -40)
                           .arg(sides[0].figures[name].text(), -34)
                           .arg(withDaemon ? sides[1].figures[name].text() : QString());
        std::printf("%s\n", qPrintable(line));
    }
    std::printf("bursts with a window waiting over 100 ms: K-Vorn %d of %d",
                sides[0].figures[cases[2]].stalls, rounds);
    if (withDaemon)
        std::printf(", devilspie2 %d of %d", sides[1].figures[cases[2]].stalls, rounds);
    std::printf("\n");
    for (Side &s : sides)
        s.contender->stop();
    return 0;
}
