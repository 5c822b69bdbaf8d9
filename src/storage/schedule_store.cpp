#include "storage/schedule_store.h"

void ScheduleStore::clear()
{
    records.clear();
    positions.clear();
    unreadDates.clear();
}

bool ScheduleStore::append(Objective record, const QString &key)
{
    // One lookup: a key not there yet is added by operator[].
    const qsizetype before = positions.size();
    qsizetype &slot = positions[key];
    if (positions.size() == before)
        return false;
    slot = qsizetype(records.size());
    append(std::move(record));
    return true;
}

bool ScheduleStore::fileUnderNames()
{
    positions.clear();
    positions.reserve(qsizetype(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const qsizetype before = positions.size();
        qsizetype &slot = positions[records[i].name];
        if (positions.size() == before) {
            positions.clear();
            return false;
        }
        slot = qsizetype(i);
    }
    return true;
}

void ScheduleStore::append(Objective record)
{
    records.push_back(std::move(record));
    if (!unreadDates.empty())
        unreadDates.emplace_back();
}

bool ScheduleStore::removeByKey(const QString &key)
{
    const auto found = positions.constFind(key);
    if (found == positions.constEnd())
        return false;
    const qsizetype index = found.value();
    positions.erase(found);
    records.erase(records.begin() + index);
    if (!unreadDates.empty())
        unreadDates.erase(unreadDates.begin() + index);
    // The entries behind it move up by one.
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        if (it.value() > index)
            --it.value();
    }
    return true;
}

Objective *ScheduleStore::get(const QString &key)
{
    const auto found = positions.constFind(key);
    return found == positions.constEnd() ? nullptr : &records[size_t(found.value())];
}

const Objective *ScheduleStore::get(const QString &key) const
{
    const auto found = positions.constFind(key);
    return found == positions.constEnd() ? nullptr : &records[size_t(found.value())];
}

Objective &ScheduleStore::at(int position)
{
    return records.at(size_t(position - 1));
}

const Objective &ScheduleStore::at(int position) const
{
    return records.at(size_t(position - 1));
}

void ScheduleStore::forEach(const std::function<bool(const Objective &)> &visit) const
{
    for (const Objective &record : records) {
        if (!visit(record))
            return;
    }
}

void ScheduleStore::keepUnreadDate(int position, UnreadDate date)
{
    unreadDates.resize(records.size());
    unreadDates.at(size_t(position - 1)) = std::move(date);
}

const ScheduleStore::UnreadDate *ScheduleStore::unreadDate(int position) const
{
    if (size_t(position - 1) >= unreadDates.size())
        return nullptr;
    const UnreadDate &date = unreadDates[size_t(position - 1)];
    return date.text.isEmpty() ? nullptr : &date;
}
