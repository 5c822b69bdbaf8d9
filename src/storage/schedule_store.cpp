/*
 * Keeps records in a vector, with a hash from key to index and a list of unread dates beside them.
 * The three sit in one shared block that non-const access through `d` copies first if another
 * store shares it. Changes must keep the indexes right and the date list either empty or as long
 * as the records.
 */
#include "storage/schedule_store.h"

#include <utility>

void ScheduleStore::clear()
{
    // A new block instead of emptying the old one, which copies of this store may still share.
    d = QSharedDataPointer<Data>(new Data);
}

bool ScheduleStore::append(Objective record, const QString &key)
{
    // One lookup: a key not there yet is added by operator[].
    const qsizetype before = d->positions.size();
    qsizetype &slot = d->positions[key];
    if (d->positions.size() == before)
        return false;
    slot = qsizetype(d->records.size());
    append(std::move(record));
    return true;
}

bool ScheduleStore::fileUnderNames()
{
    Data &data = *d;
    data.positions.clear();
    data.positions.reserve(qsizetype(data.records.size()));
    for (size_t i = 0; i < data.records.size(); ++i) {
        const qsizetype before = data.positions.size();
        qsizetype &slot = data.positions[data.records[i].name];
        // The hash did not grow, so the name is taken: with names A, B, A the third record stops
        // the filing. The records themselves stay.
        if (data.positions.size() == before) {
            data.positions.clear();
            return false;
        }
        slot = qsizetype(i);
    }
    return true;
}

void ScheduleStore::append(Objective record)
{
    Data &data = *d;
    data.records.push_back(std::move(record));
    if (!data.unreadDates.empty())
        data.unreadDates.emplace_back();
}

bool ScheduleStore::removeByKey(const QString &key)
{
    // Looked up through const access, so a missing key does not copy a shared store.
    if (!std::as_const(d)->positions.contains(key))
        return false;
    Data &data = *d;
    const auto found = data.positions.find(key);
    const qsizetype index = found.value();
    data.positions.erase(found);
    data.records.erase(data.records.begin() + index);
    if (!data.unreadDates.empty())
        data.unreadDates.erase(data.unreadDates.begin() + index);
    // The entries behind it move up by one.
    for (auto it = data.positions.begin(); it != data.positions.end(); ++it) {
        // Removing index 1 of 4 turns 2 and 3 into 1 and 2; index 0 stays.
        if (it.value() > index)
            --it.value();
    }
    return true;
}

Objective *ScheduleStore::get(const QString &key)
{
    const auto &positions = std::as_const(d)->positions;
    const auto found = positions.constFind(key);
    // Only a hit copies a shared block, since the caller may write through the pointer.
    return found == positions.constEnd() ? nullptr : &d->records[size_t(found.value())];
}

const Objective *ScheduleStore::get(const QString &key) const
{
    const auto found = d->positions.constFind(key);
    return found == d->positions.constEnd() ? nullptr : &d->records[size_t(found.value())];
}

void ScheduleStore::forEach(const std::function<bool(const Objective &)> &visit) const
{
    for (const Objective &record : d->records) {
        if (!visit(record))
            return;
    }
}

void ScheduleStore::keepUnreadDate(int position, UnreadDate date)
{
    Data &data = *d;
    // The first kept date brings the list to the length of the records, with empty texts for the
    // others.
    data.unreadDates.resize(data.records.size());
    data.unreadDates.at(size_t(position - 1)) = std::move(date);
}
