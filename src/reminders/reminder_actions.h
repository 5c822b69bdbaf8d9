#pragma once

#include "platform/result.h"
#include "storage/objective.h"

#include <QString>

// What the user can do from the reminder of one objective.
enum class ReminderAction {
    Done,    // removes the objective, as the main window's Done does
    Snooze,  // moves its due moment a few minutes past now
};

// The due moment a snooze of `minutes` at `now` gives. A moment at the very
// start of a day would read as a date without a time of day, so it becomes
// one second later.
LocalDateTime snoozedUntil(const LocalDateTime &now, int minutes);

// Makes `action` in the schedule file at `path`, under its lock, on the
// objective `announced` stands for. Only while the file still holds an
// objective of that name with the due moment and description it was
// announced with: one that was renamed, given a new date or a new
// description, or removed, is left alone and nothing is written. Gives
// whether the file was changed, or fails with why it could not be.
Result<bool> actOnReminder(ReminderAction action, const Objective &announced, const QString &path,
                           const LocalDateTime &now, int snoozeMinutes);
