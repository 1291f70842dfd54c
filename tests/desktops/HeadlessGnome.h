// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A headless GNOME Shell of the test's own, set up the way a user does it: K-Vorn's
// `--desktop-setup` runs in the session first (it installs and enables the window watch),
// then the shell starts as at a log-in and loads it.
//
//   kvorn::test::HeadlessGnome gnome;
//   QVERIFY2(gnome.start(), qPrintable(gnome.errorText()));
//   kvorn::GnomeWindowSystem windows(gnome.session().bus());

#include "desktops/DesktopSession.h"

namespace kvorn::test {

class HeadlessGnome
{
public:
    HeadlessGnome() : m_session(QStringLiteral("GNOME"), {QStringLiteral("ca.desrt.dconf")}) {}
    ~HeadlessGnome() { stop(); }
    HeadlessGnome(const HeadlessGnome &) = delete;
    HeadlessGnome &operator=(const HeadlessGnome &) = delete;

    /// Runs `kvorn --desktop-setup` as the user, then starts the shell and waits for the
    /// window watch to answer on the bus.
    bool start()
    {
        if (!m_session.isReady())
            return fail(m_session.errorText());
        setupExitCode = m_session.run(QStringLiteral(KVORN_PROGRAM),
                                      {QStringLiteral("--desktop-setup")}, &setupOutput);
        if (setupExitCode != 0)
            return fail(QStringLiteral("kvorn --desktop-setup failed: ") +
                        QString::fromLocal8Bit(setupOutput));
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_session.user().start(m_shell, m_session.environment(), QStringLiteral("gnome-shell"),
                               {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                                QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                                QStringLiteral("1280x800")});
        if (!m_session.waitForName(QStringLiteral("org.kvorn.WindowWatch"), 30000, &m_shell))
            return fail(QStringLiteral("the window watch does not answer; the shell said: ") +
                        QString::fromLocal8Bit(m_shell.readAll().right(3000)));
        return true;
    }

    void stop()
    {
        // SIGTERM makes this shell crash; SIGHUP ends it.
        endProcess(m_shell, SIGHUP);
    }

    QString errorText() const { return m_error; }
    const DesktopSession &session() const { return m_session; }
    /// The shell's Wayland socket, an absolute path.
    QString socket() const { return m_session.runtimeFolder() + QStringLiteral("/wayland-0"); }
    QProcessEnvironment clientEnvironment() const { return m_session.clientEnvironment(socket()); }
    bool isRunning() const { return m_shell.state() == QProcess::Running; }

    int setupExitCode = -1;
    QByteArray setupOutput;

private:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    DesktopSession m_session;
    QProcess m_shell;
    QString m_error;
};

} // namespace kvorn::test
