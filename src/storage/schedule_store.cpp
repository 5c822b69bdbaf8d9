#include "storage/schedule_store.h"

#include <algorithm>

void ScheduleStore::clear()
{
    entries.clear();
    keys.clear();
}

bool ScheduleStore::append(Objective record, const QString &key)
{
    if (keys.contains(key))
        return false;
    auto owned = std::make_unique<Objective>(std::move(record));
    keys.insert(key, owned.get());
    entries.push_back(std::move(owned));
    return true;
}

void ScheduleStore::append(Objective record)
{
    entries.push_back(std::make_unique<Objective>(std::move(record)));
}

bool ScheduleStore::removeByKey(const QString &key)
{
    const auto found = keys.constFind(key);
    if (found == keys.constEnd())
        return false;
    const Objective *record = found.value();
    keys.erase(found);
    entries.erase(std::find_if(entries.begin(), entries.end(),
                               [record](const auto &e) { return e.get() == record; }));
    return true;
}

Objective *ScheduleStore::get(const QString &key)
{
    return keys.value(key, nullptr);
}

const Objective *ScheduleStore::get(const QString &key) const
{
    return keys.value(key, nullptr);
}

Objective &ScheduleStore::at(int position)
{
    return *entries.at(size_t(position - 1));
}

const Objective &ScheduleStore::at(int position) const
{
    return *entries.at(size_t(position - 1));
}

void ScheduleStore::forEach(const std::function<bool(const Objective &)> &visit) const
{
    for (const auto &entry : entries) {
        if (!visit(*entry))
            return;
    }
}
