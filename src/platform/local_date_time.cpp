#include "platform/local_date_time.h"

#include <QDateTime>

LocalDateTime LocalDateTime::now()
{
    // Reading the clock is cheap; turning it into local time is not (the time
    // zone is looked up again each time), so that is done once a second. A
    // refresh that reads the time for each of tens of thousands of objectives
    // stays cheap, and the value is still the clock's at every call.
    thread_local qint64 lastSecond = -1;
    thread_local LocalDateTime lastValue;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != lastSecond) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        lastValue = LocalDateTime(local.date(), local.time());
        lastSecond = second;
    }
    return lastValue;
}
