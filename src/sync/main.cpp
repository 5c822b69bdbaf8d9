// orvane-sync: keeps the schedule beside this executable in step with a
// CalDAV task list, once (--once) or as a service.
#include "platform/stop_signals.h"
#include "platform/exe_folder.h"
#include "sync/secret_password.h"
#include "sync/sync_round.h"
#include "sync/sync_service.h"
#include "sync/sync_settings.h"
#include "sync/sync_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int defaultSilenceMs = 60 * 1000;
constexpr int lockWaitMs = 30 * 1000;

// An override counts only when it parses as a whole number above zero: "5000" gives 5000, while
// "0", "-1", "5s" or an unset variable give the default of 60000.
int silenceMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ORVANE_SYNC_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : defaultSilenceMs;
}

// Prints the reason and hands the exit code back, so that a caller can write return fail(...).
// Code 1 is an ordinary failure; syncOnce passes 2 for a sync that waits for confirmation.
int fail(const QString &why, int code = 1)
{
    std::fprintf(stderr, "orvane-sync: %s\n", qUtf8Printable(why));
    return code;
}

// Puts a lock file beside the state file. completeBaseName drops only the last extension, so a
// state file "plan.v2.json" with the suffix ".lock" gives "plan.v2.lock" in the same folder.
QString lockPath(const QString &statePath, const char *suffix)
{
    const QFileInfo info(statePath);
    return info.path() + u'/' + info.completeBaseName() + QLatin1String(suffix);
}

// The caller must already hold the sync lock. Settings come first, because they decide where the
// password is read from; without either, no round is started. The exit code is 0 when in step, 2
// when removals need confirming and 1 for the rest.
int syncOnce(const QString &schedule, const QString &statePath, bool allowRemovals)
{
    Result<SyncSettings> settings = readSettings(settingsFilePath());
    if (!settings)
        return fail(settings.reason());
    Result<QString> password = settings.value().passwordFile.isEmpty()
                                   ? passwordFromSecretService(settings.value().user)
                                   : readPasswordFile(settings.value().passwordFile);
    if (!password)
        return fail(password.reason());
    SyncRound round(settings.value(), password.value(), schedule, statePath, silenceMs());
    const SyncOutcome outcome = round.run(allowRemovals);
    switch (outcome.kind) {
    case SyncOutcome::Kind::InStep:
        std::printf("orvane-sync: %s (%d %s)\n", qUtf8Printable(outcome.message), round.requestCount(),
                    round.requestCount() == 1 ? "request" : "requests");
        return 0;
    case SyncOutcome::Kind::NeedsConfirming: return fail(outcome.message, 2);
    case SyncOutcome::Kind::Failed: break;
    }
    return fail(outcome.message);
}

}  // namespace

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);  // one heap for every thread, so that what a read frees can go back
#endif
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvane-sync"));
    qSetMessagePattern(QStringLiteral("orvane-sync: %{message}"));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Keeps Orvane's schedule in step with a CalDAV task list."));
    options.addHelpOption();
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("Sync once and exit."));
    const QCommandLineOption allowRemovals(QStringLiteral("allow-removals"),
                                           QStringLiteral("Confirm a sync that removes many objectives."));
    options.addOption(once);
    options.addOption(allowRemovals);
    // parse, unlike process, neither exits on a bad option nor acts on --help, so both are handled
    // here; showHelp ends the process.
    if (!options.parse(app.arguments()))
        return fail(options.errorText());
    if (options.isSet(QStringLiteral("help")))
        options.showHelp(0);
    if (!options.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(options.positionalArguments().first()));
    quitOnStopSignals(app, 1);

    const QString schedule = scheduleFilePath();
    const QString statePath = syncStateFilePath(schedule);
    if (!QDir().mkpath(syncStateFolder()))
        return fail(QStringLiteral("cannot create %1").arg(syncStateFolder()));
    ::chmod(QFile::encodeName(syncStateFolder()).constData(), S_IRWXU);

    if (options.isSet(once)) {
        // One sync of this schedule at a time, the service's or another --once.
        QLockFile syncing(lockPath(statePath, ".lock"));
        // Age alone must not make the lock stale: by Qt's default another process could take over
        // after 30 seconds, in the middle of a long sync. A lock whose process has died can still
        // be taken over.
        syncing.setStaleLockTime(0);
        if (!syncing.tryLock(lockWaitMs))
            return fail(QStringLiteral("another sync of %1 is running").arg(schedule));
        return syncOnce(schedule, statePath, options.isSet(allowRemovals));
    }

    // Held for as long as the service lives, and kept apart from ".lock": with a single lock,
    // --once could not run while the service is up.
    QLockFile service(lockPath(statePath, ".service.lock"));
    service.setStaleLockTime(0);
    // No waiting here: the holder keeps this lock until it ends. Finding a service already there
    // is a success, hence 0.
    if (!service.tryLock(0)) {
        qInfo().noquote() << "already running for" << schedule;
        return 0;
    }
    // The service gets the path of the lock that --once takes, not a lock already held.
    SyncService sync(schedule, statePath, lockPath(statePath, ".lock"), silenceMs());
    sync.start();
    static_cast<void>(app.exec());  // a stop signal ends the loop; that is a clean end
    return 0;
}
