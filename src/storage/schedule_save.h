#pragma once

#include "platform/result.h"
#include "storage/schedule_change.h"
#include "storage/schedule_state.h"

#include <QLocale>
#include <QString>

// A save of the schedule file: every record goes to the keys of its position
// in the three lists, each key the file already holds in a form that reads
// as its value stays as it is, the keys numbered beyond the records go, and
// the form of the dates is recorded beside them. The changes are made to the
// file's profile document as `state` holds it, which then writes every other
// line as it was; nothing is written when no key changes.

// Saves `store` over the file `state` holds (the bytes at `path` now).
Result<> saveStore(FileState &state, const ScheduleStore &store, const QString &path, const QLocale &locale);

// Saves the records of the last load of `state` with `change` made, without
// a copy of them. The record the change names must be there.
Result<> saveChange(FileState &state, const ScheduleChange &change, const QString &path, const QLocale &locale);
