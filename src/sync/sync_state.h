#pragma once

#include "platform/result.h"
#include "sync/task_fields.h"

#include <QByteArray>
#include <QString>
#include <vector>

// What the sync knows of one task on the server since the last sync.
struct TaskRecord {
    QString href;  // the task's path on the server
    QString uid;
    QString etag;  // empty: not known, fetch it again
    // The fields both sides agreed on at the last sync; base.name is the name
    // of the objective the task stands for. Unused when `done`.
    TaskFields base;
    QByteArray ics;  // the task's text as last synced, so its other properties are kept
    // A task that stands for no objective (completed or cancelled): kept only
    // so its ETag need not be fetched again.
    bool done = false;
};

struct SyncState {
    QString url;        // the collection the state belongs to
    QString syncToken;  // the collection's sync token at the last sync
    // The last sync wrote tasks after it took the token. A server whose
    // tokens name the collection's content (Radicale) reports no change from
    // that token once the content is back as it was then (an emptied
    // collection made again): no change is then no proof, and the sync lists
    // the collection whole.
    bool writtenSinceToken = false;
    std::vector<TaskRecord> tasks;
    // The collection's own properties, kept while a whole upload may have
    // replaced them, to be set again ("{namespace}name", content).
    std::vector<std::pair<QString, QString>> collectionProperties;
    // The schedule file as this state last saw it unchanged (see fileStamp),
    // or empty: with the same stamp and no change on the server, a sync need
    // read neither the file nor the tasks.
    QString fileStamp;

    // The tasks that stand for an objective.
    int openCount() const;
};

// The folder of the state files, created with mode 0700: $XDG_STATE_HOME/orvane,
// or ~/.local/state/orvane.
QString syncStateFolder();

// The state file for one schedule file.
QString syncStateFilePath(const QString &schedulePath);

// Reads the state; a missing file gives an empty state. Fails on a damaged one.
Result<SyncState> loadSyncState(const QString &path);

// The state's head alone (url, syncToken, fileStamp; no tasks), quick to read.
// A missing or damaged head gives an empty one.
SyncState loadSyncHead(const QString &statePath);

// What identifies the file's content as it stands: its inode, size, and
// modification and change times to the nanosecond (the change time cannot be
// set back by anyone). Empty when there is no file.
QString fileStamp(const QString &path);

// Writes the state in one step, readable by its owner alone, then its head.
Result<> saveSyncState(const SyncState &state, const QString &path);

// A due moment as the state keeps it, and back.
QString dueKey(const LocalDateTime &due);
LocalDateTime dueFromKey(const QString &text);
