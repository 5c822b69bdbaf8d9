/*
 * Turns an action on a reminder into at most one change of the schedule file, decided inside the
 * callback from the contents read there rather than from the announced copy.
 */
#include "reminders/reminder_actions.h"

#include "reminders/reminder_plan.h"
#include "storage/schedule_change.h"

LocalDateTime snoozedUntil(const LocalDateTime &now, int minutes)
{
    // Widened before multiplying so that a large minute count does not overflow int. At 23:50, 10
    // minutes give 00:00, which becomes 00:00:01 of the next day.
    const LocalDateTime until = secondsAfter(now, qint64(minutes) * 60);
    return until.isMidnight() ? LocalDateTime(until.date, QTime(0, 0, 1)) : until;
}

Result<bool> actOnReminder(ReminderAction action, const Objective &announced, const QString &path,
                           const LocalDateTime &now, int snoozeMinutes)
{
    bool changes = false;
    const Result<> made = changeScheduleFile(path, [&](const ScheduleStore &asRead) {
        const Objective *record = asRead.get(announced.name);
        changes = record && record->due == announced.due && record->todo == announced.todo;
        if (!changes)
            return std::vector<ScheduleChange>{};
        if (action == ReminderAction::Done)
            return std::vector<ScheduleChange>{ScheduleChange::remove(announced.name)};
        // The name is passed twice and the description comes from the record, so only the due
        // moment differs; it counts from `now`, not from the old due moment.
        return std::vector<ScheduleChange>{ScheduleChange::assign(
            announced.name, announced.name, record->todo, snoozedUntil(now, snoozeMinutes))};
    });
    if (!made)
        return Failure{made.reason()};
    return changes;
}
