// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a headless desktop of the tests' own needs around its compositor: an unprivileged
// user to run it as ("nobody" when the tests run as root, else the caller), a throw-away
// home and runtime folder, private session and "system" buses, and plain Wayland windows
// (kvorn_waylandwindow) as its clients. Every process is started here and ended by its id.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace kvorn::test {

/// The user a desktop runs as, and how to start a program as that user with a clean
/// environment.
class SessionUser
{
public:
    /// `asCaller`: the session runs as the caller, even as root (benchmarks, whose window
    /// system must be a process the compositor can look into).
    explicit SessionUser(bool asCaller = false) : m_asCaller(asCaller)
    {
        if (::geteuid() != 0 || asCaller) {
            m_uid = ::geteuid();
            m_gid = ::getegid();
            return;
        }
        const passwd *nobody = ::getpwnam("nobody");
        if (nobody) {
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
        }
    }

    bool isValid() const { return m_uid != 0 || m_asCaller; }

    /// Hands a file or folder to the user.
    bool own(const QString &path, int mode) const
    {
        const QByteArray name = QFile::encodeName(path);
        return ::chmod(name.constData(), mode) == 0 &&
               (::geteuid() == m_uid || ::chown(name.constData(), m_uid, m_gid) == 0);
    }

    /// Starts `program` as the user with exactly `env`; it ends when the test does.
    void start(QProcess &process, const QStringList &env, const QString &program,
               const QStringList &args) const
    {
        QStringList all;
        QString first = QStringLiteral("env");
        if (::geteuid() != m_uid) {
            first = QStringLiteral("setpriv");
            all << QStringLiteral("--reuid=%1").arg(m_uid) << QStringLiteral("--regid=%1").arg(m_gid)
                << QStringLiteral("--clear-groups") << QStringLiteral("--pdeathsig")
                << QStringLiteral("TERM") << QStringLiteral("--") << QStringLiteral("env");
        } else {
            process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        }
        all << QStringLiteral("-i") << env << program << args;
        process.start(first, all);
        process.waitForStarted(5000);
    }

private:
    bool m_asCaller = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

/// Ends a process: `signal` first, then SIGKILL when it lingers.
inline void endProcess(QProcess &process, int signal = SIGTERM)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process.processId()), signal);
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

/// A dbus-daemon of the session's own that lets the test (perhaps another user) in, and
/// starts only the services in `services` on demand.
class PrivateBus
{
public:
    PrivateBus(const SessionUser &user, const QString &folder, const QStringList &env,
               const QStringList &services = {})
    {
        const QString serviceDir = folder + QStringLiteral("-services");
        QDir().mkpath(serviceDir);
        for (const QString &service : services)
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services/") + service + QStringLiteral(".service"),
                        serviceDir + QLatin1Char('/') + service + QStringLiteral(".service"));
        m_socket = folder + QStringLiteral("-socket");
        const QString config = folder + QStringLiteral(".conf");
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<auth>EXTERNAL</auth><servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow user=\"*\"/>"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_socket, serviceDir)
                       .toUtf8());
        file.close();
        user.own(config, 0644);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        user.start(m_process, env, QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile")});
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            if (QFile::exists(m_socket))
                return;
            QThread::msleep(10);
        }
        m_error = QStringLiteral("dbus-daemon made no socket: ") +
                  QString::fromLocal8Bit(m_process.readAll());
    }
    ~PrivateBus() { endProcess(m_process); }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isReady() const { return m_error.isEmpty() && m_process.state() == QProcess::Running; }
    QString errorText() const { return m_error; }
    QString address() const { return QStringLiteral("unix:path=") + m_socket; }

private:
    QProcess m_process;
    QString m_socket;
    QString m_error;
};

