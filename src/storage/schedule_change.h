#pragma once

#include "platform/result.h"
#include "storage/schedule_store.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The one change a command makes to the objectives, stated once: by the
// storage layer it is made on the file as read under its lock, and the
// program's records become what the file then holds.
struct ScheduleChange {
    enum class Kind { Append, Remove, Assign };
    Kind kind = Kind::Append;
    QString key;       // Remove, Assign: the record's name as the last load gave it
    Objective record;  // Append: the new record; Assign: the new name and description (and due)
    bool assignsDue = false;

    static ScheduleChange append(const Objective &record);
    static ScheduleChange remove(const QString &key);
    static ScheduleChange assign(const QString &key, const QString &name, const QString &todo,
                                 std::optional<LocalDateTime> due = std::nullopt);
};

// Makes `change` in `store`. False, with the store unchanged, when the record
// it names is not there.
bool applyChange(ScheduleStore &store, const ScheduleChange &change);

// Makes `change` in the schedule file at `path` as it is now, so that no
// change made there by another program since our last load is lost: under the
// file's lock (see FileLock), it loads the file, makes the change and saves.
// When the record the change names is no longer in the file, nothing is written.
// Fails with why the file was not changed.
Result<> changeScheduleFile(const ScheduleChange &change, const QString &path);

// What a caller that changes the file from what it holds decides, given the
// records as the file holds them under the lock: the changes to make, in
// order, or none to write nothing.
using ScheduleDecision = std::function<std::vector<ScheduleChange>(const ScheduleStore &asRead)>;

// Under the file's lock, loads the file at `path`, hands its records to
// `decide` and makes the changes it returns in one save. A change naming a
// record that is not there is skipped; when no change is left, nothing is
// written. When another program saved the file between the read and the
// save (see changedSinceRead), the file is read and `decide` asked again, up
// to 4 times in all. Fails with why the file was not read or changed.
Result<> changeScheduleFile(const QString &path, const ScheduleDecision &decide);
