#pragma once

#include <QDate>
#include <QTime>

#include <functional>

// A wall-clock date and time of day, to the second, with no time zone.
// It is never converted through a time zone, so no daylight-saving change
// can move an objective's due moment.
struct LocalDateTime {
    QDate date;
    QTime time;  // whole seconds; midnight is QTime(0, 0)

    LocalDateTime() = default;
    LocalDateTime(QDate d, QTime t) : date(d), time(t) {}
    explicit LocalDateTime(QDate d) : date(d), time(0, 0) {}

    bool isValid() const { return date.isValid() && time.isValid(); }
    bool isMidnight() const { return time == QTime(0, 0); }

    // The current local date and time, read from the clock, whole seconds.
    static LocalDateTime now();

    // Where now() reads the time, in seconds since the epoch: the system clock
    // unless one is set here (tests set one that stands still). An empty
    // function brings back the system clock.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    // Forgets the local time now() last worked out (on this thread), so that
    // the next call works it out again, as after a change of time zone.
    static void resetClockCache();

    friend bool operator==(const LocalDateTime &a, const LocalDateTime &b)
    {
        return a.date == b.date && a.time == b.time;
    }
    friend bool operator!=(const LocalDateTime &a, const LocalDateTime &b) { return !(a == b); }
    friend bool operator<(const LocalDateTime &a, const LocalDateTime &b)
    {
        return a.date < b.date || (a.date == b.date && a.time < b.time);
    }
    friend bool operator>(const LocalDateTime &a, const LocalDateTime &b) { return b < a; }
    friend bool operator<=(const LocalDateTime &a, const LocalDateTime &b) { return !(b < a); }
    friend bool operator>=(const LocalDateTime &a, const LocalDateTime &b) { return !(a < b); }
};
