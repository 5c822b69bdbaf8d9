#include "platform/local_date_time.h"

#include <QDateTime>

LocalDateTime LocalDateTime::now()
{
    // One reading of the clock, so date and time cannot straddle midnight.
    const QDateTime current = QDateTime::currentDateTime();
    const QTime t = current.time();
    return LocalDateTime(current.date(), QTime(t.hour(), t.minute(), t.second()));
}
