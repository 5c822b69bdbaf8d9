#pragma once

#include "platform/local_date_time.h"

#include <QString>

// The fields an objective and a task share: the name, the description with
// CR LF line breaks, and the due moment as local wall-clock time.
struct TaskFields {
    QString name;
    QString todo;
    LocalDateTime due;

    friend bool operator==(const TaskFields &a, const TaskFields &b)
    {
        return a.name == b.name && a.todo == b.todo && a.due == b.due;
    }
    friend bool operator!=(const TaskFields &a, const TaskFields &b) { return !(a == b); }
};
