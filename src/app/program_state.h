#pragma once

#include "storage/schedule_store.h"

#include <QString>
#include <functional>

// Program-wide state shared by both windows.
extern ScheduleStore schedule;  // rebuilt whole by every load
extern QString iniPath;         // full path of the schedule file
extern bool mainOpen;           // the main window exists
extern bool allOpen;            // the All Objectives window exists and outlived the main window's load

// Where the main window's load step finds the schedule file: beside the
// executable. Tests point it at a file of their own.
extern std::function<QString()> scheduleFileLocation;

// Replaces `schedule` by what the file at `iniPath` holds now.
void loadSchedule();

// Writes `schedule` to the file at `iniPath`. When that fails, the user is
// told why in a message box and the file keeps what it held. Returns whether
// the file was written.
bool saveSchedule();

// Whether a record of `schedule` has exactly this name (letter case counts).
bool scheduleHasName(const QString &name);
