#pragma once

#include "storage/objective.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The ordered store of objectives. Positions count from 1. Each entry may carry
// a key (exact comparison, letter case counts); no two entries share one.
// The store owns its records.
class ScheduleStore {
public:
    ScheduleStore() = default;
    ScheduleStore(const ScheduleStore &) = delete;
    ScheduleStore &operator=(const ScheduleStore &) = delete;
    ScheduleStore(ScheduleStore &&) = default;
    ScheduleStore &operator=(ScheduleStore &&) = default;

    // Makes the store new and empty, dropping every record.
    void clear();
    // Appends a record under `key`. Returns false (and appends nothing) when the key is taken.
    bool append(Objective record, const QString &key);
    // Appends a record without a key.
    void append(Objective record);
    // Removes the entry with `key`; false when there is none.
    bool removeByKey(const QString &key);
    // The record with `key`, or nullptr.
    Objective *get(const QString &key);
    const Objective *get(const QString &key) const;
    // The record at `position`, 1 to count().
    Objective &at(int position);
    const Objective &at(int position) const;
    int count() const { return int(entries.size()); }
    // Visits the records in order until `visit` returns false.
    void forEach(const std::function<bool(const Objective &)> &visit) const;
    void reserve(int n) { entries.reserve(size_t(n)); keys.reserve(n); }

private:
    std::vector<std::unique_ptr<Objective>> entries;  // in store order
    QHash<QString, Objective *> keys;                 // key -> its entry's record
};
