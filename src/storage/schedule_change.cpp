#include "storage/schedule_change.h"

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "storage/schedule_file.h"

#include <new>
#include <utility>

ScheduleChange ScheduleChange::append(const Objective &record)
{
    ScheduleChange change;
    change.kind = Kind::Append;
    change.record = record;
    return change;
}

ScheduleChange ScheduleChange::remove(const QString &key)
{
    ScheduleChange change;
    change.kind = Kind::Remove;
    change.key = key;
    return change;
}

ScheduleChange ScheduleChange::assign(const QString &key, const QString &name, const QString &todo,
                                      std::optional<LocalDateTime> due)
{
    ScheduleChange change;
    change.kind = Kind::Assign;
    change.key = key;
    change.record.name = name;
    change.record.todo = todo;
    // With no due given this is false, so applyChange leaves the record's present due alone.
    change.assignsDue = due.has_value();
    if (due)
        change.record.due = *due;
    return change;
}

bool applyChange(ScheduleStore &store, const ScheduleChange &change)
{
    switch (change.kind) {
    case ScheduleChange::Kind::Append: store.append(change.record); return true;
    case ScheduleChange::Kind::Remove: return store.removeByKey(change.key);
    case ScheduleChange::Kind::Assign:
        if (Objective *record = store.get(change.key)) {
            record->name = change.record.name;
            record->todo = change.record.todo;
            if (change.assignsDue) {
                record->due = change.record.due;
                // A due given now is written, also where it equals the
                // moment shown for a date text the load could not read.
                if (const int position = store.positionOf(change.key); store.unreadDate(position))
                    store.keepUnreadDate(position, {});
            }
            return true;
        }
        return false;
    }
    return false;
}

Result<> changeScheduleFile(const ScheduleChange &change, const QString &path)
{
    return changeScheduleFile(
        path, [&change](const ScheduleStore &) { return std::vector<ScheduleChange>{change}; });
}

namespace {

// How often a change is read and decided again when another program saved
// the file between its read and its save, before it gives up: a program
// that saves this often within one change writes without pause.
constexpr int changeTries = 4;

// One read, decision and save under the lock.
Result<> changeOnce(const QString &path, const ScheduleDecision &decide)
{
    ScheduleStore current;
    if (Result<> read = readScheduleFile(current, path); !read)
        return read;
    const std::vector<ScheduleChange> changes = decide(std::as_const(current));
    if (changes.empty())
        return {};
    if (changes.size() == 1)
        return changeScheduleFileAsRead(changes.front(), path);
    bool changedAny = false;
    for (const ScheduleChange &change : changes)
        changedAny = applyChange(current, change) || changedAny;
    if (!changedAny)
        return {};  // every record named is gone from the file: nothing to change
    return writeScheduleFileAsRead(current, path);
}

// The same; a file too large for memory fails with a reason.
Result<> changeInMemory(const QString &path, const ScheduleDecision &decide)
{
    try {
        return changeOnce(path, decide);
    } catch (const std::bad_alloc &) {
        forgetLastScheduleFile();
        return Failure{tooLargeForMemory(path)};
    }
}

}  // namespace

Result<> changeScheduleFile(const QString &path, const ScheduleDecision &decide)
{
    FileLock lock;
    if (Result<> locked = lock.acquire(path); !locked)
        return locked;
    for (int tries = 1;; ++tries) {
        Result<> changed = changeInMemory(path, decide);
        if (!changedSinceRead(changed))
            return changed;
        if (tries == changeTries)
            return Failure{QStringLiteral("another program saved it each of the %1 times this change was "
                                          "made, and its file was kept")
                               .arg(changeTries)};
    }
}
