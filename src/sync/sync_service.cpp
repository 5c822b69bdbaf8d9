/*
 * Decides when the next sync runs and carries it out. File notices, the network's return and the
 * regular timer all lead to syncNow(), which reads settings and password afresh, runs one
 * SyncRound and, by its outcome, sets the regular timer again. The stamp taken after each sync
 * ties this together: fileMayHaveChanged() compares with it, so the sync's own write to the
 * schedule does not start another.
 */
#include "sync/sync_service.h"

#include "sync/secret_password.h"
#include "sync/sync_round.h"

#include <QDebug>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkInformation>

#include <algorithm>
#include <sys/stat.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int settleMs = 3000;
constexpr int everyMs = 5 * 60 * 1000;
constexpr int firstBackOffMs = 30 * 1000;
constexpr int longestBackOffMs = 30 * 60 * 1000;

}  // namespace

SyncService::SyncService(QString scheduleFile, QString stateFile, QString roundLockFile, int silenceLimitMs,
                         QObject *parent)
        : QObject(parent), schedulePath(std::move(scheduleFile)), statePath(std::move(stateFile)),
          roundLockPath(std::move(roundLockFile)), silenceMs(silenceLimitMs)
{
    settle.setSingleShot(true);
    settle.setInterval(settleMs);
    connect(&settle, &QTimer::timeout, this, &SyncService::fileMayHaveChanged);
    regular.setSingleShot(true);
    connect(&regular, &QTimer::timeout, this, &SyncService::syncNow);
    // Each new notice restarts the 3 seconds, so a burst of saves leads to one check, 3 seconds
    // after its last notice.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::fileChanged, &settle, qOverload<>(&QTimer::start));
}

void SyncService::start()
{
    // The folder is watched too, because a watch on the file ends when the file is removed or
    // replaced, and cannot begin before it exists.
    watcher.addPath(QFileInfo(schedulePath).absolutePath());
    if (QFileInfo::exists(schedulePath))
        watcher.addPath(schedulePath);
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    if (r == QNetworkInformation::Reachability::Online)
                        networkCameBack();
                });
    }
    syncNow();
}

QString SyncService::fileStamp() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(schedulePath).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4")
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec);
}

void SyncService::fileMayHaveChanged()
{
    if (QFileInfo::exists(schedulePath) && !watcher.files().contains(schedulePath))
        watcher.addPath(schedulePath);  // a save renames a new file over the old one
    if (fileStamp() != stampAfterSync)
        syncNow();
}

void SyncService::networkCameBack()
{
    // After a failure, 2 seconds replace whatever is left of the back-off; the failure count
    // stays.
    if (failures > 0)
        regular.start(2000);
}

void SyncService::syncNow()
{
    if (running)
        return;
    QLockFile roundLock(roundLockPath);
    // Zero turns off expiry by age, so a sync longer than QLockFile's default of 30 seconds keeps
    // its lock.
    roundLock.setStaleLockTime(0);
    if (!roundLock.tryLock(0)) {
        regular.start(settleMs);  // another sync of this file runs: after it
        return;
    }
    running = true;
    regular.stop();
    SyncOutcome outcome;
    Result<SyncSettings> settings = readSettings(settingsFilePath());
    // Starts as the settings' failure, so that password.reason() below fits whichever of the two
    // went wrong.
    Result<QString> password = Failure{settings.reason()};
    if (settings)
        password = settings.value().passwordFile.isEmpty() ? passwordFromSecretService(settings.value().user)
                                                           : readPasswordFile(settings.value().passwordFile);
    if (settings && password) {
        SyncRound round(settings.value(), password.value(), schedulePath, statePath, silenceMs);
        outcome = round.run(false);
    } else {
        outcome.message = password.reason();
    }
    stampAfterSync = fileStamp();
    if (outcome.kind == SyncOutcome::Kind::InStep) {
        if (failures > 0 || outcome.message.contains(u';'))
            qInfo().noquote() << outcome.message;
        failures = 0;
        regular.start(everyMs);
    } else {
        qWarning().noquote() << outcome.message;
        ++failures;
        // The wait doubles: 30 s after the first failure, 120 s after the third, 960 s after the
        // sixth. From the seventh on the shift stays at 6, giving 1920 s, which the next line cuts
        // to 1800 s.
        const qint64 wait = qint64(firstBackOffMs) << std::min(failures - 1, 6);
        regular.start(int(std::min<qint64>(wait, longestBackOffMs)));
    }
#if defined(__GLIBC__)
    ::malloc_trim(0);  // what the sync read goes back to the system while the service waits
#endif
    running = false;
}