/// A throw-away session: the user's home and runtime folder, both buses.
class DesktopSession
{
public:
    /// `desktop` is what XDG_CURRENT_DESKTOP says ("GNOME", "KDE"); `services` the session
    /// bus services that may start on demand.
    DesktopSession(const QString &desktop, const QStringList &services, bool asCaller = false)
        : m_user(asCaller)
    {
        if (!m_dir.isValid() || !m_user.isValid()) {
            m_error = QStringLiteral("no temporary folder or no unprivileged user");
            return;
        }
        const QString dir = m_dir.path();
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        for (const QString &sub : {QStringLiteral("/home"), QStringLiteral("/run"),
                                   QStringLiteral("/bus")}) {
            QDir().mkpath(dir + sub);
            m_user.own(dir + sub, sub == QLatin1String("/run") ? 0700 : 0755);
        }
        // The clients run as the test itself, with a runtime folder of their own.
        QDir().mkpath(dir + QStringLiteral("/client"));
        ::chmod(QFile::encodeName(dir + QStringLiteral("/client")).constData(), 0700);
        m_env = {QStringLiteral("HOME=") + home(),
                 QStringLiteral("XDG_RUNTIME_DIR=") + runtimeFolder(),
                 QStringLiteral("XDG_CONFIG_HOME=") + home() + QStringLiteral("/.config"),
                 QStringLiteral("XDG_DATA_HOME=") + home() + QStringLiteral("/.local/share"),
                 QStringLiteral("XDG_CACHE_HOME=") + home() + QStringLiteral("/.cache"),
                 QStringLiteral("XDG_CURRENT_DESKTOP=") + desktop,
                 QStringLiteral("XDG_SESSION_TYPE=wayland"),
                 QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                 QStringLiteral("LANG=C.UTF-8")};
        m_systemBus = std::make_unique<PrivateBus>(m_user, dir + QStringLiteral("/bus/system"), m_env);
        m_sessionBus =
            std::make_unique<PrivateBus>(m_user, dir + QStringLiteral("/bus/session"), m_env, services);
        if (!m_systemBus->isReady() || !m_sessionBus->isReady()) {
            m_error = QStringLiteral("a private bus does not run: ") + m_systemBus->errorText() +
                      m_sessionBus->errorText();
            return;
        }
        m_env << QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + m_systemBus->address()
              << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_sessionBus->address();
        m_busName = QStringLiteral("kvorn-test-session-%1").arg(quintptr(this));
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_sessionBus->address(), m_busName));
        if (!m_bus->isConnected())
            m_error = QStringLiteral("cannot reach the private session bus: ") +
                      m_bus->lastError().message();
    }
    ~DesktopSession()
    {
        m_bus.reset();
        if (!m_busName.isEmpty())
            QDBusConnection::disconnectFromBus(m_busName);
    }
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    const SessionUser &user() const { return m_user; }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString runtimeFolder() const { return m_dir.path() + QStringLiteral("/run"); }
    /// The session's environment, as its programs get it.
    QStringList environment() const { return m_env; }
    /// The session bus's address.
    QString busAddress() const { return m_sessionBus->address(); }
    /// The test's own connection to the session bus.
    QDBusConnection bus() const { return *m_bus; }

    /// Writes a file into the user's K-Vorn program folder ($XDG_DATA_HOME/kvorn).
    bool writeProgramFile(const QString &name, const QByteArray &bytes) const
    {
        const QString data = home() + QStringLiteral("/.local/share");
        const QString folder = data + QStringLiteral("/kvorn");
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return m_user.own(data, 0755) && m_user.own(folder, 0755) &&
               m_user.own(file.fileName(), 0644);
    }

    /// Runs a program as the session's user, in the session; its exit code and output.
    int run(const QString &program, const QStringList &args, QByteArray *output,
            const QStringList &extraEnv = {}) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        m_user.start(p, m_env + extraEnv, program, args);
        p.waitForFinished(30000);
        if (output)
            *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    /// Waits until a name is owned on the session bus.
    bool waitForName(const QString &name, int ms, const QProcess *alive = nullptr) const
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (!m_bus->interface())
                return false;
            if (m_bus->interface()->isServiceRegistered(name))
                return true;
            if (alive && alive->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    /// The environment of a client of a compositor whose socket is `socket`.
    QProcessEnvironment clientEnvironment(const QString &socket) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/client"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        return env;
    }

private:
    QTemporaryDir m_dir;
    SessionUser m_user;
    QStringList m_env;
    std::unique_ptr<PrivateBus> m_systemBus;
    std::unique_ptr<PrivateBus> m_sessionBus;
    QString m_busName;
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_error;
};

/// The real program in the session, as its user, with `--debug`; what it reports is read
/// from its standard error.
class SessionProgram
{
public:
    SessionProgram(const DesktopSession &session, const QStringList &extraEnv,
                   const QString &program = QStringLiteral(KVORN_PROGRAM))
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        session.user().start(m_process, session.environment() + extraEnv, program,
                             {QStringLiteral("--debug")});
    }
    ~SessionProgram() { endProcess(m_process); }
    SessionProgram(const SessionProgram &) = delete;
    SessionProgram &operator=(const SessionProgram &) = delete;

    /// Waits until the program has reported `text`.
    bool waitFor(const QByteArray &text, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            err += m_process.readAllStandardError();
            if (err.contains(text))
                return true;
            m_process.waitForReadyRead(20);
        }
        err += m_process.readAllStandardError();
        return err.contains(text);
    }

    QByteArray err;

private:
    QProcess m_process;
};

/// A plain native Wayland window (kvorn_waylandwindow) with an app id and a title.
class WaylandTestWindow
{
public:
    /// With `count`, that many windows in the one process, "%1" in `title` numbering them.
    WaylandTestWindow(const QProcessEnvironment &env, const QString &appId, const QString &title,
                      int count = 0)
    {
        m_process.setProcessEnvironment(env);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QStringList args{appId, title};
        if (count > 0)
            args << QString::number(count);
        m_process.start(QStringLiteral(KVORN_WAYLAND_WINDOW_PROGRAM), args);
        m_process.waitForStarted(5000);
    }
    ~WaylandTestWindow()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(2000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    WaylandTestWindow(const WaylandTestWindow &) = delete;
    WaylandTestWindow &operator=(const WaylandTestWindow &) = delete;

    /// Waits until the desktop shows the window.
    bool waitShown(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_output.contains("shown") && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(20);
            m_output += m_process.readAllStandardOutput();
        }
        return m_output.contains("shown");
    }
    void retitle(const QString &title)
    {
        m_process.write("title " + title.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }
    /// When the last retitle was made (CLOCK_MONOTONIC nanoseconds), or -1.
    qint64 waitTitled(int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            const qsizetype at = m_output.lastIndexOf("titled ");
            const qsizetype end = at >= 0 ? m_output.indexOf('\n', at) : -1;
            if (end > at)
                return m_output.mid(at + 7, end - at - 7).toLongLong();
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return -1;
            m_process.waitForReadyRead(5);
        }
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    bool waitForEnd(int ms) { return m_process.waitForFinished(ms); }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace kvorn::test
