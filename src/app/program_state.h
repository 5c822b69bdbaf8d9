#pragma once

#include "storage/schedule_change.h"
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

// Replaces `schedule` by what the file at `iniPath` holds now. When the file
// is there but cannot be read, the user is told why in a message box (once,
// until the problem changes or goes away) and `schedule` is empty.
void loadSchedule();

// Makes a command's one change in the file at `iniPath` as it is now, so
// that changes made there by another program or another copy of this one are
// kept (see changeScheduleFile). `schedule` is not changed: it keeps what the
// last load gave until the load that ends every command makes it what the
// file then holds (the records just written, shared, not copied). When the
// save fails, the user is told why in a message box and the file keeps what
// it held. Returns whether the file holds the change (or no longer holds the
// objective it was for).
bool saveSchedule(const ScheduleChange &change);

// Appends `record` to the file at `iniPath` as it is now, unless an objective
// there already has its name (exactly): a name another program gave an
// objective since our last load is taken too. `schedule` is not changed, as
// with saveSchedule. When the file cannot be changed, the user is told why in
// a message box.
enum class AddOutcome { Added, NameTaken, Failed };
AddOutcome saveNewObjective(const Objective &record);

// Whether a record of `schedule` has exactly this name (letter case counts).
bool scheduleHasName(const QString &name);

// Whether `schedule` files a record under `key`: whether an entry of a list
// stands for an objective of the last load.
bool scheduleHasKey(const QString &key);
