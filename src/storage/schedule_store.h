#pragma once

#include "storage/objective.h"

#include <QHash>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <functional>
#include <vector>

// The ordered store of objectives. Positions count from 1. Each entry may carry
// a key (exact comparison, letter case counts); no two entries share one.
// The store owns its records; a reference or pointer to one stays valid until
// the store next changes. Copies share their records until one of them is
// changed (or a record of it is taken to be changed, through a non-const
// accessor): a copy takes no time, the first change of a shared store time
// in proportion to the count.
class ScheduleStore {
public:
    // Makes the store new and empty, dropping every record.
    void clear();
    // Appends a record under `key`. Returns false (and appends nothing) when the key is taken.
    bool append(Objective record, const QString &key);
    // Appends a record without a key.
    void append(Objective record);
    // Files every record under its name in place of the keys it had; false,
    // with no record under any key, when two records share a name.
    bool fileUnderNames();
    // Removes the entry with `key`; false when there is none.
    bool removeByKey(const QString &key);
    // The position of the record with `key`, or 0.
    int positionOf(const QString &key) const
    {
        const auto found = d->positions.constFind(key);
        return found == d->positions.constEnd() ? 0 : int(found.value()) + 1;
    }
    // The record with `key`, or nullptr.
    Objective *get(const QString &key);
    const Objective *get(const QString &key) const;
    // The record at `position`, 1 to count().
    Objective &at(int position) { return d->records.at(size_t(position - 1)); }
    const Objective &at(int position) const { return d->records.at(size_t(position - 1)); }
    int count() const { return int(d->records.size()); }
    // Visits the records in order until `visit` returns false.
    void forEach(const std::function<bool(const Objective &)> &visit) const;
    void reserve(int n)
    {
        d.detach();
        d->records.reserve(size_t(n));
        d->positions.reserve(n);
    }

    // A date text of the file that a load could not read, kept with its
    // record, and the due moment the load gave the record in its place. While
    // the record's due is still that moment, a save writes the text back.
    struct UnreadDate {
        QString text;
        LocalDateTime shownAs;
    };
    // Keeps `date` with the record at `position`, 1 to count().
    void keepUnreadDate(int position, UnreadDate date);
    // The kept date of the record at `position`, or nullptr.
    const UnreadDate *unreadDate(int position) const
    {
        if (size_t(position - 1) >= d->unreadDates.size())
            return nullptr;
        const UnreadDate &date = d->unreadDates[size_t(position - 1)];
        return date.text.isEmpty() ? nullptr : &date;
    }

private:
    struct Data : QSharedData {
        std::vector<Objective> records;       // in store order
        QHash<QString, qsizetype> positions;  // key -> index into records
        std::vector<UnreadDate> unreadDates;  // beside records once one is kept; an empty text: none
    };
    QSharedDataPointer<Data> d{new Data};
};
