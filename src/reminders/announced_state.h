#pragma once

#include "platform/result.h"
#include "reminders/reminder_plan.h"

#include <QString>

// The folder of the service's own state: $XDG_STATE_HOME/orvane, or
// ~/.local/state/orvane when that is unset or not an absolute path.
QString stateFolder();

// The state file for one schedule file: each installed copy of the program
// has its own schedule, so each gets its own record of what was announced.
QString stateFilePath(const QString &schedulePath);

// Reads the record of announcements and of the latest look. A missing file
// gives a first run's memory; a damaged one also does, and `problem` says why.
ReminderMemory loadAnnounced(const QString &statePath, QString *problem = nullptr);

// Writes the record in one step (a new file renamed over the old one),
// creating the folder. Fails with why.
Result<> saveAnnounced(const ReminderMemory &memory, const QString &statePath, const QString &schedulePath);
