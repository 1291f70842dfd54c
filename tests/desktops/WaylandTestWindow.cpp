// SPDX-License-Identifier: GPL-3.0-or-later
// A plain native Wayland window for the desktop tests: a Qt window with a chosen app id and
// title that ends when the desktop closes it.
//
// Usage: kvorn_waylandwindow APP_ID TITLE [COUNT]
// With COUNT, that many windows, "%1" in TITLE standing for 1 ... COUNT (a crowd for benchmarks,
// in one process so that it costs the measured program no child processes to watch).
// Commands on stdin, one a line: "title <text>" retitles it, "quit" ends it; end of input
// ends it too. Prints "shown" once the window is on the screen, and "titled <ns>" after each
// retitle, the time it was made in nanoseconds of CLOCK_MONOTONIC (for latency benchmarks).
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <ctime>
#include <unistd.h>

namespace {

class Window final : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x30, 0x60, 0x90));
    }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_shown) {
            m_shown = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    }

private:
    bool m_shown = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kvorn_waylandwindow APP_ID TITLE [COUNT]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    // On Wayland the desktop file name is the window's app id.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Window window;
    window.setTitle(QString::fromLocal8Bit(argv[2]));
    window.resize(320, 200);
    std::vector<std::unique_ptr<Window>> crowd;
    const int count = argc == 4 ? std::atoi(argv[3]) : 0;
    for (int i = 1; i <= count; ++i) {
        crowd.push_back(std::make_unique<Window>());
        crowd.back()->setTitle(QString::fromLocal8Bit(argv[2]).arg(i));
        crowd.back()->resize(160, 100);
        crowd.back()->show();
    }
    if (count == 0)
        window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end);
            if (line == "quit")
                QCoreApplication::quit();
            else if (line.startsWith("title ")) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                window.setTitle(QString::fromUtf8(line.mid(6)));
                std::printf("titled %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
            }
        }
    });
    return QGuiApplication::exec();
}
