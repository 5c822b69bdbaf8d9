#pragma once

#include "platform/local_date_time.h"

#include <QDateTime>

// The current local date and time, read from the system clock at every call.
// Turning the clock into local time is the costly part, so it is done only
// when the second has changed since the last call: a refresh that reads the
// time once per objective stays cheap with tens of thousands of them.
class SecondClock {
public:
    LocalDateTime now()
    {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        if (second != lastSecond) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
            lastLocal = LocalDateTime(local.date(), local.time());
            lastSecond = second;
        }
        return lastLocal;
    }

private:
    qint64 lastSecond = -1;
    LocalDateTime lastLocal;
};
