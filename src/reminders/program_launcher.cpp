/*
 * Opens the main program when a notification is clicked, unless it is missing, not executable or
 * already running. The running copy is found by comparing the program's resolved path with the
 * executable links under /proc.
 */
#include "reminders/program_launcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Whether a process of this user runs the executable at `program`.
bool isRunning(const QString &program)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // /proc also holds folders that are not processes, such as sys; their names fail the
        // conversion and are skipped.
        pid.toLongLong(&numeric);
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            return true;
    }
    return false;
}

}  // namespace

void openProgram(const QString &folder, const QString &activationToken)
{
    // The canonical path is empty when the file does not exist. It also has links resolved, like
    // the targets in /proc, without which isRunning would miss a program reached through a link.
    const QString program = QFileInfo(QDir(folder).filePath(QStringLiteral("orvane"))).canonicalFilePath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        qWarning().noquote() << "there is no program to open in" << folder;
        return;
    }
    if (isRunning(program)) {
        qInfo().noquote() << "Orvane is already running";
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(folder);
    if (!activationToken.isEmpty()) {
        // Starts from the whole inherited environment, because setProcessEnvironment replaces it
        // rather than adding to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), activationToken);
        process.setProcessEnvironment(environment);
    }
    if (!process.startDetached())
        qWarning().noquote() << "Orvane could not be started:" << process.errorString();
}
