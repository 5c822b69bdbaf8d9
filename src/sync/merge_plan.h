#pragma once

#include "storage/schedule_change.h"
#include "storage/schedule_store.h"
#include "sync/sync_state.h"
#include "sync/task_mapping.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// What the server says changed since the last sync, for one task.
struct ServerChange {
    QString href;
    bool deleted = false;
    QString etag;
    QByteArray ics;
};

// A write to the server that the plan asks for.
struct ServerWrite {
    enum class Kind { Create, Update, Complete };
    Kind kind = Kind::Create;
    QString href;
    QString etag;  // Update, Complete: If-Match; Create: If-None-Match: *
    QByteArray body;
    // Where the written task's record is in the plan's new state (its ETag
    // comes from the answer), or -1.
    qsizetype record = -1;
    // What to keep when this write is taken but the file is then not changed:
    // the record as it then stands, or nothing (the write only makes sense
    // beside the file's change, and the next sync will see the task anew).
    std::optional<TaskRecord> alone;
    QString replacesHref;  // with `alone`: a record it takes the place of
};

struct SyncPlan {
    std::vector<ScheduleChange> fileChanges;
    std::vector<ServerWrite> writes;
    SyncState after;  // the state once every write is taken and the file changed
    int fromServer = 0, toServer = 0, conflicts = 0;
    // Objectives the plan removes because their tasks are gone or done on the
    // server, and how many tasks stood for objectives at the last sync.
    int removals = 0, knownOpen = 0;
    QStringList unreadable;  // tasks whose data could not be read: left for a later sync

    // True when the server suddenly shows far fewer tasks: more than a few
    // removals, and at least half of what was there.
    bool removalsNeedConfirming() const;
};

// The most objectives a sync removes without asking.
constexpr int fewRemovals = 5;

// Merges the file as it is, the state of the last sync and the server's
// changes since, field by field. `now` is the completion time of objectives
// removed here and, at the start of its day, the due moment of a new task
// without one; `newUid` makes the UID of a new task.
SyncPlan planSync(const SyncState &state, const ScheduleStore &file, const std::vector<ServerChange> &changes,
                  const QString &newToken, const QString &collectionPath, const QDateTime &now,
                  const std::function<QString()> &newUid);

// The state to keep when some writes were taken and the file was not changed.
SyncState stateAfterWritesAlone(const SyncState &before, const std::vector<const ServerWrite *> &taken);

// Whether the file still holds what the plan was made from.
bool sameRecords(const ScheduleStore &a, const ScheduleStore &b);

TaskFields fieldsOf(const Objective &objective);
