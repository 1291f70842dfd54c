// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A headless KWin (KDE Plasma's compositor) of the test's own, set up the way a user does
// it: K-Vorn's `--desktop-setup` runs in the session first (it writes the desktop entry
// that has KWin grant K-Vorn the window list), then KWin starts as at a log-in.

#include "desktops/DesktopSession.h"

namespace kvorn::test {

class HeadlessKwin
{
public:
    /// `grantAll`: KWin runs as the caller and grants its window list to every program
    /// (benchmarks run the window system in a process no desktop entry names, and KWin
    /// cannot look into another user's process at all).
    explicit HeadlessKwin(bool grantAll = false)
        : m_session(QStringLiteral("KDE"), {}, grantAll), m_grantAll(grantAll)
    {
    }
    ~HeadlessKwin() { endProcess(m_kwin); }
    HeadlessKwin(const HeadlessKwin &) = delete;
    HeadlessKwin &operator=(const HeadlessKwin &) = delete;

    bool start()
    {
        if (!m_session.isReady())
            return fail(m_session.errorText());
        setupExitCode = m_session.run(QStringLiteral(KVORN_PROGRAM),
                                      {QStringLiteral("--desktop-setup")}, &setupOutput);
        if (setupExitCode != 0)
            return fail(QStringLiteral("kvorn --desktop-setup failed: ") +
                        QString::fromLocal8Bit(setupOutput));
        // The installed compositor carries a file capability that a container's bounding
        // set may lack, and then it cannot be started at all; a plain copy can.
        QString kwin = QStringLiteral("/usr/bin/kwin_wayland");
        if (QProcess::execute(kwin, {QStringLiteral("--version")}) != 0) {
            const QString copy = m_session.home() + QStringLiteral("/kwin_wayland");
            QFile::copy(kwin, copy);
            m_session.user().own(copy, 0755);
            kwin = copy;
        }
        m_kwin.setProcessChannelMode(QProcess::MergedChannels);
        QStringList env = m_session.environment();
        if (m_grantAll)
            env << QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
        m_session.user().start(m_kwin, env, kwin,
                               {QStringLiteral("--virtual"), QStringLiteral("--width"),
                                QStringLiteral("1280"), QStringLiteral("--height"),
                                QStringLiteral("800"), QStringLiteral("--socket"),
                                QStringLiteral("kvorn-kwin")});
        if (!m_session.waitForName(QStringLiteral("org.kde.KWin"), 30000, &m_kwin))
            return fail(QStringLiteral("KWin does not start: ") +
                        QString::fromLocal8Bit(m_kwin.readAll().right(3000)));
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(socket()) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(socket()) ? true : fail(QStringLiteral("KWin made no socket"));
    }

    QString errorText() const { return m_error; }
    const DesktopSession &session() const { return m_session; }
    /// KWin's Wayland socket, an absolute path.
    QString socket() const { return m_session.runtimeFolder() + QStringLiteral("/kvorn-kwin"); }
    QProcessEnvironment clientEnvironment() const { return m_session.clientEnvironment(socket()); }

    int setupExitCode = -1;
    QByteArray setupOutput;

private:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    DesktopSession m_session;
    bool m_grantAll = false;
    QProcess m_kwin;
    QString m_error;
};

} // namespace kvorn::test
