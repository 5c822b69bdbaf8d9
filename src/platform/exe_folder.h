#pragma once

#include <QString>

// The folder that holds the running program's executable, symbolic links
// resolved, without a trailing separator.
QString executableFolder();

// The schedule file's full path: executableFolder() joined with "schedule.ini".
QString scheduleFilePath();
