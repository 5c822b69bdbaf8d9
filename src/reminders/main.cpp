// orvane-reminders: a desktop notification when an objective of the schedule
// beside this executable falls due.
#include "platform/exe_folder.h"
#include "platform/stop_signals.h"
#include "reminders/announced_state.h"
#include "reminders/clock_watch.h"
#include "reminders/notifier.h"
#include "reminders/program_launcher.h"
#include "reminders/reminder_service.h"
#include "reminders/reminder_settings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

namespace {

// The installed icon's file, for notification servers that do not look icons
// up in the theme; empty when the service does not run from an installation.
QString installedIconFile()
{
    const QString file = QDir(executableFolder()).filePath(QStringLiteral(ORVANE_ICON_FROM_SERVICE));
    return QFileInfo(file).isFile() ? QFileInfo(file).canonicalFilePath() : QString();
}

}  // namespace

int main(int argc, char *argv[])
{
    // One heap for every thread, so that what a reading of the file frees can
    // go back to the system while the service sleeps.
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
    QCoreApplication app(argc, argv);
    quitOnStopSignals(app, 0);
    app.setApplicationName(QStringLiteral("orvane-reminders"));
    qSetMessagePattern(QStringLiteral("orvane-reminders: %{message}"));

    const QString schedule = scheduleFilePath();
    const QString statePath = stateFilePath(schedule);
    QDir().mkpath(stateFolder());
    // One service per schedule file, however it was started (unit or autostart).
    QLockFile lock(QFileInfo(statePath).path() + u'/' + QFileInfo(statePath).completeBaseName()
                   + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // held as long as the holder lives
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError) {
            qInfo().noquote() << "already running for" << schedule;
            return 0;
        }
        // A state folder it cannot write: it still announces, only not once across restarts.
        qWarning().noquote()
            << QStringLiteral("cannot write in %1; what was announced is not kept").arg(stateFolder());
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        qWarning().noquote() << "no session bus:" << bus.lastError().message();
    QStringList problems;
    const ReminderSettings settings = loadSettings(settingsFilePath(), &problems);
    for (const QString &problem : problems)
        qWarning().noquote() << problem;
    Notifier notifier(bus, QStringLiteral("io.github.orvane.Orvane"), installedIconFile());
    ReminderService service(schedule, statePath, settings, &notifier);
    ClockWatch clock;
    QObject::connect(&clock, &ClockWatch::clockChanged, &service, &ReminderService::recompute);
    ProgramOpener opener(bus, executableFolder());
    QObject::connect(&service, &ReminderService::openRequested, &service,
                     [&opener](const QString &token) { opener.open(token); });
    // The latest look, so that the next start catches up from there.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &service, &ReminderService::saveState);
    service.start();
    return app.exec();
}
