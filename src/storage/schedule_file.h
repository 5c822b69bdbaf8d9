#pragma once

#include "storage/schedule_store.h"

#include <QString>

// The schedule file: section "Schedule", numbered lists Name, Objective, Date.

// The placeholder description: what an empty description box becomes, and what a
// name without a description in the file reads as.
inline const QString placeholderDescription = QStringLiteral("Put something here.");

// Replaces `store` by what the file at `path` holds now. Reads the file once.
// A missing or damaged file gives what can be read of it. Returns the empty
// text, or why a file that is there could not be read (the store is then empty).
QString loadSchedule(ScheduleStore &store, const QString &path);

// Writes every record of `store` to the file at `path`, replacing the file in
// one step. Returns the empty text on success, or why the file was not saved
// (the old file then stays as it was).
QString saveSchedule(const ScheduleStore &store, const QString &path);

// "\n" (backslash, lower-case n) to CR LF.
QString decodeLineBreaks(const QString &stored);
// CR LF, a lone CR and a lone LF to "\n".
QString encodeLineBreaks(const QString &todo);
