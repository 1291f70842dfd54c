// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kde/KdeSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace kvorn {

namespace {

const QString kInterface = QStringLiteral("org_kde_plasma_window_management");

// The program an Exec line starts: its first word, quotes taken off.
QString execProgram(const QString &exec)
{
    const QString line = exec.trimmed();
    if (line.startsWith(QLatin1Char('"'))) {
        const qsizetype end = line.indexOf(QLatin1Char('"'), 1);
        return end > 0 ? line.mid(1, end - 1) : QString();
    }
    return line.section(QLatin1Char(' '), 0, 0);
}

QString quotedForExec(const QString &path)
{
    if (!path.contains(QLatin1Char(' ')) && !path.contains(QLatin1Char('"')))
        return path;
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

KdeSetup::KdeSetup(Paths paths) : m_paths(std::move(paths)) {}

QString KdeSetup::entryName()
{
    return QStringLiteral("org.kvorn.KVorn.windowlist.desktop");
}

QString KdeSetup::grantingEntry(const QString &program, const QStringList &dataFolders)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &folder : dataFolders) {
        const QDir dir(folder + QStringLiteral("/applications"));
        for (const QString &name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            // Desktop entries are close enough to INI files for the two keys read here.
            QSettings entry(dir.filePath(name), QSettings::IniFormat);
            entry.beginGroup(QStringLiteral("Desktop Entry"));
            const QString exec = execProgram(entry.value(QStringLiteral("Exec")).toString());
            // QSettings reads a comma-separated value as a list.
            const QStringList interfaces =
                entry.value(QStringLiteral("X-KDE-Wayland-Interfaces")).toStringList();
            if (QDir::isAbsolutePath(exec) && QFileInfo(exec).canonicalFilePath() == wanted &&
                interfaces.contains(kInterface))
                return dir.filePath(name);
        }
    }
    return {};
}

DesktopSetupResult KdeSetup::run()
{
    DesktopSetupResult result;
    if (!QDir::isAbsolutePath(m_paths.program) || !QFileInfo(m_paths.program).isExecutable()) {
        result.error = QStringLiteral("cannot tell where this program is (%1)").arg(m_paths.program);
        return result;
    }
    const QString found =
        grantingEntry(m_paths.program, QStringList{m_paths.userData} + m_paths.systemData);
    if (!found.isEmpty()) {
        result.done.append(QStringLiteral("KDE Plasma grants %1 the window list already (%2).")
                               .arg(m_paths.program, found));
    } else {
        const QString folder = m_paths.userData + QStringLiteral("/applications");
        const QString path = folder + QLatin1Char('/') + entryName();
        QDir().mkpath(folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return result;
        }
        file.write(QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=K-Vorn window list\n"
                                  "Comment=Lets KDE Plasma show K-Vorn's popup killer the windows\n"
                                  "Exec=%1\n"
                                  "NoDisplay=true\n"
                                  "X-KDE-Wayland-Interfaces=%2\n")
                       .arg(quotedForExec(m_paths.program), kInterface)
                       .toUtf8());
        if (!file.commit()) {
            result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return result;
        }
        result.done.append(QStringLiteral("Wrote %1: KDE Plasma grants %2 the window list.")
                               .arg(path, m_paths.program));
    }
    result.toDo.append(QStringLiteral("Start K-Vorn again if it runs: KWin grants the window list "
                                      "when a program connects."));
    result.ok = true;
    return result;
}

} // namespace kvorn
