#pragma once

#include "platform/local_date_time.h"

#include <QString>

// One objective. `todo` has CR LF line breaks; `due` is a wall-clock moment.
class Objective {
public:
    QString name;
    QString todo;
    LocalDateTime due;
};

// The same type, for the windows: their description box is a member named
// Objective, which hides the class name inside them.
using ObjectiveRecord = Objective;
