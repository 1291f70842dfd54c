// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME Keyring's Secret Service on a D-Bus session bus of the test's own, its keyring files
// in a temporary folder, so the caller's session and keyring are never touched.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace kvorn::test {

class PrivateKeyring
{
public:
    bool start(QString *error)
    {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbus.isEmpty() || keyring.isEmpty()) {
            *error = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
            return false;
        }
        m_bus.start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(10000)) {
            *error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_daemon.setProcessEnvironment(env);
        // "--unlock" with a password on its input makes and opens the login keyring.
        m_daemon.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                                 QStringLiteral("--foreground")});
        if (!m_daemon.waitForStarted(10000)) {
            *error = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        m_daemon.write("kvorn-test");
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
        // The daemon takes its bus name a moment after it starts.
        QProcess ask;
        ask.setProcessEnvironment(env);
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            ask.waitForFinished(5000);
            if (ask.readAllStandardOutput().contains("boolean true"))
                return true;
            QThread::msleep(100);
        }
        *error = QStringLiteral("the keyring never took its bus name: ") +
                 QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }

    QString address() const { return m_address; }
    /// The environment a program needs to use this keyring.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }
    /// Stops the keyring's process (true) or lets it go on (false): its bus stays, and the
    /// questions wait on the bus for it, as with a keyring that is busy asking the user.
    void freeze(bool frozen)
    {
        if (m_daemon.processId() > 0)
            ::kill(static_cast<pid_t>(m_daemon.processId()), frozen ? SIGSTOP : SIGCONT);
    }

    ~PrivateKeyring()
    {
        freeze(false);
        for (QProcess *p : {&m_daemon, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
};

} // namespace kvorn::test
