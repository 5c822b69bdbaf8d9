#include "platform/local_date_time.h"

#include <QDateTime>

namespace {

LocalDateTime::Clock &currentClock()
{
    static LocalDateTime::Clock current;
    return current;
}

// The last second now() turned into local time, and what it gave.
struct ClockCache {
    qint64 second = -1;
    LocalDateTime value;
};

ClockCache &clockCache()
{
    thread_local ClockCache cache;
    return cache;
}

}  // namespace

LocalDateTime LocalDateTime::now()
{
    // Reading the clock is cheap; turning it into local time is not (the time
    // zone is looked up again each time), so that is done once a second. A
    // refresh that reads the time for each of tens of thousands of objectives
    // stays cheap, and the value is still the clock's at every call.
    ClockCache &last = clockCache();
    const qint64 second = currentClock() ? currentClock()() : QDateTime::currentSecsSinceEpoch();
    if (second != last.second) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        last.value = LocalDateTime(local.date(), local.time());
        last.second = second;
    }
    return last.value;
}

void LocalDateTime::setClock(Clock replacement)
{
    currentClock() = std::move(replacement);
    resetClockCache();
}

void LocalDateTime::resetClockCache()
{
    clockCache() = ClockCache{};
}
