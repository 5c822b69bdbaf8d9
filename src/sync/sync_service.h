#pragma once

#include "sync/sync_settings.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Syncs a few seconds after the schedule file changes, every few minutes,
// and when the network comes back; after a failure it waits longer each time.
class SyncService : public QObject {
    Q_OBJECT
public:
    SyncService(QString schedulePath, QString statePath, QString roundLockPath, int silenceMs,
                QObject *parent = nullptr);
    void start();

private:
    void syncNow();
    void fileMayHaveChanged();
    void networkCameBack();
    QString fileStamp() const;

    QString schedulePath;
    QString statePath;
    QString roundLockPath;  // held for each sync, so that --once can run between them
    int silenceMs;
    QFileSystemWatcher watcher;
    QTimer settle;   // lets a burst of saves end first
    QTimer regular;  // the next sync: every few minutes, or the back-off
    int failures = 0;
    bool running = false;
    QString stampAfterSync;  // the file as the last sync left it
};
