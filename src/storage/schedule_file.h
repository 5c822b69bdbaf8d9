#pragma once

#include "platform/result.h"
#include "storage/schedule_store.h"

#include <QLocale>
#include <QString>


// The schedule file: section "Schedule", numbered lists Name, Objective, Date.

// The placeholder description: what an empty description box becomes, and what a
// name without a description in the file reads as.
inline const QString placeholderDescription = QStringLiteral("Put something here.");

// Replaces `store` by what the file at `path` holds now. Reads the file once.
// A missing or damaged file gives what can be read of it. Dates are read in
// the form the file records for them (section "Orvane", key "DateForm"), else
// in the form of the regional settings. Fails with why a file that is there
// could not be read (the store is then empty).
Result<> readScheduleFile(ScheduleStore &store, const QString &path);

// Writes every record of `store` to the file at `path`, replacing the file in
// one step. Fails with why the file was not saved (the old file then stays as
// it was). Dates are written in the form of the regional settings, and that
// form is recorded beside them.
Result<> writeScheduleFile(const ScheduleStore &store, const QString &path);

// The same, for a caller that holds the file's lock (see FileLock) since it
// last read the file at `path` on this thread: the file is taken to hold what
// that read found, and is not read again.
Result<> writeScheduleFileAsRead(const ScheduleStore &store, const QString &path);

struct ScheduleChange;
// The same for one change to the records that read found, made without a
// copy of them. When the record the change names is not there, nothing is
// written.
Result<> changeScheduleFileAsRead(const ScheduleChange &change, const QString &path);

// Starts reading the file at `path` on a thread of its own, so that the first
// load of that file on the calling thread, under the user's regional settings,
// finds the work done. That load still reads the file, and reads it afresh
// if its bytes are no longer those read early.
void startReadingSchedule(const QString &path);

// The same, with the dates written and read under `locale` in place of the
// user's regional settings.
Result<> readScheduleFile(ScheduleStore &store, const QString &path, const QLocale &locale);
Result<> writeScheduleFile(const ScheduleStore &store, const QString &path, const QLocale &locale);

// Why the schedule file at `path` could not be read or changed when memory
// ran out while it was.
QString tooLargeForMemory(const QString &path);

// Forgets the schedule file as last read or written (on this thread) and a
// read started early, so that the next read or write parses the file again.
void forgetLastScheduleFile();

// "\n" (backslash, lower-case n) to CR LF; a run of backslashes before an n
// is halved, and an even run leaves the n a letter ("\\n" is backslash n).
// By the older rule a run of k backslashes before an n is k - 1 backslashes
// and a line break.
QString decodeLineBreaks(const QString &stored, LineBreakRule rule = LineBreakRule::Doubled);
// Whether a stored description reads the same by both rules: no two
// backslashes come right before an n.
bool readsAlikeByBothRules(QByteArrayView stored);
// CR LF, a lone CR and a lone LF to "\n"; backslashes before an n doubled.
// decodeLineBreaks gives the description back, every line break as CR LF.
QString encodeLineBreaks(const QString &todo);
