// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeSetup.h"

#include "platform/gnome/GnomeWindowSystem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <optional>

namespace kvorn {

namespace {

const QString kShellService = QStringLiteral("org.gnome.Shell");

// Runs gsettings for the org.gnome.shell schema; the output, or nothing on failure.
std::optional<QString> gsettings(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A GVariant string array as gsettings prints it: "@as []" or "['a', 'b']".
QStringList parseStringArray(const QString &text)
{
    QStringList out;
    static const QRegularExpression item(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
    for (auto it = item.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

QString printStringArray(const QStringList &items)
{
    QStringList quoted;
    for (const QString &i : items)
        quoted.append(QLatin1Char('\'') + QString(i).replace(QLatin1Char('\''), QStringLiteral("\\'")) +
                      QLatin1Char('\''));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// True when the folder holds the extension and its metadata names the shell's version.
bool suitsShell(const QString &folder, int version)
{
    QFile file(folder + QStringLiteral("/metadata.json"));
    if (!QFileInfo::exists(folder + QStringLiteral("/extension.js")) ||
        !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray versions =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("shell-version")).toArray();
    for (const QJsonValue &v : versions) {
        if (v.toString().section(QLatin1Char('.'), 0, 0).toInt() == version)
            return true;
    }
    return false;
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files)) {
        const QString target = to + QLatin1Char('/') + name;
        QFile::remove(target);
        if (!QFile::copy(source.filePath(name), target))
            return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return true;
}

} // namespace

GnomeSetup::GnomeSetup(Paths paths, QDBusConnection bus)
    : m_paths(std::move(paths)), m_bus(std::move(bus))
{
}

QString GnomeSetup::formFor(int shellVersion)
{
    return shellVersion >= 45 ? QStringLiteral("45") : QStringLiteral("43");
}

int GnomeSetup::shellVersion()
{
    if (m_bus.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kShellService, QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kShellService << QStringLiteral("ShellVersion");
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString text =
                reply.arguments().at(0).value<QDBusVariant>().variant().toString();
            if (const int major = text.section(QLatin1Char('.'), 0, 0).toInt(); major > 0)
                return major;
        }
    }
    QProcess p;
    p.start(QStringLiteral("gnome-shell"), {QStringLiteral("--version")});
    if (!p.waitForFinished(10000))
        return 0;
    const auto match = QRegularExpression(QStringLiteral("(\\d+)\\."))
                           .match(QString::fromUtf8(p.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

DesktopSetupResult GnomeSetup::run()
{
    DesktopSetupResult result;
    const QString uuid = GnomeWindowSystem::extensionUuid();
    const int version = shellVersion();
    if (version == 0) {
        result.error = QStringLiteral("GNOME Shell is neither running nor installed");
        return result;
    }

    QString systemCopy;
    for (const QString &dir : m_paths.systemData) {
        const QString folder = dir + QStringLiteral("/gnome-shell/extensions/") + uuid;
        if (suitsShell(folder, version)) {
            systemCopy = folder;
            break;
        }
    }
    const QString userCopy =
        m_paths.userData + QStringLiteral("/gnome-shell/extensions/") + uuid;
    const bool hadUserCopy = QFileInfo::exists(userCopy + QStringLiteral("/extension.js"));
    if (!systemCopy.isEmpty()) {
        result.done.append(QStringLiteral("The K-Vorn window watch is installed for every user in %1.")
                               .arg(systemCopy));
    } else {
        const QString source =
            m_paths.extensionForms + QLatin1Char('/') + formFor(version) + QLatin1Char('/') + uuid;
        if (!suitsShell(source, version)) {
            result.error = QStringLiteral("K-Vorn has no window watch for GNOME Shell %1 (looked in %2)")
                               .arg(version)
                               .arg(source);
            return result;
        }
        if (!copyFolder(source, userCopy)) {
            result.error = QStringLiteral("cannot write the window watch into %1").arg(userCopy);
            return result;
        }
        result.done.append(QStringLiteral("Installed the K-Vorn window watch for GNOME Shell %1 in %2.")
                               .arg(version)
                               .arg(userCopy));
    }
    if (!enableInSettings(result))
        return result;

    const bool shellRuns = m_bus.isConnected() && m_bus.interface() &&
                           m_bus.interface()->isServiceRegistered(kShellService);
    if (shellRuns) {
        // A shell that found the files at its start switches the extension on at once.
        QDBusMessage enable = QDBusMessage::createMethodCall(
            kShellService, QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("EnableExtension"));
        enable << uuid;
        m_bus.call(enable, QDBus::Block, 5000);
    }
    if (shellRuns && waitForWatch(hadUserCopy || !systemCopy.isEmpty() ? 3000 : 1000)) {
        result.done.append(QStringLiteral("The window watch runs now: K-Vorn sees the windows."));
    } else if (shellRuns) {
        result.toDo.append(QStringLiteral("Log out and log in again: GNOME Shell loads a new "
                                          "extension only when it starts."));
    } else {
        result.toDo.append(QStringLiteral("The window watch starts with GNOME Shell at your next "
                                          "log-in."));
    }
    result.ok = true;
    return result;
}

bool GnomeSetup::enableInSettings(DesktopSetupResult &result)
{
    const QString schema = QStringLiteral("org.gnome.shell");
    const QString uuid = GnomeWindowSystem::extensionUuid();
    const auto enabled = gsettings({QStringLiteral("get"), schema, QStringLiteral("enabled-extensions")});
    if (!enabled) {
        result.error = QStringLiteral("cannot read the GNOME Shell settings (gsettings get %1 "
                                      "enabled-extensions failed)")
                           .arg(schema);
        return false;
    }
    QStringList list = parseStringArray(*enabled);
    if (!list.contains(uuid)) {
        list.append(uuid);
        if (!gsettings({QStringLiteral("set"), schema, QStringLiteral("enabled-extensions"),
                        printStringArray(list)})) {
            result.error = QStringLiteral("cannot change the GNOME Shell settings (gsettings set "
                                          "%1 enabled-extensions failed)")
                               .arg(schema);
            return false;
        }
        result.done.append(QStringLiteral("Added %1 to GNOME Shell's enabled extensions.").arg(uuid));
    } else {
        result.done.append(QStringLiteral("%1 is among GNOME Shell's enabled extensions already.").arg(uuid));
    }
    if (const auto disabled = gsettings({QStringLiteral("get"), schema, QStringLiteral("disabled-extensions")})) {
        QStringList off = parseStringArray(*disabled);
        if (off.removeAll(uuid) > 0)
            gsettings({QStringLiteral("set"), schema, QStringLiteral("disabled-extensions"),
                       printStringArray(off)});
    }
    if (gsettings({QStringLiteral("get"), schema, QStringLiteral("disable-user-extensions")}) ==
        QStringLiteral("true"))
        result.toDo.append(QStringLiteral("Extensions are switched off as a whole: switch them on "
                                          "in the Extensions application."));
    return true;
}

bool GnomeSetup::waitForWatch(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (m_bus.interface()->isServiceRegistered(QStringLiteral("org.kvorn.WindowWatch")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace kvorn
