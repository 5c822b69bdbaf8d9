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
