#pragma once

#include "platform/result.h"
#include "sync/task_fields.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One task as the server holds it, read from its iCalendar text.
struct ServerTask {
    enum class Status { Open, Completed, Cancelled };
    QString uid;
    Status status = Status::Open;
    // The fields as an objective would take them: a title without line breaks
    // ("(untitled)" when there is none), a description ("Put something here."
    // when there is none), and the due moment (from `arrival` when there is none).
    TaskFields fields;
    bool open() const { return status == Status::Open; }
};

// Reads the first VTODO of an iCalendar text. A DUE in UTC or with a time
// zone is turned into local time; a floating one is taken as it is; a date
// alone is midnight of that day. `arrival` is the due moment of a task
// without DUE. Fails when the text holds no VTODO.
Result<ServerTask> readTask(const QByteArray &ics, const LocalDateTime &arrival);

// The iCalendar text of a task with these fields, open (STATUS NEEDS-ACTION).
// Where `previous` holds the task's last text, everything else it holds (the
// phone's own properties) is kept and only the shared fields change.
QByteArray writeTask(const QString &uid, const TaskFields &fields, const QByteArray &previous = {});

// The task's last text, marked done: STATUS COMPLETED with its completion time.
QByteArray completeTask(const QString &uid, const TaskFields &fields, const QByteArray &previous,
                        const QDateTime &completedAt);

// A title as an objective can take it: line breaks become blanks, and an
// empty one is "(untitled)".
QString objectiveName(const QString &title);
